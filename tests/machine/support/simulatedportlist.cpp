#include "simulatedportlist.h"

#include <machine/controllerlibrary.h>

SimulatedPortList::SimulatedPortList()
    : m_shared(std::make_shared<Shared>())
{}

void SimulatedPortList::add(const QString &portName, const SimulatedPortIdentity &identity)
{
    add(SerialPortEntry{portName, identity.description, identity.serialNumber});
}

void SimulatedPortList::add(const SerialPortEntry &entry)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->ports.append(entry);
}

void SimulatedPortList::clear()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->ports.clear();
}

std::function<QList<SerialPortEntry>()> SimulatedPortList::lister() const
{
    return [shared = m_shared] {
        std::lock_guard lock(shared->mutex);
        return shared->ports;
    };
}

DiscoveryEnvironment SimulatedPortList::environment(std::shared_ptr<ControllerLibrary> library,
                                                    int pollIntervalMs) const
{
    DiscoveryEnvironment environment;
    environment.listPorts = lister();
    environment.controllerLibrary = library ? std::move(library) : ControllerLibrary::absent();
    environment.pollIntervalMs = pollIntervalMs;
    return environment;
}
