/*
 * Takes single still pictures from a camera chosen by part of its description. A request opens the
 * device on first use, then captures at once or, if the camera is not ready yet, when the image
 * capture reports that it is. The picture travels through a file in a temporary directory and is
 * read back for the captured signal. m_captureRequested marks a request still waiting to start and
 * m_capturing one under way, and a timeout tears the session down so that the next request opens
 * the device afresh.
 */
#include "webcameraqt.h"

#include <svg/rasterpicture.h>

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QMediaDevices>

namespace {
constexpr int CaptureTimeoutMs = 3000;
}

// Members are initialised in declaration order, so m_tempDir has to be declared before
// m_pictureFilePath, which is built from it.
WebCameraQt::WebCameraQt(QString deviceName, QSize size)
    : m_timer(new QTimer(this))
    , m_frameSize(size)
    , m_deviceName(std::move(deviceName))
    , m_pictureFilePath(m_tempDir.path() + QStringLiteral("/webcam_captured.jpg"))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &WebCameraQt::onTimeout);
}

WebCameraQt::~WebCameraQt()
{
    // The session refers to both; it must let go of them before they go.
    m_captureSession.setImageCapture(nullptr);
    m_captureSession.setCamera(nullptr);
    delete m_imageCapture;
    delete m_camera;
}

void WebCameraQt::captureRequest()
{
    // Set before setup(), because the camera may become ready only later, and
    // onReadyForCaptureChanged() captures only when it finds this flag.
    m_captureRequested = true;
    if (!setup()) {
        emit captured(QImage());
        return;
    }
    capture();
}

bool WebCameraQt::hasWantedSize() const
{
    return m_camera && m_camera->cameraFormat().resolution() == m_frameSize;
}

void WebCameraQt::capture()
{
    // Returning here leaves m_captureRequested set, so the next ready signal tries again.
    if (!m_isSetup || m_capturing || !m_camera || !m_camera->isAvailable() || !hasWantedSize())
        return;
    qDebug() << "@ Capture start!";
    m_timer->start(CaptureTimeoutMs);
    m_capturing = true;
    m_captureRequested = false;
    m_imageCapture->captureToFile(m_pictureFilePath);
}

bool WebCameraQt::setup()
{
    // An open camera is kept; opening it again would replace the pointers that own the running
    // one.
    if (m_isSetup || m_camera)
        return true;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &input : inputs) {
        qDebug() << input.description();
        // The first device whose description contains the name wins, and an empty name matches the
        // first one listed.
        if (!input.description().contains(m_deviceName, Qt::CaseInsensitive))
            continue;
        m_camera = new QCamera(input);
        m_imageCapture = new QImageCapture;
        m_captureSession.setCamera(m_camera);
        m_captureSession.setImageCapture(m_imageCapture);
        // Connected before start(), so that the first change to ready is not missed.
        connect(m_imageCapture, &QImageCapture::readyForCaptureChanged, this,
                &WebCameraQt::onReadyForCaptureChanged);
        connect(m_imageCapture, &QImageCapture::imageSaved, this, &WebCameraQt::onImageSaved);
        connect(m_imageCapture, &QImageCapture::errorOccurred, this, &WebCameraQt::onErrorOccurred);
        setResolution();
        m_camera->start();
        m_isSetup = true;
        break;
    }
    if (!m_camera)
        qDebug() << "@ Camera not found" << m_deviceName;
    return m_camera != nullptr;
}

void WebCameraQt::setResolution()
{
    if (!m_camera || hasWantedSize())
        return;
    qDebug() << "@ Set camera resolutioon to" << m_frameSize;
    const QList<QCameraFormat> formats = m_camera->cameraDevice().videoFormats();
    for (const QCameraFormat &format : formats)
        qDebug() << format.resolution();
    for (const QCameraFormat &format : formats) {
        // The first format of exactly this size is taken, whatever its frame rate. Without one the
        // format stays as it is, and capture() goes on declining.
        if (format.resolution() == m_frameSize) {
            m_camera->setCameraFormat(format);
            break;
        }
    }
}

void WebCameraQt::onReadyForCaptureChanged(bool ready)
{
    qDebug() << "@ Ready for capture changed" << (ready ? "true" : "false")
             << (m_captureRequested ? "true" : "false");
    if (!ready)
        return;
    // Checked again on each ready signal, since capture() refuses any other resolution.
    setResolution();
    if (m_captureRequested)
        capture();
}

void WebCameraQt::onImageSaved(int id, const QString &fileName)
{
    m_capturing = false;
    qDebug() << "@ Image saved" << id << fileName;
    emit captured(RasterPicture::fromFile(fileName).image);
    m_timer->stop();
}

void WebCameraQt::onImageExposed(int id)
{
    m_capturing = false;
    qDebug() << "@ Image exportsed" << id;
}

void WebCameraQt::onErrorOccurred(int id, QImageCapture::Error error, const QString &text)
{
    qDebug() << "@ Error occurred" << id << error << text;
    // The request goes back to waiting, so the next ready signal repeats it. Other errors leave
    // m_capturing set until the timeout resets it.
    if (error == QImageCapture::NotReadyError) {
        m_capturing = false;
        m_captureRequested = true;
    }
}

void WebCameraQt::initialize()
{
    m_captureSession.setImageCapture(nullptr);
    m_captureSession.setCamera(nullptr);
    // Deletion waits for the event loop, but the pointers are cleared below at once, so setup()
    // can already create new objects.
    if (m_camera)
        m_camera->deleteLater();
    if (m_imageCapture)
        m_imageCapture->deleteLater();
    m_camera = nullptr;
    m_imageCapture = nullptr;
    m_isSetup = false;
    m_capturing = false;
    m_captureRequested = false;
}

void WebCameraQt::onTimeout()
{
    qDebug() << "@ Capture timeout";
    initialize();
    m_timer->stop();
}

bool WebCameraQt::loadCameraParameter(QString path)
{
    if (path.isEmpty())
        path = m_parameterFilePath;
    // Remembered even when loading fails, and used by later loads and saves with an empty path.
    // Saving to another path does not change it.
    m_parameterFilePath = path;
    return m_correctData.load(path.toLocal8Bit().toStdString());
}

bool WebCameraQt::saveCameraParameter(QString path)
{
    if (path.isEmpty())
        path = m_parameterFilePath;
    return m_correctData.save(path.toLocal8Bit().toStdString());
}
