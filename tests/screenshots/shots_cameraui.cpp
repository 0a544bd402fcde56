// Scenes of the camera settings: the exposure page with a preview from a scripted camera, the
// two calibration wizards at their first step, and the file tab.

#include "screenshots.h"

#include <camera/scriptedcapture.h>
#include <camera/webcameraopp.h>
#include <cameraui/webcamsettingdialog.h>

#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

namespace {

// What the camera over the work area sees: the honeycomb bed in perspective, a sheet of
// plywood with an engraved grid, and the six markers around the work area.
QImage workAreaFrame(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(0x2a, 0x2c, 0x2e));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygonF bed({{0, 0}, {1000, 0}, {1000, 700}, {0, 700}});
    const QPolygonF seen({{size.width() * 0.10, size.height() * 0.09},
                          {size.width() * 0.91, size.height() * 0.11},
                          {size.width() * 0.95, size.height() * 0.93},
                          {size.width() * 0.06, size.height() * 0.91}});
    QTransform view;
    QTransform::quadToQuad(bed, seen, view);
    painter.setTransform(view);
    painter.fillRect(QRectF(0, 0, 1000, 700), QColor(0x6e, 0x72, 0x75));
    painter.setPen(QPen(QColor(0x55, 0x58, 0x5b), 1.5));
    for (int x = 0; x <= 1000; x += 12)
        painter.drawLine(QLineF(x, 0, x, 700));
    for (int y = 0; y <= 700; y += 12)
        painter.drawLine(QLineF(0, y, 1000, y));
    painter.fillRect(QRectF(160, 110, 680, 480), QColor(0xd9, 0xb9, 0x8c));
    painter.setPen(QPen(QColor(0x3a, 0x2a, 0x1a), 2.5));
    for (int x = 200; x <= 800; x += 25)
        painter.drawLine(QLineF(x, 150, x, 550));
    for (int y = 150; y <= 550; y += 25)
        painter.drawLine(QLineF(200, y, 800, y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x10, 0x10));
    for (const QPointF centre : {QPointF(40, 40), QPointF(500, 40), QPointF(960, 40),
                                 QPointF(40, 660), QPointF(500, 660), QPointF(960, 660)})
        painter.drawRect(QRectF(centre - QPointF(18, 18), QSizeF(36, 36)));
    return image;
}

// A camera settings dialog on a scripted camera; the camera goes with the dialog.
WebcamSettingDialog *dialogWithCamera(int tab)
{
    auto clock = std::make_shared<ManualClock>();
    auto devices = std::make_shared<ScriptedCapture>(clock);
    ScriptedCapture::Device device = scriptedUsbCamera();
    device.picture = workAreaFrame({3840, 2880});
    devices->devices.append(device);
    auto *camera = new WebCameraOPP(QStringLiteral("HALVANEST CAM K7"), QSize(3840, 2880),
                                    devices->factory(), clock);
    auto *dialog = new WebcamSettingDialog;
    camera->setParent(dialog);
    camera->setAutoExposure(false);
    camera->setExposure(-6);
    dialog->setWebCamera(camera, 400);
    dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    return dialog;
}

const bool exposure = Screenshots::add("camera-settings-exposure", [] {
    WebcamSettingDialog *dialog = dialogWithCamera(0);
    // The preview starts shortly after the click, once the window is up.
    dialog->findChild<QWidget *>(QStringLiteral("propertyWidget"))
            ->findChild<QPushButton *>(QStringLiteral("captureButton"))
            ->click();
    return Screenshots::of(dialog);
});

const bool undistort = Screenshots::add("camera-settings-undistort",
                                        [] { return Screenshots::of(dialogWithCamera(1)); });

const bool cropPosition = Screenshots::add("camera-settings-crop",
                                           [] { return Screenshots::of(dialogWithCamera(2)); });

const bool files = Screenshots::add("camera-settings-files",
                                    [] { return Screenshots::of(dialogWithCamera(3)); });

} // namespace
