#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Answers the next modal box from a test: polls until a modal widget is active, then hands it
// to `answer` once. Call it before the code that runs exec(); the box is found however deep the
// call that opens it sits. The poll stops with `context`.
inline void answerNextModal(QObject *context, std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}
