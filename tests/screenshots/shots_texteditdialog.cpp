// The text dialog with two centred lines, a wider line height and fill and stroke chosen.

#include "screenshots.h"

#include <canvas/texteditdialog.h>

static const bool registered = Screenshots::add("text-dialog", [] {
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(14);
    layout.lineHeight = 1.2;
    layout.alignment = Qt::AlignCenter;
    auto *dialog = new TextEditDialog(QString(), layout);
    dialog->setData(QStringLiteral("Halvanest\nCreator"), layout, ProcessType::FillAndStroke);
    return Screenshots::of(dialog);
});
