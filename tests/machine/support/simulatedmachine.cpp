/*
 * Scripts a peer with canned replies so that it introduces itself as one of several machines, and
 * returns the port identity that goes with it: description, serial number and baud rate. One
 * greeting goes out as the port opens; the others wait for a mode byte or a query line.
 */
#include "simulatedmachine.h"

#include "simulatedpeer.h"

namespace {

// 0x13 and 0x11 are also XOFF and XON, so software flow control on the port would swallow them
// before they arrive as data.
constexpr char CommandMode = 0x13;
constexpr char GcodeMode = 0x11;
const QByteArray Acknowledge(1, 0x06);
const QByteArray Build("20230401");

void acknowledgeModeSwitches(SimulatedPeer &peer)
{
    peer.onByte(CommandMode, {Acknowledge});
    peer.onByte(GcodeMode, {Acknowledge});
}

} // namespace

namespace SimulatedMachine {

SimulatedPortIdentity greetAsTolvar(SimulatedPeer &peer, const QByteArray &modelWord,
                                    const QByteArray &version)
{
    peer.onOpened({"# " + modelWord + ' ' + version + '\n'});
    return {QStringLiteral("STMicroelectronics Virtual COM Port"), QString(), 115200};
}

SimulatedPortIdentity greetAsNibbet(SimulatedPeer &peer, const QByteArray &wifiVersion,
                                    const QByteArray &controllerVersion, const QByteArray &name)
{
    acknowledgeModeSwitches(peer);
    peer.onLine("G07", {wifiVersion + '\n'});
    peer.onLine("G08", {"# " + name + ' ' + controllerVersion + '\n'});
    return {QStringLiteral("NibbetLaser"), QStringLiteral("NB2304010001"), 921600};
}

SimulatedPortIdentity greetAsNibbetPro(SimulatedPeer &peer, const QByteArray &wifiVersion,
                                       const QByteArray &controllerVersion, const QByteArray &name)
{
    acknowledgeModeSwitches(peer);
    peer.onLine("G07", {wifiVersion + '\n'});
    // The build joins the version with a dot: "1.2" and "Ada" give "[VER:1.2.20230401:Ada]".
    peer.onLine("G08", {"[VER:" + controllerVersion + '.' + Build + ':' + name + "]\n"});
    return {QStringLiteral("USB Serial Port"), QStringLiteral("NP2304010001"), 921600};
}

SimulatedPortIdentity greetAsPellam(SimulatedPeer &peer, const QByteArray &version,
                                    const QByteArray &name)
{
    // The version line and its closing "ok" form one reply, and no mode switch is scripted here.
    peer.onLine("$I", {"[VER:" + version + '.' + Build + ':' + name + "]\nok\n"});
    return {QStringLiteral("FT232R USB UART"), QString(), 115200};
}

} // namespace SimulatedMachine
