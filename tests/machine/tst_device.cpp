/*
 * Checks how a Device opens, exchanges bytes, loses its port and closes, using a simulated peer at
 * the other end of a pseudoterminal. The central path is a lost line: onErrorOccurred() only marks
 * the port as broken, and the next safe call closes it, clears the name, type and version, and
 * lets aboutToClose out once. Most tests therefore open the port, wait until the peer has seen it,
 * give the device an identity, attach a spy and only then provoke the loss or the close. Return
 * values matter too: 0 is a write that ran into the loss, -1 a write on a port already closed.
 */
#include <machine/device.h>

#include <support/pseudoterminal.h>
#include <support/simulatedpeer.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Collects the warning lines written while it lives.
class WarningLog
{
public:
    // Replaces the handler of the whole process, so two logs must not overlap unless the inner one
    // ends first.
    WarningLog() { m_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        // The list is static and outlives this object, so it is emptied for the next log.
        lines().clear();
    }

    int count(const QString &text) const
    {
        // Qt calls the message handler on whichever thread writes the message, so reading the list
        // needs the lock as well.
        QMutexLocker lock(&mutex());
        // Counts entries equal to the whole text; a line that merely contains it does not count.
        return int(lines().count(text));
    }
    bool isEmpty() const
    {
        QMutexLocker lock(&mutex());
        return lines().isEmpty();
    }

private:
    // The handler is a plain function without an object, so what it collects has to be static.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Other message types are dropped, not passed on to the previous handler; debug output
        // stays invisible while a log lives.
        if (type != QtWarningMsg)
            return;
        QMutexLocker lock(&mutex());
        lines().append(text);
    }

    QtMessageHandler m_previous = nullptr;
};

// The device as discovery leaves it after a successful handshake.
void giveIdentity(Device &device)
{
    device.setGrblName(QStringLiteral("NibbetLaser"));
    device.setFirmType(FirmType::NibbetLaser);
    device.setVersionString(QStringLiteral("1.5.2"));
}

// A failed check returns from this helper only: the failure is recorded, but the calling test goes
// on. The broken mark must be gone too, or a reopened port would be closed at its first safe call.
void verifyNoIdentity(const Device &device)
{
    QVERIFY(device.grblName().isEmpty());
    QVERIFY(device.versionString().isEmpty());
    QVERIFY(device.versionNumver().isNull());
    QCOMPARE(device.firmType(), FirmType::None);
    QVERIFY(!device.isPortBroken());
}

// Reads like discovery does: until a line feed, the port closing or the time limit.
QByteArray readLine(Device &device, int timeoutMs)
{
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    // A lost line ends the loop through isOpen(), because safeReadAll() closes the port; what was
    // read before is still returned. The time is checked between waits of 100 ms, so a call may
    // overrun its limit by about one wait.
    while (device.isOpen() && !text.contains('\n') && clock.elapsed() <= timeoutMs) {
        device.waitForReadyRead(100);
        text += device.safeReadAll();
    }
    return text;
}

QString errorLine(QSerialPort::SerialPortError error)
{
    // Turns the value into its name, so ResourceError gives "Device error occurred:
    // QSerialPort::ResourceError", the exact line the device is expected to log.
    const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    return QStringLiteral("Device error occurred: QSerialPort::") + QLatin1String(name);
}

enum class SafeCall { Read, ReadAll, Write, WriteByte };

} // namespace

// Lets the enum travel through a QVariant, which test data columns and QFETCH need.
Q_DECLARE_METATYPE(SafeCall)

class tst_Device : public QObject
{
    Q_OBJECT
private slots:
    void neverOpened();
    void versionString_data();
    void versionString();
    void closeWithoutPortClearsIdentity();
    void opensLikeARealPort();
    void flowControlBytesPassAsData();
    void safeCallsOnLiveLine();
    void lostPortClosesOnNextSafeCall_data();
    void lostPortClosesOnNextSafeCall();
    void otherErrorsKeepPortOpen_data();
    void otherErrorsKeepPortOpen();
    void losingPeerMidRead();
    void writesAfterLossFailSafely();
    void closeReportsOnce();
    void destructorClosesPort();
};

void tst_Device::neverOpened()
{
    Device device{QSerialPortInfo()};
    verifyNoIdentity(device);
    QVERIFY(!device.isOpen());
    // The defaults a device has before discovery sets a rate; flow control must be off because the
    // engravers use its bytes as commands.
    QCOMPARE(device.baudRate(), 115200);
    QCOMPARE(device.dataBits(), QSerialPort::Data8);
    QCOMPARE(device.parity(), QSerialPort::NoParity);
    QCOMPARE(device.stopBits(), QSerialPort::OneStop);
    QCOMPARE(device.flowControl(), QSerialPort::NoFlowControl);
    // Reads and writes on a port that never opened fail without touching it.
    QVERIFY(device.safeReadAll().isEmpty());
    QVERIFY(device.safeRead(8).isEmpty());
    QCOMPARE(device.safeWrite("G07\n"), -1);
    QCOMPARE(device.writeByte(0x13), -1);
}

void tst_Device::versionString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVersionNumber>("number");
    QTest::newRow("three-numbers") << "1.23.4" << QVersionNumber(1, 23, 4);
    QTest::newRow("two-numbers") << "1.23" << QVersionNumber(1, 23);
    // Parsing stops at the first character that is no longer part of the number, so the suffix is
    // ignored.
    QTest::newRow("trailing-text") << "1.5.0-beta" << QVersionNumber(1, 5, 0);
    QTest::newRow("letters-only") << "abc" << QVersionNumber();
    // The number has to stand at the start. With the board's prefix in front the result is null,
    // so the prefix must be removed before the version is set.
    QTest::newRow("board-prefix") << "RX-V2.1" << QVersionNumber();
    QTest::newRow("empty") << "" << QVersionNumber();
}

void tst_Device::versionString()
{
    QFETCH(QString, text);
    QFETCH(QVersionNumber, number);
    Device device{QSerialPortInfo()};
    device.setVersionString(text);
    // The text is kept exactly as given, even where no number can be read from it.
    QCOMPARE(device.versionString(), text);
    QCOMPARE(device.versionNumver(), number);
}

// How a controller-board behaviour hands the device back to discovery.
void tst_Device::closeWithoutPortClearsIdentity()
{
    Device device{QSerialPortInfo()};
    QSignalSpy aboutToClose(&device, &QIODevice::aboutToClose);
    device.setGrblName(QStringLiteral("OrrinC"));
    device.setFirmType(FirmType::OrrinC);
    device.setVersionString(QStringLiteral("2.0.1"));

    device.close();

    verifyNoIdentity(device);
    // With no open port there is nothing to announce, so code that waits for aboutToClose does not
    // learn of this close.
    QCOMPARE(aboutToClose.count(), 0);
}

void tst_Device::opensLikeARealPort()
{
    SimulatedPeer peer;
    QVERIFY2(peer.isValid(), qPrintable(peer.errorString()));
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    device.setBaudRate(921600);

    QVERIFY2(openPortEnd(device), qPrintable(device.errorString()));
    QVERIFY(peer.waitForOpened());
    // The peer reads the settings from its own end, so the new rate may take a moment to show.
    QTRY_COMPARE(peer.lineSettings().baudRate, 921600);
    const LineSettings line = peer.lineSettings();
    QVERIFY(line.raw);
    QVERIFY(!line.softwareFlowControl);
}

// 0x13 and 0x11 switch the engravers' modes; a port with XON/XOFF on would swallow them.
void tst_Device::flowControlBytesPassAsData()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    // The answer contains both flow control bytes, so they are tested in the receiving direction
    // as well as the sending one.
    peer.onByte(0x13, {QByteArray("\x06\x13\x11", 3)});
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());

    QCOMPARE(device.writeByte(0x13), 1);
    // A write only fills the port's buffer; without an event loop running, this wait is what sends
    // the byte out.
    QVERIFY(device.waitForBytesWritten(200));
    QCOMPARE(device.safeWriteByte(0x11), 1);
    QVERIFY(device.waitForBytesWritten(200));
    QVERIFY(peer.waitForReceived(2));
    QCOMPARE(peer.received(), QByteArray("\x13\x11"));

    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // The three bytes may arrive in pieces, so reading goes on until all are in or 2 s have
    // passed.
    while (answer.size() < 3 && clock.elapsed() < 2000) {
        device.waitForReadyRead(100);
        answer += device.safeReadAll();
    }
    QCOMPARE(answer, QByteArray("\x06\x13\x11", 3));
}

void tst_Device::safeCallsOnLiveLine()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("G07", {"1.5.2\n"});
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());

    QCOMPARE(device.safeWrite("G07\n"), 4);
    QVERIFY(device.waitForBytesWritten(200));
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.receivedLines(), QList<QByteArray>{"G07"});

    QVERIFY(peer.waitForSent());
    // The reply may already be buffered, in which case waiting for new data would time out and
    // fail; the first condition covers that.
    QVERIFY(device.bytesAvailable() > 0 || device.waitForReadyRead(1000));
    QElapsedTimer clock;
    clock.start();
    // "1.5.2\n" is 6 bytes long. All of them must be in before the reads below split them into 2,
    // 0 and 4.
    while (device.bytesAvailable() < 6 && clock.elapsed() < 2000)
        device.waitForReadyRead(100);
    QCOMPARE(device.safeRead(2), QByteArray("1."));
    QCOMPARE(device.safeRead(0), QByteArray());
    QCOMPARE(device.safeReadAll(), QByteArray("5.2\n"));
    QVERIFY(device.isOpen());
}

// Each safe call must be able to discover the loss by itself, since any of them may be the first
// to follow it. UnknownError counts as a loss just like ResourceError.
void tst_Device::lostPortClosesOnNextSafeCall_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<SafeCall>("call");
    QTest::addColumn<qint64>("written");
    QTest::newRow("resource-error-read") << QSerialPort::ResourceError << SafeCall::Read << 0ll;
    QTest::newRow("resource-error-read-all")
            << QSerialPort::ResourceError << SafeCall::ReadAll << 0ll;
    QTest::newRow("resource-error-write") << QSerialPort::ResourceError << SafeCall::Write << 0ll;
    QTest::newRow("resource-error-write-byte")
            << QSerialPort::ResourceError << SafeCall::WriteByte << 0ll;
    QTest::newRow("unknown-error-read-all")
            << QSerialPort::UnknownError << SafeCall::ReadAll << 0ll;
}

// The driver reported the port lost: the next safe call closes it, reports the loss once and
// gives the caller a missing answer.
void tst_Device::lostPortClosesOnNextSafeCall()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(SafeCall, call);
    QFETCH(qint64, written);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    // Leaves data in the device's buffer, so the empty reads below show that a broken port yields
    // nothing even when bytes are waiting.
    peer.send("unread\n");
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    QVERIFY(device.waitForReadyRead(1000));
    giveIdentity(device);
    QSignalSpy aboutToClose(&device, &QIODevice::aboutToClose);

    {
        WarningLog log;
        // The error is reported by hand while the peer is alive, so the close that follows comes
        // from the broken mark and not from a dead line.
        device.onErrorOccurred(error);
        QCOMPARE(log.count(errorLine(error)), 1);
    }
    QVERIFY(device.isPortBroken());
    QVERIFY(device.isOpen()); // until someone touches it

    switch (call) {
    case SafeCall::Read:
        QVERIFY(device.safeRead(64).isEmpty());
        break;
    case SafeCall::ReadAll:
        QVERIFY(device.safeReadAll().isEmpty());
        break;
    case SafeCall::Write:
        // The write that finds the loss gives 0, nothing written; the same call on the closed port
        // further down gives -1.
        QCOMPARE(device.safeWrite("G08\n"), written);
        break;
    case SafeCall::WriteByte:
        QCOMPARE(device.safeWriteByte(0x11), written);
        break;
    }

    QVERIFY(!device.isOpen());
    verifyNoIdentity(device);
    QCOMPARE(aboutToClose.count(), 1);
    QVERIFY(peer.waitForClosed());
    // The command must not slip out to the machine before the port closes.
    QVERIFY(peer.receivedLines().isEmpty());

    // Later calls find a closed port and report nothing more.
    QVERIFY(device.safeReadAll().isEmpty());
    QCOMPARE(device.safeWrite("G08\n"), -1);
    QCOMPARE(device.safeWriteByte(0x11), -1);
    QCOMPARE(aboutToClose.count(), 1);
}

void tst_Device::otherErrorsKeepPortOpen_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("logged");
    QTest::newRow("no-error") << QSerialPort::NoError << false;
    // A timeout is the normal end of a wait without data, so it is not worth a warning.
    QTest::newRow("timeout-silent") << QSerialPort::TimeoutError << false;
    // A read or write error is logged, but while the line still works it does not count as losing
    // the port.
    QTest::newRow("read-error-live-line") << QSerialPort::ReadError << true;
    QTest::newRow("write-error-live-line") << QSerialPort::WriteError << true;
    QTest::newRow("permission-error") << QSerialPort::PermissionError << true;
}

void tst_Device::otherErrorsKeepPortOpen()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, logged);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("G07", {"1.5.2\n"});
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    giveIdentity(device);

    {
        WarningLog log;
        device.onErrorOccurred(error);
        QCOMPARE(!log.isEmpty(), logged);
    }
    QVERIFY(!device.isPortBroken());

    // A full exchange after the error shows that the port is usable and not merely still marked as
    // open.
    QCOMPARE(device.safeWrite("G07\n"), 4);
    QCOMPARE(readLine(device, 2000), QByteArray("1.5.2\n"));
    QVERIFY(device.isOpen());
    QCOMPARE(device.grblName(), QStringLiteral("NibbetLaser"));
}

// The machine goes away in the middle of a reply, as when its cable is pulled.
void tst_Device::losingPeerMidRead()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    // The device reads the first part, then the line dies while it waits for the rest.
    peer.onLine("G08", {"# NibbetLa", 0, 300});
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    giveIdentity(device);
    QSignalSpy aboutToClose(&device, &QIODevice::aboutToClose);

    // Also keeps the warnings this loss causes out of the test output.
    WarningLog log;
    QCOMPARE(device.safeWrite("G08\n"), 4);
    QElapsedTimer clock;
    clock.start();
    const QByteArray text = readLine(device, 5000);

    // The part that arrived before the loss is handed to the caller, not thrown away with the
    // connection.
    QCOMPARE(text, QByteArray("# NibbetLa"));
    QVERIFY2(clock.elapsed() < 5000, "the lost line was never noticed");
    QVERIFY(peer.isHungUp());
    QVERIFY(!device.isOpen());
    verifyNoIdentity(device);
    QCOMPARE(aboutToClose.count(), 1);

    QCOMPARE(device.safeWrite("G08\n"), -1);
    QVERIFY(device.safeReadAll().isEmpty());
    QCOMPARE(aboutToClose.count(), 1);
}

void tst_Device::writesAfterLossFailSafely()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    giveIdentity(device);
    QSignalSpy aboutToClose(&device, &QIODevice::aboutToClose);

    WarningLog log;
    peer.hangUp();
    QVERIFY(peer.waitForClosed());
    // The loss shows on the next wait, as it does to a streaming controller polling its machine.
    QVERIFY(!device.waitForReadyRead(200));

    const qint64 first = device.safeWrite("G1X10\n");
    // Either result is right: 0 if this write discovers the loss and closes the port, -1 if the
    // port was closed before it.
    QVERIFY2(first <= 0, qPrintable(QString::number(first)));
    QVERIFY(!device.isOpen());
    QCOMPARE(device.safeWriteByte(0x18), -1);
    QCOMPARE(device.writeByte(0x18), -1);
    QCOMPARE(aboutToClose.count(), 1);
    verifyNoIdentity(device);
}

void tst_Device::closeReportsOnce()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    giveIdentity(device);
    QSignalSpy aboutToClose(&device, &QIODevice::aboutToClose);

    device.close();
    // The second call finds the port closed and must not announce the closing again.
    device.close();

    QCOMPARE(aboutToClose.count(), 1);
    verifyNoIdentity(device);
    QVERIFY(peer.waitForClosed());

    // The same object opens again on the next pass.
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    QCOMPARE(peer.openCount(), 2);
}

void tst_Device::destructorClosesPort()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    auto *device = new Device(QSerialPortInfo());
    device->setPortName(peer.portName());
    QVERIFY(openPortEnd(*device));
    QVERIFY(peer.waitForOpened());
    // The spy keeps its own count, so it can still be asked after the device is gone.
    QSignalSpy aboutToClose(device, &QIODevice::aboutToClose);

    delete device;

    // Deleting an open device must announce the closing just as close() does, or its users would
    // keep a pointer to a dead object.
    QCOMPARE(aboutToClose.count(), 1);
    QVERIFY(peer.waitForClosed());
}

QTEST_GUILESS_MAIN(tst_Device)
#include "tst_device.moc"
