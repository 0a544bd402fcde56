#include "device.h"

#include "machinedebug.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QSerialPortInfo>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

Device::Device(const QSerialPortInfo &info, QObject *parent)
    : QSerialPort(info, parent)
{
    setBaudRate(QSerialPort::Baud115200);
    setDataBits(QSerialPort::Data8);
    setParity(QSerialPort::NoParity);
    setStopBits(QSerialPort::OneStop);
    setFlowControl(QSerialPort::NoFlowControl);
    connect(this, &QSerialPort::errorOccurred, this, &Device::onErrorOccurred);
}

Device::~Device()
{
    MachineDebug::console(QStringLiteral("::::: Device delete"));
    close();
}

void Device::setVersionString(const QString &text)
{
    m_versionString = text;
    m_versionNumver = QVersionNumber::fromString(text);
}

DeviceIdentity Device::identity() const
{
    DeviceIdentity identity;
    identity.grblName = m_grblName;
    identity.firmType = m_firmType;
    identity.versionString = m_versionString;
    identity.versionNumber = m_versionNumver;
    identity.receiveBufferSize = m_receiveBufferSize;
    identity.session = m_session;
    return identity;
}

bool Device::open(OpenMode mode)
{
    if (!QSerialPort::open(mode))
        return false;
    ++m_session;
    return true;
}

bool Device::waitForData(int msecs)
{
    constexpr int SliceMs = 50;
    const QDeadlineTimer deadline(msecs);
    for (;;) {
        if (!isOpen() || m_portBroken || QThread::currentThread()->isInterruptionRequested())
            return false;
        if (bytesAvailable() > 0)
            return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        if (waitForReadyRead(int(std::min<qint64>(left, SliceMs))))
            return true;
    }
}

qint64 Device::writeByte(unsigned char byte)
{
    if (!isOpen())
        return -1;
    const char data = static_cast<char>(byte);
    return write(&data, 1);
}

QByteArray Device::safeRead(qint64 count)
{
    if (closeIfBroken() || !isOpen() || count <= 0)
        return {};
    return read(count);
}

QByteArray Device::safeReadAll()
{
    if (closeIfBroken() || !isOpen())
        return {};
    return readAll();
}

qint64 Device::safeWrite(const char *text)
{
    if (closeIfBroken())
        return 0;
    if (!isOpen())
        return -1;
    if (!text)
        return 0;
    return write(text);
}

qint64 Device::safeWriteByte(unsigned char byte)
{
    if (closeIfBroken())
        return 0;
    return writeByte(byte);
}

void Device::close()
{
    // Only an open port reports its closing (aboutToClose); closing a port that is not open
    // would only raise a bogus "not open" error.
    // Counted before the close is announced, so that whoever hears of it finds it counted.
    ++m_session;
    if (isOpen()) {
        // Qt keeps bytes it has not written yet across a close and sends them once the port is
        // open again, then to whatever machine it was opened for: a status request of the old
        // session reached the next machine. What the line takes now goes; the rest is dropped.
        flush();
        clear(QSerialPort::Output);
        QSerialPort::close();
    }
    m_grblName.clear();
    m_versionString.clear();
    m_versionNumver = QVersionNumber();
    m_firmType = FirmType::None;
    m_receiveBufferSize = 0;
    m_portBroken = false;
}

void Device::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // A lost line keeps reporting read errors until the next safe call closes the port; one
    // report of the loss is enough.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || m_portBroken)
        return;
    qWarning() << "Device error occurred:" << error;
    if (error == QSerialPort::ResourceError || error == QSerialPort::UnknownError)
        m_portBroken = true;
    // A line that has hung up is as lost as a pulled cable, although the serial driver of some
    // systems reports it as a plain read or write error.
    else if ((error == QSerialPort::ReadError || error == QSerialPort::WriteError)
             && isLineHungUp())
        m_portBroken = true;
}

bool Device::closeIfBroken()
{
    if (!m_portBroken)
        return false;
    close();
    return true;
}

bool Device::isLineHungUp() const
{
#ifdef Q_OS_UNIX
    if (!isOpen())
        return false;
    pollfd line{static_cast<int>(handle()), 0, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}
