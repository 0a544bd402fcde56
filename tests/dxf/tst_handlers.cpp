/*
 * Feeds short DXF bodies, written as text with a code line followed by a value line, to the
 * header, tables, layer, style, blocks and entities handlers and compares what comes back. The
 * table-driven tests take their rows from the slot with the same name plus _data. Nested results
 * are flattened to strings by kinds and describe, so that one expected string covers order, names
 * and vertex counts at once. Where a row also lists messages, a MessageLog is alive during the
 * handler call and its lines must match the list exactly, in order.
 */
#include <dxf/handlers.h>

#include "guitypes.h"
#include "messagelog.h"
#include "treedump.h"

#include <QTest>

using namespace dxf;

namespace {

// Expected messages are compared as whole lines, so the severity prefix and the punctuation count.
const QString ltypeWarning = u"warning: LTYPE in tables not supported"_qs;
const QString rowWarning = u"warning: table row without name:"_qs;
const QString vertexCritical = u"critical: ignoring invalid VERTEX entity"_qs;

// Kinds of a record list, a polyline with its vertex count: "Polyline[3] Line".
QString kinds(const EntityList &records)
{
    QStringList result;
    for (const EntityPtr &e : records) {
        // The casts below are unchecked: a case may cast only to the struct its entityType stands
        // for.
        switch (e->entityType()) {
        case EntityType::Line:
            result.append(u"Line"_qs);
            break;
        case EntityType::Circle:
            result.append(u"Circle"_qs);
            break;
        case EntityType::Arc:
            result.append(u"Arc"_qs);
            break;
        case EntityType::Insert:
            result.append(u"Insert:"_qs + static_cast<const Insert &>(*e).block);
            break;
        case EntityType::Polyline:
            result.append(QStringLiteral("Polyline[%1]")
                                  .arg(static_cast<const Polyline &>(*e).vertices.size()));
            break;
        case EntityType::LWPolyline:
            result.append(QStringLiteral("LWPolyline[%1]")
                                  .arg(static_cast<const LWPolyline &>(*e).vertices.size()));
            break;
        // A kind without a case shows as its type number. The every-kind row relies on this, for
        // example 8 for POINT and 3 for ELLIPSE, so a new case here changes that row's expected
        // text.
        default:
            result.append(QString::number(e->type));
            break;
        }
    }
    return result.join(u' ');
}

// "name@x,y,z<xref>: kinds" per block.
QStringList describe(const QList<Block> &blocks)
{
    QStringList result;
    for (const Block &b : blocks) {
        // Chained arg calls fill the lowest marker still left, so a block name must not itself
        // contain one such as %2.
        QString line = QStringLiteral("%1@%2,%3,%4").arg(b.name).arg(b.x).arg(b.y).arg(b.z);
        if (!b.xrefPath.isEmpty())
            line += u'<' + b.xrefPath + u'>';
        // The separator is written even when a block has no entities, which is why such expected
        // strings end in a colon and a space.
        result.append(line + u": "_qs + kinds(b.entities));
    }
    return result;
}

// QMap iterates in key order, so the result is sorted by layer name whatever the order of the
// rows. It prints the key, not the layer's own name; tables() checks that the two agree.
QStringList describe(const QMap<QString, Layer> &layers)
{
    QStringList result;
    for (auto it = layers.cbegin(); it != layers.cend(); ++it)
        result.append(QStringLiteral("%1=%2").arg(it.key()).arg(it->colorNumber));
    return result;
}

// The pairs between the table's name and its first row are themselves taken as a row, one without
// a name. That is why a LAYER or STYLE table built here brings one row warning even if its rows
// are fine.
QString table(const QString &name, const QString &rows)
{
    return u"0\nTABLE\n2\n"_qs + name + u"\n5\n2\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"_qs + rows
           + u"0\nENDTAB\n"_qs;
}

// The rows share one handle, 10, since layers are told apart by name alone.
QString layerRow(const QString &name, int colour)
{
    return u"0\nLAYER\n5\n10\n100\nAcDbLayerTableRecord\n2\n"_qs + name + u"\n70\n0\n62\n"_qs
           + QString::number(colour) + u"\n6\nCONTINUOUS\n"_qs;
}

} // namespace

// Qt Test finds the slots through the meta-object and runs them in the order declared, matching a
// test with its _data slot by name. Renaming one of a pair means renaming the other.
class tst_Handlers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails.
    void initTestCase();
    void header_data();
    void header();
    void tables_data();
    void tables();
    void layerRowFields();
    void styleRowFields();
    void blocks_data();
    void blocks();
    void entities_data();
    void entities();
    void polylineCollectsVerticesInOrder();
};

void tst_Handlers::initTestCase()
{
    // The header rows hold QVector3D, a Qt Gui type, while the program is started without a GUI
    // application.
    QVERIFY(guiTypesRegistered());
}

void tst_Handlers::header_data()
{
    // The values streamed into a row must follow the order and the exact types of these columns,
    // as Qt Test checks the types at run time.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QVector3D>("extMin");
    QTest::addColumn<QVector3D>("extMax");
    QTest::addColumn<int>("measurement");
    QTest::addColumn<int>("insUnits");

    // A default QVector3D is (0, 0, 0), which is also what the header keeps for an extent that is
    // not given.
    const QVector3D zero;
    QTest::newRow("units-and-measurement")
            << u"9\n$INSUNITS\n70\n4\n9\n$MEASUREMENT\n70\n1\n"_qs << zero << zero << 1 << 4;
    QTest::newRow("extmin-without-extmax")
            << u"9\n$EXTMIN\n10\n1\n20\n2\n30\n0\n"_qs << QVector3D(1, 2, 0) << zero << 0 << 0;
    QTest::newRow("both-extents")
            << u"9\n$EXTMIN\n10\n-5\n20\n-2.5\n30\n0\n9\n$EXTMAX\n10\n120\n20\n80\n30\n1\n"_qs
            << QVector3D(-5, -2.5, 0) << QVector3D(120, 80, 1) << 0 << 0;
    // Without its 30 $EXTMIN stays current: the 10 and 20 of $LIMMAX overwrite it.
    QTest::newRow("extmin-without-z-stays-current")
            << u"9\n$EXTMIN\n10\n1\n20\n2\n9\n$LIMMAX\n10\n420\n20\n297\n9\n$INSUNITS\n70\n4\n"_qs
            << QVector3D(420, 297, 0) << zero << 0 << 4;
    // The closing 70 and 10 pairs come after $HANDSEED, which is not read, so they must not land
    // in any field.
    QTest::newRow("other-variables-ignored")
            << u"9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1252\n9\n$HANDSEED\n5\nFFFF\n"_qs
               u"70\n9\n10\n7\n"_qs
            << zero << zero << 0 << 0;
    // The 280 pair is neither taken as the value nor does it end the variable: the 70 after it
    // still sets the measurement to 1.
    QTest::newRow("other-codes-keep-variable-current")
            << u"9\n$MEASUREMENT\n280\n1\n70\n1\n"_qs << zero << zero << 1 << 0;
    QTest::newRow("name-under-any-code") << u"1\n$INSUNITS\n70\n6\n"_qs << zero << zero << 0 << 6;
    // The first 70 completes $INSUNITS, so the 5 that follows belongs to no variable and the 4
    // stays.
    QTest::newRow("variable-done-after-value")
            << u"9\n$INSUNITS\n70\n4\n70\n5\n"_qs << zero << zero << 0 << 4;
    // Text that is no number counts as 0 and does not stop the reading: $EXTMAX loses its x but
    // still gets y = 3.
    QTest::newRow("unreadable-values-zero")
            << u"9\n$INSUNITS\n70\nmm\n9\n$EXTMAX\n10\nwide\n20\n3\n30\n0\n"_qs << zero
            << QVector3D(0, 3, 0) << 0 << 0;
    QTest::newRow("empty") << QString() << zero << zero << 0 << 0;
}

void tst_Handlers::header()
{
    QFETCH(QString, body);

    // No log is checked here; unknown variables and unreadable values are judged by the four
    // fields alone.
    const Header header = headerHandler(dumps::pairs(body));
    QTEST(header.extMin, "extMin");
    QTEST(header.extMax, "extMax");
    QTEST(header.measurement, "measurement");
    QTEST(header.insUnits, "insUnits");
}

void tst_Handlers::tables_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("layers");
    QTest::addColumn<QStringList>("styles");
    QTest::addColumn<QStringList>("messages");

    // These three tables are shared between rows. Only the LTYPE one is expected to log something
    // by its mere presence.
    const QString vport = table(u"VPORT"_qs, u"0\nVPORT\n2\n*ACTIVE\n70\n0\n"_qs);
    const QString ltype = table(u"LTYPE"_qs, u"0\nLTYPE\n2\nCONTINUOUS\n70\n0\n"_qs);
    const QString style = table(u"STYLE"_qs, u"0\nSTYLE\n2\nSTANDARD\n70\n0\n3\ntxt\n"_qs);

    // Three messages in table order: the LTYPE table, then the nameless header row of LAYER, then
    // that of STYLE. VPORT adds none.
    QTest::newRow("vport-ltype-layer-style")
            << vport + ltype + table(u"LAYER"_qs, layerRow(u"0"_qs, 7) + layerRow(u"Cut"_qs, 1))
                       + style
            << QStringList{u"0=7"_qs, u"Cut=1"_qs} << QStringList{u"STANDARD"_qs}
            << QStringList{ltypeWarning, rowWarning, rowWarning};
    // Layers are keyed by name, so the second Cut, colour 5, replaces the first.
    QTest::newRow("same-name-second-wins")
            << table(u"LAYER"_qs, layerRow(u"Cut"_qs, 1) + layerRow(u"Cut"_qs, 5))
            << QStringList{u"Cut=5"_qs} << QStringList() << QStringList{rowWarning};
    // The first warning is for the table's header pairs, the second for the row with colour 3. The
    // row after them is still read.
    QTest::newRow("row-without-name-discarded")
            << table(u"LAYER"_qs, u"0\nLAYER\n70\n0\n62\n3\n"_qs + layerRow(u"A"_qs, 2))
            << QStringList{u"A=2"_qs} << QStringList() << QStringList{rowWarning, rowWarning};
    // The name pair (2, LAYER) itself starts a new row, which then has no name.
    QTest::newRow("layer-named-LAYER-lost")
            << table(u"LAYER"_qs, layerRow(u"LAYER"_qs, 4)) << QStringList() << QStringList()
            << QStringList{rowWarning, rowWarning, rowWarning};
    // DXF marks a layer as switched off by a negative colour, so the sign has to survive.
    QTest::newRow("negative-colour-kept")
            << table(u"LAYER"_qs, layerRow(u"Off"_qs, -7)) << QStringList{u"Off=-7"_qs}
            << QStringList() << QStringList{rowWarning};
    // One row warning although there are two LAYER tables: the pairs of the replaced table are not
    // turned into rows.
    QTest::newRow("later-layer-table-replaces")
            << table(u"LAYER"_qs, layerRow(u"A"_qs, 1)) + table(u"LAYER"_qs, layerRow(u"B"_qs, 2))
            << QStringList{u"B=2"_qs} << QStringList() << QStringList{rowWarning};
    // Unlike repeated LAYER tables, repeated LTYPE tables are reported one by one.
    QTest::newRow("every-ltype-table-warns") << ltype + ltype << QStringList() << QStringList()
                                             << QStringList{ltypeWarning, ltypeWarning};
    // These tables carry the same header pairs as a LAYER table but give no row warning, because
    // no rows are formed from tables that are not read.
    QTest::newRow("other-tables-silent")
            << vport + table(u"UCS"_qs, QString()) + table(u"APPID"_qs, u"0\nAPPID\n2\nACAD\n"_qs)
                       + table(u"DIMSTYLE"_qs, QString()) + table(u"BLOCK_RECORD"_qs, QString())
            << QStringList() << QStringList() << QStringList();
    // R12 tables have no handle or subclass pairs; the table's flag pair still forms a row.
    QTest::newRow("r12-layer-table")
            << u"0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"_qs
               u"0\nENDTAB\n"_qs
            << QStringList{u"0=7"_qs} << QStringList() << QStringList{rowWarning};
    QTest::newRow("no-tables") << QString() << QStringList() << QStringList() << QStringList();
    // Only code 0 starts or ends a table: layers named TABLE or ENDTAB used to cut the layer
    // table there and lose the rows after them.
    QTest::newRow("layers-named-TABLE-and-ENDTAB")
            << table(u"LAYER"_qs,
                     layerRow(u"TABLE"_qs, 1) + layerRow(u"ENDTAB"_qs, 2) + layerRow(u"Cut"_qs, 3))
            << QStringList{u"Cut=3"_qs, u"ENDTAB=2"_qs, u"TABLE=1"_qs} << QStringList()
            << QStringList{rowWarning};
}

void tst_Handlers::tables()
{
    QFETCH(QString, body);
    QFETCH(QStringList, styles);

    // Has to exist before the handler runs, or the messages would be missed.
    MessageLog log;
    const Tables tables = tablesHandler(dumps::pairs(body));
    QTEST(describe(tables.layers), "layers");
    QCOMPARE(tables.styles.keys(), styles);
    QTEST(log.lines(), "messages");
    // The comparison above sees only the keys, so a layer filed under another name than its own
    // would go unnoticed without this loop.
    for (auto it = tables.layers.cbegin(); it != tables.layers.cend(); ++it)
        QCOMPARE(it->name, it.key());
}

void tst_Handlers::layerRowFields()
{
    // The name is given twice and the later one wins. The 390 pair matches no field and must not
    // disturb the others.
    const Layer layer = layerHandler(dumps::pairs(
            u"2\nFirst\n2\nEngrave\n6\nDASHED\n62\n-3\n70\n4\n290\n0\n370\n25\n390\nF\n"_qs));
    QCOMPARE(layer.name, u"Engrave"_qs);
    QCOMPARE(layer.type, u"LAYER"_qs);
    QCOMPARE(layer.lineTypeName, u"DASHED"_qs);
    QCOMPARE(layer.colorNumber, -3);
    QCOMPARE(layer.flags, 4);
    QCOMPARE(layer.plot, false);
    QCOMPARE(layer.lineWeight, u"25"_qs);

    // The plot flag is true for 1 and false for 0 as well as for text that is no number.
    QCOMPARE(layerHandler(dumps::pairs(u"290\n1\n"_qs)).plot, true);
    QCOMPARE(layerHandler(dumps::pairs(u"290\nyes\n"_qs)).plot, false);
    // Without any pairs the type is still LAYER: it does not depend on the input.
    const Layer empty = layerHandler(Pairs());
    QCOMPARE(empty.colorNumber, 0);
    QCOMPARE(empty.type, u"LAYER"_qs);
}

void tst_Handlers::styleRowFields()
{
    const Style style
            = styleHandler(dumps::pairs(u"2\nSTANDARD\n3\narial.ttf\n4\nbig.shx\n6\nX\n"_qs
                                        u"40\n2\n41\n0.8\n42\n2.5\n50\n15\n71\n2\n"_qs));
    QCOMPARE(style.name, u"STANDARD"_qs);
    QCOMPARE(style.type, u"STYLE"_qs);
    QCOMPARE(style.fontFileName, u"arial.ttf"_qs);
    QCOMPARE(style.bigFontFileName, u"big.shx"_qs);
    QCOMPARE(style.lineTypeName, u"X"_qs);
    QCOMPARE(style.fixedTextHeight, 2.0);
    // The width factor passes through a float, so 0.8 arrives as about 0.80000001, too far off for
    // the fuzzy double comparison. The other numbers, 2, 2.5 and 15, are exact in a float and need
    // no such cast.
    QCOMPARE(style.widthFactor, double(0.8f));
    QCOMPARE(style.lastHeightUsed, 2.5);
    QCOMPARE(style.obliqueAngle, 15.0);
    QCOMPARE(style.textGenerationFlag, 2);
}

void tst_Handlers::blocks_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QStringList>("messages");

    // The handle and layer pairs after the marker belong to ENDBLK and must not reach the block.
    const QString endblk = u"0\nENDBLK\n5\n21\n8\n0\n"_qs;
    QTest::newRow("block-then-endblk")
            << u"0\nBLOCK\n8\n0\n2\nEMPTY\n70\n0\n10\n1\n20\n2\n30\n3\n3\nEMPTY\n"_qs + endblk
            << QStringList{u"EMPTY@1,2,3: "_qs} << QStringList();
    // TEXT is left out without a message, and its 1 pair must not be taken for the block's xref
    // path.
    QTest::newRow("entities-in-order")
            << u"0\nBLOCK\n2\nB\n0\nLINE\n0\nTEXT\n1\nhi\n0\nCIRCLE\n"_qs + endblk
            << QStringList{u"B@0,0,0: Line Circle"_qs} << QStringList();
    // An insert keeps just the name of its block; INNER need not be defined.
    QTest::newRow("insert-kept") << u"0\nBLOCK\n2\nOUTER\n0\nINSERT\n2\nINNER\n"_qs + endblk
                                 << QStringList{u"OUTER@0,0,0: Insert:INNER"_qs} << QStringList();
    QTest::newRow("xref-path") << u"0\nBLOCK\n2\nX\n1\nparts/bolt.dwg\n70\n4\n"_qs + endblk
                               << QStringList{u"X@0,0,0<parts/bolt.dwg>: "_qs} << QStringList();
    // Blocks come back as a list in file order, Z before A, not sorted by name as layers are.
    QTest::newRow("two-blocks-in-file-order")
            << u"0\nBLOCK\n2\nZ\n0\nLINE\n"_qs + endblk + u"0\nBLOCK\n2\nA\n0\nARC\n"_qs + endblk
            << QStringList{u"Z@0,0,0: Line"_qs, u"A@0,0,0: Arc"_qs} << QStringList();
    // Entities are handed to a block when its ENDBLK is met. A and C have none, so their LINE and
    // ARC are lost, and B gets its own CIRCLE but not A's LINE.
    QTest::newRow("unclosed-block-keeps-no-entities")
            << u"0\nBLOCK\n2\nA\n0\nLINE\n0\nBLOCK\n2\nB\n0\nCIRCLE\n"_qs + endblk
                       + u"0\nBLOCK\n2\nC\n0\nARC\n"_qs
            << QStringList{u"A@0,0,0: "_qs, u"B@0,0,0: Circle"_qs, u"C@0,0,0: "_qs}
            << QStringList();
    // The markers are entity names: under any other code the words are names. A block
    // named BLOCK used to start a second block, and a layer named BLOCK or ENDBLK to cut a
    // block's content.
    QTest::newRow("block-named-BLOCK") << u"0\nBLOCK\n2\nBLOCK\n10\n5\n0\nLINE\n"_qs + endblk
                                       << QStringList{u"BLOCK@5,0,0: Line"_qs} << QStringList();
    QTest::newRow("layers-named-BLOCK-and-ENDBLK")
            << u"0\nBLOCK\n2\nB\n0\nLINE\n8\nBLOCK\n0\nCIRCLE\n8\nENDBLK\n0\nARC\n"_qs + endblk
            << QStringList{u"B@0,0,0: Line Circle Arc"_qs} << QStringList();
    QTest::newRow("block-named-ENDBLK") << u"0\nBLOCK\n2\nENDBLK\n0\nLINE\n"_qs + endblk
                                        << QStringList{u"ENDBLK@0,0,0: Line"_qs} << QStringList();
    // An ENDBLK stores what came since the previous marker in the last block. The first one stores
    // the LINE, the second an empty list over it.
    QTest::newRow("stray-endblk-empties-last-block")
            << u"0\nBLOCK\n2\nA\n0\nLINE\n"_qs + endblk + endblk << QStringList{u"A@0,0,0: "_qs}
            << QStringList();
    // With no block to fill, the marker is passed over.
    QTest::newRow("endblk-before-any-block") << endblk << QStringList() << QStringList();
    // The 2 pair before the first BLOCK must not become a name, nor the LINE and CIRCLE outside
    // content of A.
    QTest::newRow("pairs-outside-blocks-ignored")
            << u"0\nLINE\n2\nNAME\n0\nBLOCK\n2\nA\n"_qs + endblk + u"0\nCIRCLE\n"_qs
            << QStringList{u"A@0,0,0: "_qs} << QStringList();
    // A's polyline has no SEQEND, yet the VERTEX in B does not join it: each block's entities are
    // read on their own, so that vertex is stray and reported.
    QTest::newRow("polyline-ends-with-its-block")
            << u"0\nBLOCK\n2\nA\n0\nPOLYLINE\n0\nVERTEX\n"_qs + endblk
                       + u"0\nBLOCK\n2\nB\n0\nVERTEX\n0\nLINE\n"_qs + endblk
            << QStringList{u"A@0,0,0: Polyline[1]"_qs, u"B@0,0,0: Line"_qs}
            << QStringList{vertexCritical};
    // The content of a block without ENDBLK is never read as entities, so the stray vertex cannot
    // be reported.
    QTest::newRow("stray-vertex-of-unclosed-block-silent")
            << u"0\nBLOCK\n2\nA\n0\nVERTEX\n"_qs << QStringList{u"A@0,0,0: "_qs} << QStringList();
}

void tst_Handlers::blocks()
{
    QFETCH(QString, body);

    MessageLog log;
    const QList<Block> blocks = blocksHandler(dumps::pairs(body));
    QTEST(describe(blocks), "blocks");
    QTEST(log.lines(), "messages");
}

void tst_Handlers::entities_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("line-text-circle")
            << u"0\nLINE\n0\nTEXT\n1\nlabel\n0\nCIRCLE\n"_qs << u"Line Circle"_qs << QStringList();
    QTest::newRow("polyline-three-vertices")
            << u"0\nPOLYLINE\n66\n1\n0\nVERTEX\n0\nVERTEX\n0\nVERTEX\n0\nSEQEND\n0\nLINE\n"_qs
            << u"Polyline[3] Line"_qs << QStringList();
    QTest::newRow("vertex-at-start")
            << u"0\nVERTEX\n10\n1\n0\nLINE\n"_qs << u"Line"_qs << QStringList{vertexCritical};
    // SEQEND closes the polyline with one vertex; the two after it are reported one by one.
    QTest::newRow("vertex-after-seqend")
            << u"0\nPOLYLINE\n0\nVERTEX\n0\nSEQEND\n0\nVERTEX\n0\nVERTEX\n"_qs << u"Polyline[1]"_qs
            << QStringList{vertexCritical, vertexCritical};
    // A LINE in between does not close the polyline. The second vertex still joins it, and the
    // polyline keeps its place ahead of the LINE.
    QTest::newRow("line-between-vertices")
            << u"0\nPOLYLINE\n0\nVERTEX\n0\nLINE\n0\nVERTEX\n0\nSEQEND\n"_qs
            << u"Polyline[2] Line"_qs << QStringList();
    // A new POLYLINE takes over the vertices that follow, even though the first was never closed.
    QTest::newRow("polyline-without-seqend-runs-on")
            << u"0\nPOLYLINE\n0\nVERTEX\n0\nPOLYLINE\n0\nVERTEX\n0\nVERTEX\n"_qs
            << u"Polyline[1] Polyline[2]"_qs << QStringList();
    // ATTRIB gives no record, and the SEQEND that ends the attributes is accepted with no polyline
    // open. The VERTEX is then stray.
    QTest::newRow("insert-attributes-seqend")
            << u"0\nINSERT\n66\n1\n2\nPLATE\n0\nATTRIB\n1\nP-7\n0\nSEQEND\n0\nVERTEX\n"_qs
            << u"Insert:PLATE"_qs << QStringList{vertexCritical};
    QTest::newRow("unknown-kinds-skipped")
            << u"0\nHATCH\n0\nDIMENSION\n0\nLEADER\n0\nATTDEF\n0\nIMAGE\n0\nVIEWPORT\n0\nARC\n"_qs
            << u"Arc"_qs << QStringList();
    QTest::newRow("names-case-sensitive")
            << u"0\nline\n0\nCircle\n0\nLINE\n"_qs << u"Line"_qs << QStringList();
    QTest::newRow("pairs-before-first-entity-ignored")
            << u"8\nLayer\n10\n5\n0\nLINE\n"_qs << u"Line"_qs << QStringList();
    // Kinds without a case in kinds() appear as numbers. The INSERT has no block name, so
    // "Insert:" stands alone and the 12 after it is the 3DFACE.
    QTest::newRow("every-kind")
            << u"0\nPOINT\n0\nLINE\n0\nLWPOLYLINE\n0\nCIRCLE\n0\nARC\n0\nELLIPSE\n0\nSPLINE\n"_qs
               u"0\nSOLID\n0\nMTEXT\n0\nINSERT\n0\n3DFACE\n"_qs
            << u"8 Line LWPolyline[0] Circle Arc 3 11 10 7 Insert: 12"_qs << QStringList();
    QTest::newRow("empty") << QString() << QString() << QStringList();
}

void tst_Handlers::entities()
{
    QFETCH(QString, body);

    MessageLog log;
    const EntityList records = entitiesHandler(dumps::pairs(body));
    QTEST(kinds(records), "records");
    QTEST(log.lines(), "messages");
}

void tst_Handlers::polylineCollectsVerticesInOrder()
{
    const EntityList records = entitiesHandler(
            dumps::pairs(u"0\nPOLYLINE\n8\nCut\n62\n1\n70\n1\n"_qs
                         u"0\nVERTEX\n8\nOther\n10\n1\n20\n2\n0\nVERTEX\n10\n3\n20\n4\n42\n-1\n"_qs
                         u"0\nVERTEX\n10\n5\n20\n6\n0\nSEQEND\n8\nCut\n"_qs));
    // Must come before the cast: a failed QCOMPARE leaves the function, so first() is not called
    // on an empty list.
    QCOMPARE(records.size(), 1);
    const auto &polyline = static_cast<const Polyline &>(*records.first());
    QCOMPARE(polyline.layer, u"Cut"_qs);
    QCOMPARE(polyline.colorNumber, 1);
    QVERIFY(polyline.closed);
    // Guards the indexing below in the same way.
    QCOMPARE(polyline.vertices.size(), 3);
    QCOMPARE(QPointF(polyline.vertices[0].x, polyline.vertices[0].y), QPointF(1, 2));
    QCOMPARE(QPointF(polyline.vertices[1].x, polyline.vertices[1].y), QPointF(3, 4));
    QCOMPARE(QPointF(polyline.vertices[2].x, polyline.vertices[2].y), QPointF(5, 6));
    // The sign of the bulge gives the direction of the arc, so -1 must not lose it.
    QCOMPARE(polyline.vertices[1].bulge, -1.0);
    // The first vertex names the layer Other, but a vertex's own layer is not read and stays at
    // the default. Nor does it replace the polyline's layer, checked above.
    QCOMPARE(polyline.vertices[0].layer, u"0"_qs);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_GUILESS_MAIN(tst_Handlers)
#include "tst_handlers.moc"
