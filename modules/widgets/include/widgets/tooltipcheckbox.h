#pragma once

#include <QCheckBox>

// A check box whose tool tip shows as soon as the pointer moves over it, followed by its
// shortcut, instead of after the platform's hover delay.
class ToolTipCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit ToolTipCheckBox(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
