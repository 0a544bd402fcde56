/*
 * Shows a camera's exposure settings, applies edits to it live, takes a test picture, and stores
 * or restores the values. The controls start disabled until setup() hands over a camera. Live
 * edits go straight to the camera, while its correction record changes only on Save; Reset copies
 * the record back to the camera. A capture is asynchronous: the press disables the page, and the
 * captured signal brings it back through onCaptured().
 */
#include "propertysettingwidget.h"

#include "calibrecord_p.h"
#include "ui_propertysettingwidget.h"

#include <camera/webcamera.h>

#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

namespace {
// Lets the disabled controls paint before the capture blocks the GUI thread.
constexpr int CaptureDelayMs = 200;
} // namespace

PropertySettingWidget::PropertySettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::PropertySettingWidget)
{
    m_ui->setupUi(this);
    setEnableUIs(false);
    // clicked comes only from the user, not from setChecked(), so updateSettingValues() can set
    // the box without writing back to the camera.
    connect(m_ui->autoExposureCheckBox, &QCheckBox::clicked, this,
            &PropertySettingWidget::onAutoExposureCheckBoxChanged);
    connect(m_ui->exposureSlider, &QSlider::valueChanged, this,
            &PropertySettingWidget::updateExposureLabel);
    // During a drag only the label follows; the camera gets one value, when the handle is let go.
    connect(m_ui->exposureSlider, &QSlider::sliderReleased, this, [this] {
        if (m_camera)
            m_camera->setExposure(m_ui->exposureSlider->value());
    });
    connect(m_ui->saveButton, &QPushButton::clicked, this,
            &PropertySettingWidget::onSaveButtonPushed);
    connect(m_ui->resetButton, &QPushButton::clicked, this,
            &PropertySettingWidget::onResetButtonPushed);
    connect(m_ui->captureButton, &QPushButton::clicked, this,
            &PropertySettingWidget::onCaptureButtonPushed);
}

PropertySettingWidget::~PropertySettingWidget()
{
    delete m_ui;
}

void PropertySettingWidget::setup(WebCamera *camera)
{
    // The camera is borrowed: the destructor deletes only the form.
    m_camera = camera;
    setEnableUIs(true);
    updateSettingValues();
}

void PropertySettingWidget::setEnableUIs(bool enable)
{
    for (QWidget *control :
         {static_cast<QWidget *>(m_ui->autoExposureCheckBox),
          static_cast<QWidget *>(m_ui->exposureSlider), static_cast<QWidget *>(m_ui->saveButton),
          static_cast<QWidget *>(m_ui->resetButton), static_cast<QWidget *>(m_ui->captureButton),
          static_cast<QWidget *>(m_ui->exposureLabel), static_cast<QWidget *>(m_ui->exposureText)})
        control->setEnabled(enable);
    // In auto mode the exposure controls stay off even when the page is enabled, so the check box
    // must already show the camera's mode when this runs.
    if (enable && m_ui->autoExposureCheckBox->isChecked()) {
        m_ui->exposureSlider->setEnabled(false);
        m_ui->exposureLabel->setEnabled(false);
        m_ui->exposureText->setEnabled(false);
    }
}

void PropertySettingWidget::updateSettingValues()
{
    if (!m_camera)
        return;
    // The range goes in before the value, because the slider clamps: with a range of 0 to 99, an
    // exposure of 500 would end as 99. A negative range works too: a maximum of -1 pulls the
    // minimum down with it, then -13 gives -13 to -1.
    m_ui->exposureSlider->setMaximum(m_camera->maxExposure());
    m_ui->exposureSlider->setMinimum(m_camera->minExposure());
    m_ui->exposureSlider->setValue(m_camera->exposure());
    m_ui->autoExposureCheckBox->setChecked(m_camera->isAutoExposure());
    // The label and its caption follow the slider, so the page never shows a live-looking
    // value that the camera ignores.
    const bool manual = !m_camera->isAutoExposure();
    m_ui->exposureSlider->setEnabled(manual);
    m_ui->exposureLabel->setEnabled(manual);
    m_ui->exposureText->setEnabled(manual);
    // Needed even though valueChanged is connected: the slider emits nothing when its value stays
    // the same.
    updateExposureLabel();
}

void PropertySettingWidget::updateExposureLabel()
{
    m_ui->exposureLabel->setText(QString::number(m_ui->exposureSlider->value()));
}

void PropertySettingWidget::onCaptureButtonPushed()
{
    if (!m_camera)
        return;
    // The connection ends with the first picture, so repeated captures don't pile up calls to
    // onCaptured().
    connect(m_camera, &WebCamera::captured, this, &PropertySettingWidget::onCaptured,
            Qt::SingleShotConnection);
    setEnableUIs(false);
    // With the camera as context, the timer drops the request if the camera is destroyed during
    // the delay.
    QTimer::singleShot(CaptureDelayMs, m_camera, &WebCamera::captureRequest);
}

void PropertySettingWidget::onCaptured(QImage image)
{
    QPixmap pixmap;
    // A null image means the capture failed; the empty pixmap then clears the previous picture.
    // Otherwise the picture fits inside the label: 1920x1080 in a 400x400 label becomes 400x225.
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image).scaled(m_ui->label->size(), Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation);
    m_ui->label->setPixmap(pixmap);
    // The picture must not hold the page at its size when the window shrinks.
    m_ui->label->setMinimumSize(1, 1);
    // Refreshes the check box first, as setEnableUIs() reads it to decide on the exposure
    // controls.
    updateSettingValues();
    setEnableUIs(true);
    if (image.isNull())
        QMessageBox::warning(this, tr("Camera Not Found"),
                             tr("Please ensure that the camera is correctly recognized."));
}

void PropertySettingWidget::onAutoExposureCheckBoxChanged(bool checked)
{
    if (!m_camera)
        return;
    m_camera->setAutoExposure(checked);
    m_ui->exposureSlider->setEnabled(!checked);
    m_ui->exposureLabel->setEnabled(!checked);
    m_ui->exposureText->setEnabled(!checked);
    // Back in manual mode, the camera takes the value the slider shows, so the two agree.
    if (!checked)
        m_camera->setExposure(m_ui->exposureSlider->value());
}

void PropertySettingWidget::onExposureSliderChanged(int value)
{
    if (m_camera)
        m_camera->setExposure(value);
}

void PropertySettingWidget::onSaveButtonPushed()
{
    if (!m_camera)
        return;
    // A reference into the camera's own record: the assignments below change it at once, hence the
    // copy for a failed save.
    CameraPropertyData &property = m_camera->correctData()->cameraPropertyData();
    const CameraPropertyData before = property;
    property.isAutoExposure = m_ui->autoExposureCheckBox->isChecked();
    property.exposure = m_ui->exposureSlider->value();
    if (m_camera->saveCameraParameter(QString())) {
        QMessageBox::information(this, QStringLiteral("Success"), tr("Saved successfully."));
        return;
    }
    // The record stays what the file holds; the camera keeps the setting shown until Reset.
    property = before;
    CalibRecord::tellSaveFailed(this, tr("Saving failed."), *m_camera->correctData());
}

void PropertySettingWidget::onResetButtonPushed()
{
    if (!m_camera)
        return;
    // Reset goes by the record in memory and does not read the file again.
    const CameraPropertyData property = m_camera->correctData()->cameraPropertyData();
    m_camera->setAutoExposure(property.isAutoExposure);
    m_camera->setExposure(property.exposure);
    updateSettingValues();
}
