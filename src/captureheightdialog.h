#pragma once

#include <QDialog>

class Ui_CaptureHeightDialog;

// Asks, before an engraver photographs its work area, how far above the work area the surface
// to be photographed lies, so that the crop can make up for it. It offers the last value given.
class CaptureHeightDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CaptureHeightDialog(QWidget *parent = nullptr);
    ~CaptureHeightDialog() override;

    // Closes as accepted and keeps the height in the settings for the next capture.
    void accept() override;

signals:
    // "Clear" pressed: the picture behind the canvas is to go. The dialog stays open.
    void clear();

private:
    Ui_CaptureHeightDialog *ui;
};
