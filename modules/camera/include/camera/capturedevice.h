#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// A small capture layer of our own between the USB camera and the platform's video devices.
// The camera talks only to these interfaces, so a scripted back end can stand in for a real
// device in tests and benchmarks.
namespace capture {

constexpr std::uint32_t fourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8)
           | (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// Packed 4:2:2 luma/chroma, the one stream format the camera accepts. Video4Linux calls the
// same layout "YUYV"; its back end reports it under this name.
constexpr std::uint32_t FourccYuy2 = fourcc('Y', 'U', 'Y', '2');

struct Format
{
    int width = 0;
    int height = 0;
    std::uint32_t fourcc = 0;
};

// Time for the camera's waits. Tests give a clock whose sleep only moves its own time on, so
// that waits of seconds pass at once and no test depends on the machine's speed.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed point of this clock.
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(int ms) = 0;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    void sleepMs(int ms) override;

private:
    QElapsedTimer m_timer;
};

// One session with the video devices. Stream ids are this context's own; negative means none.
// Exposure values are on the capture kit's scale, the base-2 logarithm of seconds, whatever
// unit the device counts in: a back end converts both ways and keeps to the device's range.
class Context
{
public:
    virtual ~Context() = default;

    virtual int deviceCount() = 0;
    // UTF-8 name as the device gives it; empty when it gives none.
    virtual QString deviceName(int device) = 0;
    virtual QList<Format> formats(int device) = 0;

    // A stream id, or a negative number when the device or format cannot be opened.
    virtual int openStream(int device, int format) = 0;
    virtual void closeStream(int stream) = 0;

    // True while an unread frame is waiting.
    virtual bool hasNewFrame(int stream) = 0;
    // Copies the newest frame as 24-bit RGB, top row first, rows bytesPerLine apart, into rgb
    // (at least bytesPerLine times the height) and marks it read. False when there was none
    // or it does not fit.
    virtual bool captureFrame(int stream, unsigned char *rgb, qsizetype size,
                              qsizetype bytesPerLine)
            = 0;

    virtual bool autoExposure(int stream, bool *on) = 0;
    virtual bool exposureLimits(int stream, int *minimum, int *maximum, int *defaultValue) = 0;
    virtual bool exposure(int stream, int *value) = 0;
    virtual void setAutoExposure(int stream, bool on) = 0;
    virtual void setExposure(int stream, int value) = 0;
};

using ContextFactory = std::function<std::unique_ptr<Context>()>;

} // namespace capture
