// Scenes of the shared widgets: the message box of each type, the busy indicator and a panel
// with the small widgets.

#include "screenshots.h"

#include <widgets/blowcombobox.h>
#include <widgets/elidedlabel.h>
#include <widgets/hatchcombobox.h>
#include <widgets/loadingdialog.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltipcheckbox.h>
#include <widgets/tooltippushbutton.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Makes a message box without a parent. The caller takes it over and passes it to Screenshots::of,
// or first adds a picture to it.
MessageDialog *message(MessageDialog::Type type, const QString &title, const QString &description)
{
    auto *dialog = new MessageDialog(type, nullptr);
    dialog->setTitle(title);
    dialog->setDescription(description);
    return dialog;
}

// A stand-in for a camera picture of the work area: a plate with four corner markers.
QImage workAreaPicture()
{
    // RGB32 has no transparency, and its pixels are undefined until the fill below.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(0x4a, 0x4a, 0x4a));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(60, 50, 520, 380), QColor(0xc9, 0xb3, 0x8c));
    // Without an outline the squares keep exactly the sizes given below.
    painter.setPen(Qt::NoPen);
    // Each point is the centre of a marker and lies 20 pixels in from two edges of the plate,
    // which spans 60 to 580 across and 50 to 430 down.
    for (const QPoint corner :
         {QPoint(80, 70), QPoint(560, 70), QPoint(80, 410), QPoint(560, 410)}) {
        painter.setBrush(Qt::black);
        // Half the size is taken off the centre: for (80, 70) the black square of 28 starts at
        // (66, 56), and the white one of 12 at (74, 64), which leaves a black border of 8 pixels.
        painter.drawRect(QRect(corner - QPoint(14, 14), QSize(28, 28)));
        painter.setBrush(Qt::white);
        painter.drawRect(QRect(corner - QPoint(6, 6), QSize(12, 12)));
    }
    return image;
}

// The folder in the text is a fixed string and not looked up, so the picture comes out the same
// for every user. The line break in it starts a second line in the description.
const bool caution = Screenshots::add("message-caution", [] {
    return Screenshots::of(message(MessageDialog::Caution, QStringLiteral("System Error"),
                                   QStringLiteral("Failed to create data folder. Some data may "
                                                  "not be saved.\n'/home/user/.local/share/"
                                                  "HalvanestCreator")));
});

const bool cautionPicture = Screenshots::add("message-caution-picture", [] {
    MessageDialog *dialog = message(MessageDialog::Caution, QStringLiteral("Capture Failed"),
                                    QStringLiteral("Could not detect marker correctly."));
    // The picture is added to a finished message, so this scene differs from the plain caution box
    // by its image as well as its text.
    dialog->setImage(workAreaPicture());
    return Screenshots::of(dialog);
});

const bool question = Screenshots::add("message-question", [] {
    return Screenshots::of(message(MessageDialog::Question,
                                   QStringLiteral("Do you want to update the firmware?"),
                                   QStringLiteral("This may take a few minutes.\nDo not turn "
                                                  "off the machine.")));
});

const bool success = Screenshots::add("message-success", [] {
    return Screenshots::of(message(MessageDialog::Success,
                                   QStringLiteral("Firmware update was successful."),
                                   QStringLiteral("Please restart the processing machine and "
                                                  "reconnect the USB cable.")));
});

// The text has no line break of its own, which shows how the box deals with a long description.
const bool noButtons = Screenshots::add("message-no-buttons", [] {
    return Screenshots::of(message(
            MessageDialog::NoButtons, QStringLiteral("Communication error was detected"),
            QStringLiteral("An error occurred in communication with the firmware. Please perform "
                           "'Go to Origin' and reconnect the USB cable to the machine.")));
});

const bool loading = Screenshots::add("loading", [] {
    // The dialog gets a parent that is not itself shown here. Handing the parent to the Scene
    // keeps it alive for as long as the dialog is needed and deletes both together.
    auto owner = std::make_unique<QWidget>();
    auto *dialog = new LoadingDialog(owner.get());
    return Screenshots::Scene{std::move(owner), dialog};
});

// Puts the small widgets into one form. They are made with the panel as their parent, so deleting
// the panel deletes them too.
const bool smallWidgets = Screenshots::add("shared-widgets", [] {
    auto *panel = new QWidget;
    panel->setWindowTitle(QStringLiteral("Shared widgets"));
    auto *form = new QFormLayout(panel);

    auto *hatchRow = new QHBoxLayout;
    // One box for each of the three patterns, side by side, so that a single picture shows them
    // all.
    for (Hatch::Pattern pattern : {Hatch::Horizontal, Hatch::Vertical, Hatch::Grid}) {
        auto *hatch = new HatchComboBox(panel);
        hatch->setHatchPattern(pattern);
        hatchRow->addWidget(hatch);
    }
    // The stretch takes up the spare width and keeps the boxes together at the left.
    hatchRow->addStretch();
    form->addRow(QStringLiteral("Hatch"), hatchRow);

    auto *blow = new BlowComboBox(panel);
    blow->setMinimumHeight(31);
    form->addRow(QStringLiteral("Blow"), blow);

    auto *name = new ElidedLabel(panel);
    name->setText(QStringLiteral("Engraving of a very long file name from the drawing.svg"));
    // Narrower than the text needs, so the label has to shorten it.
    name->setFixedSize(160, 20);
    form->addRow(QStringLiteral("Name"), name);

    auto *buttons = new QHBoxLayout;
    auto *multiSelect = new ToolTipCheckBox(panel);
    multiSelect->setToolTip(QStringLiteral("Multi-Select Mode"));
    buttons->addWidget(multiSelect);
    auto *button = new ToolTipPushButton(panel);
    button->setText(QStringLiteral("Preview"));
    button->setToolTip(QStringLiteral("Preview"));
    buttons->addWidget(button);
    buttons->addStretch();
    form->addRow(QStringLiteral("Buttons"), buttons);
    // Comes last, since the size hint gives the right height only once all rows are in the form.
    // The width is fixed at 320.
    panel->resize(320, panel->sizeHint().height());
    return Screenshots::of(panel);
});

} // namespace
