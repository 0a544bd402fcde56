/*
 * Parses complete sample drawings from the test data directory and compares the resulting tree
 * with values known from those files: header, layers, styles, blocks, entities and the messages
 * issued. Most tests go through readDrawing, which reads a file as text and returns the tree
 * together with its messages. The line-end test works on the raw bytes instead and feeds several
 * variants of one text to the parser. Nothing is expanded here, so blocks and INSERT records are
 * seen just as the parser leaves them.
 */
#include <dxf/tokenizer.h>

#include "messagelog.h"
#include "treedump.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <numbers>

using namespace dxf;

namespace {

// TEST_DATA_DIR is a macro from the build and has to be a string literal, since QStringLiteral is
// applied to it.
QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(TEST_DATA_DIR)).filePath(name);
}

// Reads without text mode, so CR LF stays visible. A file that cannot be opened gives an empty
// array, which the caller has to check for.
QByteArray fileBytes(const QString &name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// What the import reads: text mode, so CR LF arrives as LF, decoded as UTF-8.
QString fileText(const QString &name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

struct Read
{
    DxfTree tree;
    QStringList messages;
};

// The log is created before parseString so that it catches the parser's messages, and its lines
// are copied out because it ends with this function.
Read readDrawing(const QString &name)
{
    MessageLog log;
    Read read;
    read.tree = parseString(fileText(name));
    read.messages = log.lines();
    return read;
}

// Checks the kind before the cast, as a static_cast to the wrong record type would be undefined
// behaviour. A null pointer or another kind ends the whole test program through qFatal, not just
// the current test.
template<typename Record>
const Record &as(const EntityPtr &e, EntityType type)
{
    if (!e || e->entityType() != type)
        qFatal("record of kind %d expected", int(type));
    return static_cast<const Record &>(*e);
}

// Gives just the type numbers in order, so "9,5,2" is a POLYLINE, a LINE and a CIRCLE. Testing
// this before indexing into the list makes sure that the records are there.
QString kinds(const EntityList &records)
{
    QStringList result;
    for (const EntityPtr &e : records)
        result.append(QString::number(e->type));
    return result.join(u',');
}

QPointF xy(const Vertex &v)
{
    return QPointF(v.x, v.y);
}

// Messages are compared as whole lists, so their wording, number and order all count.
const QString ltypeWarning = u"warning: LTYPE in tables not supported"_qs;
const QString rowWarning = u"warning: table row without name:"_qs;

} // namespace

// Small drawings written the way common CAD programs export them.
class tst_Drawings : public QObject
{
    Q_OBJECT
private slots:
    void lineEndsDoNotMatter_data();
    void lineEndsDoNotMatter();
    void r12Polyline();
    void r2000Lightweight();
    void nestedBlocks();
    void utf8Names();
};

void tst_Drawings::lineEndsDoNotMatter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("crlf");

    // The second column states which line ends the file has on disk, so the test can tell whether
    // its input is still what the row's name promises.
    QTest::newRow("r12-crlf") << u"r12_polyline.dxf"_qs << true;
    QTest::newRow("r2000-lf") << u"r2000_lwpolyline.dxf"_qs << false;
    QTest::newRow("blocks-lf") << u"blocks_nested.dxf"_qs << false;
    QTest::newRow("r2007-crlf") << u"r2007_utf8.dxf"_qs << true;
}

void tst_Drawings::lineEndsDoNotMatter()
{
    QFETCH(QString, name);
    QFETCH(bool, crlf);

    const QByteArray bytes = fileBytes(name);
    QVERIFY(!bytes.isEmpty());
    // Guards the data itself: a checkout that rewrote the line ends would hide the case.
    QCOMPARE(bytes.contains("\r\n"), crlf);

    // Keeps the line ends as stored, unlike fileText. For the two files stored with LF this equals
    // the lf variant below.
    const QString raw = QString::fromUtf8(bytes);
    QString lf = raw;
    lf.replace(u"\r\n"_qs, u"\n"_qs);
    // Starts from the LF text so that each line end becomes a single CR. Replacing LF in the raw
    // text would turn CR LF into two CRs and add an empty line after each line, which breaks the
    // pairing of codes and values.
    QString cr = lf;
    cr.replace(u'\n', u'\r');

    const QStringList expected = dumps::tree(parseString(fileText(name)));
    // Without this, an unreadable or nearly empty result could match itself four times over and
    // the test would pass.
    QVERIFY(expected.size() > 3);
    QCOMPARE(dumps::tree(parseString(raw)), expected);
    QCOMPARE(dumps::tree(parseString(lf)), expected);
    QCOMPARE(dumps::tree(parseString(cr)), expected);
}

void tst_Drawings::r12Polyline()
{
    const Read read = readDrawing(u"r12_polyline.dxf"_qs);
    const DxfTree &tree = read.tree;
    QCOMPARE(read.messages, (QStringList{ltypeWarning, rowWarning, rowWarning}));

    QCOMPARE(tree.header.extMin, QVector3D(-5, -2.5, 0));
    QCOMPARE(tree.header.extMax, QVector3D(120, 80, 0));
    QCOMPARE(tree.header.insUnits, 0);

    QCOMPARE(tree.layers.keys(), (QStringList{u"0"_qs, u"CUT"_qs, u"ENGRAVE"_qs}));
    QCOMPARE(tree.layers[u"0"_qs].colorNumber, 7);
    QCOMPARE(tree.layers[u"CUT"_qs].colorNumber, 1);
    // The parser keeps the sign, which in DXF means that the layer is switched off. Taking the
    // absolute value is left to the expansion, where BYBLOCK colours are resolved.
    QCOMPARE(tree.layers[u"ENGRAVE"_qs].colorNumber, -5);
    QCOMPARE(tree.layers[u"ENGRAVE"_qs].lineTypeName, u"DASHED"_qs);
    QCOMPARE(tree.styles.keys(), QStringList{u"STANDARD"_qs});
    QCOMPARE(tree.styles[u"STANDARD"_qs].fontFileName, u"txt"_qs);
    QCOMPARE(tree.styles[u"STANDARD"_qs].lastHeightUsed, 2.5);

    QCOMPARE(tree.blocks.size(), 2);
    QCOMPARE(tree.blocks[0].name, u"$MODEL_SPACE"_qs);
    QCOMPARE(tree.blocks[1].name, u"$PAPER_SPACE"_qs);
    QVERIFY(tree.blocks[0].entities.isEmpty());
    QVERIFY(tree.blocks[1].entities.isEmpty());

    // The TEXT is skipped; the VERTEX and SEQEND entities are folded into the polyline.
    QCOMPARE(kinds(tree.entities), u"9,5,2,1,8"_qs);
    const auto &polyline = as<Polyline>(tree.entities[0], EntityType::Polyline);
    QCOMPARE(polyline.layer, u"CUT"_qs);
    QVERIFY(polyline.closed);
    QVERIFY(!polyline.polygonMesh);
    QCOMPARE(polyline.vertices.size(), 4);
    QCOMPARE(xy(polyline.vertices[0]), QPointF(0, 0));
    QCOMPARE(xy(polyline.vertices[1]), QPointF(100, 0));
    QCOMPARE(xy(polyline.vertices[3]), QPointF(110, 60));
    // Bulges are read in single precision and widened, so the expected value takes the same way;
    // the double 0.414214 differs from it by more than QCOMPARE tolerates. The value is the
    // tangent of a quarter of the arc's angle, here 90 / 4 degrees.
    QCOMPARE(polyline.vertices[1].bulge, double(0.414214f));
    // The vertex after the one with a bulge has none, so the value must not carry over from one
    // VERTEX to the next.
    QCOMPARE(polyline.vertices[2].bulge, 0.0);

    const auto &line = as<Line>(tree.entities[1], EntityType::Line);
    QCOMPARE(line.layer, u"ENGRAVE"_qs);
    QCOMPARE(line.colorNumber, 3);
    QCOMPARE(line.start, QVector3D(10, 20, 0));
    QCOMPARE(line.end, QVector3D(90, 20, 0));

    const auto &circle = as<Circle>(tree.entities[2], EntityType::Circle);
    QCOMPARE(QPointF(circle.x, circle.y), QPointF(55, 40));
    QCOMPARE(circle.r, 12.5);
    QCOMPARE(circle.colorNumber, 256);

    const auto &arc = as<Arc>(tree.entities[3], EntityType::Arc);
    QCOMPARE(arc.r, 20.0);
    // DXF gives arc angles in degrees and the record holds radians: 30 becomes pi / 6 and 150
    // becomes about 2.618.
    QCOMPARE(arc.startAngle, std::numbers::pi / 6);
    QCOMPARE(arc.endAngle, 150 / 180.0 * std::numbers::pi);

    const auto &point = as<Point>(tree.entities[4], EntityType::Point);
    QCOMPARE(QPointF(point.x, point.y), QPointF(-5, -2.5));
}

void tst_Drawings::r2000Lightweight()
{
    const Read read = readDrawing(u"r2000_lwpolyline.dxf"_qs);
    const DxfTree &tree = read.tree;
    QCOMPARE(read.messages, (QStringList{ltypeWarning, rowWarning, rowWarning}));

    QCOMPARE(tree.header.insUnits, 4);
    QCOMPARE(tree.header.measurement, 1);
    QCOMPARE(tree.header.extMax, QVector3D(150, 100, 0));

    QCOMPARE(tree.layers.keys(), (QStringList{u"0"_qs, u"Outline"_qs}));
    const Layer &outline = tree.layers[u"Outline"_qs];
    QCOMPARE(outline.colorNumber, 140);
    QCOMPARE(outline.plot, false);
    // Line weights stay text, including negative special values such as -3, so code that needs a
    // number has to convert them.
    QCOMPARE(outline.lineWeight, u"25"_qs);
    QCOMPARE(tree.layers[u"0"_qs].lineWeight, u"-3"_qs);
    QCOMPARE(tree.styles[u"Standard"_qs].fontFileName, u"arial.ttf"_qs);

    QCOMPARE(tree.blocks.size(), 1);
    QCOMPARE(tree.blocks[0].name, u"*Model_Space"_qs);

    // HATCH and DIMENSION are skipped; CLASSES and OBJECTS leave no trace.
    QCOMPARE(kinds(tree.entities), u"6,3,11,7"_qs);

    const auto &lw = as<LWPolyline>(tree.entities[0], EntityType::LWPolyline);
    QCOMPARE(lw.layer, u"Outline"_qs);
    QCOMPARE(lw.colorNumber, 256);
    QVERIFY(lw.closed);
    QCOMPARE(lw.vertices.size(), 4);
    QCOMPARE(xy(lw.vertices[2]), QPointF(150, 100));
    // A bulge of -1 is a half circle, and the minus sign makes it run clockwise from this vertex
    // to the next.
    QCOMPARE(lw.vertices[2].bulge, -1.0);
    QCOMPARE(lw.vertices[3].bulge, 0.0);

    const auto &ellipse = as<Ellipse>(tree.entities[1], EntityType::Ellipse);
    QCOMPARE(QPointF(ellipse.x, ellipse.y), QPointF(75, 50));
    QCOMPARE(ellipse.majorX, 30.0);
    QCOMPARE(ellipse.axisRatio, 0.5);
    // An ellipse stores its angles in radians. 2 pi has no exact float, so the expectation is
    // narrowed and widened again to match a value read in single precision.
    QCOMPARE(ellipse.endAngle, double(float(2 * std::numbers::pi)));
    QCOMPARE(ellipse.extrusionZ, -1.0);

    const auto &spline = as<Spline>(tree.entities[2], EntityType::Spline);
    QCOMPARE(spline.degree, 3);
    QCOMPARE(spline.colorNumber, 5);
    // Code 70 of a SPLINE is a set of bits, of which 1 means closed. 8 does not contain it, so
    // closed stays false although the flag is not zero.
    QCOMPARE(spline.flag, 8);
    QVERIFY(!spline.closed);
    // A spline needs as many knots as control points plus degree plus one, here 4 + 3 + 1 = 8.
    QCOMPARE(spline.knots, (QList<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    QCOMPARE(spline.controlPoints,
             (QList<QVector3D>{{10, 10, 0}, {30, 60, 0}, {70, 60, 0}, {90, 10, 0}}));
    QCOMPARE(spline.extrusionZ, 1.0);

    const auto &mtext = as<MText>(tree.entities[3], EntityType::MText);
    // The inline font codes stay in the text; the parser does not interpret MTEXT formatting.
    QCOMPARE(mtext.text, u"Laser cut {\\fArial|b0|i0;outline} -with an engraved label"_qs);
}

void tst_Drawings::nestedBlocks()
{
    const Read read = readDrawing(u"blocks_nested.dxf"_qs);
    const DxfTree &tree = read.tree;
    QCOMPARE(read.messages, QStringList{rowWarning});
    QCOMPARE(tree.layers.keys(), (QStringList{u"Holes"_qs, u"Parts"_qs}));

    QCOMPARE(tree.blocks.size(), 2);
    const Block &bolt = tree.blocks[0];
    QCOMPARE(bolt.name, u"BOLT"_qs);
    // The base point is stored beside the entities and not yet taken off them: the vertex checked
    // below is still (7, 5), and would become (2, 0) when the block is expanded.
    QCOMPARE(QVector3D(bolt.x, bolt.y, bolt.z), QVector3D(5, 5, 0));
    QCOMPARE(kinds(bolt.entities), u"2,9"_qs);
    const auto &hole = as<Polyline>(bolt.entities[1], EntityType::Polyline);
    QCOMPARE(hole.vertices.size(), 2);
    QCOMPARE(xy(hole.vertices[1]), QPointF(7, 5));

    const Block &plate = tree.blocks[1];
    QCOMPARE(plate.name, u"PLATE"_qs);
    QCOMPARE(kinds(plate.entities), u"6,4,4"_qs); // the ATTDEF is skipped
    const auto &outline = as<LWPolyline>(plate.entities[0], EntityType::LWPolyline);
    QVERIFY(outline.closed);
    QCOMPARE(outline.vertices.size(), 4);
    const auto &first = as<Insert>(plate.entities[1], EntityType::Insert);
    const auto &turned = as<Insert>(plate.entities[2], EntityType::Insert);
    QCOMPARE(first.block, u"BOLT"_qs);
    QCOMPARE(QPointF(first.x, first.y), QPointF(10, 10));
    QCOMPARE(turned.rotation, 90.0);
    QCOMPARE(QPointF(turned.x, turned.y), QPointF(40, 10));

    // The ATTRIB and its SEQEND after the first INSERT are skipped.
    QCOMPARE(kinds(tree.entities), u"4,4,5"_qs);
    const auto &placed = as<Insert>(tree.entities[0], EntityType::Insert);
    QCOMPARE(placed.block, u"PLATE"_qs);
    QCOMPARE(placed.layer, u"Parts"_qs);
    QCOMPARE(QPointF(placed.x, placed.y), QPointF(100, 50));
    QCOMPARE(QVector3D(placed.scaleX, placed.scaleY, placed.scaleZ), QVector3D(2, 2, 1));
    QCOMPARE(placed.rotation, 30.0);
    // An array remains one INSERT with its counts and spacings. Its 3 x 2 = 6 copies arise only in
    // the expansion.
    const auto &array = as<Insert>(tree.entities[1], EntityType::Insert);
    QCOMPARE(array.columnCount, 3);
    QCOMPARE(array.rowCount, 2);
    QCOMPARE(array.columnSpacing, 15.0);
    QCOMPARE(array.rowSpacing, 12.0);
    QCOMPARE(array.scaleX, 1.0);
}

void tst_Drawings::utf8Names()
{
    const Read read = readDrawing(u"r2007_utf8.dxf"_qs);
    const DxfTree &tree = read.tree;
    QCOMPARE(tree.header.measurement, 1);
    // The sharp s takes two bytes in UTF-8, so decoding with a one-byte character set would give a
    // longer, different key. The entity's layer below has to match this key for layer lookups to
    // work.
    QCOMPARE(tree.layers.keys(), QStringList{u"Maße"_qs});
    QCOMPARE(tree.layers[u"Maße"_qs].colorNumber, 2);
    QCOMPARE(kinds(tree.entities), u"7,5"_qs);
    QCOMPARE(tree.entities[0]->layer, u"Maße"_qs);
    QCOMPARE(as<MText>(tree.entities[0], EntityType::MText).text, u"Größe 12 × 8 mm"_qs);
    QCOMPARE(as<Line>(tree.entities[1], EntityType::Line).end, QVector3D(12, 8, 0));
}

QTEST_GUILESS_MAIN(tst_Drawings)
#include "tst_drawings.moc"
