#include <svg/processheap.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

class tst_ProcessHeap : public QObject
{
    Q_OBJECT

private slots:
    void largePagesAskedForOnce_data();
    void largePagesAskedForOnce();
    void workersFreedMemoryGoesBack_data();
    void workersFreedMemoryGoesBack();
};

namespace {

// Whether this kernel gives large pages only to memory that asks for them.
bool largePagesOnRequest()
{
    QFile policy(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return policy.open(QIODevice::ReadOnly) && policy.readAll().contains("[madvise]");
}

} // namespace

void tst_ProcessHeap::largePagesAskedForOnce_data()
{
    QTest::addColumn<QString>("tunables");
    QTest::addColumn<bool>("restarts");
    // What the running program and the programs it starts find in their environment: always
    // what the user gave, whatever the program asked of the C library for itself.
    QTest::addColumn<QString>("runningWith");
    const bool onRequest = largePagesOnRequest();
    QTest::newRow("nothing set") << QString() << onRequest << QStringLiteral("-");
    QTest::newRow("set empty") << QString(u""_s) << onRequest << QString(u""_s);
    QTest::newRow("other settings kept")
            << QStringLiteral("glibc.malloc.tcache_count=0") << onRequest
            << QStringLiteral("glibc.malloc.tcache_count=0");
    // How a profiler run, which must stay one process, keeps the heap as it is.
    QTest::newRow("already chosen") << QStringLiteral("glibc.malloc.hugetlb=0") << false
                                    << QStringLiteral("glibc.malloc.hugetlb=0");
}

void tst_ProcessHeap::largePagesAskedForOnce()
{
#if !defined(__GLIBC__) || !defined(__linux__)
    QSKIP("Large pages are asked of the GNU C library on Linux only.");
#else
    QFETCH(QString, tunables);
    QFETCH(bool, restarts);
    QFETCH(QString, runningWith);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isNull())
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), tunables);
    QProcess child;
    child.setProcessEnvironment(environment);
    const QStringList arguments{QStringLiteral("two words"), QStringLiteral("日本語"), QString()};
    child.start(QStringLiteral(LARGE_PAGES_CHILD), arguments);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');

    QList<QByteArray> starts;
    QByteArray running;
    QByteArray tunablesSeen;
    QByteArray name;
    QByteArray argument0;
    QByteArray startedTunables;
    QList<QByteArray> startedSees;
    QList<QByteArray> argumentsSeen;
    for (const QByteArray &line : lines) {
        if (line.startsWith("started tunables "))
            startedTunables = line.mid(17);
        else if (line.startsWith("started sees "))
            startedSees.append(line.mid(13));
        else if (line.startsWith("name "))
            name = line.mid(5);
        else if (line.startsWith("argument0 "))
            argument0 = line.mid(10);
        else if (line.startsWith("start "))
            starts.append(line.mid(6));
        else if (line.startsWith("running "))
            running = line.mid(8);
        else if (line.startsWith("tunables "))
            tunablesSeen = line.mid(9);
        else if (line.startsWith("argument"))
            argumentsSeen.append(line.mid(9));
    }
    // Started again at most once, as the same process, with the same arguments.
    QCOMPARE(starts.size(), restarts ? 2 : 1);
    for (const QByteArray &start : starts)
        QCOMPARE(start, running);
    QCOMPARE(QString::fromUtf8(tunablesSeen), runningWith);
    QCOMPARE(QString::fromUtf8(startedTunables), runningWith);
    QCOMPARE(startedSees, QList<QByteArray>());
    // Named after its own file, as a process list shows it (the kernel keeps 15 characters).
    QCOMPARE(QString::fromUtf8(name),
             QFileInfo(QStringLiteral(LARGE_PAGES_CHILD)).fileName().left(15));
    QCOMPARE(QString::fromUtf8(argument0), QStringLiteral(LARGE_PAGES_CHILD));
    QCOMPARE(argumentsSeen.size(), arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i)
        QCOMPARE(QString::fromUtf8(argumentsSeen.at(i)), arguments.at(i));
#endif
}

void tst_ProcessHeap::workersFreedMemoryGoesBack_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("four workers") << 4;
}

// What workers made for something that is gone (a closed document's texts, its pictures), freed
// on another thread, goes back to the system, however much the heap keeps for imports. The
// workers' memory ends at the top of their own heaps, which a trim alone leaves as it is.
void tst_ProcessHeap::workersFreedMemoryGoesBack()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("Only the GNU C library's own heap keeps freed memory.");
#else
    QFETCH(int, workers);
    constexpr int Blocks = 24;
    constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    Svg::keepFreedHeap();
    std::vector<std::vector<void *>> made;
    made.assign(std::size_t(workers), std::vector<void *>(std::size_t(Blocks)));
    std::vector<std::thread> threads;
    for (std::vector<void *> &blocks : made) {
        threads.emplace_back([&blocks] {
            for (void *&block : blocks) {
                block = std::malloc(BlockBytes);
                if (block)
                    std::memset(block, 1, BlockBytes);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const std::size_t taken = mallinfo2().arena;
    {
        const Svg::FreedHeapGoesBack givenBack;
        for (std::vector<void *> &blocks : made) {
            for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
                std::free(*block);
        }
    }
    Svg::giveBackFreedHeap();
    const std::size_t left = mallinfo2().arena;
    const std::size_t freed = std::size_t(workers) * Blocks * BlockBytes;
    QVERIFY2(left + freed / 4 * 3 <= taken,
             qPrintable(QStringLiteral("%1 MB of the heap's %2 MB left of %3 MB freed")
                                .arg(left >> 20)
                                .arg(taken >> 20)
                                .arg(freed >> 20)));
#endif
}

QTEST_GUILESS_MAIN(tst_ProcessHeap)
#include "tst_processheap.moc"
