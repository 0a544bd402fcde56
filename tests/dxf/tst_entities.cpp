/*
 * Turns short DXF snippets, written as alternating code and value lines, into entity records and
 * checks the fields that result. One helper builds a record of a known type straight from its
 * pairs; the other sends a named entity through entitiesHandler and gives back a base pointer,
 * which tests cast according to its type. Table tests take their rows from the slot of the same
 * name ending in _data, matching columns by name. Later tests cover copying, shared ownership of
 * parsed records and the growth of a bounding box.
 */
#include <dxf/entities.h>

#include "guitypes.h"
#include "treedump.h"

#include <QTest>

#include <memory>

using namespace dxf;

namespace {

// The record one entity of a DXF snippet gives: its name, then its pairs.
template<typename Record>
Record read(const QString &body)
{
    // The body carries no entity name, so the template argument alone decides the type and
    // entitiesHandler is not involved.
    return Record(dumps::pairs(body));
}

// Gives null when the handler yields no entity; the table tests check for that with QVERIFY before
// they dereference the result.
EntityPtr readEntity(const QString &name, const QString &body)
{
    // A vertex is constructed directly from its pairs, so these rows test the Vertex constructor
    // and not the handler.
    if (name == QLatin1StringView("VERTEX"))
        return std::make_shared<Vertex>(dumps::pairs(body));
    // The name becomes the value of a leading 0 code: POINT with the body "62\n-3\n" is handled as
    // "0\nPOINT\n62\n-3\n". The body may contain further 0 records, as the polyline row of
    // deepCopy_data does, but only the first entity of the list is returned.
    const EntityList list = entitiesHandler(dumps::pairs(u"0\n"_qs + name + u'\n' + body));
    return list.isEmpty() ? EntityPtr() : list.first();
}

} // namespace

// QtTest finds the private slots through the meta-object, so a new test has to be declared here as
// well as defined. A _data slot is matched to its test by name alone; renaming one without the
// other leaves the test without rows.
class tst_Entities : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults_data();
    void defaults();
    void commonCodes_data();
    void commonCodes();
    void laterCodeWins();
    void lineIsSinglePrecision();
    void arcAnglesInRadians();
    void ellipseFieldsAsRead();
    void insertFields();
    void mtextJoinsChunks();
    void lwpolylineVertices_data();
    void lwpolylineVertices();
    void splineFields();
    void splineWeightsAndFitPoints();
    void polylineFlags_data();
    void polylineFlags();
    void faceCorners_data();
    void faceCorners();
    void simpleCodesTable();
    void deepCopy_data();
    void deepCopy();
    void deepCopyIsIndependent();
    void recordsLiveWhileReferenced();
    void expandByPoint_data();
    void expandByPoint();
};

void tst_Entities::initTestCase()
{
    // QtTest runs this slot before the others and skips them all if it fails. The tables below
    // store QVector3D, a QtGui type, in their columns although the program has no GUI application
    // object.
    QVERIFY(guiTypesRegistered());
}

void tst_Entities::defaults_data()
{
    QTest::addColumn<QString>("name");
    // Held as int because Entity::type is compared as an int; entityType() gives the enum for the
    // switch below.
    QTest::addColumn<int>("type");

    QTest::newRow("arc") << u"ARC"_qs << int(EntityType::Arc);
    QTest::newRow("circle") << u"CIRCLE"_qs << int(EntityType::Circle);
    QTest::newRow("ellipse") << u"ELLIPSE"_qs << int(EntityType::Ellipse);
    QTest::newRow("insert") << u"INSERT"_qs << int(EntityType::Insert);
    QTest::newRow("line") << u"LINE"_qs << int(EntityType::Line);
    QTest::newRow("lwpolyline") << u"LWPOLYLINE"_qs << int(EntityType::LWPolyline);
    QTest::newRow("mtext") << u"MTEXT"_qs << int(EntityType::MText);
    QTest::newRow("point") << u"POINT"_qs << int(EntityType::Point);
    QTest::newRow("polyline") << u"POLYLINE"_qs << int(EntityType::Polyline);
    QTest::newRow("solid") << u"SOLID"_qs << int(EntityType::Solid);
    QTest::newRow("spline") << u"SPLINE"_qs << int(EntityType::Spline);
    QTest::newRow("3dface") << u"3DFACE"_qs << int(EntityType::ThreeDFace);
    QTest::newRow("vertex") << u"VERTEX"_qs << int(EntityType::Vertex);
}

void tst_Entities::defaults()
{
    QFETCH(QString, name);
    QFETCH(int, type);

    // With an empty body there is no code after the name, so the values checked below are the
    // record's own defaults.
    const EntityPtr e = readEntity(name, QString());
    QVERIFY(e);
    QCOMPARE(e->type, type);
    QCOMPARE(e->layer, u"0"_qs);
    QCOMPARE(e->lineTypeName, QString());
    QCOMPARE(e->colorNumber, 256);
    // Without a code 60 the flag stays false; commonCodes shows that a 60 with the value 0 is what
    // sets it.
    QCOMPARE(e->visible, false);
    QCOMPARE(e->lineTypeScale, 0.0);
    QCOMPARE(e->extrusionZ, 0.0);
    QVERIFY(e->transforms.isEmpty());

    switch (e->entityType()) {
    case EntityType::Insert: {
        const auto &insert = static_cast<const Insert &>(*e);
        // Scales start at 1, since a factor of 0 would flatten the inserted block when the file
        // gives no 41, 42 or 43. The counts below do start at 0, so code that uses them has to
        // cope with an array size that was never written.
        QCOMPARE(insert.scaleX, 1.0);
        QCOMPARE(insert.scaleY, 1.0);
        QCOMPARE(insert.scaleZ, 1.0);
        QCOMPARE(insert.columnCount, 0);
        QCOMPARE(insert.rowCount, 0);
        break;
    }
    // The two types are cast separately, each to its own class, and only then share the check.
    // Four corners exist even when no corner code was read, so code may index 0 to 3 without
    // asking for the size.
    case EntityType::ThreeDFace:
    case EntityType::Solid: {
        const QList<Vertex> &corners = e->entityType() == EntityType::Solid
                                               ? static_cast<const Solid &>(*e).vertices
                                               : static_cast<const ThreeDFace &>(*e).vertices;
        QCOMPARE(corners.size(), 4);
        for (const Vertex &v : corners)
            QCOMPARE(v.type, int(EntityType::Vertex));
        break;
    }
    case EntityType::Polyline:
    case EntityType::LWPolyline:
        // Both types are viewed as LWPolyline, which requires Polyline to derive from it; a change
        // to that inheritance has to change this cast too.
        QVERIFY(static_cast<const LWPolyline &>(*e).vertices.isEmpty());
        break;
    default:
        break;
    }
}

void tst_Entities::commonCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("lineTypeName");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<double>("lineTypeScale");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("colorNumber");
    QTest::addColumn<QVector3D>("extrusion");

    // A default QVector3D is (0, 0, 0), the value expected when no extrusion code is read.
    const QVector3D noExtrusion;
    QTest::newRow("line-type-layer-colour")
            << u"LINE"_qs << u"6\nDASHED\n8\nCut\n62\n1\n"_qs << u"DASHED"_qs << u"Cut"_qs << 0.0
            << false << 1 << noExtrusion;
    QTest::newRow("scale-and-extrusion")
            << u"CIRCLE"_qs << u"48\n2.5\n210\n0\n220\n0\n230\n-1\n"_qs << QString() << u"0"_qs
            << 2.5 << false << 256 << QVector3D(0, 0, -1);
    QTest::newRow("visibility-0-is-visible") << u"ARC"_qs << u"60\n0\n"_qs << QString() << u"0"_qs
                                             << 0.0 << true << 256 << noExtrusion;
    // The result is the same as with no code 60 at all, so this row differs from the one above
    // only through the value 0 there.
    QTest::newRow("visibility-1-is-invisible") << u"ARC"_qs << u"60\n1\n"_qs << QString() << u"0"_qs
                                               << 0.0 << false << 256 << noExtrusion;
    // The sign has to survive reading: -3 is neither clamped nor turned into 3.
    QTest::newRow("negative-colour-kept") << u"POINT"_qs << u"62\n-3\n"_qs << QString() << u"0"_qs
                                          << 0.0 << false << -3 << noExtrusion;
    QTest::newRow("handle-and-subclass-ignored")
            << u"LINE"_qs << u"5\n2A\n330\n1F\n100\nAcDbEntity\n370\n25\n"_qs << QString()
            << u"0"_qs << 0.0 << false << 256 << noExtrusion;
    // Codes that set common fields on other entities leave a vertex at its defaults, including 60
    // with the value 0, which would otherwise make it visible.
    QTest::newRow("vertex-ignores-common")
            << u"VERTEX"_qs << u"8\nCut\n62\n1\n6\nDASHED\n60\n0\n"_qs << QString() << u"0"_qs
            << 0.0 << false << 256 << noExtrusion;
    // Code 8 still takes effect here while 48 does not, so the common codes are not skipped as a
    // whole for MTEXT.
    QTest::newRow("mtext-skips-line-type-scale")
            << u"MTEXT"_qs << u"48\n2.5\n8\nText\n"_qs << QString() << u"Text"_qs << 0.0 << false
            << 256 << noExtrusion;
    QTest::newRow("spline-normal-is-extrusion")
            << u"SPLINE"_qs << u"210\n0\n220\n0\n230\n1\n"_qs << QString() << u"0"_qs << 0.0
            << false << 256 << QVector3D(0, 0, 1);
    // X and Y are expected as 0 because this test reads the base fields; for an INSERT 0.5 and
    // 0.25 go to the fields of Insert itself, which insertFields checks.
    QTest::newRow("insert-z-extrusion-only")
            << u"INSERT"_qs << u"210\n0.5\n220\n0.25\n230\n-1\n"_qs << QString() << u"0"_qs << 0.0
            << false << 256 << QVector3D(0, 0, -1);
}

void tst_Entities::commonCodes()
{
    QFETCH(QString, name);
    QFETCH(QString, body);

    const EntityPtr e = readEntity(name, body);
    QVERIFY(e);
    QTEST(e->lineTypeName, "lineTypeName");
    QTEST(e->layer, "layer");
    QTEST(e->lineTypeScale, "lineTypeScale");
    QTEST(e->visible, "visible");
    QTEST(e->colorNumber, "colorNumber");
    // The pointer is to Entity, so these are the base fields even for a type that declares members
    // of the same name. Passing through QVector3D narrows to float, which is exact for the 0, 1
    // and -1 used in the table.
    QTEST(QVector3D(e->extrusionX, e->extrusionY, e->extrusionZ), "extrusion");
}

void tst_Entities::laterCodeWins()
{
    // Each repeated code overwrites the value before it: 40 gives 1 and then 2, so the radius ends
    // as 2, and the layer goes from A to B.
    const auto circle = read<Circle>(u"40\n1\n40\n2\n8\nA\n8\nB\n"_qs);
    QCOMPARE(circle.r, 2.0);
    QCOMPARE(circle.layer, u"B"_qs);
}

void tst_Entities::lineIsSinglePrecision()
{
    // 0.1 has no exact binary form, so it shows which precision a value went through: as a float
    // widened to double it is about 0.1000000015. Thickness is held as a double here but still
    // carries the float's rounding.
    const auto line = read<Line>(u"10\n0.1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n39\n0.1\n"_qs);
    QCOMPARE(line.start, QVector3D(0.1f, 2, 3));
    QCOMPARE(line.end, QVector3D(4, 5, 6));
    QCOMPARE(double(line.start.x()), double(0.1f));
    QVERIFY(double(line.start.x()) != 0.1);
    QCOMPARE(line.thickness, double(0.1f));
}

void tst_Entities::arcAnglesInRadians()
{
    // Codes 50 and 51 are in degrees and are converted while reading: 90 becomes pi/2 and 180
    // becomes pi.
    const auto arc = read<Arc>(u"10\n1\n20\n2\n40\n3\n39\n4\n50\n90\n51\n180\n"_qs);
    QCOMPARE(arc.startAngle, 1.5707963267948966);
    QCOMPARE(arc.endAngle, 3.141592653589793);
    QCOMPARE(arc.r, 3.0);
    QCOMPARE(arc.thickness, 4.0);
}

void tst_Entities::ellipseFieldsAsRead()
{
    // Unlike an arc, the ellipse keeps its angles as written: 0.5 and 1.5 come through with no
    // conversion from degrees. Code 40 is the axis ratio here, not a radius as it is for a circle.
    const auto ellipse = read<Ellipse>(
            u"10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n40\n0.25\n41\n0.5\n42\n1.5\n"_qs);
    QCOMPARE(ellipse.x, 1.0);
    QCOMPARE(ellipse.y, 2.0);
    QCOMPARE(ellipse.z, 3.0);
    QCOMPARE(ellipse.majorX, 4.0);
    QCOMPARE(ellipse.majorY, 5.0);
    QCOMPARE(ellipse.majorZ, 6.0);
    QCOMPARE(ellipse.axisRatio, 0.25);
    QCOMPARE(ellipse.startAngle, 0.5);
    QCOMPARE(ellipse.endAngle, 1.5);
}

void tst_Entities::insertFields()
{
    // The rotation stays in degrees, 45 in and 45 out, in contrast to the arc's angles.
    const auto insert = read<Insert>(u"2\nBOLT\n10\n1\n20\n2\n30\n3\n41\n2\n42\n3\n43\n4\n"_qs
                                     u"44\n5\n45\n6\n50\n45\n70\n3\n71\n2\n"_qs
                                     u"210\n0.5\n220\n0.25\n230\n-1\n"_qs);
    QCOMPARE(insert.block, u"BOLT"_qs);
    QCOMPARE(QVector3D(insert.x, insert.y, insert.z), QVector3D(1, 2, 3));
    QCOMPARE(QVector3D(insert.scaleX, insert.scaleY, insert.scaleZ), QVector3D(2, 3, 4));
    QCOMPARE(insert.columnSpacing, 5.0);
    QCOMPARE(insert.rowSpacing, 6.0);
    QCOMPARE(insert.rotation, 45.0);
    QCOMPARE(insert.columnCount, 3);
    QCOMPARE(insert.rowCount, 2);
    QCOMPARE(insert.extrusionX, 0.5);
    QCOMPARE(insert.extrusionY, 0.25);
    // Insert has its own extrusionX and extrusionY, which hide those of Entity. Reading through a
    // base reference reaches the hidden ones, which stay 0; only Z is stored in the base.
    const Entity &common = insert;
    QCOMPARE(common.extrusionX, 0.0);
    QCOMPARE(common.extrusionY, 0.0);
    QCOMPARE(common.extrusionZ, -1.0);
}

void tst_Entities::mtextJoinsChunks()
{
    const auto mtext
            = read<MText>(u"10\n5\n20\n6\n50\n30\n3\nfirst \n3\nsecond\n1\nlast\n7\nStandard\n"_qs);
    // Value lines arrive simplified, so the space that ended the first chunk is gone.
    QCOMPARE(mtext.text, u"firstsecondlast"_qs);
    // The insertion point, code 50 and the style name in code 7 must not leak into the common
    // fields, so these have to dump like those of an untouched MText.
    QCOMPARE(dumps::common(mtext), dumps::common(MText()));
}

void tst_Entities::lwpolylineVertices_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("vertices");
    QTest::addColumn<bool>("closed");

    // Each 10 starts a new vertex, and the 20 and 42 that follow belong to the latest one. The
    // bulge 0.5 therefore stays with the first point and the second keeps 0. Vertices are listed
    // as x, y, bulge.
    QTest::newRow("bulge-on-first")
            << u"10\n1\n20\n2\n42\n0.5\n10\n3\n20\n4\n"_qs << u"1 2 0.5; 3 4 0"_qs << false;
    // 129 is 128 + 1, so bit 0 is set and the polyline is closed; 128 in the next row leaves bit 0
    // clear. The flag is tested as a bit, not compared with 1.
    QTest::newRow("closed-flag-bit-0") << u"70\n129\n10\n1\n20\n2\n"_qs << u"1 2 0"_qs << true;
    QTest::newRow("flag-without-bit-0") << u"70\n128\n10\n1\n"_qs << u"1 0 0"_qs << false;
    // The 30 is dropped, so z stays 0 as the test demands for every vertex, and the count of 2 in
    // code 90 does not create a second vertex.
    QTest::newRow("ignored-codes") << u"90\n2\n38\n5\n43\n1\n10\n1\n20\n2\n30\n9\n40\n1\n41\n1\n"_qs
                                   << u"1 2 0"_qs << false;
    // A y or bulge before the first x has no vertex to go to.
    QTest::newRow("y-and-bulge-before-first-x")
            << u"20\n7\n42\n1\n10\n1\n20\n2\n"_qs << u"1 2 0"_qs << false;
    QTest::newRow("no-vertices") << u"70\n1\n"_qs << QString() << true;
}

void tst_Entities::lwpolylineVertices()
{
    QFETCH(QString, body);
    QFETCH(QString, vertices);
    QFETCH(bool, closed);

    const auto polyline = read<LWPolyline>(body);
    // From here on this name hides the read() template, so the polyline has to be read before it
    // is declared.
    QStringList read;
    for (const Vertex &v : polyline.vertices) {
        QCOMPARE(v.type, int(EntityType::Vertex));
        QCOMPARE(v.z, 0.0);
        read.append(QStringLiteral("%1 %2 %3").arg(v.x).arg(v.y).arg(v.bulge));
    }
    QCOMPARE(read.join(u"; "_qs), vertices);
    QCOMPARE(polyline.closed, closed);
}

void tst_Entities::splineFields()
{
    // The leading 20 and 30 come before any 10 and are dropped; otherwise the 9s would turn up in
    // a point. The value 999 for code 72 contradicts the four knots that follow, on purpose.
    const auto spline = read<Spline>(u"20\n9\n30\n9\n70\n11\n71\n3\n72\n999\n73\n2\n74\n0\n"_qs
                                     u"42\n1e-7\n43\n1e-6\n44\n1e-5\n"_qs
                                     u"40\n0\n40\n0\n40\n1\n40\n1\n"_qs
                                     u"10\n1\n20\n2\n30\n3\n10\n4\n20\n5\n11\n7\n21\n8\n"_qs);
    // The second point has no 30, so its z is 0 and not the 3 of the point before.
    QCOMPARE(spline.controlPoints, (QList<QVector3D>{{1, 2, 3}, {4, 5, 0}}));
    QCOMPARE(spline.knots, (QList<double>{0, 0, 1, 1}));
    // 11 is 8 + 2 + 1: the whole number is kept, and bit 0 makes the spline closed.
    QCOMPARE(spline.flag, 11);
    QVERIFY(spline.closed);
    QCOMPARE(spline.degree, 3);
    // The written counts are kept as read and allocate nothing.
    QCOMPARE(spline.numberOfKnots, 999);
    QCOMPARE(spline.numberOfControlPoints, 2);
    QCOMPARE(spline.numberOfFitPoints, 0);
    // The tolerances pass through single precision, so the expected values are floats widened to
    // double, not the decimal literals.
    QCOMPARE(spline.knotTolerance, double(1e-7f));
    QCOMPARE(spline.controlPointTolerance, double(1e-6f));
    QCOMPARE(spline.fitTolerance, double(1e-5f));
    QCOMPARE(spline.fitPoints, (QList<QVector3D>{{7, 8, 0}}));
    QVERIFY(spline.weights.isEmpty());
    QVERIFY(!spline.hasStartTangent && !spline.hasEndTangent);
}

// Weights of a rational spline, fit points and end tangents used to be dropped.
void tst_Entities::splineWeightsAndFitPoints()
{
    // Weights come in the order of their 41 codes and are kept in a list beside the control
    // points, so weight 0.5 goes with (1, 2, 0) and 2 with (3, 4, 0).
    const auto spline = read<Spline>(u"10\n1\n20\n2\n41\n0.5\n10\n3\n20\n4\n41\n2\n"_qs
                                     u"21\n9\n11\n5\n21\n6\n31\n7\n11\n8\n"_qs
                                     u"12\n0\n22\n1\n33\n-1\n"_qs);
    QCOMPARE(spline.controlPoints, (QList<QVector3D>{{1, 2, 0}, {3, 4, 0}}));
    QCOMPARE(spline.weights, (QList<double>{0.5, 2}));
    // A 21 before the first 11 has no point to belong to.
    QCOMPARE(spline.fitPoints, (QList<QVector3D>{{5, 6, 7}, {8, 0, 0}}));
    QVERIFY(spline.hasStartTangent);
    QCOMPARE(spline.startTangent, QVector3D(0, 1, 0));
    // A single component is enough to set the flag: only 33 is given, and the end tangent becomes
    // (0, 0, -1) with the other two at 0.
    QVERIFY(spline.hasEndTangent);
    QCOMPARE(spline.endTangent, QVector3D(0, 0, -1));
}

void tst_Entities::polylineFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("polygonMesh");
    QTest::addColumn<bool>("polyfaceMesh");
    QTest::addColumn<bool>("polyline3d");

    // 81 is 64 + 16 + 1, so the three flags are set independently, while the bit for 8 is clear
    // and polyline3d stays false.
    QTest::newRow("all-three") << 81 << true << true << true << false;
    QTest::newRow("3d-polyline-none") << 8 << false << false << false << true;
    QTest::newRow("closed") << 1 << true << false << false << false;
    QTest::newRow("polygon-mesh") << 16 << false << true << false << false;
    QTest::newRow("polyface-mesh") << 64 << false << false << true << false;
}

void tst_Entities::polylineFlags()
{
    QFETCH(int, flags);

    // The body ends with the code 70 and the row's number is appended as its value, so nothing may
    // be added after the 70.
    const auto polyline = read<Polyline>(u"66\n1\n10\n5\n20\n6\n39\n2\n8\nCut\n70\n"_qs
                                         + QString::number(flags));
    QCOMPARE(polyline.type, int(EntityType::Polyline));
    QTEST(polyline.closed, "closed");
    QTEST(polyline.polygonMesh, "polygonMesh");
    QTEST(polyline.polyfaceMesh, "polyfaceMesh");
    QTEST(polyline.polyline3d, "polyline3d");
    QCOMPARE(polyline.thickness, 2.0);
    QCOMPARE(polyline.layer, u"Cut"_qs);
    QVERIFY(polyline.vertices.isEmpty()); // its own 10 and 20 are no vertex
}

void tst_Entities::faceCorners_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("3dface") << u"3DFACE"_qs;
    QTest::newRow("solid") << u"SOLID"_qs;
}

void tst_Entities::faceCorners()
{
    QFETCH(QString, name);

    // The last digit of a code picks the corner: 10, 20, 30 fill corner 0 and 13, 23, 33 fill
    // corner 3. Codes 14 and 24 would be a fifth corner and must neither add one nor overwrite
    // another. Corners 1 and 2 lack their z codes and keep 0.
    const EntityPtr e = readEntity(
            name, u"10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n12\n6\n22\n7\n13\n8\n23\n9\n33\n10\n"_qs
                  u"14\n99\n24\n99\n8\nFaces\n39\n2\n"_qs);
    QVERIFY(e);
    const bool solid = e->entityType() == EntityType::Solid;
    const QList<Vertex> &corners = solid ? static_cast<const Solid &>(*e).vertices
                                         : static_cast<const ThreeDFace &>(*e).vertices;
    QCOMPARE(corners.size(), 4);
    QCOMPARE(QVector3D(corners[0].x, corners[0].y, corners[0].z), QVector3D(1, 2, 3));
    QCOMPARE(QVector3D(corners[1].x, corners[1].y, corners[1].z), QVector3D(4, 5, 0));
    QCOMPARE(QVector3D(corners[2].x, corners[2].y, corners[2].z), QVector3D(6, 7, 0));
    QCOMPARE(QVector3D(corners[3].x, corners[3].y, corners[3].z), QVector3D(8, 9, 10));
    QCOMPARE(e->layer, u"Faces"_qs);
    if (solid)
        QCOMPARE(static_cast<const Solid &>(*e).thickness, 2.0);
}

void tst_Entities::simpleCodesTable()
{
    // The exact size makes this fail when a code is added or removed, even one that the samples
    // below do not name.
    QCOMPARE(simpleCodes.size(), 46);
    for (int code : {10, 20, 30, 48, 50, 7, 90, 420, 429, 430, 439, 441})
        QVERIFY2(simpleCodes.contains(code), qPrintable(QString::number(code)));
    // In the two sampled names the final digit matches the last digit of the code: 425 ends in 5
    // and 437 in 7.
    QCOMPARE(simpleCodes.value(425), u"bgColorRGB5"_qs);
    QCOMPARE(simpleCodes.value(437), u"bgColorName7"_qs);
    for (int code : {1, 3, 8, 62, 440})
        QVERIFY2(!simpleCodes.contains(code), qPrintable(QString::number(code)));
}

void tst_Entities::deepCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    // True for the types whose copy comes back as a plain, empty Entity instead of a record of the
    // same type.
    QTest::addColumn<bool>("blank");

    const QString common = u"6\nDASHED\n8\nCut\n48\n2\n60\n0\n62\n3\n210\n0\n220\n0\n230\n-1\n"_qs;
    QTest::newRow("arc") << u"ARC"_qs << common + u"10\n1\n40\n2\n50\n90\n51\n180\n"_qs << false;
    QTest::newRow("circle") << u"CIRCLE"_qs << common + u"10\n1\n20\n2\n40\n3\n"_qs << false;
    QTest::newRow("ellipse") << u"ELLIPSE"_qs << common + u"11\n4\n40\n0.5\n42\n6\n"_qs << false;
    QTest::newRow("insert") << u"INSERT"_qs
                            << common + u"2\nB\n41\n2\n42\n3\n43\n4\n70\n3\n71\n2\n210\n0.5\n"_qs
                            << false;
    QTest::newRow("line") << u"LINE"_qs << common + u"10\n0.1\n11\n5\n39\n1\n"_qs << false;
    QTest::newRow("lwpolyline") << u"LWPOLYLINE"_qs
                                << common + u"70\n1\n10\n1\n20\n2\n42\n1\n10\n3\n20\n4\n"_qs
                                << false;
    QTest::newRow("point") << u"POINT"_qs << common + u"10\n1\n20\n2\n39\n3\n"_qs << false;
    // The vertex follows as a record of its own, closed by SEQEND, so the copy has to carry over
    // vertices collected from later records as well as the polyline's own fields.
    QTest::newRow("polyline") << u"POLYLINE"_qs
                              << common + u"70\n81\n0\nVERTEX\n10\n1\n42\n0.5\n0\nSEQEND\n"_qs
                              << false;
    QTest::newRow("spline") << u"SPLINE"_qs
                            << common + u"71\n3\n40\n0\n40\n1\n10\n1\n20\n2\n10\n3\n"_qs << false;
    QTest::newRow("vertex") << u"VERTEX"_qs << u"10\n1\n20\n2\n42\n0.5\n"_qs << false;
    QTest::newRow("mtext-blank") << u"MTEXT"_qs << common + u"1\ntext\n"_qs << true;
    QTest::newRow("solid-blank") << u"SOLID"_qs << common + u"10\n1\n"_qs << true;
    QTest::newRow("3dface-blank") << u"3DFACE"_qs << common + u"10\n1\n"_qs << true;
}

void tst_Entities::deepCopy()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(bool, blank);

    EntityPtr source = readEntity(name, body);
    QVERIFY(source);
    // Reading leaves the transforms empty, as defaults shows, so one is put in by hand to have
    // something to copy.
    source->transforms = {Transform{1, 2, 3, 4, 5, 6, 7, -1, 30}};

    const EntityPtr copy = Entity::deepCopy(*source);
    QVERIFY(copy);
    QVERIFY(copy.get() != source.get());
    // For these types the copy is not null, yet it has type None and dumps like a default Entity.
    // A caller must check the type before casting the copy to the type of its source.
    if (blank) {
        QCOMPARE(copy->type, int(EntityType::None));
        QCOMPARE(dumps::entity(*copy), dumps::entity(Entity()));
    } else {
        QCOMPARE(dumps::entity(*copy), dumps::entity(*source));
    }
}

void tst_Entities::deepCopyIsIndependent()
{
    const EntityPtr source = readEntity(u"LWPOLYLINE"_qs, u"8\nA\n10\n1\n20\n2\n10\n3\n"_qs);
    const QString before = dumps::entity(*source);

    const EntityPtr copy = Entity::deepCopy(*source);
    // The cast relies on deepCopy returning a real LWPolyline; for a blank type it would be
    // invalid.
    auto &polyline = static_cast<LWPolyline &>(*copy);
    // Changes an existing vertex, the number of vertices, a common field and the transforms, so
    // that storage shared between copy and source in one of these would alter the source.
    polyline.vertices[0].x = 100;
    polyline.vertices.append(Vertex(5, 5, 5));
    polyline.layer = u"B"_qs;
    polyline.transforms.append(Transform());

    QCOMPARE(dumps::entity(*source), before);
}

// Records are shared by the tree, its copies and its blocks, and freed with the last of them.
void tst_Entities::recordsLiveWhileReferenced()
{
    // Weak pointers observe the records without keeping them alive, so expired() tells when the
    // last owner has gone.
    std::weak_ptr<Entity> topLevel;
    std::weak_ptr<Entity> inBlock;
    {
        DxfTree copy;
        {
            const DxfTree tree
                    = parseString(u"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n"_qs
                                  u"0\nCIRCLE\n40\n2\n0\nENDBLK\n0\nENDSEC\n"_qs
                                  u"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n0\nENDSEC\n"_qs);
            QCOMPARE(tree.entities.size(), 1);
            QCOMPARE(tree.blocks.size(), 1);
            QCOMPARE(tree.blocks.first().entities.size(), 1);
            topLevel = tree.entities.first();
            inBlock = tree.blocks.first().entities.first();
            // Copying the tree shares its records. When the original ends at the next brace, this
            // copy is what keeps both of them alive.
            copy = tree;
        }
        QVERIFY(!topLevel.expired());
        QVERIFY(!inBlock.expired());
        QCOMPARE(static_cast<const Circle &>(*inBlock.lock()).r, 2.0);

        // The block is copied out by value and holds its own references to its entities. Once the
        // tree is reset, the top-level line has no owner left, while the circle lives on until
        // this block goes out of scope.
        const Block block = copy.blocks.first();
        copy = DxfTree();
        QVERIFY(topLevel.expired());
        QVERIFY(!inBlock.expired());
    }
    QVERIFY(inBlock.expired());
}

void tst_Entities::expandByPoint_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<bool>("valid");

    // The valid flag is what tells an untouched box from a single point at the origin, since both
    // have zeros throughout.
    QTest::newRow("fresh") << QList<QPointF>() << QRectF() << false;
    QTest::newRow("one-point") << QList<QPointF>{{2, 3}} << QRectF(2, 3, 0, 0) << true;
    // From (2, 3) to (-1, 5) the left edge moves to -1 and the width becomes 3; y stays at 3 and
    // the height becomes 2.
    QTest::newRow("grows-left-and-up")
            << QList<QPointF>{{2, 3}, {-1, 5}} << QRectF(-1, 3, 3, 2) << true;
    QTest::newRow("inside-point-changes-nothing")
            << QList<QPointF>{{0, 0}, {4, 4}, {1, 2}} << QRectF(0, 0, 4, 4) << true;
    // The first point has to replace the initial zeros, not be joined with them. If the origin
    // counted, the box would reach from (-6, -5) to (0, 0), 6 by 5 instead of 1 by 1.
    QTest::newRow("first-point-negative")
            << QList<QPointF>{{-5, -5}, {-6, -4}} << QRectF(-6, -5, 1, 1) << true;
}

void tst_Entities::expandByPoint()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QRectF, box);
    QFETCH(bool, valid);

    BoundingBox b;
    for (const QPointF &p : points)
        b.expandByPoint(p);
    QCOMPARE(QRectF(b.x, b.y, b.width, b.height), box);
    QCOMPARE(b.valid, valid);
}

// Creates only a QCoreApplication, so the test runs without a display; a test that needs a
// QGuiApplication cannot be added here without changing this macro.
QTEST_GUILESS_MAIN(tst_Entities)
#include "tst_entities.moc"
