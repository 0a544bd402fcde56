/*
 * Checks the expansion of block references (INSERT) into flat lists of placed entity copies, and
 * the step that turns the collected placements into SVG groups and boxes. Small helpers assemble
 * DXF text, parseString makes a tree of it, and denormalize or forEachDenormalized walks that
 * tree. Results are mostly squeezed into one string per drawing, so a single comparison covers
 * kind, order and layer or position together. Tests that expect diagnostics create a MessageLog
 * before the expansion runs and read its lines afterwards. The last two tests skip the parser and
 * pass hand-made transforms and boxes straight to the SVG functions.
 */
#include <dxf/logics.h>

#include "messagelog.h"
#include "treedump.h"

#include <QTest>

#include <cmath>

using namespace dxf;

namespace {

// DXF is a run of line pairs, a group code and then its value. The pieces are joined with nothing
// between them, so body has to consist of whole pairs ending in a newline; otherwise its last
// value would fuse with the 0 that starts ENDSEC.
QString section(const QString &name, const QString &body)
{
    return u"0\nSECTION\n2\n"_qs + name + u'\n' + body + u"0\nENDSEC\n"_qs;
}

// The base pairs must come before the entities: a code belongs to the latest 0 record, so 10 and
// 20 placed after an entity would set that entity's point and not the block's base point.
QString block(const QString &name, const QString &base, const QString &entities)
{
    return u"0\nBLOCK\n2\n"_qs + name + u'\n' + base + entities + u"0\nENDBLK\n"_qs;
}

// The extra pairs go last and so belong to this INSERT, as long as they hold no 0 code of their
// own. Without them the reference sits at the origin, on layer 0, unscaled and unturned.
QString insert(const QString &name, const QString &more = QString())
{
    return u"0\nINSERT\n2\n"_qs + name + u'\n' + more;
}

DxfTree drawing(const QString &blocks, const QString &entities)
{
    return parseString(section(u"BLOCKS"_qs, blocks) + section(u"ENTITIES"_qs, entities));
}

// Gives one "type@layer" word per record in list order, so "5@A 2@0" is a LINE on layer A followed
// by a CIRCLE on layer 0. A missing, extra or reordered record changes the string.
QString kinds(const EntityList &records)
{
    QStringList result;
    for (const EntityPtr &e : records)
        result.append(QString::number(e->type) + u'@' + e->layer);
    return result.join(u' ');
}

// Counts through the callback without keeping the records, which matters for the fan-out test
// where a list could grow to the expansion limit. The callback returns true each time, so it never
// ends the walk itself.
qsizetype countExpanded(const DxfTree &tree)
{
    qsizetype count = 0;
    forEachDenormalized(tree, [&count](EntityPtr) {
        ++count;
        return true;
    });
    return count;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not run as one: it
// fills the table that the slot of the same name then reads, once per row, with QFETCH and QTEST.
class tst_Denormalize : public QObject
{
    Q_OBJECT
private slots:
    void withoutInserts();
    void missingBlock();
    void insertPlacesCopies();
    void nestedTransformsInnermostFirst();
    void nestedInsertInContainingFrame();
    void blockLayersAndColours_data();
    void blockLayersAndColours();
    void arrays_data();
    void arrays();
    void arraysAreBounded_data();
    void arraysAreBounded();
    void blockNamesIgnoreCase();
    void paperSpaceLeftOut();
    void callerStops();
    void basePointShift_data();
    void basePointShift();
    void treeIsNotChanged();
    void selfInsertIsSkipped_data();
    void selfInsertIsSkipped();
    void nestingIsCapped();
    void fanOutIsCapped();
    void blocksBelongToOneDrawing();
    void placement_data();
    void placement();
    void flipX_data();
    void flipX();
};

void tst_Denormalize::withoutInserts()
{
    const DxfTree tree = drawing(QString(), u"0\nLINE\n8\nA\n0\nCIRCLE\n0\nMTEXT\n1\nx\n"_qs);
    const EntityList records = denormalize(tree);
    QCOMPARE(kinds(records), u"5@A 2@0 0@0"_qs); // MTEXT comes out blank
    // The comparison above has already fixed one record per entity in the same order, so index i
    // pairs each result with its source. Differing pointers show that even entities outside blocks
    // are copied.
    for (qsizetype i = 0; i < records.size(); ++i) {
        QVERIFY(records[i].get() != tree.entities[i].get());
        QVERIFY(records[i]->transforms.isEmpty());
    }
}

void tst_Denormalize::missingBlock()
{
    // The log has to exist before denormalize runs, because the message is issued during the
    // expansion. Block A is defined but not inserted, so its ARC must not turn up, and the CIRCLE
    // after the failed INSERT must still come out.
    MessageLog log;
    const EntityList records
            = denormalize(drawing(block(u"A"_qs, QString(), u"0\nARC\n"_qs),
                                  u"0\nLINE\n"_qs + insert(u"Missing"_qs) + u"0\nCIRCLE\n"_qs));
    QCOMPARE(kinds(records), u"5@0 2@0"_qs);
    QCOMPARE(log.lines(),
             QStringList{u"critical: no block found for insert. block: \"Missing\""_qs});
}

void tst_Denormalize::insertPlacesCopies()
{
    // The base point (1, 1) is taken off the circle's centre (2, 1), which leaves (1, 0). The
    // INSERT's own position, scale and rotation are not worked into the coordinates; they travel
    // with the copy as a Transform.
    const DxfTree tree
            = drawing(block(u"B"_qs, u"10\n1\n20\n1\n"_qs, u"0\nCIRCLE\n10\n2\n20\n1\n40\n1\n"_qs),
                      insert(u"B"_qs, u"10\n10\n20\n5\n41\n2\n42\n2\n50\n90\n"_qs));
    const EntityList records = denormalize(tree);
    QCOMPARE(records.size(), 1);
    const auto &circle = static_cast<const Circle &>(*records.first());
    QCOMPARE(circle.type, int(EntityType::Circle));
    QCOMPARE(QPointF(circle.x, circle.y), QPointF(1, 0));
    // The Transform values are x, y, three scales, the extrusion vector and the rotation in
    // degrees. The extra parentheses keep the macro from splitting its arguments at the commas
    // inside the braces.
    QCOMPARE(circle.transforms, (QList<Transform>{Transform{10, 5, 2, 2, 1, 0, 0, 0, 90}}));
    // The block's own record is untouched.
    const auto &original = static_cast<const Circle &>(*tree.blocks.first().entities.first());
    QCOMPARE(QPointF(original.x, original.y), QPointF(2, 1));
}

void tst_Denormalize::nestedTransformsInnermostFirst()
{
    const DxfTree tree
            = drawing(block(u"Inner"_qs, QString(), u"0\nLINE\n"_qs)
                              + block(u"Outer"_qs, QString(), insert(u"Inner"_qs, u"10\n2\n"_qs)),
                      insert(u"Outer"_qs, u"10\n100\n"_qs) + u"0\nPOINT\n"_qs);
    const EntityList records = denormalize(tree);
    QCOMPARE(kinds(records), u"5@0 8@0"_qs);
    const QList<Transform> &transforms = records.first()->transforms;
    QCOMPARE(transforms.size(), 2);
    // Index 0 is the INSERT nearest to the line (x 2, inside Outer) and index 1 the one in
    // ENTITIES (x 100). Code that applies the list must go from front to back.
    QCOMPARE(transforms[0].x, 2.0);
    QCOMPARE(transforms[1].x, 100.0);
    // The POINT follows the INSERT in ENTITIES, so an empty list shows that the placements are
    // dropped again once the block is done.
    QVERIFY(records[1]->transforms.isEmpty());
}

// A nested INSERT's point lies in its block's frame, whose base point goes to the origin like
// that of every other entity of the block; it used to be left where it was.
void tst_Denormalize::nestedInsertInContainingFrame()
{
    const DxfTree tree
            = drawing(block(u"Inner"_qs, u"10\n1\n20\n1\n"_qs, u"0\nLINE\n10\n1\n20\n1\n"_qs)
                              + block(u"Outer"_qs, u"10\n5\n20\n5\n"_qs,
                                      insert(u"Inner"_qs, u"10\n15\n20\n25\n"_qs)),
                      insert(u"Outer"_qs, u"10\n100\n20\n200\n"_qs));
    const EntityList records = denormalize(tree);
    QCOMPARE(records.size(), 1);
    const QList<Transform> &transforms = records.first()->transforms;
    QCOMPARE(transforms.size(), 2);
    // The nested INSERT at (15, 25) minus Outer's base point (5, 5) gives (10, 20). Outer's own
    // INSERT stands outside any block and keeps (100, 200).
    QCOMPARE(QPointF(transforms[0].x, transforms[0].y), QPointF(10, 20));
    QCOMPARE(QPointF(transforms[1].x, transforms[1].y), QPointF(100, 200));
    // The line's start, the inner base point, ends at (110, 220).
    const auto &line = static_cast<const Line &>(*records.first());
    QCOMPARE(QPointF(line.start.x(), line.start.y()), QPointF(0, 0));
}

void tst_Denormalize::blockLayersAndColours_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("entities");
    QTest::addColumn<QString>("expanded"); // kind@layer:colour

    // Puts Outer into ENTITIES with the given fields; Outer in turn holds the INSERT of Inner, so
    // each row that uses it has two levels through which layer and colour can pass.
    const auto outerOn = [](const QString &fields) {
        return insert(u"Outer"_qs, fields);
    };
    // Every copy used to take the layer of the outermost INSERT.
    QTest::newRow("own-layers-kept")
            << u"0\nLINE\n8\nA\n"_qs << u"0\nCIRCLE\n8\nC\n"_qs + insert(u"Inner"_qs, u"8\nD\n"_qs)
            << outerOn(u"8\nB\n"_qs) << u"2@C:256 5@A:256"_qs;
    // Layer 0 resolves against the nearest INSERT: the circle lies directly in Outer and gets B,
    // while the line lies in Inner, whose INSERT is on D. A colour of 256 is what a record has
    // when code 62 is absent.
    QTest::newRow("layer-0-takes-the-insert's")
            << u"0\nLINE\n"_qs << u"0\nCIRCLE\n"_qs + insert(u"Inner"_qs, u"8\nD\n"_qs)
            << outerOn(u"8\nB\n"_qs) << u"2@B:256 5@D:256"_qs;
    QTest::newRow("layer-0-through-two-levels") << u"0\nLINE\n8\n0\n"_qs << insert(u"Inner"_qs)
                                                << outerOn(u"8\nB\n"_qs) << u"5@B:256"_qs;
    // BYBLOCK (0) used to draw black whatever the INSERT's colour.
    QTest::newRow("byblock-takes-the-insert's")
            << u"0\nLINE\n62\n0\n0\nARC\n62\n5\n"_qs << insert(u"Inner"_qs, u"62\n0\n"_qs)
            << outerOn(u"62\n1\n"_qs) << u"5@0:1 1@0:5"_qs;
    // The colour passes through two steps. The line asks its INSERT, that INSERT is BYLAYER on
    // layer 0, layer 0 becomes B from the outer INSERT, and the table gives B colour 3. The line
    // still keeps its own layer A.
    QTest::newRow("byblock-under-insert-by-layer")
            << u"0\nLINE\n8\nA\n62\n0\n"_qs << insert(u"Inner"_qs) << outerOn(u"8\nB\n"_qs)
            << u"5@A:3"_qs;
    // DXF marks a layer that is switched off by a negative colour number. The inherited colour is
    // its absolute value, so -4 in the table becomes 4.
    QTest::newRow("byblock-under-insert-on-layer-off")
            << u"0\nLINE\n8\nA\n62\n0\n"_qs << insert(u"Inner"_qs) << outerOn(u"8\nOff\n"_qs)
            << u"5@A:4"_qs;
    // With no INSERT around it there is nothing to inherit from, so BYBLOCK stays 0.
    QTest::newRow("byblock-outside-blocks-kept")
            << QString() << QString() << u"0\nLINE\n62\n0\n"_qs << u"5@0:0"_qs;
}

void tst_Denormalize::blockLayersAndColours()
{
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    QFETCH(QString, entities);

    // Supplies the two layers whose colours the BYBLOCK rows look up: B with 3 and Off with -4.
    // Layers A, C and D are used without a table entry, which is enough where the colour does not
    // depend on them.
    const QString layerTable = u"0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
                               "0\nLAYER\n2\nB\n62\n3\n0\nLAYER\n2\nOff\n62\n-4\n"
                               "0\nENDTAB\n0\nENDSEC\n"_qs;
    MessageLog log; // the header row of the layer table
    const DxfTree tree
            = parseString(layerTable
                          + section(u"BLOCKS"_qs, block(u"Inner"_qs, QString(), inner)
                                                          + block(u"Outer"_qs, QString(), outer))
                          + section(u"ENTITIES"_qs, entities));
    QStringList result;
    for (const EntityPtr &e : denormalize(tree))
        result.append(QString::number(e->type) + u'@' + e->layer + u':'
                      + QString::number(e->colorNumber));
    QTEST(result.join(u' '), "expanded");
}

void tst_Denormalize::arrays_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("places"); // x,y of each copy's placement

    // Used to place the block once whatever the counts.
    QTest::newRow("three-columns-two-rows") << u"10\n1\n20\n2\n70\n3\n71\n2\n44\n10\n45\n5\n"_qs
                                            << u"1,2 11,2 21,2 1,7 11,7 21,7"_qs;
    // The offsets are turned by the INSERT's 90 degrees: a column step of (10, 0) becomes (0, 10)
    // and a row step of (0, 5) becomes (-5, 0). The order stays columns first, then rows.
    QTest::newRow("spacing-along-turned-axes")
            << u"70\n2\n71\n2\n44\n10\n45\n5\n50\n90\n"_qs << u"0,0 0,10 -5,0 -5,10"_qs;
    // A scale of 3 enlarges the block's content but not the grid, so the second column is at 10
    // and not at 30.
    QTest::newRow("spacing-not-scaled") << u"70\n2\n44\n10\n41\n3\n42\n3\n"_qs << u"0,0 10,0"_qs;
    // Counts of 0 and -4 are both taken as 1. The spacing is given as well, to show that it has no
    // effect on a single copy.
    QTest::newRow("counts-below-one-place-once")
            << u"70\n0\n71\n-4\n44\n10\n45\n10\n"_qs << u"0,0"_qs;
    QTest::newRow("negative-spacing") << u"71\n3\n45\n-2\n"_qs << u"0,0 0,-2 0,-4"_qs;
}

void tst_Denormalize::arrays()
{
    QFETCH(QString, fields);

    const EntityList records = denormalize(
            drawing(block(u"B"_qs, QString(), u"0\nLINE\n"_qs), insert(u"B"_qs, fields)));
    QStringList places;
    for (const EntityPtr &e : records) {
        // Each array cell yields a copy with one transform of its own; the cell's offset is merged
        // into that transform's x and y rather than added as a second entry.
        QCOMPARE(e->transforms.size(), 1);
        // A quarter turn leaves residues near 1e-16 from the cosine of 90 degrees. Rounding to
        // nine decimals turns them into 0, so the text can match exactly.
        const Transform &t = e->transforms.first();
        places.append(QString::number(std::round(t.x * 1e9) / 1e9) + u','
                      + QString::number(std::round(t.y * 1e9) / 1e9));
    }
    QTEST(places.join(u' '), "places");
}

// Rows and columns of an empty block, or of a huge one, cost their count of steps: both are
// bounded by the expansion's limit, not by the counts in the file.
void tst_Denormalize::arraysAreBounded_data()
{
    QTest::addColumn<QString>("blockContent");

    // Nothing reaches the callback here, so a limit that counted just delivered records would
    // never trigger. The steps through the cells have to count too.
    QTest::newRow("empty-block") << QString();
    QTest::newRow("one-line") << u"0\nLINE\n"_qs;
}

void tst_Denormalize::arraysAreBounded()
{
    QFETCH(QString, blockContent);

    MessageLog log;
    qsizetype count = 0;
    // Both counts are the largest 32-bit signed value, about 4.6e18 cells together, so the walk
    // can finish only by being stopped. A false result reports that the limit was reached.
    const bool complete
            = forEachDenormalized(drawing(block(u"B"_qs, QString(), blockContent),
                                          insert(u"B"_qs, u"70\n2147483647\n71\n2147483647\n"_qs)),
                                  [&count](EntityPtr) {
                                      ++count;
                                      return true;
                                  });
    QVERIFY(!complete);
    QVERIFY(count <= MaxExpandedRecords);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"critical: block expansion stopped after"_qs));
}

// A block name is one name whatever its case, as in every DXF program.
void tst_Denormalize::blockNamesIgnoreCase()
{
    const EntityList records
            = denormalize(drawing(block(u"Bolt"_qs, QString(), u"0\nLINE\n"_qs)
                                          + block(u"Plate"_qs, QString(), insert(u"BOLT"_qs)),
                                  insert(u"bolt"_qs) + insert(u"PLATE"_qs)));
    // One line comes from Bolt through "bolt", the other from Plate, which itself asks for "BOLT".
    QCOMPARE(kinds(records), u"5@0 5@0"_qs);

    // A cycle is found whatever the case of the names on the way.
    MessageLog log;
    QCOMPARE(kinds(denormalize(drawing(block(u"A"_qs, QString(), u"0\nLINE\n"_qs + insert(u"a"_qs)),
                                       insert(u"A"_qs)))),
             u"5@0"_qs);
    QCOMPARE(log.lines().size(), 1);
}

// The ENTITIES section holds the paper-space layouts' entities too, marked with code 67; they
// used to be drawn into the model.
void tst_Denormalize::paperSpaceLeftOut()
{
    // Four cases in one drawing: the flagged LINE and the flagged INSERT vanish, code 67 with
    // value 0 keeps the ARC, and the flagged CIRCLE survives because it is reached through the
    // unflagged INSERT.
    const EntityList records = denormalize(
            drawing(block(u"B"_qs, QString(), u"0\nCIRCLE\n67\n1\n"_qs),
                    u"0\nLINE\n67\n1\n0\nARC\n67\n0\n"_qs + insert(u"B"_qs, u"67\n1\n"_qs)
                            + insert(u"B"_qs) + u"0\nPOINT\n"_qs));
    // Inside a block the flag means nothing: the block is where its INSERT is.
    QCOMPARE(kinds(records), u"1@0 2@0 8@0"_qs);
}

// A callback that returns false ends the expansion at once.
void tst_Denormalize::callerStops()
{
    qsizetype count = 0;
    // The first call returns 1 < 2, true, and the second 2 < 2, false, so the third LINE is never
    // delivered.
    const bool complete = forEachDenormalized(drawing(QString(), u"0\nLINE\n0\nLINE\n0\nLINE\n"_qs),
                                              [&count](EntityPtr) { return ++count < 2; });
    QCOMPARE(count, 2);
    QVERIFY(complete); // no limit was reached
}

void tst_Denormalize::basePointShift_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("shifted");

    // The base point is (0.1, 0.2, 9) in all rows. Thus 3 becomes 2.9 and 4 becomes 3.8, while z
    // stays 5: the shift leaves heights alone, although the base point has one.
    QTest::newRow("arc") << u"0\nARC\n10\n3\n20\n4\n30\n5\n"_qs << u"2.9 3.8 5"_qs;
    QTest::newRow("circle") << u"0\nCIRCLE\n10\n3\n20\n4\n"_qs << u"2.9 3.8 0"_qs;
    QTest::newRow("ellipse") << u"0\nELLIPSE\n10\n3\n20\n4\n11\n1\n"_qs << u"2.9 3.8 0"_qs;
    QTest::newRow("line") << u"0\nLINE\n10\n1\n20\n1\n30\n7\n11\n3\n21\n4\n"_qs
                          << u"0.9 0.8 7; 2.9 3.8 0"_qs;
    QTest::newRow("lwpolyline") << u"0\nLWPOLYLINE\n10\n1\n20\n1\n10\n3\n20\n4\n"_qs
                                << u"0.9 0.8; 2.9 3.8"_qs;
    QTest::newRow("polyline") << u"0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n1\n30\n7\n0\nSEQEND\n"_qs
                              << u"0.9 0.8 7"_qs;
    QTest::newRow("spline") << u"0\nSPLINE\n10\n1\n20\n1\n30\n7\n"_qs << u"0.9 0.8 7"_qs;
    // A POINT is the one kind in this table that keeps its coordinates. A change that shifts it as
    // well has to alter this row knowingly.
    QTest::newRow("point-not-shifted") << u"0\nPOINT\n10\n3\n20\n4\n"_qs << u"3 4"_qs;
}

void tst_Denormalize::basePointShift()
{
    QFETCH(QString, entity);
    QFETCH(QString, shifted);

    const EntityList records = denormalize(
            drawing(block(u"B"_qs, u"10\n0.1\n20\n0.2\n30\n9\n"_qs, entity), insert(u"B"_qs)));
    QCOMPARE(records.size(), 1);
    const Entity &e = *records.first();
    // QString::number prints six significant digits, which hides the tiny error left by a base
    // point read in single precision: 3 minus the float nearest 0.1 still prints as 2.9.
    QString read;
    // Single-precision fields are compared as the float results of the shift.
    auto f = [](float v) {
        return QString::number(v);
    };
    auto d = [](double v) {
        return QString::number(v);
    };
    switch (e.entityType()) {
    case EntityType::Arc: {
        const auto &a = static_cast<const Arc &>(e);
        read = d(a.x) + u' ' + d(a.y) + u' ' + d(a.z);
        break;
    }
    case EntityType::Circle: {
        const auto &c = static_cast<const Circle &>(e);
        read = d(c.x) + u' ' + d(c.y) + u' ' + d(c.z);
        break;
    }
    case EntityType::Ellipse: {
        const auto &l = static_cast<const Ellipse &>(e);
        read = d(l.x) + u' ' + d(l.y) + u' ' + d(l.z);
        break;
    }
    case EntityType::Line: {
        const auto &l = static_cast<const Line &>(e);
        read = f(l.start.x()) + u' ' + f(l.start.y()) + u' ' + f(l.start.z()) + u"; "_qs
               + f(l.end.x()) + u' ' + f(l.end.y()) + u' ' + f(l.end.z());
        // Spells out the precision of each step: the base value is a float, the subtraction is
        // done in double, and the result is stored as a float again.
        QCOMPARE(l.start.x(), float(1.0 - double(0.1f)));
        break;
    }
    case EntityType::LWPolyline:
    case EntityType::Polyline: {
        QStringList parts;
        // Both polyline kinds are read through the same vertices member, but z is printed just for
        // POLYLINE, whose vertices each carry a height.
        for (const Vertex &v : static_cast<const LWPolyline &>(e).vertices)
            parts.append(d(v.x) + u' ' + d(v.y)
                         + (e.entityType() == EntityType::Polyline ? u' ' + d(v.z) : QString()));
        read = parts.join(u"; "_qs);
        break;
    }
    case EntityType::Spline: {
        const QVector3D p = static_cast<const Spline &>(e).controlPoints.first();
        read = f(p.x()) + u' ' + f(p.y()) + u' ' + f(p.z());
        break;
    }
    case EntityType::Point: {
        const auto &p = static_cast<const Point &>(e);
        read = d(p.x) + u' ' + d(p.y);
        break;
    }
    default:
        QFAIL("unexpected kind");
    }
    QCOMPARE(read, shifted);
}

void tst_Denormalize::treeIsNotChanged()
{
    const DxfTree tree
            = drawing(block(u"B"_qs, u"10\n5\n"_qs, u"0\nLWPOLYLINE\n8\nA\n10\n1\n20\n1\n"_qs),
                      insert(u"B"_qs, u"8\nX\n41\n3\n"_qs) + u"0\nLINE\n"_qs);
    // The dump is text, so it cannot change along with the records, which the tree holds by
    // pointer. The base point, the layer X and the scale give the expansion something it could
    // wrongly write back into the block.
    const QStringList before = dumps::tree(tree);
    const EntityList first = denormalize(tree);
    const EntityList second = denormalize(tree);
    QCOMPARE(dumps::tree(tree), before);
    QCOMPARE(dumps::entities(first), dumps::entities(second));
}

void tst_Denormalize::selfInsertIsSkipped_data()
{
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<QString>("expanded");

    const QString line = u"0\nLINE\n8\nL\n"_qs;
    QTest::newRow("direct") << block(u"A"_qs, QString(), line + insert(u"A"_qs)) << u"5@L"_qs;
    // A is still open when B asks for it again, so that INSERT is dropped and the rest of B is
    // kept. The circle has layer 0, as has B's INSERT, so T comes down from the INSERT in
    // ENTITIES; the line keeps its own L.
    QTest::newRow("through-another")
            << block(u"A"_qs, QString(), line + insert(u"B"_qs))
                       + block(u"B"_qs, QString(), u"0\nCIRCLE\n"_qs + insert(u"A"_qs))
            << u"5@L 2@T"_qs;
    // The same block twice side by side is no cycle.
    QTest::newRow("siblings-not-cycles")
            << block(u"A"_qs, QString(), insert(u"B"_qs) + insert(u"B"_qs))
                       + block(u"B"_qs, QString(), line)
            << u"5@L 5@L"_qs;
}

// Used to recurse without end and overflow the stack.
void tst_Denormalize::selfInsertIsSkipped()
{
    QFETCH(QString, blocks);

    MessageLog log;
    const EntityList records = denormalize(drawing(blocks, insert(u"A"_qs, u"8\nT\n"_qs)));
    QTEST(kinds(records), "expanded");
    // The loop checks the kind of message and not the number, so it also serves the siblings row,
    // where no message is needed.
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(u"critical: skipping insert of a block into itself"_qs),
                 qPrintable(line));
}

void tst_Denormalize::nestingIsCapped()
{
    // B0 inserts B1, which inserts B2, ... each also drawing one line.
    QString blocks;
    // The chain is longer than the limit, and its last block is defined too, so the nesting rule
    // alone can end the walk and no missing-block message interferes.
    const int chain = MaxInsertNesting + 10;
    for (int i = 0; i < chain; ++i)
        blocks += block(u"B"_qs + QString::number(i), QString(),
                        u"0\nLINE\n"_qs + insert(u"B"_qs + QString::number(i + 1)));
    blocks += block(u"B"_qs + QString::number(chain), QString(), u"0\nLINE\n"_qs);

    MessageLog log;
    const EntityList records = denormalize(drawing(blocks, insert(u"B0"_qs)));
    // Each level adds one line and one transform. With a limit of 3, B0, B1 and B2 would give
    // lines with 1, 2 and 3 transforms, and the INSERT of B3 would be refused with the single
    // message.
    QCOMPARE(records.size(), MaxInsertNesting);
    QCOMPARE(records.last()->transforms.size(), MaxInsertNesting);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"critical: skipping insert nested deeper than"_qs));
}

// Ten levels of ten inserts each would ask for ten billion lines.
void tst_Denormalize::fanOutIsCapped()
{
    QString blocks = block(u"L0"_qs, QString(), u"0\nLINE\n"_qs);
    // L1 holds ten references to L0 and so stands for 10 lines, L2 for 100, and L10 for 10 to the
    // power of 10. Nesting is just eleven blocks deep, so it is the total that has to stop this
    // drawing.
    for (int level = 1; level <= 10; ++level) {
        QString inserts;
        for (int i = 0; i < 10; ++i)
            inserts += insert(u"L"_qs + QString::number(level - 1));
        blocks += block(u"L"_qs + QString::number(level), QString(), inserts);
    }
    MessageLog log;
    const qsizetype expanded = countExpanded(drawing(blocks, insert(u"L10"_qs)));
    QVERIFY(expanded > 0);
    QVERIFY(expanded <= MaxExpandedRecords);
    // One message for the whole expansion: after the limit is hit, the levels still open must end
    // without reporting it again.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"critical: block expansion stopped after"_qs));
}

// The blocks of one drawing used to stay in a process-wide table and be found by the next.
void tst_Denormalize::blocksBelongToOneDrawing()
{
    // Expands a drawing that does define B. The second drawing then asks for the same name without
    // defining it, and has to get nothing but the missing-block message.
    QCOMPARE(denormalize(drawing(block(u"B"_qs, QString(), u"0\nLINE\n"_qs), insert(u"B"_qs)))
                     .size(),
             1);
    MessageLog log;
    QCOMPARE(denormalize(drawing(QString(), insert(u"B"_qs))).size(), 0);
    QCOMPARE(log.lines().size(), 1);
}

void tst_Denormalize::placement_data()
{
    QTest::addColumn<QList<Transform>>("transforms");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QRectF>("placedBox");
    QTest::addColumn<bool>("valid");

    const QString e = u"<circle />"_qs;
    QTest::newRow("no-transforms")
            << QList<Transform>() << QRectF(1, 2, 3, 4) << e << QRectF(1, 2, 3, 4) << true;
    // The matrix maps (x, y) to (10 - 2y, 5 + 2x). The unit square's corner (1, 1) lands on (8,
    // 7), so the placed box spans 8 to 10 and 5 to 7.
    QTest::newRow("scale-and-quarter-turn")
            << QList<Transform>{Transform{10, 5, 2, 2, 1, 0, 0, 0, 90}} << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(0.0000000 2.0000000 -2.0000000 0.0000000 10.0000000 "
               "5.0000000)\"><circle /></g>"_qs
            << QRectF(8, 5, 2, 2) << true;
    // An extrusion z of -1 mirrors x together with the insertion point: the offset 10 becomes -10,
    // and the range 0 to 1 becomes -11 to -10.
    QTest::newRow("mirrored-insert")
            << QList<Transform>{Transform{10, 5, 1, 1, 1, 0, 0, -1, 0}} << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(-1.0000000 0.0000000 0.0000000 1.0000000 -10.0000000 "
               "5.0000000)\"><circle /></g>"_qs
            << QRectF(-11, 5, 1, 1) << true;
    // The list is innermost first while SVG nests outermost first, so the last transform, with y
    // 2, has to become the outer group.
    QTest::newRow("outermost-group-first")
            << QList<Transform>{Transform{1, 0, 1, 1, 1, 0, 0, 0, 0},
                                Transform{0, 2, 1, 1, 1, 0, 0, 0, 0}}
            << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 0.0000000 "
               "2.0000000)\"><g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 "
               "1.0000000 0.0000000)\"><circle /></g></g>"_qs
            << QRectF(1, 2, 1, 1) << true;
    // The element is still wrapped in its group, but a box without width and height stays invalid
    // after placement instead of becoming a point at (13, 8).
    QTest::newRow("zero-size-box-invalid")
            << QList<Transform>{Transform{10, 5, 1, 1, 1, 0, 0, 0, 0}} << QRectF(3, 3, 0, 0)
            << u"<g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 10.0000000 "
               "5.0000000)\"><circle /></g>"_qs
            << QRectF() << false;
}

void tst_Denormalize::placement()
{
    QFETCH(QList<Transform>, transforms);
    QFETCH(QRectF, box);

    // Grows the box from two opposite corners. For QRectF the bottom right is x + width and y +
    // height, so (1, 2, 3, 4) runs to (4, 6).
    BoundingBox in;
    in.expandByPoint(box.topLeft());
    in.expandByPoint(box.bottomRight());
    const BoundsAndElement placed
            = transformBoundingBoxAndElement(in, u"<circle />"_qs, transforms);
    QTEST(placed.element, "element");
    QFETCH(QRectF, placedBox);
    QCOMPARE(QRectF(placed.box.x, placed.box.y, placed.box.width, placed.box.height), placedBox);
    QTEST(placed.box.valid, "valid");
}

void tst_Denormalize::flipX_data()
{
    QTest::addColumn<double>("extrusionZ");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QRectF>("box");

    // Mirroring swaps the ends: x from 1 to 4 becomes -4 to -1, so the box starts at -4 and keeps
    // its width of 3.
    QTest::newRow("minus-one-mirrors")
            << -1.0 << u"<g transform=\"matrix(-1 0 0 1 0 0)\"><circle /></g>"_qs
            << QRectF(-4, 2, 3, 4);
    // A negative extrusion z alone is not enough to mirror; -0.5 leaves both the element and the
    // box as they are.
    QTest::newRow("minus-half-kept") << -0.5 << u"<circle />"_qs << QRectF(1, 2, 3, 4);
    QTest::newRow("plus-one-kept") << 1.0 << u"<circle />"_qs << QRectF(1, 2, 3, 4);
}

void tst_Denormalize::flipX()
{
    QFETCH(double, extrusionZ);

    Circle c;
    c.extrusionZ = extrusionZ;
    BoundingBox in;
    in.expandByPoint(QPointF(1, 2));
    in.expandByPoint(QPointF(4, 6));
    const BoundsAndElement flipped = addFlipXIfApplicable(&c, in, u"<circle />"_qs);
    QTEST(flipped.element, "element");
    QFETCH(QRectF, box);
    QCOMPARE(QRectF(flipped.box.x, flipped.box.y, flipped.box.width, flipped.box.height), box);
    QVERIFY(flipped.box.valid);
}

// Supplies a main() without a GUI application, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Denormalize)
#include "tst_denormalize.moc"
