/*
 * Checks the SVG text that toSVG and toSVGUtf8 make from drawings written as DXF strings. Small
 * builders wrap table rows, blocks and entities in their sections, parseString turns the text into
 * a tree, and the result is compared whole against a fixed frame or taken apart by line position.
 * The cases cover colours, mirroring, nested inserts, hidden entities, the view box and the limit
 * on output size. Where warnings are compared, a MessageLog is created before the calls under test
 * and read after them.
 */
#include <dxf/utils.h>

#include "messagelog.h"
#include "treedump.h"

#include <QTest>

using namespace dxf;

namespace {

// body must be whole code/value pairs with every line ended by a newline, because the closing
// ENDSEC is appended straight after it. A missing newline would join the last value to the 0 and
// shift the pairing.
QString entities(const QString &body)
{
    return u"0\nSECTION\n2\nENTITIES\n"_qs + body + u"0\nENDSEC\n"_qs;
}

// Drawings built with this log one "table row without name" warning although the rows passed in
// have names, so tests that compare the log expect that line too.
QString layers(const QString &rows)
{
    return u"0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"_qs + rows + u"0\nENDTAB\n0\nENDSEC\n"_qs;
}

// The document for a view box and the item lines.
QString document(const QString &viewBox, const QString &items)
{
    // The frame is compared character by character, down to the space after meet. Its line count
    // matters as well: the view box stands at index 6 and the items start at index 10, which
    // viewBoxOf and itemLines rely on. The matrix flips y, so a view box starts at minus the
    // largest drawing y.
    return u"<?xml version=\"1.0\"?>\n"
           "<!-- Generator: TolvarDxfToSvg -->\n"
           "<svg\n"
           "xmlns=\"http://www.w3.org/2000/svg\"\n"
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"\n"
           "preserveAspectRatio=\"xMinYMin meet\" \n"
           "viewBox=\""_qs
           + viewBox
           + u"\"\n"
             "width=\"100%\" height=\"100%\"\n"
             ">\n"
             "<g stroke=\"#000000\" stroke-width=\"0.1%\" fill=\"none\" "
             "transform=\"matrix(1,0,0,-1,0,0)\">\n"_qs
           + items + u"\n</g>\n</svg>"_qs;
}

QStringList itemLines(const QString &svg)
{
    // Ten frame lines precede the items and two follow, so 13 lines leave 13 - 12 = 1. With
    // nothing drawn that one line is blank, and the list holds one empty string rather than being
    // empty.
    QStringList lines = svg.split(u'\n');
    return lines.mid(10, lines.size() - 12);
}

QString viewBoxOf(const QString &svg)
{
    // Nine characters stand before the numbers and one closing quote after them, hence 9 and size
    // - 10. value() gives an empty string if the text has fewer than seven lines.
    const QString line = svg.split(u'\n').value(6);
    return line.mid(9, line.size() - 10);
}

// Colour index 1, centre (10, 10) and radius 5, so it covers 5 to 15 in x and y. Pairs appended to
// this string still belong to the circle, which the mirrored cases use to add an extrusion.
const QString circle10 = u"0\nCIRCLE\n62\n1\n10\n10\n20\n10\n40\n5\n"_qs;

} // namespace

// Qt Test runs these private slots in the order declared. A slot ending in _data fills the table
// for its namesake, which then runs once per row and reads it with QFETCH.
class tst_SvgWriter : public QObject
{
    Q_OBJECT
private slots:
    void emptyDrawing();
    void oneCircle();
    void mirroredCircle_data();
    void mirroredCircle();
    void colours_data();
    void colours();
    void colourTable();
    void undrawnKindsLeaveNoTrace();
    void emptyPolylineKeepsViewBox();
    void verticalLineWidensViewBox();
    void nestedInsertGroups();
    void groupByLayer();
    void hiddenEntities_data();
    void hiddenEntities();
    void seenFromBelow_data();
    void seenFromBelow();
    void outputIsBounded_data();
    void outputIsBounded();
    void fanOutStopsAtBound();
};

void tst_SvgWriter::emptyDrawing()
{
    const QString svg = toSVG(DxfTree());
    QCOMPARE(svg, document(u"0.0000000 0.0000000 0.0000000 0.0000000"_qs, QString()));
    QVERIFY(svg.contains(u"matrix(1,0,0,-1,0,0)\">\n\n</g>"_qs));
}

void tst_SvgWriter::oneCircle()
{
    // The box is left 10 - 5 = 5, top -(10 + 5) = -15, then width and height 2 * 5 = 10.
    QCOMPARE(toSVG(parseString(entities(circle10))),
             document(u"5.0000000 -15.0000000 10.0000000 10.0000000"_qs,
                      u"<g stroke=\"rgb(255, 0, 0)\"><circle cx=\"10.0000000\" cy=\"10.0000000\" "
                      "r=\"5.0000000\" /></g>"_qs));
}

void tst_SvgWriter::mirroredCircle_data()
{
    QTest::addColumn<QString>("extrusion");
    QTest::addColumn<QString>("viewBox");
    QTest::addColumn<QString>("item");

    // Seen from below, x changes sign: the centre moves to -10 and the box spans -15 to -5. The
    // circle keeps its cx of 10 because the group around it does the mirroring.
    QTest::newRow("minus-one")
            << u"230\n-1\n"_qs << u"-15.0000000 -15.0000000 10.0000000 10.0000000"_qs
            << u"<g stroke=\"rgb(255, 0, 0)\"><g transform=\"matrix(-1 0 0 1 0 0)\"><circle "
               "cx=\"10.0000000\" cy=\"10.0000000\" r=\"5.0000000\" /></g></g>"_qs;
    // A negative z alone is not enough to mirror: with -0.5 the result equals that of the plain
    // circle.
    QTest::newRow("minus-half")
            << u"230\n-0.5\n"_qs << u"5.0000000 -15.0000000 10.0000000 10.0000000"_qs
            << u"<g stroke=\"rgb(255, 0, 0)\"><circle cx=\"10.0000000\" cy=\"10.0000000\" "
               "r=\"5.0000000\" /></g>"_qs;
}

void tst_SvgWriter::mirroredCircle()
{
    QFETCH(QString, extrusion);
    QFETCH(QString, viewBox);
    QFETCH(QString, item);
    QCOMPARE(toSVG(parseString(entities(circle10 + extrusion))), document(viewBox, item));
}

void tst_SvgWriter::colours_data()
{
    QTest::addColumn<QString>("tables");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<QStringList>("messages");

    const QString line = u"0\nLINE\n11\n1\n"_qs;
    // The layer named ByLayer has colour 256, which itself means "by layer". It shows that the
    // lookup goes one step and no further.
    const QString layerRows = u"0\nLAYER\n2\nBlue\n62\n5\n0\nLAYER\n2\nOff\n62\n-3\n"_qs
                              u"0\nLAYER\n2\nByLayer\n62\n256\n"_qs;
    const QString headerRow = u"warning: table row without name:"_qs;
    QTest::newRow("red") << QString() << line + u"62\n1\n"_qs << u"rgb(255, 0, 0)"_qs
                         << QStringList();
    // Indices 7 and 255 are both white in the colour table, and white is written as black.
    QTest::newRow("white-drawn-black")
            << QString() << line + u"62\n7\n"_qs << u"rgb(0, 0, 0)"_qs << QStringList();
    QTest::newRow("255-drawn-black")
            << QString() << line + u"62\n255\n"_qs << u"rgb(0, 0, 0)"_qs << QStringList();
    QTest::newRow("grey-250") << QString() << line + u"62\n250\n"_qs << u"rgb(51, 51, 51)"_qs
                              << QStringList();
    QTest::newRow("by-layer") << layers(layerRows) << line + u"8\nBlue\n"_qs << u"rgb(0, 0, 255)"_qs
                              << QStringList{headerRow};
    // 267 lies beyond the table yet takes the layer's colour without a colour warning, whereas 300
    // below falls back to black with one. A plain range check would lose that difference.
    QTest::newRow("267-by-layer") << layers(layerRows) << line + u"8\nBlue\n62\n267\n"_qs
                                  << u"rgb(0, 0, 255)"_qs << QStringList{headerRow};
    // With no such layer the colour stays 256, one past the last index, hence black and the
    // warning.
    QTest::newRow("by-missing-layer")
            << QString() << line + u"8\nGone\n"_qs << u"rgb(0, 0, 0)"_qs
            << QStringList{u"warning: Color index 256 invalid, defaulting to black"_qs};
    QTest::newRow("layer-by-layer-not-resolved-twice")
            << layers(layerRows) << line + u"8\nByLayer\n"_qs << u"rgb(0, 0, 0)"_qs
            << QStringList{headerRow, u"warning: Color index 256 invalid, defaulting to black"_qs};
    QTest::newRow("beyond-table")
            << QString() << line + u"62\n300\n"_qs << u"rgb(0, 0, 0)"_qs
            << QStringList{u"warning: Color index 300 invalid, defaulting to black"_qs};
}

void tst_SvgWriter::colours()
{
    QFETCH(QString, tables);
    QFETCH(QString, entity);
    QFETCH(QString, stroke);

    // Created before the parse, because the table warning is expected as well as the one about the
    // colour, and in that order.
    MessageLog log;
    const QStringList items = itemLines(toSVG(parseString(tables + entities(entity))));
    QCOMPARE(items.size(), 1);
    // Only the start is compared: the stroke, with the path directly inside it.
    QVERIFY2(items.first().startsWith(u"<g stroke=\""_qs + stroke + u"\"><path"_qs),
             qPrintable(items.first()));
    QTEST(log.lines(), "messages");
}

void tst_SvgWriter::colourTable()
{
    // The indices run from 0 to 255, so 256 must be resolved or rejected before the table is read.
    QCOMPARE(Colors::IndexOf.size(), std::size_t(256));
    QCOMPARE(Colors::IndexOf[0], qRgb(0, 0, 0));
    QCOMPARE(Colors::IndexOf[1], qRgb(0xFF, 0, 0));
    QCOMPARE(Colors::IndexOf[7], qRgb(0xFF, 0xFF, 0xFF));
    QCOMPARE(Colors::IndexOf[140], qRgb(0, 0xBF, 0xFF));
    QCOMPARE(Colors::IndexOf[250], qRgb(0x33, 0x33, 0x33));
    QCOMPARE(Colors::IndexOf[255], qRgb(0xFF, 0xFF, 0xFF));
    // The swap of white for black happens when the attribute is written; the table itself keeps
    // white at 7 and 255.
    QCOMPARE(rgbToColorAttribute(QColor(Qt::white)), u"rgb(0, 0, 0)"_qs);
    QCOMPARE(rgbToColorAttribute(QColor(1, 2, 3)), u"rgb(1, 2, 3)"_qs);
}

void tst_SvgWriter::undrawnKindsLeaveNoTrace()
{
    MessageLog log;
    // POINT, SOLID and 3DFACE lie at x 100, 50 and 60, so counting any of them would stretch the
    // box past the circle's right edge at 15. The INSERT names an undefined block and must not
    // leave an empty group behind.
    const QString svg = toSVG(parseString(entities(
            u"0\nPOINT\n10\n100\n0\nMTEXT\n1\ntext\n0\nSOLID\n10\n50\n0\n3DFACE\n10\n60\n"_qs
            u"0\nINSERT\n2\nNowhere\n"_qs
            + circle10)));
    QCOMPARE(itemLines(svg).size(), 1);
    QCOMPARE(viewBoxOf(svg), u"5.0000000 -15.0000000 10.0000000 10.0000000"_qs);
}

void tst_SvgWriter::emptyPolylineKeepsViewBox()
{
    MessageLog log;
    const QString svg = toSVG(parseString(entities(u"0\nLWPOLYLINE\n62\n3\n"_qs + circle10)));
    const QStringList items = itemLines(svg);
    QCOMPARE(items.size(), 2);
    // An outline without vertices still takes an item, with an empty path. It must not count as
    // the point (0, 0), or the box would start at x 0 and be 15 wide.
    QCOMPARE(items.first(), u"<g stroke=\"rgb(0, 255, 0)\"><path d=\"\" /></g>"_qs);
    QCOMPARE(viewBoxOf(svg), u"5.0000000 -15.0000000 10.0000000 10.0000000"_qs);
}

void tst_SvgWriter::verticalLineWidensViewBox()
{
    // The line stands at x 30 from y 0 to 12. It has no width but must still count: joined with
    // the circle's 5 to 15 it gives x 5 to 30 and y 0 to 15, so 25 by 15.
    const QString svg = toSVG(
            parseString(entities(circle10 + u"0\nLINE\n10\n30\n20\n0\n11\n30\n21\n12\n"_qs)));
    QCOMPARE(viewBoxOf(svg), u"5.0000000 -15.0000000 25.0000000 15.0000000"_qs);
}

void tst_SvgWriter::nestedInsertGroups()
{
    const QString svg = toSVG(parseString(
            u"0\nSECTION\n2\nBLOCKS\n"
            "0\nBLOCK\n2\nInner\n0\nCIRCLE\n62\n1\n40\n1\n0\nENDBLK\n"
            "0\nBLOCK\n2\nOuter\n0\nINSERT\n2\nInner\n10\n5\n0\nENDBLK\n"
            "0\nENDSEC\n"_qs
            + entities(u"0\nINSERT\n2\nOuter\n10\n10\n20\n5\n41\n2\n42\n2\n50\n90\n"_qs)));
    const QStringList items = itemLines(svg);
    QCOMPARE(items.size(), 1);
    // Scale 2 and a turn of 90 degrees give the outer matrix 0, 2, -2, 0 with the shift (10, 5).
    // The inner shift applies first, so the centre (5, 0) goes to (10, 2 * 5 + 5) = (10, 15). With
    // radius 2 that covers x 8 to 12 and y 13 to 17.
    QCOMPARE(items.first(),
             u"<g stroke=\"rgb(255, 0, 0)\">"
             "<g transform=\"matrix(0.0000000 2.0000000 -2.0000000 0.0000000 10.0000000 "
             "5.0000000)\">"
             "<g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 5.0000000 "
             "0.0000000)\">"
             "<circle cx=\"0.0000000\" cy=\"0.0000000\" r=\"1.0000000\" /></g></g></g>"_qs);
    // The circle of radius 1 at (5, 0), doubled and turned a quarter, then moved to (10, 5).
    QCOMPARE(viewBoxOf(svg), u"8.0000000 -17.0000000 4.0000000 4.0000000"_qs);
}

void tst_SvgWriter::groupByLayer()
{
    const EntityList records = entitiesHandler(
            dumps::pairs(u"0\nLINE\n8\nb\n0\nCIRCLE\n8\nA\n0\nARC\n8\nb\n0\nPOINT\n"_qs));
    const QMap<QString, EntityList> groups = groupEntitiesByLayer(records);
    // The POINT has no layer and lands in "0". QMap sorts its keys by character code, so the digit
    // precedes the capital and the capital the small letter.
    QCOMPARE(groups.keys(), (QStringList{u"0"_qs, u"A"_qs, u"b"_qs}));
    // Within a group the order of the input is kept.
    QCOMPARE(groups[u"b"_qs], (EntityList{records[0], records[2]}));
    QCOMPARE(groups[u"A"_qs], EntityList{records[1]});
}

// On a laser the colour decides the item, and a hidden construction line must not be cut.
void tst_SvgWriter::hiddenEntities_data()
{
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("items");

    const QString circleItem
            = u"<g stroke=\"rgb(0, 0, 255)\"><circle cx=\"0.0000000\" cy=\"0.0000000\" "
              "r=\"1.0000000\" /></g>"_qs;
    // Used to be drawn, in black with a warning when by layer.
    QTest::newRow("layer-off-by-layer")
            << QString() << u"0\nLINE\n8\nOff\n11\n1\n"_qs << QStringList();
    // A colour of its own does not bring an entity back when its layer is off.
    QTest::newRow("layer-off-own-colour")
            << QString() << u"0\nLINE\n8\nOff\n62\n1\n11\n1\n"_qs << QStringList();
    QTest::newRow("layer-on") << QString() << u"0\nCIRCLE\n8\nBlue\n40\n1\n"_qs
                              << QStringList{circleItem};
    // What lies on layer 0 in a block goes with the INSERT's layer; the rest keeps its own.
    QTest::newRow("insert-on-layer-off")
            << u"0\nBLOCK\n2\nB\n0\nLINE\n11\n1\n0\nCIRCLE\n8\nBlue\n40\n1\n0\nENDBLK\n"_qs
            << u"0\nINSERT\n2\nB\n8\nOff\n"_qs
            << QStringList{u"<g stroke=\"rgb(0, 0, 255)\"><g transform=\"matrix(1.0000000 "
                           "0.0000000 0.0000000 1.0000000 0.0000000 0.0000000)\"><circle "
                           "cx=\"0.0000000\" cy=\"0.0000000\" r=\"1.0000000\" /></g></g>"_qs};
    // The reverse case: an INSERT on a visible layer does not show block content whose own layer
    // is off.
    QTest::newRow("block-content-on-layer-off")
            << u"0\nBLOCK\n2\nB\n0\nLINE\n8\nOff\n11\n1\n0\nENDBLK\n"_qs
            << u"0\nINSERT\n2\nB\n8\nBlue\n"_qs << QStringList();
    // Code 67 set to 1 puts the line in paper space, which is left out.
    QTest::newRow("paper-space") << QString()
                                 << u"0\nLINE\n67\n1\n11\n1\n0\nCIRCLE\n8\nBlue\n40\n1\n"_qs
                                 << QStringList{circleItem};
}

void tst_SvgWriter::hiddenEntities()
{
    QFETCH(QString, blocks);
    QFETCH(QString, body);

    // A negative colour number switches a layer off, so Off is hidden and Blue, with 5, is shown.
    const QString tables = layers(u"0\nLAYER\n2\nBlue\n62\n5\n0\nLAYER\n2\nOff\n62\n-3\n"_qs);
    MessageLog log;
    const QString svg = toSVG(parseString(tables + u"0\nSECTION\n2\nBLOCKS\n"_qs + blocks
                                          + u"0\nENDSEC\n"_qs + entities(body)));
    QStringList items = itemLines(svg);
    // A drawing with nothing left still has one blank line between the group tags, which would not
    // compare equal to an empty list.
    items.removeAll(QString());
    QTEST(items, "items");
    // Only the table warning may appear: a hidden entity must not cause a colour warning.
    QCOMPARE(log.lines(), QStringList{u"warning: table row without name:"_qs});
}

// Circles, arcs, LWPOLYLINEs and 2-D POLYLINEs lie in the plane of their extrusion, which
// (0, 0, -1) turns over: x is mirrored. An ELLIPSE and a 3-D POLYLINE are in world
// coordinates already; the ellipse only runs the other way round (the place of its arc used
// to be mirrored to -x).
void tst_SvgWriter::seenFromBelow_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("viewBox");
    QTest::addColumn<QString>("element");

    const QString below = u"210\n0\n220\n0\n230\n-1\n"_qs;
    const QString mirror = u"<g transform=\"matrix(-1 0 0 1 0 0)\">"_qs;
    // The axis (4, 0) and the ratio 0.5 give radii 4 and 2 around (10, 5), so x runs from 6 to 14
    // and y from 3 to 7.
    QTest::newRow("full-ellipse-in-place")
            << u"0\nELLIPSE\n10\n10\n20\n5\n11\n4\n21\n0\n40\n0.5\n41\n0\n42\n6.283185307\n"_qs
                       + below
            << u"6.0000000 -7.0000000 8.0000000 4.0000000"_qs
            << u"<g transform=\"rotate(0.0000000 10.0000000, 5.0000000)\">\n<ellipse "
               "cx=\"10.0000000\" cy=\"5.0000000\" rx=\"4.0000000\" ry=\"2.0000000\" />\n</g>"_qs;
    // The quarter from the end of the major axis runs clockwise: down, not up.
    QTest::newRow("elliptic-arc-runs-clockwise")
            << u"0\nELLIPSE\n10\n10\n20\n5\n11\n4\n21\n0\n40\n0.5\n41\n0\n42\n1.5707963\n"_qs
                       + below
            << u"10.0000003 -5.0000000 3.9999997 2.0000000"_qs
            << u"<path d=\"M 10.0000003 3.0000000 A 4.0000000 2.0000000 0.0000000 0 1 14.0000000 "
               "5.0000000\" />"_qs;
    // Without the extrusion the quarter goes up from (14, 5) to (10, 7). The clockwise one above
    // is written from its far end (10, 3) back to (14, 5), so both paths carry the same flags.
    QTest::newRow("elliptic-arc-upright")
            << u"0\nELLIPSE\n10\n10\n20\n5\n11\n4\n21\n0\n40\n0.5\n41\n0\n42\n1.5707963\n"_qs
            << u"10.0000003 -7.0000000 3.9999997 2.0000000"_qs
            << u"<path d=\"M 14.0000000 5.0000000 A 4.0000000 2.0000000 0.0000000 0 1 10.0000003 "
               "7.0000000\" />"_qs;
    // Used to be drawn unmirrored.
    QTest::newRow("lwpolyline")
            << u"0\nLWPOLYLINE\n10\n1\n20\n2\n10\n5\n20\n3\n"_qs + below
            << u"-5.0000000 -3.0000000 4.0000000 1.0000000"_qs
            << mirror + u"<path d=\"M1.0000000,2.0000000L5.0000000,3.0000000\" /></g>"_qs;
    // The extrusion stands before the first VERTEX so that it belongs to the POLYLINE and not to a
    // vertex.
    QTest::newRow("2d-polyline")
            << u"0\nPOLYLINE\n"_qs + below
                       + u"0\nVERTEX\n10\n1\n20\n2\n0\nVERTEX\n10\n5\n20\n3\n0\nSEQEND\n"_qs
            << u"-5.0000000 -3.0000000 4.0000000 1.0000000"_qs
            << mirror + u"<path d=\"M1.0000000,2.0000000L5.0000000,3.0000000\" /></g>"_qs;
    // The 8 in code 70 makes this a 3-D polyline, so x stays at 1 to 5 instead of becoming -5 to
    // -1.
    QTest::newRow("3d-polyline-in-place")
            << u"0\nPOLYLINE\n70\n8\n"_qs + below
                       + u"0\nVERTEX\n10\n1\n20\n2\n0\nVERTEX\n10\n5\n20\n3\n0\nSEQEND\n"_qs
            << u"1.0000000 -3.0000000 4.0000000 1.0000000"_qs
            << u"<path d=\"M1.0000000,2.0000000L5.0000000,3.0000000\" />"_qs;
    QTest::newRow("line-in-place") << u"0\nLINE\n10\n1\n20\n2\n11\n5\n21\n3\n"_qs + below
                                   << u"1.0000000 -3.0000000 4.0000000 1.0000000"_qs
                                   << u"<path d=\"M1.0000000,2.0000000L5.0000000,3.0000000\" />"_qs;
}

void tst_SvgWriter::seenFromBelow()
{
    QFETCH(QString, entity);
    QFETCH(QString, element);

    const QString svg = toSVG(parseString(entities(entity)));
    QTEST(viewBoxOf(svg), "viewBox");
    // The full ellipse contains line breaks and spans three item lines, so the lines are joined
    // again before comparing.
    QCOMPARE(itemLines(svg).join(u'\n'), u"<g stroke=\"rgb(0, 0, 0)\">"_qs + element + u"</g>"_qs);
}

namespace {

// Blocks L0 ... Ln: L0 draws content, every further level inserts the one below ten times.
QString fanOut(const QString &content, int levels)
{
    QString blocks = u"0\nBLOCK\n2\nL0\n"_qs + content + u"0\nENDBLK\n"_qs;
    // Each level multiplies the drawing by ten but adds only ten INSERTs to the text: content is
    // drawn 10 times for one level and a million times for six.
    for (int level = 1; level <= levels; ++level) {
        blocks += u"0\nBLOCK\n2\nL"_qs + QString::number(level) + u'\n';
        for (int i = 0; i < 10; ++i)
            blocks += u"0\nINSERT\n2\nL"_qs + QString::number(level - 1) + u"\n10\n"_qs
                      + QString::number(i) + u'\n';
        blocks += u"0\nENDBLK\n"_qs;
    }
    return u"0\nSECTION\n2\nBLOCKS\n"_qs + blocks + u"0\nENDSEC\n"_qs
           + entities(u"0\nINSERT\n2\nL"_qs + QString::number(levels) + u'\n');
}

QString polylineOf(int vertices, double bulge)
{
    QString body = u"0\nLWPOLYLINE\n"_qs;
    // The vertices advance along x while y cycles through 0 to 6. A bulge of 0 gives straight
    // segments, a bulge of 1 half circles.
    for (int i = 0; i < vertices; ++i)
        body += u"10\n"_qs + QString::number(i) + u"\n20\n"_qs + QString::number(i % 7)
                + u"\n42\n"_qs + QString::number(bulge) + u'\n';
    return body;
}

} // namespace

void tst_SvgWriter::outputIsBounded_data()
{
    QTest::addColumn<QString>("dxf");
    QTest::addColumn<int>("bound"); // bytes; 0 and below: that much beyond the whole drawing
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("complete");

    const QString circles = fanOut(u"0\nCIRCLE\n40\n1\n"_qs, 1);
    // A bound of exactly the full length must cut nothing; one byte less, in the next row, costs
    // the last of the ten circles.
    QTest::newRow("fits") << circles << 0 << 10 << true;
    QTest::newRow("stops-before-the-item-that-does-not-fit") << circles << -1 << 9 << false;
    QTest::newRow("nothing-fits") << circles << 100 << 0 << false;
    // One outline alone asks for far more than the bound: it is refused before it is made.
    QTest::newRow("one-huge-outline")
            << entities(u"0\nCIRCLE\n40\n1\n"_qs + polylineOf(5000, 1)) << 100'000 << 1 << false;
}

void tst_SvgWriter::outputIsBounded()
{
    QFETCH(QString, dxf);
    QFETCH(int, bound);
    QFETCH(bool, complete);

    const DxfTree tree = parseString(dxf);
    qsizetype maxBytes = bound;
    // A bound of zero or below is counted from the unlimited output, which is measured first. The
    // item text is ASCII, so its length in characters is its length in bytes. The log is created
    // after this run and thus covers the bounded one.
    if (bound <= 0) {
        const QStringList whole = itemLines(toSVG(tree));
        maxBytes = whole.join(u'\n').size() + bound;
    }
    MessageLog log;
    // Preset to the opposite of the expected value, so the check fails if the call never writes
    // the flag.
    bool whole = !complete;
    const QByteArray svg = toSVGUtf8(tree, 0, maxBytes, &whole);
    QCOMPARE(whole, complete);
    const QStringList items = itemLines(QString::fromUtf8(svg));
    int drawn = 0;
    for (const QString &item : items) {
        drawn += item.isEmpty() ? 0 : 1;
        // An item that does not fit must be left out whole; a line without its closing tag would
        // mean it was cut.
        QVERIFY(item.isEmpty() || item.endsWith(u"</g>"_qs));
    }
    QTEST(drawn, "items");
    // The bound applies to the items and the breaks between them, not to the frame, which must be
    // closed even after an early stop.
    QVERIFY(items.join(u'\n').size() <= maxBytes);
    QVERIFY(svg.endsWith("\n</g>\n</svg>"));
    QCOMPARE(log.lines().filter(u"SVG output stopped"_qs).size(), complete ? 0 : 1);
}

// The hostile drawing that made 224 MB of SVG from 21 KB at four levels and ran out of memory
// at six: a fan-out of ten around a 1,000-vertex outline. It now ends at the bound.
void tst_SvgWriter::fanOutStopsAtBound()
{
    // Six levels ask for a million outlines of 1,000 vertices each, so the writer has to stop
    // while drawing; it cannot build everything and cut afterwards.
    const QString dxf = fanOut(polylineOf(1000, 0), 6);
    QVERIFY(dxf.size() < 30'000);
    MessageLog log;
    bool complete = true;
    const QByteArray svg = toSVGUtf8(parseString(dxf), 0, MaxSvgBytes, &complete);
    QVERIFY(!complete);
    // The extra 1000 bytes leave room for the frame. The lower limit of half shows that drawing
    // went on until space ran short instead of giving up at once.
    QVERIFY(svg.size() <= MaxSvgBytes + 1000);
    QVERIFY(svg.size() > MaxSvgBytes / 2);
    QVERIFY(svg.endsWith("\n</g>\n</svg>"));
    QCOMPARE(log.lines().filter(u"SVG output stopped"_qs).size(), 1);
}

QTEST_GUILESS_MAIN(tst_SvgWriter)
#include "tst_svgwriter.moc"
