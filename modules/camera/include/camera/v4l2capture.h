#pragma once

#include "capturedevice.h"

#include <QByteArray>
#include <QStringList>

#include <map>
#include <vector>

// Video4Linux counts a camera's absolute exposure in units of 100 µs; the capture layer speaks
// the capture kit's scale, the base-2 logarithm of seconds (-2 is a quarter of a second). These
// convert between the two for a device whose range is [deviceMinimum, deviceMaximum].
namespace V4l2Exposure {
// The device value nearest to 2^exposure seconds, within the device's range.
int toDevice(int exposure, int deviceMinimum, int deviceMaximum);
// The exposure nearest to a device value (values below one unit count as one).
int fromDevice(int deviceValue);
// The exposures that reach the device unchanged by its range: those whose time lies within it.
// A range too narrow to hold a whole power of two gives the one exposure nearest its top.
void rangeFromDevice(int deviceMinimum, int deviceMaximum, int *minimum, int *maximum);
} // namespace V4l2Exposure

// Video4Linux back end of the capture layer: the /dev/video* nodes that capture video, their
// discrete frame sizes, memory-mapped streaming and the exposure controls (converted to the
// layer's scale above). Frames in packed 4:2:2 are turned into RGB here; other pixel formats
// are listed but give no frames.
class V4l2CaptureContext final : public capture::Context
{
public:
    V4l2CaptureContext();
    ~V4l2CaptureContext() override;
    V4l2CaptureContext(const V4l2CaptureContext &) = delete;
    V4l2CaptureContext &operator=(const V4l2CaptureContext &) = delete;

    int deviceCount() override;
    QString deviceName(int device) override;
    QList<capture::Format> formats(int device) override;
    int openStream(int device, int format) override;
    void closeStream(int stream) override;
    bool hasNewFrame(int stream) override;
    bool captureFrame(int stream, unsigned char *rgb, qsizetype size,
                      qsizetype bytesPerLine) override;
    bool autoExposure(int stream, bool *on) override;
    bool exposureLimits(int stream, int *minimum, int *maximum, int *defaultValue) override;
    bool exposure(int stream, int *value) override;
    void setAutoExposure(int stream, bool on) override;
    void setExposure(int stream, int value) override;

private:
    struct Mapping
    {
        void *start = nullptr;
        size_t length = 0;
    };
    struct Stream
    {
        int fd = -1;
        capture::Format format;
        std::uint32_t pixelFormat = 0;
        qsizetype sourceBytesPerLine = 0;
        std::vector<Mapping> buffers;
        QByteArray latest;
        bool fresh = false;
    };

    void scan();
    Stream *stream(int id);

    bool m_scanned = false;
    QStringList m_paths;
    std::map<int, QList<capture::Format>> m_formats;
    std::map<int, std::vector<std::uint32_t>> m_pixelFormats;
    std::map<int, Stream> m_streams;
    int m_nextStream = 0;
};

// Converts packed 4:2:2 (Y0 U Y1 V) rows to 24-bit RGB with the BT.601 studio-range matrix.
void yuyvToRgb(const unsigned char *yuyv, qsizetype sourceBytesPerLine, int width, int height,
               unsigned char *rgb, qsizetype bytesPerLine);
