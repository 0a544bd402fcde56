#pragma once

#include <QByteArray>
#include <QFile>

// Resident memory of the benchmark process in megabytes, from /proc/self/status (Linux; 0
// elsewhere). The peak starts again from the present size after resetPeak().
namespace peakmemory {

inline double statusMegabytes(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// False where the kernel keeps no resettable peak: the peak then counts from the start.
inline bool resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

inline double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

inline double currentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

} // namespace peakmemory
