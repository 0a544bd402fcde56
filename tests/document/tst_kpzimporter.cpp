#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/kpzimporter.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <hostilepictures.h>

#include <memory>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/legacy/") + name;
}

std::unique_ptr<Project> import(const QString &name, QStringList *warnings = nullptr)
{
    KpzImporter importer(fixture(name));
    std::unique_ptr<Project> project(importer.createProject());
    if (warnings)
        *warnings = importer.warnings();
    return project;
}

bool fuzzyEqual(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

bool fuzzyEqual(const QRectF &a, const QRectF &b)
{
    return fuzzyEqual(a.topLeft(), b.topLeft()) && fuzzyEqual(a.bottomRight(), b.bottomRight());
}

QColor strokeColor(const SymbolPtr &symbol)
{
    const auto *vector = qobject_cast<VectorStrokeImageData *>(symbol->imageData());
    return vector ? vector->color() : QColor();
}

} // namespace

class tst_KpzImporter : public QObject
{
    Q_OBJECT

private slots:
    void pathCommand_data();
    void pathCommand();
    void pass_data();
    void pass();

    void importsObjectsWithPasses();
    void colourCounterPerObject();
    void passesKeepTheirSettings();
    void rotationAboutTopLeft();
    void degenerateArtwork();
    void damagedFiles_data();
    void damagedFiles();
    void manyPassesShareOneOutline();
    void conversionsAreBounded();
    void importLimitsHoldForTheWholeFile();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void embeddedPictures_data();
    void embeddedPictures();
    void pictureBudgetHoldsForTheWholeFile_data();
    void pictureBudgetHoldsForTheWholeFile();
    void itemLimitHoldsForTheWholeFile_data();
    void itemLimitHoldsForTheWholeFile();
    void leftOutObjectsAreNamedByTheirFile_data();
    void leftOutObjectsAreNamedByTheirFile();
};

void tst_KpzImporter::pathCommand_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("data");

    QTest::newRow("commands-concatenated")
            << QByteArray(R"([["M",10,20],["L",30,40.5],["z"]])") << u"M10,20L30,40.5z"_qs;
    QTest::newRow("whole-double-shortest") << QByteArray(R"([["M",10.0,2.50]])") << u"M10,2.5"_qs;
    QTest::newRow("shortest-round-trip") << QByteArray(R"([["L",0.1,1e-7]])") << u"L0.1,1e-07"_qs;
    QTest::newRow("big-integer-digits")
            << QByteArray(R"([["L",1234567890123,-5]])") << u"L1234567890123,-5"_qs;
    QTest::newRow("words-for-booleans")
            << QByteArray(R"([["A",1,2,0,true,false,3,4]])") << u"A1,2,0,true,false,3,4"_qs;
    QTest::newRow("single-element") << QByteArray(R"([["Z"],["M",1]])") << u"ZM1"_qs;
    QTest::newRow("non-array-command-ignored")
            << QByteArray(R"([5,"M",{"a":1},["L",1,2]])") << u"L1,2"_qs;
    QTest::newRow("empty") << QByteArray("[]") << QString();
}

void tst_KpzImporter::pathCommand()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, data);
    QCOMPARE(KpzImporter::createPathCommand(QJsonDocument::fromJson(json).array()), data);
}

void tst_KpzImporter::pass_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("times");
    QTest::addColumn<QStringList>("colors");

    QTest::newRow("numbers") << QByteArray(
            R"({"feedrate":1200,"intensity":40,"processTimes":2,"colors":[]})")
                             << 1200 << 40 << 2 << QStringList();
    QTest::newRow("texts-hold-integers")
            << QByteArray(R"({"feedrate":"1200","intensity":"40","processTimes":"3"})") << 1200
            << 40 << 3 << QStringList();
    QTest::newRow("fraction-reads-as-zero-then-clamped")
            << QByteArray(R"({"feedrate":1200.5,"intensity":"4.5","processTimes":"x"})") << 50 << 0
            << 0 << QStringList();
    QTest::newRow("clamped-high") << QByteArray(
            R"({"feedrate":"99999","intensity":150,"processTimes":40})")
                                  << LaserParameter::MaxSpeed << 100 << 30 << QStringList();
    QTest::newRow("only-enabled-true-counts")
            << QByteArray(R"({"colors":[{"hex":"#ff0000","enabled":true},
                   {"hex":"#00ff00","enabled":1},{"hex":"#0000ff","enabled":"true"},
                   {"hex":"#000000"},{"hex":"#FFFF00","enabled":true},"#123456"]})")
            << 50 << 0 << 0 << QStringList{u"#ff0000"_qs, u"#FFFF00"_qs};
}

void tst_KpzImporter::pass()
{
    QFETCH(QByteArray, json);
    QFETCH(int, speed);
    QFETCH(int, power);
    QFETCH(int, times);
    QFETCH(QStringList, colors);

    const KpzLaserParameter pass(QJsonDocument::fromJson(json).object());
    QCOMPARE(pass.targetColors(), colors);
    std::unique_ptr<LaserParameter> parameter(KpzImporter::createLaserParameter(pass));
    QCOMPARE(parameter->speed(), speed);
    QCOMPARE(parameter->power(), power);
    QCOMPARE(parameter->times(), times);
    QCOMPARE(parameter->hatch(), LaserParameter::DefaultHatch);
}

void tst_KpzImporter::importsObjectsWithPasses()
{
    QStringList warnings;
    const std::unique_ptr<Project> project = import(u"basic.kpz"_qs, &warnings);
    QCOMPARE(project->name(), u"basic"_qs);
    QCOMPARE(warnings, QStringList());

    // Object 1: the red pass and the two-colour pass (the third pass has no colour that
    // counts); the upper-case "#FF0000" path is no red path. Object 2: a raster with three
    // passes. Object 3 ("fileType" 3) is skipped; object 4 ("fileType" the text 2) is a
    // drawing.
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), 6);
    for (const SymbolPtr &symbol : symbols) {
        QCOMPARE(symbol->name(), QString());
        QCOMPARE(symbol->laserParameter()->hatch(), LaserParameter::DefaultHatch);
    }
    QCOMPARE(strokeColor(symbols.at(0)), QColor(255, 0, 0));
    QCOMPARE(symbols.at(0)->laserParameter()->speed(), 1200);
    QCOMPARE(symbols.at(0)->laserParameter()->power(), 40);
    QCOMPARE(strokeColor(symbols.at(1)), QColor(0x58, 0x74, 0x9a));
    QCOMPARE(symbols.at(1)->laserParameter()->speed(), 50);
    QCOMPARE(symbols.at(1)->laserParameter()->power(), 100);
    QCOMPARE(symbols.at(1)->laserParameter()->times(), 30);
    for (int i = 2; i < 5; ++i) {
        const auto *raster = qobject_cast<RasterImageData *>(symbols.at(i)->imageData());
        QVERIFY(raster);
        QCOMPARE(raster->image().size(), QSize(4, 2));
        QCOMPARE(symbols.at(i)->laserParameter()->speed(), 1000 * (i - 1));
    }
    QCOMPARE(strokeColor(symbols.at(5)), QColor(255, 0, 0));

    // Pixels at each object's dpi become millimetres; the box is scaled by originScale.
    const QList<GraphicNodePtr> nodes = project->rootGroup()->children();
    QCOMPARE(nodes.size(), 3);
    QVERIFY(nodes.at(0)->isGroup());
    QVERIFY(fuzzyEqual(nodes.at(0)->sceneBoundingRect(), QRectF(25.4, 12.7, 50.8, 12.7)));
    QCOMPARE(nodes.at(1)->childrenGraphicDatas(true).size(), 3);
    QVERIFY(fuzzyEqual(nodes.at(1)->sceneBoundingRect(),
                       QRectF(0, 0, 4 / 96.0 * 25.4 * 2, 2 / 96.0 * 25.4 * 2)));
    QVERIFY(!nodes.at(2)->isGroup());
}

void tst_KpzImporter::colourCounterPerObject()
{
    const std::unique_ptr<Project> project = import(u"colour-counter.kpz"_qs);
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), 4);
    QCOMPARE(strokeColor(symbols.at(0)), QColor(0x58, 0x74, 0x9a));
    QCOMPARE(strokeColor(symbols.at(1)), QColor(0x58, 0x74, 0x9b));
    QCOMPARE(strokeColor(symbols.at(2)), QColor(255, 255, 0));
    // The next canvas object counts from the start again.
    QCOMPARE(strokeColor(symbols.at(3)), QColor(0x58, 0x74, 0x9a));
    const QList<int> speeds{1000, 2000, 3000, 4000};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(symbols.at(i)->laserParameter()->speed(), speeds.at(i));
    // The two-colour group holds the paths of both colours.
    QCOMPARE(symbols.at(0)->imageData()->boundingRect().width() > 0, true);
    const QRectF both = symbols.at(0)->imageData()->boundingRect();
    const QRectF single = symbols.at(2)->imageData()->boundingRect();
    QVERIFY(both.width() > 2.5 * single.width());
}

void tst_KpzImporter::passesKeepTheirSettings()
{
    // Two red passes, then green, a blue pass that matches no path, and black. Each pass is
    // an item with its own settings; the two red ones cut the same outline, held once.
    const std::unique_ptr<Project> project = import(u"pass-shift.kpz"_qs);
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), 4);
    QCOMPARE(strokeColor(symbols.at(0)), QColor(255, 0, 0));
    QCOMPARE(strokeColor(symbols.at(1)), QColor(255, 0, 0));
    QCOMPARE(strokeColor(symbols.at(2)), QColor(0, 255, 0));
    QCOMPARE(strokeColor(symbols.at(3)), QColor(0, 0, 0));
    const QList<int> speeds{1000, 2000, 3000, 5000};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(symbols.at(i)->laserParameter()->speed(), speeds.at(i));
    QCOMPARE(symbols.at(0)->imageData(), symbols.at(1)->imageData());
    // One square each, not the red square twice.
    const auto *red = qobject_cast<VectorStrokeImageData *>(symbols.at(0)->imageData());
    QVERIFY(red);
    QCOMPARE(red->boundingRect().size(), symbols.at(2)->imageData()->boundingRect().size());
    int moves = 0;
    for (const QPainterPath &path : red->painterPaths()) {
        for (int e = 0; e < path.elementCount(); ++e)
            moves += path.elementAt(e).isMoveTo() ? 1 : 0;
    }
    QCOMPARE(moves, 1);

    // The shared outline is written once per item and reads back as two items.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"passes.hvpj"_qs);
    QVERIFY(project->save(path));
    const std::unique_ptr<Project> reloaded(Project::load(path));
    QCOMPARE(reloaded->symbols().size(), 4);
    QCOMPARE(reloaded->symbols().at(1)->laserParameter()->speed(), 2000);
    const QRectF back = reloaded->symbols().at(1)->imageData()->boundingRect();
    QVERIFY(qAbs(back.width() - red->boundingRect().width()) < 1e-4);
}

void tst_KpzImporter::rotationAboutTopLeft()
{
    const std::unique_ptr<Project> project = import(u"my.job.kpz"_qs);
    QCOMPARE(project->name(), u"my"_qs);
    QCOMPARE(project->rootGroup()->childCount(), 1);
    const auto placement = project->rootGroup()->children().first().staticCast<GraphicData>();
    const QRectF artwork = placement->symbol()->imageData()->boundingRect();
    const QTransform transform = placement->sceneTransform();
    // Box at (25.4, 12.7), 50.8 x 12.7, turned clockwise about that corner.
    QVERIFY(fuzzyEqual(transform.map(artwork.topLeft()), QPointF(25.4, 12.7)));
    QVERIFY(fuzzyEqual(transform.map(artwork.topRight()), QPointF(25.4, 63.5)));
    QVERIFY(fuzzyEqual(transform.map(artwork.bottomLeft()), QPointF(12.7, 12.7)));
    QCOMPARE(placement->rotatedAngle(), 90.0);
}

void tst_KpzImporter::degenerateArtwork()
{
    QStringList warnings;
    const std::unique_ptr<Project> project = import(u"degenerate.kpz"_qs, &warnings);
    const QList<GraphicNodePtr> nodes = project->rootGroup()->children();
    QCOMPARE(nodes.size(), 2);
    // A vertical line in a box without width takes the scale of its length.
    QVERIFY(fuzzyEqual(nodes.at(0)->sceneBoundingRect(), QRectF(0, 0, 0, 25.4)));
    // Scale factors of 0: the artwork keeps its own size.
    const auto unscaled = nodes.at(1).staticCast<GraphicData>();
    QCOMPARE(unscaled->sceneTransform().m11(), 1.0);
    QCOMPARE(unscaled->sceneTransform().m22(), 1.0);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().startsWith(u"Canvas object 2 "_qs));
}

void tst_KpzImporter::damagedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("warnings");

    QTest::newRow("missing-file") << u"missing.kpz"_qs << QString(Project::DefaultName) << 0 << 0
                                  << 1;
    QTest::newRow("truncated-json") << u"not-json.kpz"_qs << u"not-json"_qs << 0 << 0 << 1;
    QTest::newRow("array-root") << u"array-root.kpz"_qs << u"array-root"_qs << 0 << 0 << 1;
    QTest::newRow("canvas-not-an-object")
            << u"no-objects.kpz"_qs << u"no-objects"_qs << 0 << 0 << 1;
    QTest::newRow("wrong-types-everywhere")
            << u"wrong-types.kpz"_qs << u"wrong-types"_qs << 0 << 0 << 6;
    // A dpi of 0, no dpi, no pass, a picture without data and a missing settings entry are
    // each left out with a warning; the two good objects still come in.
    QTest::newRow("unplaceable-objects-skipped")
            << u"unplaceable.kpz"_qs << u"unplaceable"_qs << 2 << 2 << 5;
}

void tst_KpzImporter::damagedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(int, symbols);
    QFETCH(int, nodes);
    QFETCH(int, warnings);

    KpzImporter importer(fixture(file));
    const std::unique_ptr<Project> project(importer.createProject());
    QVERIFY(project);
    QCOMPARE(project->name(), name);
    QCOMPARE(project->symbols().size(), symbols);
    QCOMPARE(project->rootGroup()->childCount(), nodes);
    QVERIFY2(importer.warnings().size() == warnings, qPrintable(importer.warnings().join('|')));
}

namespace {

QJsonObject passObject(int feedrate, const QStringList &colors)
{
    QJsonArray list;
    for (const QString &color : colors)
        list.append(QJsonObject{{u"hex"_qs, color}, {u"enabled"_qs, true}});
    return QJsonObject{{u"feedrate"_qs, feedrate},
                       {u"intensity"_qs, 40},
                       {u"processTimes"_qs, 1},
                       {u"colors"_qs, list}};
}

// A zigzag of the given number of segments in one stroke colour.
QJsonObject zigzag(const QString &color, int segments)
{
    QJsonArray commands{QJsonArray{u"M"_qs, 0, 0}};
    for (int i = 1; i <= segments; ++i)
        commands.append(QJsonArray{u"L"_qs, i, (i % 2) * 10});
    return QJsonObject{{u"stroke"_qs, color}, {u"path"_qs, commands}};
}

QByteArray kpzFile(const QJsonArray &passes, const QJsonArray &paths, int fileType = 0)
{
    const QJsonObject object{{u"dpi"_qs, 96},           {u"width"_qs, 960},
                             {u"height"_qs, 96},        {u"originScaleX"_qs, 1},
                             {u"originScaleY"_qs, 1},   {u"paths"_qs, paths},
                             {u"fileType"_qs, fileType}};
    const QJsonObject root{{u"params"_qs, QJsonArray{QJsonObject{{u"passes"_qs, passes}}}},
                           {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, QJsonArray{object}}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// Every pass naming the outline's colour once copied and converted it again; now the outline
// is converted once and every pass's item shares it.
void tst_KpzImporter::manyPassesShareOneOutline()
{
    const int passCount = 1000;
    QJsonArray passes;
    for (int i = 0; i < passCount; ++i)
        passes.append(passObject(100 + i, {u"#ff0000"_qs}));
    KpzImporter importer(u"many.kpz"_qs);
    const std::unique_ptr<Project> project(
            importer.createProject(kpzFile(passes, QJsonArray{zigzag(u"#ff0000"_qs, 2000)})));
    QCOMPARE(importer.warnings(), QStringList());
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), passCount);
    for (int i = 0; i < passCount; ++i) {
        QCOMPARE(symbols.at(i)->imageData(), symbols.first()->imageData());
        QCOMPARE(symbols.at(i)->laserParameter()->speed(), 100 + i);
    }
}

// Passes naming different sets that all hold one large colour convert it once per set; the
// work stops at a few times the object's own path data, and each pass left out says so.
void tst_KpzImporter::conversionsAreBounded()
{
    const int passCount = 200;
    QJsonArray passes;
    QJsonArray paths{zigzag(u"#ff0000"_qs, 30000)};
    for (int i = 0; i < passCount; ++i) {
        const QString other = QStringLiteral("#0000%1").arg(i % 256, 2, 16, QLatin1Char('0'));
        passes.append(passObject(100 + i, {u"#ff0000"_qs, other}));
    }
    KpzImporter importer(u"sets.kpz"_qs);
    const std::unique_ptr<Project> project(importer.createProject(kpzFile(passes, paths)));
    const int made = int(project->symbols().size());
    const QStringList warnings = importer.warnings();
    QVERIFY2(made > 4 && made < 40, qPrintable(QString::number(made)));
    QCOMPARE(made + warnings.size(), passCount);
    QCOMPARE(warnings.first(),
             QStringLiteral("Canvas object 1: pass %1 was left out: its paths were converted "
                            "too often already.")
                     .arg(made + 1));
    // The passes that came in keep their own settings, in order.
    for (int i = 0; i < made; ++i)
        QCOMPARE(project->symbols().at(i)->laserParameter()->speed(), 100 + i);
}

// The SVG importer's limits hold for the whole file, not for each conversion of it: each object
// and each set of colours once had the whole budget of path segments to itself.
void tst_KpzImporter::importLimitsHoldForTheWholeFile()
{
    // 25,000 arcs of three quarters of a turn and more, four curves each: 0.3 million path
    // segments a conversion. Four passes of different sets convert them four times.
    QJsonArray arcs{u"a"_qs};
    for (int i = 0; i < 25000; ++i) {
        for (int number : {1, 1, 0, 1, 1, 1, 0})
            arcs.append(number);
    }
    const QJsonObject arcPath{{u"stroke"_qs, u"#ff0000"_qs},
                              {u"path"_qs, QJsonArray{QJsonArray{u"M"_qs, 0, 0}, arcs}}};
    QJsonArray passes;
    for (const QString &other : {u"#ff0000"_qs, u"#000001"_qs, u"#000002"_qs, u"#000003"_qs})
        passes.append(passObject(100, {u"#ff0000"_qs, other}));
    const QJsonObject object{{u"dpi"_qs, 96},         {u"width"_qs, 960},
                             {u"height"_qs, 96},      {u"originScaleX"_qs, 1},
                             {u"originScaleY"_qs, 1}, {u"paths"_qs, QJsonArray{arcPath}},
                             {u"fileType"_qs, 0}};
    QJsonObject small = object;
    small.insert(u"paths"_qs, QJsonArray{zigzag(u"#ff0000"_qs, 10)});
    const QJsonObject params{{u"passes"_qs, passes}};
    const QJsonObject root{
            {u"params"_qs, QJsonArray{params, params, params}},
            {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, QJsonArray{object, small, small}}}}};

    KpzImporter importer(u"arcs.kpz"_qs);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    // Three conversions fit; the fourth would go beyond the limit and the objects after it find
    // nothing left.
    QCOMPARE(importer.warnings(),
             QStringList({u"Canvas object 1: The drawing expands to more than 1,000,000 path "
                          "segments; only part of it was imported."_qs,
                          u"Canvas object 2 was left out: the artwork before it already reaches "
                          "the import limits."_qs,
                          u"Canvas object 3 was left out: the artwork before it already reaches "
                          "the import limits."_qs}));
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), 3);
    qint64 elements = 0;
    for (const SymbolPtr &symbol : symbols) {
        for (const QPainterPath &path :
             qobject_cast<const VectorImageData *>(symbol->imageData())->painterPaths())
            elements += path.elementCount();
    }
    QVERIFY2(elements > 750000 && elements <= 1000000, qPrintable(QString::number(elements)));
}

// Files beyond the size limit are refused unread, from the file's size or from the contents
// given; a file of exactly the limit is read.
void tst_KpzImporter::fileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("read");
    // What the user is told of a file that is not read: one just beyond the limit is not
    // rounded to the limit itself.
    QTest::addColumn<QString>("told");

    const QString byBytes = u"The file is too large to open: 16777217 bytes, where a KPZ project "
                            "may have at most 16777216 bytes."_qs;
    QTest::newRow("file-at-the-limit") << KpzImporter::MaxFileSize << true << true << QString();
    QTest::newRow("file-beyond-the-limit")
            << KpzImporter::MaxFileSize + 1 << true << false << byBytes;
    QTest::newRow("contents-beyond-the-limit")
            << KpzImporter::MaxFileSize + 1 << false << false << byBytes;
    QTest::newRow("file-a-megabyte-beyond-the-limit")
            << KpzImporter::MaxFileSize + 1024 * 1024 << true << false
            << u"The file is too large to open: 17.0 MB, where a KPZ project may have at most "
               "16 MB."_qs;
}

void tst_KpzImporter::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, fromFile);
    QFETCH(bool, read);
    QFETCH(QString, told);

    // A small project padded with spaces, which JSON reads past.
    QByteArray contents = kpzFile(QJsonArray{passObject(100, {u"#ff0000"_qs})},
                                  QJsonArray{zigzag(u"#ff0000"_qs, 10)});
    QVERIFY(contents.size() < size);
    contents.append(QByteArray(size - contents.size(), ' '));
    QTemporaryDir folder;
    const QString path = folder.filePath(u"large.kpz"_qs);
    KpzImporter importer(path);
    std::unique_ptr<Project> project;
    if (fromFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), size);
        file.close();
        project.reset(importer.createProject());
    } else {
        project.reset(importer.createProject(contents));
    }
    if (read) {
        QCOMPARE(importer.warnings(), QStringList());
        QCOMPARE(project->symbols().size(), 1);
        return;
    }
    QCOMPARE(project->symbols().size(), 0);
    QCOMPARE(importer.warnings(), QStringList{told});
}

void tst_KpzImporter::embeddedPictures_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("isSvg");
    QTest::addColumn<int>("symbols");

    QTest::newRow("svg-naming-a-file") << u"image/svg+xml"_qs << true << 0;
    QTest::newRow("svg-called-png") << u"image/png"_qs << true << 0;
    QTest::newRow("png") << u"image/png"_qs << false << 1;
    QTest::newRow("png-called-svg") << u"image/svg+xml"_qs << false << 1;
}

// An SVG picture is never rendered: that would read the local files it names.
void tst_KpzImporter::embeddedPictures()
{
    QFETCH(QString, mediaType);
    QFETCH(bool, isSvg);
    QFETCH(int, symbols);

    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());

    const QByteArray bytes
            = isSvg ? HostilePictures::svgNamingFile(secret.path)
                    : HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png");
    const QJsonObject path{{u"src"_qs, u"data:%1;base64,%2"_qs.arg(
                                               mediaType, QString::fromLatin1(bytes.toBase64()))}};
    KpzImporter importer(u"pictures.kpz"_qs);
    const std::unique_ptr<Project> project(importer.createProject(
            kpzFile(QJsonArray{passObject(100, {u"#000000"_qs})}, QJsonArray{path}, 2)));
    QCOMPARE(secret.watch.takeEvents(), 0);
    QCOMPARE(project->symbols().size(), symbols);
    QCOMPARE(importer.warnings().size(), 1 - symbols);
    if (!symbols)
        QVERIFY2(importer.warnings().first().contains(u"not in a raster format"_qs),
                 qPrintable(importer.warnings().first()));
}

void tst_KpzImporter::pictureBudgetHoldsForTheWholeFile_data()
{
    // The share of the file's picture budget each picture takes; the objects that come in.
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<QList<int>>("kept");

    // Each picture is far within the limit of a picture alone. Each once came in: twelve plain
    // pictures of 7,900 x 7,900 pixels, a megabyte of file, took 6 GB and half a minute.
    QTest::newRow("two-fit-two-left-out") << QList<double>{0.4, 0.4, 0.4, 0.4} << QList<int>{1, 2};
    QTest::newRow("a-smaller-one-after-them-fits")
            << QList<double>{0.4, 0.4, 0.4, 0.1} << QList<int>{1, 2, 4};
}

void tst_KpzImporter::pictureBudgetHoldsForTheWholeFile()
{
    QFETCH(QList<double>, shares);
    QFETCH(QList<int>, kept);

    QJsonArray params;
    QJsonArray objects;
    QStringList expected;
    QList<int> keptSides;
    for (int i = 1; i <= shares.size(); ++i) {
        const int side = HostilePictures::sideForBudgetShare(shares.at(i - 1));
        const QByteArray png = HostilePictures::plainPng(side);
        params.append(QJsonObject{{u"passes"_qs, QJsonArray{passObject(100, {u"#000000"_qs})}}});
        objects.append(QJsonObject{
                {u"fileType"_qs, 2},
                {u"dpi"_qs, 96},
                {u"originLeft"_qs, 100 * i},
                {u"width"_qs, 96},
                {u"height"_qs, 96},
                {u"originScaleX"_qs, 1},
                {u"originScaleY"_qs, 1},
                {u"paths"_qs,
                 QJsonArray{QJsonObject{
                         {u"src"_qs, QString(u"data:image/png;base64,"_qs
                                             + QString::fromLatin1(png.toBase64()))}}}}});
        if (kept.contains(i)) {
            keptSides << side;
            continue;
        }
        expected << u"Canvas object %1 was left out. The pictures before it already take the %2 "
                    "MB of memory that the pictures of one file may take together."_qs.arg(i)
                            .arg(PictureBudget::DefaultBytes / (1024 * 1024));
    }
    const QJsonObject root{{u"params"_qs, params},
                           {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, objects}}}};

    KpzImporter importer(u"pictures.kpz"_qs);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    QCOMPARE(importer.warnings(), expected);
    QList<int> sides;
    for (const SymbolPtr &symbol : project->symbols()) {
        const auto *raster = qobject_cast<const RasterImageData *>(symbol->imageData());
        QVERIFY(raster);
        sides << raster->image().width();
    }
    QCOMPARE(sides, keptSides);
    QCOMPARE(project->rootGroup()->childCount(), kept.size());
}

void tst_KpzImporter::itemLimitHoldsForTheWholeFile_data()
{
    // Passes of each object (an item each) and whether it holds a picture; the objects that
    // come in.
    QTest::addColumn<QList<int>>("passes");
    QTest::addColumn<QList<bool>>("pictures");
    QTest::addColumn<QList<int>>("kept");

    constexpr int Half = int(KpzImporter::MaxItems / 2);
    QTest::newRow("exactly-the-limit")
            << QList<int>{Half, Half} << QList<bool>{false, false} << QList<int>{1, 2};
    // The objects after one left out are left out too, however few items they make.
    QTest::newRow("one-item-beyond")
            << QList<int>{Half, Half + 1, 1} << QList<bool>{false, false, false} << QList<int>{1};
    QTest::newRow("a-picture-beyond")
            << QList<int>{2 * Half, 1} << QList<bool>{false, true} << QList<int>{1};
    // Once a file of 650 objects of 100 passes each came in whole: 65,000 items, 8 s of
    // processor time and 800 MB.
    QTest::newRow("many-objects-of-many-passes")
            << QList<int>(Half / 50 + 1, 100) << QList<bool>(Half / 50 + 1, false) << [] {
                   QList<int> kept;
                   for (int i = 1; i <= Half / 50; ++i)
                       kept << i;
                   return kept;
               }();
}

void tst_KpzImporter::itemLimitHoldsForTheWholeFile()
{
    QFETCH(QList<int>, passes);
    QFETCH(QList<bool>, pictures);
    QFETCH(QList<int>, kept);

    const QByteArray png = HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png");
    QJsonArray params;
    QJsonArray objects;
    QStringList expected;
    qsizetype items = 0;
    for (int i = 1; i <= passes.size(); ++i) {
        QJsonArray list;
        for (int p = 0; p < passes.at(i - 1); ++p)
            list.append(passObject(100 + p, {u"#ff0000"_qs}));
        params.append(QJsonObject{{u"passes"_qs, list}});
        const QJsonObject path
                = pictures.at(i - 1)
                          ? QJsonObject{{u"src"_qs, QString(u"data:image/png;base64,"_qs
                                                            + QString::fromLatin1(png.toBase64()))}}
                          : zigzag(u"#ff0000"_qs, 4);
        objects.append(QJsonObject{{u"fileType"_qs, pictures.at(i - 1) ? 2 : 0},
                                   {u"dpi"_qs, 96},
                                   {u"originLeft"_qs, 100 * i},
                                   {u"width"_qs, 96},
                                   {u"height"_qs, 96},
                                   {u"originScaleX"_qs, 1},
                                   {u"originScaleY"_qs, 1},
                                   {u"paths"_qs, QJsonArray{path}}});
        if (kept.contains(i)) {
            items += passes.at(i - 1);
            continue;
        }
        expected << u"Canvas object %1 was left out: the file makes more than %2 items, the most "
                    "one file may have."_qs.arg(i)
                            .arg(KpzImporter::MaxItems);
    }
    const QJsonObject root{{u"params"_qs, params},
                           {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, objects}}}};

    KpzImporter importer(u"items.kpz"_qs);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    QCOMPARE(importer.warnings(), expected);
    QCOMPARE(project->symbols().size(), items);
    QCOMPARE(project->rootGroup()->childCount(), kept.size());
}

void tst_KpzImporter::leftOutObjectsAreNamedByTheirFile_data()
{
    // The object's own "src" (none when undefined), that of its picture, and how the object is
    // named after its number.
    QTest::addColumn<QJsonValue>("source");
    QTest::addColumn<QString>("pictureSource");
    QTest::addColumn<QString>("name");

    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("windows-path") << QJsonValue(u"C:\\Users\\me\\Pictures\\pic0.png"_qs)
                                  << QString() << u" (pic0.png)"_qs;
    QTest::newRow("posix-path") << QJsonValue(u"/home/me/logo.svg"_qs) << QString()
                                << u" (logo.svg)"_qs;
    QTest::newRow("drive-relative") << QJsonValue(u"C:pic.png"_qs) << QString() << u" (pic.png)"_qs;
    QTest::newRow("file-url") << QJsonValue(u"file:///C:/My%20Pictures/pic%201.png?v=2#top"_qs)
                              << QString() << u" (pic 1.png)"_qs;
    QTest::newRow("web-url") << QJsonValue(u"https://example.com/a/photo.jpg?size=large"_qs)
                             << QString() << u" (photo.jpg)"_qs;
    QTest::newRow("picture-names-its-file")
            << none << u"D:/scans/drawn.png"_qs << u" (drawn.png)"_qs;
    QTest::newRow("own-source-first")
            << QJsonValue(u"/a/first.png"_qs) << u"/a/second.png"_qs << u" (first.png)"_qs;
    // Shown, never acted on: the text cannot break the message into lines or turn it round.
    QTest::newRow("control-characters") << QJsonValue(u"/x/a\nb\u202Ec\u0000.png"_qs) << QString()
                                        << u" (a\uFFFDb\uFFFDc\uFFFD.png)"_qs;
    QTest::newRow("argument-marks")
            << QJsonValue(u"/x/%1 %2.png"_qs) << QString() << u" (%1 %2.png)"_qs;
    QTest::newRow("long-name") << QJsonValue(u"/x/"_qs + QString(200, u'x') + u"\U0001F600.png"_qs)
                               << QString()
                               << u" ("_qs + QString(43, u'x') + u"\u2026"_qs + QString(15, u'x')
                                          + u"\U0001F600.png)"_qs;
    // The picture itself, a folder or no text names no file: the number alone.
    QTest::newRow("data-url") << none << u"data:image/png;base64,AAAA"_qs << QString();
    QTest::newRow("folder") << QJsonValue(u"C:\\pics\\"_qs) << QString() << QString();
    QTest::newRow("not-text") << QJsonValue(42) << QString() << QString();
    QTest::newRow("no-source") << none << QString() << QString();
}

// A KPZ object has no name of its own; one left out is told by the file it came from, beside its
// number, so that two objects of the same file stay apart.
void tst_KpzImporter::leftOutObjectsAreNamedByTheirFile()
{
    QFETCH(QJsonValue, source);
    QFETCH(QString, pictureSource);
    QFETCH(QString, name);

    QJsonObject object{{u"fileType"_qs, 2}, {u"dpi"_qs, 96}, {u"width"_qs, 96}, {u"height"_qs, 96}};
    if (!source.isUndefined())
        object.insert(u"src"_qs, source);
    if (!pictureSource.isEmpty())
        object.insert(u"paths"_qs, QJsonArray{QJsonObject{{u"src"_qs, pictureSource}}});
    // Two objects of the same file, both without a pass.
    const QJsonObject root{
            {u"tolCanvas"_qs, QJsonObject{{u"objects"_qs, QJsonArray{object, object}}}}};

    KpzImporter importer(u"named.kpz"_qs);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    QCOMPARE(importer.warnings(),
             QStringList({u"Canvas object 1%1 was left out: it has no pass."_qs.arg(name),
                          u"Canvas object 2%1 was left out: it has no pass."_qs.arg(name)}));
    QVERIFY(project->symbols().isEmpty());
}

QTEST_MAIN(tst_KpzImporter)

#include "tst_kpzimporter.moc"
