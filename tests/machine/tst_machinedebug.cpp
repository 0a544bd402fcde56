/*
 * Checks which MachineDebug calls reach a signal, in what format, and which stay silent. The slots
 * share one object, so state set in one can carry into the next, and init() switches the feed off
 * before each. A slot attaches its QSignalSpy first, feeds text, then reads the recorded arguments
 * at once, so the signals must be emitted synchronously. Console lines are signalled as they
 * arrive, whereas status values wait for updateUIs().
 */
#include <machine/machinedebug.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class tst_MachineDebug : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot of this name before each test function, so a slot that needs the feed
    // on has to enable it itself.
    void init();
    void staticLoggingIsSilent();
    void disabledFeedEmitsNothing();
    void consoleLinesCarryTimeStamp();
    void readAndWriteLinesPassUnchanged();
    void statusTableInKeyOrder();
    void sharedInstanceIsOne();
};

void tst_MachineDebug::init()
{
    MachineDebug::sharedInstance()->setEnable(false);
}

void tst_MachineDebug::staticLoggingIsSilent()
{
    // Turns any warning logged during this slot into a failure, so the static calls below must not
    // print through qWarning() either.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    MachineDebug *debug = MachineDebug::sharedInstance();
    debug->setEnable(true);
    QSignalSpy console(debug, &MachineDebug::updateConsole);
    QSignalSpy status(debug, &MachineDebug::updateStatus);

    MachineDebug::log(QStringLiteral("log"));
    MachineDebug::failed(QStringLiteral("failed"));
    MachineDebug::error(QStringLiteral("error"));
    MachineDebug::strong(QStringLiteral("strong"));
    MachineDebug::read(QStringLiteral("read"));
    MachineDebug::write(QStringLiteral("write"));
    MachineDebug::console(QStringLiteral("console"));
    MachineDebug::status(QStringLiteral("key"), QStringLiteral("value"));
    MachineDebug::update();

    QCOMPARE(console.count(), 0);
    QCOMPARE(status.count(), 0);
    // The feed is on, so this flush must emit. A list of one entry is just the time header, which
    // shows that the static status() call stored no key.
    debug->updateUIs();
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().value<QList<QString>>().size(), 1);
}

void tst_MachineDebug::disabledFeedEmitsNothing()
{
    MachineDebug *debug = MachineDebug::sharedInstance();
    QSignalSpy console(debug, &MachineDebug::updateConsole);
    QSignalSpy read(debug, &MachineDebug::updateReadConsole);
    QSignalSpy write(debug, &MachineDebug::updateWriteConsole);
    QSignalSpy status(debug, &MachineDebug::updateStatus);

    debug->addConsole(QStringLiteral("a"));
    debug->addReadConsole(QStringLiteral("b"));
    debug->addWriteConsole(QStringLiteral("c"));
    debug->setStatus(QStringLiteral("disabled-key"), QStringLiteral("1"));
    debug->updateUIs();
    QCOMPARE(console.count() + read.count() + write.count() + status.count(), 0);

    // Nothing was stored while disabled either.
    debug->setEnable(true);
    // The count was still 0 before this flush, so first() below is the emission made with the feed
    // on.
    debug->updateUIs();
    QCOMPARE(status.count(), 1);
    for (const QString &line : status.first().first().value<QList<QString>>())
        QVERIFY(!line.startsWith(QLatin1String("disabled-key")));
}

void tst_MachineDebug::consoleLinesCarryTimeStamp()
{
    MachineDebug *debug = MachineDebug::sharedInstance();
    debug->setEnable(true);
    QSignalSpy console(debug, &MachineDebug::updateConsole);
    debug->addConsole(QStringLiteral("G0X1"));
    QCOMPARE(console.count(), 1);
    const QString line = console.first().first().toString();
    // Accepts for example [09:05:07.042] G0X1, with a dot before the milliseconds and the text as
    // given.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] G0X1$)"))
                     .match(line)
                     .hasMatch(),
             qPrintable(line));
}

void tst_MachineDebug::readAndWriteLinesPassUnchanged()
{
    MachineDebug *debug = MachineDebug::sharedInstance();
    debug->setEnable(true);
    QSignalSpy read(debug, &MachineDebug::updateReadConsole);
    QSignalSpy write(debug, &MachineDebug::updateWriteConsole);
    debug->addReadConsole(QStringLiteral("ok"));
    debug->addWriteConsole(QStringLiteral("G1X2"));
    // Counted after both calls, so a write line that also reached the read signal would give 2
    // here.
    QCOMPARE(read.count(), 1);
    QCOMPARE(read.first().first().toString(), QStringLiteral("ok"));
    QCOMPARE(write.count(), 1);
    QCOMPARE(write.first().first().toString(), QStringLiteral("G1X2"));
}

void tst_MachineDebug::statusTableInKeyOrder()
{
    MachineDebug *debug = MachineDebug::sharedInstance();
    debug->setEnable(true);
    QSignalSpy status(debug, &MachineDebug::updateStatus);

    debug->setStatus(QStringLiteral("b"), QStringLiteral("2"));
    debug->setStatus(QStringLiteral("a"), QStringLiteral("0"));
    // The second value for a must replace the first and not add a line; b went in first, yet has
    // to come out last.
    debug->setStatus(QStringLiteral("a"), QStringLiteral("1"));
    debug->updateUIs();

    QCOMPARE(status.count(), 1);
    const QList<QString> lines = status.first().first().value<QList<QString>>();
    // Header plus two keys. The exact size also fails if an earlier slot left a key in the shared
    // table.
    QCOMPARE(lines.size(), 3);
    // Unlike in the console stamp, a colon precedes the milliseconds, as in [update
    // :09:05:07:042].
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[update :\d\d:\d\d:\d\d:\d\d\d\]$)"))
                     .match(lines.at(0))
                     .hasMatch(),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("a \t 1"));
    QCOMPARE(lines.at(2), QStringLiteral("b \t 2"));
}

void tst_MachineDebug::sharedInstanceIsOne()
{
    QCOMPARE(MachineDebug::sharedInstance(), MachineDebug::sharedInstance());
    QVERIFY(!MachineDebug::sharedInstance()->parent());
}

QTEST_GUILESS_MAIN(tst_MachineDebug)
#include "tst_machinedebug.moc"
