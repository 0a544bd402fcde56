#pragma once

#include <camera/scriptedcapture.h>
#include <camera/webcameraopp.h>

#include <QSignalSpy>

#include <memory>

// Scripted video devices on a clock that only moves when the camera sleeps on it.
struct CameraRig
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedCapture> devices = std::make_shared<ScriptedCapture>(clock);

    std::unique_ptr<WebCameraOPP> camera(QSize size = {3840, 2880},
                                         QString name = QStringLiteral("HALVANEST CAM K7"))
    {
        return std::make_unique<WebCameraOPP>(name, size, devices->factory(), clock);
    }

    // A device of one small YUY2 format, so that a test does not move 33 MB a frame.
    void addSmallDevice(QSize size, QString name = QStringLiteral("HALVANEST CAM K7"))
    {
        ScriptedCapture::Device device;
        device.name = std::move(name);
        device.formats = {{size.width(), size.height(), capture::FourccYuy2}};
        devices->devices.append(device);
    }
};

// The pictures one request emitted.
inline QList<QImage> requestPictures(WebCamera &camera)
{
    QSignalSpy spy(&camera, &WebCamera::captured);
    camera.captureRequest();
    QList<QImage> pictures;
    for (const QList<QVariant> &arguments : spy)
        pictures.append(arguments.at(0).value<QImage>());
    return pictures;
}

// The frame number the scripted devices write into the first pixel.
inline int frameNumber(const QImage &picture)
{
    const uchar *p = picture.constBits();
    return p[0] | (p[1] << 8) | (p[2] << 16);
}
