#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class tst_ProcessHeap : public QObject
{
    Q_OBJECT

private slots:
    void largePagesAskedForOnce_data();
    void largePagesAskedForOnce();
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
    QTest::addColumn<QString>("runningWith");
    const bool onRequest = largePagesOnRequest();
    QTest::newRow("nothing set") << QString() << onRequest
                                 << (onRequest ? QStringLiteral("glibc.malloc.hugetlb=1")
                                               : QStringLiteral("-"));
    QTest::newRow("other settings kept")
            << QStringLiteral("glibc.malloc.tcache_count=0") << onRequest
            << (onRequest ? QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1")
                          : QStringLiteral("glibc.malloc.tcache_count=0"));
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
    QList<QByteArray> argumentsSeen;
    for (const QByteArray &line : lines) {
        if (line.startsWith("start "))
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
    QCOMPARE(argumentsSeen.size(), arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i)
        QCOMPARE(QString::fromUtf8(argumentsSeen.at(i)), arguments.at(i));
#endif
}

QTEST_GUILESS_MAIN(tst_ProcessHeap)
#include "tst_processheap.moc"
