#pragma once

#include <QDialog>

class Ui_DrawerWarningDialog;

// Shown when the engraver reports its bottom cover removed: the machine is then a Class 4 laser
// and the user must read the rules that come with that.
class DrawerWarningDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DrawerWarningDialog(QWidget *parent = nullptr);
    ~DrawerWarningDialog() override;

private slots:
    void onAcceptButtonPushed();

private:
    Ui_DrawerWarningDialog *ui;
};
