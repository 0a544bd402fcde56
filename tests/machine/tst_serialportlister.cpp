// The port list discovery asks for several times a second: listed again only when the device
// folders change, so an idle program does not walk every terminal of the system each time.

#include <machine/discoveryenvironment.h>
#include <machine/serialportlister.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

class tst_SerialPortLister : public QObject
{
    Q_OBJECT

private slots:
    void listsAgainOnlyWhenTheFoldersChange();
    void recentChangeIsNotTrusted();
    void extraPortsStillCome();
};

namespace {

// A lister over one temporary folder, with a clock the test moves.
struct Rig
{
    QTemporaryDir dir;
    int listings = 0;
    QDateTime now = QDateTime::currentDateTimeUtc().addSecs(60);
    SerialPortLister lister{[this] {
                                ++listings;
                                SerialPortLister::Listing listing;
                                const QStringList names = QDir(dir.path()).entryList(QDir::Files);
                                for (const QString &name : names) {
                                    listing.ports.append({name, QString(), QString()});
                                    listing.locations.append(dir.filePath(name));
                                }
                                return listing;
                            },
                            {dir.path(), dir.path() + QStringLiteral("/serial")},
                            30000,
                            [this] {
                                return now;
                            }};

    bool plug(const QString &name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && stamp(dir.path());
    }

    // The file system's clock ticks coarsely: changes made one right after the other may share
    // a time stamp. Each change of the test gets one of its own, a second after the last.
    bool stamp(const QString &folder)
    {
        const timespec times[2] = {{++seconds, 0}, {seconds, 0}};
        return utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0) == 0;
    }
    time_t seconds = QDateTime::currentSecsSinceEpoch() - 3600;
};

} // namespace

void tst_SerialPortLister::listsAgainOnlyWhenTheFoldersChange()
{
    Rig rig;
    QVERIFY(rig.dir.isValid());
    QVERIFY(rig.stamp(rig.dir.path()));
    for (int i = 0; i < 100; ++i)
        QVERIFY(rig.lister.ports().ports.isEmpty());
    QCOMPARE(rig.listings, 1);

    // A machine plugged in: the next ask sees it.
    QVERIFY(rig.plug(QStringLiteral("ttyUSB0")));
    rig.now = rig.now.addSecs(60);
    QCOMPARE(rig.lister.ports().ports.size(), 1);
    QCOMPARE(rig.listings, 2);
    rig.now = rig.now.addSecs(1);
    QCOMPARE(rig.lister.ports().ports.size(), 1);
    QCOMPARE(rig.listings, 2);

    // A folder that appears (the USB names under /dev/serial) counts as a change.
    QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("serial")));
    QVERIFY(rig.stamp(rig.dir.path()));
    rig.lister.ports();
    QCOMPARE(rig.listings, 3);

    // Unplugged.
    QVERIFY(QFile::remove(rig.dir.filePath(QStringLiteral("ttyUSB0"))));
    QVERIFY(rig.stamp(rig.dir.path()));
    QVERIFY(rig.lister.ports().ports.isEmpty());
    QCOMPARE(rig.listings, 4);

    // However quiet the folders, the list is taken again now and then.
    rig.now = rig.now.addSecs(31);
    rig.lister.ports();
    QCOMPARE(rig.listings, 5);
}

// A change in the same clock tick of the file system as the last listing would leave the time
// stamp as it was: a folder that changed lately is listed every time until it has settled.
void tst_SerialPortLister::recentChangeIsNotTrusted()
{
    Rig rig;
    QVERIFY(rig.dir.isValid());
    rig.now = QDateTime::currentDateTimeUtc();
    rig.lister.ports();
    rig.lister.ports();
    QCOMPARE(rig.listings, 2);
    rig.now = rig.now.addSecs(10);
    rig.lister.ports();
    rig.lister.ports();
    QCOMPARE(rig.listings, 3);
}

// The ports named in the environment are read at every ask, beside the system's cached list.
void tst_SerialPortLister::extraPortsStillCome()
{
    const QByteArray old = qgetenv(DiscoveryEnvironment::ExtraPortsVariable);
    qputenv(DiscoveryEnvironment::ExtraPortsVariable, "/tmp/first-port|first");
    const QList<SerialPortEntry> first = DiscoveryEnvironment::systemPorts();
    qputenv(DiscoveryEnvironment::ExtraPortsVariable, "/tmp/second-port|second");
    const QList<SerialPortEntry> second = DiscoveryEnvironment::systemPorts();
    if (old.isNull())
        qunsetenv(DiscoveryEnvironment::ExtraPortsVariable);
    else
        qputenv(DiscoveryEnvironment::ExtraPortsVariable, old);

    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QCOMPARE(first.last().portName, QStringLiteral("/tmp/first-port"));
    QCOMPARE(second.last().portName, QStringLiteral("/tmp/second-port"));
    QCOMPARE(second.last().description, QStringLiteral("second"));
}

QTEST_GUILESS_MAIN(tst_SerialPortLister)
#include "tst_serialportlister.moc"
