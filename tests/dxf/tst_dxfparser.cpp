#include <dxf/dxfparser.h>
#include <dxf/utils.h>

#include "messagelog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

using namespace dxf;

namespace {

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(TEST_DATA_DIR)).filePath(name);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray convert(const QString &path)
{
    QByteArray svg;
    DxfParser parser;
    if (!parser.dxfToSvg(path, svg))
        return QByteArray();
    return svg;
}

QRectF viewBoxOf(const QByteArray &svg)
{
    const QList<QByteArray> lines = svg.split('\n');
    const QList<QByteArray> numbers = lines.value(6).mid(9).chopped(1).split(' ');
    if (numbers.size() != 4)
        return QRectF();
    return QRectF(numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
                  numbers[3].toDouble());
}

int colourGroups(const QByteArray &svg)
{
    int count = 0;
    for (const QByteArray &line : svg.split('\n')) {
        if (line.startsWith("<g stroke=\"rgb("))
            ++count;
    }
    return count;
}

// The box of a rectangle placed by a chain of INSERTs, innermost first.
QRectF placed(const QRectF &box, const QList<QTransform> &chain)
{
    QTransform all;
    for (const QTransform &t : chain)
        all = all * t;
    return all.mapRect(box);
}

QTransform insertPlacement(double x, double y, double scale, double degrees)
{
    QTransform t;
    t.translate(x, y);
    t.rotate(degrees);
    t.scale(scale, scale);
    return t;
}

} // namespace

class tst_DxfParser : public QObject
{
    Q_OBJECT
private slots:
    void missingFileLeavesOutput();
    void emptyFileGivesEmptyDrawing();
    void drawings_data();
    void drawings();
    void lineEndsGiveSameBytes_data();
    void lineEndsGiveSameBytes();
    void byteOrderMarkSkipped();
    void singleByteCodePage();
    void blocksDoNotOutliveConversion();
    void selfInsertingDrawingConverts();
    void partialDrawingIsReported();
    void smallDrawingAskingForMuchIsCut_data();
    void smallDrawingAskingForMuchIsCut();
    void helperStages();
    void helperParsesAgainWithoutBlocks();
    void treesOutliveHelper();
};

void tst_DxfParser::missingFileLeavesOutput()
{
    QTemporaryDir dir;
    QByteArray svg("caller's bytes");
    DxfParser parser;
    MessageLog log;
    QVERIFY(!parser.dxfToSvg(dir.filePath(u"missing.dxf"_qs), svg));
    QCOMPARE(svg, QByteArray("caller's bytes"));
    QVERIFY(log.lines().isEmpty());
}

void tst_DxfParser::emptyFileGivesEmptyDrawing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"empty.dxf"_qs);
    QVERIFY(writeBytes(path, QByteArray()));
    QByteArray svg("old");
    DxfParser parser;
    QVERIFY(parser.dxfToSvg(path, svg));
    QCOMPARE(svg, toSVG(DxfTree()).toUtf8());
    QVERIFY(QSvgRenderer(svg).isValid());
}

void tst_DxfParser::drawings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QRectF>("bounds"); // in drawing coordinates, y up

    // The line and the circle lie on the layer ENGRAVE, which is switched off.
    QTest::newRow("r12-polyline") << u"r12_polyline.dxf"_qs << 2 << QRectF(0, 0, 110, 60);
    // The ellipse with extrusion -1 stays where its world coordinates put it.
    QTest::newRow("r2000-lightweight") << u"r2000_lwpolyline.dxf"_qs << 3 << QRectF(0, 0, 150, 100);
    QTest::newRow("r2007-utf8") << u"r2007_utf8.dxf"_qs << 1 << QRectF(0, 0, 12, 8);
    // A frozen layer holds a line and a circle reaching far out, and a block reference whose
    // own line lies on a drawn layer; only the outline and the reference on CUT are drawn.
    QTest::newRow("frozen-layer") << u"frozen_layer.dxf"_qs << 3 << QRectF(0, 0, 40, 30);

    // PLATE (a 50 x 20 outline with two BOLTs) placed at (100, 50), doubled, turned 30
    // degrees; an array of three columns and two rows of BOLTs (circle of radius 2 and a line
    // across it) 15 and 12 apart from the origin; a line below.
    const QTransform plate = insertPlacement(100, 50, 2, 30);
    const QRectF hole(-2, -2, 4, 4);
    QRectF bounds = placed(QRectF(0, 0, 50, 20), {plate});
    bounds |= placed(hole, {insertPlacement(10, 10, 1, 0), plate});
    bounds |= placed(hole, {insertPlacement(40, 10, 1, 90), plate});
    bounds |= hole;
    bounds |= hole.translated(30, 12);
    bounds |= QRectF(0, -10, 200, 0);
    QTest::newRow("nested-blocks") << u"blocks_nested.dxf"_qs << 18 << bounds;
}

void tst_DxfParser::drawings()
{
    QFETCH(QString, name);
    QFETCH(int, groups);
    QFETCH(QRectF, bounds);

    const QByteArray svg = convert(dataPath(name));
    QVERIFY(svg.startsWith("<?xml version=\"1.0\"?>\n<!-- Generator: TolvarDxfToSvg -->\n"));
    QCOMPARE(colourGroups(svg), groups);

    // The page shows the drawing mirrored upright: its top edge comes first.
    const QRectF page(bounds.x(), -(bounds.y() + bounds.height()), bounds.width(), bounds.height());
    const QRectF viewBox = viewBoxOf(svg);
    QVERIFY2(std::abs(viewBox.x() - page.x()) < 1e-6 && std::abs(viewBox.y() - page.y()) < 1e-6
                     && std::abs(viewBox.width() - page.width()) < 1e-6
                     && std::abs(viewBox.height() - page.height()) < 1e-6,
             qPrintable(QStringLiteral("view box %1 %2 %3 %4")
                                .arg(viewBox.x())
                                .arg(viewBox.y())
                                .arg(viewBox.width())
                                .arg(viewBox.height())));

    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBoxF(), viewBox);
}

void tst_DxfParser::lineEndsGiveSameBytes_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name :
         QDir(QStringLiteral(TEST_DATA_DIR)).entryList({QStringLiteral("*.dxf")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << name;
}

void tst_DxfParser::lineEndsGiveSameBytes()
{
    QFETCH(QString, name);

    QByteArray lf = readBytes(dataPath(name));
    lf.replace("\r\n", "\n");
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");

    QTemporaryDir dir;
    const QString lfPath = dir.filePath(u"lf.dxf"_qs);
    const QString crlfPath = dir.filePath(u"crlf.dxf"_qs);
    QVERIFY(writeBytes(lfPath, lf));
    QVERIFY(writeBytes(crlfPath, crlf));

    const QByteArray expected = convert(lfPath);
    QVERIFY(colourGroups(expected) > 0);
    QCOMPARE(convert(crlfPath), expected);
}

void tst_DxfParser::byteOrderMarkSkipped()
{
    const QByteArray plain = readBytes(dataPath(u"r2007_utf8.dxf"_qs));
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(u"plain.dxf"_qs);
    const QString markedPath = dir.filePath(u"marked.dxf"_qs);
    QVERIFY(writeBytes(plainPath, plain));
    QVERIFY(writeBytes(markedPath, "\xEF\xBB\xBF" + plain));
    const QByteArray expected = convert(plainPath);
    QCOMPARE(colourGroups(expected), 1);
    QCOMPARE(convert(markedPath), expected);
}

// A drawing saved in a single-byte code page is read as UTF-8: its accented letters turn into
// replacement characters, consistently in the layer table and in the entities.
void tst_DxfParser::singleByteCodePage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"latin1.dxf"_qs);
    QVERIFY(writeBytes(path, "0\nSECTION\n2\nHEADER\n9\n$DWGCODEPAGE\n3\nANSI_1252\n0\nENDSEC\n"
                             "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
                             "0\nLAYER\n2\nCaf\xe9\n62\n5\n0\nENDTAB\n0\nENDSEC\n"
                             "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nCaf\xe9\n11\n1\n0\nENDSEC\n"
                             "0\nEOF\n"));
    DxfParser parser;
    QByteArray svg;
    QVERIFY(parser.dxfToSvg(path, svg));
    const DxfTree tree = parser.helper().parsed();
    QCOMPARE(tree.layers.keys(), QStringList{u"Caf\uFFFD"_qs});
    QCOMPARE(tree.entities.first()->layer, u"Caf\uFFFD"_qs);
    QVERIFY(svg.contains("<g stroke=\"rgb(0, 0, 255)\"><path"));
    QVERIFY(QSvgRenderer(svg).isValid());
}

// Blocks used to stay in a process-wide table and be found by the next drawing.
void tst_DxfParser::blocksDoNotOutliveConversion()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.dxf"_qs);
    const QString second = dir.filePath(u"second.dxf"_qs);
    QVERIFY(writeBytes(first, "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n11\n1\n0\nENDBLK\n"
                              "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n0\nENDSEC\n"));
    QVERIFY(writeBytes(second, "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n0\nENDSEC\n"));

    QCOMPARE(colourGroups(convert(first)), 1);
    MessageLog log;
    QCOMPARE(colourGroups(convert(second)), 0);
    QCOMPARE(log.lines(), QStringList{u"critical: no block found for insert. block: \"B\""_qs});
}

// Used to recurse until the stack ran out.
void tst_DxfParser::selfInsertingDrawingConverts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"loop.dxf"_qs);
    QVERIFY(writeBytes(path, "0\nSECTION\n2\nBLOCKS\n"
                             "0\nBLOCK\n2\nA\n0\nCIRCLE\n40\n1\n0\nINSERT\n2\nB\n0\nENDBLK\n"
                             "0\nBLOCK\n2\nB\n0\nLINE\n11\n1\n0\nINSERT\n2\nA\n0\nENDBLK\n"
                             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nA\n0\nENDSEC\n"));
    MessageLog log;
    const QByteArray svg = convert(path);
    QCOMPARE(colourGroups(svg), 2);
    QVERIFY(QSvgRenderer(svg).isValid());
    const QStringList critical = log.lines().filter(QRegularExpression(u"^critical"_qs));
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().contains(u"\"A\""_qs));
}

// A drawing that asks for more than the converter's limits still gives a document, and the
// caller hears that part of it was left out.
void tst_DxfParser::partialDrawingIsReported()
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(u"array.dxf"_qs);
    QVERIFY(writeBytes(huge, "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nE\n0\nENDBLK\n0\nENDSEC\n"
                             "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n40\n1\n"
                             "0\nINSERT\n2\nE\n70\n2147483647\n71\n2147483647\n"
                             "0\nENDSEC\n0\nEOF\n"));
    DxfParser parser;
    QByteArray svg;
    MessageLog log;
    QVERIFY(parser.dxfToSvg(huge, svg));
    QCOMPARE(colourGroups(svg), 1);
    QVERIFY(QSvgRenderer(svg).isValid());
    QCOMPARE(parser.warnings().size(), 1);
    QVERIFY(!parser.warnings().first().isEmpty());

    // The next conversion reports only its own.
    QVERIFY(parser.dxfToSvg(dataPath(u"r2007_utf8.dxf"_qs), svg));
    QVERIFY(parser.warnings().isEmpty());
}

void tst_DxfParser::smallDrawingAskingForMuchIsCut_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<QByteArray>("entities");

    const QByteArray line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
    const auto block = [](const QByteArray &name, const QByteArray &content) -> QByteArray {
        return "0\nBLOCK\n2\n" + name + "\n10\n0\n20\n0\n" + content + "0\nENDBLK\n";
    };
    const auto array = [](const QByteArray &name, int count, int spacing) -> QByteArray {
        return "0\nINSERT\n2\n" + name + "\n70\n" + QByteArray::number(count) + "\n71\n"
               + QByteArray::number(count) + "\n44\n" + QByteArray::number(spacing) + "\n45\n"
               + QByteArray::number(spacing) + '\n';
    };
    QTest::newRow("array") << block("L", line) << array("L", 1000, 2);
    QTest::newRow("nested-arrays")
            << block("L", line) + block("A", array("L", 100, 2)) << array("A", 100, 250);
    QByteArray fanOut = block("F0", line);
    for (int level = 1; level <= 10; ++level) {
        QByteArray inserts;
        for (int i = 0; i < 10; ++i)
            inserts += "0\nINSERT\n2\nF" + QByteArray::number(level - 1) + '\n';
        fanOut += block("F" + QByteArray::number(level), inserts);
    }
    QTest::newRow("fan-out") << fanOut << QByteArray("0\nINSERT\n2\nF10\n");
}

// A few hundred bytes that ask for a million copies get a document the importer reads in a
// moment, not the converter's largest, and the user is told that part is missing.
void tst_DxfParser::smallDrawingAskingForMuchIsCut()
{
    QFETCH(QByteArray, blocks);
    QFETCH(QByteArray, entities);

    const QByteArray text = "0\nSECTION\n2\nBLOCKS\n" + blocks
                            + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities
                            + "0\nENDSEC\n0\nEOF\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"small.dxf"_qs);
    QVERIFY(writeBytes(path, text));
    DxfParser parser;
    QByteArray svg;
    MessageLog log;
    QVERIFY(parser.dxfToSvg(path, svg));
    QCOMPARE(parser.warnings().size(), 1);
    QVERIFY(colourGroups(svg) > 1000);
    QVERIFY(svg.endsWith("</g>\n</svg>"));
    QCOMPARE(svgBudget(text.size()), MinSvgBytes);
    QVERIFY2(svg.size() <= MinSvgBytes + 4096, qPrintable(QString::number(svg.size())));
}

void tst_DxfParser::helperStages()
{
    Helper helper(QString::fromUtf8(readBytes(dataPath(u"blocks_nested.dxf"_qs))));
    const QString svg = helper.toSvg();
    QCOMPARE(helper.toSvg(), svg);
    // toSvg expands on its own and leaves the expanded list to denormalise.
    const EntityList expanded = helper.denormalised();
    QCOMPARE(expanded.size(), 18);
    QCOMPARE(helper.denormalised(), expanded);
    // The BOLT's circle and line keep their own layer wherever the block is inserted.
    const QMap<QString, EntityList> groups = helper.groups();
    QCOMPARE(groups.keys(), (QStringList{u"Holes"_qs, u"Parts"_qs}));
    QCOMPARE(groups[u"Holes"_qs].size(), 16);
    QCOMPARE(groups[u"Parts"_qs].size(), 2);
    QCOMPARE(helper.groups()[u"Parts"_qs], groups[u"Parts"_qs]);
}

void tst_DxfParser::helperParsesAgainWithoutBlocks()
{
    Helper withoutBlocks(u"0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n"_qs);
    QVERIFY(withoutBlocks.parsed().entities.first() != withoutBlocks.parsed().entities.first());

    Helper withBlocks(QString::fromUtf8(readBytes(dataPath(u"blocks_nested.dxf"_qs))));
    QCOMPARE(withBlocks.parsed().entities.first(), withBlocks.parsed().entities.first());
    // parse() always starts over.
    const EntityPtr before = withBlocks.parsed().entities.first();
    QVERIFY(withBlocks.parse().entities.first() != before);
}

// Trees and lists handed out keep their records after the helper and parser are gone.
void tst_DxfParser::treesOutliveHelper()
{
    DxfTree tree;
    EntityList expanded;
    {
        DxfParser parser;
        QByteArray svg;
        QVERIFY(parser.dxfToSvg(dataPath(u"blocks_nested.dxf"_qs), svg));
        dxf::Helper helper = parser.helper();
        tree = helper.parsed();
        expanded = helper.denormalised();
    }
    QCOMPARE(tree.blocks.size(), 2);
    QCOMPARE(static_cast<const Insert &>(*tree.entities.first()).block, u"PLATE"_qs);
    QCOMPARE(expanded.first()->layer, u"Parts"_qs);
    QCOMPARE(expanded[1]->layer, u"Holes"_qs);
}

QTEST_MAIN(tst_DxfParser)
#include "tst_dxfparser.moc"
