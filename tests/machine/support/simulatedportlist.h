#pragma once

#include "simulatedmachine.h"

#include <machine/discoveryenvironment.h>

#include <QList>
#include <QSet>

#include <memory>
#include <mutex>

// The serial ports a test shows discovery in place of the system's list, which never shows
// pseudo-terminals. Safe to change from the test thread while discovery lists it on the
// connection thread; copies share one list.
//
// A simulated machine outlives every discovery that lists its port. Once its pseudo-terminal
// is gone the kernel hands the number to the next pair, perhaps another test process's, and a
// discovery still polling would open that one: it reads the other test's bytes, writes its own
// handshakes there and, closing, drops what the other side had not read yet. So a port of a
// pseudo-terminal of this process is listed only while that very pair lives, and once listed
// its number stays taken for as long as the list lives: a discovery opens a name some time
// after it listed it, and the pair may have gone in between.
class SimulatedPortList
{
public:
    SimulatedPortList();

    void add(const QString &portName, const SimulatedPortIdentity &identity);
    void add(const SerialPortEntry &entry);
    void clear();

    // For DiscoveryEnvironment::listPorts.
    std::function<QList<SerialPortEntry>()> lister() const;
    // An environment with these ports, the given board library and a short poll interval.
    DiscoveryEnvironment environment(std::shared_ptr<ControllerLibrary> library = {},
                                     int pollIntervalMs = 20) const;

private:
    struct Shared
    {
        Shared() = default;
        Shared(const Shared &) = delete;
        Shared &operator=(const Shared &) = delete;
        ~Shared();

        std::mutex mutex;
        struct Port
        {
            SerialPortEntry entry;
            quint64 pairMark = 0; // the pseudo-terminal pair it was added for, if any
        };
        QList<Port> ports;
        QSet<quint64> listedPairs; // pairs whose numbers this list keeps taken
    };
    std::shared_ptr<Shared> m_shared;
};
