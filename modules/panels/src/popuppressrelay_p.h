#pragma once

#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;
class QWindow;

// A press outside a popup closes it. Windows then hands the press on to the window under the
// pointer; X11 and the offscreen platform keep it with the popup, so the click on the item list
// that closed the parameter popup (a Ctrl+click adding a row, a click on another row) was lost,
// and only the clicks after it counted. The relay hands that press on itself, on every platform
// alike, to the window the popup belongs to, with the moves and the release that follow it, which
// the platform still sends to the popup's window; Qt's own hand-over is switched off, so a press
// never arrives twice.
class PopupPressRelay : public QObject
{
public:
    explicit PopupPressRelay(QWidget *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handOver(const QMouseEvent *press);
    void forward(const QMouseEvent *event);

    QWidget *m_popup = nullptr;
    // The window the last press outside went to, until its last button is released.
    QPointer<QWindow> m_target;
};
