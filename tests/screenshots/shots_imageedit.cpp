// Scenes of the raster import editor: the picture as it opens, its traced outline, and the
// crop guide.

#include "screenshots.h"

#include <imageedit/imageeditdialog.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>

namespace {

// A stand-in for a photo to engrave: a soft gradient with a dark emblem.
QImage photo()
{
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 360);
    gradient.setColorAt(0, QColor(0xf0, 0xe6, 0xd2));
    gradient.setColorAt(1, QColor(0x8c, 0x7a, 0x64));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 18));
    painter.drawEllipse(QRect(150, 70, 180, 180));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawRect(QRect(215, 135, 50, 50));
    return image;
}

const bool editor = Screenshots::add("image-edit", [] {
    auto *dialog = new ImageEditDialog(photo());
    QThreadPool::globalInstance()->waitForDone();
    return Screenshots::of(dialog);
});

const bool contour = Screenshots::add("image-edit-contour", [] {
    auto *dialog = new ImageEditDialog(photo());
    dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"))->setCurrentIndex(2);
    // The traced outline is taken over from the event loop once the trace is done.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return Screenshots::of(dialog);
});

const bool crop = Screenshots::add("image-edit-crop", [] {
    auto *dialog = new ImageEditDialog(photo());
    dialog->findChild<QPushButton *>(QStringLiteral("cropButton"))->click();
    return Screenshots::of(dialog);
});

} // namespace
