#pragma once

#include <QPushButton>

// A push button whose tool tip shows as soon as the pointer moves over it, followed by its
// shortcut, instead of after the platform's hover delay.
class ToolTipPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ToolTipPushButton(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
