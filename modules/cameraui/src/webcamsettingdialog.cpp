/*
 * Hosts the crop, undistortion and property pages for one camera, and imports or exports its
 * parameter file. setWebCamera() stores the camera and fills the pages through setupPages(), which
 * an import runs again because the record beneath them may have changed. Import and export both
 * work on the camera's correction record, and do nothing until a camera is set.
 */
#include "webcamsettingdialog.h"

#include "calibrecord_p.h"
#include "ui_webcamsettingdialog.h"

#include <camera/webcamera.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {
const QString ParameterFilter = QStringLiteral("Parameter File (*.json)");
}

WebcamSettingDialog::WebcamSettingDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::WebcamSettingDialog)
    , m_fileFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
{
    m_ui->setupUi(this);
    setModal(false);
    connect(m_ui->importFileButton, &QPushButton::clicked, this,
            &WebcamSettingDialog::onImportFileButtonPushed);
    connect(m_ui->exportFileButton, &QPushButton::clicked, this,
            &WebcamSettingDialog::onExportFileButtonPushed);
    // Project requests from the pages are passed on as the dialog's own signals, so a listener
    // needs to know only the dialog.
    connect(m_ui->cropWidget, &CropPointsSettingWidget::createCropProjectRequest, this,
            &WebcamSettingDialog::createCropProjectRequest);
    connect(m_ui->undistWidget, &GridUndistortSettingWidget::createGridProjectRequest, this,
            &WebcamSettingDialog::createGridProjectRequest);
}

WebcamSettingDialog::~WebcamSettingDialog()
{
    delete m_ui;
}

void WebcamSettingDialog::setWebCamera(WebCamera *camera, int cameraId)
{
    // The camera is not owned here; the destructor frees only the form.
    m_camera = camera;
    m_cameraId = cameraId;
    setupPages();
}

void WebcamSettingDialog::setupPages()
{
    if (!m_camera)
        return;
    // Runs before the pages are set up, on the record as it now stands, and so again after an
    // import.
    m_camera->correctData()->undistortData().calcFullSizeMapGrid(false);
    m_ui->cropWidget->setup(m_camera, m_cameraId);
    m_ui->undistWidget->setup(m_camera, m_cameraId);
    m_ui->propertyWidget->setup(m_camera);
}

void WebcamSettingDialog::onExportFileButtonPushed()
{
    if (!m_camera)
        return;
    // A chooser function, when set, replaces the file dialog. Either way an empty path means
    // cancelled, and nothing is written.
    const QString path
            = exportFileChooser
                      ? exportFileChooser()
                      : QFileDialog::getSaveFileName(
                              nullptr, QStringLiteral("Export Camera Parameter File"),
                              m_fileFolder + QStringLiteral("/CameraCorrection"), ParameterFilter);
    if (!path.isEmpty()) {
        if (m_camera->saveCameraParameter(path))
            QMessageBox::information(this, QStringLiteral("Success"),
                                     tr("The export was successful."));
        else
            CalibRecord::tellSaveFailed(this, tr("Export failed."), *m_camera->correctData());
    }
    // The file dialog has no parent, so this window is brought back to the front afterwards.
    raise();
}

void WebcamSettingDialog::onImportFileButtonPushed()
{
    if (!m_camera)
        return;
    // Taken once, before anything is loaded, so that the question, the save and the rollback all
    // concern the same file.
    const QString own = m_camera->currentParameterFilePath();
    if (QFileInfo::exists(own)) {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
                             tr("Camera parameters are already loaded."),
                             QMessageBox::Yes | QMessageBox::Cancel);
        question.setInformativeText(tr("Do you want to overwrite?"));
        // Closing the box counts as Cancel; the import ends here with the record untouched.
        if (question.exec() != QMessageBox::Yes)
            return;
    }

    const QString path
            = importFileChooser
                      ? importFileChooser()
                      : QFileDialog::getOpenFileName(nullptr, tr("Open Camera Parameter File"),
                                                     m_fileFolder, ParameterFilter);
    if (!path.isEmpty()) {
        // The record checks the whole file before it takes any of it; what a later step
        // leaves behind (an own file that cannot be written) is undone from this copy.
        const CameraCorrectData before = *m_camera->correctData();
        // Each step runs only if the one before succeeded: read the chosen file, write it as the
        // camera's own, load that back. If the read works but the write fails, read is true, saved
        // and ok are false, and the own file is not loaded here.
        const bool read = m_camera->loadCameraParameter(path);
        const bool saved = read && m_camera->saveCameraParameter(own);
        const bool ok = saved && m_camera->loadCameraParameter(own);
        if (ok) {
            QMessageBox::information(this, QStringLiteral("Success"), tr("Imported successfully."));
        } else {
            // A file read but not written as the own one says why it was not.
            const CameraCorrectData::SaveStatus status = m_camera->correctData()->lastSaveStatus();
            *m_camera->correctData() = before;
            // The status above is read before the old record is put back, since that assignment
            // replaces the object holding it. The own file is then loaded over the restored copy;
            // the result is not checked.
            m_camera->loadCameraParameter(own);
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Failed"), tr("Import failed."),
                            QMessageBox::Ok, this);
            // Only a failed write has a save status worth showing; after a failed read it would
            // not concern this import.
            if (read && !saved)
                box.setInformativeText(CalibRecord::saveFailureReason(status));
            box.exec();
        }
    }
    // Reached after success, failure and a cancelled file choice alike, so the pages match
    // whichever record is now in place.
    setupPages();
    raise();
}
