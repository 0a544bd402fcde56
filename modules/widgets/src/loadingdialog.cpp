/*
 * Sets up a frameless window whose picture is animated by a movie the dialog owns; the show and
 * hide events start and stop it, so callers need not.
 */
#include "loadingdialog.h"

#include "ui_loadingdialog.h"

#include <QMovie>

LoadingDialog::LoadingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_LoadingDialog>())
{
    ui->setupUi(this);
    Qt::WindowFlags flags = parent ? parent->windowFlags() : Qt::WindowFlags();
    flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
               | Qt::WindowMaximizeButtonHint);
    // Qt::Window keeps the dialog a top-level window even when the parent is a plain child widget,
    // whose flags carry no window type.
    setWindowFlags(flags | Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);

    m_movie = new QMovie(QStringLiteral(":/image/image/loading.gif"), QByteArray(), this);
    ui->imageLabel->setMovie(m_movie);
    // The work it waits for cannot be interrupted.
    ui->cancelButton->hide();
}

LoadingDialog::~LoadingDialog() = default;

void LoadingDialog::setText(const QString &text)
{
    ui->textLabel->setText(text);
    setWindowTitle(text);
}

void LoadingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_movie->start();
}

void LoadingDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    m_movie->stop();
}
