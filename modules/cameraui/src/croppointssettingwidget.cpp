#include "croppointssettingwidget.h"

#include "ui_croppointssettingwidget.h"

#include <camera/webcamera.h>

#include <QSignalBlocker>

CropPointsSettingWidget::CropPointsSettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::CropPointsSettingWidget)
{
    m_ui->setupUi(this);
}

CropPointsSettingWidget::~CropPointsSettingWidget()
{
    delete m_ui;
}

void CropPointsSettingWidget::setup(WebCamera *camera, int cameraId)
{
    m_camera = camera;
    m_cameraId = cameraId;
    m_correctData = camera ? camera->correctData() : nullptr;
    updateComboBox();
    m_ui->stackedWidget->setCurrentIndex(0);
}

void CropPointsSettingWidget::updateComboBox()
{
    const QSignalBlocker blocker(m_ui->comboBox);
    m_ui->comboBox->clear();
    if (!m_correctData)
        return;
    for (const CameraCropData &crop : m_correctData->cropDataList())
        m_ui->comboBox->addItem(QString::fromStdString(crop.title));
    m_ui->comboBox->setCurrentIndex(m_correctData->cropDataActiveIndex());
}
