/*
 * A push button with mouse tracking on that brings up its tooltip on every mouse move and leaves
 * the delayed tooltip event unhandled.
 */
#include "tooltippushbutton.h"

#include "instanttooltip_p.h"

#include <QMouseEvent>

ToolTipPushButton::ToolTipPushButton(QWidget *parent)
    : QPushButton(parent)
{
    setMouseTracking(true);
}

bool ToolTipPushButton::event(QEvent *event)
{
    if (InstantToolTip::isDelayedToolTip(event))
        return false;
    return QPushButton::event(event);
}

void ToolTipPushButton::mouseMoveEvent(QMouseEvent *event)
{
    QPushButton::mouseMoveEvent(event);
    InstantToolTip::show(this);
}
