#include "popuppressrelay_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

PopupPressRelay::PopupPressRelay(QWidget *popup)
    : QObject(popup)
    , m_popup(popup)
{
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->installEventFilter(this);
}

bool PopupPressRelay::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A press whose release never came ends with the next showing.
    if (watched == m_popup && type == QEvent::Show)
        m_target = nullptr;
    if (watched == m_popup && type == QEvent::MouseButtonPress
        && QApplication::activePopupWidget() == m_popup) {
        const auto *press = static_cast<const QMouseEvent *>(event);
        if (!m_popup->rect().contains(press->position().toPoint()))
            return handOver(press);
        return false;
    }
    if (watched != m_popup && m_target
        && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        forward(mouse);
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_target = nullptr;
        return true;
    }
    return false;
}

bool PopupPressRelay::handOver(const QMouseEvent *press)
{
    const QPoint global = press->globalPosition().toPoint();
    m_target = nullptr;
    // What the popup does with such a press itself.
    m_popup->close();
    if (m_popup->isVisible())
        return true;
    // The press goes to the window the popup belongs to, where it lies within that window: the
    // window under the pointer is not known alike on every platform.
    QWidget *owner = m_popup->parentWidget() ? m_popup->parentWidget()->window() : nullptr;
    QWindow *window = owner ? owner->windowHandle() : nullptr;
    if (!window || !owner->isVisible() || !window->geometry().contains(global))
        return true;
    // A window that a modal one keeps from its input gets no press either.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != owner)
        return true;
    m_target = window;
    if (QWindow *own = m_popup->windowHandle())
        own->installEventFilter(this);
    forward(press);
    return true;
}

void PopupPressRelay::forward(const QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    const QPointF local = m_target->mapFromGlobal(global);
    QMouseEvent handed(event->type(), local, local, global, event->button(), event->buttons(),
                       event->modifiers(), event->pointingDevice());
    handed.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(m_target, &handed);
}
