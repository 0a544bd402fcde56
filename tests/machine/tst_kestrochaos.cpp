#include <machine/controllerlibrary.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>

#include <vexmo/vexmo.h>

#include <simulatedboard.h>
#include <support/kestroboard.h>
#include <support/simulatedportlist.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

using boardsim::Bytes;
using namespace kestroboard;

namespace {

bool progressAsked(const boardsim::SimulatedBoard &board)
{
    return std::ranges::any_of(board.registerLog(), [](const boardsim::RegisterAccess &access) {
        return access.kind == boardsim::RegisterAccess::Read && access.address == RegisterProgress;
    });
}

} // namespace

// A controller board whose answers come short, late or not at all while a job runs on it, met
// through the facade as the main window meets it. Whatever the board library waits for when the
// user stops, pauses or disconnects, the request overtakes the wait.
class TestKestroChaos : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsOvertakeWaitsOnAChaoticBoard_data();
    void requestsOvertakeWaitsOnAChaoticBoard();
    void slowBoardKeepsTheStateReported();

private:
    // Waits until the machine is connected to the board, then has it run a job of one layer
    // there: all of it streamed, its progress followed.
    void runJobOnBoard(Machine &machine, const QSignalSpy &connected);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestKestroChaos::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    attachAsUsbDevice(*m_board, *m_dir);
    m_board->setRegister(RegisterXTravel, 950000);
    m_board->setRegister(RegisterYTravel, 650000);
}

void TestKestroChaos::cleanup()
{
    VX_SetAbort(VX_ABORT_NONE);
    VX_wCancelFile();
    VX_Close();
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    qunsetenv("VEXMO_READ_TIMEOUT_MS");
    m_dir.reset();
}

void TestKestroChaos::runJobOnBoard(Machine &machine, const QSignalSpy &connected)
{
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(machine.getState().isConnect(), 20000);
    m_board->setRegister(RegisterProgress, 300);
    machine.processStart(OneLayerJob);
    QTRY_VERIFY_WITH_TIMEOUT(progressAsked(*m_board), 20000);
}

void TestKestroChaos::requestsOvertakeWaitsOnAChaoticBoard_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<unsigned>("seed");
    const QStringList requests{u"stop"_qs, u"pause"_qs, u"close"_qs};
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const QString request = requests.at(qsizetype(seed % 3));
        const QByteArray name = (request + u'-' + QString::number(seed)).toLatin1();
        QTest::newRow(name.constData()) << request << seed;
    }
}

// After the seed's mix of answers cut short, held back and lost, the board holds every answer
// and the library waits for one of them. The request takes effect while the board still holds that
// answer: a stop or a pause reaches the board, a close is reported as a disconnection. The job
// then ends, or pauses, without being reported lost.
void TestKestroChaos::requestsOvertakeWaitsOnAChaoticBoard()
{
    QFETCH(QString, request);
    QFETCH(unsigned, seed);
    SimulatedPortList ports;
    Machine machine(&createMachineBehavior, ports.environment(ControllerLibrary::vexmo(), 20));
    QSignalSpy connected(&machine, &Machine::connected);
    QSignalSpy disconnected(&machine, &Machine::disconnected);
    QSignalSpy failed(&machine, &Machine::processFailed);
    runJobOnBoard(machine, connected);
    if (QTest::currentTestFailed())
        return;

    std::mt19937 random(seed);
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Each fault lasts for a few requests of the loop, whatever the time they take.
    const auto requestsPass = [this](std::size_t count) {
        const std::size_t before = m_board->commands().size();
        QTRY_VERIFY_WITH_TIMEOUT(m_board->commands().size() >= before + count, 60000);
    };
    for (int step = 0; step < 5; ++step) {
        switch (between(0, 3)) {
        case 0:
            m_board->truncateReplies(std::size_t(between(0, 8)), between(1, 3));
            break;
        case 1:
            m_board->delayReplies(std::chrono::milliseconds(between(0, 1500)));
            break;
        case 2:
            m_board->setSilent(true);
            requestsPass(std::size_t(between(1, 2)));
            m_board->setSilent(false);
            break;
        default:
            m_board->truncateReplies(0, 0);
            m_board->delayReplies(std::chrono::milliseconds(0));
            break;
        }
        requestsPass(std::size_t(between(1, 4)));
        if (QTest::currentTestFailed())
            return;
    }

    m_board->truncateReplies(0, 0);
    m_board->delayReplies(std::chrono::milliseconds(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_board->answersPending(), std::size_t(0), 20000);
    // Every answer from here on waits at the board until the request took effect.
    m_board->holdAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(m_board->answersPending() > 0, 20000);
    const std::size_t answered = m_board->answersSent();

    // How many answers the board had sent when the request took effect. Shared with the board's
    // handlers, which outlive this function.
    const auto answeredAtEffect = std::make_shared<std::atomic<long long>>(-1);
    boardsim::SimulatedBoard *board = m_board.get();
    const auto noteEffect = [board, answeredAtEffect] {
        long long expected = -1;
        answeredAtEffect->compare_exchange_strong(expected, (long long)board->answersSent());
    };
    const auto atTheBoard = [noteEffect](const boardsim::Command &) -> std::optional<Bytes> {
        noteEffect();
        return std::nullopt;
    };
    m_board->setHandler(CodeStop, atTheBoard);
    m_board->setHandler(CodePause, atTheBoard);
    connect(&machine, &Machine::disconnected, this, noteEffect);

    if (request == u"stop")
        machine.processStop();
    else if (request == u"pause")
        machine.pause();
    else
        machine.close();
    QTRY_VERIFY_WITH_TIMEOUT(answeredAtEffect->load() >= 0, 20000);
    QCOMPARE(answeredAtEffect->load(), (long long)answered);
    m_board->releaseAnswers();

    if (request == u"close") {
        // (Discovery may find the board again at once, and the job was lost with it.)
        QCOMPARE(disconnected.count(), 1);
        return;
    }
    if (request == u"stop") {
        QCOMPARE(countOf(*m_board, CodeStop), 1);
        QTRY_COMPARE_WITH_TIMEOUT(machine.getState().getProcessState(), MachineState::Idle, 20000);
    } else {
        QCOMPARE(countOf(*m_board, CodePause), 1);
        QTRY_VERIFY_WITH_TIMEOUT(machine.getState().isUserPause(), 20000);
        QCOMPARE(machine.getState().getProcessState(), MachineState::Processing);
    }
    // Stopped or paused by the user: nothing was lost.
    QVERIFY(failed.isEmpty());
}

// A board that answers every request 4.5 s late, well within the read time-out, while a job
// runs: the main window gets a state report for each request the loop waits on (give or take one
// at either end of the count), never one that shows the board not answering, and the job follows
// the board's progress to its end.
void TestKestroChaos::slowBoardKeepsTheStateReported()
{
    // However loaded the computer, a late answer stays far from the time-out.
    qputenv("VEXMO_READ_TIMEOUT_MS", "30000");
    SimulatedPortList ports;
    Machine machine(&createMachineBehavior, ports.environment(ControllerLibrary::vexmo(), 20));
    QSignalSpy connected(&machine, &Machine::connected);
    QSignalSpy finished(&machine, &Machine::processFinished);
    QSignalSpy failed(&machine, &Machine::processFailed);
    runJobOnBoard(machine, connected);
    if (QTest::currentTestFailed())
        return;

    int reports = 0;
    bool notResponding = false;
    connect(&machine, &Machine::machineStateDidUpdated, this, [&] {
        ++reports;
        notResponding = notResponding || machine.getState().isNotResponding();
    });
    // The reads the loop waits on (each may go with a probe read that closes its answers).
    const auto loopReads = [this] {
        return int(std::ranges::count_if(m_board->registerLog(), [](const auto &access) {
            return access.kind == boardsim::RegisterAccess::Read
                   && (access.address == vexmo::RegisterStatus
                       || access.address == RegisterProgress);
        }));
    };
    m_board->delayReplies(std::chrono::milliseconds(4500));
    QTRY_VERIFY_WITH_TIMEOUT(m_board->answersPending() > 0, 20000);
    const int first = loopReads();
    reports = 0;
    constexpr int Requests = 6;
    // A read leaves once the one before was answered.
    QTRY_VERIFY_WITH_TIMEOUT(loopReads() >= first + Requests + 1, 120000);
    QVERIFY2(reports >= Requests - 2, qPrintable(QString::number(reports)));
    QVERIFY(!notResponding);

    m_board->setRegister(RegisterProgress, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY(!notResponding);
    QVERIFY(failed.isEmpty());
    m_board->delayReplies(std::chrono::milliseconds(0));
}

QTEST_GUILESS_MAIN(TestKestroChaos)
#include "tst_kestrochaos.moc"
