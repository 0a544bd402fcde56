#pragma once

#include "capturedevice.h"
#include "webcamera.h"

#include <QByteArray>
#include <QSize>

#include <memory>

// The USB camera over the work area, through the capture layer. It connects on the first
// request, keeps its stream open afterwards and applies the record's exposure settings.
// Waits run on the given clock; the default is the system's, the default devices Video4Linux.
class WebCameraOPP : public WebCamera
{
    Q_OBJECT
public:
    WebCameraOPP(QString deviceName, QSize size, capture::ContextFactory contexts = {},
                 std::shared_ptr<capture::Clock> clock = {});
    ~WebCameraOPP() override;

    bool loadCameraParameter(QString path) override;
    bool saveCameraParameter(QString path) override;
    CameraCorrectData *correctData() override { return &m_correctData; }
    QString currentParameterFilePath() override { return m_parameterFilePath; }

    void setAutoExposure(bool on) override;
    void setExposure(int value) override;
    bool loadConfig() override;
    bool isAutoExposure() override { return m_autoExposure; }
    int exposure() override { return m_exposure; }
    int minExposure() override { return m_minExposure; }
    int maxExposure() override { return m_maxExposure; }

    bool tryConnect();
    bool tryDisconnect();
    void capture();
    void applyPropertyData();
    bool waitForNewFrame(int timeoutMs, int pollMs);
    bool discardFrames(int count, int timeoutMs);
    bool isConnected() const { return m_connected; }

    static int normalizeExposureValue(int value) { return value; }
    static int convertExposureValueToFramework(int value) { return value; }

public slots:
    void captureRequest() override;

private:
    void closeStream();

    QByteArray m_frameBuffer;
    // The last picture handed out, whose pixels the next capture may take when no one else
    // holds them any more.
    QImage m_lastPicture;
    int m_streamId = -1;
    capture::Format m_streamFormat;
    std::unique_ptr<capture::Context> m_context;
    bool m_autoExposure = true;
    int m_exposure = -2;
    int m_maxExposure = 0;
    int m_minExposure = -13;
    QSize m_frameSize;
    QString m_deviceName;
    CameraCorrectData m_correctData;
    QString m_parameterFilePath;
    bool m_connected = false;
    bool m_capturing = false;

    capture::ContextFactory m_contexts;
    std::shared_ptr<capture::Clock> m_clock;
};
