#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows a flow opens, one step each, in order. A step waits for a modal
// window of its class (a class name as Qt's meta-object gives it) that is not the window the
// step before it handled, so a prompt that stays up while its message box comes and goes can
// be answered again. What each window said is kept in `seen`.
class ModalSteps : public QObject
{
public:
    using Act = std::function<void(QWidget *)>;

    ModalSteps()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalSteps::poll);
        m_timer.start();
    }

    ModalSteps &then(const char *className, Act act)
    {
        m_steps.append({QString::fromLatin1(className), std::move(act)});
        return *this;
    }
    // A message box answered with its OK button.
    ModalSteps &box()
    {
        return then("QMessageBox", [](QWidget *w) {
            static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
        });
    }
    // One of the program's message dialogs answered with its accept (true) or cancel button.
    ModalSteps &message(bool accept = true)
    {
        return then("MessageDialog", [accept](QWidget *w) {
            w->findChild<QAbstractButton *>(accept ? QStringLiteral("acceptButton")
                                                   : QStringLiteral("cancelButton"))
                    ->click();
        });
    }

    bool done() const { return m_steps.isEmpty(); }
    QStringList seen;

private:
    struct Step
    {
        QString className;
        Act act;
    };

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (m_steps.isEmpty() || !modal || !modal->isVisible() || modal == m_last)
            return;
        if (!modal->inherits(m_steps.first().className.toLatin1().constData()))
            return;
        const Step step = m_steps.takeFirst();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen << box->text();
        else if (auto *title = modal->findChild<QLabel *>(QStringLiteral("titleLabel")))
            seen << title->text();
        else
            seen << modal->objectName();
        m_last = modal;
        step.act(modal);
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
};
