#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Keeps a second copy of the program from starting: the running instance holds a small shared
// memory segment named after the key, the user and their login session (other users, or the
// same user logged in elsewhere, are not kept out), and a named system semaphore serialises the
// attach and create of that segment between processes that start at the same moment. Nothing is
// stored in the segment; its existence is the mark.
class RunGuard
{
public:
    static constexpr QLatin1String DefaultKey{"HALVANESTCREATOR_RUNGUARD_ID"};

    explicit RunGuard(const QString &key);
    ~RunGuard();

    bool isAnotherRunning();
    // Claims the mark; true when this process may run. The mark stays until release().
    bool tryToRun();
    void release();

private:
    Q_DISABLE_COPY_MOVE(RunGuard)

    const QString key;
    const QString memLockKey;
    const QString sharedmemKey;

    QSharedMemory sharedMem;
    QSystemSemaphore memLock;
};
