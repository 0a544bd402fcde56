// The developer console as a developer uses it: opened by its key combination, a raw job typed
// or dropped in and run on a simulated second-generation machine on a pseudo-terminal, once, in
// a loop and paused, with its timers, progress, consoles and status table.

#include "apptest.h"

#include <specialfiles.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <debugwindow.h>
#include <machine/machinedebug.h>
#include <machine/timeestimator.h>
#include <mainwindow.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The console and a simulated machine that discovery finds; the window is given the facade
// before the machine is found, as a developer would hand it over.
struct ConsoleRig
{
    explicit ConsoleRig(SimulatedGen2Machine::Options options = {})
        : sim(options)
    {}

    bool start()
    {
        if (!sim.isValid())
            return false;
        ports.add(sim.portName(), sim.identity());
        machine = std::make_unique<Machine>(&createMachineBehavior, ports.environment());
        window.setMachine(machine.get());
        window.show();
        if (!QTest::qWaitFor([this] { return machine->getState().isConnect(); }, 10000))
            return false;
        sim.clearRecords();
        return true;
    }

    template<typename T>
    T *child(const char *name) const
    {
        return window.findChild<T *>(QLatin1String(name));
    }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QPlainTextEdit *view(const char *name) const { return child<QPlainTextEdit>(name); }

    // Types the job into the G-code box over what it held.
    void typeJob(const QStringList &lines)
    {
        QPlainTextEdit *box = view("gcodeTextBox");
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, lines.at(i));
        }
    }

    // How many times the job's first line reached the machine.
    int runsOnTheWire(const QByteArray &firstLine) const
    {
        return int(sim.lines().count(firstLine));
    }

    SimulatedGen2Machine sim;
    SimulatedPortList ports;
    DebugWindow window;
    std::unique_ptr<Machine> machine;
};

QList<QByteArray> bytesOf(const QString &text)
{
    QList<QByteArray> lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.toUtf8();
    return lines;
}

// A drag of one file as a file manager offers it.
QMimeData *fileData(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

} // namespace

class tst_DebugWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openedByItsKeysOnly();
    void buttonsWithoutMachineDoNothing();
    void startWithoutConnectionSaysSo_data();
    void startWithoutConnectionSaysSo();
    void sampleJobRunsRawWithTimesAndStatus();
    void loopRepeatsUntilStop();
    void pauseAndResumeFollowTheMachine();
    void progress_data();
    void progress();
    void consoleFeeds();
    void dragAndDrop_data();
    void dragAndDrop();
    void timeLabels_data();
    void timeLabels();
};

void tst_DebugWindow::init()
{
    // The shared log outlives every window; each case starts from the flag a new window sets.
    MachineDebug::sharedInstance()->setEnable(false);
}

void tst_DebugWindow::openedByItsKeysOnly()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    MainWindow window(nullptr, quietMachine());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Nothing opens it on start, and no menu offers it.
    QVERIFY(!window.debugConsole());
    QVERIFY(window.findChildren<DebugWindow *>().isEmpty());
    QAction *command = window.debugConsoleCommand();
    QVERIFY(command);
    for (const QMenu *menu : window.menuBar()->findChildren<QMenu *>())
        QVERIFY2(!menu->actions().contains(command), qPrintable(menu->title()));

    QTest::keySequence(&window, command->shortcut());
    QTRY_VERIFY(window.debugConsole() && window.debugConsole()->isVisible());
    DebugWindow *console = window.debugConsole();
    QVERIFY(console->isWindow());
    QCOMPARE(console->machine(), window.machineFacade());
    QCOMPARE(console->windowTitle(), u"DebugWindow"_qs);
    QCOMPARE(console->size(), QSize(1200, 800));

    // Pressed again, the same console comes to the front.
    command->trigger();
    QCOMPARE(window.debugConsole(), console);
    QCOMPARE(window.findChildren<DebugWindow *>().size(), 1);
}

void tst_DebugWindow::buttonsWithoutMachineDoNothing()
{
    DebugWindow window;
    window.show();
    auto *console = window.findChild<QPlainTextEdit *>(u"console"_qs);
    MachineDebug::sharedInstance()->addConsole(u"kept"_qs);
    QCOMPARE(console->blockCount(), 1);

    // Start and Origin say that no machine is there; Stop and Pause have nothing to stop.
    {
        ModalScript answers({u"Accept"_qs}, true);
        for (const char *name : {"startButton", "stopButton", "originButton"})
            QTest::mouseClick(window.findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList(2, u"No machine is connected"_qs));
        QVERIFY(answers.missing.isEmpty());
    }
    auto *pause = window.findChild<QPushButton *>(u"pauseButton"_qs);
    QTest::mouseClick(pause, Qt::LeftButton);

    QCOMPARE(console->toPlainText().endsWith(u"] kept"_qs), true);
    QVERIFY(window.gcode().isEmpty());
    QCOMPARE(window.findChild<QLabel *>(u"estimateTimeLabel"_qs)->text(), u"00:00:00"_qs);
    QCOMPARE(window.findChild<QLabel *>(u"loopCountLabel"_qs)->text(), u"times: -"_qs);
    // Only the checkable button itself changes.
    QVERIFY(pause->isChecked());
    QCOMPARE(pause->text(), u"Pause"_qs);
    QVERIFY(window.findChild<QLabel *>(u"connectionStatusLabel"_qs)
                    ->text()
                    .contains(u"Disconnected."_qs));
}

void tst_DebugWindow::startWithoutConnectionSaysSo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("loop");
    QTest::newRow("start") << u"startButton"_qs << false;
    QTest::newRow("start in a loop") << u"startButton"_qs << true;
    QTest::newRow("origin") << u"originButton"_qs << false;
}

void tst_DebugWindow::startWithoutConnectionSaysSo()
{
    QFETCH(QString, button);
    QFETCH(bool, loop);
    // The console as the program opens it: given the window's machine, which found nothing.
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    MainWindow main(nullptr, quietMachine());
    main.show();
    main.debugConsoleCommand()->trigger();
    DebugWindow *console = main.debugConsole();
    QVERIFY(console && console->machine());
    QVERIFY(!console->machine()->isConnected());
    auto *loopBox = console->findChild<QCheckBox *>(u"loopCheckBox"_qs);
    if (loop)
        QTest::mouseClick(loopBox, Qt::LeftButton);
    QCOMPARE(loopBox->isChecked(), loop);

    ModalScript answers({u"Accept"_qs});
    QTest::mouseClick(console->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(answers.seen, QStringList{u"No machine is connected"_qs});
    QVERIFY(answers.missing.isEmpty());

    // Nothing started: no estimate, an idle bar, and no clock that counts.
    const auto label = [console](const char *name) {
        return console->findChild<QLabel *>(QLatin1String(name))->text();
    };
    QVERIFY(console->gcode().isEmpty());
    QCOMPARE(label("estimateTimeLabel"), u"00:00:00"_qs);
    QVERIFY(console->findChild<QWidget *>(u"processRateProgressBarWrapper"_qs)
                    ->styleSheet()
                    .contains(u"#009919"_qs));
    QTest::qWait(1200);
    QCOMPARE(label("debugTimeLabel"), u"00:00:00"_qs);
    QCOMPARE(label("jobTimeLabel"), u"00:00:00"_qs);
    QCOMPARE(label("loopCountLabel"), u"times: -"_qs);
}

void tst_DebugWindow::sampleJobRunsRawWithTimesAndStatus()
{
    ConsoleRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.text("connectionStatusLabel").contains(u"color:green;"_qs));
    QVERIFY(rig.text("connectionStatusLabel").endsWith(u"Connected."_qs));

    // What a developer would feed the status table from the machine's reports.
    MachineDebug *log = MachineDebug::sharedInstance();
    QObject::connect(rig.machine.get(), &Machine::machineStateDidUpdated, &rig.window, [&rig, log] {
        const MachineState state = rig.machine->getState();
        log->setStatus(u"state"_qs, QString::number(int(state.getProcessState())));
        log->setStatus(u"connected"_qs, state.isConnect() ? u"yes"_qs : u"no"_qs);
        log->updateUIs();
    });
    MachineDebug::sharedInstance()->addConsole(u"before start"_qs);

    const QString sample = rig.view("gcodeTextBox")->toPlainText();
    QVERIFY(sample.startsWith(u"G10 G17 G40 G21 G54\nG90\nM4\nG1X0.14Y0.14S0F3000"_qs));
    QVERIFY(sample.endsWith(u"G1S0\nM5\nG90\nG1 X0 Y0\nM2"_qs));
    QSignalSpy finished(rig.machine.get(), &Machine::processFinished);
    QTest::mouseClick(rig.button("startButton"), Qt::LeftButton);

    // Start clears the consoles, estimates the text and turns the bar yellow.
    QVERIFY(rig.view("console")->toPlainText().isEmpty());
    TimeEstimator estimator;
    estimator.calculate(sample);
    QCOMPARE(rig.text("estimateTimeLabel"), DebugWindow::secondsToTimeLabel(estimator.timeSec()));
    QVERIFY(rig.child<QWidget>("processRateProgressBarWrapper")
                    ->styleSheet()
                    .contains(u"#ffdd00"_qs));

    QVERIFY(finished.wait(15000));
    // Raw: the lines go as typed, with no header check and no homing after them.
    QCOMPARE(rig.sim.lines(), bytesOf(sample));
    QCOMPARE(rig.window.gcode(), sample);
    QCOMPARE(rig.text("loopCountLabel"), u"times: 1"_qs);
    QCOMPARE(rig.text("processRateLabel"), u"100.00%"_qs);
    QCOMPARE(rig.child<QProgressBar>("ProcessRateProgressBar")->value(), 100);
    QCOMPARE(rig.text("remainingTimeLabel"), u"00:00:00"_qs);
    QVERIFY(rig.child<QWidget>("processRateProgressBarWrapper")
                    ->styleSheet()
                    .contains(u"#009919"_qs));

    // The status view shows the whole table in key order below its time line, replaced each time.
    QTRY_VERIFY(rig.view("statusListView")->toPlainText().contains(u"state \t "_qs));
    const QStringList status = rig.view("statusListView")->toPlainText().split(u'\n');
    QCOMPARE(status.size(), 3);
    QVERIFY(status.at(0).startsWith(u"[update :"_qs));
    QCOMPARE(status.at(1), u"connected \t yes"_qs);
    QVERIFY(status.at(2).startsWith(u"state \t "_qs));

    // The machine goes away: the console says so.
    rig.sim.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(rig.text("connectionStatusLabel").endsWith(u"Disconnected."_qs),
                             10000);
    QVERIFY(rig.text("connectionStatusLabel").contains(u"color:red;"_qs));
}

void tst_DebugWindow::loopRepeatsUntilStop()
{
    ConsoleRig rig;
    QVERIFY(rig.start());
    rig.typeJob({u"G1X2Y2S0F3000"_qs, u"G1X0Y0S0F3000"_qs});
    QTest::mouseClick(rig.child<QCheckBox>("loopCheckBox"), Qt::LeftButton);
    QVERIFY(rig.child<QCheckBox>("loopCheckBox")->isChecked());
    QTest::mouseClick(rig.button("startButton"), Qt::LeftButton);
    QCOMPARE(rig.window.gcode(), u"G1X2Y2S0F3000\nG1X0Y0S0F3000"_qs);

    // Every finish counts and starts the same text again.
    QTRY_VERIFY_WITH_TIMEOUT(rig.window.loopCount() >= 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.runsOnTheWire("G1X2Y2S0F3000") >= 3, 5000);
    QCOMPARE(rig.text("loopCountLabel"), u"times: %1"_qs.arg(rig.window.loopCount()));

    QTest::mouseClick(rig.button("stopButton"), Qt::LeftButton);
    QVERIFY(!rig.child<QCheckBox>("loopCheckBox")->isChecked());
    const int runs = rig.window.loopCount();
    // Whatever the stop ends, nothing starts again.
    QTest::qWait(1500);
    QVERIFY(rig.window.loopCount() <= runs + 1);
    const int onTheWire = rig.runsOnTheWire("G1X2Y2S0F3000");
    QTest::qWait(1000);
    QCOMPARE(rig.runsOnTheWire("G1X2Y2S0F3000"), onTheWire);
    QVERIFY(onTheWire <= runs + 1);

    // Clear resets the count and the consoles, not the job text.
    MachineDebug::sharedInstance()->addReadConsole(u"ok"_qs);
    QTest::mouseClick(rig.button("resetConsoleButton"), Qt::LeftButton);
    QCOMPARE(rig.text("loopCountLabel"), u"times: -"_qs);
    QVERIFY(rig.view("readConsole")->toPlainText().isEmpty());
    QCOMPARE(rig.view("gcodeTextBox")->toPlainText(), u"G1X2Y2S0F3000\nG1X0Y0S0F3000"_qs);
}

void tst_DebugWindow::pauseAndResumeFollowTheMachine()
{
    SimulatedGen2Machine::Options options;
    options.lineTimeMs = 150.0;
    ConsoleRig rig(options);
    QVERIFY(rig.start());
    QStringList job;
    for (int i = 1; i <= 30; ++i)
        job << u"G1X%1Y1S0F3000"_qs.arg(i);
    rig.view("gcodeTextBox")->setPlainText(job.join(u'\n'));
    QSignalSpy finished(rig.machine.get(), &Machine::processFinished);

    QTest::mouseClick(rig.button("startButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sim.executedLines().isEmpty(), 10000);

    QPushButton *pause = rig.button("pauseButton");
    // The press shows at once; a state published before the machine took it does not undo it.
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), u"Resume"_qs);
    QVERIFY(pause->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(rig.machine->getState().isPause(), 10000);
    QCOMPARE(pause->text(), u"Resume"_qs);
    QVERIFY(pause->isChecked());
    QVERIFY(rig.machine->getState().isPause());

    // Held, the clocks still count: the job's and the debug run's.
    QTRY_VERIFY_WITH_TIMEOUT(rig.text("jobTimeLabel") != u"00:00:00"_qs, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.text("debugTimeLabel") != u"00:00:00"_qs, 10000);
    QVERIFY(finished.isEmpty());

    // The user's resume: the one cycle start the machine may receive.
    rig.sim.permitResume();
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), u"Pause"_qs);
    QVERIFY(!pause->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.machine->getState().isPause(), 10000);
    QCOMPARE(pause->text(), u"Pause"_qs);
    // The job may have ended while the button was awaited: a count, not a wait for one more.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(rig.sim.executedLines().size(), job.size());
}

void tst_DebugWindow::progress_data()
{
    QTest::addColumn<double>("processRate");
    QTest::addColumn<double>("sendingRate");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("stops"); // empty: the bar keeps its style
    QTest::addColumn<QString>("remainingLabel");

    QTest::newRow("half") << 0.5 << 0.4567 << 3661 << u"50.00%"_qs << 50
                          << u"stop:0.449 #bcd, stop:0.450 #fff"_qs << u"01:01:01"_qs;
    QTest::newRow("done") << 1.0 << 1.0 << 0 << u"100.00%"_qs << 100
                          << u"stop:0.999 #bcd, stop:1.000 #fff"_qs << u"00:00:00"_qs;
    QTest::newRow("nothing-sent") << 0.0 << 0.0 << 59 << u"0.00%"_qs << 0
                                  << u"stop:0.000 #bcd, stop:0.000 #fff"_qs << u"00:00:59"_qs;
    QTest::newRow("no-value") << -1.0 << 0.7 << 10 << u"0%"_qs << 0 << QString() << u"00:00:00"_qs;
}

void tst_DebugWindow::progress()
{
    QFETCH(double, processRate);
    QFETCH(double, sendingRate);
    QFETCH(int, remaining);
    QFETCH(QString, label);
    QFETCH(int, bar);
    QFETCH(QString, stops);
    QFETCH(QString, remainingLabel);

    std::unique_ptr<Machine> machine(quietMachine());
    DebugWindow window;
    window.setMachine(machine.get());
    // The machine reports as its behaviour would.
    emit machine->processRateUpdated(processRate, sendingRate, remaining);

    QCOMPARE(window.findChild<QLabel *>(u"processRateLabel"_qs)->text(), label);
    auto *progressBar = window.findChild<QProgressBar *>(u"ProcessRateProgressBar"_qs);
    QCOMPARE(progressBar->value(), bar);
    if (stops.isEmpty())
        QVERIFY(progressBar->styleSheet().isEmpty());
    else
        QVERIFY2(progressBar->styleSheet().endsWith(stops + u')'),
                 qPrintable(progressBar->styleSheet()));
    QCOMPARE(window.findChild<QLabel *>(u"remainingTimeLabel"_qs)->text(), remainingLabel);

    // A window handed another machine no longer hears the first.
    window.setMachine(nullptr);
    emit machine->processRateUpdated(0.25, 0.25, 1);
    QCOMPARE(window.findChild<QLabel *>(u"processRateLabel"_qs)->text(), label);
}

void tst_DebugWindow::consoleFeeds()
{
    DebugWindow window;
    window.show();
    MachineDebug *log = MachineDebug::sharedInstance();
    auto *console = window.findChild<QPlainTextEdit *>(u"console"_qs);
    auto *read = window.findChild<QPlainTextEdit *>(u"readConsole"_qs);
    auto *write = window.findChild<QPlainTextEdit *>(u"writeConsole"_qs);
    auto *status = window.findChild<QPlainTextEdit *>(u"statusListView"_qs);
    for (QPlainTextEdit *view : {console, read, write, status})
        QVERIFY(view->isReadOnly());

    // The three feeds keep their last 64 lines.
    for (int i = 1; i <= 70; ++i) {
        log->addConsole(u"line %1"_qs.arg(i));
        log->addReadConsole(u"ok %1"_qs.arg(i));
        log->addWriteConsole(u"G1X%1"_qs.arg(i));
    }
    for (QPlainTextEdit *view : {console, read, write})
        QCOMPARE(view->blockCount(), DebugWindow::ConsoleLineLimit);
    QVERIFY(console->toPlainText().split(u'\n').constFirst().endsWith(u"] line 7"_qs));
    QVERIFY(read->toPlainText().endsWith(u"ok 70"_qs));
    QVERIFY(write->toPlainText().startsWith(u"G1X7\n"_qs));

    // The table is the shared log's, so it may hold keys of earlier runs.
    log->setStatus(u"b"_qs, u"1"_qs);
    log->setStatus(u"a"_qs, u"1"_qs);
    log->setStatus(u"b"_qs, u"2"_qs);
    log->updateUIs();
    const QStringList lines = status->toPlainText().split(u'\n');
    QVERIFY(lines.constFirst().startsWith(u"[update :"_qs));
    QVERIFY(lines.indexOf(u"a \t 1"_qs) > 0);
    QVERIFY(lines.indexOf(u"a \t 1"_qs) < lines.indexOf(u"b \t 2"_qs));
    QVERIFY(!lines.contains(u"b \t 1"_qs));

    // Off: the feeds stop and the views stay as they are.
    QTest::mouseClick(window.findChild<QCheckBox *>(u"consoleEnableCheckBox"_qs), Qt::LeftButton);
    const QString kept = console->toPlainText();
    const QString keptStatus = status->toPlainText();
    log->addConsole(u"dropped"_qs);
    log->addReadConsole(u"dropped"_qs);
    log->setStatus(u"c"_qs, u"3"_qs);
    log->updateUIs();
    QCOMPARE(console->toPlainText(), kept);
    QVERIFY(!read->toPlainText().contains(u"dropped"_qs));
    QCOMPARE(status->toPlainText(), keptStatus);

    // Clear empties the three feeds, never the status table.
    QTest::mouseClick(window.findChild<QPushButton *>(u"resetConsoleButton"_qs), Qt::LeftButton);
    for (QPlainTextEdit *view : {console, read, write})
        QVERIFY(view->toPlainText().isEmpty());
    QCOMPARE(status->toPlainText(), keptStatus);
}

void tst_DebugWindow::dragAndDrop_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("accepted");
    // A name that is no regular file: "fifo", "zero" (a link to /dev/zero), "pagemap" (a link
    // to /proc/self/pagemap) or "folder"; or one of 100 GB: "sparse".
    QTest::addColumn<QString>("special");
    // What the window's console says of a refused drop, after the file's name.
    QTest::addColumn<QString>("reason");
    QTest::newRow("gcode") << u"job.gcode"_qs << true << QString() << QString();
    QTest::newRow("text") << u"notes.txt"_qs << true << QString() << QString();
    QTest::newRow("suffix-case-counts") << u"job.GCODE"_qs << false << QString() << QString();
    QTest::newRow("complete-suffix") << u"job.old.gcode"_qs << false << QString() << QString();
    QTest::newRow("picture") << u"job.png"_qs << false << QString() << QString();
    QTest::newRow("missing-file") << u"gone.gcode"_qs << false << QString()
                                  << u"could not be opened"_qs;
    QTest::newRow("fifo") << u"pipe.gcode"_qs << false << u"fifo"_qs << u"is a pipe, not a file"_qs;
    QTest::newRow("device") << u"zero.gcode"_qs << false << u"zero"_qs
                            << u"is a device, not a file"_qs;
    // Regular, of size 0, and read on without end: it filled the memory.
    QTest::newRow("proc") << u"pagemap.gcode"_qs << false << u"pagemap"_qs
                          << u"is a file of the system's process information, not a file to "
                             "open"_qs;
    QTest::newRow("folder") << u"folder.gcode"_qs << false << u"folder"_qs
                            << u"is a folder, not a file"_qs;
    // Of 100 GB, all of it a hole: it was read whole into the text box.
    QTest::newRow("sparse") << u"huge.gcode"_qs << false << u"sparse"_qs
                            << u"was not read: it holds 107374.2 MB, and a file of its kind holds "
                               "at most 33.6 MB."_qs;
}

void tst_DebugWindow::dragAndDrop()
{
    QFETCH(QString, fileName);
    QFETCH(bool, accepted);
    QFETCH(QString, special);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(fileName);
    const QString job = u"G1X5Y5S0F3000\nG1X0Y0S0F3000\n"_qs;
    // A pipe or a device is refused before anything waits on it or is filled from it.
    std::unique_ptr<ReadyFifo> fifo;
    if (!special.isEmpty()) {
        QVERIFY(makeSpecialFile(special, path, fifo));
    } else if (fileName != u"gone.gcode"_qs) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(job.toUtf8());
    }

    std::unique_ptr<Machine> machine(quietMachine());
    DebugWindow window;
    window.setMachine(machine.get());
    window.show();
    QVERIFY(window.acceptDrops());
    auto *box = window.findChild<QPlainTextEdit *>(u"gcodeTextBox"_qs);
    const QString before = box->toPlainText();

    std::unique_ptr<QMimeData> data(fileData(path));
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // A missing file, or one that is no file, still has the suffix the drag is judged by; the
    // drop finds what it is.
    QCOMPARE(enter.isAccepted(), accepted || fileName == u"gone.gcode"_qs || !special.isEmpty());

    QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QCOMPARE(box->toPlainText(), accepted ? job : before);
    // A refused drop says why where it was made.
    const QString console = window.findChild<QPlainTextEdit *>(u"console"_qs)->toPlainText();
    if (!reason.isEmpty()) {
        QVERIFY2(console.contains(QDir::toNativeSeparators(path) + u' ' + reason),
                 qPrintable(console));
    }
    // A dropped job waits for Start.
    QVERIFY(window.gcode().isEmpty());
    if (fifo)
        QVERIFY(!fifo->wasOpened());
}

void tst_DebugWindow::timeLabels_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("zero") << 0 << u"00:00:00"_qs;
    QTest::newRow("seconds") << 59 << u"00:00:59"_qs;
    QTest::newRow("each-unit") << 3661 << u"01:01:01"_qs;
    QTest::newRow("hundred-hours") << 360000 << u"100:00:00"_qs;
}

void tst_DebugWindow::timeLabels()
{
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(DebugWindow::secondsToTimeLabel(seconds), label);
}

QTEST_MAIN(tst_DebugWindow)
#include "tst_debugwindow.moc"
