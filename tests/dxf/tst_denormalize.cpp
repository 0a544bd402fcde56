#include <dxf/logics.h>

#include "messagelog.h"
#include "treedump.h"

#include <QTest>

using namespace dxf;

namespace {

QString section(const QString &name, const QString &body)
{
    return u"0\nSECTION\n2\n"_qs + name + u'\n' + body + u"0\nENDSEC\n"_qs;
}

QString block(const QString &name, const QString &base, const QString &entities)
{
    return u"0\nBLOCK\n2\n"_qs + name + u'\n' + base + entities + u"0\nENDBLK\n"_qs;
}

QString insert(const QString &name, const QString &more = QString())
{
    return u"0\nINSERT\n2\n"_qs + name + u'\n' + more;
}

DxfTree drawing(const QString &blocks, const QString &entities)
{
    return parseString(section(u"BLOCKS"_qs, blocks) + section(u"ENTITIES"_qs, entities));
}

QString kinds(const EntityList &records)
{
    QStringList result;
    for (const EntityPtr &e : records)
        result.append(QString::number(e->type) + u'@' + e->layer);
    return result.join(u' ');
}

qsizetype countExpanded(const DxfTree &tree)
{
    qsizetype count = 0;
    forEachDenormalized(tree, [&count](EntityPtr) { ++count; });
    return count;
}

} // namespace

class tst_Denormalize : public QObject
{
    Q_OBJECT
private slots:
    void withoutInserts();
    void missingBlock();
    void insertPlacesCopies();
    void nestedTransformsInnermostFirst();
    void layerOfOutermostInsert();
    void arrayPlacesOnce();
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
    for (qsizetype i = 0; i < records.size(); ++i) {
        QVERIFY(records[i].get() != tree.entities[i].get());
        QVERIFY(records[i]->transforms.isEmpty());
    }
}

void tst_Denormalize::missingBlock()
{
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
    const DxfTree tree
            = drawing(block(u"B"_qs, u"10\n1\n20\n1\n"_qs, u"0\nCIRCLE\n10\n2\n20\n1\n40\n1\n"_qs),
                      insert(u"B"_qs, u"10\n10\n20\n5\n41\n2\n42\n2\n50\n90\n"_qs));
    const EntityList records = denormalize(tree);
    QCOMPARE(records.size(), 1);
    const auto &circle = static_cast<const Circle &>(*records.first());
    QCOMPARE(circle.type, int(EntityType::Circle));
    QCOMPARE(QPointF(circle.x, circle.y), QPointF(1, 0));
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
    QCOMPARE(transforms[0].x, 2.0);
    QCOMPARE(transforms[1].x, 100.0);
    QVERIFY(records[1]->transforms.isEmpty());
}

void tst_Denormalize::layerOfOutermostInsert()
{
    const DxfTree tree
            = drawing(block(u"Inner"_qs, QString(), u"0\nLINE\n8\nA\n"_qs)
                              + block(u"Outer"_qs, QString(),
                                      u"0\nCIRCLE\n8\nC\n"_qs + insert(u"Inner"_qs, u"8\nD\n"_qs)),
                      insert(u"Outer"_qs, u"8\nB\n"_qs));
    QCOMPARE(kinds(denormalize(tree)), u"2@B 5@B"_qs);
}

void tst_Denormalize::arrayPlacesOnce()
{
    const DxfTree tree = drawing(block(u"B"_qs, QString(), u"0\nLINE\n"_qs),
                                 insert(u"B"_qs, u"70\n3\n71\n2\n44\n10\n45\n10\n"_qs));
    QCOMPARE(denormalize(tree).size(), 1);
}

void tst_Denormalize::basePointShift_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("shifted");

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
        QCOMPARE(l.start.x(), float(1.0 - double(0.1f)));
        break;
    }
    case EntityType::LWPolyline:
    case EntityType::Polyline: {
        QStringList parts;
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
    QTest::newRow("direct") << block(u"A"_qs, QString(), line + insert(u"A"_qs)) << u"5@T"_qs;
    QTest::newRow("through-another")
            << block(u"A"_qs, QString(), line + insert(u"B"_qs))
                       + block(u"B"_qs, QString(), u"0\nCIRCLE\n"_qs + insert(u"A"_qs))
            << u"5@T 2@T"_qs;
    // The same block twice side by side is no cycle.
    QTest::newRow("siblings-not-cycles")
            << block(u"A"_qs, QString(), insert(u"B"_qs) + insert(u"B"_qs))
                       + block(u"B"_qs, QString(), line)
            << u"5@T 5@T"_qs;
}

// Used to recurse without end and overflow the stack.
void tst_Denormalize::selfInsertIsSkipped()
{
    QFETCH(QString, blocks);

    MessageLog log;
    const EntityList records = denormalize(drawing(blocks, insert(u"A"_qs, u"8\nT\n"_qs)));
    QTEST(kinds(records), "expanded");
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(u"critical: skipping insert of a block into itself"_qs),
                 qPrintable(line));
}

void tst_Denormalize::nestingIsCapped()
{
    // B0 inserts B1, which inserts B2, ... each also drawing one line.
    QString blocks;
    const int chain = MaxInsertNesting + 10;
    for (int i = 0; i < chain; ++i)
        blocks += block(u"B"_qs + QString::number(i), QString(),
                        u"0\nLINE\n"_qs + insert(u"B"_qs + QString::number(i + 1)));
    blocks += block(u"B"_qs + QString::number(chain), QString(), u"0\nLINE\n"_qs);

    MessageLog log;
    const EntityList records = denormalize(drawing(blocks, insert(u"B0"_qs)));
    QCOMPARE(records.size(), MaxInsertNesting);
    QCOMPARE(records.last()->transforms.size(), MaxInsertNesting);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"critical: skipping insert nested deeper than"_qs));
}

// Ten levels of ten inserts each would ask for ten billion lines.
void tst_Denormalize::fanOutIsCapped()
{
    QString blocks = block(u"L0"_qs, QString(), u"0\nLINE\n"_qs);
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
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"critical: block expansion stopped after"_qs));
}

// The blocks of one drawing used to stay in a process-wide table and be found by the next.
void tst_Denormalize::blocksBelongToOneDrawing()
{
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
    QTest::newRow("scale-and-quarter-turn")
            << QList<Transform>{Transform{10, 5, 2, 2, 1, 0, 0, 0, 90}} << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(0.0000000 2.0000000 -2.0000000 0.0000000 10.0000000 "
               "5.0000000)\"><circle /></g>"_qs
            << QRectF(8, 5, 2, 2) << true;
    QTest::newRow("mirrored-insert")
            << QList<Transform>{Transform{10, 5, 1, 1, 1, 0, 0, -1, 0}} << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(-1.0000000 0.0000000 0.0000000 1.0000000 -10.0000000 "
               "5.0000000)\"><circle /></g>"_qs
            << QRectF(-11, 5, 1, 1) << true;
    QTest::newRow("outermost-group-first")
            << QList<Transform>{Transform{1, 0, 1, 1, 1, 0, 0, 0, 0},
                                Transform{0, 2, 1, 1, 1, 0, 0, 0, 0}}
            << QRectF(0, 0, 1, 1)
            << u"<g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 0.0000000 "
               "2.0000000)\"><g transform=\"matrix(1.0000000 0.0000000 0.0000000 1.0000000 "
               "1.0000000 0.0000000)\"><circle /></g></g>"_qs
            << QRectF(1, 2, 1, 1) << true;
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

    QTest::newRow("minus-one-mirrors")
            << -1.0 << u"<g transform=\"matrix(-1 0 0 1 0 0)\"><circle /></g>"_qs
            << QRectF(-4, 2, 3, 4);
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

QTEST_GUILESS_MAIN(tst_Denormalize)
#include "tst_denormalize.moc"
