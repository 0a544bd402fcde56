#include "gridundistortsettingwidget.h"

#include "ui_gridundistortsettingwidget.h"

#include <camera/webcamera.h>

GridUndistortSettingWidget::GridUndistortSettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::GridUndistortSettingWidget)
{
    m_ui->setupUi(this);
}

GridUndistortSettingWidget::~GridUndistortSettingWidget()
{
    delete m_ui;
}

void GridUndistortSettingWidget::setup(WebCamera *camera, int cameraId)
{
    m_camera = camera;
    m_cameraId = cameraId;
    if (m_camera)
        m_undistortData = m_camera->correctData()->undistortData();
    m_ui->stepStackWidget->setCurrentIndex(0);
}
