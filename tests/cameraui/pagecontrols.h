#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Helpers shared by the tests of the camera settings and its pages.
namespace {

using Answer = std::function<void(QWidget *)>;

// Answers the modal windows that open one after the other, in turn, and notes the text of
// each message box on the way.
class ModalAnswers : public QObject
{
public:
    explicit ModalAnswers(QList<Answer> answers)
        : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
        m_timer.start(10);
    }
    bool done() const { return m_answers.isEmpty(); }
    // Each message box noted, as its title, text and informative text on lines of their own.
    QStringList boxes() const
    {
        QStringList boxes;
        for (qsizetype i = 0; i < texts.size(); ++i)
            boxes.append(titles.at(i) + u'\n' + texts.at(i) + u'\n' + details.at(i));
        return boxes;
    }
    QStringList texts;
    QStringList titles;
    QStringList details; // the informative texts

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (m_answers.isEmpty() || !modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts.append(box->text());
            titles.append(box->windowTitle());
            details.append(box->informativeText());
        }
        m_answers.takeFirst()(modal);
    }

    QList<Answer> m_answers;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

Answer press(QMessageBox::StandardButton which)
{
    return [which](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QAbstractButton *button = box->button(which);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

// The box that says a calibration file could not be written, as ModalAnswers::boxes() notes it.
inline QString notWrittenBox(const QString &text = QStringLiteral("Saving failed."))
{
    return QStringLiteral("Failed\n") + text
           + QStringLiteral("\nThe file could not be written; the calibration saved before is "
                            "kept.");
}

// Drags an anchor (or anything under the point) of a graphics view with the left button, from
// one scene point to another.
inline void dragInView(QGraphicsView *view, QPointF from, QPointF to)
{
    const QPoint start = view->mapFromScene(from);
    const QPoint end = view->mapFromScene(to);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view->viewport(), (start + end) / 2);
    QTest::mouseMove(view->viewport(), end);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
}

template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace
