#include <document/kpzimporter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/systemmemory.h>

#include <svg/rasterpicture.h>
#include <svg/svgparser.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <addresslimit.h>
#include <hostilepictures.h>

#include <cstdio>
#include <memory>

namespace {

// The argument that makes this program the child that reads a picture with little memory left.
constexpr char StarvedPictureArgument[] = "--starved-picture";

// What the user is told of the picture at path read through road ("file", "svg", "project" or
// "kpz"), with the address space held now plus extraMiB left (no limit for 0). A road ending in
// "-checked" is the same road with the file's check against the memory available as the
// program makes it; on the others, that check keeps the figure from before the limit, as where
// the file's count falls short, so that the picture's own decoding meets the limit.
int readWithLittleMemory(QString road, const QString &path, int extraMiB)
{
    const bool checked = road.endsWith(u"-checked");
    if (checked)
        road.chop(8);
    else
        SystemMemory::setAvailableBytesForTesting(SystemMemory::availableBytes());
    // As the program at start: pictures up to 256 MB decoded.
    RasterPicture::applyAllocationLimit();
    QByteArray bytes;
    if (road != u"file" && road != u"project") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        bytes = file.readAll();
    }
    if (extraMiB > 0 && !limitAddressSpaceToCurrentPlus(rlim_t(extraMiB) * 1024 * 1024))
        return 3;

    QString told;
    if (road == u"file") {
        told = RasterPicture::fromFile(path).refusal();
    } else if (road == u"svg") {
        const SvgParser parser(bytes);
        told = parser.warnings.join(u'\n');
    } else if (road == u"project") {
        ProjectLoader::Report report;
        const std::unique_ptr<Project> project(ProjectLoader::load(path, {}, &report));
        told = report.errorString;
    } else if (road == u"kpz") {
        KpzImporter importer(path);
        const std::unique_ptr<Project> project(importer.createProject(bytes));
        told = importer.warnings().join(u'\n');
    } else {
        return 4;
    }
    std::fputs(told.toUtf8().constData(), stdout);
    return 0;
}

// A plain grey PNG whose header reads but whose pixel data fails its check.
QByteArray damagedPng(int side)
{
    QByteArray bytes = HostilePictures::plainPng(side);
    const qsizetype data = bytes.indexOf("IDAT");
    bytes[data + 8] = char(bytes.at(data + 8) ^ 0x5a);
    return bytes;
}

} // namespace

class tst_PictureMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodingWithoutMemoryIsToldTooLarge_data();
    void decodingWithoutMemoryIsToldTooLarge();

private:
    QString write(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    // 12,000 x 12,000 grey pixels, 137 MB once decoded, within the readers' limit.
    QByteArray m_large;
    // 4,800 x 4,800 grey pixels: 21 MB decoded, 87 MB in the 32-bit form of a drawing's
    // pictures, within a file's picture budget.
    QByteArray m_medium;
};

QString tst_PictureMemory::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void tst_PictureMemory::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_large = HostilePictures::plainPng(12000);
    m_medium = HostilePictures::plainPng(4800);
}

void tst_PictureMemory::decodingWithoutMemoryIsToldTooLarge_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("extraMiB");
    QTest::addColumn<QString>("told");

    const QString tooLarge = u"The picture is too large: it needs more than %1 MB of memory."_qs;
    const QString damaged = u"The picture cannot be read."_qs;

    // Alone, as File > Add Item and the image editor read it.
    QTest::newRow("file") << u"file"_qs << u"large.png"_qs << m_large << 64 << tooLarge.arg(137);
    // Header and size read, data damaged: damaged, whatever the memory.
    QTest::newRow("file-damaged-small")
            << u"file"_qs << u"damaged.png"_qs << damagedPng(64) << 64 << damaged;
    QTest::newRow("file-damaged-large")
            << u"file"_qs << u"damaged-large.png"_qs << damagedPng(12000) << 0 << damaged;

    const QString dataUrl = u"data:image/png;base64,"_qs + QString::fromLatin1(m_medium.toBase64());
    const QByteArray svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                          R"(xmlns:xlink="http://www.w3.org/1999/xlink">)"
                                          R"(<image xlink:href="%1"/></svg>)")
                                   .arg(dataUrl)
                                   .toUtf8();
    QTest::newRow("svg") << u"svg"_qs << u"picture.svg"_qs << svg << 8
                         << u"A picture was left out. "_qs + tooLarge.arg(21);
    // Decoded, but with no room for the form a drawing holds its pictures in.
    QTest::newRow("svg-converted") << u"svg"_qs << u"picture.svg"_qs << svg << 48
                                   << u"A picture was left out. "_qs + tooLarge.arg(87);

    const QByteArray project
            = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>)"
                             R"(<project name="photo" version="2.0"><svg><defs>)"
                             R"(<symbol id="B" imagedata-type="raster" name="photo.png"><g>)"
                             R"(<image xlink:href="%1"/></g></symbol>)"
                             R"(</defs><use xlink:href="#B"/></svg></project>)")
                      .arg(dataUrl)
                      .toUtf8();
    QTest::newRow("project")
            << u"project"_qs << u"photo.hvpj"_qs << project << 8
            << u"Nothing of %1 could be opened: 1 picture item(s) were left out: photo.png. "_qs
                       + tooLarge.arg(21);

    const QJsonObject object{
            {u"fileType"_qs, 2},     {u"src"_qs, u"C:\\photos\\photo.png"_qs},
            {u"dpi"_qs, 96},         {u"width"_qs, 4800},
            {u"height"_qs, 4800},    {u"originScaleX"_qs, 1},
            {u"originScaleY"_qs, 1}, {u"paths"_qs, QJsonArray{QJsonObject{{u"src"_qs, dataUrl}}}}};
    const QJsonObject pass{{u"feedrate"_qs, 1000}, {u"intensity"_qs, 50}, {u"processTimes"_qs, 1}};
    const QJsonObject kpz{{u"params"_qs, QJsonArray{QJsonObject{{u"passes"_qs, QJsonArray{pass}}}}},
                          {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, QJsonArray{object}}}}};
    QTest::newRow("kpz") << u"kpz"_qs << u"photo.kpz"_qs << QJsonDocument(kpz).toJson() << 8
                         << u"Canvas object 1 (photo.png) was left out. "_qs + tooLarge.arg(21);

    // Under an address-space limit (ulimit -v), the file is held against what the limit leaves
    // before anything of it is built.
    // The figures follow what the child maps: the sentence is compared up to them.
    const QString refused = u"%1 was not opened: what it holds needs about "_qs;
    QTest::newRow("project-checked")
            << u"project-checked"_qs << u"photo.hvpj"_qs << project << 8 << refused;
    QTest::newRow("kpz-checked") << u"kpz-checked"_qs << u"photo.kpz"_qs
                                 << QJsonDocument(kpz).toJson() << 8 << refused;
}

// A picture the memory left cannot take was told "cannot be read", as if it were damaged. The
// reading runs in a child whose address space is limited, so that the allocations fail for
// real.
void tst_PictureMemory::decodingWithoutMemoryIsToldTooLarge()
{
    QFETCH(QString, road);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(int, extraMiB);
    QFETCH(QString, told);

    const QString path = write(fileName, contents);
    QVERIFY(!path.isEmpty());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the sanitizers a failed allocation gives null, as without them, instead of ending
    // the child; the leak check at its end would find no room to run.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? u""_qs : u":"_qs)
                               + u"allocator_may_return_null=1:detect_leaks=0"_qs);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(
            QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(StarvedPictureArgument), road, path, QString::number(extraMiB)});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(300000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY(ended);
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.right(2000).constData());
    QVERIFY2(child.exitCode() == 0, errors.right(2000).constData());
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString expected = told.contains(u"%1") ? told.arg(path) : told;
    if (road.endsWith(u"-checked"))
        QVERIFY2(output.startsWith(expected), qPrintable(output));
    else
        QCOMPARE(output, expected);
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], StarvedPictureArgument) == 0)
        return readWithLittleMemory(QString::fromLocal8Bit(argv[2]),
                                    QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    tst_PictureMemory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturememory.moc"
