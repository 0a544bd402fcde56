/*
 * Gives the machine families a shared base: do-nothing defaults, user pauses and resumes that
 * carry a command number, and a test of whether the device still has the session recorded for this
 * behaviour.
 */
#include "machinebehavior.h"

#include "device.h"

MachineBehavior::MachineBehavior(Device *device)
    : QObject(nullptr)
    , device(device)
{}

MachineBehavior::~MachineBehavior() = default;

void MachineBehavior::loadVenderSetting() {}

void MachineBehavior::setVenderSetting(VenderSetting) {}

void MachineBehavior::interruptWaits(int) {}

void MachineBehavior::takePause(quint64 number)
{
    // Numbered before it acts: a state published while it acts already shows the pause.
    state.setUserCommandsTaken(number);
    pause();
}

void MachineBehavior::takeResume(quint64 number)
{
    state.setUserCommandsTaken(number);
    resume();
}

void MachineBehavior::setDeviceSession(quint64 session)
{
    m_deviceSession = session;
    m_deviceSessionSet = true;
}

bool MachineBehavior::isDeviceSessionCurrent()
{
    if (!device)
        return false;
    // Without a recorded session the first query adopts the present one, so it answers true.
    if (!m_deviceSessionSet)
        setDeviceSession(device->session());
    return device->session() == m_deviceSession;
}
