/*
 * Tests the simulated machine program from outside, as a child process, together with the parsing
 * of the environment variable through which discovery finds it. The tool prints one line
 * describing its port; Tool keeps that line, puts it in the variable and builds a Machine that
 * connects through it. From there a test drives both ends: the Machine as the user would, and the
 * tool's standard input as the operator at the machine. Results are read from the Machine's
 * signals and state, the tool's log, its exit code and the summary on its standard error. That
 * summary is read after the tool has ended.
 */
#include <machine/controllerlibrary.h>
#include <machine/discoveryenvironment.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The path comes from the build as a macro, so the program under test is the one the build names.
const QString Program = QStringLiteral(SIMULATED_MACHINE_PROGRAM);
const char *const Variable = DiscoveryEnvironment::ExtraPortsVariable;

// Caps on the tool's start, first line and end. Each wait ends as soon as the process has done
// so; a sanitizer build starting beside busy loops may take many seconds to get there.
constexpr int ProcessWaitMs = 60000;

// Flattens each port to "path|description|serial" so lists compare as text and a failure prints
// readably. Both bars are written even for empty fields: a bare path becomes "/dev/ttyUSB7||".
QStringList described(const QList<SerialPortEntry> &ports)
{
    QStringList result;
    for (const SerialPortEntry &port : ports)
        result.append(port.portName + u'|' + port.description + u'|' + port.serialNumber);
    return result;
}

// The lines of the tool's log that carry prefix, without it.
QStringList logLines(const QString &path, const QString &prefix)
{
    QFile file(path);
    // A log that cannot be opened reads as no lines. Callers poll, so this counts as "not yet"
    // rather than as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            result.append(line.mid(prefix.size()));
    }
    return result;
}

// The tool on a pipe, ended by the test.
struct Tool
{
    // A failed QVERIFY returns from the test at once, so this is what ends the tool then. A test
    // that checks the exit code must terminate the process itself first, as a kill here leaves no
    // exit code worth reading.
    ~Tool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(ProcessWaitMs);
        }
    }

    // Returns true once the tool has printed its first line, which is kept as entry. A false
    // result means it did not start, or ended or stayed silent before a full line came; its
    // standard error then tells why.
    bool start(const QStringList &arguments)
    {
        process.start(Program, arguments);
        if (!process.waitForStarted(ProcessWaitMs))
            return false;
        // Output may arrive in pieces, so one waitForReadyRead() does not promise a whole line.
        // The cap applies to each wait, not to their sum.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(ProcessWaitMs))
                return false;
        }
        entry = QString::fromLocal8Bit(process.readLine()).trimmed();
        return true;
    }

    // A machine that finds the tool's port as the program finds it, through the variable, and
    // no controller board.
    std::unique_ptr<Machine> machine() const
    {
        // Left set on return, because the variable is read at each listing and discovery goes on
        // after this method. cleanup() removes it. Tool::start() must have succeeded before, or
        // entry is empty.
        qputenv(Variable, entry.toLocal8Bit());
        DiscoveryEnvironment environment = DiscoveryEnvironment::system();
        environment.controllerLibrary = ControllerLibrary::absent();
        environment.pollIntervalMs = 50;
        return std::make_unique<Machine>(&createMachineBehavior, environment);
    }

    // Writes line to the tool's standard input and waits until the tool has taken it.
    bool tell(const QByteArray &line)
    {
        process.write(line + '\n');
        if (!process.waitForBytesWritten(ProcessWaitMs))
            return false;
        // Lines already buffered are looked at before waiting, since waitForReadyRead() wakes only
        // for new data and would miss an answer that is already here. For "hold" the awaited line
        // is "took hold"; other lines read on the way are dropped.
        for (;;) {
            while (process.canReadLine()) {
                if (process.readLine().trimmed() == "took " + line)
                    return true;
            }
            if (!process.waitForReadyRead(ProcessWaitMs))
                return false;
        }
    }

    QProcess process;
    // The tool's first output line without its line end, in the same form as one entry of the
    // variable.
    QString entry;
};

} // namespace

class tst_SimulatedMachineTool : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void parseExtraPorts_data();
    void parseExtraPorts();
    void systemListGainsExtraPorts();
    void programRunsJob_data();
    void programRunsJob();
    void operatorButtons_data();
    void operatorButtons();
    void endsWhenTold_data();
    void endsWhenTold();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void answersHelp_data();
    void answersHelp();
};

// Runs after each data row, passed or failed, so a port named by one test is not listed in the
// next.
void tst_SimulatedMachineTool::cleanup()
{
    qunsetenv(Variable);
}

void tst_SimulatedMachineTool::parseExtraPorts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    QStringList manyPorts;
    QStringList manyExpected;
    // Forty paths are offered and only the first MaxExtraPorts are expected back. The row tests
    // the bound only while that constant is below 40.
    for (int i = 0; i < 40; ++i) {
        manyPorts.append(u"/dev/pts/%1"_qs.arg(i));
        if (i < DiscoveryEnvironment::MaxExtraPorts)
            manyExpected.append(u"/dev/pts/%1||"_qs.arg(i));
    }

    QTest::newRow("unset") << QString() << QStringList();
    QTest::newRow("full-entry") << u"/dev/pts/4|FT232R USB UART|A5069RR4"_qs
                                << QStringList{u"/dev/pts/4|FT232R USB UART|A5069RR4"_qs};
    QTest::newRow("empty-serial-as-printed")
            << u"/dev/pts/4|STMicroelectronics Virtual COM Port|"_qs
            << QStringList{u"/dev/pts/4|STMicroelectronics Virtual COM Port|"_qs};
    QTest::newRow("path-only") << u"/dev/ttyUSB7"_qs << QStringList{u"/dev/ttyUSB7||"_qs};
    // Blanks around an entry are trimmed and empty entries between semicolons skipped, while the
    // blanks inside a description stay.
    QTest::newRow("two-with-blanks-and-empty-entries")
            << u" /dev/pts/1|FT232R USB UART| ;; /dev/pts/2|USB Serial Port|NB2304010001 ;"_qs
            << QStringList{u"/dev/pts/1|FT232R USB UART|"_qs,
                           u"/dev/pts/2|USB Serial Port|NB2304010001"_qs};
    // This row and the four after it fix what counts as a path: absolute, already in its clean
    // form, and more than the root. "/dev//pts/3" is refused, not tidied into "/dev/pts/3".
    QTest::newRow("relative-name") << u"ttyUSB0|FT232R USB UART|"_qs << QStringList();
    QTest::newRow("leaves-folder") << u"/dev/../etc/passwd|FT232R USB UART|"_qs << QStringList();
    QTest::newRow("not-clean") << u"/dev//pts/3"_qs << QStringList();
    QTest::newRow("root-only") << u"/"_qs << QStringList();
    QTest::newRow("no-path") << u"|FT232R USB UART|"_qs << QStringList();
    // The semicolons cut this into three entries. The first two have no absolute path and are
    // dropped, and the third still comes through: a bad entry does not spoil the rest.
    QTest::newRow("shell-text-is-no-path")
            << u"$(reboot)|FT232R USB UART|;`id`;/dev/pts/5|FT232R USB UART|"_qs
            << QStringList{u"/dev/pts/5|FT232R USB UART|"_qs};
    // Four fields are one too many, and the whole entry goes instead of being cut to three.
    QTest::newRow("too-many-fields")
            << u"/dev/pts/4|FT232R USB UART|A|B;/dev/pts/6"_qs << QStringList{u"/dev/pts/6||"_qs};
    // The newline inside a description refuses its entry, but the tab at the end of "/dev/pts/6"
    // is trimmed away as a blank before it can count.
    QTest::newRow("control-character")
            << u"/dev/pts/4|FT232R\nUSB UART|;/dev/pts/6\t"_qs << QStringList{u"/dev/pts/6||"_qs};
    // Both sides of the limit: one character over refuses the entry, exactly the limit is kept.
    // The second entry has no serial field, hence the lone bar at the end of the expected text.
    QTest::newRow("overlong-field")
            << u"/dev/pts/4|"_qs + QString(DiscoveryEnvironment::MaxExtraPortFieldLength + 1, u'x')
                       + u";/dev/pts/5|"_qs
                       + QString(DiscoveryEnvironment::MaxExtraPortFieldLength, u'y')
            << QStringList{u"/dev/pts/5|"_qs
                           + QString(DiscoveryEnvironment::MaxExtraPortFieldLength, u'y') + u'|'};
    // The path alone decides what is a duplicate. The second entry is dropped although its
    // description and serial number differ.
    QTest::newRow("first-of-a-path-holds")
            << u"/dev/pts/4|FT232R USB UART|;/dev/pts/4|USB Serial Port|NB1"_qs
            << QStringList{u"/dev/pts/4|FT232R USB UART|"_qs};
    QTest::newRow("bounded-count") << manyPorts.join(u';') << manyExpected;
}

void tst_SimulatedMachineTool::parseExtraPorts()
{
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    QCOMPARE(described(DiscoveryEnvironment::parseExtraPorts(value)), expected);
}

void tst_SimulatedMachineTool::systemListGainsExtraPorts()
{
    // The real ports of the system are in this list too, so the test compares against them instead
    // of expecting an empty list. It needs them to stay the same while it runs.
    const QStringList before = described(DiscoveryEnvironment::systemPorts());
    qputenv(Variable, "/dev/pts/77|FT232R USB UART|;nonsense");
    const QStringList with = described(DiscoveryEnvironment::systemPorts());
    // The extra port comes last, after the system's own, and "nonsense" adds nothing because it is
    // no absolute path.
    QCOMPARE(with, before + QStringList{u"/dev/pts/77|FT232R USB UART|"_qs});
    // The variable is read at every listing, as discovery lists at every pass.
    qunsetenv(Variable);
    QCOMPARE(described(DiscoveryEnvironment::systemPorts()), before);
}

// The series is what the connected Machine must report for the kind: 0 for gen1 and 2 for gen2.
// The options go to the tool unchanged.
void tst_SimulatedMachineTool::programRunsJob_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("series");
    QTest::addColumn<QStringList>("job");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("gen1") << u"gen1"_qs << 0
                          << QStringList{u"# TOLVAR GCode Gen1.0"_qs, u"G90"_qs, u"G0X5Y5"_qs,
                                         u"G1X20Y5S300"_qs, u"G1X20Y20S300"_qs}
                          << QStringList();
    QTest::newRow("gen2")
            << u"gen2"_qs << 2
            << QStringList{u"# TOLVAR GCode Gen2.0"_qs, u"G90"_qs,          u"M4"_qs, u"G0X5Y5"_qs,
                           u"G1X20Y5S300F1200"_qs,      u"G1X20Y20S300"_qs, u"M5"_qs}
            << QStringList();
    // A small ring buffer behind a lossy line and a dwell at the start: nothing may be lost.
    QStringList dwellJob{u"# TOLVAR GCode Gen2.0"_qs, u"G90"_qs, u"M4"_qs, u"G4 P1"_qs};
    // Each line has at least 20 characters, so the sixty come to over 1200 bytes against a buffer
    // of 128. The sender must wait for room many times, most of all during the dwell. The two
    // remainders vary the lines: i = 41 gives "G1X1.5Y11.25S300F1200".
    for (int i = 0; i < 60; ++i)
        dwellJob << u"G1X%1.5Y%2.25S300F1200"_qs.arg(i % 40).arg(i % 30);
    dwellJob << u"M5"_qs;
    QTest::newRow("gen2-strict-buffer")
            << u"gen2"_qs << 2 << dwellJob
            << QStringList{u"--rx-buffer"_qs, u"128"_qs, u"--drop-overflow"_qs,
                           u"--buffer-report"_qs};
}

void tst_SimulatedMachineTool::programRunsJob()
{
    QFETCH(QString, kind);
    QFETCH(int, series);
    QFETCH(QStringList, job);
    QFETCH(QStringList, options);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString logPath = folder.filePath(u"machine.log"_qs);
    Tool tool;
    QVERIFY2(tool.start(QStringList{u"--kind"_qs, kind, u"--log"_qs, logPath} + options),
             qPrintable(tool.process.readAllStandardError()));
    // The printed line is itself a value of the variable.
    QCOMPARE(DiscoveryEnvironment::parseExtraPorts(tool.entry).size(), 1);

    std::unique_ptr<Machine> machine = tool.machine();
    // The spies are made before any event loop runs, so a signal sent early in the search is still
    // caught.
    QSignalSpy connected(machine.get(), &Machine::connected);
    QSignalSpy finished(machine.get(), &Machine::processFinished);
    QSignalSpy failed(machine.get(), &Machine::processFailed);
    QVERIFY(connected.wait(15000));
    QCOMPARE(machine->machineSeries(), series);
    // The connected signal alone is not taken as ready for a job; the state must say so as well.
    QVERIFY(QTest::qWaitFor([&] { return machine->getState().isConnect(); }, 10000));

    machine->processStart(job.join(u'\n'));
    // Waits for either outcome, so a failed job ends the wait at once and the next check can show
    // its text.
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).value<JobEnd>().text()));

    // The machine got the job from its first line on, in order, and ran every line it got from
    // there (the closing moves the program adds included).
    QStringList received;
    QStringList executed;
    // Reads both logs afresh at each poll. Lines exchanged before the job are skipped by looking
    // for the job's first line in each. The two tails are equal only when no received line is
    // still waiting to be executed.
    const auto jobRan = [&] {
        received = logLines(logPath, u"received "_qs);
        executed = logLines(logPath, u"executed "_qs);
        const qsizetype start = received.indexOf(job.first());
        return start >= 0 && executed.indexOf(job.first()) >= 0
               && executed.mid(executed.indexOf(job.first())) == received.mid(start);
    };
    QVERIFY2(QTest::qWaitFor(jobRan, 10000), qPrintable(received.join(u'\n')));
    const qsizetype start = received.indexOf(job.first());
    // The tail may go on with closing moves, so only as many lines as the job has are compared.
    // One lost, doubled or swapped line would shift the rest and fail here.
    QCOMPARE(received.mid(start, job.size()), job);

    // The machine goes before the tool, so the port does not vanish while the Machine still uses
    // it.
    machine.reset();
    tool.process.terminate();
    QVERIFY(tool.process.waitForFinished(ProcessWaitMs));
    // terminate() sends SIGTERM, and a process that died of it would count as crashed. NormalExit
    // with code 0 shows that the tool caught it and ended by itself.
    QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process.exitCode(), 0);
    // Only the strict-buffer row passes options. With --rx-buffer 128 the summary counts fill out
    // of 127, and it must report no overrun and no dropped byte.
    if (!options.isEmpty()) {
        const QString summary = QString::fromLocal8Bit(tool.process.readAllStandardError());
        QVERIFY2(summary.contains(u"of 127, 0 lines past the buffer, 0 bytes dropped"_qs),
                 qPrintable(summary));
    }
}

// The first row raises the hold by a line on the pipe. The other two let --hold-after-resume raise
// it after the user's own pause and resume, and differ only in whether the tool is told of that
// resume.
void tst_SimulatedMachineTool::operatorButtons_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("pausedFirst"); // else the hold button is pressed on the pipe
    QTest::addColumn<bool>("resumeTold");  // "resume" on the pipe before the user's resume
    const QStringList holdAfterResume{u"--hold-after-resume"_qs, u"50"_qs, u"--deceleration"_qs,
                                      u"30"_qs};
    QTest::newRow("hold-on-the-pipe") << QStringList() << false << false;
    QTest::newRow("hold-after-resume") << holdAfterResume << true << true;
    QTest::newRow("resume-not-told") << holdAfterResume << true << false;
}

// The machine's operator, played through the tool: a hold raised at the machine shows the job
// paused in the machine's word, and its cycle start button ends it. A "~" the machine was not
// told of as the user's resume is an error of the tool's run.
void tst_SimulatedMachineTool::operatorButtons()
{
    QFETCH(QStringList, options);
    QFETCH(bool, pausedFirst);
    QFETCH(bool, resumeTold);
    Tool tool;
    QVERIFY2(tool.start(QStringList{u"--kind"_qs, u"gen2"_qs, u"--line-time"_qs, u"20"_qs}
                        + options),
             qPrintable(tool.process.readAllStandardError()));
    std::unique_ptr<Machine> machine = tool.machine();
    QSignalSpy connected(machine.get(), &Machine::connected);
    QSignalSpy finished(machine.get(), &Machine::processFinished);
    QVERIFY(connected.wait(15000));
    QVERIFY(QTest::qWaitFor([&] { return machine->getState().isConnect(); }, 10000));

    QStringList job{u"# TOLVAR GCode Gen2.0"_qs, u"G90"_qs};
    // The job has to be still running when the hold comes, hence 200 lines. The first goes to X0,
    // so a position above 0 later shows that the machine has moved on into the job.
    for (int i = 0; i < 200; ++i)
        job << u"G1X%1Y%2S300F1200"_qs.arg(i % 40).arg(i % 30);
    machine->processStart(job.join(u'\n'));
    // Pausing or holding before the job moves would test an idle machine, so both branches start
    // from here.
    QVERIFY(QTest::qWaitFor([&] { return machine->getState().grblControlState().positionX > 0; },
                            15000));
    if (pausedFirst) {
        machine->pause();
        QVERIFY(QTest::qWaitFor([&] { return machine->getState().isUserPause(); }, 10000));
        // As the progress dialog offers it: once the hold is complete.
        QVERIFY(QTest::qWaitFor([&] { return !machine->getState().isStopping(); }, 10000));
        // Taken before the "~" can reach the machine.
        if (resumeTold)
            QVERIFY(tool.tell("resume"));
        machine->resume();
    } else {
        // No call on the Machine here: it can learn of this hold only from what the tool reports.
        QVERIFY(tool.tell("hold"));
    }
    // Matches on the start of the word, so "Hold:0" and "Hold:1" both count, whether the machine
    // has stopped or is still slowing down.
    const auto heldAtTheMachine = [&] {
        return machine->getState().machineHold().startsWith(u"Hold"_qs);
    };
    QVERIFY(QTest::qWaitFor(heldAtTheMachine, 15000));
    // The operator's button, not Machine::resume(), ends this hold. The job must then run to its
    // end and leave no pause behind.
    QVERIFY(tool.tell("start"));
    QVERIFY(finished.wait(20000));
    QVERIFY(!machine->getState().isPause());

    machine.reset();
    tool.process.terminate();
    QVERIFY(tool.process.waitForFinished(ProcessWaitMs));
    // True only for the "resume-not-told" row, where exit code 3 is expected instead of 0.
    const bool unasked = pausedFirst && !resumeTold;
    QCOMPARE(tool.process.exitCode(), unasked ? 3 : 0);
    const QString summary = QString::fromLocal8Bit(tool.process.readAllStandardError());
    // Compared with unasked, so the sentence must be there in that row and absent in the others.
    // The count is "1 of 1" although "start" was told as well: the button on the pipe is not
    // counted as a "~".
    QVERIFY2(summary.contains(u"1 of 1 cycle starts (\"~\") came without a user's resume"_qs)
                     == unasked,
             qPrintable(summary));
}

// Covers both ways to end the tool, the end of its input and SIGTERM. In the last row the input is
// at its end from the start, and that must not end the tool.
void tst_SimulatedMachineTool::endsWhenTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inputFromNull"); // as a script's background job has it
    QTest::addColumn<bool>("byInputEnd");    // else by SIGTERM

    QTest::newRow("gen1-input-ends") << u"gen1"_qs << false << true;
    QTest::newRow("gen2-input-ends") << u"gen2"_qs << false << true;
    QTest::newRow("gen2-terminated") << u"gen2"_qs << false << false;
    QTest::newRow("gen1-started-by-script") << u"gen1"_qs << true << false;
}

void tst_SimulatedMachineTool::endsWhenTold()
{
    QFETCH(QString, kind);
    QFETCH(bool, inputFromNull);
    QFETCH(bool, byInputEnd);

    Tool tool;
    // Has to be set before start(), as QProcess applies the redirection when it launches the
    // program.
    if (inputFromNull)
        tool.process.setStandardInputFile(QProcess::nullDevice());
    QVERIFY(tool.start({u"--kind"_qs, kind}));
    QVERIFY(tool.entry.startsWith(u'/'));
    // Keeps answering until told, with nothing read from it.
    QVERIFY(!tool.process.waitForFinished(500));
    QCOMPARE(tool.process.state(), QProcess::Running);
    if (byInputEnd)
        tool.process.closeWriteChannel();
    else
        tool.process.terminate();
    QVERIFY(tool.process.waitForFinished(ProcessWaitMs));
    QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process.exitCode(), 0);
}

// Each row breaks one rule. The rows named "of-gen1" use options that belong to other kinds:
// "--rx-buffer 128" is accepted with gen2 in the job test, so here the kind is what gets it
// refused.
void tst_SimulatedMachineTool::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no-kind") << QStringList();
    QTest::newRow("unknown-kind") << QStringList{u"--kind"_qs, u"gen3"_qs};
    QTest::newRow("missing-value") << QStringList{u"--kind"_qs};
    QTest::newRow("unknown-option") << QStringList{u"--kind"_qs, u"gen2"_qs, u"--fast"_qs};
    QTest::newRow("buffer-of-gen1")
            << QStringList{u"--kind"_qs, u"gen1"_qs, u"--rx-buffer"_qs, u"128"_qs};
    QTest::newRow("buffer-too-small")
            << QStringList{u"--kind"_qs, u"gen2"_qs, u"--rx-buffer"_qs, u"8"_qs};
    QTest::newRow("bad-line-time")
            << QStringList{u"--kind"_qs, u"gen2"_qs, u"--line-time"_qs, u"soon"_qs};
    QTest::newRow("bad-deceleration")
            << QStringList{u"--kind"_qs, u"gen2"_qs, u"--deceleration"_qs, u"-5"_qs};
    QTest::newRow("hold-button-of-gen1")
            << QStringList{u"--kind"_qs, u"gen1"_qs, u"--hold-after-resume"_qs, u"50"_qs};
    QTest::newRow("spindle-restore-of-gen1")
            << QStringList{u"--kind"_qs, u"gen1"_qs, u"--spindle-restore"_qs, u"11"_qs};
    // The folder does not exist, so the log cannot be created. The tool must refuse at the start
    // rather than run without a log.
    QTest::newRow("unwritable-log")
            << QStringList{u"--kind"_qs, u"gen1"_qs, u"--log"_qs, u"/nonexistent/folder/log"_qs};
}

void tst_SimulatedMachineTool::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(Program, arguments);
    // If the tool took the arguments it would keep running, and the test would fail here when the
    // cap runs out.
    QVERIFY(process.waitForFinished(ProcessWaitMs));
    // Checked before the exit code, which means nothing after a crash; otherwise a crash could
    // pass for a refusal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    // A script waiting for the port line gets none.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    // The reason must go to standard error, because a script reads standard output for the port
    // line.
    QVERIFY(!process.readAllStandardError().isEmpty());
}

void tst_SimulatedMachineTool::answersHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{u"--help"_qs};
    QTest::newRow("-h") << QStringList{u"-h"_qs};
    // Help wins even when a valid kind comes first, which would otherwise start a machine.
    QTest::newRow("after-a-kind") << QStringList{u"--kind"_qs, u"gen2"_qs, u"--help"_qs};
}

void tst_SimulatedMachineTool::answersHelp()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(Program, arguments);
    QVERIFY(process.waitForFinished(ProcessWaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The usage, on the standard output, and no machine started.
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The usage must be the very first output, so nothing may be printed ahead of it.
    QVERIFY2(out.startsWith(u"usage: simulated-machine --kind gen1|gen2|nibbet|nibbetpro"_qs),
             qPrintable(out));
    QVERIFY(out.contains(u"HC_EXTRA_SERIAL_PORTS"_qs));
    // A port line would carry a device path, so the absence of "/dev/" shows that no port was
    // opened for the help.
    QVERIFY(!out.contains(u"/dev/"_qs));
    QVERIFY(process.readAllStandardError().isEmpty());
}

// Supplies a QCoreApplication, whose event loop the signal waits need, without asking for a
// display.
QTEST_GUILESS_MAIN(tst_SimulatedMachineTool)
#include "tst_simulatedmachinetool.moc"
