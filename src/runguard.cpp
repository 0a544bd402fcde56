#include "runguard.h"

#include <QCryptographicHash>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

QString generateKeyHash(const QString &key, const QString &salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// The user and login session the mark belongs to. Marks are visible machine-wide, and another
// user's mark can be neither seen through nor cleared: keyed by the key alone, one user's
// instance (or the mark it left after a crash) would keep everyone else out.
QString scope()
{
#if defined(Q_OS_WIN)
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME")
           + QLatin1Char('/') + QString::number(session);
#elif defined(Q_OS_UNIX)
    return QString::number(getuid()) + QLatin1Char('/') + qEnvironmentVariable("XDG_SESSION_ID");
#else
    return {};
#endif
}

} // namespace

RunGuard::RunGuard(const QString &key)
    : key(key + QLatin1Char('@') + scope())
    , memLockKey(generateKeyHash(this->key, QStringLiteral("_memLockKey")))
    , sharedmemKey(generateKeyHash(this->key, QStringLiteral("_sharedmemKey")))
    , sharedMem(sharedmemKey)
    , memLock(memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment left behind by an instance that crashed (System V memory outlives its process)
    // goes with the last detach; a live instance's segment stays attached by its owner.
    memLock.acquire();
    {
        QSharedMemory fix(sharedmemKey);
        fix.attach();
    }
    memLock.release();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (sharedMem.isAttached())
        return false;

    memLock.acquire();
    const bool isRunning = sharedMem.attach();
    if (isRunning)
        sharedMem.detach();
    memLock.release();

    return isRunning;
}

bool RunGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;

    memLock.acquire();
    const bool result = sharedMem.create(sizeof(quint64));
    memLock.release();
    if (!result) {
        release();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    memLock.acquire();
    if (sharedMem.isAttached())
        sharedMem.detach();
    memLock.release();
}
