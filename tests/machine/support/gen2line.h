#pragma once

#include <machine/grblv2controller.h>
#include <machine/job.h>

#include <support/pseudoterminal.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedpeer.h>
#include <support/streamingline.h>

#include <QElapsedTimer>
#include <QList>
#include <QTest>

// A Gen2 streaming controller on the test thread and a simulated machine on a real port, with
// the steps and checks the controller's suites share. Header only: it needs Qt Test, which the
// support library does not link.

using GrblState = GrblV2Controller::GrblState;

// A controller on the test thread, talking to a simulated Gen2 machine through a real port.
struct Line : StreamingLine<GrblV2Controller, SimulatedGen2Machine>
{
    using StreamingLine::StreamingLine;

    bool open(int budget = 254)
    {
        if (!sim.isValid())
            return false;
        device.setPortName(sim.portName());
        if (!openPortEnd(device) || !sim.waitForOpened())
            return false;
        device.setGrblName(QStringLiteral("Pellam"));
        controller = std::make_unique<GrblV2Controller>(&device);
        controller->setTxRxChunkSize(budget, 256);
        return true;
    }
};

// A machine that takes this long for a line: slow enough to be caught in the middle of a job.
inline SimulatedGen2Machine::Options movingAt(double lineTimeMs)
{
    SimulatedGen2Machine::Options options;
    options.lineTimeMs = lineTimeMs;
    return options;
}

inline QString mixedJob(int lineCount)
{
    return mixedJob({QStringLiteral("# TOLVAR GCode Gen2.0"), QStringLiteral("G90")},
                    QStringLiteral(" G0X%1.125Y%2.875"), QStringLiteral("M2"), lineCount);
}

// Streams a job and steps the controller until the machine has taken the first lines of it.
inline bool startJob(Line &line, const QString &text)
{
    return line.controller->addJob(Job(text, Job::Process))
           && line.stepUntil([&] { return line.sim.lines().size() > 10; });
}

// Steps the controller until the machine has answered count more status requests, or left them
// unanswered.
inline bool stepPolls(Line &line, int count)
{
    const int requests = line.sim.statusRequestCount();
    return line.stepUntil([&] { return line.sim.statusRequestCount() >= requests + count; });
}

// Opens the line, has the machine leave this many status requests unanswered, streams a job into
// it (moving slowly enough to be paused in the middle of it) and pauses it there: the machine
// holds and the controller has read a report that says so, asked for after the hold.
inline bool pauseWhileRunning(Line &line, const QString &text, int unanswered = 0)
{
    if (!line.open())
        return false;
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    line.sim.keepMovingUntilHeld();
    if (!stepPolls(line, unanswered) || !startJob(line, text))
        return false;
    if (!line.controller->pause() || !line.sim.waitForState("Hold"))
        return false;
    return line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; })
           && stepPolls(line, 1);
}

// The user's resume: the one cycle start the machine may receive for it.
inline void resumeAsUser(Line &line)
{
    line.sim.permitResume();
    line.controller->resume();
}

inline qsizetype cycleStarts(const Line &line)
{
    return line.sim.realtimeBytes().count('~');
}

// Steps the controller through polls more status requests and checks that the job stays paused
// meanwhile: no cycle start beyond the starts sent so far, and no line sent.
inline void checkStaysPaused(Line &line, int polls, qsizetype starts)
{
    const int sent = line.controller->currentJob()->sendNewLineCount();
    QVERIFY(stepPolls(line, polls));
    QVERIFY(line.controller->getState().userPause);
    QCOMPARE(cycleStarts(line), starts);
    QCOMPARE(line.controller->currentJob()->sendNewLineCount(), sent);
}

// Steps the controller until the job is over, and checks that it ended resumed with every line
// of it sent once, in order.
inline void checkEndsResumed(Line &line, const QString &text)
{
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 30000));
    QVERIFY(!line.controller->getState().userPause);
    QCOMPARE(line.sim.lines(), linesOf(text));
}

// Rows for a test run with every status request answered, and after some left unanswered.
inline void addUnansweredRows()
{
    QTest::addColumn<int>("unanswered");
    QTest::newRow("every-request-answered") << 0;
    QTest::newRow("requests-left-unanswered-before") << 3;
}

// The seeds an environment variable names: "N" for 1 to N, "A-B" for A to B; 1 to defaultLast
// when it is not set.
inline QList<quint32> seedsFromEnvironment(const char *name, quint32 defaultLast)
{
    const QByteArray value = qgetenv(name);
    quint32 first = 1;
    quint32 last = defaultLast;
    if (!value.isEmpty()) {
        const QList<QByteArray> bounds = value.split('-');
        if (bounds.size() == 2) {
            first = bounds.at(0).toUInt();
            last = bounds.at(1).toUInt();
        } else {
            last = value.toUInt();
        }
    }
    QList<quint32> seeds;
    for (quint32 seed = first; seed <= last && seed > 0; ++seed)
        seeds.append(seed);
    return seeds;
}

// Steps the controller for a while, as its behaviour would while the user waits.
inline void stepFor(Line &line, int ms)
{
    QElapsedTimer clock;
    clock.start();
    line.stepUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}
