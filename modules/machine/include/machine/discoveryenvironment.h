#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ControllerLibrary;

// One serial port as the system lists it: what the port filters of discovery compare.
struct SerialPortEntry
{
    QString portName;
    QString description;  // the USB description
    QString serialNumber; // the USB serial number
};

// What discovery takes from the computer it runs on: the serial ports, the controller-board
// library and its poll interval. The system's own is the default; a test gives ports the system
// list does not show (pseudo-terminals) and a fake board.
struct DiscoveryEnvironment
{
    // Called on the connection thread at every handshake; must be safe to call from there.
    std::function<QList<SerialPortEntry>()> listPorts;
    // Used on the connection thread only.
    std::shared_ptr<ControllerLibrary> controllerLibrary;
    // Pause between the end of one pass and the start of the next.
    int pollIntervalMs = 1000;
    // How long the end of the connection thread waits for a blocking call on it to return before
    // the thread is left to finish on its own.
    int threadExitWaitMs = 3000;

    // QSerialPortInfo::availablePorts() and the Vexmo board library.
    static DiscoveryEnvironment system();
    // The system's ports (SerialPortLister: listed again only when the device folders change),
    // then the extra ports named in ExtraPortsVariable that it does not list itself; the
    // variable is read at every call.
    static QList<SerialPortEntry> systemPorts();

    // Names ports the system list never shows (a simulated machine's pseudo-terminal), so that
    // the program itself can be run against one: entries "path|description|serial number"
    // separated by ";", the last two fields optional and compared by the port filters as the
    // system's USB description and serial number would be.
    static constexpr char ExtraPortsVariable[] = "HC_EXTRA_SERIAL_PORTS";
    // Entries beyond these bounds are dropped whole.
    static constexpr int MaxExtraPorts = 32;
    static constexpr int MaxExtraPortFieldLength = 256;
    // The well-formed entries of value, in order. It only names ports to open: a port must be
    // an absolute, clean path (a COM name on Windows); malformed entries are left out.
    static QList<SerialPortEntry> parseExtraPorts(const QString &value);
};
