// The memory the program may take: the least of what the machine has, of what its control groups
// leave it and of what its address-space limit leaves it, read from folders laid out as /proc and
// /sys/fs/cgroup are.

#include <document/systemmemory.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Files = QMap<QString, QByteArray>;
// A row's files, keyed by path below a temporary root, with each file's whole content as the
// value. Qt must know the type for a test table to carry it: addColumn<Files> stores the map and
// QFETCH takes it out again.
Q_DECLARE_METATYPE(Files)

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;

// MemTotal and MemFree are fixed at 64 GiB and 1 GiB, so a figure taken from either would not
// match a row's MemAvailable. The file counts in kB: 8192 MiB is written as 8388608 kB.
QByteArray meminfo(qint64 availableMiB)
{
    return "MemTotal:       67108864 kB\nMemFree:         1048576 kB\nMemAvailable:   "
           + QByteArray::number(availableMiB * 1024) + " kB\nBuffers:          65536 kB\n";
}

// The same value fills the soft and the hard column, each padded to 21 characters to keep the
// table's columns aligned. The row after it holds another number of bytes, so the row must be
// found by its name.
QByteArray limits(const QByteArray &addressSpace)
{
    return "Limit                     Soft Limit           Hard Limit           Units     \n"
           "Max cpu time              unlimited            unlimited            seconds   \n"
           "Max address space         "
           + addressSpace.leftJustified(21) + addressSpace.leftJustified(21)
           + "bytes     \nMax locked memory         8388608              8388608              "
             "bytes     \n";
}

// VmPeak is 4 kB above VmSize, so that reading the peak by mistake shows: for 512 MiB they are
// 524292 kB and 524288 kB.
QByteArray status(qint64 mappedMiB)
{
    return "Name:\tHalvanestCreator\nVmPeak:\t" + QByteArray::number(mappedMiB * 1024 + 4)
           + " kB\nVmSize:\t" + QByteArray::number(mappedMiB * 1024) + " kB\nVmRSS:\t  1024 kB\n";
}

QByteArray bytes(qint64 value)
{
    return QByteArray::number(value) + '\n';
}

} // namespace

// Qt Test runs availableBytes() once for each row that availableBytes_data() adds; the last test
// uses the real system instead of made files.
class tst_SystemMemory : public QObject
{
    Q_OBJECT

private slots:
    void availableBytes_data();
    void availableBytes();
    void availableBytes_followsTheProcessOwnAddressSpaceLimit();
};

void tst_SystemMemory::availableBytes_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<qint64>("available");

    const QByteArray noLimit = limits("unlimited");
    const Files machine{{u"proc/meminfo"_qs, meminfo(8192)},
                        {u"proc/self/limits"_qs, noLimit},
                        {u"proc/self/status"_qs, status(512)}};
    // Starts from a copy of the machine without limits. An inserted path that is already there
    // replaces its content, so a row can swap proc/meminfo or proc/self/limits and leave the rest.
    const auto with = [&machine](const Files &more) {
        Files files = machine;
        files.insert(more);
        return files;
    };

    QTest::newRow("no limits") << machine << 8192 * MiB;
    // With no file to read the answer is -1, which must stay distinct from 0, the answer when
    // nothing is left.
    QTest::newRow("nothing known") << Files{} << qint64(-1);

    // Version 2: a slice's memory.max, its usage beside it; pages of files not used lately are
    // given back before the group runs out.
    const QByteArray group = "0::/user.slice/app.slice/halvanest.scope\n";
    // Of the 700 MiB in use, the 200 MiB of inactive_file count as free, so 500 MiB are taken from
    // 2 GiB and 1548 MiB remain. The other lines of memory.stat must not count.
    QTest::newRow("cgroup v2 group's own limit") << with(
            {{u"proc/self/cgroup"_qs, group},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.max"_qs, bytes(2 * GiB)},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.current"_qs, bytes(700 * MiB)},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.stat"_qs,
              "anon 400000000\nfile 314572800\nactive_file 10\ninactive_file "
                      + QByteArray::number(200 * MiB) + "\n"}})
                                                 << 2 * GiB - 500 * MiB;
    // The process's own group says "max", so the slice above decides: 3 GiB less 1 GiB in use. The
    // topmost slice has no limit and no usage file, which must not spoil the result.
    QTest::newRow("cgroup v2 limit of a slice above") << with(
            {{u"proc/self/cgroup"_qs, group},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.max"_qs, "max\n"},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.current"_qs, bytes(100 * MiB)},
             {u"cgroup/user.slice/app.slice/memory.max"_qs, bytes(3 * GiB)},
             {u"cgroup/user.slice/app.slice/memory.current"_qs, bytes(1 * GiB)},
             {u"cgroup/user.slice/memory.max"_qs, "max\n"}})
                                                      << 2 * GiB;
    QTest::newRow("cgroup v2 without limits") << with(
            {{u"proc/self/cgroup"_qs, group},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.max"_qs, "max\n"},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.current"_qs, bytes(100 * MiB)}})
                                              << 8192 * MiB;
    // A container whose mount shows its own group as the root, named from the host's view.
    QTest::newRow("cgroup v2 container")
            << with({{u"proc/self/cgroup"_qs, "0::/system.slice/docker-4f2a.scope\n"},
                     {u"cgroup/memory.max"_qs, bytes(1 * GiB)},
                     {u"cgroup/memory.current"_qs, bytes(256 * MiB)}})
            << 768 * MiB;
    // Usage is 1 MiB above the limit; the difference is held at 0, as a negative number would read
    // as unknown.
    QTest::newRow("cgroup v2 group over its limit") << with(
            {{u"proc/self/cgroup"_qs, group},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.max"_qs, bytes(GiB)},
             {u"cgroup/user.slice/app.slice/halvanest.scope/memory.current"_qs, bytes(GiB + MiB)}})
                                                    << qint64(0);

    // Version 1: a folder for the memory controller.
    const QByteArray groups = "12:pids:/docker/4f2a\n4:cpu,cpuacct:/docker/4f2a\n"
                              "3:memory:/docker/4f2a\n0::/docker/4f2a\n";
    // The memory controller's line is neither first nor last in the list. Its total_inactive_file
    // counts, not the inactive_file of 5 before it: 4 GiB - (1 GiB - 512 MiB) = 3584 MiB.
    QTest::newRow("cgroup v1 limit")
            << with({{u"proc/self/cgroup"_qs, groups},
                     {u"cgroup/memory/docker/4f2a/memory.limit_in_bytes"_qs, bytes(4 * GiB)},
                     {u"cgroup/memory/docker/4f2a/memory.usage_in_bytes"_qs, bytes(1 * GiB)},
                     {u"cgroup/memory/docker/4f2a/memory.stat"_qs,
                      "cache 0\ninactive_file 5\ntotal_inactive_file "
                              + QByteArray::number(512 * MiB) + "\n"}})
            << 3 * GiB + 512 * MiB;
    // Here the lack of a limit is a huge number, not a word. Less the usage it is still far above
    // the machine's 8192 MiB, which therefore wins.
    QTest::newRow("cgroup v1 without limit") << with(
            {{u"proc/self/cgroup"_qs, groups},
             {u"cgroup/memory/docker/4f2a/memory.limit_in_bytes"_qs, "9223372036854771712\n"},
             {u"cgroup/memory/docker/4f2a/memory.usage_in_bytes"_qs, bytes(GiB)}})
                                             << 8192 * MiB;

    // ulimit -v: what is left beside what the process maps.
    QTest::newRow("address-space limit")
            << with({{u"proc/self/limits"_qs, limits(QByteArray::number(3 * GiB))},
                     {u"proc/self/status"_qs, status(1024)}})
            << 2 * GiB;
    // The machine has 1500 MiB, the address space leaves 3 - 1 = 2 GiB and the unused group 1 GiB,
    // so the group decides.
    QTest::newRow("least of all three")
            << with({{u"proc/meminfo"_qs, meminfo(1500)},
                     {u"proc/self/limits"_qs, limits(QByteArray::number(3 * GiB))},
                     {u"proc/self/status"_qs, status(1024)},
                     {u"proc/self/cgroup"_qs, group},
                     {u"cgroup/user.slice/app.slice/halvanest.scope/memory.max"_qs, bytes(GiB)},
                     {u"cgroup/user.slice/app.slice/halvanest.scope/memory.current"_qs, bytes(0)}})
            << 1 * GiB;
}

void tst_SystemMemory::availableBytes()
{
    QFETCH(Files, files);
    QFETCH(qint64, available);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Both folders are made even when a row has no files, so "nothing known" meets empty folders,
    // not absent ones.
    QVERIFY(QDir(root.path()).mkpath(u"proc/self"_qs));
    QVERIFY(QDir(root.path()).mkpath(u"cgroup"_qs));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root.filePath(it.key());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope at the end of each turn,
        // before availableBytes() reads the folders.
        QCOMPARE(file.write(it.value()), qint64(it.value().size()));
    }
    QCOMPARE(SystemMemory::availableBytes(root.filePath(u"proc"_qs), root.filePath(u"cgroup"_qs)),
             available);
}

// The program's own figure, nothing set for the test: a process under ulimit -v has no more
// than its limit leaves it, however much the machine has.
void tst_SystemMemory::availableBytes_followsTheProcessOwnAddressSpaceLimit()
{
    const qint64 machine = SystemMemory::availableBytes();
    if (machine < 0)
        QSKIP("The machine's memory is not known here.");
    // The limit is lowered in a child process, so the test program itself keeps its own. The child
    // leaves through _exit() with a code, never by returning into the test runner: 0 for a right
    // figure, 1 for a wrong one, 2 for an unreadable status, 3 when the limit could not be set up.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QFile status(u"/proc/self/status"_qs);
        if (!status.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            _exit(2);
        qint64 mapped = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // "VmSize:" is seven characters long; what follows is blanks, the number and "kB". A
            // value of 2048 kB gives 2097152 bytes.
            if (line.startsWith("VmSize:"))
                mapped = line.mid(7).trimmed().split(' ').constFirst().toLongLong() * 1024;
        }
        // Far below what a test machine has available, with room for what reading takes.
        const qint64 room = 64 * MiB;
        rlimit limit{};
        // The present limits are read first so that only the soft one changes and the hard one is
        // passed back as it was.
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(mapped + room);
        // If the machine had no more than the room, its own figure would satisfy the check below
        // without the limit playing any part.
        if (mapped == 0 || machine <= room || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        const qint64 available = SystemMemory::availableBytes();
        _exit(available >= 0 && available <= room ? 0 : 1);
    }
    int code = 0;
    QCOMPARE(waitpid(child, &code, 0), child);
    // The exit code means something only if the child ended by itself, not by a signal, so this is
    // checked first.
    QVERIFY(WIFEXITED(code));
    QCOMPARE(WEXITSTATUS(code), 0);
}

QTEST_GUILESS_MAIN(tst_SystemMemory)
#include "tst_systemmemory.moc"
