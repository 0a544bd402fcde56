#pragma once

#include <QString>
#include <QtGlobal>

// The memory the program can take now without being ended for it: on Linux the least of what
// the machine has available (MemAvailable), of what the process's control groups leave it below
// their limits (a container, a systemd slice), and of the address space its limit (ulimit -v)
// leaves it; the available physical memory on Windows; -1 where none is known, and then nothing
// is refused for memory.
namespace SystemMemory {
qint64 availableBytes();
// The same as read from the given folders in place of /proc and /sys/fs/cgroup: procRoot holds
// meminfo and the process's own self/cgroup, self/limits and self/status; cgroupRoot holds the
// control groups, those of version 1 in a folder per controller.
qint64 availableBytes(const QString &procRoot, const QString &cgroupRoot);
// For tests: availableBytes() gives bytes from now on (-1 gives the machine's figure again).
void setAvailableBytesForTesting(qint64 bytes);
// For tests: availableBytes() reads the given folders as availableBytes(procRoot, cgroupRoot)
// from now on (empty gives /proc and /sys/fs/cgroup again); one whose meminfo tells no
// MemAvailable, as a kernel before 3.14 gives, makes the memory unknown.
void setRootsForTesting(const QString &procRoot, const QString &cgroupRoot);
} // namespace SystemMemory
