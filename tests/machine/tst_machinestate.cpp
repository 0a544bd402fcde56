/*
 * Checks the value records that describe a laser machine: how a controller status turns into state
 * flags, what a reset keeps, and which defaults the records start with. A status with chosen flags
 * goes in through setMachineState, and the state's getters are then packed into one bit mask, so a
 * single comparison also catches a flag that should have stayed off. The slots share no fixture
 * and each builds its own records, so they do not depend on their order.
 */
#include <machine/machineconfig.h>
#include <machine/machinestate.h>
#include <machine/vendersetting.h>

#include <QTest>
#include <QVariant>

namespace {

// A status with exactly one of its sixteen flags set; -1 sets none.
GrblControlState statusWithFlag(int flag)
{
    // The table below points into this local. Its order gives the index that the flagMapping rows
    // use: 6 raises limitHit, 10 raises chillerOff.
    GrblControlState status;
    bool *const flags[] = {
            &status.bufferOverflow,
            &status.transmissionError,
            &status.badNumberError,
            &status.commandLetterError,
            &status.unsupportedError,
            &status.powerOff,
            &status.limitHit,
            &status.stopRequest,
            &status.doorOpen,
            &status.drawerOpen,
            &status.chillerOff,
            &status.chillerOffWarning,
            &status.badWaterTemperature,
            &status.userPause,
            &status.safetyPause,
            &status.autoIntervalPause,
    };
    // The caller keeps the index at 15 or below; a negative one leaves the status as constructed.
    if (flag >= 0)
        *flags[flag] = true;
    return status;
}

// The fourteen flags of a machine state, in table order, as one bit each.
quint32 flagsOf(const MachineState &state)
{
    // A getter's position here is its bit number, so the order must stay in step with StateFlag:
    // isLimitHit stands at index 5 and yields 1 << 5, the value of LimitHit.
    const bool flags[] = {
            state.isDoorOpen(),          state.isDrawerOpen(),
            state.isChillerOff(),        state.isChillerOffWarning(),
            state.isBadWaterTemp(),      state.isLimitHit(),
            state.isBufferOverFlow(),    state.isTransmissionError(),
            state.isPowerOff(),          state.isCapturing(),
            state.isUserPause(),         state.isSafetyPause(),
            state.isAutoIntervalPause(), state.isAuthorizationRequired(),
    };
    quint32 bits = 0;
    // The bound repeats the table's length. A getter added above needs it raised as well, or its
    // bit never reaches the mask.
    for (int i = 0; i < 14; ++i)
        bits |= flags[i] ? 1u << i : 0u;
    return bits;
}

// Names for the bits that flagsOf returns. Capturing and AuthorizationRequired have no counterpart
// among the status flags; they are raised through their own setters.
enum StateFlag : quint32 {
    DoorOpen = 1u << 0,
    DrawerOpen = 1u << 1,
    ChillerOff = 1u << 2,
    ChillerOffWarning = 1u << 3,
    BadWaterTemp = 1u << 4,
    LimitHit = 1u << 5,
    BufferOverFlow = 1u << 6,
    TransmissionError = 1u << 7,
    PowerOff = 1u << 8,
    Capturing = 1u << 9,
    UserPause = 1u << 10,
    SafetyPause = 1u << 11,
    AutoIntervalPause = 1u << 12,
    AuthorizationRequired = 1u << 13,
};

} // namespace

class tst_MachineState : public QObject
{
    Q_OBJECT
private slots:
    void freshState();
    void flagMapping_data();
    void flagMapping();
    void statusReplacesEarlierFlags();
    void behaviourFlagsSurviveStatus();
    void resetClearsAllButNameAndStatus();
    void venderSettingValidity_data();
    void venderSettingValidity();
    void machineConfigDefaults();
    void recordsTravelAsMetaTypes();
};

void tst_MachineState::freshState()
{
    const MachineState state;
    QVERIFY(!state.isConnect());
    QVERIFY(!state.isPause());
    // Safe is the resting value: it holds before a status has arrived.
    QVERIFY(state.isSafety());
    QCOMPARE(state.getProcessState(), MachineState::Idle);
    QCOMPARE(state.connectionError(), ConnectionError::NoError);
    QCOMPARE(flagsOf(state), 0u);
    QVERIFY(state.machineName().isEmpty());
}

void tst_MachineState::flagMapping_data()
{
    // The index into statusWithFlag's table. The next column is the complete expected mask, so 0u
    // there means that the status flag must raise nothing at all.
    QTest::addColumn<int>("statusFlag");
    QTest::addColumn<quint32>("stateFlags");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("paused");

    // A row value must have exactly the type of its column, hence the cast from the enumerator; 0u
    // is a quint32 already.
    QTest::newRow("0-buffer-overflow") << 0 << quint32(BufferOverFlow) << true << false;
    QTest::newRow("1-transmission-error") << 1 << quint32(TransmissionError) << true << false;
    QTest::newRow("2-bad-number-unmapped") << 2 << 0u << true << false;
    QTest::newRow("3-command-letter-unmapped") << 3 << 0u << true << false;
    QTest::newRow("4-unsupported-unmapped") << 4 << 0u << true << false;
    QTest::newRow("5-power-off") << 5 << quint32(PowerOff) << true << false;
    QTest::newRow("6-limit-hit") << 6 << quint32(LimitHit) << true << false;
    QTest::newRow("7-stop-request-unmapped") << 7 << 0u << true << false;
    QTest::newRow("8-door-open") << 8 << quint32(DoorOpen) << true << false;
    QTest::newRow("9-drawer-open") << 9 << quint32(DrawerOpen) << true << false;
    // The only row that expects an unsafe machine. The warning in the next row raises its own bit
    // and leaves the machine safe.
    QTest::newRow("10-chiller-off-unsafe") << 10 << quint32(ChillerOff) << false << false;
    QTest::newRow("11-chiller-warning-still-safe")
            << 11 << quint32(ChillerOffWarning) << true << false;
    QTest::newRow("12-bad-water") << 12 << quint32(BadWaterTemp) << true << false;
    // From here on isPause must hold, whichever of the three pauses was reported.
    QTest::newRow("13-user-pause") << 13 << quint32(UserPause) << true << true;
    QTest::newRow("14-safety-pause") << 14 << quint32(SafetyPause) << true << true;
    QTest::newRow("15-auto-interval-pause") << 15 << quint32(AutoIntervalPause) << true << true;
}

// Each status flag reaches exactly its own state flag, or none.
void tst_MachineState::flagMapping()
{
    QFETCH(int, statusFlag);
    QFETCH(quint32, stateFlags);
    QFETCH(bool, safe);
    QFETCH(bool, paused);

    MachineState state;
    GrblControlState status = statusWithFlag(statusFlag);
    status.machineName = QStringLiteral("TolvarLaserDS");
    status.positionX = 12.5;
    state.setMachineState(status);

    // Comparing the whole mask also fails when a flag lights a second, wrong bit: row 8 must give
    // exactly 1.
    QCOMPARE(flagsOf(state), stateFlags);
    QCOMPARE(state.isSafety(), safe);
    QCOMPARE(state.isPause(), paused);
    QCOMPARE(state.machineName(), QStringLiteral("TolvarLaserDS"));
    // Unmapped flags stay readable in the kept status.
    QCOMPARE(state.grblControlState().badNumberError, statusFlag == 2);
    QCOMPARE(state.grblControlState().stopRequest, statusFlag == 7);
    QCOMPARE(state.grblControlState().positionX, 12.5);
}

void tst_MachineState::statusReplacesEarlierFlags()
{
    MachineState state;
    // Index 10 is chillerOff and 13 is userPause. The second status has to drop the first bit and
    // restore safety; a mask of 1 << 2 | 1 << 10 would mean that flags pile up.
    state.setMachineState(statusWithFlag(10));
    state.setMachineState(statusWithFlag(13));
    QCOMPARE(flagsOf(state), quint32(UserPause));
    QVERIFY(state.isSafety());
}

void tst_MachineState::behaviourFlagsSurviveStatus()
{
    MachineState state;
    state.setCapturing(true);
    state.setAuthorizationRequired(true);
    // A status without flags must not clear what no status sets, or one arriving in the middle of
    // a capture would make the machine look as if the capture were over.
    state.setMachineState(statusWithFlag(-1));
    QVERIFY(state.isCapturing());
    QVERIFY(state.isAuthorizationRequired());
}

void tst_MachineState::resetClearsAllButNameAndStatus()
{
    MachineState state;
    GrblControlState status;
    // Gathers the twelve flags that have a state flag into one status. Indices 2, 3, 4 and 7 are
    // left out, as they could not show in the mask.
    for (int flag = 0; flag < 16; ++flag) {
        const GrblControlState one = statusWithFlag(flag);
        status.bufferOverflow |= one.bufferOverflow;
        status.transmissionError |= one.transmissionError;
        status.powerOff |= one.powerOff;
        status.limitHit |= one.limitHit;
        status.doorOpen |= one.doorOpen;
        status.drawerOpen |= one.drawerOpen;
        status.chillerOff |= one.chillerOff;
        status.chillerOffWarning |= one.chillerOffWarning;
        status.badWaterTemperature |= one.badWaterTemperature;
        status.userPause |= one.userPause;
        status.safetyPause |= one.safetyPause;
        status.autoIntervalPause |= one.autoIntervalPause;
    }
    status.machineName = QStringLiteral("Pellam");
    status.infoText = QStringLiteral("<Idle|MPos:1.000,2.000,0.000>");
    state.setMachineState(status);
    state.setCapturing(true);
    state.setAuthorizationRequired(true);
    state.setPortState(MachineState::Open);
    state.setProcessState(MachineState::Maintenance);
    state.setConnectionError(ConnectionError::FirmwareOutdated);
    // All fourteen bits, 16383: twelve from the status and two from the setters. Without this
    // check, the zero mask after the reset would prove nothing about a flag that was never raised.
    QCOMPARE(flagsOf(state), (1u << 14) - 1);
    QVERIFY(state.isConnect());

    state.reset();

    QCOMPARE(flagsOf(state), 0u);
    QVERIFY(!state.isConnect());
    QCOMPARE(state.getPortState(), MachineState::Closed);
    QCOMPARE(state.getProcessState(), MachineState::Idle);
    QCOMPARE(state.connectionError(), ConnectionError::NoError);
    QCOMPARE(state.machineName(), QStringLiteral("Pellam"));
    QCOMPARE(state.grblControlState().infoText, status.infoText);
    // The mask no longer shows chillerOff, yet the kept status still does. After a reset the
    // getters and the raw status may therefore disagree.
    QVERIFY(state.grblControlState().chillerOff);
}

void tst_MachineState::venderSettingValidity_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("isValid");
    QTest::newRow("set-zero-length") << true << 0.0 << true;
    QTest::newRow("set-positive") << true << 0.0125 << true;
    QTest::newRow("set-negative") << true << -0.5 << false;
    // A fresh setting starts with this length, so marking it valid without giving a length is not
    // enough.
    QTest::newRow("set-default-length") << true << -1.0 << false;
    // Comparisons such as length < 0 are false for NaN, so a check that merely rejects negative
    // lengths would let this row through.
    QTest::newRow("set-not-a-number") << true << qQNaN() << false;
    QTest::newRow("unset-positive") << false << 0.0125 << false;
}

void tst_MachineState::venderSettingValidity()
{
    QFETCH(bool, valid);
    QFETCH(double, length);
    QFETCH(bool, isValid);

    QVERIFY(!VenderSetting().isValid());
    QCOMPARE(VenderSetting().xAxisStepLength(), -1.0);

    VenderSetting setting;
    setting.setValid(valid);
    setting.setXAxisStepLength(length);
    QCOMPARE(setting.isValid(), isValid);
}

void tst_MachineState::machineConfigDefaults()
{
    const MachineConfig config;
    QCOMPARE(config.rotaryCirclePulse(), 4800.0);
    QCOMPARE(config.rotaryDiameter(), 67.8);
    QCOMPARE(config.scanAcceleration(), QPointF(50000.0, 2000.0));
    QCOMPARE(config.offset(), QPointF());
    QVERIFY(!config.enableRotate());
    QVERIFY(!config.authorizeEnabled());
    // One sum stands for four defaults; it shows each to be zero as long as none is negative.
    QCOMPARE(config.fanPowerProcess() + config.fanPowerIdle() + config.fanOffDelay()
                     + config.ledPowerOpened(),
             0);
    QCOMPARE(config.waterFlowValue(), 0.0);
    QCOMPARE(config.waterTemperature(), 0.0);
}

// The records cross from the connection thread inside queued signals and variants.
void tst_MachineState::recordsTravelAsMetaTypes()
{
    // For C strings QCOMPARE compares the text, not the pointers.
    QCOMPARE(QMetaType::fromType<MachineState>().name(), "MachineState");
    QCOMPARE(QMetaType::fromType<MachineConfig>().name(), "MachineConfig");
    QCOMPARE(QMetaType::fromType<VenderSetting>().name(), "VenderSetting");

    MachineState state;
    // Index 8 is doorOpen. Each record gets a value that differs from its default, so a trip
    // through QVariant that yielded a fresh record would fail below.
    state.setMachineState(statusWithFlag(8));
    MachineConfig config;
    config.setOffset(QPointF(1.5, -2.0));
    VenderSetting setting;
    setting.setValid(true);
    setting.setXAxisStepLength(0.5);

    QVERIFY(QVariant::fromValue(state).value<MachineState>().isDoorOpen());
    QCOMPARE(QVariant::fromValue(config).value<MachineConfig>().offset(), QPointF(1.5, -2.0));
    QVERIFY(QVariant::fromValue(setting).value<VenderSetting>().isValid());
}

// The class is declared in this source, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_MachineState)
#include "tst_machinestate.moc"
