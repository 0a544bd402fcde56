#pragma once

#include "machineinfo.h"

#include <QSerialPort>
#include <QString>
#include <QVersionNumber>

class QSerialPortInfo;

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
};
