#include "connectionobserver.h"

#include "connectionobserverbehavior.h"
#include "controllerlibrary.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

ConnectionObserver::ConnectionObserver(DiscoveryEnvironment environment)
    : m_thread(new QThread(this))
    , m_threadExitWaitMs(environment.threadExitWaitMs)
    , m_library(environment.controllerLibrary)
{
    // The reports cross to the GUI thread queued.
    qRegisterMetaType<Device *>("Device*");
    qRegisterMetaType<DeviceIdentity>("DeviceIdentity");
    m_thread->setObjectName(QStringLiteral("ConnectionThread"));
    m_worker = new ConnectionObserverBehavior(std::move(environment));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &ConnectionObserverBehavior::start);
    connect(m_worker, &ConnectionObserverBehavior::connected, this, &ConnectionObserver::connected);
    connect(m_worker, &ConnectionObserverBehavior::disconnected, this,
            &ConnectionObserver::disconnected);
    m_thread->start();
}

ConnectionObserver::~ConnectionObserver()
{
    // Deleted on the connection thread as it finishes, together with whatever else is pending
    // there (the behaviour of a connected machine).
    m_worker->deleteLater();
    // Discovery's reads and passes stop at this; a driver's read ends with its own time-out,
    // and a wait on a board at the board library's abort.
    m_thread->requestInterruption();
    if (m_library)
        m_library->interruptWaits();
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(m_threadExitWaitMs))) {
        if (m_library)
            m_library->resumeWaits();
        return;
    }

    qWarning() << "The connection thread is still busy; leaving it to end on its own";
    m_thread->setParent(nullptr);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (m_thread->isFinished()) {
        m_thread->wait();
        delete m_thread;
    }
}
