#include <machine/controllerlibrary.h>
#include <machine/device.h>
#include <machine/job.h>
#include <machine/kestromachinebehavior.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>

#include <vexmo/vexmo.h>

#include <jobdecoder.h>
#include <protocolconstants.h>
#include <simulatedboard.h>
#include <support/kestroboard.h>
#include <support/simulatedportlist.h>

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using boardsim::Bytes;
namespace job = boardsim::job;
using namespace kestroboard;

namespace {

// Registers of the simulated board that the library reads.
constexpr std::uint16_t RegisterXStep = 0x21;
constexpr std::uint16_t RegisterStatus = 0x200;
constexpr std::uint16_t RegisterXPosition = 0x221; // µm
constexpr std::uint16_t RegisterYPosition = 0x231;
constexpr std::uint16_t RegisterRotaryFlags = 0x126;

constexpr std::uint16_t CodeRestore = 0xD803;
constexpr std::uint16_t CodeHomeXY = 0xD82A;
constexpr std::uint8_t CodeMove = 0xD9;
constexpr std::uint8_t CodeSpeed = 0xC9;

// The immediate axis moves the board received, as (x, y) in µm.
QList<QPoint> axisMoves(const boardsim::SimulatedBoard &board)
{
    QList<QPoint> moves;
    for (const auto &command : board.commands()) {
        if (command.bytes.size() == 13 && command.bytes[0] == CodeMove && command.bytes[1] == 0x10)
            moves << QPoint(boardsim::valueFromGroups(command.bytes.data() + 3),
                            boardsim::valueFromGroups(command.bytes.data() + 8));
    }
    return moves;
}

// The job of OneLayerJob with cuts more.
QString jobOfCuts(int cuts)
{
    QString text = OneLayerJob;
    text.chop(QStringLiteral("%[LayerEnd:0]\n").size());
    for (int i = 0; i < cuts; ++i)
        text += QStringLiteral("G1X%1Y%2\n").arg(11 + i % 29).arg(21 + i % 39);
    text += QStringLiteral("%[LayerEnd:0]\n");
    return text;
}

QList<int> speeds(const boardsim::SimulatedBoard &board)
{
    QList<int> result;
    for (const auto &command : board.commands()) {
        if (command.bytes.size() == 7 && command.bytes[0] == CodeSpeed && command.bytes[1] == 0x02)
            result << boardsim::valueFromGroups(command.bytes.data() + 2);
    }
    return result;
}

// The job records the board received, as one job; unended while its last slice is on the way.
job::Job streamedJob(const boardsim::SimulatedBoard &board)
{
    Bytes stream;
    for (const auto &command : board.commands())
        if (command.code() >> 8 != 0xDA && command.code() != CodeRestore)
            stream.insert(stream.end(), command.bytes.begin(), command.bytes.end());
    return job::decode(stream);
}

// The board answers in order: once it answered this, it has taken every command before it.
void syncWithBoard()
{
    std::int32_t flags[8] = {};
    VX_GetMachineStauts(flags);
}

// Board checks the board received: reads of its model register.
std::size_t boardChecks(const boardsim::SimulatedBoard &board)
{
    const Bytes check{0xDA, 0x00, 0x05, 0x7E};
    return std::size_t(std::ranges::count_if(
            board.commands(), [&check](const auto &command) { return command.bytes == check; }));
}

// Reads of the registers the loop follows (status, progress, head position), in the order the
// board took them, with whether each was answered: answers leave in order, so the first
// answersSent reads of the register log were. A read may go with a probe read that closes its
// answers; those are left out.
std::size_t unansweredLoopReads(const boardsim::SimulatedBoard &board)
{
    const auto log = board.registerLog();
    const std::size_t answered = std::min(board.answersSent(), log.size());
    return std::size_t(std::count_if(
            log.begin() + std::ptrdiff_t(answered), log.end(), [](const auto &access) {
                return access.kind == boardsim::RegisterAccess::Read
                       && (access.address == RegisterStatus || access.address == RegisterProgress
                           || access.address == RegisterXPosition
                           || access.address == RegisterYPosition);
            }));
}

std::size_t loopReads(const boardsim::SimulatedBoard &board)
{
    const auto log = board.registerLog();
    return std::size_t(std::ranges::count_if(log, [](const auto &access) {
        return access.kind == boardsim::RegisterAccess::Read
               && (access.address == RegisterStatus || access.address == RegisterProgress
                   || access.address == RegisterXPosition || access.address == RegisterYPosition);
    }));
}

std::size_t readsOf(const boardsim::SimulatedBoard &board, std::uint16_t address)
{
    return std::size_t(std::ranges::count_if(board.registerLog(), [address](const auto &access) {
        return access.kind == boardsim::RegisterAccess::Read && access.address == address;
    }));
}

QStringList ourTemporaryFiles()
{
    return QDir::temp().entryList({QStringLiteral("kestro-*")}, QDir::Files);
}

} // namespace

class TestKestroMachineBehavior : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsWithTheBoardsWorkArea();
    void jobStreamsAndFollowsProgress();
    void jobStreamsInSlices();
    void shortJobEndsWithTheRunningFlag();
    void jobQueuedBehindRunningJob();
    void jobWaitsForAnExportHoldingTheWriter();
    void otherDialectStartsNothing();
    void pauseResumeStop();
    void automaticIntervalPause();
    void progressFollowsTheBoardAfterAPause();
    void headMoves_data();
    void headMoves();
    void headMoveThatNeverArrives();
    void homing();
    void streamWriteFailureStopsTheJob();
    void stopReturnsPromptlyFromAStalledBoard();
    void failedStatusPollReconnects();
    void silenceIsShownBeforeTheReconnection();
    void silenceIsShownAtTheFirstUnansweredRequest_data();
    void silenceIsShownAtTheFirstUnansweredRequest();
    void slowBoardHoldsAStepForOneAnswer();
    void parametersLoadAndStore();
    void parametersNotWrittenOverUnreadTable();
    void downloadUnderAName();
    void downloadOnAFaultyNetwork_data();
    void downloadOnAFaultyNetwork();
    void boardLostReachesTheFacade_data();
    void boardLostReachesTheFacade();

private:
    // A Dunmore (or the model of the board's travel) opened as discovery leaves it, and its
    // behaviour started.
    void connectBoard(FirmType type = FirmType::Dunmore, int width = 950, int height = 650);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<KestroMachineBehavior> m_behavior;
};

void TestKestroMachineBehavior::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    attachAsUsbDevice(*m_board, *m_dir);
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
    // The library's own network port may be held by another program, or another run of these
    // suites: the system chooses one.
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestKestroMachineBehavior::cleanup()
{
    m_behavior.reset();
    VX_SetAbort(VX_ABORT_NONE);
    m_device.reset();
    VX_wCancelFile();
    VX_Close();
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
    qunsetenv("VEXMO_UDP_LOCAL_PORT");
    qunsetenv("VEXMO_READ_TIMEOUT_MS");
    m_dir.reset();
}

void TestKestroMachineBehavior::connectBoard(FirmType type, int width, int height)
{
    m_board->setRegister(RegisterXTravel, width * 1000);
    m_board->setRegister(RegisterYTravel, height * 1000);
    QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    QCOMPARE(VX_UploadVendorPara(), uint16_t(0));
    m_device = std::make_unique<Device>(QSerialPortInfo());
    m_device->setFirmType(type);
    m_device->setGrblName(QStringLiteral("Board"));
    m_behavior = std::make_unique<KestroMachineBehavior>(m_device.get());
    m_behavior->startLoop();
    QVERIFY(m_behavior->controller());
}

void TestKestroMachineBehavior::connectsWithTheBoardsWorkArea()
{
    m_board->setRegister(RegisterXTravel, 900000);
    connectBoard(FirmType::Dunmore, 900, 600);
    QCOMPARE(m_behavior->machineState().connectionError(), ConnectionError::NoError);
    QVERIFY(m_behavior->machineState().isConnect());
    // The board's own width, not the model's, mirrors X.
    QCOMPARE(m_behavior->controller()->gcodeConverter().workArea(), QSize(900, 600));
    QCOMPARE(m_behavior->controller()->getState().machineName, QStringLiteral("Board"));
}

void TestKestroMachineBehavior::jobStreamsAndFollowsProgress()
{
    connectBoard();
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);
    QSignalSpy finished(m_behavior.get(), &MachineBehavior::processFinished);
    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);
    m_board->clearRecords();

    m_behavior->processStart(OneLayerJob);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Processing);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    QCOMPARE(m_behavior->controller()->sendingRate(), 1.0);

    // What reached the board is the job in machine coordinates, X mirrored about 950. The last
    // slice is out once the controller streams no more, but the board may not have read it yet.
    QTRY_VERIFY_WITH_TIMEOUT(streamedJob(*m_board).ended, 20000);
    const job::Job decoded = streamedJob(*m_board);
    QVERIFY(decoded.absoluteProcess);
    const std::vector<job::Step> cuts = decoded.cuts();
    QCOMPARE(cuts.size(), std::size_t(2));
    QCOMPARE(cuts[0].from, (job::Point{940000, 20000}));
    QCOMPARE(cuts[0].to, (job::Point{910000, 20000}));
    QCOMPARE(cuts[1].to, (job::Point{910000, 60000}));

    // Half done on the board: the process rate follows.
    m_board->setRegister(RegisterProgress, 500);
    QTRY_VERIFY_WITH_TIMEOUT(!rates.isEmpty() && rates.last().at(0).toDouble() >= 0.4, 20000);
    QVERIFY(finished.isEmpty());
    // The board clears its progress once it is done.
    m_board->setRegister(RegisterProgress, 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(rates.last().at(0).toDouble(), 1.0);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Idle);
    QVERIFY(failed.isEmpty());
}

void TestKestroMachineBehavior::shortJobEndsWithTheRunningFlag()
{
    connectBoard();
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);
    QSignalSpy finished(m_behavior.get(), &MachineBehavior::processFinished);
    m_behavior->processStart(OneLayerJob);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);

    // The board runs the job and is done before its progress ever reaches a line of it.
    m_board->clearRecords();
    m_board->setRegister(RegisterStatus, 1);
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(m_board->registerLog(),
                                                 [](const boardsim::RegisterAccess &access) {
                                                     return access.address == RegisterStatus
                                                            && access.value == 1;
                                                 }),
                             20000);
    QVERIFY(finished.isEmpty());
    m_board->setRegister(RegisterStatus, 0);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(rates.last().at(0).toDouble(), 1.0);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Idle);
}

void TestKestroMachineBehavior::jobStreamsInSlices()
{
    connectBoard();
    // One line a tick and a report every tick, so the slices and the reports between them show.
    m_behavior->controller()->setSliceMs(0);
    m_behavior->setProgressInterval(0);
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);
    QSignalSpy finished(m_behavior.get(), &MachineBehavior::processFinished);
    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);

    QString text = OneLayerJob;
    text.chop(QStringLiteral("%[LayerEnd:0]\n").size());
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("G1X%1Y60\n").arg(41 + i);
    text += QStringLiteral("%[LayerEnd:0]\n");
    const int lines = Job(text, Job::Process).totalNewLineCount();

    m_board->clearRecords();
    m_behavior->processStart(text);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    QCOMPARE(m_behavior->controller()->streamedSlices(), lines);

    // While the stream ran, the sending rate was reported climbing between the slices.
    QList<double> sending;
    for (const QList<QVariant> &report : std::as_const(rates)) {
        const double rate = report.at(1).toDouble();
        if (rate > 0.0 && rate < 1.0)
            sending << rate;
    }
    QVERIFY2(sending.size() >= 3, qPrintable(QString::number(sending.size())));
    QVERIFY(std::is_sorted(sending.begin(), sending.end()));
    QVERIFY(sending.first() < sending.last());
    QVERIFY(finished.isEmpty());

    // Every record reached the board as one job. The last slice is out once the controller
    // streams no more, but the board may not have read it yet.
    QTRY_VERIFY_WITH_TIMEOUT(streamedJob(*m_board).ended, 20000);
    const job::Job decoded = streamedJob(*m_board);
    QCOMPARE(decoded.cuts().size(), std::size_t(22));

    m_board->setRegister(RegisterProgress, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(rates.last().at(0).toDouble(), 1.0);
    QCOMPARE(rates.last().at(1).toDouble(), 1.0);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Idle);
    QVERIFY(failed.isEmpty());
}

void TestKestroMachineBehavior::jobQueuedBehindRunningJob()
{
    connectBoard(FirmType::OrrinA, 450, 350);
    m_board->clearRecords();
    m_behavior->processStart(OneLayerJob);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    // A progress above 100 % means nothing.
    m_board->setRegister(RegisterProgress, 1500);
    m_behavior->processStart(OneLayerJob);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 2);
    // The loop reads that progress and goes on to read it again.
    const std::size_t progressReads = readsOf(*m_board, RegisterProgress);
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(*m_board, RegisterProgress) >= progressReads + 2, 20000);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 2);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Process);

    // The first one done, the second streams and is followed in its turn.
    m_board->setRegister(RegisterProgress, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->queuedJobCount(), 1, 20000);
    m_board->setRegister(RegisterProgress, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    m_board->setRegister(RegisterProgress, 500);
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->controller()->processRate() > 0.4, 20000);
    m_board->setRegister(RegisterProgress, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->queuedJobCount(), 0, 20000);
}

void TestKestroMachineBehavior::jobWaitsForAnExportHoldingTheWriter()
{
    connectBoard();
    // The main window's export holds the process-wide job writer on another thread.
    std::promise<void> release;
    std::promise<void> started;
    const QByteArray file = QFile::encodeName(m_dir->filePath(QStringLiteral("export.u")));
    std::thread exporter([&] {
        VX_StrtWFile(file.constData());
        started.set_value();
        release.get_future().wait();
        VX_wSetFileEnd();
    });
    started.get_future().wait();

    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);
    QSignalSpy states(m_behavior.get(), &MachineBehavior::machineStateUpdate);
    m_behavior->processStart(OneLayerJob);
    // Steps of the loop go by, and the job waits.
    QTRY_VERIFY_WITH_TIMEOUT(states.count() >= 3, 20000);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Stream);
    QCOMPARE(m_behavior->controller()->sendingRate(), 0.0);
    release.set_value();
    exporter.join();
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    QVERIFY(failed.isEmpty());
}

void TestKestroMachineBehavior::otherDialectStartsNothing()
{
    connectBoard();
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);
    QString gen1 = OneLayerJob;
    gen1.replace(QStringLiteral("Kestro"), QStringLiteral("Gen1"));
    m_behavior->processStart(gen1);
    m_behavior->sendProcessData(gen1, QStringLiteral("A"));
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 0);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QVERIFY(rates.isEmpty());

    // The machines' immediate stop inside a job: nothing runs and nothing is reported.
    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);
    m_behavior->processStart(OneLayerJob + QStringLiteral("!\n"));
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->queuedJobCount(), 0, 20000);
    QVERIFY(failed.isEmpty());
}

void TestKestroMachineBehavior::pauseResumeStop()
{
    connectBoard();
    // Nothing to pause: nothing sent.
    m_board->clearRecords();
    QVERIFY(!m_behavior->controller()->pause());
    QCOMPARE(countOf(*m_board, CodePause), 0);

    m_behavior->processStart(OneLayerJob);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    m_behavior->pause();
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodePause), 1);
    QVERIFY(m_behavior->controller()->getState().userPause);
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->machineState().isUserPause(), 20000);

    m_behavior->resume();
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodeRestore), 2); // one at the start of the job
    QVERIFY(!m_behavior->controller()->getState().userPause);

    m_behavior->processStop();
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodeStop), 1);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 0);
    QCOMPARE(m_behavior->controller()->controlMode(), KestroController::Stop);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
}

// The user pauses while the progress read waits for an answer the board holds back: the facade
// raises the library's abort from its own thread, the read gives way, and the late answer reaches
// the line before the pause goes out. Every reading after the pause is the board's progress at
// its request: once the board has answered 50 % and been asked again, the job stands at 50 %.
void TestKestroMachineBehavior::progressFollowsTheBoardAfterAPause()
{
    connectBoard();
    QString text = OneLayerJob;
    text.chop(QStringLiteral("%[LayerEnd:0]\n").size());
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("G1X%1Y60\n").arg(41 + i % 50);
    text += QStringLiteral("%[LayerEnd:0]\n");
    m_board->setRegister(RegisterProgress, 270);
    m_behavior->processStart(text);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->controller()->processRate() > 0.2, 20000);

    // Just after a status poll, so that the next one, whose failure would open the connection
    // again and so clear its input, is a second away.
    m_board->clearRecords();
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(m_board->registerLog(),
                                                 [](const boardsim::RegisterAccess &access) {
                                                     return access.address == RegisterStatus;
                                                 }),
                             20000);
    m_board->delayReplies(std::chrono::milliseconds(300));
    const std::size_t asked = m_board->commands().size();
    std::thread user([&] {
        if (m_board->waitForCommands(asked + 1))
            m_behavior->interruptWaits(MachineBehavior::InterruptReplies);
    });
    // The loop runs here: once the abort shows, the read it cut has returned.
    QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                std::int32_t scope = VX_ABORT_NONE;
                return VX_GetAbort(&scope) == 0 && scope == VX_ABORT_REPLIES;
            }(),
            20000);
    user.join();
    QTRY_COMPARE_WITH_TIMEOUT(m_board->answersPending(), std::size_t(0), 20000);
    m_board->delayReplies(std::chrono::milliseconds(0));
    m_behavior->pause();
    QVERIFY(m_behavior->controller()->getState().userPause);
    QTRY_COMPARE_WITH_TIMEOUT(countOf(*m_board, CodePause), 1, 20000);

    // A report goes out at the start of every tick, before its requests: once the board has
    // answered value to a progress read, the next report shows what the loop made of it.
    m_behavior->setProgressInterval(0);
    for (const std::int32_t tenths : {500, 700}) {
        m_board->clearRecords();
        std::optional<double> reported;
        const auto answered = [this, tenths] {
            return std::ranges::any_of(m_board->registerLog(), [tenths](const auto &access) {
                return access.kind == boardsim::RegisterAccess::Read
                       && access.address == RegisterProgress && access.value == tenths;
            });
        };
        const QMetaObject::Connection reports = connect(
                m_behavior.get(), &MachineBehavior::processRateUpdate, this, [&](double rate) {
                    if (!reported && answered())
                        reported = rate;
                });
        m_board->setRegister(RegisterProgress, tenths);
        QTRY_VERIFY_WITH_TIMEOUT(reported.has_value(), 20000);
        disconnect(reports);
        QVERIFY2(*reported >= tenths / 1000.0 - 0.02, qPrintable(QString::number(*reported)));
    }
    m_behavior->processStop();
}

void TestKestroMachineBehavior::automaticIntervalPause()
{
    connectBoard();
    m_behavior->setAutoInterval(true, 1, 1);
    m_board->clearRecords();
    m_behavior->processStart(OneLayerJob);
    // A second of running, a pause, a second of pausing, and on again.
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->controller()->getState().autoIntervalPause, 20000);
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodePause), 1);
    QVERIFY(m_behavior->controller()->getState().userPause);
    QTRY_VERIFY_WITH_TIMEOUT(!m_behavior->controller()->getState().userPause, 20000);
    QCOMPARE(countOf(*m_board, CodePause), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_behavior->controller()->getState().autoIntervalPause, 20000);
    QVERIFY(countOf(*m_board, CodeRestore) >= 2);
}

void TestKestroMachineBehavior::headMoves_data()
{
    QTest::addColumn<int>("firmType");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("xOffset"); // board X of x = 0; negative: mirrored about -xOffset

    QTest::newRow("Dunmore mirrors X") << int(FirmType::Dunmore) << 950 << 650 << -950;
    QTest::newRow("OrrinA keeps X") << int(FirmType::OrrinA) << 450 << 350 << 0;
}

void TestKestroMachineBehavior::headMoves()
{
    QFETCH(int, firmType);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, xOffset);
    const auto boardX = [xOffset](int x) {
        return xOffset < 0 ? -xOffset - x : x;
    };

    connectBoard(FirmType(firmType), width, height);
    QSignalSpy finished(m_behavior.get(), &MachineBehavior::processFinished);
    m_board->clearRecords();
    m_board->setRegister(RegisterXPosition, boardX(0) * 1000);
    m_board->setRegister(RegisterYPosition, 0);

    m_behavior->moveRect(QRectF(10, 20, 30, 40), 1000);
    // The speed in mm/s with its fraction; the first corner goes at once.
    QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), 1, 20000);
    QCOMPARE(speeds(*m_board), QList<int>{16666});
    QCOMPARE(axisMoves(*m_board).at(0), QPoint(boardX(10) * 1000, 20000));
    // The next corner waits for the head, however often the loop reads where it is.
    const std::size_t positionReads = readsOf(*m_board, RegisterXPosition);
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(*m_board, RegisterXPosition) >= positionReads + 3, 20000);
    QCOMPARE(axisMoves(*m_board).size(), 1);
    m_board->setRegister(RegisterXPosition, boardX(10) * 1000 + 900); // within 1 mm
    m_board->setRegister(RegisterYPosition, 20000 - 900);
    QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), 2, 20000);
    QCOMPARE(axisMoves(*m_board).at(1), QPoint(boardX(40) * 1000, 20000));

    const QList<QPoint> corners{{40, 20}, {40, 60}, {10, 60}, {10, 20}};
    for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
        m_board->setRegister(RegisterXPosition, boardX(corners[i].x()) * 1000);
        m_board->setRegister(RegisterYPosition, corners[i].y() * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), int(i) + 3, 20000);
        QCOMPARE(axisMoves(*m_board).last(),
                 QPoint(boardX(corners[i + 1].x()) * 1000, corners[i + 1].y() * 1000));
    }
    // With the last corner sent the frame is over.
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->queuedJobCount(), 0, 20000);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QVERIFY(finished.isEmpty()); // head moves are not jobs of the user here

    m_board->clearRecords();
    m_behavior->moveTo(QPointF(100.5, 7.25), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), 1, 20000);
    QCOMPARE(speeds(*m_board), QList<int>{100000});
    QCOMPARE(axisMoves(*m_board).at(0), QPoint(boardX(0) == 0 ? 100500 : 849500, 7250));
}

void TestKestroMachineBehavior::headMoveThatNeverArrives()
{
    connectBoard();
    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);
    m_behavior->controller()->setMoveTimeout(500);
    m_board->clearRecords();
    m_behavior->moveRect(QRectF(10, 20, 30, 40), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(failed.at(0).at(0).value<JobEnd>().reason(), JobEnd::StoppedByMachine);
    QCOMPARE(axisMoves(*m_board).size(), 1);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 0);
    // The next move runs.
    m_behavior->moveTo(QPointF(1, 1), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), 2, 20000);
}

void TestKestroMachineBehavior::homing()
{
    connectBoard();
    m_board->clearRecords();
    m_behavior->goToOrigin();
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodeHomeXY), 1);

    // Not under a running job.
    m_board->setRegister(RegisterStatus, 1);
    m_behavior->goToOrigin();
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodeHomeXY), 1);

    // The user origin homes twice and is kept; jobs are not moved by it.
    m_board->setRegister(RegisterStatus, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->machineState().isConnect(), 20000);
    m_behavior->setUserOriginMode(true, 12.5, 30);
    syncWithBoard();
    QCOMPARE(countOf(*m_board, CodeHomeXY), 3);
    QVERIFY(m_behavior->isUserOriginMode());
    QCOMPARE(m_behavior->userOrigin(), QPointF(12.5, 30));
    m_behavior->setUserOriginMode(false, 12.5, 30);
    QVERIFY(!m_behavior->isUserOriginMode());
    QCOMPARE(m_behavior->userOrigin(), QPointF(0, 0));
}

void TestKestroMachineBehavior::streamWriteFailureStopsTheJob()
{
    connectBoard();
    QSignalSpy failed(m_behavior.get(), &MachineBehavior::processFailed);
    QSignalSpy finished(m_behavior.get(), &MachineBehavior::processFinished);
    // A job far larger than the link's buffers, to a board that has stopped taking bytes.
    QString big = OneLayerJob;
    big.chop(QStringLiteral("%[LayerEnd:0]\n").size());
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("G1X%1Y20\nG0X10Y%2\n").arg(11 + i % 29).arg(21 + i % 39);
    big += QStringLiteral("%[LayerEnd:0]\n");
    m_board->setInputStalled(true);
    m_behavior->processStart(big);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 60000);
    QCOMPARE(failed.at(0).at(0).value<JobEnd>().reason(), JobEnd::ConnectionLost);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 0);
    QVERIFY(finished.isEmpty());
    // The writer is free again for the next job.
    m_board->setInputStalled(false);
    QCOMPARE(VX_StrtWFile(QFile::encodeName(m_dir->filePath(QStringLiteral("next.u"))).constData()),
             uint16_t(0));
    QCOMPARE(VX_wCancelFile(), uint16_t(0));
}

// The user's stop must not hang on a board that takes no more bytes: it returns, and the job is
// over, while the board still takes nothing. (The library holds the stop's write to its bound,
// half a second, where the ordinary write waits a second.)
void TestKestroMachineBehavior::stopReturnsPromptlyFromAStalledBoard()
{
    connectBoard();
    m_behavior->processStart(OneLayerJob);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);
    m_board->setInputStalled(true);
    // The link full up to the board, as a long job stream leaves it.
    const QByteArray stream(256 * 1024, '\x55');
    VX_WritePort(reinterpret_cast<const uint8_t *>(stream.constData()), int32_t(stream.size()));

    const std::size_t taken = m_board->streamBytesReceived();
    m_behavior->processStop();
    QCOMPARE(m_board->streamBytesReceived(), taken);
    QCOMPARE(m_behavior->controller()->queuedJobCount(), 0);
    QCOMPARE(m_behavior->machineState().getProcessState(), MachineState::Idle);
    m_board->setInputStalled(false);
}

void TestKestroMachineBehavior::failedStatusPollReconnects()
{
    connectBoard();
    m_board->clearRecords();
    // The status register read goes unanswered once: the library closes and opens again.
    m_board->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(*m_board, RegisterStatus) > 0, 20000);
    m_board->setSilent(false);
    m_board->setRegister(RegisterStatus, 1 << 26); // the door
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->controller()->getState().doorOpen, 60000);
    QVERIFY(m_behavior->controller()->getState().safetyPause);
    QTRY_VERIFY_WITH_TIMEOUT(m_behavior->machineState().isDoorOpen(), 20000);
    m_board->setRegister(RegisterStatus, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_behavior->controller()->getState().safetyPause, 20000);
}

// A board that stops answering costs one step one read's wait, not that and a reconnection's
// board check on top: the state says that the board does not answer before the check goes out,
// and says it no more once the board answers again.
void TestKestroMachineBehavior::silenceIsShownBeforeTheReconnection()
{
    connectBoard();
    m_board->clearRecords();
    std::optional<std::size_t> checksWhenShown;
    const QMetaObject::Connection reports
            = connect(m_behavior.get(), &MachineBehavior::machineStateUpdate, this,
                      [&](const MachineState &state) {
                          if (state.isNotResponding() && !checksWhenShown)
                              checksWhenShown = boardChecks(*m_board);
                      });
    m_board->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(boardChecks(*m_board) > 0, 60000);
    m_board->setSilent(false);
    disconnect(reports);
    QVERIFY(checksWhenShown.has_value());
    QCOMPARE(*checksWhenShown, std::size_t(0));
    QVERIFY(m_behavior->machineState().isNotResponding());
    QTRY_VERIFY_WITH_TIMEOUT(!m_behavior->machineState().isNotResponding(), 60000);
}

void TestKestroMachineBehavior::silenceIsShownAtTheFirstUnansweredRequest_data()
{
    QTest::addColumn<QString>("doing");
    QTest::addColumn<int>("reading"); // the register the loop reads while doing it

    QTest::newRow("following-a-job") << u"job"_qs << int(RegisterProgress);
    QTest::newRow("moving-the-head") << u"move"_qs << int(RegisterXPosition);
    QTest::newRow("idle") << u"idle"_qs << int(RegisterStatus);
}

// Whatever the loop waits for when the board falls silent, the state says that the board does
// not answer as soon as that first request is given up, before any other request goes out.
void TestKestroMachineBehavior::silenceIsShownAtTheFirstUnansweredRequest()
{
    QFETCH(QString, doing);
    QFETCH(int, reading);
    connectBoard();
    if (doing == u"job") {
        m_board->setRegister(RegisterProgress, 300);
        m_behavior->processStart(OneLayerJob);
        QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(),
                                  KestroController::Process, 20000);
    } else if (doing == u"move") {
        // A frame whose first corner the head never reaches: its position is read on and on.
        m_behavior->moveRect(QRectF(100, 100, 10, 10), 6000);
        QTRY_COMPARE_WITH_TIMEOUT(axisMoves(*m_board).size(), 1, 20000);
    }
    m_board->clearRecords();
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(*m_board, std::uint16_t(reading)) > 0, 20000);

    // Requests the board left unanswered when the state first said so.
    std::optional<std::size_t> unansweredWhenShown;
    const QMetaObject::Connection reports
            = connect(m_behavior.get(), &MachineBehavior::machineStateUpdate, this,
                      [&](const MachineState &state) {
                          if (state.isNotResponding() && !unansweredWhenShown)
                              unansweredWhenShown = unansweredLoopReads(*m_board);
                      });
    m_board->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(unansweredWhenShown.has_value(), 60000);
    disconnect(reports);
    QCOMPARE(*unansweredWhenShown, std::size_t(1));

    m_board->setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(!m_behavior->machineState().isNotResponding(), 60000);
    if (doing == u"job")
        m_behavior->processStop();
}

// A board that answers every request 4.5 s late, well within the read time-out, holds a step of
// the loop for one answer at most: the state is reported between any two requests, status polls
// and progress reads alike, and the board is never taken for silent.
void TestKestroMachineBehavior::slowBoardHoldsAStepForOneAnswer()
{
    // However loaded the computer, a late answer stays far from the time-out.
    qputenv("VEXMO_READ_TIMEOUT_MS", "30000");
    connectBoard();
    m_board->setRegister(RegisterProgress, 300);
    m_behavior->processStart(OneLayerJob);
    QTRY_COMPARE_WITH_TIMEOUT(m_behavior->controller()->controlMode(), KestroController::Process,
                              20000);

    m_board->delayReplies(std::chrono::milliseconds(4500));
    m_board->clearRecords();
    QList<std::size_t> requestsAtReports;
    bool notResponding = false;
    const QMetaObject::Connection reports
            = connect(m_behavior.get(), &MachineBehavior::machineStateUpdate, this,
                      [&](const MachineState &state) {
                          requestsAtReports << loopReads(*m_board);
                          notResponding = notResponding || state.isNotResponding();
                      });
    // Two late answers of each kind.
    QTRY_VERIFY_WITH_TIMEOUT(readsOf(*m_board, RegisterStatus) >= 2
                                     && readsOf(*m_board, RegisterProgress) >= 2
                                     && m_board->answersSent() >= 4,
                             120000);
    disconnect(reports);
    m_board->delayReplies(std::chrono::milliseconds(0));

    for (qsizetype i = 1; i < requestsAtReports.size(); ++i)
        QVERIFY2(requestsAtReports[i] - requestsAtReports[i - 1] <= 1,
                 qPrintable(QStringLiteral("%1 requests between two reports")
                                    .arg(requestsAtReports[i] - requestsAtReports[i - 1])));
    QVERIFY(requestsAtReports.size() >= 3);
    QVERIFY(!notResponding);
    m_behavior->processStop();
}

void TestKestroMachineBehavior::parametersLoadAndStore()
{
    m_board->setRegister(RegisterRotaryFlags, 1);
    connectBoard();
    QSignalSpy config(m_behavior.get(), &MachineBehavior::machineConfigLoaded);
    QSignalSpy vender(m_behavior.get(), &MachineBehavior::venderSettingLoaded);

    m_behavior->loadMachineConfig();
    QCOMPARE(config.count(), 1);
    MachineConfig loaded = config.at(0).at(0).value<MachineConfig>();
    QVERIFY(loaded.enableRotate());

    loaded.setEnableRotate(false);
    loaded.setRotaryDiameter(55.5);
    m_behavior->setMachineConfig(loaded);
    QCOMPARE(m_board->registerValue(RegisterRotaryFlags).value_or(-1) & 1, 0);
    m_behavior->loadMachineConfig();
    const MachineConfig reread = config.at(1).at(0).value<MachineConfig>();
    QVERIFY(!reread.enableRotate());
    QCOMPARE(reread.rotaryDiameter(), 55.5);

    m_behavior->loadVenderSetting();
    QCOMPARE(vender.count(), 1);
    VenderSetting setting = vender.at(0).at(0).value<VenderSetting>();
    QVERIFY(setting.isValid());
    setting.setXAxisStepLength(setting.xAxisStepLength() + 1.5);
    const double wanted = setting.xAxisStepLength();
    const std::int32_t before = m_board->registerValue(RegisterXStep).value_or(0);
    m_behavior->setVenderSetting(setting);
    QVERIFY(m_board->registerValue(RegisterXStep).value_or(0) != before);
    m_behavior->loadVenderSetting();
    QCOMPARE(vender.at(1).at(0).value<VenderSetting>().xAxisStepLength(), wanted);
}

void TestKestroMachineBehavior::parametersNotWrittenOverUnreadTable()
{
    connectBoard();
    QSignalSpy vender(m_behavior.get(), &MachineBehavior::venderSettingLoaded);
    m_board->setSilent(true);
    m_board->clearRecords();
    MachineConfig config;
    config.setEnableRotate(true);
    m_behavior->setMachineConfig(config);
    VenderSetting setting;
    setting.setValid(true);
    setting.setXAxisStepLength(3);
    m_behavior->setVenderSetting(setting);
    for (const auto &access : m_board->registerLog())
        QVERIFY(access.kind != boardsim::RegisterAccess::Write);
    m_behavior->loadVenderSetting();
    QVERIFY(!vender.at(0).at(0).value<VenderSetting>().isValid());
    m_board->setSilent(false);
}

void TestKestroMachineBehavior::downloadUnderAName()
{
    // Over UDP, where each piece of the download is a datagram of its own.
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    m_device = std::make_unique<Device>(QSerialPortInfo());
    m_device->setFirmType(FirmType::OrrinA);
    m_behavior = std::make_unique<KestroMachineBehavior>(m_device.get());
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);

    const QString text = jobOfCuts(600);

    const QStringList before = ourTemporaryFiles();
    m_board->clearRecords();
    m_behavior->sendProcessData(text, QStringLiteral("JOB1"));
    QCOMPARE(rates.count(), 1);
    QCOMPARE(rates.at(0).at(0).toDouble(), 1.0);
    QCOMPARE(ourTemporaryFiles(), before);

    QTRY_COMPARE_WITH_TIMEOUT(m_board->documents().size(), std::size_t(1), 20000);
    const boardsim::Document document = m_board->documents().begin()->second;
    QCOMPARE(document.name, std::string("JOB1"));
    const job::Job decoded = job::decode(document.job);
    QVERIFY(decoded.wellFormed());
    QVERIFY(decoded.checksumMatches());
    QVERIFY(!decoded.absoluteProcess);
    QCOMPARE(decoded.topLeft, (std::optional<job::Point>(job::Point{0, 0})));
    QCOMPARE(decoded.cuts().size(), std::size_t(2 + 600));

    // The job went in pieces of 1024 bytes, the last one shorter; each datagram carries a piece
    // behind its two-byte sum.
    const std::size_t total = document.job.size();
    QVERIFY(total > 2048);
    std::vector<std::size_t> pieces;
    for (const auto &datagram : m_board->datagrams())
        if (datagram.size() > 100)
            pieces.push_back(datagram.size());
    QCOMPARE(pieces.size(), (total + 1023) / 1024);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        QCOMPARE(pieces[i], pieces[0]);
    QCOMPARE(pieces[0] - pieces.back(), 1024 - (total - 1024 * (pieces.size() - 1)));
}

void TestKestroMachineBehavior::downloadOnAFaultyNetwork_data()
{
    using Fate = boardsim::SimulatedBoard::PacketFate;
    QTest::addColumn<int>("fate");
    QTest::newRow("piece repeated") << int(Fate::Repeat);
    QTest::newRow("piece lost") << int(Fate::Lose);
    QTest::newRow("acknowledgement lost") << int(Fate::LoseAck);
}

// A download that the network spoils on its way is reported done only when the board holds the
// job as it was sent, and leaves the board taking the next one either way.
void TestKestroMachineBehavior::downloadOnAFaultyNetwork()
{
    using Fate = boardsim::SimulatedBoard::PacketFate;
    QFETCH(int, fate);
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    m_device = std::make_unique<Device>(QSerialPortInfo());
    m_device->setFirmType(FirmType::OrrinA);
    m_behavior = std::make_unique<KestroMachineBehavior>(m_device.get());
    QSignalSpy rates(m_behavior.get(), &MachineBehavior::processRateUpdate);

    // The third piece of the download meets the fault.
    std::atomic<int> pieces{0};
    m_board->setPacketFate([&](const Bytes &datagram, bool downloading) {
        if (!downloading || datagram.size() < 100)
            return Fate::Deliver;
        return ++pieces == 3 ? Fate(fate) : Fate::Deliver;
    });
    const QString text = jobOfCuts(1500);
    m_behavior->sendProcessData(text, QStringLiteral("JOB1"));
    m_board->setPacketFate(nullptr);
    QVERIFY(pieces >= 3);

    const auto stored = [&] {
        const auto documents = m_board->documents();
        std::vector<boardsim::Document> out;
        for (const auto &entry : documents)
            out.push_back(entry.second);
        return out;
    };
    const auto holdsTheJob = [&] {
        const auto documents = stored();
        if (documents.size() != 1 || documents.front().name != "JOB1")
            return false;
        const job::Job decoded = job::decode(documents.front().job);
        return decoded.wellFormed() && decoded.checksumMatches()
               && decoded.cuts().size() == std::size_t(2 + 1500);
    };
    if (rates.isEmpty()) {
        QVERIFY(Fate(fate) != Fate::Repeat);
        QCOMPARE(stored().size(), std::size_t(0));
    } else {
        QCOMPARE(rates.at(0).at(0).toDouble(), 1.0);
        QVERIFY(holdsTheJob());
        QVERIFY(VX_DeleteDocument(m_board->documents().begin()->first) == 0);
        QTRY_COMPARE(stored().size(), std::size_t(0));
    }

    // The board takes the next download as it is sent, with nothing opened again by hand.
    rates.clear();
    m_behavior->sendProcessData(text, QStringLiteral("JOB1"));
    QCOMPARE(rates.count(), 1);
    QVERIFY(holdsTheJob());
    // And opens as ever.
    VX_Close();
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
}

void TestKestroMachineBehavior::boardLostReachesTheFacade_data()
{
    QTest::addColumn<bool>("duringJob");
    QTest::newRow("idle") << false;
    QTest::newRow("during-job") << true;
}

// The board leaves USB: the facade reports the disconnection, a job that ran is reported lost,
// and the last state published is the board's end (port closed, no job).
void TestKestroMachineBehavior::boardLostReachesTheFacade()
{
    QFETCH(bool, duringJob);
    m_board->setRegister(RegisterXTravel, 950000);
    m_board->setRegister(RegisterYTravel, 650000);
    QList<MachineState> published; // outlives the machine that fills it
    SimulatedPortList ports;
    Machine machine(&createMachineBehavior, ports.environment(ControllerLibrary::vexmo(), 20));
    QSignalSpy connected(&machine, &Machine::connected);
    QSignalSpy disconnected(&machine, &Machine::disconnected);
    QSignalSpy failed(&machine, &Machine::processFailed);
    connect(&machine, &Machine::machineStateDidUpdated, this,
            [&] { published << machine.getState(); });
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 30000);
    QVERIFY(machine.isConnected());
    if (duringJob) {
        machine.processStart(OneLayerJob);
        QTRY_VERIFY_WITH_TIMEOUT(machine.getState().isConnect()
                                         && machine.getState().getProcessState()
                                                    == MachineState::Processing,
                                 20000);
    }

    m_board->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 30000);
    QVERIFY(!machine.isConnected());
    if (duringJob) {
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(failed.at(0).at(0).value<JobEnd>().reason(), JobEnd::ConnectionLost);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty() && !published.last().isConnect(), 20000);
    QCOMPARE(published.last().getProcessState(), MachineState::Idle);
}

QTEST_GUILESS_MAIN(TestKestroMachineBehavior)
#include "tst_kestromachinebehavior.moc"
