/*
 * Checks how SvgProperties turns the attributes of an SVG element into a pen, brush, fill rule,
 * font and transform. Most tests build a root state, apply one or more small elements to it with
 * override(), and compare what the getters then return; colour parsing and font name matching are
 * also called directly as static functions. Because override() changes the state in place, the
 * order of calls inside a test matters: an earlier call often sets up the inherited value that a
 * later one must keep or replace. Lengths come out in millimetres, so many expected values depend
 * on the dpi and unit given to the root.
 */
#include <svg/svgproperties.h>

#include <QDomDocument>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the dash and font size tables carry the unit as a typed column that QFETCH can read back.
Q_DECLARE_METATYPE(Svg::Unit)

namespace {

// An element with the given attributes, in a document that lives as long as the element.
QDomElement element(const QList<std::pair<QString, QString>> &attributes,
                    const QString &name = u"g"_s)
{
    QDomDocument document;
    QDomElement e = document.createElement(name);
    // A null QString still creates the attribute, with an empty value. Table rows that leave a
    // column as QString() therefore test an attribute that is present but empty, not one that is
    // absent.
    for (const auto &[key, value] : attributes)
        e.setAttribute(key, value);
    document.appendChild(e);
    return e;
}

// At the default 25.4 dpi one pixel is exactly one millimetre, so the scale is 1 and numbers in
// the attributes can be compared unchanged. Tests of unit conversion pass another dpi or unit.
SvgProperties rootState(double dpi = 25.4, Svg::Unit unit = Svg::Unit::Px)
{
    return SvgProperties(element({}, u"svg"_s), dpi, unit, QTransform());
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row, so the two must be renamed together.
class tst_SvgProperties : public QObject
{
    Q_OBJECT

private slots:
    void rootDefaults();
    void rootScalesToMillimetres();
    void colors_data();
    void colors();
    void fillAndStroke_data();
    void fillAndStroke();
    void childInheritsAndStaysIndependent();
    void fillRule_data();
    void fillRule();
    void dashArray_data();
    void dashArray();
    void dashOffset();
    void transformNestsInsideParent();
    void fontSize_data();
    void fontSize();
    void fontFamily();
    void fontFamilyFromPostScriptName();
    void fontWeightAttributeOnlyResets();
    void fontStyle();
    void fontNameResemblance_data();
    void fontNameResemblance();
    void fontNameResemblanceMatchesWildcards();
    void fontNameIsNotAPattern_data();
    void fontNameIsNotAPattern();
};

void tst_SvgProperties::rootDefaults()
{
    const SvgProperties state = rootState();
    QCOMPARE(state.pen().color(), QColor(Qt::transparent));
    QCOMPARE(state.pen().widthF(), 1.0);
    QCOMPARE(state.pen().capStyle(), Qt::FlatCap);
    QCOMPARE(state.pen().joinStyle(), Qt::MiterJoin);
    QCOMPARE(state.pen().style(), Qt::SolidLine);
    QVERIFY(!state.pen().isCosmetic());
    QCOMPARE(state.pen().miterLimit(), 2.0);
    QCOMPARE(state.pen().dashOffset(), 0.0);
    // The whole pen, as Qt's default pen changed to it step by step gives it.
    QPen stepByStep;
    // Qt's own default pen is black with a square cap and a bevel join, so these setters are
    // needed to reach the expected pen.
    stepByStep.setColor(QColor(Qt::transparent));
    stepByStep.setCosmetic(false);
    stepByStep.setWidthF(1);
    stepByStep.setCapStyle(Qt::FlatCap);
    stepByStep.setJoinStyle(Qt::MiterJoin);
    stepByStep.setStyle(Qt::SolidLine);
    // Comparing whole pens also catches a difference in a property that the single checks above
    // don't name.
    QCOMPARE(state.pen(), stepByStep);
    QCOMPARE(state.pen().brush(), stepByStep.brush());
    QCOMPARE(state.brush().color(), QColor(Qt::black));
    QCOMPARE(state.brush().style(), Qt::SolidPattern);
    QCOMPARE(state.fillRule(), Qt::WindingFill);
    QVERIFY(state.missingFont().isEmpty());
}

void tst_SvgProperties::rootScalesToMillimetres()
{
    // At 96 dpi, 96 px become 25.4 mm, and the translation given to the constructor is added
    // afterwards: 26.4 and 27.4. Were it applied before the scale, x would be 97 * 25.4 / 96,
    // about 25.66.
    const SvgProperties state(element({}, u"svg"_s), 96, Svg::Unit::Px,
                              QTransform::fromTranslate(1, 2));
    const QPointF p = state.transform().map(QPointF(96, 96));
    QVERIFY(qFuzzyCompare(p.x(), 26.4) && qFuzzyCompare(p.y(), 27.4));

    // The constructor also reads the element's own transform, which acts in user units before the
    // scale: a shift of 96 px ends up as 25.4 mm, not 96.
    SvgProperties withOwn(element({{u"transform"_s, u"translate(96,0)"_s}}, u"svg"_s), 96,
                          Svg::Unit::Px, QTransform());
    QCOMPARE(withOwn.transform().map(QPointF(0, 0)), QPointF(25.4, 0));
}

void tst_SvgProperties::colors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected");

    // An invalid QColor as the expected value means the text is rejected, which callers can tell
    // apart from the black given for unknown names.
    QTest::newRow("empty-invalid") << QString() << QColor();
    QTest::newRow("rgb") << u"rgb(10, 20,30)"_s << QColor(10, 20, 30);
    // Fractions are cut, not rounded: 10.9 gives 10 and 30.7 gives 30.
    QTest::newRow("rgb-fractions-cut") << u"rgb(10.9,20.2,30.7)"_s << QColor(10, 20, 30);
    // A component above 255 makes the whole colour invalid instead of being clamped. The next row
    // does the same with a number too large for a 32-bit int.
    QTest::newRow("rgb-out-of-range-invalid") << u"rgb(300,0,0)"_s << QColor();
    QTest::newRow("rgb-huge-invalid") << u"rgb(99999999999,0,0)"_s << QColor();
    QTest::newRow("rgb-percent-does-not-match") << u"rgb(100%,0%,0%)"_s << QColor(Qt::black);
    QTest::newRow("rgba-alpha-ignored") << u"rgba(255,0,0,0.3)"_s << QColor(255, 0, 0);
    QTest::newRow("url-black") << u"url(#gradient)"_s << QColor(Qt::black);
    QTest::newRow("hex-three") << u"#f00"_s << QColor(255, 0, 0);
    QTest::newRow("hex-six") << u"#00ff00"_s << QColor(0, 255, 0);
    // Qt reads eight digits as alpha, red, green, blue, so this is opaque dark blue: alpha ff, red
    // 00, green 00, blue 80. CSS would read the same text as half-transparent red.
    QTest::newRow("hex-eight-is-argb") << u"#ff000080"_s << QColor(0, 0, 0x80, 0xff);
    QTest::newRow("hex-seven-invalid") << u"#ff00008"_s << QColor();
    // Two digits are too few to count as a hex colour, so the text is treated as an unknown name
    // and gives black, unlike the seven digits above, which give an invalid colour.
    QTest::newRow("hex-two-digits-is-a-name") << u"#ff"_s << QColor(Qt::black);
    QTest::newRow("hex-inside-text-handed-whole-to-qt") << u"x #fff"_s << QColor();
    // An rgb() group is picked out of surrounding text, while the hex colour in the row above is
    // not.
    QTest::newRow("rgb-inside-text") << u"color: rgb(1,2,3)"_s << QColor(1, 2, 3);
    QTest::newRow("none-transparent") << u"none"_s << QColor(Qt::transparent);
    QTest::newRow("none-with-blanks-transparent") << u" none "_s << QColor(Qt::transparent);
    // The lower-case letters "none" count wherever they occur in the text; with a capital, as in
    // the next row, they don't.
    QTest::newRow("none-in-a-word-transparent") << u"nonesuch"_s << QColor(Qt::transparent);
    QTest::newRow("none-capital-is-a-name") << u"None"_s << QColor(Qt::black);
    QTest::newRow("named") << u"blue"_s << QColor(Qt::blue);
    QTest::newRow("transparent-keyword") << u"transparent"_s << QColor(Qt::transparent);
    QTest::newRow("currentColor-black") << u"currentColor"_s << QColor(Qt::black);
    QTest::newRow("inherit-black") << u"inherit"_s << QColor(Qt::black);
}

void tst_SvgProperties::colors()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    const QColor actual = SvgProperties::getColorFromAttribute(text);
    // Validity is compared first because an invalid QColor has the components of black, so rgba()
    // alone couldn't tell a rejected text from a black one.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(actual.rgba(), expected.rgba());
}

void tst_SvgProperties::fillAndStroke_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("stroke");
    QTest::addColumn<QString>("fillOpacity");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<QColor>("pen");

    const QColor none(Qt::transparent);
    // White counts as no paint, however it is written, and the last row shows the same for
    // strokes.
    QTest::newRow("white-fill-is-none") << u"white"_s << QString() << QString() << none << none;
    QTest::newRow("white-hex-is-none") << u"#FFFFFF"_s << QString() << QString() << none << none;
    QTest::newRow("white-rgb-is-none")
            << u"rgb(255,255,255)"_s << QString() << QString() << none << none;
    QTest::newRow("fill-none") << u"none"_s << QString() << QString() << none << none;
    QTest::newRow("opacity-zero-is-none") << u"red"_s << QString() << u"0"_s << none << none;
    // Only the text "0" switches the fill off; "0.0" and "0.5" leave it fully opaque red.
    QTest::newRow("opacity-zero-point-zero-ignored")
            << u"red"_s << QString() << u"0.0"_s << QColor(Qt::red) << none;
    QTest::newRow("opacity-half-ignored")
            << u"red"_s << QString() << u"0.5"_s << QColor(Qt::red) << none;
    // A rejected colour leaves the brush as it was, here the root's black, rather than clearing
    // it.
    QTest::newRow("invalid-fill-keeps-inherited")
            << u"rgb(300,0,0)"_s << QString() << QString() << QColor(Qt::black) << none;
    QTest::newRow("stroke-red") << QString() << u"red"_s << QString() << QColor(Qt::black)
                                << QColor(Qt::red);
    QTest::newRow("stroke-white-is-none")
            << QString() << u"white"_s << QString() << QColor(Qt::black) << none;
}

void tst_SvgProperties::fillAndStroke()
{
    QFETCH(QString, fill);
    QFETCH(QString, stroke);
    QFETCH(QString, fillOpacity);
    QFETCH(QColor, brush);
    QFETCH(QColor, pen);

    SvgProperties state = rootState();
    state.override(
            element({{u"fill"_s, fill}, {u"stroke"_s, stroke}, {u"fill-opacity"_s, fillOpacity}}));
    QCOMPARE(state.brush().color(), brush);
    QCOMPARE(state.pen().color(), pen);
}

void tst_SvgProperties::childInheritsAndStaysIndependent()
{
    SvgProperties parent = rootState();
    parent.override(element({{u"fill"_s, u"red"_s}, {u"font-family"_s, u"NoSuchFamily"_s}}));
    // Inheritance is a plain copy followed by override() on the copy. Later changes to the child
    // must not reach the parent, and the missing font name travels along with the copy.
    SvgProperties child = parent;
    child.override(element({{u"stroke"_s, u"blue"_s}}));
    QCOMPARE(child.brush().color(), QColor(Qt::red));
    QCOMPARE(child.pen().color(), QColor(Qt::blue));
    QCOMPARE(child.missingFont(), u"NoSuchFamily"_s);
    QCOMPARE(parent.pen().color(), QColor(Qt::transparent));
}

void tst_SvgProperties::fillRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::FillRule>("expected");
    QTest::newRow("evenodd") << u"evenodd"_s << Qt::OddEvenFill;
    QTest::newRow("evenodd-any-case") << u"EvenOdd"_s << Qt::OddEvenFill;
    QTest::newRow("nonzero") << u"nonzero"_s << Qt::WindingFill;
    QTest::newRow("unknown-keeps") << u"inherit"_s << Qt::OddEvenFill;
}

void tst_SvgProperties::fillRule()
{
    QFETCH(QString, text);
    QFETCH(Qt::FillRule, expected);
    SvgProperties state = rootState();
    // Starting from even-odd, which is not the default, lets the "unknown-keeps" row tell a kept
    // value from a reset to Qt::WindingFill.
    state.override(element({{u"fill-rule"_s, u"evenodd"_s}}));
    state.override(element({{u"fill-rule"_s, text}}));
    QCOMPARE(state.fillRule(), expected);
}

void tst_SvgProperties::dashArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<Svg::Unit>("unit");
    QTest::addColumn<QList<qreal>>("expected");

    const Svg::Unit px = Svg::Unit::Px;
    // An odd number of entries is repeated once to make the count even, as QPen expects dash and
    // gap pairs.
    QTest::newRow("odd-repeated") << u"5,3,2"_s << 25.4 << px << QList<qreal>{5, 3, 2, 5, 3, 2};
    QTest::newRow("blanks-and-commas") << u"5 , 3"_s << 25.4 << px << QList<qreal>{5, 3};
    // The leading blank yields an empty first entry that reads as 0. That makes three entries, so
    // the list is then doubled to six.
    QTest::newRow("leading-blank-empty-entry")
            << u" 5 3"_s << 25.4 << px << QList<qreal>{0, 5, 3, 0, 5, 3};
    // 96 * 25.4 / 96 gives 25.4 and 48 * 25.4 / 96 gives 12.7.
    QTest::newRow("scaled-by-dpi") << u"96 48"_s << 96.0 << px << QList<qreal>{25.4, 12.7};
    QTest::newRow("mm-root-back-to-user-units")
            << u"10 5"_s << 96.0 << Svg::Unit::Mm << QList<qreal>{10, 5};
    // An entry with a unit suffix isn't read as a number and becomes 0; the pattern is still
    // accepted because its sum is 3.
    QTest::newRow("unit-suffix-reads-zero") << u"5px 3"_s << 25.4 << px << QList<qreal>{0, 3};
    QTest::newRow("none-keeps-inherited") << u"none"_s << 25.4 << px << QList<qreal>{7, 7};
    QTest::newRow("zero-keeps-inherited") << u"0"_s << 25.4 << px << QList<qreal>{7, 7};
    // The entries add up to 0, so the pattern is refused and the inherited 7, 7 stays, as with
    // "none" and "0".
    QTest::newRow("sum-zero-keeps-inherited") << u"5 -5"_s << 25.4 << px << QList<qreal>{7, 7};
}

void tst_SvgProperties::dashArray()
{
    QFETCH(QString, text);
    QFETCH(double, dpi);
    QFETCH(Svg::Unit, unit);
    QFETCH(QList<qreal>, expected);

    SvgProperties state = rootState(dpi, unit);
    // Pixels that come out as 7 mm: at 96 dpi, 7 * 96 / 25.4 is about 26.46. With a millimetre
    // root the plain 7 is written instead, since it comes out unchanged.
    const double inherited = 7 * dpi / 25.4;
    state.override(element(
            {{u"stroke-dasharray"_s, u"%1 %1"_s.arg(unit == Svg::Unit::Mm ? 7.0 : inherited)}}));
    state.override(element({{u"stroke-dasharray"_s, text}}));
    const QList<qreal> actual = state.pen().dashPattern();
    // The first override already made the pen dashed, so this holds for rows whose own text is
    // refused too.
    QCOMPARE(state.pen().style(), Qt::CustomDashLine);
    // The sizes must agree before the loop, which indexes both lists by the size of the actual
    // one.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QVERIFY2(qAbs(actual[i] - expected[i]) < 1e-9, qPrintable(QString::number(actual[i])));
}

void tst_SvgProperties::dashOffset()
{
    SvgProperties plain = rootState();
    plain.override(element({{u"stroke-dashoffset"_s, u"2"_s}}));
    QCOMPARE(plain.pen().dashOffset(), 0.0);
    // QPen::setDashOffset() turns a solid pen into a custom dashed one, so an offset without a
    // dash pattern must not reach the pen.
    QCOMPARE(plain.pen().style(), Qt::SolidLine);

    SvgProperties dashed = rootState();
    dashed.override(element({{u"stroke-dasharray"_s, u"4 2"_s}}));
    // The child has no dash pattern of its own; the offset takes effect because the copied pen is
    // already dashed.
    SvgProperties child = dashed;
    child.override(element({{u"stroke-dashoffset"_s, u"3"_s}}));
    QCOMPARE(child.pen().dashOffset(), 3.0);
    QCOMPARE(dashed.pen().dashOffset(), 0.0);
}

void tst_SvgProperties::transformNestsInsideParent()
{
    SvgProperties state = rootState();
    // Each override() combines its transform with the current one instead of replacing it. In the
    // wrong order (1, 1) would map to (22, 2).
    state.override(element({{u"transform"_s, u"translate(10,0)"_s}}));
    state.override(element({{u"transform"_s, u"scale(2)"_s}}));
    // The child's scale acts first, the parent's translation after it.
    QCOMPARE(state.transform().map(QPointF(1, 1)), QPointF(12, 2));
}

void tst_SvgProperties::fontSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<Svg::Unit>("unit");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<int>("pixelSize");

    // A size of -1 means that measure isn't checked in the row, and -2 in both columns means the
    // font must stay exactly as it was.
    QTest::newRow("pt-sets-point-size") << u"12pt"_s << 96.0 << Svg::Unit::Px << 12.0 << -1;
    QTest::newRow("plain-sets-pixel-size") << u"12"_s << 96.0 << Svg::Unit::Px << -1.0 << 12;
    QTest::newRow("px-sets-pixel-size") << u"12px"_s << 96.0 << Svg::Unit::Px << -1.0 << 12;
    // 10 * 96 / 25.4 is about 37.8, cut to 37 rather than rounded to 38.
    QTest::newRow("mm-root-converts-and-cuts") << u"10"_s << 96.0 << Svg::Unit::Mm << -1.0 << 37;
    QTest::newRow("zero-changes-nothing") << u"0"_s << 96.0 << Svg::Unit::Px << -2.0 << -2;
    QTest::newRow("negative-changes-nothing") << u"-5"_s << 96.0 << Svg::Unit::Px << -2.0 << -2;
    QTest::newRow("absurd-changes-nothing")
            << u"1000000000"_s << 96.0 << Svg::Unit::Px << -2.0 << -2;
}

void tst_SvgProperties::fontSize()
{
    QFETCH(QString, text);
    QFETCH(double, dpi);
    QFETCH(Svg::Unit, unit);
    QFETCH(double, pointSize);
    QFETCH(int, pixelSize);

    SvgProperties state = rootState(dpi, unit);
    // Taken before the override so that refused sizes can be checked against the whole font, not
    // just its size.
    const QFont before = state.font();
    state.override(element({{u"font-size"_s, text}}));
    if (pointSize == -2.0) {
        QCOMPARE(state.font(), before);
        return;
    }
    if (pointSize > 0)
        QCOMPARE(state.font().pointSizeF(), pointSize);
    if (pixelSize > 0)
        QCOMPARE(state.font().pixelSize(), pixelSize);
}

void tst_SvgProperties::fontFamily()
{
    SvgProperties state = rootState();
    // The quotes must be stripped before the lookup. These font tests rely on the DejaVu families
    // being installed.
    state.override(element({{u"font-family"_s, u"'DejaVu Serif'"_s}}));
    QCOMPARE(state.font().family(), u"DejaVu Serif"_s);
    QVERIFY(state.missingFont().isEmpty());

    SvgProperties list = rootState();
    // The first name isn't available, so the lookup moves on to the second. Names are separated by
    // a comma followed by a blank.
    list.override(element({{u"font-family"_s, u"NoSuch, DejaVu Sans"_s}}));
    QCOMPARE(list.font().family(), u"DejaVu Sans"_s);

    // Without a blank after the comma the whole text is one name, which no family has.
    SvgProperties joined = rootState();
    joined.override(element({{u"font-family"_s, u"Nosuch,Helvetica"_s}}));
    QCOMPARE(joined.missingFont(), u"Nosuch,Helvetica"_s);
}

void tst_SvgProperties::fontFamilyFromPostScriptName()
{
    SvgProperties state = rootState();
    // No family carries this name literally; the family is found by resemblance and the weight
    // comes from the "-Bold" ending. Only the start of the family is compared, because relatives
    // with a longer name can resemble it too.
    state.override(element({{u"font-family"_s, u"DejaVuSerif-Bold"_s}}));
    QVERIFY2(state.font().family().startsWith(u"DejaVu Serif"_s),
             qPrintable(state.font().family()));
    QCOMPARE(state.font().weight(), QFont::Bold);
    QVERIFY(state.missingFont().isEmpty());

    QCOMPARE(SvgProperties::fetchFontNameWithRegExp(QString()), QString());
    // The leading "ITCTT" belongs to no family name and must not stop the lookup from finding
    // DejaVu.
    QVERIFY(SvgProperties::fetchFontNameWithRegExp(u"ITCTTDejaVuSans"_s).startsWith(u"DejaVu"_s));
}

void tst_SvgProperties::fontWeightAttributeOnlyResets()
{
    SvgProperties state = rootState();
    state.override(element({{u"font-family"_s, u"DejaVu Sans"_s}, {u"font-weight"_s, u"bold"_s}}));
    QCOMPARE(state.font().weight(), QFont::Normal);
}

void tst_SvgProperties::fontStyle()
{
    SvgProperties state = rootState();
    state.override(element({{u"font-style"_s, u"Italic"_s}}));
    QCOMPARE(state.font().style(), QFont::StyleItalic);
    // An unknown style keeps the current one. It has to follow the italic step, as on a fresh
    // state keeping and resetting would look the same.
    state.override(element({{u"font-style"_s, u"slanted"_s}}));
    QCOMPARE(state.font().style(), QFont::StyleItalic);
    state.override(element({{u"font-style"_s, u"oblique"_s}}));
    QCOMPARE(state.font().style(), QFont::StyleOblique);
}

void tst_SvgProperties::fontNameResemblance_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("resembles");

    // The name is split before each capital into Noto, Sans, J and P, and each part must occur in
    // the family after the one before it, with anything between them.
    QTest::newRow("parts-with-blanks") << u"NotoSansJP"_s << u"Noto Sans JP"_s << true;
    // The first "S" after Noto begins Sans, yet Serif comes later: still a match.
    QTest::newRow("later-place-of-a-part") << u"NotoSerif"_s << u"Noto Sans Serif"_s << true;
    QTest::newRow("part-missing") << u"NotoSerif"_s << u"Noto Sans"_s << false;
    QTest::newRow("parts-out-of-order") << u"SansNoto"_s << u"Noto Sans"_s << false;
    // The first part may start in the middle of a word: "oto" is found inside "Noto".
    QTest::newRow("lower-case-start-anywhere") << u"otoSans"_s << u"Noto Sans"_s << true;
    QTest::newRow("case-sensitive") << u"NotoSans"_s << u"noto sans"_s << false;
    // As a pattern, the dot would match the blank in "Noto Sans"; taken literally it matches
    // nothing there.
    QTest::newRow("dot-is-a-dot") << u"Noto.Sans"_s << u"Noto Sans"_s << false;
}

void tst_SvgProperties::fontNameResemblance()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(bool, resembles);
    QCOMPARE(SvgProperties::fontNameResembles(name, family), resembles);
}

void tst_SvgProperties::fontNameResemblanceMatchesWildcards()
{
    // The same answers as a pattern with a greedy wildcard before every capital, on names and
    // families drawn from a few letters so that parts repeat and overlap.
    QRandomGenerator random(23);
    const QString letters = u"NSansoe J"_s;
    const auto draw = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += letters.at(random.bounded(int(letters.size())));
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString name = draw(1 + random.bounded(6)).remove(u' ');
        const QString family = draw(random.bounded(14));
        // Removing the blanks can leave nothing of a name drawn from blanks alone, and such rounds
        // are skipped.
        if (name.isEmpty())
            continue;
        QString pattern;
        for (qsizetype i = 0; i < name.size(); ++i) {
            // "NSa" becomes "N(.*)Sa". The first letter needs no wildcard because the match below
            // may begin anywhere in the family.
            if (i > 0 && name.at(i).isUpper())
                pattern += u"(.*)"_s;
            pattern += QRegularExpression::escape(name.at(i));
        }
        const bool expected = QRegularExpression(pattern).match(family).hasMatch();
        QVERIFY2(SvgProperties::fontNameResembles(name, family) == expected,
                 qPrintable(name + u" / "_s + family));
    }
}

void tst_SvgProperties::fontNameIsNotAPattern_data()
{
    QTest::addColumn<QString>("name");
    // Used as patterns, this row and the next would match nearly any family, the third would not
    // compile, and the fourth could backtrack for a very long time. All must simply find nothing.
    QTest::newRow("wildcard") << u".*"_s;
    QTest::newRow("alternation") << u"x|."_s;
    QTest::newRow("broken-pattern") << u"[("_s;
    QTest::newRow("backtracking-bomb") << u"(a+)+AAAAAAAAAAAAAAAAAAAAAAAAAAAAB"_s;
    QTest::newRow("too-long") << QString(200, u'D');
}

void tst_SvgProperties::fontNameIsNotAPattern()
{
    // Text from a document is matched as itself; it never widens or breaks the lookup.
    QFETCH(QString, name);
    QCOMPARE(SvgProperties::fetchFontNameWithRegExp(name), QString());
    SvgProperties state = rootState();
    const QString family = state.font().family();
    state.override(element({{u"font-family"_s, name}}));
    // The name is reported whole and unchanged, and the font keeps the family it had before.
    QCOMPARE(state.missingFont(), name);
    QCOMPARE(state.font().family(), family);
}

// Creates the application object before the tests run, which Qt's font classes need. The moc file
// is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_SvgProperties)
#include "tst_svgproperties.moc"
