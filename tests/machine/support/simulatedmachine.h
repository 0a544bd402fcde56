#pragma once

#include <QByteArray>
#include <QString>

class SimulatedPeer;

// What the system's port list would say about the USB serial port of a simulated machine, and the
// speed its line runs at.
struct SimulatedPortIdentity
{
    QString description;
    QString serialNumber;
    qint32 baudRate = 0;
};

// Scripts a peer to greet like a machine of one family during discovery. Each returns the port
// identity such a machine would show. The versions are the text the machine sends.
namespace SimulatedMachine {

// A first-generation machine prints "# <model word> <version>" as soon as its port opens.
SimulatedPortIdentity greetAsTolvar(SimulatedPeer &peer, const QByteArray &modelWord,
                                    const QByteArray &version);

// The small engraver acknowledges the mode switches 0x13 and 0x11 with 0x06, answers "G07" with
// the version of its Wi-Fi module and "G08" with "# <name> <version>" of its main controller.
SimulatedPortIdentity greetAsNibbet(SimulatedPeer &peer, const QByteArray &wifiVersion,
                                    const QByteArray &controllerVersion,
                                    const QByteArray &name = "NibbetLaser");

// The CO2 engraver: the same switches and "G07"; "G08" is answered
// "[VER:<version>.<build>:<name>]".
SimulatedPortIdentity greetAsNibbetPro(SimulatedPeer &peer, const QByteArray &wifiVersion,
                                       const QByteArray &controllerVersion,
                                       const QByteArray &name = "Nibbet Laser Pro");

// The second-generation machine answers "$I" with "[VER:<version>.<build>:<name>]", then "ok".
SimulatedPortIdentity greetAsPellam(SimulatedPeer &peer, const QByteArray &version,
                                    const QByteArray &name = "Pellam");

} // namespace SimulatedMachine
