#pragma once

#include <QDialog>

#include <QList>
#include <QPainterPath>
#include <functional>

class WebCamera;
namespace Ui {
class WebcamSettingDialog;
}

// The window in which the user calibrates the USB camera: exposure, grid undistortion, crop
// position, and export and import of the camera parameter file. It owns no calibration data:
// every page works on the camera's record, and every change reaches the camera at once.
class WebcamSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WebcamSettingDialog(QWidget *parent = nullptr);
    ~WebcamSettingDialog() override;

    // The camera is not the dialog's; it must outlive the dialog.
    void setWebCamera(WebCamera *camera, int cameraId);

    // Where the export proposes to write and the import starts looking. The desktop unless
    // someone (a test) says otherwise.
    void setFileFolder(const QString &folder) { m_fileFolder = folder; }
    // Stand-ins for the file dialogs of export and import (tests); an empty answer cancels.
    std::function<QString()> exportFileChooser;
    std::function<QString()> importFileChooser;

signals:
    void createCropProjectRequest(QList<QPainterPath> paths);
    void createGridProjectRequest(QList<QPainterPath> paths);

public slots:
    void onImportFileButtonPushed();
    void onExportFileButtonPushed();

private:
    void setupPages();

    Ui::WebcamSettingDialog *m_ui;
    int m_cameraId = 0;
    WebCamera *m_camera = nullptr;
    QString m_fileFolder;
};
