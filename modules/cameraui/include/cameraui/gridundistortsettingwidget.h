#pragma once

#include <camera/undistortdata.h>

#include <QList>
#include <QPainterPath>
#include <QWidget>

class WebCamera;
namespace Ui {
class GridUndistortSettingWidget;
}

// The grid undistortion wizard of the camera settings. It works on its own copy of the
// camera's grid record and writes it back on Save.
class GridUndistortSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GridUndistortSettingWidget(QWidget *parent = nullptr);
    ~GridUndistortSettingWidget() override;

    // The camera is not the page's. Takes a copy of the camera's grid record and shows the
    // first step.
    void setup(WebCamera *camera, int cameraId);

    const UndistortData &workingData() const { return m_undistortData; }

signals:
    void createGridProjectRequest(QList<QPainterPath> paths);

private:
    Ui::GridUndistortSettingWidget *m_ui;
    WebCamera *m_camera = nullptr;
    int m_cameraId = 0;
    UndistortData m_undistortData;
};
