#include <svg/regularfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void read_refusesWhatIsNoFile_data();
    void read_refusesWhatIsNoFile();
    void read_noFurtherThanTheSizeAtOpen_data();
    void read_noFurtherThanTheSizeAtOpen();
};

void tst_RegularFile::read_refusesWhatIsNoFile_data()
{
    // What the link in a temporary folder leads to, and what the sentence says of it.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    const QString process = u"is a file of the system's process information, not a file to open"_qs;
    const QString system = u"is a file of the system's devices and settings, not a file to open"_qs;
    // Regular, of size 0, and read on without end: once it filled 1.5 GB in 12 s.
    QTest::newRow("/proc/self/pagemap") << u"/proc/self/pagemap"_qs << process;
    QTest::newRow("/proc/self/status") << u"/proc/self/status"_qs << process;
    QTest::newRow("/sys/kernel/mm/transparent_hugepage/enabled")
            << u"/sys/kernel/mm/transparent_hugepage/enabled"_qs << system;
    QTest::newRow("/sys/fs/cgroup/cgroup.controllers")
            << u"/sys/fs/cgroup/cgroup.controllers"_qs << system;
    QTest::newRow("/dev/zero") << u"/dev/zero"_qs << u"is a device, not a file"_qs;
}

// Each is refused at once with a sentence saying what it is, by its name and by its open alike,
// and nothing of it is read.
void tst_RegularFile::read_refusesWhatIsNoFile()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    if (!QFileInfo::exists(target))
        QSKIP("This system has no such file.");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"art.dxf"_qs);
    QVERIFY(QFile::link(target, path));

    QString why;
    bool asked = false;
    const std::optional<QByteArray> bytes = RegularFile::read(path, &why, [&asked](qint64) {
        asked = true;
        return true;
    });
    QVERIFY(!bytes);
    QVERIFY(!asked);
    QVERIFY2(why.startsWith(path + QLatin1Char(' ') + reason), qPrintable(why));
    QCOMPARE(RegularFile::refusal(path), why);
}

void tst_RegularFile::read_noFurtherThanTheSizeAtOpen_data()
{
    // What happens to the file once it is opened, before it is read; what it held at first and
    // what is read of it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QByteArray>("read");
    const QByteArray drawing = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    QTest::newRow("grows") << u"grows"_qs << drawing << false << drawing;
    QTest::newRow("replaced") << u"replaced"_qs << drawing << false << drawing;
    QTest::newRow("nothing") << QString() << drawing << false << drawing;
    QTest::newRow("empty and grows") << u"grows"_qs << QByteArray() << false << QByteArray();
    QTest::newRow("text, line ends mended")
            << QString() << QByteArray("G1X0\r\nG1X1\r\n") << true << QByteArray("G1X0\nG1X1\n");
}

// What is checked of a file is what is read of it: the bytes come from the one open, no further
// than the size the file had then, whatever is written to the file or put in its place after.
void tst_RegularFile::read_noFurtherThanTheSizeAtOpen()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, held);
    QFETCH(bool, text);
    QFETCH(QByteArray, read);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"art.dxf"_qs);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(held), held.size());
    }

    qint64 told = -1;
    const std::optional<QByteArray> bytes = RegularFile::read(
            path, nullptr,
            [&](qint64 size) {
                told = size;
                const QByteArray more(100000, 'x');
                if (change == u"grows") {
                    QFile file(path);
                    return file.open(QIODevice::Append) && file.write(more) == more.size();
                }
                if (change == u"replaced") {
                    const QString other = folder.filePath(u"other.dxf"_qs);
                    QFile file(other);
                    if (!file.open(QIODevice::WriteOnly) || file.write(more) != more.size())
                        return false;
                    file.close();
                    // In one step, as an editor saves: the name leads to the new file at once.
                    return std::rename(QFile::encodeName(other).constData(),
                                       QFile::encodeName(path).constData())
                           == 0;
                }
                return true;
            },
            text ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly);
    QVERIFY(bytes);
    QCOMPARE(told, held.size());
    QCOMPARE(*bytes, read);
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
