/*
 * Hands discovery a scripted port list through a function that reads shared state under a mutex.
 * Each entry is stored with the mark of its pseudo-terminal pair, and every listing checks that
 * mark again before showing the port. The function holds the state too, so the numbers kept taken
 * are released when the last list or lister goes.
 */
#include "simulatedportlist.h"

#include "pseudoterminal.h"

#include <machine/controllerlibrary.h>

SimulatedPortList::SimulatedPortList()
    : m_shared(std::make_shared<Shared>())
{}

SimulatedPortList::Shared::~Shared()
{
    for (const quint64 mark : std::as_const(listedPairs))
        PseudoTerminal::releaseNumber(mark);
}

void SimulatedPortList::add(const QString &portName, const SimulatedPortIdentity &identity)
{
    add(SerialPortEntry{portName, identity.description, identity.serialNumber});
}

void SimulatedPortList::add(const SerialPortEntry &entry)
{
    const quint64 mark = PseudoTerminal::liveMark(entry.portName);
    std::lock_guard lock(m_shared->mutex);
    m_shared->ports.append({entry, mark});
}

void SimulatedPortList::clear()
{
    std::lock_guard lock(m_shared->mutex);
    // The listed pairs stay, because a discovery may still open a name it was given earlier.
    m_shared->ports.clear();
}

std::function<QList<SerialPortEntry>()> SimulatedPortList::lister() const
{
    return [shared = m_shared] {
        std::lock_guard lock(shared->mutex);
        QList<SerialPortEntry> listed;
        listed.reserve(shared->ports.size());
        for (const Shared::Port &port : shared->ports) {
            // Mark 0 means no pair to check, so such an entry is listed unconditionally.
            if (port.pairMark != 0) {
                // A pair gone since: its number may belong to another pair by now.
                const bool live
                        = shared->listedPairs.contains(port.pairMark)
                                  ? PseudoTerminal::liveMark(port.entry.portName) == port.pairMark
                                  : PseudoTerminal::holdNumberWhileListed(port.entry.portName,
                                                                          port.pairMark);
                if (!live)
                    continue;
                shared->listedPairs.insert(port.pairMark);
            }
            listed.append(port.entry);
        }
        return listed;
    };
}

DiscoveryEnvironment SimulatedPortList::environment(std::shared_ptr<ControllerLibrary> library,
                                                    int pollIntervalMs) const
{
    DiscoveryEnvironment environment;
    environment.listPorts = lister();
    // A null library is replaced by the absent one.
    environment.controllerLibrary = library ? std::move(library) : ControllerLibrary::absent();
    environment.pollIntervalMs = pollIntervalMs;
    return environment;
}
