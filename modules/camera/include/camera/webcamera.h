#pragma once

#include "cameracorrectdata.h"

#include <QImage>
#include <QObject>
#include <QString>

// The camera over the work area, asked for one picture at a time. It owns its calibration
// record; callers change the record in place through correctData().
class WebCamera : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // An empty path means the current parameter file. The path given becomes the current one,
    // also when loading fails. On success the stored exposure is applied to the camera.
    virtual bool loadCameraParameter(QString path) = 0;
    // An empty path means the current parameter file; the current path stays as it is.
    virtual bool saveCameraParameter(QString path) = 0;
    // The camera's own record, valid as long as the camera.
    virtual CameraCorrectData *correctData() = 0;
    virtual QString currentParameterFilePath() = 0;

    virtual void setAutoExposure(bool on) = 0;
    virtual void setExposure(int value) = 0;
    virtual bool loadConfig() = 0;
    virtual bool isAutoExposure() = 0;
    virtual int exposure() = 0;
    virtual int minExposure() = 0;
    virtual int maxExposure() = 0;

public slots:
    // Emits captured() once before it returns: the picture, or a null image when the camera
    // cannot be opened or gives no frame. Blocks the calling thread while it waits.
    virtual void captureRequest() = 0;

signals:
    // The picture owns its pixels; receivers may keep it.
    void captured(QImage image);
};
