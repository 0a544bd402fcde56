#include "discoveryenvironment.h"

#include "controllerlibrary.h"

#include <QSerialPortInfo>

DiscoveryEnvironment DiscoveryEnvironment::system()
{
    DiscoveryEnvironment environment;
    environment.listPorts = &DiscoveryEnvironment::systemPorts;
    environment.controllerLibrary = ControllerLibrary::vexmo();
    return environment;
}

QList<SerialPortEntry> DiscoveryEnvironment::systemPorts()
{
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.description(), info.serialNumber()});
    return ports;
}
