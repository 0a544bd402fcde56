#pragma once

#include "webcamera.h"

#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

class QCamera;

// A camera on Qt Multimedia: each picture is saved by Qt as a JPEG in a temporary folder and
// read back. It has no exposure control. The application keeps WebCameraOPP; this one stays
// for platforms whose camera only Qt reaches.
class WebCameraQt : public WebCamera
{
    Q_OBJECT
public:
    WebCameraQt(QString deviceName, QSize size);
    ~WebCameraQt() override;

    bool loadCameraParameter(QString path) override;
    bool saveCameraParameter(QString path) override;
    CameraCorrectData *correctData() override { return &m_correctData; }
    QString currentParameterFilePath() override { return m_parameterFilePath; }

    void setAutoExposure(bool) override {}
    void setExposure(int) override {}
    bool loadConfig() override { return false; }
    bool isAutoExposure() override { return false; }
    int exposure() override { return 0; }
    int minExposure() override { return 0; }
    int maxExposure() override { return 0; }

    bool setup();
    void capture();
    void setResolution();
    void initialize();

public slots:
    void captureRequest() override;
    void onReadyForCaptureChanged(bool ready);
    void onImageSaved(int id, const QString &fileName);
    void onImageExposed(int id);
    void onErrorOccurred(int id, QImageCapture::Error error, const QString &text);
    void onTimeout();

private:
    bool hasWantedSize() const;

    QCamera *m_camera = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QMediaCaptureSession m_captureSession;
    QTimer *m_timer;
    QTemporaryDir m_tempDir;
    QSize m_frameSize{1920, 1080};
    QString m_deviceName;
    QString m_unused;
    QString m_pictureFilePath;
    CameraCorrectData m_correctData;
    QString m_parameterFilePath;
    bool m_isSetup = false;
    bool m_capturing = false;
    bool m_captureRequested = false;
};
