#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QMovie;
class Ui_LoadingDialog;

// A small frameless busy indicator with an animated picture and one line of text. It cannot be
// cancelled: its owner hides or closes it when the work ends. The animation runs only while the
// dialog is visible.
class LoadingDialog : public QDialog
{
    Q_OBJECT

public:
    // Takes the parent's window flags without its title-bar buttons. A null parent gives a plain
    // frameless window.
    explicit LoadingDialog(QWidget *parent);
    ~LoadingDialog() override;

    // Sets the line of text and the window title.
    void setText(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui_LoadingDialog> ui;
    QMovie *m_movie = nullptr;
};
