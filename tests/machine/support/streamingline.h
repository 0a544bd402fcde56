#pragma once

#include <machine/device.h>
#include <machine/grblcontroller.h>
#include <machine/job.h>

#include <support/pseudoterminal.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the suites of the streaming controllers share, whichever dialect their simulated machine
// speaks. Header only, like the suites' own lines built on it.

// A controller on the test thread, talking to a simulated machine through a real port. The
// dialect's line opens the port and makes the controller.
template<typename Controller, typename Machine>
struct StreamingLine
{
    explicit StreamingLine(const typename Machine::Options &options = {})
        : sim(options)
    {}

    // Steps the controller as its behaviour would until the condition holds.
    bool stepUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            controller->update();
        }
        return true;
    }

    bool isIdle() const { return controller->controlMode() == GrblController::Idle; }

    Machine sim;
    Device device{QSerialPortInfo()};
    std::unique_ptr<Controller> controller;
};

// A job of lineCount cuts of 6 to about 40 characters, as a job holds them, between the
// dialect's opening lines and its closing line: every fourth cut sets feed and power, and every
// ninth travels on after it (travel takes the X and the Y).
inline QString mixedJob(const QStringList &opening, const QString &travel, const QString &closing,
                        int lineCount)
{
    QStringList lines = opening;
    for (int i = 0; i < lineCount; ++i) {
        QString line = QStringLiteral("G1X%1Y%2").arg(i % 300).arg((i * 7) % 200);
        if (i % 4 == 0)
            line += QStringLiteral(".25F3000S%1").arg(i % 1000);
        if (i % 9 == 0)
            line += travel.arg(i % 500).arg(i % 400);
        lines.append(line);
    }
    lines.append(closing);
    return lines.join(QLatin1Char('\n'));
}

// The lines the machine receives of a job of text.
inline QList<QByteArray> linesOf(const QString &text)
{
    QList<QByteArray> lines;
    for (const QString &line : Job(text, Job::Process).lines())
        lines.append(line.toUtf8());
    return lines;
}
