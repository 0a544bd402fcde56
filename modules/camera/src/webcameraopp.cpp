/*
 * Delivers pictures of one camera, chosen by name and frame size, through the captured signal. A
 * request connects if needed: tryConnect finds a matching YUY2 format, opens its stream, reads the
 * exposure range and applies the stored settings, and capture then waits for a frame and emits it.
 * The connection is kept between requests until tryDisconnect. Waiting is done by polling with the
 * injected clock, so these calls block their thread for up to the timeouts below.
 */
#include "webcameraopp.h"

#include "v4l2capture.h"

#include <QDebug>

#include <utility>

namespace {

constexpr int WarmupTimeoutMs = 5000;
constexpr int WarmupPollMs = 100;
constexpr int SettleTimeoutMs = 500;
constexpr int SettlePollMs = 50;
constexpr int CaptureTimeoutMs = 10000;
constexpr int CapturePollMs = 100;

} // namespace

WebCameraOPP::WebCameraOPP(QString deviceName, QSize size, capture::ContextFactory contexts,
                           std::shared_ptr<capture::Clock> clock)
    : m_frameSize(size)
    , m_deviceName(std::move(deviceName))
    , m_contexts(std::move(contexts))
    , m_clock(std::move(clock))
{
    // Without a factory the real cameras are used, and without a clock the system's time.
    if (!m_contexts)
        m_contexts = [] {
            return std::make_unique<V4l2CaptureContext>();
        };
    if (!m_clock)
        m_clock = std::make_shared<capture::SystemClock>();
}

WebCameraOPP::~WebCameraOPP()
{
    tryDisconnect();
}

void WebCameraOPP::captureRequest()
{
    if (tryConnect())
        capture();
    else
        emit captured(QImage());
}

void WebCameraOPP::closeStream()
{
    // The id is reset below, so a second call does not reach the context again.
    if (m_context && m_streamId >= 0)
        m_context->closeStream(m_streamId);
    m_streamId = -1;
    m_connected = false;
}

bool WebCameraOPP::tryConnect()
{
    if (m_connected)
        return true;

    // A new context for each attempt, as a context may list its devices only once and would miss a
    // camera plugged in since.
    m_context = m_contexts();
    const int count = m_context ? m_context->deviceCount() : 0;
    for (int device = 0; device < count; ++device) {
        // A part of the name is enough, in any case of letters; an empty m_deviceName matches
        // every device.
        if (!m_context->deviceName(device).contains(m_deviceName, Qt::CaseInsensitive))
            continue;
        const QList<capture::Format> formats = m_context->formats(device);
        for (int index = 0; index < formats.size(); ++index) {
            const capture::Format &format = formats.at(index);
            if (format.width != m_frameSize.width() || format.height != m_frameSize.height()
                || format.fourcc != capture::FourccYuy2)
                continue;
            // A camera is usually opened by one stream at a time, and an earlier match left
            // open would hold its device for the whole run.
            closeStream();
            const int stream = m_context->openStream(device, index);
            if (stream >= 0) {
                m_streamId = stream;
                m_connected = true;
                m_streamFormat = format;
                // Three bytes per pixel without padding, the stride discardFrames passes on.
                m_frameBuffer.resize(qsizetype(format.width) * format.height * 3);
                // A camera that is slow to start is not given up here; capture waits again with
                // its own, longer timeout.
                if (!waitForNewFrame(WarmupTimeoutMs, WarmupPollMs))
                    qDebug() << "[Failed] Warmup timeout";
            }
            // Leaves only the loop over formats. The search goes on with the next device, and a
            // later match first closes this one.
            break;
        }
    }

    // m_connected is already set, so loadConfig reads the properties and does not call back into
    // this method.
    if (m_connected && loadConfig()) {
        applyPropertyData();
        if (!waitForNewFrame(SettleTimeoutMs, SettlePollMs))
            qDebug() << "[Warn] No fresh frame after property apply";
        else
            discardFrames(2, SettleTimeoutMs);
        return true;
    }
    tryDisconnect();
    return false;
}

bool WebCameraOPP::tryDisconnect()
{
    // Must come before the context is reset, since the stream is closed through it.
    closeStream();
    m_lastPicture = QImage();
    m_context.reset();
    m_frameBuffer.clear();
    m_frameBuffer.squeeze();
    return true;
}

bool WebCameraOPP::loadConfig()
{
    // The way back is not endless: tryConnect calls this method only once it is connected.
    if (!m_connected)
        return tryConnect();

    bool on = false;
    // Automatic exposure may be missing, and the last known state then stays. The limits and the
    // current value are required, and without them the connection fails.
    if (!m_context->autoExposure(m_streamId, &on))
        qDebug() << "[Failed] Auto exposure property did not found.";
    else
        m_autoExposure = on;

    int minimum = 0;
    int maximum = 0;
    int defaultValue = 0;
    if (!m_context->exposureLimits(m_streamId, &minimum, &maximum, &defaultValue)) {
        qDebug() << "[Failed] Failed to get exposure limits";
        return false;
    }
    m_minExposure = normalizeExposureValue(minimum);
    m_maxExposure = normalizeExposureValue(maximum);

    int value = 0;
    if (!m_context->exposure(m_streamId, &value)) {
        qDebug() << "[Failed] Failed to get exposure value.";
        return false;
    }
    m_exposure = normalizeExposureValue(value);
    return true;
}

bool WebCameraOPP::waitForNewFrame(int timeoutMs, int pollMs)
{
    if (!m_connected)
        return false;
    const qint64 start = m_clock->nowMs();
    // The frame is looked for before the time, so even a timeout of 0 asks once. With 500 ms and a
    // poll of 50, and a clock that moves only while sleeping, it asks 11 times, at 0 to 500 ms.
    for (;;) {
        if (m_context->hasNewFrame(m_streamId))
            return true;
        if (m_clock->nowMs() - start >= timeoutMs)
            return false;
        m_clock->sleepMs(pollMs);
    }
}

// Takes frames only to get rid of them. The timeout holds for each frame, so two frames at 500 ms
// may take a second; the result is false only if not even the first one came.
bool WebCameraOPP::discardFrames(int count, int timeoutMs)
{
    const qsizetype bytesPerLine = qsizetype(m_streamFormat.width) * 3;
    for (int i = 0; i < count; ++i) {
        if (!m_connected || !waitForNewFrame(timeoutMs, SettlePollMs))
            return i > 0;
        // The frame buffer is free between captures: pictures handed out own their pixels.
        m_frameBuffer.fill('\0');
        m_context->captureFrame(m_streamId, reinterpret_cast<unsigned char *>(m_frameBuffer.data()),
                                m_frameBuffer.size(), bytesPerLine);
    }
    return true;
}

void WebCameraOPP::capture()
{
    if (!m_connected) {
        emit captured(QImage());
        return;
    }
    if (m_capturing)
        return;

    if (!waitForNewFrame(CaptureTimeoutMs, CapturePollMs)) {
        qDebug() << "[Failed] No new frame (timeout).";
        emit captured(QImage());
        return;
    }

    // Covers only the copying and is cleared before the signal, so a receiver may ask for the next
    // picture from within its slot.
    m_capturing = true;
    // Each picture gets pixels of its own: receivers keep pictures (and hand them to workers)
    // long after the next capture. Only when every receiver has let the last one go are its
    // pixels taken again, which spares the system mapping 33 MB afresh for each picture. The
    // capture layer writes rows at the image's own stride.
    QImage image = std::exchange(m_lastPicture, QImage());
    // Taking the picture out of the member leaves this the only reference unless a receiver still
    // holds one. A null image, as after a failure or on the first capture, does not count as
    // detached either and gets new pixels.
    if (!image.isDetached() || image.width() != m_streamFormat.width
        || image.height() != m_streamFormat.height)
        image = QImage(m_streamFormat.width, m_streamFormat.height, QImage::Format_RGB888);
    const bool ok = !image.isNull()
                    && m_context->captureFrame(m_streamId, image.bits(), image.sizeInBytes(),
                                               image.bytesPerLine());
    m_capturing = false;
    if (!ok) {
        qDebug() << "[Failed] Cannot create image.";
        image = QImage();
    }
    // Shares its pixels with the picture sent out, so the next capture can see whether they are
    // still in use.
    m_lastPicture = image;
    emit captured(image);
}

void WebCameraOPP::applyPropertyData()
{
    const CameraPropertyData &property = m_correctData.cameraPropertyData();
    // The mode goes first, because a camera in automatic mode may refuse a manual exposure value.
    setAutoExposure(property.isAutoExposure);
    setExposure(property.exposure);
}

void WebCameraOPP::setAutoExposure(bool on)
{
    m_autoExposure = on;
    if (m_context && m_streamId >= 0)
        m_context->setAutoExposure(m_streamId, on);
}

void WebCameraOPP::setExposure(int value)
{
    m_exposure = value;
    // Without a stream the value is only remembered, as it was asked for.
    if (!m_context || m_streamId < 0)
        return;
    m_context->setExposure(m_streamId, convertExposureValueToFramework(value));
    // A device keeps to its own range and steps; the page must show what it took, not what was
    // asked of it.
    int taken = 0;
    if (m_context->exposure(m_streamId, &taken))
        m_exposure = normalizeExposureValue(taken);
}

bool WebCameraOPP::loadCameraParameter(QString path)
{
    if (path.isEmpty())
        path = m_parameterFilePath;
    // Remembered even if loading fails; later calls of load or save without a path use it.
    m_parameterFilePath = path;
    const bool ok = m_correctData.load(path.toLocal8Bit().toStdString());
    if (ok) {
        applyPropertyData();
        // Replaces the limits read from the device, until loadConfig reads them again.
        m_minExposure = -13;
        m_maxExposure = 0;
    }
    return ok;
}

bool WebCameraOPP::saveCameraParameter(QString path)
{
    // A path given here is used once and not remembered, unlike in loadCameraParameter.
    if (path.isEmpty())
        path = m_parameterFilePath;
    return m_correctData.save(path.toLocal8Bit().toStdString());
}
