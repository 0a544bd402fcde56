/*
 * Reads cameras through Video4Linux with memory-mapped buffers and hands out their frames as RGB.
 * A context lists the capture nodes under /dev once, and device and format indexes refer to the
 * lists it keeps. After openStream the driver fills the mapped buffers; hasNewFrame empties its
 * queue and keeps a copy of the newest good frame, and captureFrame converts that copy, so it
 * delivers nothing unless hasNewFrame was called before. Exposure crosses this layer as a power of
 * two of a second and is converted to and from the driver's units of 100 µs.
 */
#include "v4l2capture.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Only a request: the driver may grant another number, and openStream maps as many as it was
// granted.
constexpr int BufferCount = 4;

// A signal can interrupt an ioctl before it has done anything; that is no failure of the device,
// so the call is repeated.
int xioctl(int fd, unsigned long request, void *arg)
{
    int result;
    do {
        result = ::ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Only YUYV is renamed to the constant the capture layer compares with. The driver needs its own
// code back when a stream is opened, which is why formats() keeps the original codes as well.
std::uint32_t toLayerFourcc(std::uint32_t pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_YUYV ? capture::FourccYuy2 : pixelFormat;
}

unsigned char clampByte(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// Opens the node just long enough to ask what it is. The name is written only when the answer is
// true.
bool isCaptureNode(const QString &path, QString *name)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // One camera can have several nodes. The capabilities field describes the whole device and
    // device_caps this node alone, so without the choice a node that carries only metadata could
    // pass for a camera.
    const std::uint32_t caps
            = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return false;
    const auto *card = reinterpret_cast<const char *>(cap.card);
    *name = QString::fromUtf8(card, int(strnlen(card, sizeof cap.card)));
    return true;
}

constexpr double UnitsPerSecond = 10000.0; // Video4Linux's exposure unit is 100 µs
// Powers of two of the units are seldom exact; a time a hair beyond a whole power still
// counts as that power.
constexpr double Slack = 1e-9;

double log2Seconds(int deviceValue)
{
    // Zero and negative values count as one unit, since they have no logarithm. The smallest
    // result is therefore log2(1/10000), about -13.3.
    return std::log2(std::max(deviceValue, 1) / UnitsPerSecond);
}

// Returns false both when the control is missing and when the driver lists it as disabled; in the
// first case the query holds no usable range.
bool exposureRange(int fd, v4l2_queryctrl *query)
{
    *query = {};
    query->id = V4L2_CID_EXPOSURE_ABSOLUTE;
    return xioctl(fd, VIDIOC_QUERYCTRL, query) == 0 && !(query->flags & V4L2_CTRL_FLAG_DISABLED);
}

} // namespace

// Turns a power of two into device units and holds it within the device's range. An exposure of -3
// is 1/8 s, or 1250 units; -13 is about 1.2 units, which a device with a minimum of 3 receives as
// 3.
int V4l2Exposure::toDevice(int exposure, int deviceMinimum, int deviceMaximum)
{
    // ldexp of any int is finite or infinite, never undefined; the clamp takes either.
    const double units = std::ldexp(UnitsPerSecond, exposure);
    // The limits are compared as doubles so that the value is within int range before it is
    // rounded.
    const double low = std::min(deviceMinimum, deviceMaximum);
    const double high = std::max(deviceMinimum, deviceMaximum);
    return int(std::lround(std::clamp(units, low, high)));
}

// Rounds to the nearest power, so a value set by toDevice reads back the same unless it was
// clamped: -6 is sent as 156 units, and 156 gives about -6.002, again -6.
int V4l2Exposure::fromDevice(int deviceValue)
{
    return int(std::lround(log2Seconds(deviceValue)));
}

// Rounds inwards, so that each power offered lies within the device's own range. Limits of 3 and
// 2047 units are about -11.7 and -2.3, which gives -11 to -3.
void V4l2Exposure::rangeFromDevice(int deviceMinimum, int deviceMaximum, int *minimum, int *maximum)
{
    const int low = std::min(deviceMinimum, deviceMaximum);
    const int high = std::max(deviceMinimum, deviceMaximum);
    *minimum = int(std::ceil(log2Seconds(low) - Slack));
    *maximum = int(std::floor(log2Seconds(high) + Slack));
    // A narrow range may hold no whole power. For 700 to 1000 units the rounding gives -3 and -4,
    // the wrong way round, and both ends become -3, the power nearest to the upper limit. Callers
    // can thus rely on minimum not exceeding maximum, which their std::clamp needs.
    if (*minimum > *maximum)
        *minimum = *maximum = fromDevice(high);
}

void capture::SystemClock::sleepMs(int ms)
{
    // A negative time would turn into a huge one in the unsigned cast.
    QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
}

// Converts packed YUYV with integer arithmetic scaled by 256. Both strides are in bytes and may
// include padding, which is skipped.
void yuyvToRgb(const unsigned char *yuyv, qsizetype sourceBytesPerLine, int width, int height,
               unsigned char *rgb, qsizetype bytesPerLine)
{
    for (int y = 0; y < height; ++y) {
        const unsigned char *in = yuyv + y * sourceBytesPerLine;
        unsigned char *out = rgb + y * bytesPerLine;
        // Four bytes hold two pixels: a brightness for each and one pair of colour values for
        // both. With an odd width the last column is not written.
        for (int x = 0; x + 1 < width; x += 2, in += 4, out += 6) {
            const int u = in[1] - 128;
            const int v = in[3] - 128;
            const int ruv = 409 * v;
            const int guv = -100 * u - 208 * v;
            const int buv = 516 * u;
            for (int i = 0; i < 2; ++i) {
                // Adding 128 rounds to the nearest when the scale is shifted out. With neutral
                // colour, a brightness of 16 gives 128 >> 8 = 0 and 235 gives 65390 >> 8 = 255.
                // Strong colours go beyond both ends, hence the clamp.
                const int c = 298 * (in[i * 2] - 16) + 128;
                out[i * 3 + 0] = clampByte((c + ruv) >> 8);
                out[i * 3 + 1] = clampByte((c + guv) >> 8);
                out[i * 3 + 2] = clampByte((c + buv) >> 8);
            }
        }
    }
}

V4l2CaptureContext::V4l2CaptureContext() = default;

V4l2CaptureContext::~V4l2CaptureContext()
{
    // closeStream erases the entry, so each round starts from a new first one.
    while (!m_streams.empty())
        closeStream(m_streams.begin()->first);
}

void V4l2CaptureContext::scan()
{
    if (m_scanned)
        return;
    // Set before the search, so an empty result is kept too. Indexes stay valid for the life of
    // the context, and a camera plugged in later is seen only by a new one.
    m_scanned = true;
    const QDir dev(QStringLiteral("/dev"));
    QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System);
    // Sorts by the number after "video", as by text video10 would come before video2.
    std::sort(nodes.begin(), nodes.end(), [](const QString &a, const QString &b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    for (const QString &node : nodes) {
        QString name;
        if (isCaptureNode(dev.filePath(node), &name))
            m_paths.append(dev.filePath(node));
    }
}

int V4l2CaptureContext::deviceCount()
{
    scan();
    return int(m_paths.size());
}

QString V4l2CaptureContext::deviceName(int device)
{
    scan();
    QString name;
    // The node is asked again each time, so a camera that has since gone gives an empty name
    // although its index remains.
    if (device < 0 || device >= m_paths.size() || !isCaptureNode(m_paths.at(device), &name))
        return {};
    return name;
}

QList<capture::Format> V4l2CaptureContext::formats(int device)
{
    scan();
    if (device < 0 || device >= m_paths.size())
        return {};
    if (auto found = m_formats.find(device); found != m_formats.end())
        return found->second;

    // Both lists grow together: openStream uses one format index for the two of them.
    QList<capture::Format> list;
    std::vector<std::uint32_t> pixelFormats;
    const int fd = ::open(QFile::encodeName(m_paths.at(device)).constData(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver ends each listing by failing the call; the fixed bounds end it for a driver
        // that never does.
        for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0 && desc.index < 64;
             ++desc.index) {
            v4l2_frmsizeenum size{};
            size.pixel_format = desc.pixelformat;
            for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 256;
                 ++size.index) {
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                    // Stepwise devices offer their largest size; the camera asks for one size.
                    list.append({int(size.stepwise.max_width), int(size.stepwise.max_height),
                                 toLayerFourcc(desc.pixelformat)});
                    pixelFormats.push_back(desc.pixelformat);
                    break;
                }
                list.append({int(size.discrete.width), int(size.discrete.height),
                             toLayerFourcc(desc.pixelformat)});
                pixelFormats.push_back(desc.pixelformat);
            }
        }
        ::close(fd);
    }
    m_pixelFormats[device] = pixelFormats;
    m_formats[device] = list;
    return list;
}

int V4l2CaptureContext::openStream(int device, int format)
{
    // This call also fills m_pixelFormats for the device. A wrong device index gives an empty
    // list, so the check below covers it as well.
    const QList<capture::Format> list = formats(device);
    if (format < 0 || format >= list.size())
        return -1;
    Stream s;
    s.format = list.at(format);
    s.pixelFormat = m_pixelFormats[device][size_t(format)];
    s.fd = ::open(QFile::encodeName(m_paths.at(device)).constData(), O_RDWR | O_NONBLOCK);
    if (s.fd < 0)
        return -1;

    // Undoes what has been set up so far. It serves for every failure after the opening, as the
    // buffer list holds just the mappings already made.
    auto fail = [&s] {
        for (const Mapping &m : s.buffers)
            ::munmap(m.start, m.length);
        ::close(s.fd);
        return -1;
    };

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = std::uint32_t(s.format.width);
    fmt.fmt.pix.height = std::uint32_t(s.format.height);
    fmt.fmt.pix.pixelformat = s.pixelFormat;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // A driver may accept the request and change the size to one it supports. Such a stream is
    // refused, because captureFrame reckons with the size that was asked for.
    if (xioctl(s.fd, VIDIOC_S_FMT, &fmt) != 0 || int(fmt.fmt.pix.width) != s.format.width
        || int(fmt.fmt.pix.height) != s.format.height)
        return fail();
    // Rows may be padded by the driver. The lower bound is the two bytes a YUYV pixel takes, for
    // drivers that report less.
    s.sourceBytesPerLine = std::max<qsizetype>(fmt.fmt.pix.bytesperline, s.format.width * 2);

    v4l2_requestbuffers request{};
    request.count = BufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(s.fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return fail();
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(s.fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return fail();
        void *start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd,
                             buffer.m.offset);
        if (start == MAP_FAILED)
            return fail();
        // Recorded before the buffer is queued, so that fail() also unmaps it if queuing fails.
        s.buffers.push_back({start, buffer.length});
        // The driver can fill only buffers that are in its queue, so all are handed over before
        // streaming starts.
        if (xioctl(s.fd, VIDIOC_QBUF, &buffer) != 0)
            return fail();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(s.fd, VIDIOC_STREAMON, &type) != 0)
        return fail();

    const int id = m_nextStream++;
    // From here on the map entry holds the descriptor and the mappings, and closeStream gives them
    // back.
    m_streams.emplace(id, std::move(s));
    return id;
}

void V4l2CaptureContext::closeStream(int id)
{
    auto found = m_streams.find(id);
    if (found == m_streams.end())
        return;
    Stream &s = found->second;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming stops first, so that the driver is no longer filling the buffers when they are
    // unmapped.
    xioctl(s.fd, VIDIOC_STREAMOFF, &type);
    for (const Mapping &m : s.buffers)
        ::munmap(m.start, m.length);
    ::close(s.fd);
    m_streams.erase(found);
}

V4l2CaptureContext::Stream *V4l2CaptureContext::stream(int id)
{
    auto found = m_streams.find(id);
    return found == m_streams.end() ? nullptr : &found->second;
}

bool V4l2CaptureContext::hasNewFrame(int id)
{
    Stream *s = stream(id);
    if (!s)
        return false;
    // Drain every filled buffer so that the newest frame is the one kept, as a camera that is
    // asked rarely would otherwise hand out pictures seconds old.
    for (;;) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // The descriptor is non-blocking, so this fails at once when no filled buffer is left, and
        // the loop ends.
        if (xioctl(s->fd, VIDIOC_DQBUF, &buffer) != 0)
            break;
        // A damaged frame is not kept, but its buffer still goes back to the driver below;
        // otherwise the queue would run dry.
        if (buffer.index < s->buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            const Mapping &m = s->buffers[buffer.index];
            const size_t used = std::min<size_t>(buffer.bytesused, m.length);
            // A copy of its own, since the driver may overwrite the buffer as soon as it is queued
            // again.
            s->latest = QByteArray(static_cast<const char *>(m.start), qsizetype(used));
            s->fresh = true;
        }
        xioctl(s->fd, VIDIOC_QBUF, &buffer);
    }
    // Stays true until captureFrame takes the frame, even if nothing new has arrived since the
    // last call.
    return s->fresh;
}

bool V4l2CaptureContext::captureFrame(int id, unsigned char *rgb, qsizetype size,
                                      qsizetype bytesPerLine)
{
    Stream *s = stream(id);
    if (!s || !s->fresh)
        return false;
    // Cleared before the checks, so a frame that cannot be delivered is dropped and the caller
    // waits for another one.
    s->fresh = false;
    const int w = s->format.width;
    const int h = s->format.height;
    // A frame may have arrived shorter than its format needs; converting it would read past the
    // end of the copy.
    if (s->pixelFormat != V4L2_PIX_FMT_YUYV || bytesPerLine < qsizetype(w) * 3
        || size < bytesPerLine * h || s->latest.size() < s->sourceBytesPerLine * h)
        return false;
    yuyvToRgb(reinterpret_cast<const unsigned char *>(s->latest.constData()), s->sourceBytesPerLine,
              w, h, rgb, bytesPerLine);
    return true;
}

bool V4l2CaptureContext::autoExposure(int id, bool *on)
{
    Stream *s = stream(id);
    v4l2_control control{V4L2_CID_EXPOSURE_AUTO, 0};
    if (!s || xioctl(s->fd, VIDIOC_G_CTRL, &control) != 0)
        return false;
    *on = control.value != V4L2_EXPOSURE_MANUAL;
    return true;
}

bool V4l2CaptureContext::exposureLimits(int id, int *minimum, int *maximum, int *defaultValue)
{
    Stream *s = stream(id);
    v4l2_queryctrl query{};
    if (!s || !exposureRange(s->fd, &query))
        return false;
    // The default is rounded to the nearest power and the range inwards, so the default may need
    // to be brought back into the range.
    V4l2Exposure::rangeFromDevice(query.minimum, query.maximum, minimum, maximum);
    *defaultValue = std::clamp(V4l2Exposure::fromDevice(query.default_value), *minimum, *maximum);
    return true;
}

bool V4l2CaptureContext::exposure(int id, int *value)
{
    Stream *s = stream(id);
    v4l2_control control{V4L2_CID_EXPOSURE_ABSOLUTE, 0};
    if (!s || xioctl(s->fd, VIDIOC_G_CTRL, &control) != 0)
        return false;
    *value = V4l2Exposure::fromDevice(control.value);
    return true;
}

void V4l2CaptureContext::setAutoExposure(int id, bool on)
{
    if (Stream *s = stream(id)) {
        // Aperture priority is the automatic mode that UVC cameras offer.
        v4l2_control control{V4L2_CID_EXPOSURE_AUTO,
                             on ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL};
        // The answer is not looked at: a camera without this control simply stays as it was.
        xioctl(s->fd, VIDIOC_S_CTRL, &control);
    }
}

void V4l2CaptureContext::setExposure(int id, int value)
{
    Stream *s = stream(id);
    v4l2_queryctrl query{};
    // The range is read from the device each time, and a device without the control is left alone.
    if (!s || !exposureRange(s->fd, &query))
        return;
    v4l2_control control{V4L2_CID_EXPOSURE_ABSOLUTE,
                         V4l2Exposure::toDevice(value, query.minimum, query.maximum)};
    xioctl(s->fd, VIDIOC_S_CTRL, &control);
}
