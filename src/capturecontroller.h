#pragma once

#include <cameraui/webcamsettingdialog.h>
#include <machine/machinebehavior.h>
#include <machine/machineinfo.h>
#include <widgets/loadingdialog.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class AdditionGuard;
class GraphicsScene;
class ImportController;
class Machine;
class ProjectController;
class ProjectFileController;
class QAbstractButton;
class QPainterPath;
class QWidget;
class WebCamera;

// The pictures of the work area: Capture lays one behind the canvas, Scan makes one a new item
// through the image editor, and the camera settings calibrate the USB camera of the Orrin
// machines. The Orrin machines are photographed by that USB camera, the engravers by their own
// camera through the machine; either way the picture is corrected by its markers before use.
//
// Each camera has at most one open request: a new request, or the machine going, drops the one
// before it, and an answer that belongs to a dropped request is ignored, so a picture never
// lands in a road it was not asked for.
//
// GUI thread only.
class CaptureController : public QObject
{
    Q_OBJECT

public:
    // window parents the dialogs; captureButton is the button Capture disables while the USB
    // camera is at work. None of them is owned.
    CaptureController(QWidget *window, Machine *machine, GraphicsScene *scene,
                      QAbstractButton *captureButton, QObject *parent = nullptr);
    ~CaptureController() override;

    // Where a scanned picture goes (the image editor) and where calibration documents are made.
    void setImportController(ImportController *imports) { m_imports = imports; }
    void setProjectControllers(ProjectFileController *files, ProjectController *content)
    {
        m_projectFiles = files;
        m_projectController = content;
    }
    // Takes an addition back when memory runs out while the canvas or the item list shows it.
    void setAdditionGuard(AdditionGuard *guard) { m_guard = guard; }

    // The USB camera over the work area; the controller owns it.
    WebCamera *camera() const { return m_camera.get(); }
    // Replaces the camera (tests give a scripted one); an open settings dialog is closed first.
    void setCamera(std::unique_ptr<WebCamera> camera);
    WebcamSettingDialog *cameraSettingDialog() const { return m_webcamSettingDialog; }

    // Which correction applies to a picture of the USB camera over a connected board; 0 for
    // boards without one.
    static int usbCameraIdOf(FirmType board);
    // The camera the settings dialog calibrates: the model chosen in the settings, unless an
    // Orrin board on the line says otherwise.
    static int cameraSettingIdOf(MachineType model, FirmType connected);

    static constexpr double MachineCameraPixelsPerMm = 3.0;
    static constexpr double UsbCameraPixelsPerMm = 5.0;
    static constexpr int UsbCaptureDelayMs = 5;

public slots:
    void onCaptureButtonPushed();
    void addItemFromScan();
    void onCameraSettingPushed();

    void onCaptureFinished(QImage image, int cameraId, CaptureError error);
    void onScanFinished(QImage image, int cameraId, CaptureError error);

public:
    // Shows the message of a failed capture, or corrects the picture in place; true only when
    // image now holds the corrected picture.
    bool captureResultCheckAndCropByMarker(QImage &image, int cameraId, CaptureError error,
                                           double thickness);

private:
    using MachineAnswer = std::function<void(const QImage &, int, CaptureError)>;
    using CameraAnswer = std::function<void(const QImage &)>;

    // Moves a calibration file that cannot be read aside and tells the user once the window is up.
    void keepCalibrationAside(const QString &path, bool tooLarge);
    void tellCalibrationNotRead(const QString &path);
    void askMachine(MachineAnswer answer);
    void askCamera(CameraAnswer answer, bool delayed);
    void dropMachineRequest();
    void dropCameraRequest();
    void onMachineCaptured(const QImage &image, int cameraId, CaptureError error);
    void onCameraCaptured(const QImage &image);
    void showScanning();
    void closeScanning();
    void createCalibrationProject(const QList<QPainterPath> &paths, const QString &name);
    void clearBackground();

    QWidget *m_window;
    Machine *m_machine;
    GraphicsScene *m_scene;
    QPointer<QAbstractButton> m_captureButton;
    ImportController *m_imports = nullptr;
    ProjectFileController *m_projectFiles = nullptr;
    ProjectController *m_projectController = nullptr;
    AdditionGuard *m_guard = nullptr;
    std::unique_ptr<WebCamera> m_camera;
    QPointer<WebcamSettingDialog> m_webcamSettingDialog;

    // The open request of each camera. The machine answers its requests in order, one answer
    // each; answers to requests made before the open one are passed over.
    MachineAnswer m_machineAnswer;
    int m_machineRequestsOpen = 0;
    CameraAnswer m_cameraAnswer;
    bool m_cameraReEnablesCapture = false;
    QTimer m_cameraDelay;
    QPointer<LoadingDialog> m_scanning;
};
