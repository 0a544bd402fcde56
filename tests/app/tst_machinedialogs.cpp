// The main window's machine setting dialogs and passcode prompt: what a connected machine opens
// by itself (the prompt of a locked engraver, the update questions of a firmware older or newer
// than the program) and which Setting entries each machine family gets. Engravers are simulated
// on pseudo-terminals and found by the real discovery; the controller-board machines come from a
// fake board with a behaviour that records.

#include "apptest.h"

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedengraver.h>
#include <support/simulatedportlist.h>

#include <machine/nibbetmachinebehavior.h>
#include <machine/nibbetpromachinebehavior.h>
#include <mainwindow.h>
#include <settingsui/authorizedialog.h>
#include <settingsui/dunmoredialog.h>
#include <settingsui/nibbetlaserdialog.h>
#include <settingsui/nibbetlaserprodialog.h>
#include <settingsui/orrinseriesdialog.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using Model = SimulatedEngraver::Model;

// Records every modal window that comes, answering it the way `answer` says.
class ModalWatch : public QObject
{
public:
    // A timer does the polling because a dialog run with exec() blocks its caller in a nested
    // event loop. Timers still fire in that loop, so the watch can answer a window the test itself
    // is stuck behind.
    explicit ModalWatch(std::function<void(QWidget *)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // A window that stays up is reported once. It counts again when another modal came in
            // between: prompt, refusal message, prompt again gives three entries.
            if (!modal || !modal->isVisible() || modal == m_last)
                return;
            // Marked and recorded before the answer runs, since the answer may close the window.
            m_last = modal;
            seen << modalText(modal);
            m_answer(modal);
        });
        m_timer.start();
    }
    // Texts in order of appearance, repeats included, so tests can compare the whole list or count
    // one message.
    QStringList seen;

private:
    std::function<void(QWidget *)> m_answer;
    QTimer m_timer;
    // A QPointer turns null when the window is deleted, so a later window that happens to reuse
    // the address is still seen as new.
    QPointer<QWidget> m_last;
};

// Tries OK, then Yes, and falls back to accepting the dialog directly. The cast is unchecked, so
// the box must be a QDialog.
void accept(QWidget *box)
{
    if (!clickButton(box, QStringLiteral("OK")) && !clickButton(box, QStringLiteral("Yes")))
        static_cast<QDialog *>(box)->accept();
}

// A window with one of the maker's engravers on a pseudo-terminal.
struct EngraverWindow
{
    AppTestHome home;
    SimulatedEngraver sim;
    SimulatedPortList ports;
    // Declared after the home, simulator and ports, so it is destroyed before them and never
    // outlives the port it talks to.
    std::unique_ptr<MainWindow> window;
    Machine *machine = nullptr;

    explicit EngraverWindow(const SimulatedEngraver::Options &options)
        : sim(options)
    {}

    // Settings and the port must be in place before the Machine and window are built. True means
    // connected, not that the dialogs following a connection have come, so callers wait for those
    // separately.
    bool start(MachineType model)
    {
        // Leaves `window` null, and child() dereferences it; callers therefore wrap start() in
        // QVERIFY, which ends the test.
        if (!home.setUp() || !sim.isValid())
            return false;
        home.seedSettings();
        UserSetting::instance->setMachineType(model);
        ports.add(sim.portName(), sim.identity());
        machine = new Machine(&createMachineBehavior, ports.environment());
        window = std::make_unique<MainWindow>(nullptr, machine);
        window->show();
        return QTest::qWaitForWindowExposed(window.get())
               && QTest::qWaitFor([this] { return machine->isConnected(); }, 10000);
    }

    // Without a name the first child of type T is returned; null when nothing matches.
    template<typename T>
    T *child(const char *name = nullptr) const
    {
        return name ? window->findChild<T *>(QLatin1String(name)) : window->findChild<T *>();
    }
};

SimulatedEngraver::Options engraver(Model model, const QByteArray &version, bool locked = false)
{
    SimulatedEngraver::Options options;
    options.model = model;
    // The program goes by the older of the controller's and the radio module's versions.
    options.controllerVersion = version;
    // Both have to carry the version: raising only one to 1.6.0 would leave the other as the
    // older, deciding one.
    options.wifiVersion = version;
    options.locked = locked;
    options.passcode = 2468;
    return options;
}

} // namespace

// Lets the enum be a test data column. The macro has to stand at global scope, hence outside the
// unnamed namespace.
Q_DECLARE_METATYPE(SimulatedEngraver::Model)

class tst_MachineDialogs : public QObject
{
    Q_OBJECT

private slots:
    void lockedMachineAsksForItsPasscode();
    void olderFirmwareForcesTheUpdate_data();
    void olderFirmwareForcesTheUpdate();
    void newerFirmwareAsksForTheProgramsUpdate();
    void settingEntriesFollowTheMachine_data();
    void settingEntriesFollowTheMachine();
};

void tst_MachineDialogs::lockedMachineAsksForItsPasscode()
{
    // 1.5.0 lies between the 1.4.9 and 1.6.0 with which the other tests provoke update questions.
    EngraverWindow rig(engraver(Model::Nibbet, "1.5.0", true));
    int prompts = 0;
    // Installed before start(), whose waits already run the event loop in which the prompt can
    // appear.
    ModalWatch watch([&](QWidget *modal) {
        if (auto *prompt = qobject_cast<AuthorizeDialog *>(modal)) {
            ++prompts;
            auto *edit = prompt->findChild<QLineEdit *>(QStringLiteral("passCodeEdit"));
            // The same edit may serve the second attempt; typing 2468 after a leftover 1111 would
            // send the wrong passcode.
            edit->clear();
            QTest::keyClicks(edit, prompts == 1 ? QStringLiteral("1111") : QStringLiteral("2468"));
            QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                              Qt::LeftButton);
        } else {
            accept(modal);
        }
    });
    QVERIFY(rig.start(MachineType::NibbetLaser));
    // The prompt comes by itself; a refusal keeps it up with its message, the right passcode
    // unlocks the machine.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sim.isLocked(), 15000);
    // One refused and one accepted attempt; a third prompt after unlocking would fail here.
    QCOMPARE(prompts, 2);
    QCOMPARE(watch.seen.count(QStringLiteral("The passcode is different.")), 1);
    QTRY_VERIFY(!rig.child<AuthorizeDialog>()->isVisible());
    // The simulator unlocks first and the program's view of the machine follows with a later
    // report, hence a second wait.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.machine->getState().isAuthorizationRequired(), 10000);
    QTRY_VERIFY(rig.child<QLabel>("machineStateLabel")->text().isEmpty());
}

void tst_MachineDialogs::olderFirmwareForcesTheUpdate_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<MachineType>("setting");
    QTest::newRow("small engraver")
            << Model::Nibbet << QByteArray("1.4.9") << MachineType::NibbetLaser;
    QTest::newRow("CO2 engraver") << Model::NibbetPro << QByteArray("1.1.0")
                                  << MachineType::NibbetLaserPro;
}

void tst_MachineDialogs::olderFirmwareForcesTheUpdate()
{
    QFETCH(Model, model);
    QFETCH(QByteArray, version);
    QFETCH(MachineType, setting);

    EngraverWindow rig(engraver(model, version));
    ModalWatch watch(accept);
    QVERIFY(rig.start(setting));
    // The two dialogs are sibling types, so one branch is cast to the base to give the conditional
    // a common type.
    EngraverSettingDialog *dialog
            = model == Model::Nibbet
                      ? static_cast<EngraverSettingDialog *>(rig.child<NibbetLaserDialog>())
                      : rig.child<NibbetLaserProDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
    QVERIFY(dialog->isForceUpdateMode());
    QTRY_COMPARE(watch.seen, QStringList{QStringLiteral("Update Required")});
    // In forced mode only the way out stays open: updating the firmware is possible, loading is
    // not.
    QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("firmwareUpdateButton"))->isEnabled());
    QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("loadButton"))->isEnabled());
    // Later reports find it shown and ask nothing more; the Setting entry is the engraver's.
    QTest::qWait(500);
    // The half second covers about fifty polls of the watch, enough to catch a repeated question.
    QCOMPARE(watch.seen.size(), 1);
    QVERIFY(rig.child<QAction>("actionNibbetLaser")->isEnabled());
    QVERIFY(!rig.child<QAction>("actionDunmore")->isEnabled());
}

// The counterpart of the forced update: the same message comes, but the engraver's dialog stays
// closed because the program is what needs updating.
void tst_MachineDialogs::newerFirmwareAsksForTheProgramsUpdate()
{
    EngraverWindow rig(engraver(Model::Nibbet, "1.6.0"));
    ModalWatch watch(accept);
    QVERIFY(rig.start(MachineType::NibbetLaser));
    QTRY_COMPARE_WITH_TIMEOUT(watch.seen, QStringList{QStringLiteral("Update Required")}, 10000);
    QTest::qWait(500);
    QCOMPARE(watch.seen.size(), 1);
    QVERIFY(!rig.child<NibbetLaserDialog>()->isVisible());
}

void tst_MachineDialogs::settingEntriesFollowTheMachine_data()
{
    // Kinds 0 and 1 are simulated engravers, 2 and 3 controller boards. The first two share one
    // action yet must open different dialogs.
    QTest::addColumn<int>("kind");
    QTest::addColumn<MachineType>("setting");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");

    QTest::newRow("small engraver") << 0 << MachineType::NibbetLaser << "actionNibbetLaser"
                                    << "NibbetLaserDialog";
    QTest::newRow("CO2 engraver") << 1 << MachineType::NibbetLaserPro << "actionNibbetLaser"
                                  << "NibbetLaserProDialog";
    QTest::newRow("dunmore") << 2 << MachineType::Dunmore << "actionDunmore"
                             << "DunmoreDialog";
    QTest::newRow("orrin") << 3 << MachineType::OrrinB << "actionOrrinSeries"
                           << "OrrinSeriesDialog";
}

void tst_MachineDialogs::settingEntriesFollowTheMachine()
{
    QFETCH(int, kind);
    QFETCH(MachineType, setting);
    QFETCH(QString, action);
    QFETCH(QString, dialog);

    AppTestHome home;
    QVERIFY(home.setUp());
    home.seedSettings();
    UserSetting::instance->setMachineType(setting);
    SimulatedPortList ports;
    auto board = std::make_shared<FakeControllerBoard>();
    std::unique_ptr<SimulatedEngraver> sim;
    MachineBehaviorFactory factory = &createMachineBehavior;
    if (kind < 2) {
        SimulatedEngraver::Options options;
        options.model = kind == 0 ? Model::Nibbet : Model::NibbetPro;
        // No watch runs until the connection checks are done, so the versions must not bring up an
        // update question that nobody would answer.
        options.controllerVersion = kind == 0 ? "1.5.0" : "1.2.1";
        sim = std::make_unique<SimulatedEngraver>(options);
        ports.add(sim->portName(), sim->identity());
    } else {
        // Kind 2 attaches {1, 950, 650, 0}, kind 3 {8, 650, 450, 0}, both with the same version
        // text.
        board->attach({kind == 2 ? 1 : 8, kind == 2 ? 950.0 : 650.0, kind == 2 ? 650.0 : 450.0, 0.0,
                       "RX-V1.4.2"});
        factory = RecordingBehavior::factory(std::make_shared<BehaviorLog>());
    }
    auto *machine = new Machine(factory, ports.environment(board));
    MainWindow window(nullptr, machine);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList actions{"actionNibbetLaser", "actionDunmore", "actionOrrinSeries"};
    QTRY_VERIFY_WITH_TIMEOUT(machine->isConnected(), 10000);

    // Exactly one of the three entries may be enabled.
    for (const QString &name : actions)
        QCOMPARE(window.findChild<QAction *>(name)->isEnabled(), name == action);
    // The entry opens the dialog of the connected model, which its Close button ends.
    QStringList opened;
    ModalWatch watch([&](QWidget *modal) {
        opened << modal->objectName();
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
    });
    // The comparison follows without a wait: trigger() returns only after the dialog's event loop
    // has ended, which the watch brings about by clicking Close.
    window.findChild<QAction *>(action)->trigger();
    QCOMPARE(opened, QStringList{dialog});
    // Entries of other families open nothing, even when triggered.
    for (const QString &name : actions) {
        // The watch is still running, so a dialog opened by mistake would be closed and show up as
        // a second name in `opened`.
        if (name != action)
            window.findChild<QAction *>(name)->trigger();
    }
    QCOMPARE(opened.size(), 1);
    window.close();
}

QTEST_MAIN(tst_MachineDialogs)
#include "tst_machinedialogs.moc"
