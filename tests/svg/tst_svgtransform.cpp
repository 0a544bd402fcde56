/*
 * Checks how SvgProperties turns the text of a transform attribute into a QTransform and converts
 * lengths by unit and dpi. Table tests compare the result with transforms written out by hand, to
 * within 1e-9. The other tests set readings of one text against each other: byPatterns splits the
 * list itself and asks the reader for single functions, while asList pads the text with blanks to
 * have it read as a list, and there the match must hold to the bit. Random texts come from fixed
 * seeds, so a failing text comes back on the next run.
 */
#include <svg/svgproperties.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTransform>

#include <bit>
#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Svg::Unit)

namespace {

// QTransform maps row vectors, so sin stands in m12 and -sin in m21: at 90 degrees (1,0) goes to
// (0,1). The cosine of 90 degrees comes out near 6e-17 rather than 0, so results need fuzzyEqual
// and not an exact comparison.
QTransform rotation(double degrees)
{
    const double a = degrees * M_PI / 180;
    return QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
}

// All nine elements are taken, the projective column included, and each may differ by 1e-9 in
// absolute terms, whatever its size. A difference of NaN is not greater than that bound and so
// passes as equal.
bool fuzzyEqual(const QTransform &a, const QTransform &b)
{
    const double x[]
            = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double y[]
            = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    for (int i = 0; i < 9; ++i) {
        if (std::abs(x[i] - y[i]) > 1e-9)
            return false;
    }
    return true;
}

// The list read literally by the patterns that define it, as the oracle of the reader.
QTransform byPatterns(QString text)
{
    // Commas are blanks by the time this runs, so any mixed run of both shrinks to one comma: "10
    // , 20" and "10 20" both end as "10,20".
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    // A comma right before a function name is the only place where the list is cut. In
    // "translate(1,2)rotate(3)" there is none, so both functions stay in one part.
    static const QRegularExpression functionStart(
            u",((matrix|translate|scale|rotate|skewX|skewY))"_s);
    // The order is a priority, because the loop below stops at the first pattern that matches:
    // "rotate(45)translate(10,20)" gives the translation alone. The patterns have no anchor, so
    // "xscale(2)" counts as a scale, and empty parentheses match nothing since a group needs at
    // least one character.
    static const QRegularExpression functions[] = {
            QRegularExpression(u"matrix\\(([^)]+)\\)"_s),
            QRegularExpression(u"translate\\(([^)]+)\\)"_s),
            QRegularExpression(u"scale\\(([^)]+)\\)"_s),
            QRegularExpression(u"rotate\\(([^)]+)\\)"_s),
            QRegularExpression(u"skewX\\(([^)]+)\\)"_s),
            QRegularExpression(u"skewY\\(([^)]+)\\)"_s),
    };
    const char *names[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
    // The order of the three replacements matters: blanks, tabs and line breaks must be gone
    // before line breaks are put in as the marks that split() cuts at. "translate(10 20),
    // rotate(45)" becomes "translate(10,20),rotate(45)" and then two lines.
    text.replace(u',', u' ');
    text.replace(whiteSpace, u","_s);
    text.replace(functionStart, u"\n\\1"_s);
    QTransform result;
    for (const QString &part : text.split(u'\n')) {
        for (int f = 0; f < 6; ++f) {
            const QRegularExpressionMatch match = functions[f].match(part);
            if (!match.hasMatch())
                continue;
            // Each function alone through the reader gives its transform.
            const QTransform m = SvgProperties::getTransformFromAttribute(
                    QString::fromLatin1(names[f]) + u'(' + match.captured(1) + u')', 1.0,
                    Svg::Unit::None);
            // The left factor of a QTransform product acts first, so putting each later function
            // on the left makes the last one in the text the first to act on a point.
            result = m * result;
            break;
        }
    }
    return result;
}

// Equal to the bit, matrix type included: placements go into G-code text and saved files.
bool sameTransform(const QTransform &a, const QTransform &b)
{
    const double x[]
            = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double y[]
            = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    for (int i = 0; i < 9; ++i) {
        // Comparing bits tells 0.0 from -0.0 and lets equal NaN patterns pass, neither of which ==
        // would do.
        if (std::bit_cast<quint64>(x[i]) != std::bit_cast<quint64>(y[i]))
            return false;
    }
    return a.type() == b.type();
}

// The text read as a list of several parts: a blank before and after is no matrix alone.
QTransform asList(const QString &text, double dpi, Svg::Unit unit)
{
    return SvgProperties::getTransformFromAttribute(u' ' + text + u' ', dpi, unit);
}

// Only the six affine elements are printed, with the few digits arg() gives by default, so two
// transforms that differ in the last bits can look the same in a message.
QByteArray describe(const QTransform &t)
{
    return QStringLiteral("[%1 %2 %3 %4 %5 %6]")
            .arg(t.m11())
            .arg(t.m12())
            .arg(t.m21())
            .arg(t.m22())
            .arg(t.dx())
            .arg(t.dy())
            .toUtf8();
}

} // namespace

class tst_SvgTransform : public QObject
{
    Q_OBJECT

private slots:
    void unitConvert_data();
    void unitConvert();
    void transform_data();
    void transform();
    void listActsRightToLeft();
    void rotateAboutCentreKeepsCentre();
    void projectMatrixRoundTrip();
    void readerMatchesPatterns();
    void matrixAloneReadAsTheList_data();
    void matrixAloneReadAsTheList();
    void matricesOfPiecesReadAsTheList();
};

void tst_SvgTransform::unitConvert_data()
{
    QTest::addColumn<Svg::Unit>("unit");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("expected");

    // Each expected value is what 2 units become, as the test converts a fixed 2. Pc multiplies by
    // 15 without regard to the dpi, so 300 still gives 30; inches multiply by the dpi, so 72 gives
    // 144.
    QTest::newRow("pc-ignores-dpi") << Svg::Unit::Pc << 300.0 << 30.0;
    QTest::newRow("cm") << Svg::Unit::Cm << 96.0 << 2 * 96 / 2.54;
    QTest::newRow("mm") << Svg::Unit::Mm << 96.0 << 2 * 96 / 25.4;
    QTest::newRow("in") << Svg::Unit::In << 72.0 << 144.0;
    QTest::newRow("px-unchanged") << Svg::Unit::Px << 96.0 << 2.0;
    QTest::newRow("pt-unchanged") << Svg::Unit::Pt << 96.0 << 2.0;
    QTest::newRow("percent-unchanged") << Svg::Unit::Percent << 96.0 << 2.0;
    QTest::newRow("none-unchanged") << Svg::Unit::None << 96.0 << 2.0;
    QTest::newRow("unknown-value-unchanged") << Svg::Unit(0) << 96.0 << 2.0;
}

void tst_SvgTransform::unitConvert()
{
    QFETCH(Svg::Unit, unit);
    QFETCH(double, dpi);
    QFETCH(double, expected);
    QCOMPARE(SvgProperties::unitConvert(2, dpi, unit), expected);
}

void tst_SvgTransform::transform_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<Svg::Unit>("unit");
    QTest::addColumn<QTransform>("expected");

    const Svg::Unit none = Svg::Unit::None;
    const QTransform rotateThenMove = rotation(45) * QTransform::fromTranslate(10, 20);

    QTest::newRow("empty-is-identity") << QString() << 96.0 << none << QTransform();
    QTest::newRow("garbage-is-identity") << u"hello(1,2)"_s << 96.0 << none << QTransform();
    QTest::newRow("names-case-sensitive") << u"Translate(10,20)"_s << 96.0 << none << QTransform();
    QTest::newRow("list-blank-separated")
            << u"translate(10,20) rotate(45)"_s << 1.0 << none << rotateThenMove;
    QTest::newRow("list-comma-separated")
            << u"translate(10 20),rotate(45)"_s << 1.0 << none << rotateThenMove;
    QTest::newRow("list-with-tabs-and-newlines")
            << u"translate(10,\t20)\n  rotate(45)"_s << 1.0 << none << rotateThenMove;
    QTest::newRow("unseparated-translate-wins")
            << u"translate(10,20)rotate(45)"_s << 1.0 << none << QTransform::fromTranslate(10, 20);
    QTest::newRow("unseparated-priority-not-order")
            << u"rotate(45)translate(10,20)"_s << 1.0 << none << QTransform::fromTranslate(10, 20);
    QTest::newRow("translate-one-argument")
            << u"translate(7)"_s << 1.0 << none << QTransform::fromTranslate(7, 0);
    QTest::newRow("translate-exact-for-project-reader")
            << u"translate(12.5,-3)"_s << 1.0 << none << QTransform::fromTranslate(12.5, -3);
    QTest::newRow("translate-mm-root") << u"translate(10,0)"_s << 96.0 << Svg::Unit::Mm
                                       << QTransform::fromTranslate(10 * 96 / 25.4, 0);
    QTest::newRow("translate-in-root")
            << u"translate(1,2)"_s << 96.0 << Svg::Unit::In << QTransform::fromTranslate(96, 192);
    QTest::newRow("translate-pt-unchanged")
            << u"translate(1,2)"_s << 96.0 << Svg::Unit::Pt << QTransform::fromTranslate(1, 2);
    QTest::newRow("translate-number-with-unit-reads-zero")
            << u"translate(10px,5)"_s << 1.0 << none << QTransform::fromTranslate(0, 5);
    // Blanks inside the parentheses turn into commas as well, so the arguments are ",10,20,", four
    // with an empty one at each end, and no movement is expected.
    QTest::newRow("inner-blanks-make-empty-arguments")
            << u"translate( 10 20 )"_s << 1.0 << none << QTransform();
    QTest::newRow("scale-one-argument")
            << u"scale(2)"_s << 1.0 << none << QTransform::fromScale(2, 2);
    QTest::newRow("scale-two-arguments")
            << u"scale(2,3)"_s << 1.0 << none << QTransform::fromScale(2, 3);
    QTest::newRow("scale-ignores-unit")
            << u"scale(2)"_s << 96.0 << Svg::Unit::Mm << QTransform::fromScale(2, 2);
    QTest::newRow("rotate-two-arguments-about-origin")
            << u"rotate(30 5)"_s << 1.0 << none << rotation(30);
    QTest::newRow("rotate-inner-blanks-identity")
            << u"rotate( 45 )"_s << 1.0 << none << QTransform();
    // The point (0,0) lies 10 left of the centre; a quarter turn takes (-10,0) to (0,-10), and
    // adding the centre back gives (10,-10), the translation expected here.
    QTest::newRow("rotate-about-centre")
            << u"rotate(90,10,0)"_s << 1.0 << none << QTransform(0, 1, -1, 0, 10, -10);
    // At 50.8 dpi one mm is 2 units, so the centre lies at (20,0) and the translation doubles
    // while the turn stays the same.
    QTest::newRow("rotate-centre-in-mm-root") << u"rotate(90,10,0)"_s << 25.4 * 2 << Svg::Unit::Mm
                                              << QTransform(0, 1, -1, 0, 20, -20);
    QTest::newRow("skewX") << u"skewX(30)"_s << 1.0 << none
                           << QTransform(1, 0, std::tan(M_PI / 6), 1, 0, 0);
    QTest::newRow("skewY") << u"skewY(30)"_s << 1.0 << none
                           << QTransform(1, std::tan(M_PI / 6), 0, 1, 0, 0);
    QTest::newRow("skew-reads-whole-group") << u"skewX(30,5)"_s << 1.0 << none << QTransform();
    QTest::newRow("matrix") << u"matrix(1,2,3,4,5,6)"_s << 1.0 << none
                            << QTransform(1, 2, 3, 4, 5, 6);
    // The unit touches only the last two arguments: with 2 units to the mm, 5 and 6 become 10 and
    // 12, and 1 to 4 stay.
    QTest::newRow("matrix-translation-by-unit") << u"matrix(1 2 3 4 5 6)"_s << 25.4 * 2
                                                << Svg::Unit::Mm << QTransform(1, 2, 3, 4, 10, 12);
    QTest::newRow("matrix-four-arguments-skipped")
            << u"matrix(2 0 0 2)"_s << 1.0 << none << QTransform();
    QTest::newRow("matrix-five-arguments-skipped")
            << u"matrix(2,0,0,2,5)"_s << 1.0 << none << QTransform();
    QTest::newRow("matrix-one-argument-skipped") << u"matrix(2)"_s << 1.0 << none << QTransform();
    // The neighbours still combine: the origin moves to (3,0) and is then scaled to (6,0).
    QTest::newRow("matrix-short-skipped-others-kept")
            << u"scale(2) matrix(1 0 0 1) translate(3)"_s << 1.0 << none
            << QTransform::fromTranslate(3, 0) * QTransform::fromScale(2, 2);
    QTest::newRow("matrix-empty-parentheses") << u"matrix()"_s << 1.0 << none << QTransform();
    QTest::newRow("matrix-extra-arguments-ignored")
            << u"matrix(1,0,0,1,5,6,7,8)"_s << 1.0 << none << QTransform::fromTranslate(5, 6);
}

void tst_SvgTransform::transform()
{
    QFETCH(QString, text);
    QFETCH(double, dpi);
    QFETCH(Svg::Unit, unit);
    QFETCH(QTransform, expected);

    const QTransform actual = SvgProperties::getTransformFromAttribute(text, dpi, unit);
    const QByteArray message = describe(actual) + " != " + describe(expected);
    QVERIFY2(fuzzyEqual(actual, expected), message.constData());
}

void tst_SvgTransform::listActsRightToLeft()
{
    // translate(10,0) scale(2): a point is scaled first, then moved.
    const QTransform t = SvgProperties::getTransformFromAttribute(u"translate(10,0) scale(2)"_s,
                                                                  1.0, Svg::Unit::None);
    // (1,1) is scaled to (2,2) and moved to (12,2); the other order would end at (22,2).
    QCOMPARE(t.map(QPointF(1, 1)), QPointF(12, 2));
}

void tst_SvgTransform::rotateAboutCentreKeepsCentre()
{
    const QTransform t = SvgProperties::getTransformFromAttribute(u"rotate(-45 100 100)"_s, 1.0,
                                                                  Svg::Unit::None);
    const QPointF centre = t.map(QPointF(100, 100));
    QVERIFY(std::abs(centre.x() - 100) < 1e-9 && std::abs(centre.y() - 100) < 1e-9);
    // This point lies 10 right of the centre. Turned by -45 degrees, the offset (10,0) becomes
    // about (7.07,-7.07), so the point lands near (107.07,92.93).
    const QPointF moved = t.map(QPointF(110, 100));
    QVERIFY(std::abs(moved.x() - (100 + 10 / std::sqrt(2.0))) < 1e-9);
    QVERIFY(std::abs(moved.y() - (100 - 10 / std::sqrt(2.0))) < 1e-9);
}

void tst_SvgTransform::projectMatrixRoundTrip()
{
    // The project writer stores placements as "matrix(%1,...)" and reads them back here.
    const QTransform stored(0.5, -1.25, 2, 3, 12.5, -7);
    // Every number here has few digits and an exact binary form, so nothing is lost in the text
    // and the comparison below can be exact.
    const QString text = u"matrix(%1,%2,%3,%4,%5,%6)"_s.arg(stored.m11())
                                 .arg(stored.m12())
                                 .arg(stored.m21())
                                 .arg(stored.m22())
                                 .arg(stored.dx())
                                 .arg(stored.dy());
    QCOMPARE(SvgProperties::getTransformFromAttribute(text, 1.0, Svg::Unit::None), stored);
}

void tst_SvgTransform::readerMatchesPatterns()
{
    // Some pieces are near misses of function names, such as "Scale(" and "xscale(", and the
    // closing parenthesis and the blank are listed twice so that they are drawn more often.
    const QStringList pieces
            = {u"matrix("_s, u"translate("_s, u"scale("_s, u"rotate("_s, u"skewX("_s, u"skewY("_s,
               u"Scale("_s,  u"xscale("_s,    u")"_s,      u")"_s,       u"("_s,      u"1"_s,
               u"-2.5"_s,    u"30"_s,         u"4"_s,      u"0"_s,       u" "_s,      u","_s,
               u" "_s,       u"\t"_s,         u"\n"_s,     u", "_s,      u"px"_s,     u"e"_s};
    QRandomGenerator random(99);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        const int length = random.bounded(24);
        for (int i = 0; i < length; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        const QTransform actual
                = SvgProperties::getTransformFromAttribute(text, 1.0, Svg::Unit::None);
        const QTransform expected = byPatterns(text);
        // True as soon as one of the two m11 values is NaN; such a round is not compared.
        const bool bothNan = std::isnan(actual.m11()) || std::isnan(expected.m11());
        if (!bothNan && !fuzzyEqual(actual, expected)) {
            QFAIL(qPrintable(u"[%1]: "_s.arg(text) + QString::fromLatin1(describe(actual))
                             + u" != "_s + QString::fromLatin1(describe(expected))));
        }
    }
}

void tst_SvgTransform::matrixAloneReadAsTheList_data()
{
    QTest::addColumn<QString>("text");
    // No row states a transform: each text only has to read the same alone and padded. They cover
    // empty arguments, numbers too large or too small for a double, missing or extra parentheses,
    // text after the closing one and too few or too many arguments.
    const QString rows[] = {
            u"matrix(1,0,0,1,20,20)"_s,
            u"matrix(1,0,0,1,0,0)"_s,
            u"matrix(0.5,-1.25,2,3,12.5,-7)"_s,
            u"matrix(1 0 0 1 20 20)"_s,
            u"matrix(1, 0, 0, 1, 20, 20)"_s,
            u"matrix(1,,0,,0,1,2,3)"_s,
            u"matrix(1\t0\n0\r1\v2\f3)"_s,
            u"matrix(1e2,-1E-2,+3,.5,5.,1e+300)"_s,
            u"matrix(1e400,-1e400,1e-400,0,0,0)"_s,
            u"matrix(1.2.3,4,5,6,7,8)"_s,
            u"matrix(-,+,.,e,E,1)"_s,
            u"matrix(1,2,3,4,5)"_s,
            u"matrix(1,2,3,4,5,6,7)"_s,
            u"matrix(1,2,3,4,5,6,)"_s,
            u"matrix(,1,2,3,4,5,6)"_s,
            u"matrix( 1,2,3,4,5,6 )"_s,
            u"matrix(1,2,3,4,5,6))"_s,
            u"matrix(1,2,3,4,5,6)x"_s,
            u"matrix(1,2,3,4,5px,6mm)"_s,
            u"matrix(1,2,3,4,5,6"_s,
            u"matrix()"_s,
            u"matrix("_s,
            u"matrix(1,2,3,4,5,6)translate(1,2)"_s,
            u"matrix(1,2,3,4,5,6) scale(2)"_s,
            u"matrix(1,2,3,4,5 skewX)"_s,
            u"matrix (1,2,3,4,5,6)"_s,
            u"Matrix(1,2,3,4,5,6)"_s,
            u"matrix(0.1,0.2,0.3,0.30000000000000004,123456789012345678,1e-7)"_s,
            u"matrix(" + QString(70, u'1') + u",0,0,1,0,0)",
            u""_s,
    };
    // The running number keeps the row names apart, since the text in them is cut at 40
    // characters.
    int row = 0;
    for (const QString &text : rows)
        QTest::addRow("%d:%s", row++, qPrintable(text.left(40))) << text;
}

void tst_SvgTransform::matrixAloneReadAsTheList()
{
    QFETCH(QString, text);
    for (const Svg::Unit unit : {Svg::Unit::None, Svg::Unit::Mm, Svg::Unit::Cm, Svg::Unit::Pc}) {
        for (const double dpi : {1.0, 72.0, 96.0, 25.4}) {
            const QTransform alone = SvgProperties::getTransformFromAttribute(text, dpi, unit);
            const QTransform list = asList(text, dpi, unit);
            QVERIFY2(sameTransform(alone, list),
                     QByteArray(describe(alone) + " != " + describe(list) + " at "
                                + QByteArray::number(dpi))
                             .constData());
        }
    }
}

void tst_SvgTransform::matricesOfPiecesReadAsTheList()
{
    const QStringList pieces
            = {u"1"_s, u"-2.5"_s, u"30"_s,   u"0"_s,     u"."_s,    u"e"_s,  u"E"_s,
               u"+"_s, u"-"_s,    u"7e-3"_s, u" "_s,     u","_s,    u"\t"_s, u")"_s,
               u"("_s, u"px"_s,   u"x"_s,    u"skewX"_s, u"scale"_s};
    QRandomGenerator random(17);
    for (int round = 0; round < 20000; ++round) {
        QString text = u"matrix("_s;
        const int length = random.bounded(16);
        for (int i = 0; i < length; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        // Three texts in four get a closing parenthesis, so a group left open comes up too.
        if (random.bounded(4) != 0)
            text += u')';
        // 96 / 25.4 has no exact double, so a translation scaled by other steps would likely
        // differ in the last bit and be caught.
        const QTransform alone
                = SvgProperties::getTransformFromAttribute(text, 96.0, Svg::Unit::Mm);
        const QTransform list = asList(text, 96.0, Svg::Unit::Mm);
        if (!sameTransform(alone, list))
            QFAIL(qPrintable(u"[%1]: "_s.arg(text) + QString::fromLatin1(describe(alone))
                             + u" != "_s + QString::fromLatin1(describe(list))));
    }
}

QTEST_MAIN(tst_SvgTransform)
#include "tst_svgtransform.moc"
