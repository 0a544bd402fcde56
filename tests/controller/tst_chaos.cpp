/*
 * Runs random exchanges through the VX_ calls against a simulated board on a disturbed link, and
 * fails when an answer belongs to a different request. Each data row gives a transport, a kind of
 * disturbance and a seed. The test routes the library to the board through environment variables,
 * opens the link undisturbed and only then starts the chaos. It puts a new value on the board
 * before each read, so that a stale answer shows. Failed exchanges are only counted, but once the
 * chaos has stopped, five readings in a row must succeed.
 */
#include <vexmo/vexmo.h>

#include <simulatedboard.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>

using boardsim::Bytes;

namespace {

constexpr std::uint16_t RegisterProgress = 0x20D;
constexpr int TimeoutMs = 1500;

int fromEnvironment(const char *name, int fallback)
{
    // A variable that is unset, not a number, zero or negative gives the fallback:
    // HC_CHAOS_SECONDS=0 still runs the default two seconds.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

// The simulated board loses, repeats (a few ms later, or up to past the time-out), reorders and
// delays past the time-out what travels on each link while the library reads registers, texts
// and pages, pauses and resumes as the program does. Every exchange is checked: a reading is the
// board's answer to a request made during the call, a command reported taken shows its effect
// on the board, and once the chaos ends the link is in step again within a few seconds, or after
// one open, as the machine layer opens it again.
//
// HC_CHAOS_SECONDS (per row) and HC_CHAOS_SEEDS (rows per transport and kind) make the run
// longer; HC_CHAOS_KINDS names the kinds (loss, duplication, reordering, late, all).
class TestChaos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyAnswerIsItsOwnRequests_data();
    void everyAnswerIsItsOwnRequests();

private:
    uint16_t open(const QString &transport);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestChaos::initTestCase()
{
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
    // The lateness of the chaos is computed from the same TimeoutMs, so an answer called late
    // really comes after the library has stopped waiting.
    qputenv("VEXMO_READ_TIMEOUT_MS", QByteArray::number(TimeoutMs));
}

void TestChaos::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
}

void TestChaos::cleanup()
{
    VX_SetAbort(VX_ABORT_NONE);
    // The library lets go of the link before the board at its other end is destroyed. The
    // variables set for one transport go as well, since the next row may use another; those of
    // initTestCase stay for the whole run.
    VX_Close();
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    qunsetenv("VEXMO_COM_DEVICE");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
    m_dir.reset();
}

uint16_t TestChaos::open(const QString &transport)
{
    // Only the path for ftdi and com is chosen here; any other name means the network. The
    // variables that lead to the board must be set already, and the test calls this again to
    // reopen a failing link.
    if (transport == u"ftdi")
        return VX_Open(0, 0, "ignored");
    if (transport == u"com")
        return VX_Open(0, 5, "ignored");
    return VX_Open(1, 0, "127.0.0.1");
}

void TestChaos::everyAnswerIsItsOwnRequests_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("seed");
    const int seeds = fromEnvironment("HC_CHAOS_SEEDS", 1);
    // By default "all" is left out, which gives 3 transports x 4 kinds x 1 seed = 12 rows. A kind
    // that the test does not know leaves every rate at 0, so its rows run without disturbance.
    const QStringList kinds
            = qEnvironmentVariable("HC_CHAOS_KINDS",
                                   QStringLiteral("loss,duplication,reordering,late"))
                      .split(u',', Qt::SkipEmptyParts);
    for (const char *transport : {"ftdi", "network", "com"}) {
        for (const QString &kind : kinds) {
            for (int seed = 1; seed <= seeds; ++seed) {
                const QByteArray name = QByteArray(transport) + '-' + kind.toLatin1() + "-seed-"
                                        + QByteArray::number(seed);
                QTest::newRow(name.constData()) << QString::fromLatin1(transport) << kind << seed;
            }
        }
    }
}

void TestChaos::everyAnswerIsItsOwnRequests()
{
    QFETCH(QString, transport);
    QFETCH(QString, kind);
    QFETCH(int, seed);
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    if (transport == u"ftdi") {
        const QByteArray path = QFile::encodeName(m_dir->filePath(QStringLiteral("0")));
        m_board->attachVirtualFtdi(path.toStdString());
        qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0000=" + path);
    } else if (transport == u"com") {
        // VX_Open gets port number 5, which the pattern COM{n} turns into the name of this link.
        QVERIFY(QFile::link(QString::fromStdString(m_board->openComPort()),
                            m_dir->filePath(QStringLiteral("COM5"))));
        qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_dir->filePath(QStringLiteral("COM{n}"))));
    } else {
        qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    }
    QCOMPARE(open(transport), uint16_t(0));

    boardsim::SimulatedBoard::Chaos chaos;
    const bool all = kind == u"all";
    // A row disturbs the link in one way at a time, unless its kind is "all", which sets the four
    // rates together.
    chaos.loss = all || kind == u"loss" ? 0.05 : 0;
    chaos.duplication = all || kind == u"duplication" ? 0.05 : 0;
    chaos.reordering = all || kind == u"reordering" ? 0.05 : 0;
    chaos.late = all || kind == u"late" ? 0.03 : 0;
    // 1500 + 500 = 2000 ms: a late answer arrives when its own call has given up and a later one
    // may be waiting.
    chaos.lateBy = std::chrono::milliseconds(TimeoutMs + 500);
    chaos.copyLateBy = chaos.lateBy;
    chaos.seed = static_cast<std::uint32_t>(seed);
    m_board->setChaos(chaos);

    // The choice of exchanges has its own generator, apart from the seed given to the board. A
    // seed repeats the order of the choices, but not their number, which depends on the clock.
    std::mt19937 random(static_cast<std::uint32_t>(seed) * 7919u);
    std::vector<uint8_t> page(VX_DOCUMENT_PAGE_SIZE);
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::seconds(fromEnvironment("HC_CHAOS_SECONDS", 2));
    // Grows with each value put on the board and is never reset within a row, so an earlier answer
    // cannot pass for the current one.
    std::int32_t next = 1;
    int exchanges = 0;
    int failures = 0;
    int failedInARow = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++exchanges;
        const QByteArray where = "exchange " + QByteArray::number(exchanges) + ", seed "
                                 + QByteArray::number(seed);
        // Of twelve equally likely numbers, 0 to 5 read the progress, 6 and 7 a page, 8 and 9 the
        // version text, 10 pauses and 11 resumes.
        const int what = std::uniform_int_distribution<int>(0, 11)(random);
        // Taken before the request goes out, so that only answers the board gives from here on
        // count for this call.
        const std::uint64_t stamp = m_board->stamp();
        uint16_t status = 1;
        if (what < 6) {
            const std::int32_t value = next++;
            m_board->setRegister(RegisterProgress, value);
            double percent = -1;
            status = VX_ReadProgress(&percent);
            if (status == 0) {
                // The register counts tenths of a percent: 37 is read as 3.7, and rounding 3.7 *
                // 10 gives 37 again whatever the floating point error.
                const auto read = static_cast<std::int32_t>(std::lround(percent * 10));
                QVERIFY2(read == value,
                         QByteArray(where + ": a reading of another request").constData());
                QVERIFY2(m_board->answeredReadSince(stamp, RegisterProgress, value),
                         where.constData());
            }
        } else if (what < 8) {
            // Every page read finds the document written anew.
            const auto fill = std::uint8_t(0x20 + next++ % 0x5F);
            // The fill byte runs from 0x20 to 0x7E and repeats after 95 steps of next; at 100 it
            // is 0x20 + 5 = 0x25. It never equals 0xD7, the end byte, which would cut the page
            // short.
            m_board->setDocument(0, {"JOB", Bytes(3000, fill)});
            std::int32_t length = 0;
            status = VX_GetDocumentPageData(0, 0, page.data(), &length);
            // A page read has more than one good status, for instance 4 for the last page, so all
            // but 1 are checked as data. The status then becomes 0, or the code after the branches
            // would count a failure.
            if (status != 1) {
                // Page 0 starts with the document's name, which is not handed out: "JOB" and its
                // zero byte take the 4 bytes.
                QVERIFY2(length == VX_DOCUMENT_PAGE_SIZE - 4,
                         QByteArray(where + ": a page cut short").constData());
                QVERIFY2(std::all_of(page.begin(), page.begin() + length,
                                     [fill](uint8_t b) { return b == fill; }),
                         QByteArray(where + ": a page of another request").constData());
                status = 0;
            }
        } else if (what < 10) {
            const std::string version = "RX-V" + std::to_string(next++);
            m_board->setStringRegister(vexmo::RegisterMainBoardVersion,
                                       Bytes(version.begin(), version.end()));
            char text[VX_VERSION_TEXT_SIZE] = {};
            status = VX_GetManiboardVer(text);
            if (status == 0)
                QVERIFY2(text == version,
                         QByteArray(where + ": a text of another request: " + text).constData());
        } else {
            const bool pause = what == 10;
            status = pause ? VX_PauseProcess() : VX_RestoreProcess();
            if (status == 0) {
                // Looked at only after a success: when the call fails, the command may still have
                // reached the board, so either state is right.
                const auto word = m_board->registerValue(vexmo::RegisterStatus).value_or(0);
                QVERIFY2(((word & std::int32_t(vexmo::StatusHolding)) != 0) == pause,
                         QByteArray(where + ": a refusal reported taken").constData());
            }
        }
        if (status == 0) {
            failedInARow = 0;
            continue;
        }
        ++failures;
        // The machine layer opens a link again that keeps failing.
        if (++failedInARow >= 3) {
            // The result is not checked: if the open fails, the next exchanges fail too, and three
            // more failures bring another try.
            open(transport);
            failedInARow = 0;
        }
    }

    // The chaos ends: within a few seconds, or one open, the link is in step again.
    m_board->setChaos({});
    // Answers held back by the chaos may still be on their way; they must be gone before the link
    // is judged.
    QTRY_COMPARE_WITH_TIMEOUT(m_board->answersPending(), std::size_t(0), 10000);
    int good = 0;
    bool opened = false;
    // A failure sets the count back to 0. The reopening comes at the third attempt at the
    // earliest: if attempts 0 to 2 fail and the open succeeds, attempts 3 to 7 are just enough for
    // the five good readings.
    for (int attempt = 0; attempt < 8 && good < 5; ++attempt) {
        const std::int32_t value = next++;
        m_board->setRegister(RegisterProgress, value);
        double percent = -1;
        if (VX_ReadProgress(&percent) == 0) {
            // A wrong value ends the test at once; only a failed call is forgiven here.
            QCOMPARE(std::lround(percent * 10), long(value));
            ++good;
            continue;
        }
        good = 0;
        if (attempt >= 2 && !opened) {
            opened = open(transport) == 0;
        }
    }
    QCOMPARE(good, 5);
    qInfo("%s seed %d: %d exchanges, %d failed", qPrintable(transport), seed, exchanges, failures);
}

QTEST_GUILESS_MAIN(TestChaos)
#include "tst_chaos.moc"
