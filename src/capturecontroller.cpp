/*
 * Takes pictures of the work area for a canvas background or an imported scan, and looks after the
 * USB camera's calibration. The machine and the USB camera answer later, through their captured
 * signals. Each has one slot for a pending callback: askMachine() and askCamera() drop the old
 * request, fill the slot and trigger the capture, and the matching handler empties it and calls
 * back. Both roads meet in captureResultCheckAndCropByMarker(), which tells errors and corrects
 * the picture. The settings dialog works on the same camera and is deleted whenever the camera is
 * replaced.
 */
#include "capturecontroller.h"

#include "additionguard.h"
#include "captureheightdialog.h"
#include "importcontroller.h"
#include "projectfilecontroller.h"

#include <camera/cameracorrectdata.h>
#include <camera/hvip.h>
#include <camera/imageprocess.h>
#include <camera/webcameraopp.h>
#include <cameraui/webcamsettingdialog.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/projectcontroller.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <machine/machine.h>
#include <panels/userparameterlibrary.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>
#include <widgets/loadingdialog.h>
#include <widgets/messagedialog.h>

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainterPath>
#include <QTransform>

namespace {

// Values of Machine::machineSeries() that choose the road: Orrin machines use the USB camera,
// every other series is asked for a background picture itself, and of those only the engraver
// series is asked for a scan.
constexpr int EngraverSeries = 1;
constexpr int OrrinSeries = 4;

// The USB camera over the Orrin machines, and the size it is asked for.
const QString UsbCameraName = QStringLiteral("HALVANEST CAM K7");
constexpr QSize UsbCameraSize(3840, 2880);

// Tells pictures that need the USB camera's own calibration and crop from the others. These are
// the ids that usbCameraIdOf() returns, apart from its 0.
bool isUsbCameraId(int cameraId)
{
    return cameraId == hvip::CameraID_OrrinB || cameraId == hvip::CameraID_OrrinE
           || cameraId == hvip::CameraID_OrrinF;
}

void showCaution(const QString &title, const QString &description, const QImage &picture = {})
{
    MessageDialog dialog(MessageDialog::Caution);
    dialog.setTitle(title);
    dialog.setDescription(description);
    // A null picture leaves the dialog without an image, so callers may pass a result that can be
    // empty.
    if (!picture.isNull())
        dialog.setImage(picture);
    dialog.exec();
}

} // namespace

CaptureController::CaptureController(QWidget *window, Machine *machine, GraphicsScene *scene,
                                     QAbstractButton *captureButton, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_machine(machine)
    , m_scene(scene)
    , m_captureButton(captureButton)
{
    // Held as the concrete class while its calibration is loaded; setCamera() below takes
    // ownership.
    auto *camera = new WebCameraOPP(UsbCameraName, UsbCameraSize);
    // A missing calibration file is not worth a word at start: the camera dialog is where the
    // user makes one. A file that is there and cannot be read would be overwritten by the next
    // save of that dialog, so it is kept aside and the camera starts without calibration.
    const QString calibration = FilePaths::cameraParameterFilePath();
    if (!camera->loadCameraParameter(calibration) && QFileInfo(calibration).isFile()) {
        switch (camera->correctData()->lastLoadStatus()) {
        case CameraCorrectData::LoadStatus::OutOfMemory:
            // The file may well be sound: it stays where it is, to be read at the next start.
            tellCalibrationNotRead(calibration);
            break;
        // Too large and unreadable differ only in the text shown; in both cases the file is to be
        // moved aside.
        case CameraCorrectData::LoadStatus::TooLarge:
            keepCalibrationAside(calibration, true);
            break;
        default:
            keepCalibrationAside(calibration, false);
            break;
        }
    }
    // Goes through setCamera() because that is where the captured signal gets connected.
    setCamera(std::unique_ptr<WebCamera>(camera));

    m_cameraDelay.setSingleShot(true);
    m_cameraDelay.setInterval(UsbCaptureDelayMs);
    connect(&m_cameraDelay, &QTimer::timeout, this, [this] {
        if (m_camera)
            m_camera->captureRequest();
    });

    connect(m_machine, &Machine::captured, this, &CaptureController::onMachineCaptured);
    // Whatever was asked of the machine that went will not be answered; a new machine owes
    // nothing.
    connect(m_machine, &Machine::disconnected, this, [this] {
        dropMachineRequest();
        dropCameraRequest();
        // A leftover 1 would turn the next request into 2, and its answer, counted down to 1,
        // would be ignored as outdated.
        m_machineRequestsOpen = 0;
    });
    connect(m_machine, &Machine::connected, this, [this] { m_machineRequestsOpen = 0; });
}

void CaptureController::keepCalibrationAside(const QString &path, bool tooLarge)
{
    // An empty result means that the file could not be moved, hence the two forms of each text
    // below.
    const QString backup = UserParameterLibrary::setAside(path);
    const QString title = tooLarge ? tr("The camera calibration file is too large.")
                                   : tr("The camera calibration could not be read.");
    QString description;
    if (tooLarge) {
        // After the move the file is no longer under its old path, so its size is read from the
        // backup.
        const QString size = QLocale().toString(QFileInfo(backup.isEmpty() ? path : backup).size());
        const QString bound = QLocale().toString(qint64(CameraCorrectData::MaxFileBytes));
        description = backup.isEmpty()
                              ? tr("%1 holds %2 bytes, where a camera calibration holds at most %3 "
                                   "bytes, and could not be moved aside. The camera works without "
                                   "calibration.")
                                        .arg(QDir::toNativeSeparators(path), size, bound)
                              : tr("It holds %1 bytes, where a camera calibration holds at most %2 "
                                   "bytes. Its file was kept as %3. The camera works without "
                                   "calibration until it is calibrated again or a calibration is "
                                   "imported.")
                                        .arg(size, bound, QDir::toNativeSeparators(backup));
    } else {
        description = backup.isEmpty()
                              ? tr("%1 is no camera calibration and could not be moved aside. The "
                                   "camera works without calibration.")
                                        .arg(QDir::toNativeSeparators(path))
                              : tr("Its file was kept as %1. The camera works without calibration "
                                   "until it is calibrated again or a calibration is imported.")
                                        .arg(QDir::toNativeSeparators(backup));
    }
    // Told once the window is up: the window is still being built here.
    QTimer::singleShot(0, this, [title, description] { showCaution(title, description); });
}

void CaptureController::tellCalibrationNotRead(const QString &path)
{
    const QString title = tr("There is not enough memory to read the camera calibration.");
    const QString description
            = tr("Its file %1 was left as it is and is read again at the next start. Until "
                 "then the camera works without calibration; a calibration saved before then "
                 "replaces it.")
                      .arg(QDir::toNativeSeparators(path));
    // The texts are captured by value, since the locals are gone when the event loop gets here;
    // with this object as context, nothing is shown once it is destroyed.
    QTimer::singleShot(0, this, [title, description] { showCaution(title, description); });
}

CaptureController::~CaptureController()
{
    // The dialog works on the camera; it goes first.
    delete m_webcamSettingDialog.data();
}

void CaptureController::setCamera(std::unique_ptr<WebCamera> camera)
{
    // The order matters: the pending request goes first and gives its button back, then the dialog
    // that still points to the old camera, and only then does the move below destroy that camera.
    dropCameraRequest();
    delete m_webcamSettingDialog.data();
    if (m_camera)
        disconnect(m_camera.get(), nullptr, this, nullptr);
    m_camera = std::move(camera);
    if (m_camera)
        connect(m_camera.get(), &WebCamera::captured, this, &CaptureController::onCameraCaptured);
}

// Some boards share a camera id. 0 stands for a board without a USB camera, and
// cameraSettingIdOf() relies on it to fall back to the chosen model.
int CaptureController::usbCameraIdOf(FirmType board)
{
    switch (board) {
    case FirmType::OrrinA:
        return hvip::CameraID_OrrinE;
    case FirmType::OrrinB:
    case FirmType::OrrinC:
        return hvip::CameraID_OrrinB;
    case FirmType::OrrinD:
        return hvip::CameraID_OrrinF;
    default:
        return 0;
    }
}

int CaptureController::cameraSettingIdOf(MachineType model, FirmType connected)
{
    // The connected board wins over the model in the settings: with OrrinA chosen and an OrrinB
    // board connected, the result is CameraID_OrrinB. Only a 0 lets the model decide.
    const int connectedId = usbCameraIdOf(connected);
    if (connectedId != 0)
        return connectedId;
    switch (model) {
    case MachineType::OrrinA:
        return hvip::CameraID_OrrinE;
    case MachineType::OrrinB:
    case MachineType::OrrinC:
        return hvip::CameraID_OrrinB;
    case MachineType::OrrinD:
        return hvip::CameraID_OrrinF;
    default:
        return 0;
    }
}

// ---- requests --------------------------------------------------------------------------------

void CaptureController::askMachine(MachineAnswer answer)
{
    dropMachineRequest();
    m_machineAnswer = std::move(answer);
    // Callback and count are in place before the signal goes out, because a directly connected
    // slot may answer before emit returns.
    ++m_machineRequestsOpen;
    emit m_machine->capture();
}

void CaptureController::askCamera(CameraAnswer answer, bool delayed)
{
    // This also stops a delay that is still running, so that a replaced request does not trigger a
    // capture of its own.
    dropCameraRequest();
    m_cameraAnswer = std::move(answer);
    if (delayed) {
        m_cameraDelay.start();
        return;
    }
    if (m_camera)
        m_camera->captureRequest();
}

void CaptureController::dropMachineRequest()
{
    // Without a pending callback the scanning box is left alone, as it may belong to a camera
    // request. m_machineRequestsOpen is not touched even when a callback is dropped: the machine
    // still owes that answer, and onMachineCaptured() has to count it.
    if (!m_machineAnswer)
        return;
    m_machineAnswer = nullptr;
    closeScanning();
}

void CaptureController::dropCameraRequest()
{
    m_cameraDelay.stop();
    if (!m_cameraAnswer)
        return;
    m_cameraAnswer = nullptr;
    closeScanning();
    // A capture that will never be answered must not leave its button dead.
    if (m_cameraReEnablesCapture && m_captureButton)
        m_captureButton->setEnabled(true);
    // Cleared with its request, so that it does not carry over to one that leaves the button
    // alone, such as a scan.
    m_cameraReEnablesCapture = false;
}

void CaptureController::onMachineCaptured(const QImage &image, int cameraId, CaptureError error)
{
    // Answers carry no request number and are matched by counting. With two requests open, the
    // first answer brings the count from 2 to 1 and is ignored; the second brings it to 0 and
    // reaches the callback. This needs one answer per request, in order. The check keeps an
    // unasked-for picture from making the count negative.
    if (m_machineRequestsOpen > 0)
        --m_machineRequestsOpen;
    // The answer of a request that a later one replaced, or one nobody asked for.
    if (m_machineRequestsOpen > 0 || !m_machineAnswer)
        return;
    // The slot is emptied before the call, so that a request started by the callback is not wiped
    // out afterwards.
    const MachineAnswer answer = std::exchange(m_machineAnswer, nullptr);
    answer(image, cameraId, error);
}

void CaptureController::onCameraCaptured(const QImage &image)
{
    if (!m_cameraAnswer)
        return;
    const CameraAnswer answer = std::exchange(m_cameraAnswer, nullptr);
    // The callback of a background capture enables the button itself, so the flag has done its
    // work once an answer is there.
    m_cameraReEnablesCapture = false;
    answer(image);
}

void CaptureController::showScanning()
{
    // Shown without blocking, since the answer has to come in through the event loop.
    auto *loading = new LoadingDialog(m_window);
    loading->setText(tr("Scanning..."));
    loading->show();
    m_scanning = loading;
}

void CaptureController::closeScanning()
{
    if (!m_scanning)
        return;
    // The member is cleared first, so that a nested call during close() returns at once;
    // deleteLater() keeps the box alive until control is back in the event loop.
    LoadingDialog *loading = m_scanning;
    m_scanning = nullptr;
    loading->close();
    loading->deleteLater();
}

// ---- capture ---------------------------------------------------------------------------------

void CaptureController::onCaptureButtonPushed()
{
    if (!m_machine->isConnected())
        return;

    if (m_machine->machineSeries() == OrrinSeries) {
        // Read now and carried by the callback, so that the picture is corrected for the board it
        // was asked of.
        const int cameraId = usbCameraIdOf(m_machine->firmType());
        if (m_captureButton)
            m_captureButton->setEnabled(false);
        askCamera(
                [this, cameraId](const QImage &image) {
                    onCaptureFinished(image, cameraId,
                                      image.isNull() ? CaptureNoPicture : CaptureSuccess);
                    if (m_captureButton)
                        m_captureButton->setEnabled(true);
                },
                true);
        // Set after askCamera(), whose drop of the previous request clears the flag. The delayed
        // capture cannot answer before this line, as its timer needs the event loop.
        m_cameraReEnablesCapture = true;
        return;
    }

    CaptureHeightDialog dialog(m_window);
    // exec() blocks below, so this connection is what lets the user clear the background while the
    // dialog is open.
    connect(&dialog, &CaptureHeightDialog::clear, this, &CaptureController::clearBackground);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog ran an event loop: the machine may have gone meanwhile.
    if (!m_machine->isConnected())
        return;
    askMachine([this](const QImage &image, int cameraId, CaptureError error) {
        onCaptureFinished(image, cameraId, error);
    });
}

// The image is taken by value because the correction replaces it with the cropped one; on failure
// the old background stays.
void CaptureController::onCaptureFinished(QImage image, int cameraId, CaptureError error)
{
    // The USB camera's crop brings its own height: the one of the crop entry the user chose.
    const double thickness = isUsbCameraId(cameraId) || !UserSetting::instance
                                     ? 0.0
                                     : UserSetting::instance->materialThickness();
    if (!captureResultCheckAndCropByMarker(image, cameraId, error, thickness))
        return;
    m_scene->canvasGrid()->setBackgroundImage(image);
}

void CaptureController::clearBackground()
{
    m_scene->canvasGrid()->setBackgroundImage(QImage());
}

// ---- scan ------------------------------------------------------------------------------------

void CaptureController::addItemFromScan()
{
    if (!m_machine->isConnected())
        return;
    const int series = m_machine->machineSeries();
    if (series == OrrinSeries) {
        const int cameraId = usbCameraIdOf(m_machine->firmType());
        showScanning();
        askCamera(
                [this, cameraId](const QImage &image) {
                    // Closed before the result is handled, so that the box is not still up behind
                    // a caution.
                    closeScanning();
                    onScanFinished(image, cameraId,
                                   image.isNull() ? CaptureNoPicture : CaptureSuccess);
                },
                false);
        return;
    }
    // Any other series ends here without a message.
    if (series != EngraverSeries)
        return;
    // askMachine drops an earlier request, with its loading box; this one's comes after.
    askMachine([this](const QImage &image, int cameraId, CaptureError error) {
        closeScanning();
        onScanFinished(image, cameraId, error);
    });
    showScanning();
}

void CaptureController::onScanFinished(QImage image, int cameraId, CaptureError error)
{
    if (!captureResultCheckAndCropByMarker(image, cameraId, error, 0.0))
        return;
    if (!m_imports || !UserSetting::instance)
        return;
    // Makes the scan as wide as the work area: a work area 300 wide and a picture of 3000 pixels
    // give 0.1. One factor for both axes keeps the proportions. The width is that of the corrected
    // picture, which is not null here, so the divisor is above zero.
    const double scale = double(UserSetting::instance->workArea().width()) / double(image.width());
    m_imports->importImageWithImageEditor(image, QStringLiteral("Scan"),
                                          QTransform::fromScale(scale, scale));
}

// ---- correction ------------------------------------------------------------------------------

bool CaptureController::captureResultCheckAndCropByMarker(QImage &image, int cameraId,
                                                          CaptureError error, double thickness)
{
    // The listed errors are told and end the capture; CaptureSuccess and other values go on to the
    // correction. The image is replaced only on success, so a caller that gets false still holds
    // the uncorrected one.
    switch (int(error)) {
    case CaptureNoPicture:
        showCaution(tr("Camera Not Found"),
                    tr("Please ensure that the camera is correctly recognized."));
        return false;
    case CaptureSizeTimeout:
        showCaution(tr("Camera Error"), tr("No response to request."));
        return false;
    case CaptureDenied:
        showCaution(tr("Camera Error"), tr("The image data could not be received."));
        return false;
    case CaptureImageTimeout:
        showCaution(tr("Data Error"), tr("The image data could not be received."));
        return false;
    default:
        break;
    }

    bool ok = false;
    QImage corrected;
    if (isUsbCameraId(cameraId) && m_camera) {
        CameraCorrectData *record = m_camera->correctData();
        // The active crop entry brings its own height, so the thickness argument plays no part on
        // this road.
        const CameraCropData crop = record->activeCropData();
        corrected = ImageProcess::undistortAndCropByMarkersWebCam(
                image, cameraId, record->undistortData(), crop, UsbCameraPixelsPerMm, crop.height,
                ok);
        qDebug() << "crop height" << crop.height;
    } else {
        corrected = ImageProcess::undistortAndCropByMarkers(
                image, cameraId, MachineCameraPixelsPerMm, thickness, ok);
    }
    // Both are needed: the flag alone could come with a null picture, which callers would then use
    // and divide by its width.
    if (ok && !corrected.isNull()) {
        image = corrected;
        return true;
    }
    // A picture that came back despite the failure is shown with the message.
    showCaution(tr("Capture Failed"), tr("Could not detect marker correctly."), corrected);
    return false;
}

// ---- camera settings -------------------------------------------------------------------------

void CaptureController::onCameraSettingPushed()
{
    // One dialog at a time: an open one is brought to the front instead of a second one being made
    // for the same camera.
    if (m_webcamSettingDialog) {
        m_webcamSettingDialog->show();
        m_webcamSettingDialog->raise();
        m_webcamSettingDialog->activateWindow();
        return;
    }
    const MachineType model = UserSetting::instance ? UserSetting::instance->machineType()
                                                    : MachineType::TolvarLaserMini;
    // Without a machine, FirmType::None yields no camera id, so the model from the settings
    // decides.
    const FirmType board = m_machine->isConnected() ? m_machine->firmType() : FirmType::None;
    const int cameraId = cameraSettingIdOf(model, board);

    auto *dialog = new WebcamSettingDialog(m_window);
    m_webcamSettingDialog = dialog;
    dialog->setWebCamera(m_camera.get(), cameraId);
    connect(dialog, &WebcamSettingDialog::createCropProjectRequest, this,
            [this](const QList<QPainterPath> &paths) {
                createCalibrationProject(paths, QStringLiteral("Crop target"));
            });
    connect(dialog, &WebcamSettingDialog::createGridProjectRequest, this,
            [this](const QList<QPainterPath> &paths) {
                createCalibrationProject(paths, QStringLiteral("Grid"));
            });
    // The dialog is still emitting when this runs, hence deleteLater(). The comparison leaves the
    // pointer alone if it already refers to another dialog.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        dialog->deleteLater();
        if (m_webcamSettingDialog == dialog)
            m_webcamSettingDialog = nullptr;
    });
    dialog->show();
}

void CaptureController::createCalibrationProject(const QList<QPainterPath> &paths,
                                                 const QString &name)
{
    // Nothing is added unless a new project was made, so the targets do not end up in the document
    // open before.
    if (!m_projectFiles || !m_projectFiles->createProject())
        return;
    if (!m_projectController)
        return;
    // One item per path, each its own undo step, so that a target can be left out by undoing.
    // An item that memory does not suffice for is taken back whole, and the later ones are not
    // tried: the document holds the targets before it.
    for (const QPainterPath &path : paths) {
        const auto add = [&] {
            // The item is built inside the guarded function, so that running out of memory while
            // building it is caught there too.
            const SymbolPtr symbol
                    = SymbolPtr::create(new VectorStrokeImageData({path}, QColor(Qt::red)), name);
            m_projectController->loadImage(QList<SymbolPtr>{symbol});
        };
        // Without a guard there is no taking back: std::bad_alloc leaves this loop and passes on
        // to the caller.
        if (!m_guard) {
            add();
        } else if (!m_guard->run(add)) {
            showCaution(ProjectFileController::notEnoughMemoryText(), QString());
            return;
        }
    }
}
