// The setting dialogs of the controller-board machines, against the simulated board behind the
// board library, found by the program's own discovery and driven through its facade; the guard
// of the Dunmore's Write also against a behaviour that only records, which reports nothing by
// itself.

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedportlist.h>

#include <machine/controllerlibrary.h>
#include <machine/machine.h>
#include <settingsui/dunmoredialog.h>
#include <settingsui/orrinseriesdialog.h>

#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Drives two setting dialogs through real key and mouse events and checks what reaches the
// machine's registers and what the widgets then show. Most tests start a board with known register
// values, wait until the machine has reported its configuration, open a dialog on that machine,
// and follow a request out to the board and its answer back into the fields. Answers arrive
// through the event loop, so after a request the tests wait on a signal or poll. One test swaps
// the simulated board for a fake one and a logging behaviour, and supplies the report itself.
constexpr std::uint16_t RegisterXTravel = 0x26; // µm
constexpr std::uint16_t RegisterYTravel = 0x36;
constexpr std::uint16_t RegisterXStep = 0x21;        // nm
constexpr std::uint16_t RegisterCirclePulse = 0x11F; // thousandths
constexpr std::uint16_t RegisterDiameter = 0x121;    // µm
constexpr std::uint16_t RegisterRotaryFlags = 0x126;

// A board of the given travel behind the library's virtual FTDI port, and the facade that finds
// it.
struct BoardRig
{
    // Members are destroyed in reverse order, so the machine goes before the board it talks to,
    // and the directory holding the board's socket goes last.
    QTemporaryDir dir;
    std::unique_ptr<boardsim::SimulatedBoard> simulated;
    SimulatedPortList ports;
    std::unique_ptr<Machine> machine;

    // The Dunmore's board is of card type 1, the Orrin machines' of type 8.
    bool start(int width, int height)
    {
        if (!dir.isValid())
            return false;
        // The width alone picks the card type: 950 gives type 1, any other width type 8.
        const bool dunmore = width == 950;
        simulated = std::make_unique<boardsim::SimulatedBoard>(
                vexmo::KeyByte1, dunmore ? vexmo::BoardModelCardType1 : vexmo::BoardModelCardType8);
        boardsim::SimulatedBoard &board = *simulated;
        // Travel arrives in millimetres and is stored in micrometres, so 650 becomes 650000.
        board.setRegister(RegisterXTravel, width * 1000);
        board.setRegister(RegisterYTravel, height * 1000);
        // Start values that tests compare against later: 4800000 thousandths is shown as 4800.000
        // and 67800 µm as 67.800.
        board.setRegister(RegisterCirclePulse, 4800000);
        board.setRegister(RegisterDiameter, 67800);
        board.setRegister(RegisterXStep, 15625000);
        const QByteArray socket = QFile::encodeName(dir.filePath(QStringLiteral("board")));
        board.attachVirtualFtdi(socket.toStdString());
        // The variable belongs to the whole process and has to name the socket before the machine
        // is created, because the search for boards begins from there. The board is already
        // attached by then.
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + socket);
        machine = std::make_unique<Machine>(&createMachineBehavior,
                                            ports.environment(ControllerLibrary::vexmo(), 20));
        // Once found, the machine reports its configuration by itself; tests begin after it, so
        // that every later report answers a request of theirs.
        return QTest::qWaitFor([this] { return machine->isMachineConfigReported(); }, 20000);
    }

    ~BoardRig()
    {
        // The machine is reset by hand so that it is gone before the variable is removed; left to
        // member destruction it would go only afterwards.
        machine.reset();
        qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    }

    // Valid only after start() has returned true, since the board does not exist before that.
    boardsim::SimulatedBoard &board() { return *simulated; }
    std::int32_t reg(std::uint16_t address) const
    {
        // A register without a value reads as -1.
        return simulated->registerValue(address).value_or(-1);
    }
};

// Finds a widget by object name at any depth. The result is null if the name or type does not
// match, and callers use it unchecked, so renaming a widget in a dialog means changing the name
// here too.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// Types as a user would, so that whatever the field attaches to key input takes part, which
// setText() would bypass. The old text is selected and deleted first; otherwise the new text would
// be added to it.
void retype(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// A click on the box itself: a check box laid out wider than its text takes no click beside it.
void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void click(QWidget *dialog, const char *name)
{
    QTest::mouseClick(child<QPushButton>(dialog, name), Qt::LeftButton);
}

// Loads, and waits for the answer.
bool load(QWidget *dialog, Machine *machine)
{
    // wait() counts only signals that arrive after it begins, so the answer must come through the
    // event loop and not during the click. Success also needs Write enabled, as an arrived
    // configuration is what releases it.
    QSignalSpy configs(machine, &Machine::machineConfigDidUpdated);
    click(dialog, "loadButton");
    return configs.wait(10000) && child<QPushButton>(dialog, "writeButton")->isEnabled();
}

} // namespace

// Each test builds its own machine and dialog, so no register value carries over. A slot ending in
// _data supplies the rows for the slot of the same name. Dialogs are declared after the machine
// they point to and so are destroyed before it.
class tst_KestroDialogs : public QObject
{
    Q_OBJECT

private slots:
    void orrinRotaryLoadAndWrite();
    void orrinRotaryRefusesValues_data();
    void orrinRotaryRefusesValues();
    void orrinGearRatio_data();
    void orrinGearRatio();
    void dunmoreRotaryWrite();
    void dunmoreWriteWaitsForAReportedConfiguration();
    void dialogsOfAnotherSeriesStayStill();
};

void tst_KestroDialogs::orrinRotaryLoadAndWrite()
{
    BoardRig rig;
    QVERIFY(rig.start(650, 450));
    QCOMPARE(rig.machine->firmType(), FirmType::OrrinB);

    OrrinSeriesDialog dialog(rig.machine.get(), nullptr);
    // The board holds 15625000 here, yet the label shows 22.5: the step length is not read from
    // the board when the dialog is built.
    QCOMPARE(child<QLabel>(&dialog, "xStepLenLabel")->text(), QStringLiteral("22.5"));
    // isHidden() is used because isVisible() is false for every child until the dialog is shown.
    QVERIFY(child<QGroupBox>(&dialog, "stepEditGroupBox")->isHidden());
    dialog.show();
    // Write waits for the controller's own values.
    QVERIFY(!child<QPushButton>(&dialog, "writeButton")->isEnabled());
    QVERIFY(load(&dialog, rig.machine.get()));
    auto *diameter = child<QLineEdit>(&dialog, "diameterLineEdit");
    auto *pulse = child<QLineEdit>(&dialog, "circlePulseLineEdit");
    QCOMPARE(pulse->text(), QStringLiteral("4800.000"));
    QCOMPARE(diameter->text(), QStringLiteral("67.800"));

    tick(child<QCheckBox>(&dialog, "enableRotateCheckBox"));
    retype(diameter, QStringLiteral("55.5"));
    // The blanks around the number are deliberate: the value must still arrive as 3200000.
    retype(pulse, QStringLiteral(" 3200 "));
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    click(&dialog, "writeButton");
    // Read back at once; the controls wait for it.
    QVERIFY(!diameter->isEnabled());
    QVERIFY(configs.wait(10000));
    QVERIFY(diameter->isEnabled());
    // The typed 55.5 goes out as 55500 µm and comes back with three decimals as 55.500, which
    // shows that the field was refilled from the answer.
    QCOMPARE(rig.reg(RegisterDiameter), 55500);
    QCOMPARE(rig.reg(RegisterCirclePulse), 3200000);
    // Only the lowest bit is compared, so the other flags may hold anything.
    QCOMPARE(rig.reg(RegisterRotaryFlags) & 1, 1);
    QCOMPARE(diameter->text(), QStringLiteral("55.500"));
    QVERIFY(child<QCheckBox>(&dialog, "enableRotateCheckBox")->isChecked());
    QVERIFY(rig.machine->machineConfig().enableRotate());

    // Each showing starts again from the controller's copy with Write held back.
    QTest::mouseClick(child<QPushButton>(&dialog, "closeButton"), Qt::LeftButton);
    dialog.show();
    QVERIFY(!child<QPushButton>(&dialog, "writeButton")->isEnabled());
    QCOMPARE(diameter->text(), QStringLiteral("55.500"));
}

void tst_KestroDialogs::orrinRotaryRefusesValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    // Two fields times seven texts give fourteen rows. "nan" and "inf" parse as doubles, so a
    // successful parse is not enough to accept a text. 3000000 is a proper number, but times 1000
    // it exceeds the 2147483647 a signed 32-bit register holds, and 1e400 is beyond a double.
    for (const char *field : {"diameterLineEdit", "circlePulseLineEdit"}) {
        for (const char *text : {"abc", "nan", "inf", "-5", "0", "3000000", "1e400"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(field, text)))
                    << QString::fromLatin1(field) << QString::fromLatin1(text);
    }
}

void tst_KestroDialogs::orrinRotaryRefusesValues()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    BoardRig rig;
    QVERIFY(rig.start(650, 450));
    OrrinSeriesDialog dialog(rig.machine.get(), nullptr);
    dialog.show();
    QVERIFY(load(&dialog, rig.machine.get()));
    // Drops what discovery and loading left in the log, so that only accesses after this point are
    // judged.
    rig.board().clearRecords();

    auto *edit = dialog.findChild<QLineEdit *>(field);
    const QString before = edit->text();
    retype(edit, text);
    click(&dialog, "writeButton");
    QCOMPARE(edit->text(), before);
    // Nothing written and nothing read back: Write is still there.
    QVERIFY(child<QPushButton>(&dialog, "writeButton")->isEnabled());
    // Gives a wrongly sent write time to reach the board; checking at once could pass merely by
    // being early.
    QTest::qWait(200);
    for (const auto &access : rig.board().registerLog())
        QVERIFY(access.kind != boardsim::RegisterAccess::Write);
    QCOMPARE(rig.reg(RegisterDiameter), 67800);
    QCOMPARE(rig.reg(RegisterCirclePulse), 4800000);
}

void tst_KestroDialogs::orrinGearRatio_data()
{
    QTest::addColumn<int>("registerValue");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");

    QTest::newRow("1:1") << 22500000 << 0 << "22.5";
    QTest::newRow("1:2") << 15625000 << 1 << "15.625";
    QTest::newRow("1:3") << 7812500 << 2 << "7.8125";
    // 15625010 is 15.62501, which six significant digits print as 15.625. The label looks like
    // that of row 1, yet no row may be selected.
    QTest::newRow("matches no row") << 15625010 << -1 << "15.625";
    QTest::newRow("another length") << 30000000 << -1 << "30";
}

void tst_KestroDialogs::orrinGearRatio()
{
    QFETCH(int, registerValue);
    QFETCH(int, row);
    QFETCH(QString, label);

    BoardRig rig;
    QVERIFY(rig.start(650, 450));
    // Replaces the value from start() before the box is ticked, since ticking is what requests the
    // step length.
    rig.board().setRegister(RegisterXStep, registerValue);
    OrrinSeriesDialog dialog(rig.machine.get(), nullptr);
    dialog.show();
    // The step controls must be on the page in front, or they would not be visible and could not
    // be clicked.
    child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
    auto *editing = child<QCheckBox>(&dialog, "stepEditEnableCheckBox");
    auto *box = child<QComboBox>(&dialog, "gearRatioComboBox");
    auto *write = child<QPushButton>(&dialog, "writeStepLenButton");
    QSignalSpy vendor(rig.machine.get(), &Machine::venderSettingDidUpdated);

    tick(editing);
    QVERIFY(child<QGroupBox>(&dialog, "stepEditGroupBox")->isVisible());
    QVERIFY(!box->isEnabled());
    QVERIFY(vendor.wait(10000));
    QCOMPARE(child<QLabel>(&dialog, "xStepLenLabel")->text(), label);
    // A length that matches no row leaves both controls disabled, so it cannot be overwritten from
    // here.
    QCOMPARE(box->isEnabled(), row >= 0);
    QCOMPARE(write->isEnabled(), row >= 0);
    if (row >= 0) {
        QCOMPARE(box->currentIndex(), row);
        // Another ratio, written and read back.
        const int other = (row + 1) % 3;
        box->setCurrentIndex(other);
        // The label follows the selection at once, before anything is written.
        QCOMPARE(child<QLabel>(&dialog, "xStepLenLabel")->text(),
                 QString::number(OrrinSeriesDialog::StepLengths[other], 'g', 6));
        QTest::mouseClick(write, Qt::LeftButton);
        QVERIFY(!box->isEnabled());
        QVERIFY(vendor.wait(10000));
        QCOMPARE(rig.reg(RegisterXStep), qRound(OrrinSeriesDialog::StepLengths[other] * 1000000));
        QTRY_VERIFY(box->isEnabled());
        QCOMPARE(box->currentIndex(), other);
    }

    // Unticked: hidden and held; a new showing starts unticked.
    tick(editing);
    QVERIFY(child<QGroupBox>(&dialog, "stepEditGroupBox")->isHidden());
    QVERIFY(!box->isEnabled());
    QVERIFY(!write->isEnabled());
    // Ticked again before hiding, so that the unticked box found afterwards proves a reset by the
    // new showing and not the click above.
    tick(editing);
    dialog.hide();
    dialog.show();
    QVERIFY(!editing->isChecked());
}

void tst_KestroDialogs::dunmoreRotaryWrite()
{
    BoardRig rig;
    QVERIFY(rig.start(950, 650));
    QCOMPARE(rig.machine->firmType(), FirmType::Dunmore);

    DunmoreDialog dialog(rig.machine.get(), nullptr);
    dialog.show();
    auto *rotate = child<QCheckBox>(&dialog, "enableRotateCheckBox");
    QVERIFY(!rotate->isChecked());
    // Write is available without a Load here, because start() returns only once the configuration
    // has been reported.
    QVERIFY(child<QPushButton>(&dialog, "writeButton")->isEnabled());

    tick(rotate);
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    click(&dialog, "writeButton");
    QVERIFY(!rotate->isEnabled());
    QVERIFY(configs.wait(10000));
    QVERIFY(rotate->isEnabled());
    QCOMPARE(rig.reg(RegisterRotaryFlags) & 1, 1);
    QVERIFY(rotate->isChecked());
    // The rest of the configuration went back as the controller had it.
    QCOMPARE(rig.reg(RegisterDiameter), 67800);
    QCOMPARE(rig.reg(RegisterCirclePulse), 4800000);
}

void tst_KestroDialogs::dunmoreWriteWaitsForAReportedConfiguration()
{
    SimulatedPortList ports;
    auto board = std::make_shared<FakeControllerBoard>();
    board->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
    auto log = std::make_shared<BehaviorLog>();
    Machine machine(RecordingBehavior::factory(log), ports.environment(board));
    // Being connected and having reported a configuration are separate states; this test needs the
    // first without the second.
    QTRY_VERIFY_WITH_TIMEOUT(machine.isConnected(), 10000);
    QVERIFY(!machine.isMachineConfigReported());

    DunmoreDialog dialog(&machine, nullptr);
    dialog.show();
    auto *write = child<QPushButton>(&dialog, "writeButton");
    // Only defaults so far: writing them would replace the controller's pulse and diameter.
    QVERIFY(!write->isEnabled());
    // A click on the disabled button must have no effect; the count at the end of the test would
    // reveal a write from it.
    click(&dialog, "writeButton");

    click(&dialog, "loadButton");
    QTRY_VERIFY(log->texts(log->createdCount()).contains(QStringLiteral("loadMachineConfig()")));
    MachineConfig reported;
    reported.setRotaryDiameter(41.0);
    // Plays the controller's answer by hand. The button is checked straight afterwards, so it has
    // to be enabled within this call.
    machine.machineConfigUpdated(reported);
    QVERIFY(write->isEnabled());
    click(&dialog, "writeButton");
    QTRY_VERIFY(log->texts(log->createdCount()).contains(QStringLiteral("setMachineConfig(41)")));
    // Exactly one write in the whole log, carrying the reported diameter of 41.
    QCOMPARE(log->texts(log->createdCount()).filter(QStringLiteral("setMachineConfig")).size(), 1);
}

void tst_KestroDialogs::dialogsOfAnotherSeriesStayStill()
{
    BoardRig rig;
    QVERIFY(rig.start(950, 650));
    // The Orrin dialog on a Dunmore: showing it does nothing, nor does a configuration.
    OrrinSeriesDialog orrin(rig.machine.get(), nullptr);
    orrin.show();
    auto *diameter = child<QLineEdit>(&orrin, "diameterLineEdit");
    QVERIFY(diameter->text().isEmpty());
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    // Requests the configuration past the dialog's own button, so the answer reaches a dialog that
    // did not ask for it. The field must stay empty although the board holds 67800.
    emit rig.machine->loadMachineConfig();
    QVERIFY(configs.wait(10000));
    QVERIFY(diameter->text().isEmpty());
    QVERIFY(diameter->isEnabled());
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_KestroDialogs)
#include "tst_kestrodialogs.moc"
