#pragma once

#include <QList>
#include <QPainterPath>
#include <QWidget>

class CameraCorrectData;
class WebCamera;
namespace Ui {
class CropPointsSettingWidget;
}

// The crop-position wizard of the camera settings. It edits the camera record's list of crop
// corrections in place.
class CropPointsSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CropPointsSettingWidget(QWidget *parent = nullptr);
    ~CropPointsSettingWidget() override;

    // The camera is not the page's. Shows the choice of the active correction.
    void setup(WebCamera *camera, int cameraId);
    void updateComboBox();

signals:
    void createCropProjectRequest(QList<QPainterPath> paths);

private:
    Ui::CropPointsSettingWidget *m_ui;
    WebCamera *m_camera = nullptr;
    int m_cameraId = 0;
    CameraCorrectData *m_correctData = nullptr;
};
