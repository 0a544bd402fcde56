/*
 * A check box with mouse tracking on that brings up its tooltip on every mouse move and leaves the
 * delayed tooltip event unhandled.
 */
#include "tooltipcheckbox.h"

#include "instanttooltip_p.h"

#include <QMouseEvent>

ToolTipCheckBox::ToolTipCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    setMouseTracking(true);
}

bool ToolTipCheckBox::event(QEvent *event)
{
    if (InstantToolTip::isDelayedToolTip(event))
        return false;
    return QCheckBox::event(event);
}

void ToolTipCheckBox::mouseMoveEvent(QMouseEvent *event)
{
    QCheckBox::mouseMoveEvent(event);
    InstantToolTip::show(this);
}
