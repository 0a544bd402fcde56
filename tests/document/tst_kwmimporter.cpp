/*
 * Runs KwmImporter over stored fixtures and over JSON built in memory, then checks the project,
 * warnings and notices that come out. The tests of path commands, path attributes and laser
 * settings call the small value classes directly; the others go through createProject(), with or
 * without contents given, and read warnings() afterwards, since import problems surface there and
 * not as a failed return. Most tests are table driven: a function ending in _data fills the rows
 * and its partner fetches them by column name. The later tests build files that meet or pass the
 * limits on memory, size, items and paths, and check which images are kept.
 */
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/kwmimporter.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <svg/svgparser.h>

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <hostilepictures.h>

#include <memory>

using Notices = QList<KwmImporter::Notice>;
// Declares the list as a metatype so that it can be a column of the notices table and be fetched
// again by QFETCH. The alias gives the macro and the column one short name.
Q_DECLARE_METATYPE(Notices)

namespace {

// TEST_DATA_DIR has to be a string literal from the build, because it is joined to "/legacy/" by
// the compiler. The path is not checked here, and the missing-file rows depend on that: they ask
// for a file that does not exist.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/legacy/") + name;
}

// Text that does not parse gives a null document, whose object() is empty. A typing error in a
// test's JSON therefore shows up as missing keys and default values, not as a parse error.
QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Imports a fixture with notices switched off. The caller owns the project, which outlives the
// importer that made it; the importer is gone when this returns, so its warnings have to be copied
// out first.
std::unique_ptr<Project> import(const QString &name, QStringList *warnings = nullptr)
{
    KwmImporter importer(fixture(name), false);
    std::unique_ptr<Project> project(importer.createProject());
    if (warnings)
        *warnings = importer.warnings();
    return project;
}

// A vector image of one stroked path from (0, 0) through (0, 100) to (10000, 100) px with
// the given dash array, processed by one red entry.
QJsonObject dashedImage(int number, const QString &dashArray)
{
    // Builds one element of a path: type 0 begins a subpath and type 2 draws a line, as the rows
    // of pathElementCommand_data() show.
    const auto point = [](int type, double x, double y) {
        return QJsonObject{
                {u"PathElement_Type"_qs, type},
                {u"PathElement_Point"_qs, QJsonObject{{u"Point_X"_qs, x}, {u"Point_Y"_qs, y}}}};
    };
    // Missing matrix entries read as 0, so Transform_0 and Transform_3 must be given as 1 to get
    // the identity matrix(1 0 0 1 0 0). Without them the zero matrix would collapse the path to a
    // point.
    const QJsonObject common{
            {u"Common_Stroke"_qs, QJsonObject{{u"Color"_qs, u"#ff0000"_qs}}},
            {u"Common_Fill"_qs, QJsonObject{{u"Color"_qs, u"none"_qs}}},
            {u"Common_StrokeDash"_qs, dashArray},
            {u"Common_Transform"_qs, QJsonObject{{u"Transform_0"_qs, 1}, {u"Transform_3"_qs, 1}}}};
    // The line is 100 + 10000 = 10100 px long. Its length together with the dash array sets how
    // much work the image makes, so a change here shifts the counts in
    // importLimitsHoldForTheWholeFile().
    const QJsonArray elements{point(0, 0, 0), point(2, 0, 100), point(2, 10000, 100)};
    // The odd spellings ImageExtention, DetailPAth and ProccessTimes are the keys the importer
    // looks up. Spelling them properly would make them missing keys: without DetailPAth, for
    // instance, an image is left out for having no laser setting.
    return QJsonObject{
            {u"ImageType"_qs, 2},
            {u"ImageName"_qs, u"dash%1"_qs.arg(number)},
            {u"ImageExtention"_qs, u"svg"_qs},
            {u"DetailPAth"_qs, QJsonArray{QJsonObject{{u"Speed"_qs, 1000},
                                                      {u"LaserPower"_qs, 20},
                                                      {u"ProccessTimes"_qs, 1},
                                                      {u"Color"_qs, u"#ff0000"_qs}}}},
            {u"ImageData"_qs,
             QJsonObject{{u"PathList"_qs, QJsonArray{QJsonObject{{u"PathElementList"_qs, elements},
                                                                 {u"Common"_qs, common}}}}}},
            {u"PosX"_qs, 10 * number},
            {u"PosY"_qs, 0},
            {u"Width"_qs, 100},
            {u"Height"_qs, 10}};
}

// Adds up the path elements of the vector symbols and passes over raster ones, for which the cast
// gives null. Artwork shared by several symbols would be counted once per symbol; the dashed
// images have one laser setting each, so that does not arise there.
qint64 elementCount(const QList<SymbolPtr> &symbols)
{
    qint64 count = 0;
    for (const SymbolPtr &symbol : symbols) {
        if (const auto *vector = qobject_cast<const VectorImageData *>(symbol->imageData())) {
            for (const QPainterPath &path : vector->painterPaths())
                count += path.elementCount();
        }
    }
    return count;
}

// Uses a fixed tolerance because many expected coordinates are 0, where a comparison relative to
// the size of the numbers leaves no room for rounding. A NaN coordinate fails, as a comparison
// with NaN is false.
bool fuzzyEqual(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

// Compares opposite corners, so an error in position or in size shows up alike. For QRectF,
// bottomRight() is the true corner, left plus width and top plus height, without the offset of 1
// that QRect has.
bool fuzzyEqual(const QRectF &a, const QRectF &b)
{
    return fuzzyEqual(a.topLeft(), b.topLeft()) && fuzzyEqual(a.bottomRight(), b.bottomRight());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a test with its table by
// name: placement() gets its rows from placement_data(). Renaming one of a pair without the other
// leaves the test without its data.
class tst_KwmImporter : public QObject
{
    Q_OBJECT

private slots:
    void pathElementCommand_data();
    void pathElementCommand();
    void pathCommonDefaults();
    void laserParameter_data();
    void laserParameter();
    void targetColor_data();
    void targetColor();

    void importsItemsWithSettingsAndNames();
    void unnamedImageAndColourKeywords();
    void placement_data();
    void placement();
    void groupCarriesRotation();
    void degenerateArtwork();
    void notices_data();
    void notices();
    void nothingOpenedGivesNoNotice();
    void damagedFiles_data();
    void damagedFiles();
    void manyEntriesShareOneArtwork_data();
    void manyEntriesShareOneArtwork();
    void embeddedPictures_data();
    void embeddedPictures();
    void pictureBudgetHoldsForTheWholeFile_data();
    void pictureBudgetHoldsForTheWholeFile();
    void importLimitsHoldForTheWholeFile_data();
    void importLimitsHoldForTheWholeFile();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void itemLimitHoldsForTheWholeFile_data();
    void itemLimitHoldsForTheWholeFile();
    void pathLimitHoldsForTheWholeFile_data();
    void pathLimitHoldsForTheWholeFile();
    void pathTextReachesTheImporterUnchanged_data();
    void pathTextReachesTheImporterUnchanged();
    void leftOutImagesAreToldByAHarmlessName_data();
    void leftOutImagesAreToldByAHarmlessName();
};

// A row holds the JSON of one path element and the SVG path command it must become. Values are
// streamed in the order of the addColumn calls, and their types must match the columns exactly,
// hence the QByteArray and _qs wrappers.
void tst_KwmImporter::pathElementCommand_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("command");

    QTest::newRow("move") << QByteArray(
            R"({"PathElement_Type":0,"PathElement_Point":{"Point_X":1,"Point_Y":2}})")
                          << u"M1,2"_qs;
    // Types 0 and 1 both become a move.
    QTest::newRow("move-type-1") << QByteArray(
            R"({"PathElement_Type":1,"PathElement_Point":{"Point_X":-3.5,"Point_Y":0}})")
                                 << u"M-3.5,0"_qs;
    // Type and coordinates read as 0 when missing, so an empty object is a move to the origin and
    // not an error.
    QTest::newRow("missing-type-and-point") << QByteArray("{}") << u"M0,0"_qs;
    QTest::newRow("line-types-2-3-4")
            << QByteArray(R"({"PathElement_Type":4,"PathElement_Point":{"Point_X":5,"Point_Y":6}})")
            << u"L5,6"_qs;
    // Numbers are written with six significant digits: 123.4567 is rounded to 123.457, and 1500000
    // switches to exponent form, which SVG path data allows.
    QTest::newRow("six-significant-digits") << QByteArray(
            R"({"PathElement_Type":2,"PathElement_Point":{"Point_X":123.4567,"Point_Y":1500000}})")
                                            << u"L123.457,1.5e+06"_qs;
    // Points are picked by Point_No and not by their place in the array: number 3 comes before
    // number 2 here, yet the control point 3,4 is written first. Number 1 is the start point,
    // which the path has already reached, so it is dropped.
    QTest::newRow("quadratic-skips-start-point")
            << QByteArray(R"({"PathElement_Type":5,"PathElement_Quadratic":[
                   {"Point_No":1,"Point_X":9,"Point_Y":9},{"Point_No":3,"Point_X":5,"Point_Y":6},
                   {"Point_No":2,"Point_X":3,"Point_Y":4}]})")
            << u"Q3,4,5,6"_qs;
    // The T command takes an end point alone, since SVG derives the control point from the
    // preceding curve. Point 2 is therefore left out although the file gives it.
    QTest::newRow("smooth-quadratic")
            << QByteArray(R"({"PathElement_Type":6,"PathElement_Quadratic":[
                   {"Point_No":2,"Point_X":3,"Point_Y":4},{"Point_No":3,"Point_X":5,"Point_Y":6}]})")
            << u"T5,6"_qs;
    // Cubic curves are stored under the key PathElement_Quadratic as well; the type number, not
    // the key, decides which command is written.
    QTest::newRow("cubic-from-quadratic-key")
            << QByteArray(R"({"PathElement_Type":7,"PathElement_Quadratic":[
                   {"Point_No":2,"Point_X":1,"Point_Y":2},{"Point_No":3,"Point_X":3,"Point_Y":4},
                   {"Point_No":4,"Point_X":5,"Point_Y":6}]})")
            << u"C1,2,3,4,5,6"_qs;
    // S takes the second control point and the end point; SVG reflects the first one from the
    // preceding curve, so point 2 (1,2) does not appear.
    QTest::newRow("smooth-cubic") << QByteArray(R"({"PathElement_Type":8,"PathElement_Quadratic":[
                   {"Point_No":2,"Point_X":1,"Point_Y":2},{"Point_No":3,"Point_X":3,"Point_Y":4},
                   {"Point_No":4,"Point_X":5,"Point_Y":6}]})")
                                  << u"S3,4,5,6"_qs;
    // Points 2 and 3 are missing and become 0,0. Number 4 occurs twice, and the later 7,8 replaces
    // 1,1.
    QTest::newRow("missing-point-is-origin-last-duplicate-counts")
            << QByteArray(R"({"PathElement_Type":7,"PathElement_Quadratic":[
                   {"Point_No":4,"Point_X":1,"Point_Y":1},{"Point_No":4,"Point_X":7,"Point_Y":8}]})")
            << u"C0,0,0,0,7,8"_qs;
    // An arc is a list of point lists, and each inner list becomes one cubic, separated by a
    // blank. The second has no points 2 and 3, so its control points fall back to 0,0.
    QTest::newRow("arc-as-cubics") << QByteArray(R"({"PathElement_Type":9,"PathElement_Arc":[
                   [{"Point_No":2,"Point_X":1,"Point_Y":2},{"Point_No":3,"Point_X":3,"Point_Y":4},
                    {"Point_No":4,"Point_X":5,"Point_Y":6}],
                   [{"Point_No":4,"Point_X":9,"Point_Y":9}]]})")
                                   << u"C1,2,3,4,5,6 C0,0,0,0,9,9"_qs;
    QTest::newRow("close") << QByteArray(R"({"PathElement_Type":10})") << u"z"_qs;
    // A type outside 0 to 10 gives an empty command, even when the element carries a usable point.
    // QCOMPARE treats a null and an empty QString as equal, so the row does not tell the two
    // apart.
    QTest::newRow("unknown-type") << QByteArray(
            R"({"PathElement_Type":11,"PathElement_Point":{"Point_X":1,"Point_Y":2}})")
                                  << QString();
    QTest::newRow("negative-type") << QByteArray(R"({"PathElement_Type":-1})") << QString();
    // A number that is not whole reads as 0, as with QJsonValue::toInt(). The type 10.5 is thus a
    // move to the origin, not a close.
    QTest::newRow("fractional-type-reads-as-move")
            << QByteArray(R"({"PathElement_Type":10.5})") << u"M0,0"_qs;
}

void tst_KwmImporter::pathElementCommand()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, command);
    QCOMPARE(KwmPathElement(QJsonDocument::fromJson(json).object()).command(), command);
}

// Pins down what a path without any attributes yields, then that the attributes of a complete one
// arrive under the right accessor.
void tst_KwmImporter::pathCommonDefaults()
{
    const KwmPathCommon missing(QJsonObject{});
    // A missing matrix is all zeros, not the identity. That matters to whoever draws the path,
    // since such a matrix maps all of its points onto the origin.
    QCOMPARE(missing.transform(), u"matrix(0 0 0 0 0 0)"_qs);
    QCOMPARE(missing.strokeColor(), QString());
    QCOMPARE(missing.fillColor(), QString());
    QCOMPARE(missing.strokeDasharray(), QString());

    const KwmPathCommon common(jsonObject(R"({"Common_Display":true,
        "Common_Fill":{"Color":"#00ff00"},"Common_Stroke":{"Color":"red"},
        "Common_StrokeWidth":0.25,"Common_StrokeDash":"2 1",
        "Common_Transform":{"Transform_0":1,"Transform_1":0.5,"Transform_2":0,
                            "Transform_3":2,"Transform_4":1234567,"Transform_5":-7}})"));
    QVERIFY(common.display());
    QCOMPARE(common.fillColor(), u"#00ff00"_qs);
    QCOMPARE(common.strokeColor(), u"red"_qs);
    QCOMPARE(common.strokeWidth(), 0.25);
    QCOMPARE(common.strokeDasharray(), u"2 1"_qs);
    // Transform_0 to Transform_5 follow the order of SVG's matrix(a b c d e f). The six-digit
    // rounding applies here too: 1234567 is written as 1.23457e+06, which is 1234570, so a large
    // offset moves by 3.
    QCOMPARE(common.transform(), u"matrix(1 0.5 0 2 1.23457e+06 -7)"_qs);
}

// Two steps are tried together: reading the number, which may give 0, and then clamping it. The
// results lie in 50 to MaxSpeed for speed, 0 to 100 for power and 0 to 30 for times.
void tst_KwmImporter::laserParameter_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("times");

    QTest::newRow("in-range") << QByteArray(R"({"Speed":3000,"LaserPower":40,"ProccessTimes":2})")
                              << 3000 << 40 << 2;
    // 1500.5 is not cut down to 1500: a number that is not whole reads as 0, and the clamp then
    // lifts the speed to 50. Power has 0 as its lower end, so 20.5 stays at 0.
    QTest::newRow("fraction-reads-as-zero-then-clamped")
            << QByteArray(R"({"Speed":1500.5,"LaserPower":20.5,"ProccessTimes":1})") << 50 << 0
            << 1;
    // Numbers in quotes are not converted, and the missing ProccessTimes reads as 0 as well.
    QTest::newRow("text-reads-as-zero")
            << QByteArray(R"({"Speed":"1500","LaserPower":"50"})") << 50 << 0 << 0;
    QTest::newRow("clamped-high") << QByteArray(
            R"({"Speed":99999,"LaserPower":150,"ProccessTimes":40})")
                                  << LaserParameter::MaxSpeed << 100 << 30;
    QTest::newRow("clamped-low") << QByteArray(R"({"Speed":-5,"LaserPower":-1,"ProccessTimes":-2})")
                                 << 50 << 0 << 0;
    // A number too large for an int reads as 0 and so ends at the lowest speed, 50, while 99999,
    // which fits an int, is clamped to MaxSpeed.
    QTest::newRow("beyond-32-bits-reads-as-zero")
            << QByteArray(R"({"Speed":4294967296000,"LaserPower":30})") << 50 << 30 << 0;
}

void tst_KwmImporter::laserParameter()
{
    QFETCH(QByteArray, json);
    QFETCH(int, speed);
    QFETCH(int, power);
    QFETCH(int, times);

    // createLaserParameter() is called without an importer and returns a plain pointer, which the
    // test takes over.
    std::unique_ptr<LaserParameter> parameter(KwmImporter::createLaserParameter(
            KwmLaserParameter(QJsonDocument::fromJson(json).object())));
    QCOMPARE(parameter->speed(), speed);
    QCOMPARE(parameter->power(), power);
    QCOMPARE(parameter->times(), times);
    // The hatch does not depend on the row: horizontal at 0.5 is expected whatever the entry says.
    QCOMPARE(parameter->hatch(), Hatch(Hatch::Horizontal, 0.5));
}

// A colour may be a hex value or a keyword. Anything else, including a plain number, must give an
// invalid QColor, not black, because black is a colour that artwork can really have.
void tst_KwmImporter::targetColor_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QColor>("color");

    QTest::newRow("hex") << QByteArray(R"({"Color":"#ff0000"})") << QColor(255, 0, 0);
    QTest::newRow("keyword") << QByteArray(R"({"Color":"blue"})") << QColor(0, 0, 255);
    QTest::newRow("empty-is-invalid") << QByteArray(R"({"Color":""})") << QColor();
    QTest::newRow("number-is-invalid") << QByteArray(R"({"Color":255})") << QColor();
    QTest::newRow("missing-is-invalid") << QByteArray("{}") << QColor();
}

void tst_KwmImporter::targetColor()
{
    QFETCH(QByteArray, json);
    QFETCH(QColor, color);
    QCOMPARE(KwmLaserParameter(QJsonDocument::fromJson(json).object()).targetColor(), color);
}

void tst_KwmImporter::importsItemsWithSettingsAndNames()
{
    QStringList warnings;
    // The expected values below describe the contents of basic.kwm, so the fixture and this test
    // have to be changed together.
    const std::unique_ptr<Project> project = import(u"basic.kwm"_qs, &warnings);
    QCOMPARE(project->name(), u"Sign"_qs);
    QCOMPARE(warnings, QStringList());

    // Entry by entry, then group by group: red stroke, blue fill; the green entry names no
    // colour of the artwork. Image types 3 and "2" are skipped.
    const QList<SymbolPtr> symbols = project->symbols();
    // Two symbols come from the vector image and three from the picture, which has three laser
    // settings.
    QCOMPARE(symbols.size(), 5);
    for (int i = 0; i < symbols.size(); ++i) {
        // The process order runs from 0 to 4 across image borders, without starting again at the
        // second image.
        QCOMPARE(symbols.at(i)->processOrder(), i);
        QCOMPARE(symbols.at(i)->laserParameter()->hatch(), Hatch(Hatch::Horizontal, 0.5));
    }

    const auto *stroke = qobject_cast<VectorStrokeImageData *>(symbols.at(0)->imageData());
    QVERIFY(stroke);
    QCOMPARE(stroke->color(), QColor(255, 0, 0));
    QCOMPARE(symbols.at(0)->name(), u"logo.svg"_qs);
    // Speed 50, power 100 and 30 times are ends of the ranges that laserParameter_data() goes
    // through, so the clamp is seen to hold for a whole import too.
    QCOMPARE(symbols.at(0)->laserParameter()->speed(), 50);
    QCOMPARE(symbols.at(0)->laserParameter()->power(), 100);
    QCOMPARE(symbols.at(0)->laserParameter()->times(), 30);

    const auto *fill = qobject_cast<VectorFillImageData *>(symbols.at(1)->imageData());
    QVERIFY(fill);
    QCOMPARE(fill->color(), QColor(0, 0, 255));
    QCOMPARE(symbols.at(1)->laserParameter()->speed(), 3000);
    QCOMPARE(symbols.at(1)->laserParameter()->power(), 20);
    QCOMPARE(symbols.at(1)->laserParameter()->times(), 2);

    // The picture's settings keep the order of the file: i = 2, 3, 4 gives speeds 1000, 2000, 3000
    // and times 1, 2, 3. A swapped pair would fail here.
    for (int i = 2; i < 5; ++i) {
        const auto *raster = qobject_cast<RasterImageData *>(symbols.at(i)->imageData());
        QVERIFY(raster);
        // The picture keeps its own 4 x 2 pixels. Its size in the scene comes from the placement,
        // checked below as 8 x 4, a scale of 2.
        QCOMPARE(raster->image().size(), QSize(4, 2));
        QCOMPARE(symbols.at(i)->name(), u"photo.png"_qs);
        QCOMPARE(symbols.at(i)->laserParameter()->speed(), 1000 * (i - 1));
        QCOMPARE(symbols.at(i)->laserParameter()->times(), i - 1);
    }

    // One node per image: the vector image's two items share one transform in a group that
    // carries the rotation record.
    const QList<GraphicNodePtr> nodes = project->rootGroup()->children();
    QCOMPARE(nodes.size(), 2);
    QVERIFY(nodes.at(0)->isGroup());
    const QList<GraphicDataPtr> vector = nodes.at(0)->childrenGraphicDatas(true);
    QCOMPARE(vector.size(), 2);
    QCOMPARE(vector.at(0)->symbol(), symbols.at(0));
    QCOMPARE(vector.at(1)->symbol(), symbols.at(1));
    QCOMPARE(vector.at(0)->sceneTransform(), vector.at(1)->sceneTransform());
    // The group itself stays untransformed; position and scale sit in its two placements. Moving
    // them to the group as well would apply them twice.
    QCOMPARE(nodes.at(0)->sceneTransform(), QTransform());
    QVERIFY(fuzzyEqual(nodes.at(0)->sceneBoundingRect(), QRectF(10, 20, 40, 20)));

    QCOMPARE(nodes.at(1)->childrenGraphicDatas(true).size(), 3);
    QVERIFY(fuzzyEqual(nodes.at(1)->sceneBoundingRect(), QRectF(60, 5, 8, 4)));
}

void tst_KwmImporter::unnamedImageAndColourKeywords()
{
    // "red" and "#ff0000" name the same colour; both entries take the artwork, which is made
    // once and shared. An empty project name keeps the default.
    const std::unique_ptr<Project> project = import(u"stroke-only.kwm"_qs);
    QCOMPARE(project->name(), QString(Project::DefaultName));
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), 2);
    // Symbol names are built as name, dot, suffix, so an image with neither is called ".". The
    // warnings treat this differently and drop the dot of an empty suffix, as
    // nothingOpenedGivesNoNotice() expects.
    QCOMPARE(symbols.at(0)->name(), u"."_qs);
    // Compares pointers: both symbols must refer to the very same artwork. The next line asks for
    // the opposite of the laser settings, so that changing one item's speed leaves the other
    // alone.
    QCOMPARE(symbols.at(0)->imageData(), symbols.at(1)->imageData());
    QVERIFY(symbols.at(0)->laserParameter() != symbols.at(1)->laserParameter());
    QCOMPARE(symbols.at(1)->laserParameter()->speed(), 4000);
    QCOMPARE(symbols.at(1)->laserParameter()->times(), 3);
}

// The scene's y axis points down, so a positive angle turns clockwise. In the first row the corner
// (10, 20) lies at (-20, -10) from the centre (30, 30); a quarter turn takes (x, y) to (-y, x),
// here (10, -20), which gives (40, 10).
void tst_KwmImporter::placement_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");
    QTest::addColumn<QPointF>("centre");

    // Box at (10, 20), 40 x 20, turned clockwise about its centre (30, 30).
    QTest::newRow("rotation-about-box-centre")
            << u"rotated.kwm"_qs << 90.0 << QPointF(40, 10) << QPointF(20, 50) << QPointF(30, 30);
    // The path's own matrix moves and scales the artwork; the box still decides.
    QTest::newRow("path-matrix-then-box")
            << u"scaled-matrix.kwm"_qs << 30.0
            << QPointF(25 - 25 * 0.866025404 + 12.5 * 0.5, 12.5 - 25 * 0.5 - 12.5 * 0.866025404)
            << QPointF(25 + 25 * 0.866025404 - 12.5 * 0.5, 12.5 + 25 * 0.5 + 12.5 * 0.866025404)
            << QPointF(25, 12.5);
}

// Maps the artwork's own corners through the scene transform instead of comparing bounding
// rectangles. A bounding rectangle looks the same after a turn by 90 or by 270 degrees, while the
// corners tell which way the artwork was turned.
void tst_KwmImporter::placement()
{
    QFETCH(QString, file);
    QFETCH(double, angle);
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    QFETCH(QPointF, centre);

    const std::unique_ptr<Project> project = import(file);
    QCOMPARE(project->rootGroup()->childCount(), 1);
    const GraphicNodePtr node = project->rootGroup()->children().first();
    // A single item is placed directly, without a group around it. This check has to precede the
    // cast below, which is a static one and would not notice a group.
    QVERIFY(!node->isGroup());
    const auto placement = node.staticCast<GraphicData>();
    const QRectF artwork = placement->symbol()->imageData()->boundingRect();
    const QTransform transform = placement->sceneTransform();
    QVERIFY2(fuzzyEqual(transform.map(artwork.topLeft()), topLeft),
             qPrintable(QDebug::toString(transform.map(artwork.topLeft()))));
    QVERIFY2(fuzzyEqual(transform.map(artwork.bottomRight()), bottomRight),
             qPrintable(QDebug::toString(transform.map(artwork.bottomRight()))));
    QVERIFY(fuzzyEqual(transform.map(artwork.center()), centre));
    // The recorded angle is checked apart from the transform: a node may sit correctly in the
    // scene and still carry a wrong angle.
    QCOMPARE(node->rotatedAngle(), angle);
}

void tst_KwmImporter::groupCarriesRotation()
{
    // Two colours, each named by one entry: one group of two placements sharing one transform;
    // the group's rotation record holds the angle, the placements' records stay 0.
    const std::unique_ptr<Project> project = import(u"group-rotated.kwm"_qs);
    QCOMPARE(project->rootGroup()->childCount(), 1);
    const GraphicNodePtr node = project->rootGroup()->children().first();
    QVERIFY(node->isGroup());
    QCOMPARE(node->rotatedAngle(), 45.0);
    // The group records 45 degrees but applies no turn itself; the turn is already in the
    // placements' transforms, whose own records stay 0. If both carried it, the artwork would end
    // up turned by 90 degrees.
    QCOMPARE(node->sceneTransform(), QTransform());
    const QList<GraphicDataPtr> placements = node->childrenGraphicDatas(true);
    QCOMPARE(placements.size(), 2);
    QCOMPARE(placements.at(0)->rotatedAngle(), 0.0);
    QCOMPARE(placements.at(1)->rotatedAngle(), 0.0);
    QCOMPARE(placements.at(0)->sceneTransform(), placements.at(1)->sceneTransform());
    // The larger red square fills the box, turned about the box centre (110, 110).
    const QTransform transform = placements.at(0)->sceneTransform();
    const QRectF red = placements.at(0)->symbol()->imageData()->boundingRect();
    QVERIFY(fuzzyEqual(transform.map(red.center()), QPointF(110, 110)));
    // The corner of the 20 x 20 box lies 10 * sqrt(2), about 14.14, from the centre. Turned by 45
    // degrees it comes to stand straight above the centre, at (110, 95.86).
    QVERIFY(fuzzyEqual(transform.map(red.topLeft()), QPointF(110, 110 - 10 * M_SQRT2)));
}

void tst_KwmImporter::degenerateArtwork()
{
    QStringList warnings;
    const std::unique_ptr<Project> project = import(u"degenerate.kwm"_qs, &warnings);
    const QList<GraphicNodePtr> nodes = project->rootGroup()->children();
    // Artwork without height or without a usable box is still placed, so all three images must be
    // there.
    QCOMPARE(nodes.size(), 3);

    // A straight line has no height: it takes the scale of its length, without a warning.
    QVERIFY(fuzzyEqual(nodes.at(0)->sceneBoundingRect(), QRectF(0, 0, 50, 0)));
    // No box at all: the artwork keeps its own size at the position.
    const auto unscaled = nodes.at(1).staticCast<GraphicData>();
    QCOMPARE(unscaled->sceneTransform().m11(), 1.0);
    QCOMPARE(unscaled->sceneTransform().m22(), 1.0);
    QVERIFY(fuzzyEqual(unscaled->sceneBoundingRect().topLeft(), QPointF(5, 6)));
    // A box without height: both sides take the width's scale, keeping the proportions.
    QVERIFY(fuzzyEqual(nodes.at(2)->sceneBoundingRect(), QRectF(0, 0, 40, 20)));

    // The first image gives no warning, the other two give one each. Images are numbered from 1,
    // and the blank after the number keeps "Image 2" from also matching "Image 20".
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.at(0).startsWith(u"Image 2 "_qs));
    QVERIFY(warnings.at(1).startsWith(u"Image 3 "_qs));
}

// The rows vary which kinds of image a file holds and whether notices are asked for at all. The
// list fixes the order as well as the kinds.
void tst_KwmImporter::notices_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("show");
    QTest::addColumn<Notices>("notices");

    // The raster notice comes first although the vector image with the fill stands before the
    // picture in basic.kwm: the order goes by kind, not by place in the file.
    QTest::newRow("raster-then-fill")
            << u"basic.kwm"_qs << true
            << Notices{KwmImporter::Notice::RasterImages, KwmImporter::Notice::FillPitch};
    QTest::newRow("disabled") << u"basic.kwm"_qs << false << Notices{};
    QTest::newRow("stroke-only") << u"stroke-only.kwm"_qs << true << Notices{};
    // One image of this file does come in, so the notice is given even though the picture could
    // not be read. When no image comes in there is no notice, see nothingOpenedGivesNoNotice().
    QTest::newRow("unreadable-raster-still-noticed")
            << u"unplaceable.kwm"_qs << true << Notices{KwmImporter::Notice::RasterImages};
    QTest::newRow("missing-file") << u"missing.kwm"_qs << true << Notices{};
}

void tst_KwmImporter::notices()
{
    QFETCH(QString, file);
    QFETCH(bool, show);
    QFETCH(Notices, notices);

    Notices shown;
    QStringList texts;
    // The callback gets the notices one by one while createProject() runs. It captures by
    // reference, so the two lists have to be declared before the importer and outlive the import.
    KwmImporter importer(fixture(file), show, [&](KwmImporter::Notice notice, const QString &text) {
        shown << notice;
        texts << text;
    });
    const std::unique_ptr<Project> project(importer.createProject());
    // Comparing the lists first means the loop below deals with the expected notices alone.
    QCOMPARE(shown, notices);
    for (int i = 0; i < shown.size(); ++i) {
        // Any notice other than RasterImages is taken to be the one about fill. A further kind of
        // notice needs a case of its own here.
        const QString first = shown.at(i) == KwmImporter::Notice::RasterImages
                                      ? u"Please do test processing\nThis KWM project includes "
                                        "raster images."_qs
                                      : u"Please check the Fill pitch parameter\nThis KWM "
                                        "project includes fill data. The hatching parameter "
                                        "will be set to H0.5."_qs;
        // Fixes the beginning of the text; what follows may change without breaking the test.
        QVERIFY2(texts.at(i).startsWith(first), qPrintable(texts.at(i)));
    }
}

// A file of which nothing could be opened asks the user to test nothing; what was left out is
// named as the file names it, without the dot of an empty suffix.
void tst_KwmImporter::nothingOpenedGivesNoNotice()
{
    QJsonArray images;
    for (int i = 0; i < 2; ++i) {
        // The images have picture data but no DetailPAth, and they have no suffix either. The
        // first leaves them out of the project, the second tests how the warning writes their
        // name.
        images.append(QJsonObject{{u"ImageType"_qs, 1},
                                  {u"ImageName"_qs, u"pic%1"_qs.arg(i)},
                                  {u"ImageData"_qs, QJsonObject{{u"ImageData"_qs, u"AAAA"_qs}}}});
    }
    int shown = 0;
    KwmImporter importer(u"nothing.kwm"_qs, true,
                         [&shown](KwmImporter::Notice, const QString &) { ++shown; });
    // With contents passed in, nothing.kwm need not exist.
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson()));
    QCOMPARE(project->symbols().size(), 0);
    QCOMPARE(shown, 0);
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    QCOMPARE(importer.warnings(),
             (QStringList{u"Image 1 (pic0) was left out: it has no laser setting."_qs,
                          u"Image 2 (pic1) was left out: it has no laser setting."_qs}));
}

// The rows go from files that cannot be read at all to files of which a part is usable. The
// numbers are what must be left in the project and how many warnings must tell of the rest.
void tst_KwmImporter::damagedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("warnings");

    QTest::newRow("missing-file") << u"missing.kwm"_qs << QString(Project::DefaultName) << 0 << 0
                                  << 1;
    QTest::newRow("truncated-json")
            << u"not-json.kwm"_qs << QString(Project::DefaultName) << 0 << 0 << 1;
    QTest::newRow("array-root") << u"array-root.kwm"_qs << QString(Project::DefaultName) << 0 << 0
                                << 1;
    // The project name is still taken over when the image list is unusable, so one damaged part
    // does not cost the others.
    QTest::newRow("image-list-not-an-array")
            << u"no-image-list.kwm"_qs << u"Empty"_qs << 0 << 0 << 1;
    QTest::newRow("wrong-types-everywhere")
            << u"wrong-types.kwm"_qs << QString(Project::DefaultName) << 0 << 0 << 3;
    // No entry, no matching colour, a path collapsed by the zero matrix, an unreadable picture:
    // each is left out with a warning and the last image still comes in.
    QTest::newRow("unplaceable-images-skipped")
            << u"unplaceable.kwm"_qs << u"Partial"_qs << 1 << 1 << 4;
}

void tst_KwmImporter::damagedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(int, symbols);
    QFETCH(int, nodes);
    QFETCH(int, warnings);

    // Notices are switched on, so the code that gives them also runs on damaged files; the empty
    // callback swallows them.
    KwmImporter importer(fixture(file), true, [](KwmImporter::Notice, const QString &) {});
    const std::unique_ptr<Project> project(importer.createProject());
    // Even a missing file must yield a project, an empty one, and not null. Callers learn of the
    // failure from the warnings.
    QVERIFY(project);
    QCOMPARE(project->name(), name);
    QCOMPARE(project->symbols().size(), symbols);
    QCOMPARE(project->rootGroup()->childCount(), nodes);
    // QVERIFY2 instead of QCOMPARE, so that a failure prints the texts of the warnings and not
    // just two numbers.
    QVERIFY2(importer.warnings().size() == warnings, qPrintable(importer.warnings().join('|')));
}

void tst_KwmImporter::manyEntriesShareOneArtwork_data()
{
    QTest::addColumn<int>("imageType");
    QTest::newRow("raster") << 1;
    QTest::newRow("vector") << 2;
}

// A few kilobytes of laser-setting entries once converted the picture again for each entry;
// the picture is now converted once, whatever the number of entries.
void tst_KwmImporter::manyEntriesShareOneArtwork()
{
    QFETCH(int, imageType);
    const int entryCount = 2000;

    QJsonArray entries;
    for (int i = 0; i < entryCount; ++i) {
        // The speeds differ from entry to entry, so the test can tell shared artwork with settings
        // of its own from settings that were shared by mistake.
        entries.append(QJsonObject{{u"Speed"_qs, 100 + i},
                                   {u"LaserPower"_qs, 20},
                                   {u"ProccessTimes"_qs, 1},
                                   {u"Color"_qs, u"#ff0000"_qs}});
    }
    QJsonObject image{{u"ImageType"_qs, imageType},
                      {u"DetailPAth"_qs, entries},
                      {u"Width"_qs, 40},
                      {u"Height"_qs, 20}};
    // Both branches produce the same outer image and differ in ImageData alone: base64 text for a
    // picture, a list of paths for a vector image.
    if (imageType == 1) {
        QImage picture(64, 64, QImage::Format_Grayscale8);
        picture.fill(100);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        image.insert(u"ImageData"_qs,
                     QJsonObject{{u"ImageData"_qs, QString::fromLatin1(png.toBase64())}});
    } else {
        QJsonArray elements;
        for (int i = 0; i < 500; ++i) {
            // The heights 0, 7, 1, 8 and so on make a zigzag with 500 points. Converted anew for
            // 2000 entries that would be a million points; made once, it stays at 500.
            elements.append(
                    QJsonObject{{u"PathElement_Type"_qs, i == 0 ? 0 : 2},
                                {u"PathElement_Point"_qs,
                                 QJsonObject{{u"Point_X"_qs, i}, {u"Point_Y"_qs, (i * 7) % 13}}}});
        }
        const QJsonObject common{{u"Common_Stroke"_qs, QJsonObject{{u"Color"_qs, u"#ff0000"_qs}}},
                                 {u"Common_Fill"_qs, QJsonObject{{u"Color"_qs, u"none"_qs}}},
                                 {u"Common_Transform"_qs,
                                  QJsonObject{{u"Transform_0"_qs, 1}, {u"Transform_3"_qs, 1}}}};
        image.insert(u"ImageData"_qs,
                     QJsonObject{{u"PathList"_qs,
                                  QJsonArray{QJsonObject{{u"PathElementList"_qs, elements},
                                                         {u"Common"_qs, common}}}}});
    }
    const QByteArray file = QJsonDocument(QJsonObject{{u"Image"_qs, QJsonArray{image}}}).toJson();

    KwmImporter importer(u"many.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(file));
    QCOMPARE(importer.warnings(), QStringList());
    const QList<SymbolPtr> symbols = project->symbols();
    QCOMPARE(symbols.size(), entryCount);
    // Pointer equality shows that no entry got a copy of its own.
    for (const SymbolPtr &symbol : symbols)
        QCOMPARE(symbol->imageData(), symbols.first()->imageData());
    // The last entry is number 1999, so its speed is 100 + 1999 = 2099.
    QCOMPARE(symbols.last()->laserParameter()->speed(), 100 + entryCount - 1);
    // Sharing covers the artwork alone: each entry still gets its own placement in the scene.
    QCOMPARE(project->rootGroup()->childrenGraphicDatas(true).size(), entryCount);
}

// The content word selects the bytes in the test below. An empty warning text means that the
// picture must come in without any warning.
void tst_KwmImporter::embeddedPictures_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<QString>("warning");

    QTest::newRow("svg-naming-a-file") << u"svg"_qs << 0 << u"not in a raster format"_qs;
    QTest::newRow("bmp-beyond-the-memory-limit") << u"huge"_qs << 0 << u"too large"_qs;
    QTest::newRow("png") << u"png"_qs << 1 << QString();
}

// The picture data carries no media type; its content alone must never make the importer
// render an SVG picture, which would read the local files it names.
void tst_KwmImporter::embeddedPictures()
{
    QFETCH(QString, content);
    QFETCH(int, symbols);
    QFETCH(QString, warning);

    // The local picture and its watch have to exist before the import, as the SVG bytes name its
    // path and an access can be noticed only from then on.
    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());

    const QByteArray bytes
            = content == u"svg" ? HostilePictures::svgNamingFile(secret.path)
              : content == u"huge"
                      ? HostilePictures::headerOnlyBmp(12000, 12000)
                      : HostilePictures::encoded(HostilePictures::filled(Qt::blue), "png");
    const QJsonObject entry{{u"Speed"_qs, 100},
                            {u"LaserPower"_qs, 20},
                            {u"ProccessTimes"_qs, 1},
                            {u"Color"_qs, u"#ff0000"_qs}};
    const QJsonObject image{
            {u"ImageType"_qs, 1},
            {u"DetailPAth"_qs, QJsonArray{entry}},
            {u"Width"_qs, 4},
            {u"Height"_qs, 4},
            {u"ImageData"_qs,
             QJsonObject{{u"ImageData"_qs, QString::fromLatin1(bytes.toBase64())}}}};
    KwmImporter importer(u"pictures.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(
            QJsonDocument(QJsonObject{{u"Image"_qs, QJsonArray{image}}}).toJson()));
    // Checked before the rest, so that a touched file is reported as such even if the picture was
    // refused afterwards.
    QCOMPARE(secret.watch.takeEvents(), 0);
    QCOMPARE(project->symbols().size(), symbols);
    // A refused picture gives exactly one warning, and a good one none.
    QCOMPARE(importer.warnings().size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(importer.warnings().first().contains(warning),
                 qPrintable(importer.warnings().first()));
}

void tst_KwmImporter::pictureBudgetHoldsForTheWholeFile_data()
{
    // The share of the file's picture budget each picture takes; the pictures that come in.
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<QList<int>>("kept");

    // Each picture is far within the limit of a picture alone. Each once came in: twelve plain
    // pictures of 7,900 x 7,900 pixels, a megabyte of file, took 6 GB and half a minute.
    QTest::newRow("two-fit-two-left-out") << QList<double>{0.4, 0.4, 0.4, 0.4} << QList<int>{1, 2};
    // A picture that is left out takes nothing from the budget: after 0.4 + 0.4 the third fails,
    // but the fourth brings the sum to 0.9 and comes in. The item and path limits work differently
    // and also leave out the images that follow.
    QTest::newRow("a-smaller-one-after-them-fits")
            << QList<double>{0.4, 0.4, 0.4, 0.1} << QList<int>{1, 2, 4};
    // A picture that needs more than the whole budget is refused by itself, with a text of its
    // own, and the next one finds the budget untouched.
    QTest::newRow("one-alone-beyond-the-budget") << QList<double>{1.2, 0.4} << QList<int>{2};
}

void tst_KwmImporter::pictureBudgetHoldsForTheWholeFile()
{
    QFETCH(QList<double>, shares);
    QFETCH(QList<int>, kept);

    // The messages give the budget in units of 1024 * 1024 bytes, though they write MB.
    const qint64 budgetMiB = PictureBudget::DefaultBytes / (1024 * 1024);
    const QJsonObject entry{{u"Speed"_qs, 100},
                            {u"LaserPower"_qs, 20},
                            {u"ProccessTimes"_qs, 1},
                            {u"Color"_qs, u"#000000"_qs}};
    QJsonArray images;
    QStringList expected;
    for (int i = 1; i <= shares.size(); ++i) {
        const double share = shares.at(i - 1);
        const QByteArray png
                = HostilePictures::plainPng(HostilePictures::sideForBudgetShare(share));
        images.append(
                QJsonObject{{u"ImageType"_qs, 1},
                            {u"ImageName"_qs, u"picture%1"_qs.arg(i)},
                            {u"ImageExtention"_qs, u"png"_qs},
                            {u"DetailPAth"_qs, QJsonArray{entry}},
                            {u"PosX"_qs, 10 * i},
                            {u"Width"_qs, 10},
                            {u"Height"_qs, 10},
                            {u"ImageData"_qs,
                             QJsonObject{{u"ImageData"_qs, QString::fromLatin1(png.toBase64())}}}});
        if (kept.contains(i))
            continue;
        // A share above 1 can fit into no file, which is told differently from a picture that
        // merely came too late. The first arg() fills both places of %1, the second fills %2.
        expected << (share > 1
                             ? u"Image %1 (picture%1.png) was left out. The picture is too large: "
                               "it needs more than %2 MB of memory."_qs
                             : u"Image %1 (picture%1.png) was left out. The pictures before it "
                               "already take the %2 MB of memory that the pictures of one file "
                               "may take together."_qs)
                            .arg(i)
                            .arg(budgetMiB);
    }

    KwmImporter importer(u"pictures.kwm"_qs, false);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson()));
    // Comparing whole lists also fixes the order of the warnings and rules out further ones for
    // the pictures that were kept.
    QCOMPARE(importer.warnings(), expected);
    QStringList names;
    for (const SymbolPtr &symbol : project->symbols()) {
        names << symbol->name();
        const auto *raster = qobject_cast<const RasterImageData *>(symbol->imageData());
        QVERIFY(raster);
        // A picture that counts as kept must really have been decoded and not just listed.
        QVERIFY(!raster->image().isNull());
    }
    QStringList keptNames;
    for (int i : kept)
        keptNames << u"picture%1.png"_qs.arg(i);
    // The names show which pictures came in; their number alone would not.
    QCOMPARE(names, keptNames);
    QCOMPARE(project->rootGroup()->childCount(), kept.size());
}

void tst_KwmImporter::importLimitsHoldForTheWholeFile_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("imported");

    // Each image draws about 0.4 million dash steps and samples, within the SVG importer's 1
    // million alone. The file's images share the one budget: the third is cut short and the
    // rest are left out. Each image once had a budget of its own: forty took 72 s and 11.5 GB.
    QTest::newRow("four-images") << 4 << 3;
    QTest::newRow("forty-images") << 40 << 3;
}

void tst_KwmImporter::importLimitsHoldForTheWholeFile()
{
    QFETCH(int, images);
    QFETCH(int, imported);

    QJsonArray list;
    // A dash and a gap take 0.08 px together, so the 10100 px line of dashedImage() breaks into
    // about 126,250 dashes.
    for (int i = 1; i <= images; ++i)
        list.append(dashedImage(i, u"0.04 0.04"_qs));
    const QByteArray file = QJsonDocument(QJsonObject{{u"Image"_qs, list}}).toJson();

    KwmImporter importer(u"dashes.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(file));
    const QList<SymbolPtr> symbols = project->symbols();
    // The third image counts as imported although it was cut short.
    QCOMPARE(symbols.size(), imported);
    QCOMPARE(project->rootGroup()->childCount(), imported);
    // What the SVG importer files for a whole document: 1 million path elements.
    const qint64 elements = elementCount(symbols);
    // The upper bound is the limit for the whole file. The lower one makes sure that the budget
    // was really used, so that dropping the third image altogether or cutting it far too early
    // would be noticed.
    QVERIFY2(elements > 500000 && elements <= 1000000, qPrintable(QString::number(elements)));

    const QStringList warnings = importer.warnings();
    // One warning for the image cut short and one for each image left out: 1 + 4 - 3 = 2, or 1 +
    // 40 - 3 = 38.
    QCOMPARE(warnings.size(), 1 + images - imported);
    QCOMPARE(warnings.first(),
             u"Image 3 (dash3.svg): The drawing expands to more than 1,000,000 path segments; "
             "only part of it was imported."_qs);
    for (int i = imported + 1; i <= images; ++i) {
        // Image 4 has the warning at index 1, because index 0 belongs to the third image.
        QCOMPARE(warnings.at(i - imported),
                 u"Image %1 (dash%1.svg) was left out: the artwork before it already reaches "
                 "the import limits."_qs.arg(i));
    }
}

// Files beyond the size limit are refused unread, from the file's size or from the contents
// given; a file of exactly the limit is read.
void tst_KwmImporter::fileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("read");
    // What the user is told of a file that is not read: one just beyond the limit is not
    // rounded to the limit itself.
    QTest::addColumn<QString>("told");

    // 16777216 is 16 * 1024 * 1024, written out in full, so a change of MaxFileSize means changing
    // these texts too.
    const QString byBytes = u"The file is too large to open: 16777217 bytes, where a KWM project "
                            "may have at most 16777216 bytes."_qs;
    QTest::newRow("file-at-the-limit") << KwmImporter::MaxFileSize << true << true << QString();
    QTest::newRow("file-beyond-the-limit")
            << KwmImporter::MaxFileSize + 1 << true << false << byBytes;
    QTest::newRow("contents-beyond-the-limit")
            << KwmImporter::MaxFileSize + 1 << false << false << byBytes;
    // Further from the limit the size is told in MB, and 17.0 differs visibly from 16.
    QTest::newRow("file-a-megabyte-beyond-the-limit")
            << KwmImporter::MaxFileSize + 1024 * 1024 << true << false
            << u"The file is too large to open: 17.0 MB, where a KWM project may have at most "
               "16 MB."_qs;
}

void tst_KwmImporter::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, fromFile);
    QFETCH(bool, read);
    QFETCH(QString, told);

    // A small project padded with spaces, which JSON reads past.
    QByteArray contents
            = QJsonDocument(QJsonObject{{u"Image"_qs, QJsonArray{dashedImage(1, QString())}}})
                      .toJson();
    // The padding length must not be negative, which this makes sure of before the subtraction.
    QVERIFY(contents.size() < size);
    // The blanks go after the closing brace, where JSON allows white space, so the project stays
    // valid and its size is exact to the byte.
    contents.append(QByteArray(size - contents.size(), ' '));
    QTemporaryDir folder;
    const QString path = folder.filePath(u"large.kwm"_qs);
    KwmImporter importer(path, false);
    std::unique_ptr<Project> project;
    if (fromFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), size);
        // Closing writes out what is still buffered; otherwise the importer could find a shorter
        // file, and the rows at the limit would test the wrong size.
        file.close();
        project.reset(importer.createProject());
    } else {
        // No file is written in this case, so the importer can judge by the size of the contents
        // alone.
        project.reset(importer.createProject(contents));
    }
    if (read) {
        QCOMPARE(importer.warnings(), QStringList());
        QCOMPARE(project->symbols().size(), 1);
        return;
    }
    // A refused file still gives a project, without symbols, and a single warning with the reason.
    QCOMPARE(project->symbols().size(), 0);
    QCOMPARE(importer.warnings(), QStringList{told});
}

void tst_KwmImporter::itemLimitHoldsForTheWholeFile_data()
{
    // Laser settings of each image (an item each) and whether it is a picture; the images that
    // come in.
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<QList<bool>>("pictures");
    QTest::addColumn<QList<int>>("kept");

    // Twice Half equals the limit only while MaxItems is even; with an odd limit the rows would
    // miss it by one. The cast is needed because the columns hold int.
    constexpr int Half = int(KwmImporter::MaxItems / 2);
    QTest::newRow("exactly-the-limit")
            << QList<int>{Half, Half} << QList<bool>{false, true} << QList<int>{1, 2};
    // The images after one left out are left out too, however few items they make.
    QTest::newRow("one-item-beyond")
            << QList<int>{Half, Half + 1, 1} << QList<bool>{false, false, false} << QList<int>{1};
    // The first image fills the limit alone, so a single picture after it is one too many:
    // pictures and vector images share one count.
    QTest::newRow("a-picture-beyond")
            << QList<int>{2 * Half, 1} << QList<bool>{false, true} << QList<int>{1};
}

void tst_KwmImporter::itemLimitHoldsForTheWholeFile()
{
    QFETCH(QList<int>, entries);
    QFETCH(QList<bool>, pictures);
    QFETCH(QList<int>, kept);

    QImage picture(8, 8, QImage::Format_Grayscale8);
    picture.fill(100);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QJsonObject common{
            {u"Common_Stroke"_qs, QJsonObject{{u"Color"_qs, u"#ff0000"_qs}}},
            {u"Common_Fill"_qs, QJsonObject{{u"Color"_qs, u"none"_qs}}},
            {u"Common_Transform"_qs, QJsonObject{{u"Transform_0"_qs, 1}, {u"Transform_3"_qs, 1}}}};
    // Four points at heights 0, 1, 0, 1, so the artwork has a height and can be fitted to its box
    // without a warning, which would upset the comparison below.
    QJsonArray elements;
    for (int i = 0; i < 4; ++i) {
        elements.append(QJsonObject{{u"PathElement_Type"_qs, i == 0 ? 0 : 2},
                                    {u"PathElement_Point"_qs,
                                     QJsonObject{{u"Point_X"_qs, i}, {u"Point_Y"_qs, i % 2}}}});
    }
    const QJsonObject outline{
            {u"PathList"_qs,
             QJsonArray{QJsonObject{{u"PathElementList"_qs, elements}, {u"Common"_qs, common}}}}};

    QJsonArray images;
    QStringList expected;
    qsizetype items = 0;
    for (int i = 1; i <= entries.size(); ++i) {
        QJsonArray list;
        for (int e = 0; e < entries.at(i - 1); ++e) {
            list.append(QJsonObject{{u"Speed"_qs, 100 + e},
                                    {u"LaserPower"_qs, 20},
                                    {u"ProccessTimes"_qs, 1},
                                    {u"Color"_qs, u"#ff0000"_qs}});
        }
        const bool isPicture = pictures.at(i - 1);
        // The same four points or the same small picture serve all images; the number of laser
        // settings is what makes the items.
        images.append(QJsonObject{
                {u"ImageType"_qs, isPicture ? 1 : 2},
                {u"ImageName"_qs, u"image%1"_qs.arg(i)},
                {u"ImageExtention"_qs, isPicture ? u"png"_qs : u"svg"_qs},
                {u"DetailPAth"_qs, list},
                {u"PosX"_qs, 10 * i},
                {u"Width"_qs, 10},
                {u"Height"_qs, 10},
                {u"ImageData"_qs,
                 isPicture ? QJsonObject{{u"ImageData"_qs, QString::fromLatin1(png.toBase64())}}
                           : outline}});
        if (kept.contains(i)) {
            // Adds up the items of the kept images, which must equal the number of symbols at the
            // end.
            items += entries.at(i - 1);
            continue;
        }
        // The arguments are filled in by number: the first arg() sets both places of %1, then come
        // the suffix and the limit.
        expected << u"Image %1 (image%1.%2) was left out: the file makes more than %3 items, the "
                    "most one file may have."_qs.arg(i)
                            .arg(isPicture ? u"png"_qs : u"svg"_qs)
                            .arg(KwmImporter::MaxItems);
    }

    KwmImporter importer(u"items.kwm"_qs, false);
    const std::unique_ptr<Project> project(
            importer.createProject(QJsonDocument(QJsonObject{{u"Image"_qs, images}}).toJson()));
    QCOMPARE(importer.warnings(), expected);
    QCOMPARE(project->symbols().size(), items);
    // However many items an image makes, it is one child of the root group.
    QCOMPARE(project->rootGroup()->childCount(), kept.size());
}

void tst_KwmImporter::pathLimitHoldsForTheWholeFile_data()
{
    // The empty paths of each image, beside its one red line; the images that come in.
    QTest::addColumn<QList<int>>("emptyPaths");
    QTest::addColumn<QList<int>>("kept");

    // Each image also has its red line, so Half - 1 empty paths make Half paths, and two such
    // images meet the limit exactly as long as MaxPaths is even.
    constexpr int Half = int(KwmImporter::MaxPaths / 2);
    QTest::newRow("exactly-the-limit") << QList<int>{Half - 1, Half - 1} << QList<int>{1, 2};
    // The images after one left out are left out too, however few paths they hold.
    QTest::newRow("one-path-beyond") << QList<int>{Half - 1, Half, 0} << QList<int>{1};
    // MaxPaths empty paths and the line are one too many already in the first image, so nothing
    // comes in.
    QTest::newRow("empty-paths-alone-beyond")
            << QList<int>{int(KwmImporter::MaxPaths), 0} << QList<int>{};
}

// Empty paths draw nothing, but each costs the reader as much as a short one: they count.
void tst_KwmImporter::pathLimitHoldsForTheWholeFile()
{
    QFETCH(QList<int>, emptyPaths);
    QFETCH(QList<int>, kept);

    // The one path of an image that draws something. Its stroke matches the red laser setting, so
    // a kept image makes exactly one item.
    const QByteArray line = "{\"PathElementList\": [{\"PathElement_Type\": 0, "
                            "\"PathElement_Point\": {\"Point_X\": 0, \"Point_Y\": 0}}, "
                            "{\"PathElement_Type\": 2, \"PathElement_Point\": {\"Point_X\": 5, "
                            "\"Point_Y\": 5}}], \"Common\": {\"Common_Stroke\": {\"Color\": "
                            "\"#ff0000\"}, \"Common_Transform\": {\"Transform_0\": 1, "
                            "\"Transform_3\": 1}}}";
    QByteArray json = "{\"Image\": [";
    QStringList expected;
    for (int i = 1; i <= emptyPaths.size(); ++i) {
        json += i > 1 ? ", " : "";
        json += "{\"ImageType\": 2, \"ImageName\": \"image" + QByteArray::number(i)
                + "\", \"ImageExtention\": \"svg\", \"DetailPAth\": [{\"Speed\": 1000, "
                  "\"LaserPower\": 20, \"ProccessTimes\": 1, \"Color\": \"#ff0000\"}], "
                  "\"PosX\": 0, \"PosY\": 0, \"Width\": 10, \"Height\": 10, "
                  "\"ImageData\": {\"PathList\": ["
                + line;
        // An empty path adds three bytes of text. The whole text has to stay within
        // KwmImporter::MaxFileSize, or the file would be refused before any path is counted.
        for (int p = 0; p < emptyPaths.at(i - 1); ++p)
            json += ",{}";
        json += "]}}";
        if (!kept.contains(i)) {
            expected << u"Image %1 (image%1.svg) was left out: the file holds more than %2 paths, "
                        "the most one file may have."_qs.arg(i)
                                .arg(KwmImporter::MaxPaths);
        }
    }
    json += "]}";

    KwmImporter importer(u"paths.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(json));
    QCOMPARE(importer.warnings(), expected);
    // One symbol per kept image: the empty paths add no item of their own.
    QCOMPARE(project->symbols().size(), kept.size());
    QCOMPARE(project->rootGroup()->childCount(), kept.size());
}

// The rows put blanks, markup and characters outside XML's range into the fill and the dash array.
// The stroke stays plain red, so that the laser setting has a colour to match.
void tst_KwmImporter::pathTextReachesTheImporterUnchanged_data()
{
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("dashArray");

    QTest::newRow("plain") << u"#ff0000"_qs << u"none"_qs << u"2 1"_qs;
    QTest::newRow("blanks-of-every-kind")
            << u"#ff0000"_qs << u"\t none\r\n"_qs << u"2\t1\n0.5\r0.5"_qs;
    QTest::newRow("markup-characters")
            << u"#ff0000"_qs << u"url(#a&b<\"c\">)"_qs << u"2 <1> & \"3\""_qs;
    // U+0001, U+0002 and U+FFFF are not allowed in XML 1.0, not even as character references, so
    // these values cannot travel as XML text.
    QTest::newRow("characters-xml-cannot-hold")
            << u"#ff0000"_qs << u"\u0001none\uffff"_qs << u"2\u0002 1"_qs;
    // The lone surrogate is built from a QChar, because a string literal may not name one by an
    // escape.
    QTest::newRow("half-a-surrogate-pair") << u"#ff0000"_qs << QString(QChar(0xd800)) << u"2 1"_qs;
    QTest::newRow("outside-the-basic-plane") << u"#ff0000"_qs << u"\U0001F642"_qs << u"2 1"_qs;
}

// Every attribute of a path reaches the SVG importer as the file wrote it, whatever text it is:
// the artwork is what the importer makes of the same paths given as elements.
void tst_KwmImporter::pathTextReachesTheImporterUnchanged()
{
    QFETCH(QString, stroke);
    QFETCH(QString, fill);
    QFETCH(QString, dashArray);

    const QJsonObject common{
            {u"Common_Stroke"_qs, QJsonObject{{u"Color"_qs, stroke}}},
            {u"Common_Fill"_qs, QJsonObject{{u"Color"_qs, fill}}},
            {u"Common_StrokeDash"_qs, dashArray},
            {u"Common_Transform"_qs, QJsonObject{{u"Transform_0"_qs, 1}, {u"Transform_3"_qs, 1}}}};
    QJsonArray elements;
    for (int i = 0; i < 3; ++i) {
        elements.append(
                QJsonObject{{u"PathElement_Type"_qs, i == 0 ? 0 : 2},
                            {u"PathElement_Point"_qs,
                             QJsonObject{{u"Point_X"_qs, 10 * i}, {u"Point_Y"_qs, i % 2}}}});
    }
    const QJsonObject path{{u"PathElementList"_qs, elements}, {u"Common"_qs, common}};
    // The path is listed twice, so the paths must also stay separate. Width and Height are
    // missing, which can bring a warning about the box; this test compares the artwork and not the
    // warnings.
    const QJsonObject image{
            {u"ImageType"_qs, 2},
            {u"ImageName"_qs, u"text"_qs},
            {u"DetailPAth"_qs, QJsonArray{QJsonObject{{u"Speed"_qs, 1000},
                                                      {u"LaserPower"_qs, 20},
                                                      {u"ProccessTimes"_qs, 1},
                                                      {u"Color"_qs, u"#ff0000"_qs}}}},
            {u"PosX"_qs, 0},
            {u"PosY"_qs, 0},
            {u"ImageData"_qs, QJsonObject{{u"PathList"_qs, QJsonArray{path, path}}}}};

    KwmImporter importer(u"text.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(
            QJsonDocument(QJsonObject{{u"Image"_qs, QJsonArray{image}}}).toJson()));

    // The reference is built as a DOM directly, without writing or parsing XML text, which could
    // not carry some of the rows.
    QDomDocument document;
    QDomElement svg = document.createElement(u"svg"_qs);
    document.appendChild(svg);
    for (int i = 0; i < 2; ++i) {
        QDomElement element = document.createElement(u"path"_qs);
        // The same three points as in the elements above: (0, 0), (10, 1) and (20, 0).
        element.setAttribute(u"d"_qs, u"M0,0L10,1L20,0"_qs);
        element.setAttribute(u"stroke"_qs, stroke);
        element.setAttribute(u"fill"_qs, fill);
        // What KwmPathCommon writes for Transform_0 and Transform_3 of 1 with the rest missing.
        element.setAttribute(u"transform"_qs, u"matrix(1 0 0 1 0 0)"_qs);
        element.setAttribute(u"stroke-dasharray"_qs, dashArray);
        svg.appendChild(element);
    }
    const SvgParser reference(svg, Svg::Unit::Px);
    QList<QPainterPath> expected;
    for (const ColorPathGroup &group : reference.groups) {
        // The image has a single laser setting, for red, so the importer takes red artwork alone,
        // and paths of another colour in the reference must not be counted.
        if (group.color() == QColor(Qt::red))
            expected += group.toPainterPaths();
    }
    // Text no XML can hold goes in through a DOM, whatever the importer makes of it.
    QCOMPARE(project->symbols().size(), expected.isEmpty() ? 0 : 1);
    if (expected.isEmpty())
        return;
    const auto *vector
            = qobject_cast<const VectorImageData *>(project->symbols().first()->imageData());
    QVERIFY(vector);
    const QList<QPainterPath> paths = vector->painterPaths();
    // The sizes have to agree before the loop uses one index for both lists.
    QCOMPARE(paths.size(), expected.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(paths.at(i).elementCount(), expected.at(i).elementCount());
        QCOMPARE(paths.at(i).boundingRect(), expected.at(i).boundingRect());
    }
}

// The told column is the complete warning. With no entries the image lacks a laser setting; the
// last row needs more entries than MaxItems to reach the message that has several arguments.
void tst_KwmImporter::leftOutImagesAreToldByAHarmlessName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("told");

    const QString noSetting = u"Image 1 (%1) was left out: it has no laser setting."_qs;
    // The text cannot break the message into lines or turn it round.
    QTest::newRow("control-characters")
            << u"a\nb\u202Ec"_qs << 0 << noSetting.arg(u"a\uFFFDb\uFFFDc.png"_qs);
    // The name with its suffix has 304 characters and is cut to 64: 43 from the start, the
    // ellipsis and the last 20, which keep the suffix visible.
    QTest::newRow("long-name") << QString(300, u'y') << 0
                               << noSetting.arg(QString(43, u'y') + u"\u2026"_qs + QString(16, u'y')
                                                + u".png"_qs);
    // Numbers filled in after the name are not taken for its argument marks.
    QTest::newRow("argument-marks-beyond-the-item-limit")
            << u"%1 %3"_qs << int(KwmImporter::MaxItems + 1)
            << u"Image 1 (%1 %3.png) was left out: the file makes more than "_qs
                       + QString::number(KwmImporter::MaxItems)
                       + u" items, the most one file may have."_qs;
}

// An image's name comes from the file; what the user reads of it is harmless and short.
void tst_KwmImporter::leftOutImagesAreToldByAHarmlessName()
{
    QFETCH(QString, name);
    QFETCH(int, entries);
    QFETCH(QString, told);

    QJsonArray settings;
    for (int i = 0; i < entries; ++i)
        settings.append(QJsonObject());
    const QJsonObject image{{u"ImageType"_qs, 1},
                            {u"ImageName"_qs, name},
                            {u"ImageExtention"_qs, u"png"_qs},
                            {u"DetailPAth"_qs, settings},
                            {u"ImageData"_qs, QJsonObject{{u"ImageData"_qs, u"AAAA"_qs}}}};
    KwmImporter importer(u"names.kwm"_qs, false);
    const std::unique_ptr<Project> project(importer.createProject(
            QJsonDocument(QJsonObject{{u"Image"_qs, QJsonArray{image}}}).toJson()));
    // Exactly one warning is expected, so the picture data must not bring a complaint of its own.
    QCOMPARE(importer.warnings(), QStringList{told});
}

// Supplies main(), which creates the application object and runs the slots. The include after it
// is needed because a class with Q_OBJECT is declared in a source file, where moc's output must be
// compiled in by hand.
QTEST_MAIN(tst_KwmImporter)
#include "tst_kwmimporter.moc"
