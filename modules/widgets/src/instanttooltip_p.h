#pragma once

#include <QEvent>

class QAbstractButton;

// The instant tool tip shared by ToolTipPushButton and ToolTipCheckBox.
namespace InstantToolTip {

// The platform's delayed tool tip is refused: the button shows its own as the pointer moves.
inline bool isDelayedToolTip(const QEvent *event)
{
    return event->type() == QEvent::ToolTip;
}

// Shows the button's tool tip, with its shortcut after it, just above the button's bottom-left
// corner. An empty text hides the tool tip shown.
void show(const QAbstractButton *button);

} // namespace InstantToolTip
