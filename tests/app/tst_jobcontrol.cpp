// The main window's job roads against a connected machine whose behaviour records what the
// window asked of it: the area checks, the start, send and export roads, stop and pause, the
// safety stop, a failed job, the area trace and the G-code preview.

#include "apptest.h"

#include "recordingmachine.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <jobcontroller.h>
#include <machine/machine.h>
#include <mainwindow.h>
#include <progressdialog.h>

#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

namespace {

// Builds a state as a machine with an open port would report it, idle and not paused unless the
// caller says otherwise. Tests hand it to machineStateUpdated() to put the window into a chosen
// situation without a real job behind it.
MachineState stateWith(bool chillerOff, MachineState::Process process = MachineState::Idle,
                       bool userPause = false)
{
    GrblControlState control;
    control.chillerOff = chillerOff;
    control.userPause = userPause;
    MachineState state;
    state.setMachineState(control);
    state.setPortState(MachineState::Open);
    state.setProcessState(process);
    return state;
}

} // namespace

// Each test opens its own window, drives it through its handlers, its controls or the facade's
// signals, and reads the outcome from the commands m_machine recorded, the boxes a ModalScript
// answered and the state of the window. A ModalScript is given the buttons to press in order and
// lists the boxes it met in seen. It has to exist before the call that opens a box, because a
// modal box may hold up that call until it is answered.
class tst_JobControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void areaCheck_data();
    void areaCheck();
    void start_confirmedSendsTheJobAndShowsProgress();
    void start_cancelledOrUnsafeSendsNothing_data();
    void start_cancelledOrUnsafeSendsNothing();
    void start_kestroLayerLimit_data();
    void start_kestroLayerLimit();
    void withoutMachine_roadsDoNothing();
    void withoutMachine_commandsSaySo_data();
    void withoutMachine_commandsSaySo();
    void send_nameLimits_data();
    void send_nameLimits();
    void export_writesAJobFileOrSaysWhy();
    void export_refusedWhileAJobStreams();
    void progressStop_parksTheHead_data();
    void progressStop_parksTheHead();
    void pauseAndStop();
    void safetyStop_stopsAndWarns();
    void failedJob_closesProgressAndSaysWhy();
    void progress_staysUntilTheJobEnds_data();
    void progress_staysUntilTheJobEnds();
    void areaTrace_movesAroundTheItems();
    void preview_switchesToolAndBack_data();
    void preview_switchesToolAndBack();

private:
    void openWindow(RecordingMachine::Kind kind, MachineType model);
    void openWindowWithoutMachine();
    // count placements of their own item, side by side from left, each 10 x 10 mm.
    void addItems(int count, QPointF origin = QPointF(10, 10), double step = 12);
    Project *project() const { return m_window->currentProject(); }

    AppTestHome m_home;
    RecordingMachine m_machine;
    // Declared last so that it is destroyed before the machine and the home it was opened with.
    std::unique_ptr<MainWindow> m_window;
};

void tst_JobControl::initTestCase()
{
    QVERIFY(m_home.setUp());
}

// Qt Test calls this after each data row as well as after each plain test, failed ones included,
// so a row starts with no window and no recorded commands.
void tst_JobControl::cleanup()
{
    // Null when a test ended before it opened its window.
    if (m_window)
        m_window->undoStackForTests()->setClean();
    // The window goes first, since it still works with the machine that the next line replaces.
    m_window.reset();
    m_machine = RecordingMachine();
}

// Opens a window on a recording machine and returns once it is connected, idle and with its
// chiller on. The kind selects the behaviour that records the commands and the model is what the
// settings say; callers pass a pair that belongs together.
void tst_JobControl::openWindow(RecordingMachine::Kind kind, MachineType model)
{
    // The settings are seeded before the model is written into them, and the window is told of
    // them once it is built.
    m_home.seedSettings();
    UserSetting::instance->setMachineType(model);
    m_window = std::make_unique<MainWindow>(nullptr, m_machine.create(kind));
    m_window->onUserSettingDidUpdate();
    // The connection comes up while the event loop runs, so it is awaited; a command sent earlier
    // would meet an unconnected machine.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->machineFacade()->isConnected(), 10000);
    // Reports the chiller as on, so that a start gets past the safety warning unless a test
    // reports otherwise.
    m_window->machineFacade()->machineStateUpdated(stateWith(false));
}

// Leaves the window unconnected, so nothing is awaited. The model is still set, to one that has
// job files, which the export test relies on.
void tst_JobControl::openWindowWithoutMachine()
{
    m_home.seedSettings();
    UserSetting::instance->setMachineType(MachineType::Dunmore);
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->onUserSettingDidUpdate();
}

// Lays the boxes out in rows of twenty. With the defaults, item 19 lies at x = 10 + 19 * 12 = 238
// and y = 10, and item 20 starts the next row at x = 10, y = 22. The step of 12 leaves 2 mm
// between boxes 10 mm wide.
void tst_JobControl::addItems(int count, QPointF origin, double step)
{
    // The hue advances by 7 degrees and wraps at 360: item 51 has 357 and item 52 has 4. As 7 and
    // 360 share no factor, no hue repeats within 360 items, which the layer limit test needs to
    // get as many layers as items.
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        path.addRect(0, 0, 10, 10);
        // Each item its own colour, so that a controller-board job gives it a layer of its own.
        const SymbolPtr symbol = SymbolPtr::create(
                new VectorStrokeImageData({path},
                                          QColor::fromHsv((i * 7) % 360, 255, 200 + i % 50)),
                QStringLiteral("box %1").arg(i));
        project()->addSymbol(symbol);
        project()->addGraphicData(GraphicDataPtr::create(
                symbol, QTransform::fromTranslate(origin.x() + (i % 20) * step,
                                                  origin.y() + (i / 20) * step)));
    }
}

void tst_JobControl::areaCheck_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<bool>("inside");
    // The work area of the first-generation CO2 model is checked with half a millimetre to
    // spare on every side.
    QTest::newRow("inside") << QPointF(10, 10) << true;
    // A box at -0.4 sticks out by less than the 0.5 mm allowed and passes; the one at -0.6 in the
    // next row does not.
    QTest::newRow("within-margin-left") << QPointF(-0.4, 10) << true;
    QTest::newRow("beyond-margin-left") << QPointF(-0.6, 10) << false;
    QTest::newRow("beyond-right") << QPointF(5000, 10) << false;
}

void tst_JobControl::areaCheck()
{
    QFETCH(QPointF, position);
    QFETCH(bool, inside);
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    addItems(1, position);

    // Inside, the road goes on to the confirmation, which is cancelled.
    ModalScript script({inside ? QStringLiteral("Cancel") : QStringLiteral("Accept")});
    m_window->onStartButtonPushed();
    // Polls with the event loop running until the script has met its box, and fails if there is a
    // second one.
    QTRY_COMPARE(script.seen.size(), 1);
    // The range warning has to come in place of the confirmation, not after it.
    QCOMPARE(script.seen.first(),
             inside ? QStringLiteral("ConfirmDialog")
                    : QStringLiteral("Processing data is out of processing range"));
    QVERIFY(script.missing.isEmpty());
}

void tst_JobControl::start_confirmedSendsTheJobAndShowsProgress()
{
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    addItems(2);
    ModalScript script({QStringLiteral("Start")});
    m_window->onStartButtonPushed();
    QVERIFY(m_machine.waitForCommand(QStringLiteral("processStart(")));
    // Checks the payload as well as the call: the recorded command carries the job, whose text
    // must open with the header expected for this model.
    QVERIFY(m_machine.commands()
                    .filter(QStringLiteral("processStart("))
                    .first()
                    .startsWith(QStringLiteral("processStart(# TOLVAR")));
    QVERIFY(m_window->jobProgressDialog()->isVisible());
    QVERIFY(m_window->jobProgressDialog()->isModal());

    // The machine's report that the job has ended closes it.
    emit m_window->machineFacade()->processRateUpdated(1.0, 1.0, 0);
    // No processFinished is emitted here, so the last progress report has to be enough to hide the
    // dialog.
    QTRY_VERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::start_cancelledOrUnsafeSendsNothing_data()
{
    QTest::addColumn<bool>("chillerOff");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("firstBox");
    QTest::newRow("cancelled") << false << "Cancel"
                               << "ConfirmDialog";
    // With the chiller off the warning takes the place of the confirmation, so the button to press
    // is Accept.
    QTest::newRow("chiller-off") << true << "Accept"
                                 << "Safety warning";
}

void tst_JobControl::start_cancelledOrUnsafeSendsNothing()
{
    QFETCH(bool, chillerOff);
    QFETCH(QString, button);
    QFETCH(QString, firstBox);
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    addItems(1);
    // Replaces the state with the chiller on that openWindow() reported.
    m_window->machineFacade()->machineStateUpdated(stateWith(chillerOff));
    ModalScript script({button});
    m_window->onStartButtonPushed();
    QTRY_COMPARE(script.seen.size(), 1);
    QCOMPARE(script.seen.first(), firstBox);
    // A command that must not come cannot be waited for, so the event loop gets 100 ms in which a
    // wrong one would be recorded.
    QTest::qWait(100);
    QCOMPARE(m_machine.count(QStringLiteral("processStart(")), 0);
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

// The two rows sit on either side of the limit: 50 items are the most that start, 51 are refused.
void tst_JobControl::start_kestroLayerLimit_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("started");
    QTest::newRow("50") << 50 << true;
    QTest::newRow("51") << 51 << false;
}

void tst_JobControl::start_kestroLayerLimit()
{
    QFETCH(int, items);
    QFETCH(bool, started);
    openWindow(RecordingMachine::Dunmore, MachineType::Dunmore);
    addItems(items);
    // Once started, the progress dialog is the next modal window: the script must not answer it.
    ModalScript script(started ? QStringList{QStringLiteral("Start")}
                               : QStringList{QStringLiteral("Start"), QStringLiteral("Accept")});
    m_window->onStartButtonPushed();
    // The board is asked for its configuration before every start.
    QVERIFY(m_machine.waitForCommand(QStringLiteral("loadMachineConfig()")));
    if (started) {
        QVERIFY(m_machine.waitForCommand(QStringLiteral("processStart(")));
        // The confirmation was the only box, so 50 items raised no complaint about their number.
        QCOMPARE(script.seen, QStringList{QStringLiteral("ConfirmDialog")});
        // Ends the job, so that the modal progress dialog is closed before cleanup() destroys the
        // window.
        emit m_window->machineFacade()->processRateUpdated(1.0, 1.0, 0);
        QTRY_VERIFY(!m_window->jobProgressDialog()->isVisible());
    } else {
        // Here the refusal follows the confirmation, unlike the area check, which warns before the
        // user is asked to confirm.
        QTRY_COMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen.at(1), QStringLiteral("There are currently 51 items"));
        QTest::qWait(100);
        QCOMPARE(m_machine.count(QStringLiteral("processStart(")), 0);
    }
}

void tst_JobControl::withoutMachine_roadsDoNothing()
{
    openWindowWithoutMachine();
    addItems(1);
    // The script stands ready to answer a box, so an empty seen list below means that none was
    // opened.
    ModalScript script({QStringLiteral("Accept")});
    m_window->onStopButtonPushed();
    m_window->onPauseButtonPushed(true);
    m_window->onProgressStopButtonPushed();
    QTest::qWait(50);
    QVERIFY(script.seen.isEmpty());
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::withoutMachine_commandsSaySo_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("START") << "startButton";
    QTest::newRow("Origin") << "originButton";
    QTest::newRow("Go to Origin in the menu") << "actionGoToOrigin";
    QTest::newRow("area trace") << "areaButton";
}

// The same steps serve menu actions and buttons: a name that belongs to a QAction is triggered,
// and one that does not is looked up as a button and clicked.
void tst_JobControl::withoutMachine_commandsSaySo()
{
    QFETCH(QString, control);
    openWindowWithoutMachine();
    // A button counts as visible only once its window is shown, and the check below asks for that.
    m_window->show();
    addItems(1);
    ModalScript script({QStringLiteral("Accept")});
    if (auto *action = m_window->findChild<QAction *>(control)) {
        action->trigger();
    } else {
        auto *button = m_window->findChild<QAbstractButton *>(control);
        // The buttons stay enabled without a machine; the click is answered with a message.
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Comparing the whole list also shows that the message comes once and that no confirmation
    // precedes it.
    QTRY_COMPARE(script.seen, QStringList{QStringLiteral("No machine is connected")});
    QVERIFY(script.missing.isEmpty());
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::send_nameLimits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentAs");
    QTest::newRow("default") << "untitled"
                             << "untitled";
    // An empty text stands for rejecting the prompt, not for accepting an empty name.
    QTest::newRow("cancelled") << ""
                               << "";
    // Eight characters are kept, so the ninth, "i", is lost; "untitled" in the first row has
    // exactly eight and passes whole.
    QTest::newRow("nine characters") << "abcdefghi"
                                     << "abcdefgh";
    // Characters the board's file list does not keep are not taken at all.
    QTest::newRow("slash") << "a/b"
                           << "ab";
    QTest::newRow("space") << "my job"
                           << "myjob";
}

void tst_JobControl::send_nameLimits()
{
    QFETCH(QString, typed);
    QFETCH(QString, sentAs);
    openWindow(RecordingMachine::Dunmore, MachineType::Dunmore);
    addItems(1);

    // The name is typed into the real prompt, key by key, as the user would.
    answerNextModal(m_window.get(), [typed](QWidget *box) {
        auto *dialog = qobject_cast<QInputDialog *>(box);
        QVERIFY(dialog);
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *edit = dialog->findChild<QLineEdit *>();
        // Selecting everything first makes the typed text replace a name already in the field
        // instead of being added to it.
        edit->selectAll();
        // Key events go through the field's validator, which setText() would bypass, so characters
        // that are not taken are dropped here as they are for a user.
        QTest::keyClicks(edit, typed);
        dialog->accept();
    });
    // The answer is prepared before this call, because the prompt it opens is modal.
    m_window->onSendButtonPushed();
    if (sentAs.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(m_machine.count(QStringLiteral("sendProcessData(")), 0);
        return;
    }
    QVERIFY(m_machine.waitForCommand(QStringLiteral("sendProcessData(")));
    const QString sent = m_machine.commands().filter(QStringLiteral("sendProcessData(")).first();
    // The name is the last argument. Matching it with the comma before and the bracket after, as
    // in ",ab)" for "a/b", rules out a longer name that merely ends the same way.
    QVERIFY2(sent.endsWith(QLatin1Char(',') + sentAs + QLatin1Char(')')), qPrintable(sent));
    // Unlike a start, a send does not bring up the progress dialog.
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::export_writesAJobFileOrSaysWhy()
{
    openWindowWithoutMachine();
    addItems(2);

    // A folder that does not exist: the writer fails and the user hears of it.
    m_window->jobFlows()->exportFileChooser = [this] {
        // Replacing the chooser supplies the path directly, so no file dialog has to be answered.
        return m_home.path(QStringLiteral("missing/job.vx"));
    };
    {
        // The block ends this script before the next step, so a box from one export cannot be
        // answered or counted by the script of another.
        ModalScript script({QStringLiteral("Accept")});
        m_window->onExportButtonPushed();
        QTRY_COMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first(), QStringLiteral("The process file could not be written"));
    }

    const QString path = m_home.path(QStringLiteral("job.vx"));
    m_window->jobFlows()->exportFileChooser = [path] {
        return path;
    };
    {
        // Nothing should need answering; the script is there to record an unexpected box, which
        // would otherwise wait for a user.
        ModalScript script({QStringLiteral("Accept")});
        m_window->onExportButtonPushed();
        QTest::qWait(50);
        QVERIFY(script.seen.isEmpty());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.size() > 0);

    // A model that speaks another dialect has no job files: said, and nothing written.
    UserSetting::instance->setMachineType(MachineType::TolvarLaserCo2);
    // The window is already open, so it has to be told that the model in the settings has changed.
    m_window->onUserSettingDidUpdate();
    const QString other = m_home.path(QStringLiteral("other.vx"));
    m_window->jobFlows()->exportFileChooser = [other] {
        return other;
    };
    {
        ModalScript script({QStringLiteral("Accept")});
        m_window->onExportButtonPushed();
        QTRY_COMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first(), QStringLiteral("The process file cannot be exported"));
    }
    // The chooser had a writable path ready, so the missing file comes from the refusal and not
    // from a failed write.
    QVERIFY(!QFile::exists(other));
}

void tst_JobControl::export_refusedWhileAJobStreams()
{
    openWindow(RecordingMachine::Dunmore, MachineType::Dunmore);
    addItems(1);
    // Puts the facade into the state of a running job without one being sent.
    m_window->machineFacade()->machineStateUpdated(stateWith(false, MachineState::Processing));
    const QString path = m_home.path(QStringLiteral("during.vx"));
    m_window->jobFlows()->exportFileChooser = [path] {
        return path;
    };
    ModalScript script({QStringLiteral("Accept")});
    m_window->onExportButtonPushed();
    QTRY_COMPARE(script.seen.size(), 1);
    QCOMPARE(script.seen.first(), QStringLiteral("A job is running"));
    QVERIFY(!QFile::exists(path));
}

void tst_JobControl::progressStop_parksTheHead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("park");
    // The two kinds park differently, one by a move to a given position and the other by a command
    // of its own. The text is matched as a prefix: "moveTo(950,0," leaves the arguments after the
    // position open.
    QTest::newRow("dunmore") << int(RecordingMachine::Dunmore) << "moveTo(950,0,";
    QTest::newRow("tolvar") << int(RecordingMachine::Tolvar) << "goToOrigin()";
}

void tst_JobControl::progressStop_parksTheHead()
{
    QFETCH(int, kind);
    QFETCH(QString, park);
    openWindow(RecordingMachine::Kind(kind), kind == RecordingMachine::Dunmore
                                                     ? MachineType::Dunmore
                                                     : MachineType::TolvarLaserCo2);
    m_window->onProgressStopButtonPushed();
    QVERIFY(m_machine.waitForCommand(QStringLiteral("processStop()")));
    // Parked only after the machine has had its second to stop.
    QCOMPARE(m_machine.count(park), 0);
    // The longer limit leaves room for the delay between the stop and the parking move.
    QVERIFY(m_machine.waitForCommand(park, 5000));
    const QStringList commands = m_machine.commands();
    // The recorded move has further arguments, so it is searched for by its beginning. The wait
    // above has made sure that there is one, so the iterator is valid.
    const auto parked = std::find_if(commands.begin(), commands.end(),
                                     [&](const QString &text) { return text.startsWith(park); });
    // Compares places in the log: the stop has to be recorded before the parking move.
    QVERIFY(commands.indexOf(QStringLiteral("processStop()")) < parked - commands.begin());
}

void tst_JobControl::pauseAndStop()
{
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    // Shown directly, so the pause button can be tried without starting a job.
    m_window->jobProgressDialog()->show();
    auto *pause = m_window->jobProgressDialog()->findChild<QPushButton *>(
            QStringLiteral("pauseButton"));
    QVERIFY(pause);
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(m_machine.waitForCommand(QStringLiteral("pause()")));
    // Resume is offered once the machine reports the job held, in a state it published after
    // it took the pause; one from before says nothing of it.
    QVERIFY(!pause->isEnabled());
    // This state does not count the pause among the commands taken, so it may date from before it:
    // the button keeps its checked look but stays disabled.
    m_window->machineFacade()->machineStateUpdated(stateWith(false, MachineState::Processing));
    QVERIFY(pause->isChecked());
    QVERIFY(!pause->isEnabled());
    // Now the job is reported held and one user command taken, which matches the single pause()
    // sent. With both in place, resume can be offered.
    MachineState held = stateWith(false, MachineState::Processing, true);
    held.setUserCommandsTaken(1);
    m_window->machineFacade()->machineStateUpdated(held);
    QTRY_VERIFY(pause->isEnabled());
    QVERIFY(pause->isChecked());
    // The same button, still checked, sends resume() this time.
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(m_machine.waitForCommand(QStringLiteral("resume()")));

    m_window->onStopButtonPushed();
    QVERIFY(m_machine.waitForCommand(QStringLiteral("processStop()")));
    // No end of the job is reported here, so the stop itself has to hide the dialog.
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::safetyStop_stopsAndWarns()
{
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    // The dialog is put up by hand, so that the test can see the safety stop take it down.
    m_window->jobProgressDialog()->show();
    ModalScript script({QStringLiteral("Accept")});
    // A report of the chiller off while processing makes the facade stop the job for safety.
    m_window->machineFacade()->machineStateUpdated(stateWith(true, MachineState::Processing));
    // The same warning as for a start with the chiller off, but here the job is already
    // processing, so a processStop() has to follow as well.
    QTRY_COMPARE(script.seen, QStringList{QStringLiteral("Safety warning")});
    QVERIFY(m_machine.waitForCommand(QStringLiteral("processStop()")));
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::failedJob_closesProgressAndSaysWhy()
{
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    m_window->jobProgressDialog()->show();
    ModalScript script({QStringLiteral("Accept")});
    // Emitted on the facade itself, so the window's reaction is tested without a machine that
    // really fails.
    emit m_window->machineFacade()->processFailed(JobEnd::alarm(2));
    QTRY_COMPARE(script.seen, QStringList{QStringLiteral("Processing has stopped")});
    QVERIFY(!m_window->jobProgressDialog()->isVisible());
}

void tst_JobControl::progress_staysUntilTheJobEnds_data()
{
    // The last progress report closes the dialog (start_confirmedSendsTheJobAndShowsProgress);
    // a job that ends without it, or whose machine goes before the job was reported running
    // (nothing else hides the dialog then), leaves it for the user to close.
    QTest::addColumn<QString>("end");
    QTest::newRow("finished-without-last-report") << "finished";
    QTest::newRow("machine-gone") << "gone";
}

// Starts a job through the real button, checks that the dialog cannot be dismissed while the job
// runs, ends the job in one of two ways that leave the dialog up, and checks that Escape then
// works.
void tst_JobControl::progress_staysUntilTheJobEnds()
{
    QFETCH(QString, end);
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    addItems(2);
    ProgressDialog *progress = m_window->jobProgressDialog();
    {
        // The script must be gone once the job is sent: the progress dialog is the next modal
        // window, and the script could answer it.
        ModalScript script({QStringLiteral("Start")});
        m_window->findChild<QPushButton *>(QStringLiteral("startButton"))->click();
        QVERIFY(m_machine.waitForCommand(QStringLiteral("processStart(")));
    }
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    // Neither Escape nor close() may dismiss the dialog while the job runs; close() returns false
    // when the dialog refuses the close event.
    QTest::keyClick(progress, Qt::Key_Escape);
    QVERIFY(!progress->close());
    QVERIFY(progress->isVisible());

    if (end == QLatin1String("gone")) {
        // The connection is dropped from the machine's end, and the facade learns of it only as
        // events are handled, hence the wait.
        m_machine.peer->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->machineFacade()->isConnected(), 10000);
    } else {
        MachineBehavior *behavior = m_machine.log->current();
        QVERIFY(behavior);
        // Set up before the signal is raised, so that it cannot be missed.
        QSignalSpy finished(m_window->machineFacade(), &Machine::processFinished);
        // Runs the emission in the thread the behaviour lives in, which need not be the test's.
        // The spy then waits for the facade to pass the signal on.
        QMetaObject::invokeMethod(behavior, [behavior] { emit behavior->processFinished(); });
        QVERIFY(finished.wait(5000));
    }
    // The end of the job leaves the dialog open; what changes is that the same Escape key now
    // closes it.
    QVERIFY(progress->isVisible());
    QTest::keyClick(progress, Qt::Key_Escape);
    QVERIFY(!progress->isVisible());
}

void tst_JobControl::areaTrace_movesAroundTheItems()
{
    openWindow(RecordingMachine::Tolvar, MachineType::TolvarLaserCo2);
    // Nothing to trace: no move.
    m_window->onAreaButtonPushed();
    addItems(2, QPointF(10, 20), 15);
    m_window->onAreaButtonPushed();
    QVERIFY(m_machine.waitForCommand(QStringLiteral("moveRect(")));
    // A single move for two pushes shows that the first one, made with no items, sent nothing.
    QCOMPARE(m_machine.count(QStringLiteral("moveRect(")), 1);
    const QString move = m_machine.commands().filter(QStringLiteral("moveRect(")).first();
    // The boxes start at x = 10 and x = 10 + 15 = 25 and are 10 wide and high, so together they
    // reach from 10 to 35 across and from 20 to 30 down: position 10,20 and size 25,10.
    QVERIFY2(move.startsWith(QStringLiteral("moveRect(10,20,25,10,")), qPrintable(move));
}

void tst_JobControl::preview_switchesToolAndBack_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("toolDuringPreview");
    // The select tool gives way to panning during the preview, while the zoom tool stays as it is.
    QTest::newRow("select") << int(MainWindow::SelectTool) << int(MainWindow::PanTool);
    QTest::newRow("zoom") << int(MainWindow::ZoomTool) << int(MainWindow::ZoomTool);
}

void tst_JobControl::preview_switchesToolAndBack()
{
    QFETCH(int, tool);
    QFETCH(int, toolDuringPreview);
    openWindowWithoutMachine();
    addItems(3);
    // The select row needs no push, as the window is expected to open with that tool.
    if (tool == MainWindow::ZoomTool)
        m_window->onZoomToolButtonPushed();
    auto *preview = m_window->findChild<QPushButton *>(QStringLiteral("previewButton"));
    QVERIFY(preview && preview->isEnabled());

    QTest::mouseClick(preview, Qt::LeftButton);
    QVERIFY(preview->isChecked());
    QVERIFY(m_window->gcodePreviewScene());
    // The view changes over to a scene of its own for the preview, leaving the canvas scene to be
    // put back afterwards.
    QCOMPARE(m_window->canvasView()->scene(), m_window->gcodePreviewScene());
    QVERIFY(!m_window->gcodePreviewScene()->items().isEmpty());
    QCOMPARE(m_window->canvasTool(), toolDuringPreview);
    // The menus and the side panel are locked while the preview is shown; the preview button
    // itself has to stay usable, as it is the way back.
    QVERIFY(!m_window->menuBar()->isEnabled());
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("sidePanelFrame"))->isEnabled());

    QTest::mouseClick(preview, Qt::LeftButton);
    // The preview scene is given up on leaving, not kept for the next time, so the accessor
    // returns null again.
    QVERIFY(!m_window->gcodePreviewScene());
    QCOMPARE(m_window->canvasView()->scene(), m_window->canvasScene());
    // The tool from before the preview has to return, including select, which the preview had
    // exchanged for panning.
    QCOMPARE(m_window->canvasTool(), tool);
    QVERIFY(m_window->menuBar()->isEnabled());
}

// The tests create real widgets, which need a full QApplication.
QTEST_MAIN(tst_JobControl)
#include "tst_jobcontrol.moc"
