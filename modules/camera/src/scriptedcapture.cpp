/*
 * Plays scripted cameras from memory through the same capture::Context interface that the
 * Video4Linux context implements. The shared ScriptedCapture rig holds the devices, the clock and
 * the counters, while a context keeps only its own streams. Frames are not queued anywhere: how
 * many a stream has produced is worked out from the clock at each question and compared with the
 * number last read. Exposure settings are written to the rig's device, so they outlast the stream
 * and the context that set them.
 */
#include "scriptedcapture.h"

#include "v4l2capture.h"

#include <algorithm>
#include <cstring>

namespace {

struct StreamState
{
    // Index into the rig's devices, checked when the stream is opened.
    int device = 0;
    qint64 openedAt = 0;
    qint64 lastRead = 0; // number of the last frame read
    capture::Format format;
};

} // namespace

class ScriptedContext final : public capture::Context
{
public:
    explicit ScriptedContext(std::shared_ptr<ScriptedCapture> rig)
        : m_rig(std::move(rig))
    {
        ++m_rig->contextsCreated;
        ++m_rig->contextsAlive;
    }
    ~ScriptedContext() override
    {
        // Streams left open vanish from the rig's record together with their context, so
        // openStreams lists only streams that can still be read.
        for (const auto &[id, stream] : m_streams)
            m_rig->openStreams.erase(id);
        --m_rig->contextsAlive;
    }
    ScriptedContext(const ScriptedContext &) = delete;
    ScriptedContext &operator=(const ScriptedContext &) = delete;

    int deviceCount() override
    {
        // Counts the calls, which shows how often a caller went looking for cameras.
        ++m_rig->enumerations;
        return int(m_rig->devices.size());
    }
    QString deviceName(int device) override
    {
        return validDevice(device) ? m_rig->devices.at(device).name : QString();
    }
    QList<capture::Format> formats(int device) override
    {
        return validDevice(device) ? m_rig->devices.at(device).formats : QList<capture::Format>();
    }
    int openStream(int device, int format) override
    {
        if (!validDevice(device))
            return -1;
        const ScriptedCapture::Device &d = m_rig->devices.at(device);
        // A refused opening uses up no id and leaves streamsOpened as it was.
        if (d.openFails || format < 0 || format >= d.formats.size())
            return -1;
        // Ids come from the rig, not the context, because openStreams is keyed by id across all
        // contexts of the rig.
        const int id = m_rig->m_nextStream++;
        // With lastRead at 0, the first frame is due one whole interval after the opening, not at
        // once.
        m_streams[id] = {device, m_rig->clock().nowMs(), 0, d.formats.at(format)};
        m_rig->openStreams[id] = device;
        ++m_rig->streamsOpened;
        return id;
    }
    void closeStream(int stream) override
    {
        m_streams.erase(stream);
        m_rig->openStreams.erase(stream);
    }
    bool hasNewFrame(int stream) override
    {
        const StreamState *s = find(stream);
        return s && produced(*s) > s->lastRead;
    }
    bool captureFrame(int stream, unsigned char *rgb, qsizetype size,
                      qsizetype bytesPerLine) override
    {
        StreamState *s = find(stream);
        if (!s || produced(*s) <= s->lastRead)
            return false;
        const int w = s->format.width;
        const int h = s->format.height;
        // Checked before lastRead moves on, so a buffer that is too small does not use up the
        // frame.
        if (bytesPerLine < qsizetype(w) * 3 || size < bytesPerLine * h)
            return false;
        // Jumps to the newest frame and skips those between. With an interval of 30 ms and a first
        // read after 100 ms, lastRead goes from 0 to 3 while framesRead grows by one.
        s->lastRead = produced(*s);
        ++m_rig->framesRead;
        const QImage &picture = m_rig->devices.at(s->device).picture;
        // The picture is copied only if it fits the stream's format exactly, as nothing here
        // scales or converts; otherwise the frame is plain grey.
        if (picture.size() == QSize(w, h) && picture.format() == QImage::Format_RGB888) {
            for (int y = 0; y < h; ++y)
                std::memcpy(rgb + y * bytesPerLine, picture.constScanLine(y), size_t(w) * 3);
        } else {
            std::memset(rgb, 128, size_t(bytesPerLine) * size_t(h));
        }
        // The first pixel carries the frame number, low byte first, over whatever the picture had
        // there: frame 300 gives 44, 1, 0. A reader can thus tell which frame it was given.
        rgb[0] = static_cast<unsigned char>(s->lastRead & 0xff);
        rgb[1] = static_cast<unsigned char>((s->lastRead >> 8) & 0xff);
        rgb[2] = static_cast<unsigned char>((s->lastRead >> 16) & 0xff);
        return true;
    }
    bool autoExposure(int stream, bool *on) override
    {
        const ScriptedCapture::Device *d = deviceOf(stream);
        if (!d || !d->hasAutoExposure)
            return false;
        *on = d->autoExposure;
        return true;
    }
    bool exposureLimits(int stream, int *minimum, int *maximum, int *defaultValue) override
    {
        const ScriptedCapture::Device *d = deviceOf(stream);
        if (!d || !d->hasExposureLimits)
            return false;
        // The device's values are in units of 100 µs here and callers expect powers of two of a
        // second. The range is rounded inwards but the value to the nearest power, so it can land
        // outside: with a maximum of 2047 the range ends at -3 while 2047 itself rounds to -2, and
        // the clamp brings it back.
        if (d->exposureInHundredMicroseconds) {
            V4l2Exposure::rangeFromDevice(d->minExposure, d->maxExposure, minimum, maximum);
            *defaultValue = std::clamp(V4l2Exposure::fromDevice(d->exposure), *minimum, *maximum);
            return true;
        }
        *minimum = d->minExposure;
        *maximum = d->maxExposure;
        *defaultValue = d->exposure;
        return true;
    }
    bool exposure(int stream, int *value) override
    {
        const ScriptedCapture::Device *d = deviceOf(stream);
        if (!d || !d->hasExposureValue)
            return false;
        *value = d->exposureInHundredMicroseconds ? V4l2Exposure::fromDevice(d->exposure)
                                                  : d->exposure;
        return true;
    }
    void setAutoExposure(int stream, bool on) override
    {
        if (ScriptedCapture::Device *d = deviceOf(stream))
            d->autoExposure = on;
    }
    void setExposure(int stream, int value) override
    {
        ScriptedCapture::Device *d = deviceOf(stream);
        if (!d)
            return;
        if (d->exposureInHundredMicroseconds)
            d->exposure = V4l2Exposure::toDevice(value, d->minExposure, d->maxExposure);
        else if (d->hasExposureLimits)
            d->exposure = std::clamp(value, std::min(d->minExposure, d->maxExposure),
                                     std::max(d->minExposure, d->maxExposure));
        else
            d->exposure = value;
    }

private:
    bool validDevice(int device) const { return device >= 0 && device < m_rig->devices.size(); }
    StreamState *find(int stream)
    {
        auto found = m_streams.find(stream);
        return found == m_streams.end() ? nullptr : &found->second;
    }
    ScriptedCapture::Device *deviceOf(int stream)
    {
        const StreamState *s = find(stream);
        return s && validDevice(s->device) ? &m_rig->devices[s->device] : nullptr;
    }
    // Number of frames the device has made since the stream was opened. A negative frameLimit
    // means no end, 0 a camera that opens but never delivers, and any other value a camera that
    // stops after that many frames.
    qint64 produced(const StreamState &s) const
    {
        const ScriptedCapture::Device &d = m_rig->devices.at(s.device);
        // An interval of zero or less counts as 1 ms, which keeps the division below valid.
        const qint64 interval = std::max(d.frameIntervalMs, 1);
        const qint64 count = (m_rig->clock().nowMs() - s.openedAt) / interval;
        return d.frameLimit < 0 ? count : std::min<qint64>(count, d.frameLimit);
    }

    std::shared_ptr<ScriptedCapture> m_rig;
    std::map<int, StreamState> m_streams;
};

ScriptedCapture::ScriptedCapture(std::shared_ptr<capture::Clock> clock)
    : m_clock(std::move(clock))
{}

capture::ContextFactory ScriptedCapture::factory()
{
    // The factory holds the rig, and so does each context it makes, so the rig lives as long as
    // any of them. shared_from_this needs the rig to be owned by a shared_ptr already.
    std::shared_ptr<ScriptedCapture> self = shared_from_this();
    return [self]() -> std::unique_ptr<capture::Context> {
        return std::make_unique<ScriptedContext>(self);
    };
}

ScriptedCapture::Device scriptedUsbCamera(QString name)
{
    ScriptedCapture::Device device;
    device.name = std::move(name);
    // The position in this list is the format index that openStream takes.
    device.formats = {{1920, 1080, capture::FourccYuy2}, {3840, 2880, capture::FourccYuy2}};
    return device;
}
