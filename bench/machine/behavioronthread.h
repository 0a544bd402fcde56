#pragma once

#include <machine/device.h>

#include <support/pseudoterminal.h>

#include <QMetaObject>
#include <QObject>
#include <QSerialPortInfo>
#include <QString>
#include <QThread>

#include <functional>

// A behaviour on a connection thread of its own, as the application runs it, talking to the
// simulated machine on the port portName; set up there by setUp, and gone with the thread at
// the end.
template<typename Behavior>
struct BehaviorOnThread
{
    BehaviorOnThread(const QString &portName, const std::function<void(Behavior *)> &setUp)
    {
        onThread.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
                &onThread,
                [&] {
                    device = new Device(QSerialPortInfo());
                    device->setPortName(portName);
                    openPortEnd(*device);
                    behavior = new Behavior(device);
                    behavior->startLoop();
                    setUp(behavior);
                },
                Qt::BlockingQueuedConnection);
    }
    ~BehaviorOnThread()
    {
        QMetaObject::invokeMethod(
                &onThread,
                [this] {
                    delete behavior;
                    delete device;
                },
                Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    BehaviorOnThread(const BehaviorOnThread &) = delete;
    BehaviorOnThread &operator=(const BehaviorOnThread &) = delete;

    QThread thread;
    QObject onThread;
    Device *device = nullptr;
    Behavior *behavior = nullptr;
};
