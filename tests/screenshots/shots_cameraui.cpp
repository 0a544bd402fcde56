// Scenes of the camera settings: the exposure page with a preview from a scripted camera, the
// two calibration wizards at each of their steps on synthetic pictures (a warped grid, the
// markers of the work area), and the file tab.

#include "gridfixture.h"
#include "markerscene.h"
#include "screenshots.h"

#include <camera/imageprocess.h>
#include <camera/scriptedcapture.h>
#include <camera/webcameraopp.h>
#include <cameraui/calibanchorgraphicsitem.h>
#include <cameraui/croppointssettingwidget.h>
#include <cameraui/gridundistortsettingwidget.h>
#include <cameraui/webcamsettingdialog.h>

#include <QCheckBox>
#include <QListView>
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

// A camera settings dialog on a scripted camera showing the picture; the camera goes with the
// dialog. `prepare` may fill the camera's record before the pages take it.
WebcamSettingDialog *dialogWithCamera(int tab, QImage picture = workAreaFrame({3840, 2880}),
                                      const std::function<void(WebCamera *)> &prepare = {})
{
    auto clock = std::make_shared<ManualClock>();
    auto devices = std::make_shared<ScriptedCapture>(clock);
    ScriptedCapture::Device device = scriptedUsbCamera();
    device.picture = std::move(picture);
    devices->devices.append(device);
    auto *camera = new WebCameraOPP(QStringLiteral("HALVANEST CAM K7"), QSize(3840, 2880),
                                    devices->factory(), clock);
    auto *dialog = new WebcamSettingDialog;
    dialog->resize(1060, 760);
    camera->setParent(dialog);
    camera->setAutoExposure(false);
    camera->setExposure(-6);
    if (prepare)
        prepare(camera);
    dialog->setWebCamera(camera, 400);
    dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    return dialog;
}

template<typename T>
T *control(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// The engraved grid of the 450 x 350 mm machine photographed with a mild lens warp.
const WarpedGrid &gridPhotograph()
{
    static const WarpedGrid grid(GridUndistortSettingWidget::createDefaultGridData(400),
                                 {cv::Point2d(420, 370), cv::Point2d(3400, 345),
                                  cv::Point2d(3455, 2550), cv::Point2d(385, 2565)},
                                 cv::Size(3840, 2880));
    return grid;
}

// The grid wizard at a step: 0 with the corners on the grid, 1 with the points found and the
// heat map on, one point dragged off, 2 with the corrected preview.
Screenshots::Scene gridStep(int step)
{
    const WarpedGrid &photo = gridPhotograph();
    WebcamSettingDialog *dialog
            = dialogWithCamera(1, ImageProcess::cvMatToQImage(photo.picture), [&](WebCamera *c) {
                  // The corners of an earlier calibration, where the anchors then start.
                  c->correctData()->undistortData().gridQuad = photo.data.gridQuad.clone();
              });
    auto *page = control<GridUndistortSettingWidget>(dialog, "undistWidget");
    control<QPushButton>(page, "captureButton")->click();
    if (step >= 1) {
        control<QPushButton>(page, "nextStepButton")->click();
        control<QCheckBox>(page, "heatmapCheckBox")->click();
        CalibAnchorGraphicsItem *moved = page->anchors().at(40).anchor;
        moved->updatePosition(moved->pos() + QPointF(9, -6));
    }
    if (step >= 2)
        control<QPushButton>(page, "nextStepButton")->click();
    return Screenshots::of(dialog);
}

// Three crop corrections, the second in use.
void cropCorrections(WebCamera *camera)
{
    std::vector<CameraCropData> &list = camera->correctData()->cropDataList();
    for (const auto &[title, height] :
         {std::pair("Plywood 3 mm", 3.0), std::pair("Acrylic 5 mm", 5.0),
          std::pair("Cardboard", 1.5)}) {
        CameraCropData crop;
        crop.title = title;
        crop.height = height;
        list.push_back(crop);
    }
    camera->correctData()->setCropDataActiveIndex(1);
}

// The crop wizard: 0 the list, 1 the steps of an entry, 2 its capture with the anchors.
Screenshots::Scene cropStep(int step)
{
    WebcamSettingDialog *dialog = dialogWithCamera(
            2, ImageProcess::cvMatToQImage(usbCameraScene400(true, true)), cropCorrections);
    auto *page = control<CropPointsSettingWidget>(dialog, "cropWidget");
    if (step >= 1) {
        auto *list = control<QListView>(page, "listView");
        list->setCurrentIndex(list->model()->index(0, 0));
        control<QPushButton>(page, "editDataButton")->click();
    }
    if (step >= 2) {
        control<QPushButton>(page, "nextButton")->click();
        control<QPushButton>(page, "captureButton")->click();
    }
    return Screenshots::of(dialog);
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

const bool gridCorners = Screenshots::add("camera-grid-1-corners", [] { return gridStep(0); });
const bool gridPoints = Screenshots::add("camera-grid-2-points", [] { return gridStep(1); });
const bool gridPreview = Screenshots::add("camera-grid-3-preview", [] { return gridStep(2); });
const bool cropList = Screenshots::add("camera-crop-1-list", [] { return cropStep(0); });
const bool cropSteps = Screenshots::add("camera-crop-2-steps", [] { return cropStep(1); });
const bool cropCapture = Screenshots::add("camera-crop-3-capture", [] { return cropStep(2); });

const bool files = Screenshots::add("camera-settings-files",
                                    [] { return Screenshots::of(dialogWithCamera(3)); });

} // namespace
