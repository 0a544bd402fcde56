// The main window's side of a machine: the connection indicator and state line, the boxes a state
// report raises, the preferences applied to the window and the machine, and the head commands.
// Machines are found by the real discovery on pseudo-terminals or on a fake controller board;
// most behaviours record what the facade asks of them, one run uses a simulated first-generation
// machine that speaks the wire protocol.

#include "apptest.h"

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedgen1machine.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/projectcontroller.h>
#include <canvas/propertypalette.h>
#include <document/documentptr.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <mainwindow.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>
#include <ui_headpositionpalette.h>

#include <QAction>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalSpy>

#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>

namespace {

// The machine on the other end of the line, kept apart from MachineType, which is the model in the
// settings. A test passes both to Rig::start(), so the two can be made to disagree, as
// mismatchedModelWarnsAndOpensPreferences() does with a Pellam under Tolvar settings.
enum class Kind { TolvarMini, Nibbet, NibbetPro, Pellam, Dunmore, OrrinB };

// A window whose machine facade finds one machine of the given kind and gives it a behaviour
// that records every command.
struct Rig
{
    // The order of the fields matters. Members are destroyed from last to first, so the window
    // goes before the peer, the board, the port list and the log, and the settings home goes last
    // of all.
    AppTestHome home;
    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> board = std::make_shared<FakeControllerBoard>();
    SimulatedPeer peer;
    std::unique_ptr<MainWindow> window;
    // A plain pointer for the tests to reach the facade that start() hands to the window; Rig
    // itself never deletes it.
    Machine *machine = nullptr;

    // Settings of the given model, then the window; it waits for the machine to connect.
    bool start(Kind kind, MachineType model)
    {
        // Each failure here returns false instead of asserting, so callers have to wrap start() in
        // QVERIFY to stop the test at that point.
        if (!home.setUp() || !peer.isValid())
            return false;
        home.seedSettings();
        // The model has to be set before the window is built below, because the constructor
        // already works with the settings. It is set in memory only; nothing is saved here.
        UserSetting::instance->setMachineType(model);
        // The serial kinds are announced on the pseudo-terminal of the peer with a matching
        // greeting. The two controller kinds are attached to the fake board instead and leave the
        // port list empty. Both sources reach the discovery through ports.environment(board).
        switch (kind) {
        case Kind::TolvarMini:
            ports.add(peer.portName(),
                      SimulatedMachine::greetAsTolvar(peer, "TolvarLaserMini", "1.23"));
            break;
        case Kind::Nibbet:
            ports.add(peer.portName(), SimulatedMachine::greetAsNibbet(peer, "1.5.2", "1.5.2"));
            break;
        case Kind::NibbetPro:
            ports.add(peer.portName(), SimulatedMachine::greetAsNibbetPro(peer, "1.5.2", "1.5.2"));
            break;
        case Kind::Pellam:
            ports.add(peer.portName(), SimulatedMachine::greetAsPellam(peer, "1.5.2"));
            break;
        case Kind::Dunmore:
            board->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
            break;
        case Kind::OrrinB:
            board->attach({8, 650.0, 450.0, 0.0, "RX-V1.4.2"});
            break;
        }
        // The factory shares the log with the rig, so every behaviour that the facade creates,
        // also one created after a reconnection, writes where the helpers below read.
        machine = new Machine(RecordingBehavior::factory(log), ports.environment(board));
        window = std::make_unique<MainWindow>(nullptr, machine);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        // Waiting runs the event loop, which the discovery and the window need to make progress.
        // After ten seconds without a connection the result is false.
        return QTest::qWaitFor([this] { return machine->isConnected(); }, 10000);
    }

    // findChild() returns null when no child has both this object name and this type, so the name
    // must be the one from the form and T must fit the widget.
    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    QString label(const char *name) const { return child<QLabel>(name)->text(); }

    // What the behaviour has been asked so far, its start and its polling left out.
    QStringList commands() const
    {
        // The number of behaviours created so far picks the behaviour to read. It is looked up on
        // each call and not remembered from the start, so the answer depends on when the helper is
        // called.
        QStringList texts = log->texts(log->createdCount());
        // startLoop() takes no arguments and is compared whole; the other two carry arguments and
        // are matched by their beginning. Left in, the repeated polling would make the list grow
        // without any action by the test.
        texts.removeIf([](const QString &text) {
            return text == QLatin1String("startLoop()") || text.startsWith(u"connectionCheck")
                   || text.startsWith(u"setCommunicationConfig");
        });
        return texts;
    }

    // Waits until the behaviour has been asked `text`, which crosses to the connection thread.
    bool waitForCommand(const QString &text) const
    {
        // The search covers everything since the connection, so it is satisfied by an earlier
        // command with the same text. To wait for a repetition, call clearLog() first and use
        // waitForCommandSinceClear().
        return QTest::qWaitFor([&] { return commands().contains(text); }, 5000);
    }

    // Nothing is erased from the log; only its present length is remembered. With 7 texts at this
    // moment and 9 later, commandsSinceClear() returns the last two.
    void clearLog() const { m_seen = log->texts(log->createdCount()).size(); }
    // This works on the unfiltered list, since m_seen was counted on that one. The position would
    // be wrong in the shorter list from commands(), and polling entries can therefore appear in
    // the result.
    QStringList commandsSinceClear() const { return log->texts(log->createdCount()).mid(m_seen); }
    bool waitForCommandSinceClear(const QString &text) const
    {
        return QTest::qWaitFor([&] { return commandsSinceClear().contains(text); }, 5000);
    }

    // Commands go out queued: after a round trip through the connection thread every earlier
    // one has arrived.
    bool settle() const
    {
        // Switching the fan off serves as the marker at the end of the queue. The wait only looks
        // behind the last clearLog(), so a second settle() without a clearLog() in between would
        // find the old marker and return at once.
        machine->runExhaustFan(false);
        return waitForCommandSinceClear(QStringLiteral("runExhaustFan(0)"));
    }

    // Hands the window a complete report as if the machine had sent it, with the port open and the
    // process state left at its default. Callers check the widgets straight after the call. If the
    // report raises a modal box, the call returns only once that box has been answered, so
    // something must be armed to answer it.
    void inject(const GrblControlState &control, ConnectionError error = ConnectionError::NoError,
                bool authorization = false, bool capturing = false) const
    {
        MachineState state;
        state.setMachineState(control);
        state.setPortState(MachineState::Open);
        state.setConnectionError(error);
        state.setAuthorizationRequired(authorization);
        state.setCapturing(capturing);
        machine->machineStateUpdated(state);
    }

    // The cable is pulled: the port goes dead and leaves the list.
    void unplug()
    {
        // The list is emptied before the port dies, so that a search started by the loss cannot
        // find the same port again. Only machines on the peer are unplugged this way; the board is
        // not touched.
        ports.clear();
        peer.hangUp();
    }

    // The third argument of the expected moveTo texts. It is read from the settings so that the
    // tests do not depend on a particular default speed.
    QString speed() const { return QString::number(UserSetting::instance->maintenanceSeekSpeed()); }

    // Mutable because clearLog() is const like the other helpers; it is a bookmark in the log and
    // no part of the state of the rig.
    mutable qsizetype m_seen = 0;
};

// Builds a report from short words. Each word is looked up on its own, so the order of the list
// has no effect, an empty list clears all the flags, and a misspelt word sets nothing without any
// notice.
GrblControlState controlState(const QStringList &flags, const QString &machineName = {})
{
    GrblControlState control;
    control.machineName = machineName;
    control.chillerOff = flags.contains(QLatin1String("chiller"));
    control.chillerOffWarning = flags.contains(QLatin1String("chillerWarning"));
    control.badWaterTemperature = flags.contains(QLatin1String("water"));
    control.doorOpen = flags.contains(QLatin1String("door"));
    control.drawerOpen = flags.contains(QLatin1String("drawer"));
    control.limitHit = flags.contains(QLatin1String("limit"));
    control.bufferOverflow = flags.contains(QLatin1String("overflow"));
    control.transmissionError = flags.contains(QLatin1String("transmission"));
    control.powerOff = flags.contains(QLatin1String("power"));
    // This flag belongs to the control state and adds a text to the state line. It is separate
    // from ConnectionError::NoResponse, which inject() takes as its own argument and which raises
    // the communication box.
    control.noResponse = flags.contains(QLatin1String("silent"));
    return control;
}

// Rejects every modal box that comes while it lives and counts them.
struct ModalRejecter
{
    ModalRejecter() { arm(); }
    int count = 0;
    // Holds the text of each box as modalText() gives it, in the order in which the boxes came.
    QStringList titles;

private:
    // One call of answerNextModal() deals with one box, so the handler arms itself again at its
    // end. It does so after the rejection, when the box just handled is already closed. A modal
    // widget that is not a QDialog is counted but stays open.
    void arm()
    {
        answerNextModal(&context, [this](QWidget *box) {
            ++count;
            titles << modalText(box);
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->reject();
            arm();
        });
    }
    // The context of the pending wait. It is declared last and therefore destroyed first, before
    // the count and the titles that the handler writes to.
    QObject context;
};

} // namespace

// There is no init slot and no shared member: each test builds its own Rig or window and can run
// alone. UserSetting::instance is common to the whole process, so every test first sets up a fresh
// home and seeds the settings.
class tst_MachineConnection : public QObject
{
    Q_OBJECT

private slots:
    void connectionIndicatorFollowsTheMachine();
    void lostJobBoxShowsTheMachineGoneAndItsReturn();
    void mismatchedModelWarnsAndOpensPreferences();
    void stateTexts_data();
    void stateTexts();
    void drawerWarningOncePerOpening();
    void communicationErrorBoxComesAndGoes();
    void captureAndScanFollowTheLid_data();
    void captureAndScanFollowTheLid();
    void commandsPerModel_data();
    void commandsPerModel();
    void generationSettingsFollowTheModel_data();
    void generationSettingsFollowTheModel();
    void documentTakesTheLimitsOfTheModel();
    void rotaryConfigurationSwitchesToSend_data();
    void rotaryConfigurationSwitchesToSend();
    void preferencesOpenWithoutMachine();

    void originReturnsTheHead();
    void positionCheckMovesTheHeadWithTheMarker();
    void positionCheckOnKestroMachines_data();
    void positionCheckOnKestroMachines();
    void positionCheckNeedsAMachine();
    void userOriginSetAndReset();
    void userOriginCancelledChangesNothing();
    void disconnectionLeavesUserOriginMode();

    void simulatedMachineReportsFootSwitchAndTakesOrigin();
};

void tst_MachineConnection::connectionIndicatorFollowsTheMachine()
{
    Rig rig;
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    QCOMPARE(rig.label("machineNameLabel"), QStringLiteral("Connected"));
    QCOMPARE(rig.child<QLabel>("connectionColorLabel")->styleSheet(),
             QStringLiteral("background-color:green"));
    QCOMPARE(rig.child<QLabel>("machineNameLabel")->palette().color(QPalette::Text),
             QColor(Qt::gray));
    // The connection hands the machine the settings of the window.
    const UserSetting *settings = UserSetting::instance;
    // The commands arrive from another thread after isConnected() is already true, so they are
    // waited for and not compared at once. The expected texts are made from the current settings,
    // not from fixed numbers.
    QVERIFY(rig.waitForCommand(QStringLiteral("setDriverPower(%1,%2)")
                                       .arg(settings->driverPowerX())
                                       .arg(settings->driverPowerY())));
    QVERIFY(rig.waitForCommand(QStringLiteral("setAutoInterval(%1,%2,%3)")
                                       .arg(settings->autoIntervalEnabled())
                                       .arg(settings->autoIntervalRunTime())
                                       .arg(settings->autoIntervalPauseTime())));

    // Puts a text on the state line, so that finding it empty after the unplugging proves that it
    // was cleared and had not merely never been filled.
    rig.inject(controlState({QStringLiteral("limit")}));
    QCOMPARE(rig.label("machineStateLabel"), QStringLiteral("limit switch error"));

    rig.unplug();
    // Only the name label is waited for. The checks after it run at once, so the colour, the state
    // line and the actions must have changed by the time the label does.
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("machineNameLabel"), QStringLiteral("No Connection"), 5000);
    QCOMPARE(rig.child<QLabel>("connectionColorLabel")->styleSheet(),
             QStringLiteral("background-color:red"));
    QCOMPARE(rig.child<QLabel>("machineNameLabel")->palette().color(QPalette::Text),
             QColor(Qt::red));
    QVERIFY(rig.label("machineStateLabel").isEmpty());
    // Without a machine no setting entry of a machine family can be used.
    QVERIFY(!rig.child<QAction>("actionNibbetLaser")->isEnabled());
}

void tst_MachineConnection::lostJobBoxShowsTheMachineGoneAndItsReturn()
{
    // The machine plugged in again below; it outlives the rig, whose discovery lists its port.
    SimulatedPeer again;
    Rig rig;
    QVERIFY(rig.start(Kind::Pellam, MachineType::Pellam));
    GrblControlState control;
    // Built by hand because inject() does not set a process state. It is the Processing state that
    // turns the loss of the port into a lost job and so brings up the box.
    MachineState running;
    running.setMachineState(control);
    running.setPortState(MachineState::Open);
    running.setProcessState(MachineState::Processing);
    rig.machine->machineStateUpdated(running);

    // The box about the lost job waits for the user; meanwhile the machine is plugged in again.
    QVERIFY(again.isValid());
    QString headerDuringBox;
    bool foundAgainDuringBox = false;
    QObject context;
    // Armed before the cable is pulled, since the box blocks the code that raises it. The handler
    // runs while the box is still open and writes to locals of the test, which stay alive until
    // the test ends.
    answerNextModal(&context, [&](QWidget *box) {
        headerDuringBox = rig.label("machineNameLabel");
        // unplug() has emptied the list and hung up the first peer, so the returning machine needs
        // a second pseudo-terminal, with the same greeting as before.
        rig.ports.add(again.portName(), SimulatedMachine::greetAsPellam(again, "1.5.2"));
        // Waiting inside the handler keeps the box open during the reconnection. The test passes
        // only if the discovery and the connection go on under an unanswered box.
        foundAgainDuringBox = QTest::qWaitFor([&] { return rig.machine->isConnected(); }, 10000);
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->accept();
    });
    rig.unplug();

    // The limit is longer than the ten seconds that the wait inside the handler may take, so a
    // slow reconnection is not reported too early.
    QTRY_VERIFY_WITH_TIMEOUT(foundAgainDuringBox, 15000);
    QCOMPARE(headerDuringBox, QStringLiteral("No Connection"));
    // Accepting the box undoes nothing of the new connection.
    QTest::qWait(200);
    // The pause before this gives any clean-up that runs after the box has been accepted the time
    // to do harm, which would show here as a lost connection.
    QVERIFY(rig.machine->isConnected());
    QCOMPARE(rig.label("machineNameLabel"), QStringLiteral("Connected"));
}

void tst_MachineConnection::mismatchedModelWarnsAndOpensPreferences()
{
    // The warning runs while the window is being built: answer it from the start.
    QStringList seen;
    QObject context;
    // This answers a single box. A second warning would stay unanswered, and the list compared
    // below must hold exactly one text.
    answerNextModal(&context, [&](QWidget *box) {
        seen << modalText(box);
        QVERIFY(clickButton(box, QStringLiteral("OK")));
    });
    Rig rig;
    // A Pellam is on the port while the settings name the diode model. start() still succeeds,
    // since the mismatch is only a warning and does not keep the machine from connecting.
    QVERIFY(rig.start(Kind::Pellam, MachineType::TolvarLaserMini));
    QTRY_COMPARE(seen, QStringList{QStringLiteral(
                               "The machine connected does not match the one located in your "
                               "settings.")});
    // The preferences come up after the warning has been answered, hence the wait. They are open
    // without blocking the test, which goes on to check the header under them.
    QTRY_VERIFY(rig.window->preferencesDialog()->isVisible());
    QTRY_COMPARE(rig.label("machineNameLabel"), QStringLiteral("Connected"));
    // Closed by hand so that the dialog is not still open when the rig and its window are
    // destroyed.
    rig.window->preferencesDialog()->reject();
}

void tst_MachineConnection::stateTexts_data()
{
    // The words for controlState(). The last column, text, is the exact content expected on the
    // state line.
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("machineName");
    QTest::addColumn<bool>("authorization");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << QStringList() << "Pellam" << false << "";
    QTest::newRow("chiller off") << QStringList{"chiller"} << "Pellam" << false << "chiller is off";
    QTest::newRow("chiller warning")
            << QStringList{"chillerWarning"} << "Pellam" << false << "chiller is off";
    // The words are listed in the reverse of the expected order, which shows that the order of the
    // line is fixed by the window: from the chiller to the power, with a slash between the parts.
    QTest::newRow("every flag in order")
            << QStringList{"power",  "transmission", "overflow", "limit",
                           "drawer", "door",         "water",    "chiller"}
            << "Pellam" << false
            << "chiller is off / water temperature warning / door is open / drawer is open / "
               "limit switch error / buffer overflow / transmission error / power off";
    // The missing answer is added behind the other texts and does not replace them.
    QTest::newRow("silent machine") << QStringList{"silent", "limit"} << "Pellam" << false
                                    << "limit switch error / machine does not respond";
    // The same door flag reads as a foot switch error when the report names this model. The next
    // row differs only in the case of the letters and gets the ordinary door text.
    QTest::newRow("foot switch on the diode model")
            << QStringList{"door"} << "TolvarLaserMini" << false << "foot switch error";
    QTest::newRow("model word compared exactly")
            << QStringList{"door"} << "tolvarlasermini" << false << "door is open";
    // With an authorization pending, the texts of the two flags are dropped altogether and not
    // appended.
    QTest::newRow("authorization wins")
            << QStringList{"chiller", "door"} << "Pellam" << true << "Authorization Required";
}

void tst_MachineConnection::stateTexts()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, machineName);
    QFETCH(bool, authorization);
    QFETCH(QString, text);

    Rig rig;
    // Every row uses the same connected machine and model. The name compared is the one inside the
    // report, which is why a report from "Pellam" gives the door text here although the settings
    // name the diode model.
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    // The row with every flag opens the drawer too, which raises a modal warning. Without this
    // object inject() would not return in that row.
    ModalRejecter drawerBoxes;
    rig.inject(controlState(flags, machineName), ConnectionError::NoError, authorization);
    QCOMPARE(rig.label("machineStateLabel"), text);
}

void tst_MachineConnection::drawerWarningOncePerOpening()
{
    Rig rig;
    QVERIFY(rig.start(Kind::Nibbet, MachineType::NibbetLaser));
    // Counts each time the warning box is closed. Together with the count of the rejecter at the
    // end it shows that the boxes seen were the drawer warning and nothing else.
    QSignalSpy shown(rig.window->drawerWarningBox(), &QDialog::finished);
    ModalRejecter boxes;
    const QStringList open{QStringLiteral("drawer")};

    // The warning runs inside this call and is rejected there, so the count can be read without
    // waiting. The four reports open, open, closed, open give the counts 1, 1, 1, 2.
    rig.inject(controlState(open));
    QCOMPARE(shown.count(), 1);
    rig.inject(controlState(open));
    QCOMPARE(shown.count(), 1);
    // A report with the drawer closed raises nothing itself, but it allows the warning again.
    // Without it the last report would count as the same opening.
    rig.inject(controlState({}));
    QCOMPARE(shown.count(), 1);
    rig.inject(controlState(open));
    QCOMPARE(shown.count(), 2);
    QCOMPARE(boxes.count, 2);
}

void tst_MachineConnection::communicationErrorBoxComesAndGoes()
{
    Rig rig;
    QVERIFY(rig.start(Kind::Pellam, MachineType::Pellam));
    // The box exists before any error, and the same object is shown and hidden throughout, so one
    // pointer is enough for the whole test.
    QDialog *box = rig.window->communicationErrorBox();
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    QCOMPARE(modalText(box), QStringLiteral("Communication error was detected"));

    rig.inject(controlState({}), ConnectionError::NoResponse);
    QVERIFY(box->isVisible());
    // Shown, never run: the window goes on taking reports under it.
    QVERIFY(!box->isModal());
    // A repeated error leaves the box open. The first report without a connection error, which is
    // the default of inject(), takes it away again without any click.
    rig.inject(controlState({}), ConnectionError::NoResponse);
    QVERIFY(box->isVisible());
    rig.inject(controlState({}));
    QVERIFY(!box->isVisible());
}

void tst_MachineConnection::captureAndScanFollowTheLid_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<MachineType>("model");
    QTest::addColumn<bool>("door");
    QTest::addColumn<bool>("capturing");
    // Whether the capture button, the scan button and the scan action are all usable after the
    // report; the three always have to agree.
    QTest::addColumn<bool>("enabled");

    QTest::newRow("engraver, lid open")
            << Kind::Nibbet << MachineType::NibbetLaser << true << false << true;
    QTest::newRow("engraver, lid closed")
            << Kind::Nibbet << MachineType::NibbetLaser << false << false << false;
    // The lid is open in this row as well, so it is the running capture alone that blocks the
    // commands.
    QTest::newRow("engraver, capturing")
            << Kind::Nibbet << MachineType::NibbetLaser << true << true << false;
    QTest::newRow("orrin, lid open")
            << Kind::OrrinB << MachineType::OrrinB << true << false << true;
    // An open lid is not enough: this model has no capture or scan, so the report must leave the
    // commands disabled.
    QTest::newRow("pellam, lid open")
            << Kind::Pellam << MachineType::Pellam << true << false << false;
}

void tst_MachineConnection::captureAndScanFollowTheLid()
{
    QFETCH(Kind, kind);
    QFETCH(MachineType, model);
    QFETCH(bool, door);
    QFETCH(bool, capturing);
    QFETCH(bool, enabled);

    Rig rig;
    QVERIFY(rig.start(kind, model));
    auto *capture = rig.child<QPushButton>("captureButton");
    auto *scan = rig.window->itemList()->addMenuPanel()->findChild<QPushButton *>(
            QStringLiteral("fromScanButton"));
    QVERIFY(scan);
    // The machine is connected, but no report of an open lid has come yet. A connection by itself
    // must not enable the button.
    QVERIFY(!capture->isEnabled());

    rig.inject(controlState(door ? QStringList{QStringLiteral("door")} : QStringList()),
               ConnectionError::NoError, false, capturing);
    QCOMPARE(capture->isEnabled(), enabled);
    QCOMPARE(scan->isEnabled(), enabled);
    QCOMPARE(rig.child<QAction>("actionFromScan")->isEnabled(), enabled);

    // Closing the lid takes them away again.
    rig.inject(controlState({}));
    QVERIFY(!capture->isEnabled());
    QVERIFY(!scan->isEnabled());
}

void tst_MachineConnection::commandsPerModel_data()
{
    QTest::addColumn<MachineType>("model");
    QTest::addColumn<bool>("scan");
    // Names those of the six checked actions that must be shown. The test also requires the ones
    // left out to be hidden, so an empty list means none of them is visible.
    QTest::addColumn<QStringList>("visible");
    // An empty text means that the caption is not checked, since the action is hidden for those
    // models.
    QTest::addColumn<QString>("orrinText");

    const QStringList kestro{"actionOrrinSeries", "actionExportProcessFile",
                             "actionSendProcessFile", "actionCameraSetting"};
    QTest::newRow("tolvar diode") << MachineType::TolvarLaserMini << false << QStringList() << "";
    QTest::newRow("tolvar ds") << MachineType::TolvarLaserDS << false << QStringList() << "";
    QTest::newRow("nibbet") << MachineType::NibbetLaser << true << QStringList{"actionNibbetLaser"}
                            << "";
    QTest::newRow("nibbet pro") << MachineType::NibbetLaserPro << true
                                << QStringList{"actionNibbetLaser"} << "";
    QTest::newRow("pellam") << MachineType::Pellam << false << QStringList() << "";
    QTest::newRow("dunmore") << MachineType::Dunmore << false
                             << QStringList{"actionDunmore", "actionExportProcessFile",
                                            "actionSendProcessFile"}
                             << "";
    QTest::newRow("orrin a") << MachineType::OrrinA << true << kestro << "OrrinE...";
    // The captions do not follow the model letters one to one: b and c share a caption, while a
    // and d have their own.
    QTest::newRow("orrin b") << MachineType::OrrinB << true << kestro << "OrrinB...";
    QTest::newRow("orrin c") << MachineType::OrrinC << true << kestro << "OrrinB...";
    QTest::newRow("orrin d") << MachineType::OrrinD << true << kestro << "OrrinF...";
}

void tst_MachineConnection::commandsPerModel()
{
    QFETCH(MachineType, model);
    QFETCH(bool, scan);
    QFETCH(QStringList, visible);
    QFETCH(QString, orrinText);

    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    // No machine ever connects to this window, so what is visible here depends on the model in the
    // settings alone.
    MainWindow window(nullptr, quietMachine());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Saving announces the change, as the preferences dialog does.
    UserSetting::instance->setMachineType(model);
    QVERIFY(UserSetting::instance->save());

    for (const char *name :
         {"actionNibbetLaser", "actionDunmore", "actionOrrinSeries", "actionExportProcessFile",
          "actionSendProcessFile", "actionCameraSetting"}) {
        auto *action = window.findChild<QAction *>(QLatin1String(name));
        // Both directions are checked: an action in the list must be visible and one outside it
        // hidden, so a command left over from another model is caught too.
        QCOMPARE_EQ(action->isVisible(), visible.contains(QLatin1String(name)));
    }
    auto *orrin = window.findChild<QAction *>(QStringLiteral("actionOrrinSeries"));
    if (!orrinText.isEmpty())
        QCOMPARE(orrin->text(), orrinText);

    auto *capture = window.findChild<QPushButton *>(QStringLiteral("captureButton"));
    auto *scanButton = window.itemList()->addMenuPanel()->findChild<QPushButton *>(
            QStringLiteral("fromScanButton"));
    auto *fromScan = window.findChild<QAction *>(QStringLiteral("actionFromScan"));
    QCOMPARE(capture->isVisible(), scan);
    // isVisible() is also false when a parent widget is hidden, and this button sits in a menu
    // panel that may be closed. isHidden() looks only at whether the button itself was hidden.
    QCOMPARE(scanButton->isHidden(), !scan);
    QCOMPARE(fromScan->isVisible(), scan);
    // Shown, but waiting for a machine whose lid is open.
    QVERIFY(!capture->isEnabled());
    QVERIFY(!fromScan->isEnabled());
    // The enabled state of the scan button is checked only for models that show it; for the others
    // nothing is required.
    if (scan)
        QVERIFY(!scanButton->isEnabled());
}

void tst_MachineConnection::generationSettingsFollowTheModel_data()
{
    QTest::addColumn<MachineType>("model");
    QTest::addColumn<int>("version");

    QTest::newRow("tolvar diode") << MachineType::TolvarLaserMini << int(GCode::Gen1);
    QTest::newRow("tolvar co2") << MachineType::TolvarLaserCo2 << int(GCode::Gen1);
    // The border between the generations runs inside this family: the plain model gets Gen1 and
    // the Pro model Gen2.
    QTest::newRow("nibbet") << MachineType::NibbetLaser << int(GCode::Gen1);
    QTest::newRow("nibbet pro") << MachineType::NibbetLaserPro << int(GCode::Gen2);
    QTest::newRow("pellam") << MachineType::Pellam << int(GCode::Gen2);
    QTest::newRow("dunmore") << MachineType::Dunmore << int(GCode::Kestro);
    QTest::newRow("orrin a") << MachineType::OrrinA << int(GCode::Kestro);
    QTest::newRow("orrin d") << MachineType::OrrinD << int(GCode::Kestro);
}

void tst_MachineConnection::generationSettingsFollowTheModel()
{
    QFETCH(MachineType, model);
    QFETCH(int, version);

    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    MainWindow window(nullptr, quietMachine());

    UserSetting *settings = UserSetting::instance;
    settings->setMachineType(model);
    // The two speeds differ from each other, so a mix-up of the seek speeds would show in the
    // comparisons below.
    settings->setDefaultModeSeekSpeed(1234);
    settings->setMaintenanceSeekSpeed(2345);
    // Inverting the present value guarantees a real change, whatever the seeded settings contain.
    settings->setUseSubpathIteration(!settings->useSubpathIteration());
    settings->setGridLineSpacing(25.0);
    settings->setDisplayCanvasGrid(true);
    QVERIFY(settings->save());

    // The results are compared with what the settings return and not with the numbers written
    // above, so the test still holds if a setter adjusts a value to the model.
    const GCodeConfig &config = window.generationConfig();
    QCOMPARE(int(config.version()), version);
    QCOMPARE(config.defaultModeSeekSpeed(), settings->defaultModeSeekSpeed());
    QCOMPARE(config.maintenanceSeekSpeed(), settings->maintenanceSeekSpeed());
    QCOMPARE(config.useSubpathIteration(), settings->useSubpathIteration());
    QCOMPARE(config.seekMode(), settings->seekMode());

    // The canvas takes the grid and the work area the model leaves.
    const QSize area = settings->activeWorkArea();
    QCOMPARE(window.canvasScene()->canvasGrid()->workArea(),
             QRectF(0, 0, area.width(), area.height()));
    QCOMPARE(window.canvasView()->baseViewportSize(), QSizeF(area));
}

void tst_MachineConnection::documentTakesTheLimitsOfTheModel()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    // The fastest model first, so that the item keeps a speed the slowest cannot run; both of
    // the serial models, which hatch in every direction.
    QList<MachineType> models;
    // The loop walks over the numeric values of the enumeration. It relies on the serial models
    // lying between these two without gaps or foreign entries, so a model added in this range is
    // included by itself.
    for (int model = int(MachineType::TolvarLaserMini); model <= int(MachineType::Pellam); ++model)
        models << MachineType(model);
    // Sorted by falling speed, so the first is the fastest and the last the slowest. The order
    // among equally fast models is not fixed, and nothing below depends on it.
    std::sort(models.begin(), models.end(), [](MachineType a, MachineType b) {
        return MachineInfo::getMaxSpeed(a) > MachineInfo::getMaxSpeed(b);
    });
    const MachineType fastest = models.first();
    const MachineType slowest = models.last();
    // Guards the purpose of the test: if all the models had the same limit, the switch below would
    // change nothing and prove nothing.
    QVERIFY(MachineInfo::getMaxSpeed(fastest) > MachineInfo::getMaxSpeed(slowest));
    UserSetting::instance->setMachineType(fastest);
    QVERIFY(UserSetting::instance->save());
    MainWindow window(nullptr, quietMachine());

    QPainterPath line;
    line.lineTo(10, 10);
    const int speed = MachineInfo::getMaxSpeed(fastest);
    // The item starts exactly at the limit of the fastest model and with a vertical hatch, so each
    // of the two later model changes has one value that it must correct.
    SymbolPtr symbol = SymbolPtr::create(
            new VectorStrokeImageData(QList<QPainterPath>{line}, Qt::black),
            new LaserParameter(speed, 50, 1, 254, Hatch(Hatch::Vertical, 0.2), Blow()),
            QStringLiteral("line"));
    window.contentFlows()->loadImage(QList<SymbolPtr>{symbol});
    QCOMPARE(window.currentProject()->symbols().size(), 1);
    LaserParameter *parameter = symbol->laserParameter();
    QCOMPARE(parameter->speed(), speed);
    // Counted after the loading, which may add a step of its own. The same count at the end shows
    // that fitting the values to a model is not an undoable edit.
    const int undoSteps = window.undoStackForTests()->count();

    UserSetting::instance->setMachineType(slowest);
    QVERIFY(UserSetting::instance->save());
    // The speed is cut to the new maximum. The hatch is left alone, since the slowest model here
    // is still one of the serial ones.
    QCOMPARE(parameter->speed(), MachineInfo::getMaxSpeed(slowest));
    QCOMPARE(parameter->hatch().pattern(), Hatch::Vertical);

    // A Kestro machine cannot hatch vertically: the pattern turns, the pitch stays.
    UserSetting::instance->setMachineType(MachineType::Dunmore);
    QVERIFY(UserSetting::instance->save());
    QCOMPARE(parameter->hatch().pattern(), Hatch::Horizontal);
    QCOMPARE(parameter->hatch().pitch(), 0.2);
    QCOMPARE(window.undoStackForTests()->count(), undoSteps);
    // Marks the present state of the undo stack as clean, so the loaded document does not count as
    // modified when the window goes away.
    window.undoStackForTests()->setClean();
}

void tst_MachineConnection::rotaryConfigurationSwitchesToSend_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<MachineType>("model");
    // True when the control pages have to switch to page 1 as soon as the machine reports a rotary
    // unit.
    QTest::addColumn<bool>("follows");

    QTest::newRow("dunmore") << Kind::Dunmore << MachineType::Dunmore << true;
    QTest::newRow("orrin") << Kind::OrrinB << MachineType::OrrinB << true;
    QTest::newRow("pellam keeps its start page") << Kind::Pellam << MachineType::Pellam << false;
}

void tst_MachineConnection::rotaryConfigurationSwitchesToSend()
{
    QFETCH(Kind, kind);
    QFETCH(MachineType, model);
    QFETCH(bool, follows);

    Rig rig;
    QVERIFY(rig.start(kind, model));
    auto *pages = rig.child<QStackedWidget>("controlStackedWidget");
    // Every row starts on page 0, so a switch to page 1 can only come from the configuration
    // passed in below.
    QCOMPARE(pages->currentIndex(), 0);

    MachineConfig rotary;
    rotary.setEnableRotate(true);
    rig.machine->machineConfigUpdated(rotary);
    QCOMPARE(pages->currentIndex(), follows ? 1 : 0);
    // A default configuration has the rotary unit off, and the window must return to page 0. For
    // the Pellam row both checks expect 0, since its page never moves.
    rig.machine->machineConfigUpdated(MachineConfig());
    QCOMPARE(pages->currentIndex(), 0);
}

void tst_MachineConnection::preferencesOpenWithoutMachine()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    MainWindow window(nullptr, quietMachine());
    auto *action = window.findChild<QAction *>(QStringLiteral("actionUserSetting"));
    QVERIFY(action->isEnabled());

    QSignalSpy updates(UserSetting::instance, &UserSetting::update);
    {
        // The trigger blocks until the dialog closes, so the script has to exist beforehand. The
        // braces end it before the second script is armed, and missing stays empty only if the
        // button was found.
        ModalScript script({QStringLiteral("Cancel")});
        action->trigger();
        QCOMPARE(script.seen.size(), 1);
        QVERIFY(script.missing.isEmpty());
    }
    {
        ModalScript script({QStringLiteral("OK")});
        action->trigger();
        QCOMPARE(script.seen.size(), 1);
        QVERIFY(script.missing.isEmpty());
    }
    // Both ends go back to the file: Cancel reads it again, OK writes it.
    QCOMPARE(updates.count(), 2);
}

// ---- head commands ----------------------------------------------------------------------------

void tst_MachineConnection::originReturnsTheHead()
{
    Rig rig;
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    // The connection sends commands of its own. They must have arrived before clearLog(), or late
    // ones would be taken for an effect of the test.
    QVERIFY(rig.settle());
    rig.clearLog();
    rig.child<QToolButton>("originButton")->click();
    rig.child<QAction>("actionGoToOrigin")->trigger();
    QVERIFY(rig.settle());
    // The button and the menu entry must each send the command once. The exact count is reliable
    // because settle() has waited for everything queued before it.
    QCOMPARE(rig.commandsSinceClear().count(QStringLiteral("goToOrigin()")), 2);
}

void tst_MachineConnection::positionCheckMovesTheHeadWithTheMarker()
{
    Rig rig;
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    QVERIFY(rig.settle());
    rig.clearLog();
    auto *button = rig.child<QToolButton>("positionButton");
    auto *pages = rig.child<QStackedWidget>("propertyStackedWidget");
    auto *palette = rig.window->headPositionPaletteWidget();
    QVERIFY(palette);
    QCOMPARE(pages->currentIndex(), 0);

    button->click();
    QVERIFY(rig.window->isPositionCheckMode());
    QVERIFY(button->isChecked());
    QCOMPARE(pages->currentIndex(), 1);
    GraphicsLaserHeadItem *marker = rig.window->laserHeadMarker();
    QVERIFY(marker);
    QCOMPARE(marker->scene(), rig.window->canvasScene());
    QCOMPARE(palette->laserHeadItem(), marker);
    // No user origin is set, so the marker starts at the origin of the machine.
    QCOMPARE(marker->pos(), QPointF(0, 0));
    QVERIFY(!rig.child<QWidget>("startButton")->isEnabled());
    QVERIFY(!rig.child<QWidget>("sidePanelFrame")->isEnabled());
    QVERIFY(rig.child<QWidget>("frameTools")->isEnabled());
    // Turning it on again changes nothing.
    rig.window->setPositionCheckMode(true);
    // The same pointer proves that the second call did not replace the marker with a new one.
    QCOMPARE(rig.window->laserHeadMarker(), marker);

    // Moving the marker goes two ways: the head is sent to the point, and the palette shows the
    // same coordinates.
    marker->updatePosition(QPointF(10, 20));
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("moveTo(10,20,%1)").arg(rig.speed())));
    QCOMPARE(palette->form()->spinBoxX->value(), 10.0);
    // Outside the work area the head stays where it is.
    emit marker->positionUpdated(QPointF(-5, 20));
    emit marker->positionUpdated(QPointF(10, 100000));
    QVERIFY(rig.settle());
    // The one move left is the earlier one to 10, 20. Only after settle() can the absence of
    // others be asserted, because commands go out queued.
    QCOMPARE(rig.commandsSinceClear().filter(QStringLiteral("moveTo")).size(), 1);

    // The origin command puts the marker at the origin too.
    rig.child<QToolButton>("originButton")->click();
    QCOMPARE(marker->pos(), QPointF(0, 0));

    // Cleared before the check is ended, so that the parking move can be told from the moves made
    // during it.
    rig.clearLog();
    button->click();
    QVERIFY(!rig.window->isPositionCheckMode());
    QVERIFY(!rig.window->laserHeadMarker());
    QVERIFY(!palette->laserHeadItem());
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(rig.child<QWidget>("sidePanelFrame")->isEnabled());
    // Parked at the origin.
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("moveTo(0,0,%1)").arg(rig.speed())));
    rig.window->setPositionCheckMode(false);
    QVERIFY(rig.settle());
    // Switching off a mode that is already off must not park the head again, so there is still
    // only the one move.
    QCOMPARE(rig.commandsSinceClear().filter(QStringLiteral("moveTo")).size(), 1);
}

void tst_MachineConnection::positionCheckOnKestroMachines_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<MachineType>("model");
    // The corner where the marker starts, to which the origin command returns it and where the
    // head is parked at the end: x is 950 for the Dunmore and 0 for the Orrin.
    QTest::addColumn<QPointF>("corner");

    QTest::newRow("dunmore") << Kind::Dunmore << MachineType::Dunmore << QPointF(950, 0);
    QTest::newRow("orrin") << Kind::OrrinB << MachineType::OrrinB << QPointF(0, 0);
}

void tst_MachineConnection::positionCheckOnKestroMachines()
{
    QFETCH(Kind, kind);
    QFETCH(MachineType, model);
    QFETCH(QPointF, corner);

    Rig rig;
    QVERIFY(rig.start(kind, model));
    QVERIFY(rig.settle());
    rig.child<QToolButton>("positionButton")->click();
    GraphicsLaserHeadItem *marker = rig.window->laserHeadMarker();
    QVERIFY(marker);
    QCOMPARE(marker->pos(), corner);
    Ui_LaserHeadPositionPalette *form = rig.window->headPositionPaletteWidget()->form();
    QVERIFY(form->userOriginButton->isHidden());

    // No user origin for these machines, whatever asks for it.
    rig.clearLog();
    ModalRejecter boxes;
    // The button for this is hidden, so the handler is called directly. It must refuse without
    // asking anything, which the count of zero boxes shows, and without entering the mode.
    rig.window->onUserOriginRequested(true, QPointF(10, 10));
    QCOMPARE(boxes.count, 0);
    QVERIFY(!rig.machine->isUserOriginMode());

    // Moves the marker away from the corner first; otherwise the return by the origin command
    // could not be seen.
    marker->updatePosition(QPointF(30, 40));
    rig.child<QToolButton>("originButton")->click();
    QCOMPARE(marker->pos(), corner);
    rig.child<QToolButton>("positionButton")->click();
    // A whole number in a double is written without decimals, so the Dunmore row expects
    // moveTo(950,0, followed by the speed.
    QVERIFY(rig.waitForCommandSinceClear(
            QStringLiteral("moveTo(%1,%2,%3)").arg(corner.x()).arg(corner.y()).arg(rig.speed())));
}

void tst_MachineConnection::positionCheckNeedsAMachine()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    MainWindow window(nullptr, quietMachine());
    auto *button = window.findChild<QToolButton *>(QStringLiteral("positionButton"));
    // The button can be clicked without a machine. The window then refuses the mode and takes the
    // check mark back, so button and mode do not drift apart.
    QVERIFY(button->isEnabled());
    button->click();
    QVERIFY(!button->isChecked());
    QVERIFY(!window.isPositionCheckMode());
    QVERIFY(!window.laserHeadMarker());
    // Origin without a machine moves nothing and says why.
    {
        ModalScript script({QStringLiteral("Accept")});
        window.findChild<QToolButton *>(QStringLiteral("originButton"))->click();
        QCOMPARE(script.seen, QStringList{QStringLiteral("No machine is connected")});
    }
    // No script is armed here, so the call must return without a modal box; one would block the
    // test.
    window.onUserOriginRequested(true, QPointF(1, 1));
}

void tst_MachineConnection::userOriginSetAndReset()
{
    Rig rig;
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    QVERIFY(rig.settle());
    auto *origin = rig.child<QToolButton>("originButton");
    Ui_LaserHeadPositionPalette *form = rig.window->headPositionPaletteWidget()->form();
    // Taken before the origin is moved, as the base for the reduced area checked further down.
    const QSize wholeArea = UserSetting::instance->workArea();

    rig.child<QToolButton>("positionButton")->click();
    rig.window->laserHeadMarker()->updatePosition(QPointF(30, 40));
    rig.clearLog();
    {
        // The click runs the confirmation box inside itself, so everything decided by accepting it
        // has happened when the click returns. Only the commands to the machine still have to be
        // waited for.
        ModalScript script({QStringLiteral("Accept")});
        form->userOriginButton->click();
        QCOMPARE(script.seen, QStringList{QStringLiteral("Set user origin mode")});
    }
    // The first argument is the mode, 1 for on, followed by the point where the marker was
    // standing.
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("setUserOriginMode(1,30,40)")));
    QVERIFY(rig.machine->isUserOriginMode());
    QCOMPARE(UserSetting::instance->userOrigin(), QPointF(30, 40));
    QCOMPARE(origin->text(), QStringLiteral("*Origin"));
    QCOMPARE(origin->toolTip(), QStringLiteral("Return to user origin"));
    QCOMPARE(origin->styleSheet(), QStringLiteral("color:#bf2b20"));
    // The check ends and the head parks at the new origin.
    QVERIFY(!rig.window->isPositionCheckMode());
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("moveTo(30,40,%1)").arg(rig.speed())));
    // What is left of the work area reaches the canvas with the next settings update.
    QVERIFY(UserSetting::instance->save());
    // The area shrinks by the offset of the origin: 30 less in width and 40 less in height than
    // the whole area. The rectangle still starts at 0, 0, because coordinates now count from the
    // user origin.
    QCOMPARE(rig.window->canvasScene()->canvasGrid()->workArea(),
             QRectF(0, 0, wholeArea.width() - 30, wholeArea.height() - 40));

    // The origin command now returns to the user origin.
    rig.clearLog();
    origin->click();
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("moveTo(30,40,%1)").arg(rig.speed())));
    // With a user origin the button sends an ordinary move. goToOrigin() would take the head to
    // the origin of the machine instead.
    QVERIFY(!rig.commandsSinceClear().contains(QStringLiteral("goToOrigin()")));

    // In the check the marker starts there and the palette offers the reset.
    rig.child<QToolButton>("positionButton")->click();
    QCOMPARE(rig.window->laserHeadMarker()->pos(), QPointF(30, 40));
    QVERIFY(!form->resetOriginButton->isHidden());
    QVERIFY(form->userOriginButton->isHidden());
    rig.clearLog();
    {
        ModalScript script({QStringLiteral("Accept")});
        form->resetOriginButton->click();
        QCOMPARE(script.seen, QStringList{QStringLiteral("Reset user origin")});
    }
    QVERIFY(rig.waitForCommandSinceClear(QStringLiteral("goToOrigin()")));
    // The list is taken once goToOrigin() has arrived. The command that ends the mode must already
    // be in it, so it cannot be sent any later than the return of the head.
    const QStringList sent = rig.commandsSinceClear();
    QVERIFY(sent.contains(QStringLiteral("setUserOriginMode(0,0,0)")));
    QVERIFY(!rig.machine->isUserOriginMode());
    QCOMPARE(UserSetting::instance->userOrigin(), QPointF(0, 0));
    QCOMPARE(origin->text(), QStringLiteral("Origin"));
    QCOMPARE(origin->toolTip(), QStringLiteral("Return to origin"));
    QVERIFY(origin->styleSheet().isEmpty());
    QVERIFY(!rig.window->isPositionCheckMode());
}

void tst_MachineConnection::userOriginCancelledChangesNothing()
{
    Rig rig;
    QVERIFY(rig.start(Kind::Pellam, MachineType::Pellam));
    QVERIFY(rig.settle());
    rig.child<QToolButton>("positionButton")->click();
    rig.window->laserHeadMarker()->updatePosition(QPointF(12, 7));
    rig.clearLog();
    {
        ModalScript script({QStringLiteral("Cancel")});
        rig.window->headPositionPaletteWidget()->form()->userOriginButton->click();
        QCOMPARE(script.seen.size(), 1);
    }
    // Something that was not sent can only be shown after a round trip; checked earlier, the
    // command might still have been on its way.
    QVERIFY(rig.settle());
    QVERIFY(rig.commandsSinceClear().filter(QStringLiteral("setUserOriginMode")).isEmpty());
    QVERIFY(!rig.machine->isUserOriginMode());
    // Cancelling goes back to where the user was: the position check goes on and no origin is
    // stored.
    QVERIFY(rig.window->isPositionCheckMode());
    QCOMPARE(UserSetting::instance->userOrigin(), QPointF(0, 0));
}

void tst_MachineConnection::disconnectionLeavesUserOriginMode()
{
    Rig rig;
    QVERIFY(rig.start(Kind::TolvarMini, MachineType::TolvarLaserMini));
    QVERIFY(rig.settle());
    rig.child<QToolButton>("positionButton")->click();
    rig.window->laserHeadMarker()->updatePosition(QPointF(20, 10));
    {
        ModalScript script({QStringLiteral("Accept")});
        rig.window->headPositionPaletteWidget()->form()->userOriginButton->click();
    }
    QVERIFY(rig.machine->isUserOriginMode());
    // Accepting the user origin has ended the position check, so this click starts it again. Both
    // modes are now active when the machine disappears.
    rig.child<QToolButton>("positionButton")->click();
    QVERIFY(rig.window->isPositionCheckMode());

    rig.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("machineNameLabel"), QStringLiteral("No Connection"), 5000);
    auto *origin = rig.child<QToolButton>("originButton");
    QCOMPARE(origin->text(), QStringLiteral("Origin"));
    QVERIFY(origin->styleSheet().isEmpty());
    // The origin is dropped from the settings too and not only from the button, so the next
    // connection does not start with an offset from the last one.
    QCOMPARE(UserSetting::instance->userOrigin(), QPointF(0, 0));
    QVERIFY(!rig.window->isPositionCheckMode());
    QVERIFY(!rig.window->laserHeadMarker());
    QVERIFY(!rig.child<QToolButton>("positionButton")->isChecked());
}

// ---- a machine on the wire ------------------------------------------------------------------

void tst_MachineConnection::simulatedMachineReportsFootSwitchAndTakesOrigin()
{
    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    // Rig is not used because its behaviour only records. Here createMachineBehavior supplies the
    // real one, so commands and reports pass through the protocol.
    UserSetting::instance->setMachineType(MachineType::TolvarLaserMini);
    SimulatedGen1Machine sim;
    QVERIFY2(sim.isValid(), qPrintable(sim.errorString()));
    // Set before the discovery starts, so the machine reports this state from its first status on.
    // It arrives as the door flag, which the state line shows as a foot switch error for this
    // model.
    sim.setStatusLetters("D");
    SimulatedPortList ports;
    ports.add(sim.portName(), sim.identity());
    // The simulated machine and the port list are declared before the window and so outlive it,
    // which the connection needs while it is being closed.
    auto *machine = new Machine(&createMachineBehavior, ports.environment());
    MainWindow window(nullptr, machine);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *label = window.findChild<QLabel *>(QStringLiteral("machineNameLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Connected"), 10000);
    auto *state = window.findChild<QLabel *>(QStringLiteral("machineStateLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("foot switch error"), 5000);

    window.findChild<QToolButton *>(QStringLiteral("originButton"))->click();
    // The origin command is checked in the bytes that the machine received, where it appears as
    // G30, and not in a record of calls.
    QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("G30"), 5000);

    // Without a letter the next status clears the line, which shows that the window follows later
    // reports and not only the first.
    sim.setStatusLetters("");
    QTRY_VERIFY_WITH_TIMEOUT(state->text().isEmpty(), 5000);
}

// Creates the application object that the widgets need before any test runs. The moc file has to
// be included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(tst_MachineConnection)
#include "tst_machineconnection.moc"
