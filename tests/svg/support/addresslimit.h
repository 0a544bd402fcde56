#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>

// Lowers this process's address-space limit to what it holds now plus `extra` bytes, so that the
// next large allocation or thread stack fails as on a machine out of memory. Being relative to
// what the process already holds, it works under the sanitizers too, whose shadow memory is
// mapped by then. Returns false when the limit could not be set.
inline bool limitAddressSpaceToCurrentPlus(rlim_t extra)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    rlim_t used = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            used = line.mid(7).trimmed().split(' ').constFirst().toULongLong() * 1024;
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = used + extra;
    return used != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
