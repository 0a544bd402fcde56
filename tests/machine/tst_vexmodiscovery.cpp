#include <machine/connectionobserver.h>
#include <machine/controllerlibrary.h>
#include <machine/device.h>

#include <simulatedboard.h>
#include <support/simulatedportlist.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Discovery's board probes against Vexmo itself, with a simulated board behind the library's
// virtual FTDI back end: the whole way from the probe to the board's registers.
class tst_VexmoDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void systemEnvironmentUsesVexmo();
    void boardFoundAndUnplugged();
};

void tst_VexmoDiscovery::systemEnvironmentUsesVexmo()
{
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "");
    const DiscoveryEnvironment environment = DiscoveryEnvironment::system();
    QVERIFY(environment.controllerLibrary);
    // Card type 5 is no card type of Vexmo; the absent binding refuses every type alike.
    QCOMPARE(environment.controllerLibrary->setCardType1(1), quint16(0));
    QCOMPARE(environment.controllerLibrary->setCardType1(5), quint16(1));
    QCOMPARE(environment.controllerLibrary->open(0, 0, "0.0.0.0"), quint16(1));
}

void tst_VexmoDiscovery::boardFoundAndUnplugged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    boardsim::SimulatedBoard board;
    board.setRegister(0x26, 950000); // X travel in micrometres
    board.setRegister(0x36, 650000);
    const QByteArray text = "RX-V1.2.3";
    board.setStringRegister(0x2FF, boardsim::Bytes(text.begin(), text.end()));
    const QByteArray socket = QFile::encodeName(dir.filePath(QStringLiteral("board")));
    board.attachVirtualFtdi(socket.toStdString());
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + socket);

    SimulatedPortList ports;
    ConnectionObserver observer(ports.environment(ControllerLibrary::vexmo(), 20));
    QSignalSpy connected(&observer, &ConnectionObserver::connected);
    QSignalSpy disconnected(&observer, &ConnectionObserver::disconnected);

    QVERIFY(connected.wait(20000));
    auto *device = connected.at(0).at(0).value<Device *>();
    QCOMPARE(device->firmType(), FirmType::Dunmore);
    QCOMPARE(device->grblName(), QStringLiteral("Dunmore"));
    QCOMPARE(device->versionString(), QStringLiteral("1.2.3"));

    // Pulled from USB; the machine's behaviour closes the device and hands it back.
    board.unplug();
    QMetaObject::invokeMethod(
            device, [device] { device->close(); }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 20000);
    // Further passes find no board and report nothing more.
    QTest::qWait(500);
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(connected.count(), 1);
}

QTEST_GUILESS_MAIN(tst_VexmoDiscovery)
#include "tst_vexmodiscovery.moc"
