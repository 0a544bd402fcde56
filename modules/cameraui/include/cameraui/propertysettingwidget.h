#pragma once

#include <QImage>
#include <QWidget>

class WebCamera;
namespace Ui {
class PropertySettingWidget;
}

// The exposure page of the camera settings: a preview picture, automatic or manual exposure
// applied to the camera at once, and Save and Reset against the camera's parameter file. The
// state shown is the camera's; the page keeps none of its own.
class PropertySettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PropertySettingWidget(QWidget *parent = nullptr);
    ~PropertySettingWidget() override;

    // The camera is not the page's; it must outlive the page or be replaced first.
    void setup(WebCamera *camera);
    void setEnableUIs(bool enable);
    void updateSettingValues();
    void updateExposureLabel();

public slots:
    void onCaptureButtonPushed();
    void onCaptured(QImage image);
    void onAutoExposureCheckBoxChanged(bool checked);
    void onExposureSliderChanged(int value);
    void onSaveButtonPushed();
    void onResetButtonPushed();

private:
    Ui::PropertySettingWidget *m_ui;
    WebCamera *m_camera = nullptr;
};
