#include "systemmemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace SystemMemory {

namespace {

std::atomic<qint64> testingAvailable{-1};

struct Roots
{
    QString proc = QStringLiteral("/proc");
    QString cgroup = QStringLiteral("/sys/fs/cgroup");
};

// Set by tests on the window's thread before the reads they make; read there too.
Roots &roots()
{
    static Roots given;
    return given;
}

#if defined(Q_OS_LINUX)
// The kernel makes these files' text as they are read and gives them no size: atEnd() holds
// before the first read, so they are read until a read gives nothing. None is near the bound.
QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    constexpr qint64 Bound = 1024 * 1024;
    QByteArray text;
    char chunk[4096];
    while (text.size() < Bound) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, got);
    }
    return text;
}

std::optional<qint64> number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

// The value of the line that starts with key in a file of "key value" lines, in bytes where
// the file gives kB.
std::optional<qint64> field(const QByteArray &text, QByteArrayView key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QList<QByteArray> words = line.mid(key.size()).simplified().split(' ');
        const std::optional<qint64> value = number(words.value(0));
        if (!value)
            return std::nullopt;
        if (words.value(1) != "kB")
            return value;
        if (*value > std::numeric_limits<qint64>::max() / 1024)
            return std::nullopt;
        return *value * 1024;
    }
    return std::nullopt;
}

// Limits of version 1 that stand for none are the largest page count the kernel keeps.
constexpr qint64 NoLimitBeyond = qint64(1) << 62;

// What a control group and each group above it leave below their limits, the least of them.
// The group's own name, from self/cgroup, is taken from the host's view in a container whose
// mount shows its own group as the root: its folders then lie above the mount, which is
// reached by walking up.
std::optional<qint64> groupRoom(const QString &mount, const QByteArray &group,
                                const char *limitName, const char *usageName,
                                QByteArrayView inactiveName)
{
    std::optional<qint64> room;
    QString folder = QDir::cleanPath(mount + QLatin1Char('/') + QString::fromUtf8(group));
    const QString top = QDir::cleanPath(mount);
    for (;;) {
        const QByteArray limitText
                = readSmall(folder + QLatin1Char('/') + QLatin1String(limitName));
        const std::optional<qint64> limit = number(limitText);
        if (limit && *limit < NoLimitBeyond) {
            const qint64 usage
                    = number(readSmall(folder + QLatin1Char('/') + QLatin1String(usageName)))
                              .value_or(0);
            // Pages of files not touched lately are given back before the group is out of
            // memory, as MemAvailable counts them for the machine.
            const qint64 inactive
                    = field(readSmall(folder + QStringLiteral("/memory.stat")), inactiveName)
                              .value_or(0);
            const qint64 left = std::max<qint64>(0, *limit - std::max<qint64>(0, usage - inactive));
            room = room ? std::min(*room, left) : left;
        }
        if (folder.size() <= top.size())
            return room;
        folder = QDir::cleanPath(folder + QStringLiteral("/.."));
    }
}

std::optional<qint64> cgroupRoom(const QString &procRoot, const QString &cgroupRoot)
{
    std::optional<qint64> room;
    const auto least = [&room](std::optional<qint64> other) {
        if (other)
            room = room ? std::min(*room, *other) : *other;
    };
    for (const QByteArray &line :
         readSmall(procRoot + QStringLiteral("/self/cgroup")).split('\n')) {
        // hierarchy-ID:controllers:group
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray group = line.mid(second + 1);
        if (line.left(first) == "0" && controllers.isEmpty()) {
            least(groupRoom(cgroupRoot, group, "memory.max", "memory.current", "inactive_file "));
        } else if (controllers.split(',').contains("memory")) {
            least(groupRoom(cgroupRoot + QStringLiteral("/memory"), group, "memory.limit_in_bytes",
                            "memory.usage_in_bytes", "total_inactive_file "));
        }
    }
    return room;
}

// What the address-space limit leaves beside what the process maps already.
std::optional<qint64> addressSpaceRoom(const QString &procRoot)
{
    for (const QByteArray &line :
         readSmall(procRoot + QStringLiteral("/self/limits")).split('\n')) {
        if (!line.startsWith("Max address space"))
            continue;
        // Max address space   <soft>   <hard>   bytes
        const std::optional<qint64> limit = number(line.mid(17).simplified().split(' ').value(0));
        if (!limit)
            return std::nullopt; // "unlimited"
        const std::optional<qint64> mapped
                = field(readSmall(procRoot + QStringLiteral("/self/status")), "VmSize:");
        return std::max<qint64>(0, *limit - mapped.value_or(0));
    }
    return std::nullopt;
}
#endif

} // namespace

qint64 availableBytes(const QString &procRoot, const QString &cgroupRoot)
{
#if defined(Q_OS_LINUX)
    const std::optional<qint64> machine
            = field(readSmall(procRoot + QStringLiteral("/meminfo")), "MemAvailable:");
    if (!machine)
        return -1;
    qint64 available = *machine;
    for (const std::optional<qint64> room :
         {cgroupRoom(procRoot, cgroupRoot), addressSpaceRoom(procRoot)}) {
        if (room)
            available = std::min(available, *room);
    }
    return available;
#else
    Q_UNUSED(procRoot)
    Q_UNUSED(cgroupRoot)
    return -1;
#endif
}

qint64 availableBytes()
{
    const qint64 testing = testingAvailable.load();
    if (testing >= 0)
        return testing;
#if defined(Q_OS_LINUX)
    return availableBytes(roots().proc, roots().cgroup);
#elif defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return -1;
    return status.ullAvailPhys > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(status.ullAvailPhys);
#else
    return -1;
#endif
}

void setAvailableBytesForTesting(qint64 bytes)
{
    testingAvailable.store(bytes < 0 ? -1 : bytes);
}

void setRootsForTesting(const QString &procRoot, const QString &cgroupRoot)
{
    roots() = procRoot.isEmpty() ? Roots() : Roots{procRoot, cgroupRoot};
}

} // namespace SystemMemory
