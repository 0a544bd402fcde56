#pragma once

#include "capturedevice.h"

#include <QImage>

#include <map>
#include <memory>

// A clock that stands still until someone sleeps on it.
class ManualClock final : public capture::Clock
{
public:
    qint64 nowMs() const override { return m_now; }
    void sleepMs(int ms) override { m_now += ms > 0 ? ms : 0; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = 0;
};

// A scripted stand-in for the platform's video devices, for tests, benchmarks and pictures of
// the camera dialogs. Frames arrive on the given clock: a stream opened at time t has frame k
// (counted from 1) from t + k * frameIntervalMs on, up to frameLimit frames. Each frame is the
// device's picture (or mid grey) with the frame number in the first pixel's three bytes, so a
// receiver can tell frames apart. What the camera did to the devices is kept for inspection.
class ScriptedCapture : public std::enable_shared_from_this<ScriptedCapture>
{
public:
    struct Device
    {
        QString name;
        QList<capture::Format> formats;
        QImage picture; // used when it has the opened format's size
        int frameIntervalMs = 33;
        int frameLimit = -1; // frames delivered per stream; negative: no end
        bool openFails = false;

        bool hasAutoExposure = true;
        bool autoExposure = true;
        bool hasExposureLimits = true;
        int minExposure = -11;
        int maxExposure = -1;
        bool hasExposureValue = true;
        int exposure = -5;
        // The three exposure numbers above count 100 µs, as a Video4Linux camera's do, and
        // are converted as that back end converts them; otherwise they are on the layer's
        // scale. Either way the device keeps a value set to its range.
        bool exposureInHundredMicroseconds = false;
    };

    explicit ScriptedCapture(std::shared_ptr<capture::Clock> clock);

    // Makes contexts that work on this object's devices.
    capture::ContextFactory factory();
    capture::Clock &clock() { return *m_clock; }

    QList<Device> devices;

    // What the camera did so far.
    int contextsCreated = 0;
    int contextsAlive = 0;
    int enumerations = 0; // calls of deviceCount()
    int streamsOpened = 0;
    int framesRead = 0;
    // Device index of every stream still open, by stream id.
    std::map<int, int> openStreams;

private:
    friend class ScriptedContext;
    std::shared_ptr<capture::Clock> m_clock;
    int m_nextStream = 0;
};

// A full-size 3840 x 2880 "YUY2" device named like the USB camera over the work area.
ScriptedCapture::Device scriptedUsbCamera(QString name = QStringLiteral("HALVANEST CAM K7"));
