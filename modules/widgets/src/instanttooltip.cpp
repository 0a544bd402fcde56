#include "instanttooltip_p.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QToolTip>

namespace InstantToolTip {

void show(const QAbstractButton *button)
{
    QString text = button->toolTip();
    const QKeySequence shortcut = button->shortcut();
    if (!shortcut.toString(QKeySequence::PortableText).isEmpty())
        text = QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText));
    // Just above the bottom-left corner, so the tip lands below the button and leaves it in view.
    const QPoint at = button->mapToGlobal(QPoint(0, button->height() - 11));
    QToolTip::showText(at, text);
}

} // namespace InstantToolTip
