#pragma once

#include "machineinfo.h"

#include <QSerialPort>
#include <QString>
#include <QVersionNumber>

class QSerialPortInfo;

// What discovery learned of a machine, taken on the connection thread at the moment it was
// found, so that the facade never reads the live device from another thread.
struct DeviceIdentity
{
    QString grblName;
    FirmType firmType = FirmType::None;
    QString versionString;
    QVersionNumber versionNumber;
    // Bytes the machine's receive buffer holds when it says so; 0 when it does not.
    int receiveBufferSize = 0;
    // The device's session when it was found (see Device::session()).
    quint64 session = 0;
};

Q_DECLARE_METATYPE(DeviceIdentity)

// The serial port of the one machine and what discovery learned about it: model word, controller
// kind and firmware version. The safe read and write calls turn a port that the driver reported
// lost into a close and an empty result, so callers only ever see a missing answer; the close
// reports the loss through aboutToClose. For a controller board the port stays closed and the
// object only carries the identity.
//
// No call waits: callers wait with waitForReadyRead and waitForBytesWritten and their own
// time-outs. Lives on the connection thread.
class Device : public QSerialPort
{
    Q_OBJECT
public:
    // 115200 baud, 8 data bits, no parity, 1 stop bit and no flow control: the command-mode switch
    // bytes 0x13 and 0x11 are XOFF and XON and must reach the machine as data.
    explicit Device(const QSerialPortInfo &info, QObject *parent = nullptr);
    ~Device() override;

    QString grblName() const { return m_grblName; }
    void setGrblName(const QString &name) { m_grblName = name; }

    FirmType firmType() const { return m_firmType; }
    void setFirmType(FirmType type) { m_firmType = type; }

    QString versionString() const { return m_versionString; }
    // Stores the text and its leading version number; text that does not begin with a number
    // gives an empty version number.
    void setVersionString(const QString &text);
    QVersionNumber versionNumver() const { return m_versionNumver; }

    // Bytes the machine's receive buffer holds, as the machine stated it; 0 when unknown.
    int receiveBufferSize() const { return m_receiveBufferSize; }
    void setReceiveBufferSize(int bytes) { m_receiveBufferSize = bytes; }

    // The identity as it stands now, with the current session.
    DeviceIdentity identity() const;

    // Counts every opening and closing of the port: a behaviour made for one machine compares it
    // with the session it was made in and leaves the device alone once it differs, even when the
    // same object has since been opened again for another machine.
    quint64 session() const { return m_session; }

    bool open(OpenMode mode) override;

    // waitForReadyRead in short slices that end early when the port closes or the thread is
    // asked to end, so that no wait holds up the end of the connection thread.
    bool waitForData(int msecs);

    // Writes one byte whatever the port's state; 1, or -1 when it cannot be written.
    qint64 writeByte(unsigned char byte);

    // At most count bytes that have already arrived; empty after closing a lost port.
    QByteArray safeRead(qint64 count);
    // Everything that has already arrived; empty after closing a lost port.
    QByteArray safeReadAll();
    // Writes the zero-terminated text; the byte count, 0 after closing a lost port, -1 when the
    // write fails.
    qint64 safeWrite(const char *text);
    // Writes one byte; 1, 0 after closing a lost port, -1 when the write fails.
    qint64 safeWriteByte(unsigned char byte);

    // Closes the port (if open) and forgets the identity. Also used on a port that was never
    // opened, to hand a controller-board identity back to discovery.
    void close() override;

    bool isPortBroken() const { return m_portBroken; }

public slots:
    void onErrorOccurred(QSerialPort::SerialPortError error);

private:
    bool closeIfBroken();
    bool isLineHungUp() const;

    bool m_portBroken = false;
    QString m_grblName;
    QString m_versionString;
    QVersionNumber m_versionNumver;
    FirmType m_firmType = FirmType::None;
    int m_receiveBufferSize = 0;
    quint64 m_session = 0;
};
