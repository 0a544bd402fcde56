#pragma once

#include "device.h"
#include "discoveryenvironment.h"

#include <QObject>

#include <memory>

class ConnectionObserverBehavior;
class QThread;

// Owns the connection thread and the discovery worker on it, and relays the worker's reports to
// the GUI thread. Lives on the GUI thread.
class ConnectionObserver : public QObject
{
    Q_OBJECT
public:
    // Starts the connection thread at once; its first pass runs as soon as the thread starts.
    explicit ConnectionObserver(DiscoveryEnvironment environment = DiscoveryEnvironment::system());
    // Ends the connection thread. A blocking call on it is waited for up to the environment's
    // exit wait; a thread still busy after that is left to end on its own and deletes itself
    // then, so the application's exit never hangs on a machine that does not answer.
    ~ConnectionObserver() override;

    QThread *connectionThread() const { return m_thread; }

signals:
    // A machine was found; the device belongs to the connection thread, identity is what it
    // carried then (read the identity, never the device, from another thread).
    void connected(Device *device, DeviceIdentity identity);
    // The device was closed, or a controller board was handed back.
    void disconnected(Device *device);

private:
    QThread *m_thread = nullptr;
    ConnectionObserverBehavior *m_worker = nullptr;
    int m_threadExitWaitMs = 0;
    // The worker's board library, whose waits the end of the thread interrupts.
    std::shared_ptr<ControllerLibrary> m_library;
};
