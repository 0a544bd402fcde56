/*
 * Checks the library's exported C functions for counting USB devices and reading their serial
 * numbers, with simulated boards in place of hardware. A test names its devices in
 * VEXMO_FTDI_VIRTUAL_DEVICES before it calls the library, and cleanup() removes the variable so
 * that no list carries over to the next test. The functions return 0 on success and 1 on failure.
 */
#include <vexmo/vexmo.h>

#include <simulatedboard.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The shared library as a program sees it: through its VX_ exports only.
class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES"); }

    void noDevice();
    void devicesAndSerialNumbers();
};

void TestExports::noDevice()
{
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "");
    uint16_t count = 5;
    QCOMPARE(VX_CheckUSBNums(&count), uint16_t(1));
    QCOMPARE(count, uint16_t(0));
    QCOMPARE(VX_CheckUSBNums(nullptr), uint16_t(1));
    // A failed lookup must leave the caller's buffer alone, so it starts with known text.
    char serial[VX_USB_SERIAL_NUMBER_SIZE] = "unchanged";
    QCOMPARE(VX_GetUSBSerialNumber(0, serial), uint16_t(1));
    QCOMPARE(QByteArray(serial), QByteArray("unchanged"));
}

void TestExports::devicesAndSerialNumbers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    boardsim::SimulatedBoard first;
    boardsim::SimulatedBoard second;
    const QByteArray a = QFile::encodeName(dir.filePath(QStringLiteral("a")));
    const QByteArray b = QFile::encodeName(dir.filePath(QStringLiteral("b")));
    first.attachVirtualFtdi(a.toStdString());
    second.attachVirtualFtdi(b.toStdString());
    // An entry's place in the list is its index, so index 1 below is KX0002.
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + a + ";KX0002=" + b);

    uint16_t count = 0;
    QCOMPARE(VX_CheckUSBNums(&count), uint16_t(0));
    QCOMPARE(count, uint16_t(2));
    char serial[VX_USB_SERIAL_NUMBER_SIZE] = {};
    QCOMPARE(VX_GetUSBSerialNumber(1, serial), uint16_t(0));
    QCOMPARE(QByteArray(serial), QByteArray("KX0002"));
    QCOMPARE(VX_GetUSBSerialNumber(2, serial), uint16_t(1));
    QCOMPARE(VX_GetUSBSerialNumber(0, nullptr), uint16_t(1));

    // The variable still names both boards, but only attached ones are counted.
    second.unplug();
    QCOMPARE(VX_CheckUSBNums(&count), uint16_t(0));
    QCOMPARE(count, uint16_t(1));
}

QTEST_GUILESS_MAIN(TestExports)
#include "tst_exports.moc"
