#include "messagedialog.h"

#include "ui_messagedialog.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QWindow>

namespace {

const Qt::WindowFlags CardFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

MessageDialog::MessageDialog(MessageDialog::Type type, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_MessageDialog>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | CardFlags);
    connect(ui->acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ui->imageFrame->hide();
    setType(type);
    update();
    fitToContents(ui->contentsFrame);
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::setType(MessageDialog::Type type)
{
    // Only hides: the form starts with everything shown, and only the constructor calls this.
    switch (type) {
    case Caution:
        ui->cancelButton->hide();
        break;
    case Success:
        ui->cancelButton->hide();
        ui->iconLabel->setPixmap(QPixmap(QStringLiteral(":/uiIcon/icon/icon_success_color.svg")));
        break;
    case NoButtons:
        ui->acceptButton->hide();
        ui->cancelButton->hide();
        ui->buttonsFrame->hide();
        break;
    case Question:
    default:
        break;
    }
}

void MessageDialog::fitToContents(QWidget *changed)
{
    // While the card is hidden, the frames around a changed label keep their old size hints
    // until they are shown; have them measured again so the card is sized for the new content.
    for (QWidget *widget = changed; widget && widget != this; widget = widget->parentWidget())
        widget->updateGeometry();
    adjustSize();
}

void MessageDialog::setTitle(const QString &title)
{
    ui->titleLabel->setText(title);
    fitToContents(ui->titleLabel);
}

void MessageDialog::showCaution(const QString &title, const QString &description)
{
    MessageDialog dialog(Caution);
    dialog.setTitle(title);
    dialog.setDescription(description);
    dialog.exec();
}

void MessageDialog::setCancelDefault()
{
    ui->acceptButton->setAutoDefault(false);
    ui->cancelButton->setDefault(true);
    ui->cancelButton->setFocus();
}

void MessageDialog::setDescription(const QString &description)
{
    ui->descriptionLabel->setText(description);
    fitToContents(ui->descriptionLabel);
}

void MessageDialog::setAsseptLabel(const QString &label)
{
    ui->acceptButton->setText(label);
}

void MessageDialog::setCancelLabel(const QString &label)
{
    ui->cancelButton->setText(label);
}

void MessageDialog::setImage(const QImage &image)
{
    // The scale is taken from the width; a picture without one has nothing to show.
    if (image.isNull() || image.width() <= 0)
        return;
    const int height = qMax(1, qRound(image.height() * double(PictureWidth) / image.width()));
    ui->imageLabel->setPixmap(QPixmap::fromImage(
            image.scaled(PictureWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    ui->imageFrame->show();
    fitToContents(ui->imageLabel);
}

void MessageDialog::showEvent(QShowEvent *event)
{
    // Whoever changed the flags since construction, the card stays frameless and on top. The
    // flags go to the window directly: setWindowFlags() would hide the dialog while it shows.
    const Qt::WindowFlags flags = windowFlags() | CardFlags;
    if (flags != windowFlags()) {
        overrideWindowFlags(flags);
        if (QWindow *window = windowHandle())
            window->setFlags(flags);
    }
    QDialog::showEvent(event);
}

void MessageDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window system moves the window where it can (Wayland allows nothing else); elsewhere
    // the card follows the pointer by hand.
    if (QWindow *window = windowHandle(); window && window->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MessageDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void MessageDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
