/*
 * Qt Test cases that pin down how laser settings are clamped, read from text or JSON, copied and
 * announced by signal. Most test slots take their rows from a slot of the same name ending in
 * _data, then check the results against fixed values. Two hatch tests compare with a second
 * reader, hatchByPattern, and the stored-copy tests compare a direct copy with one that goes
 * through JSON. The speed limit and the vertical hatching switch are static members of
 * LaserParameter, so init saves them and cleanup puts them back around each run. A test that needs
 * other limits must set them before it builds or changes the settings it checks.
 */
#include <document/laserparameter.h>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtNumeric>

#include <bit>
#include <functional>

using namespace Qt::StringLiterals;

using Setter = std::function<void(LaserParameter &)>;
// Lets a Setter be the type of a data column, so that addColumn and QFETCH can carry it from
// settersEmitOnce_data to settersEmitOnce.
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(LaserParameterValue)

namespace {

// A hatch read from its text by the pattern alone, as it always was read.
Hatch hatchByPattern(const QString &text)
{
    // The expression is not anchored, so the form is found anywhere in the text and the leftmost
    // match counts: "grid(1)vertical(2)" gives grid and 1. A digit must stand right before the
    // closing bracket, so ".5" matches and "5." does not. It is static so that the many thousand
    // calls compile it once.
    static const QRegularExpression form(
            QStringLiteral(R"((vertical|horizontal|grid)\((\d*\.?\d+)\))"));
    QString patternText;
    // Without a match the whole text is tried as a number and the pattern text stays empty. That
    // is how "0.2" becomes horizontal with pitch 0.2.
    QString numberText = text;
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch()) {
        patternText = match.captured(1);
        numberText = match.captured(2);
    }
    // V is looked for before G, and text with neither letter, including the empty text left when
    // nothing matched, ends as Horizontal.
    const QString upper = patternText.toUpper();
    const Hatch::Pattern pattern = upper.contains(QLatin1Char('V'))   ? Hatch::Vertical
                                   : upper.contains(QLatin1Char('G')) ? Hatch::Grid
                                                                      : Hatch::Horizontal;
    bool ok = false;
    const double value = numberText.toDouble(&ok);
    return Hatch(pattern, ok ? value : Hatch::DefaultPitch);
}

// Equal to the bit: the pitch goes into G-code text and saved files.
bool sameHatch(const Hatch &a, const Hatch &b)
{
    // QCOMPARE treats nearly equal doubles as equal, which would hide a last-digit difference such
    // as 0.3 against 0.30000000000000004. Comparing the 64 bits does not.
    return a.pattern() == b.pattern()
           && std::bit_cast<quint64>(a.pitch()) == std::bit_cast<quint64>(b.pitch());
}

} // namespace

// Qt Test runs the private slots by itself, apart from init, cleanup and the _data slots, which it
// calls around or ahead of the tests they serve. A new data-driven test therefore needs both slots
// declared here with matching names.
class tst_LaserParameter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hatchParse_data();
    void hatchParse();
    void hatchTextReadAsByThePattern_data();
    void hatchTextReadAsByThePattern();
    void hatchWrittenFormsReadAsByThePattern();
    void hatchConstructorClampsPitch_data();
    void hatchConstructorClampsPitch();
    void hatchPatternFromText_data();
    void hatchPatternFromText();
    void hatchTextForms_data();
    void hatchTextForms();
    void hatchLineDirections();

    void blowFromText_data();
    void blowFromText();
    void blowTextForms();

    void setterClamps_data();
    void setterClamps();
    void speedFollowsMachineLimit();
    void constructorClamps();
    void valueRecordStoresUnclamped();
    void verticalHatchingDisabled();

    void settersEmitOnce_data();
    void settersEmitOnce();
    void copyKeepsNameAndDescription();
    void resetParams();

    void jsonRead_data();
    void jsonRead();
    void jsonRoundTrip();
    void jsonCopyRoundsPitch();
    void storedCopyAsTheStoredFormReads_data();
    void storedCopyAsTheStoredFormReads();
    void storedCopyOfManyPitches();

    void powerAs8bit_data();
    void powerAs8bit();

private:
    // Values of the static limits as they stood before the current run, written by init and read
    // by cleanup.
    int m_savedMaxSpeed = 0;
    bool m_savedVertical = true;
    bool m_savedBlower = true;
};

// Qt Test calls this before every run of a test function, and a data-driven test counts one run
// per row, so a row that changes a limit does not affect the next row.
void tst_LaserParameter::init()
{
    m_savedMaxSpeed = LaserParameter::MaxSpeed;
    m_savedVertical = LaserParameter::EnableVerticalHatching;
    m_savedBlower = LaserParameter::EnableBlowerSetting;
}

// Qt Test calls this even when a failed QCOMPARE has returned early from the test, so tests can
// change the limits without restoring them on each way out.
void tst_LaserParameter::cleanup()
{
    // The limits are process-wide; every test starts from the machine-independent ones.
    LaserParameter::MaxSpeed = m_savedMaxSpeed;
    LaserParameter::EnableVerticalHatching = m_savedVertical;
    LaserParameter::EnableBlowerSetting = m_savedBlower;
}

void tst_LaserParameter::hatchParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<double>("pitch");

    QTest::newRow("default-form") << "horizontal(0.10)" << int(Hatch::Horizontal) << 0.1;
    QTest::newRow("grid") << "grid(0.3)" << int(Hatch::Grid) << 0.3;
    // The text matches and 5 is read, then the pitch is cut to the upper limit of 3.0. In the next
    // row 0.01 is raised to the lower limit of 0.05.
    QTest::newRow("grid-pitch-clamped-high") << "grid(5)" << int(Hatch::Grid) << 3.0;
    QTest::newRow("vertical-pitch-clamped-low") << "vertical(0.01)" << int(Hatch::Vertical) << 0.05;
    QTest::newRow("leading-point") << "vertical(.5)" << int(Hatch::Vertical) << 0.5;
    QTest::newRow("found-inside-text") << "x grid(1.5) y" << int(Hatch::Grid) << 1.5;
    QTest::newRow("bare-number") << "0.2" << int(Hatch::Horizontal) << 0.2;
    QTest::newRow("bare-number-clamped") << "9" << int(Hatch::Horizontal) << 3.0;
    // The words of the form are matched in lower case only. This text does not match and is not a
    // number either, so both fallbacks apply: Horizontal and 0.5.
    QTest::newRow("upper-case-is-not-the-form") << "VERTICAL(0.2)" << int(Hatch::Horizontal) << 0.5;
    QTest::newRow("empty-gives-fallback") << "" << int(Hatch::Horizontal) << 0.5;
    QTest::newRow("garbage-gives-fallback") << "abc" << int(Hatch::Horizontal) << 0.5;
    // The minus sign stands where a digit or point must follow the bracket, so the form is not
    // found. The result is the fallback pitch 0.5, not a negative number raised to 0.05.
    QTest::newRow("negative-not-matched") << "grid(-1)" << int(Hatch::Horizontal) << 0.5;
    // The number reader takes these words; none may become a pitch that draws no lines.
    QTest::newRow("nan-gives-fallback") << "nan" << int(Hatch::Horizontal) << 0.5;
    QTest::newRow("infinity-clamped") << "inf" << int(Hatch::Horizontal) << 3.0;
    QTest::newRow("minus-infinity-clamped") << "-inf" << int(Hatch::Horizontal) << 0.05;
}

void tst_LaserParameter::hatchParse()
{
    QFETCH(QString, text);
    QFETCH(int, pattern);
    QFETCH(double, pitch);

    const Hatch hatch(text);
    QCOMPARE(int(hatch.pattern()), pattern);
    QCOMPARE(hatch.pitch(), pitch);
}

void tst_LaserParameter::hatchTextReadAsByThePattern_data()
{
    QTest::addColumn<QString>("text");
    // U+0663 is a decimal digit outside ASCII. By default the expression's \d takes ASCII digits
    // only, so this text must not be read as grid with pitch 3. The closing 0 is needed because
    // fromUtf16 without a length reads up to a terminator.
    const char16_t arabicThree[] = {u'g', u'r', u'i', u'd', u'(', 0x663, u')', 0};
    // No expected values are listed, since the reference reader supplies them. The rows cover near
    // misses of the form, text before and after it, two forms run together, very long digit runs
    // and numbers too large or too small for a double. Any text can be added here without working
    // out its result.
    const QString rows[] = {
            u"horizontal(0.10)"_s,
            u"vertical(0.05)"_s,
            u"grid(3.00)"_s,
            u"grid(0.1)"_s,
            u"grid(7)"_s,
            u"grid(.5)"_s,
            u"grid(5.)"_s,
            u"grid()"_s,
            u"grid(.)"_s,
            u"grid(..5)"_s,
            u"grid(0..5)"_s,
            u"grid(1e2)"_s,
            u"grid(1E-2)"_s,
            u"grid(-1)"_s,
            u"grid(+1)"_s,
            u"grid( 1)"_s,
            u"grid(1 )"_s,
            u"grid(1))"_s,
            u"grid((1)"_s,
            u"grid(1)x"_s,
            u"xgrid(1)"_s,
            u" grid(1)"_s,
            u"Grid(1)"_s,
            u"GRID(1)"_s,
            u"verticalgrid(1)"_s,
            u"grid(1)vertical(2)"_s,
            u"horizontal(0.10"_s,
            u"horizontal0.10)"_s,
            u"horizontal)"_s,
            u"(1)"_s,
            u")"_s,
            u""_s,
            u"0.3"_s,
            u"inf"_s,
            u"nan"_s,
            QString::fromUtf16(arabicThree),
            u"grid(123456789012345)"_s,
            u"grid(1234567890123456)"_s,
            u"grid(0.000000000000001)"_s,
            u"grid(0.0000000000000001)"_s,
            u"grid(0.30000000000000004)"_s,
            u"grid(" + QString(400, u'9') + u")",
            u"grid(0." + QString(400, u'0') + u"1)",
            QString(),
    };
    // The number keeps the row names apart where the texts look alike, as with the empty and the
    // null string, and left(40) keeps the 400-digit texts from filling the log.
    int row = 0;
    for (const QString &text : rows)
        QTest::addRow("%d:%s", row++, qPrintable(text.left(40))) << text;
}

void tst_LaserParameter::hatchTextReadAsByThePattern()
{
    QFETCH(QString, text);
    const Hatch read(text);
    const Hatch expected = hatchByPattern(text);
    // Seventeen significant digits are enough to tell any two doubles apart, so the message shows
    // a difference even when it lies in the last bit.
    QVERIFY2(sameHatch(read, expected), qPrintable(QStringLiteral("%1 %2 against %3 %4")
                                                           .arg(read.pattern())
                                                           .arg(read.pitch(), 0, 'g', 17)
                                                           .arg(expected.pattern())
                                                           .arg(expected.pitch(), 0, 'g', 17)));
}

void tst_LaserParameter::hatchWrittenFormsReadAsByThePattern()
{
    // Every form the program writes, and those forms changed by a character here and there.
    const QString pieces[] = {u"("_s, u")"_s, u"."_s, u"0"_s,    u"9"_s, u" "_s,
                              u"e"_s, u"-"_s, u"+"_s, u"grid"_s, u"V"_s, QString(QChar(0x663))};
    // A fixed seed gives the same sequence of changes on every run, so a failing text turns up
    // again. Adding or removing a draw shifts all the later changes.
    QRandomGenerator random(3);
    for (const Hatch::Pattern pattern : {Hatch::Vertical, Hatch::Horizontal, Hatch::Grid}) {
        // The steps run from 0.000 to 4.000, past both ends of the allowed range of 0.05 to 3.0,
        // so clamped pitches are covered as well.
        for (int thousandths = 0; thousandths <= 4000; ++thousandths) {
            QString text = Hatch(pattern, thousandths / 1000.0).toString();
            // toString writes two decimals, so every third text gets its number again with up to
            // 17 digits: 300 gives 0.29999999999999999. The number is taken from the counter and
            // not from the Hatch, so it can also lie outside the pitch range and test clamping on
            // reading.
            if (thousandths % 3 == 0)
                text = QStringLiteral("%1(%2)")
                               .arg(text.left(text.indexOf(u'(')))
                               .arg(thousandths / 1000.0, 0, 'g', 17);
            // The comparison comes before the change, so the first pass reads the text as written
            // and the second reads it with one change made.
            for (int change = 0; change < 2; ++change) {
                QVERIFY2(sameHatch(Hatch(text), hatchByPattern(text)), qPrintable(text));
                // bounded leaves out its upper end, so the added 1 makes the position after the
                // last character possible. An insertion there appends, and a removal there does
                // nothing.
                const qsizetype at = random.bounded(text.size() + 1);
                if (random.bounded(2) == 0)
                    text.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
                else
                    text.remove(at, 1);
            }
        }
    }
}

void tst_LaserParameter::hatchConstructorClampsPitch_data()
{
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("expected");

    QTest::newRow("below-min") << 0.01 << 0.05;
    QTest::newRow("min") << 0.05 << 0.05;
    QTest::newRow("inside") << 1.25 << 1.25;
    QTest::newRow("max") << 3.0 << 3.0;
    QTest::newRow("above-max") << 7.0 << 3.0;
    QTest::newRow("negative") << -1.0 << 0.05;
    // NaN is neither below nor above a limit, so clamping alone could not deal with it, and the
    // default pitch is expected. The infinities do compare, and they end at the nearer limit.
    QTest::newRow("nan") << qQNaN() << Hatch::DefaultPitch;
    QTest::newRow("infinity") << qInf() << 3.0;
    QTest::newRow("minus-infinity") << -qInf() << 0.05;
}

void tst_LaserParameter::hatchConstructorClampsPitch()
{
    QFETCH(double, pitch);
    QFETCH(double, expected);

    // The pitch can come in through either constructor or through setPitch, and all three have to
    // give the same result, so a change to the limits must reach each of them.
    QCOMPARE(Hatch(Hatch::Vertical, pitch).pitch(), expected);
    QCOMPARE(Hatch(QStringLiteral("grid"), pitch).pitch(), expected);
    Hatch hatch;
    hatch.setPitch(pitch);
    QCOMPARE(hatch.pitch(), expected);
}

void tst_LaserParameter::hatchPatternFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pattern");

    QTest::newRow("vertical") << "vertical" << int(Hatch::Vertical);
    QTest::newRow("lower-v") << "v" << int(Hatch::Vertical);
    QTest::newRow("grid") << "Grid" << int(Hatch::Grid);
    // A text with both letters is Vertical whatever their order, the same precedence that
    // hatchByPattern uses.
    QTest::newRow("v-wins-over-g") << "gv" << int(Hatch::Vertical);
    QTest::newRow("horizontal") << "horizontal" << int(Hatch::Horizontal);
    QTest::newRow("unknown") << "xyz" << int(Hatch::Horizontal);
    QTest::newRow("empty") << "" << int(Hatch::Horizontal);
}

void tst_LaserParameter::hatchPatternFromText()
{
    QFETCH(QString, text);
    QFETCH(int, pattern);

    // Starting from Grid shows that unknown or empty text really sets Horizontal and does not
    // leave the old pattern in place. The pitch of 1.0 must come through the change untouched.
    Hatch hatch(Hatch::Grid, 1.0);
    hatch.setPattern(text);
    QCOMPARE(int(hatch.pattern()), pattern);
    QCOMPARE(hatch.pitch(), 1.0);
}

void tst_LaserParameter::hatchTextForms_data()
{
    QTest::addColumn<Hatch>("hatch");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("default") << LaserParameter::DefaultHatch << "horizontal(0.10)"
                             << "H 0.10";
    QTest::newRow("vertical") << Hatch(Hatch::Vertical, 0.25) << "vertical(0.25)"
                              << "V 0.25";
    QTest::newRow("grid") << Hatch(Hatch::Grid, 3.0) << "grid(3.00)"
                          << "G 3.00";
    // Three defaults must not be mixed up: a default-constructed Hatch is vertical with 0.50,
    // unreadable text gives horizontal with 0.50, and LaserParameter::DefaultHatch is horizontal
    // with 0.10.
    QTest::newRow("default-constructed") << Hatch() << "vertical(0.50)"
                                         << "V 0.50";
}

void tst_LaserParameter::hatchTextForms()
{
    QFETCH(Hatch, hatch);
    QFETCH(QString, text);
    QFETCH(QString, display);

    QCOMPARE(hatch.toString(), text);
    QCOMPARE(hatch.toDisplayString(QStringLiteral(" ")), display);
    // The argument is the separator between letter and number, so with an empty one "H 0.10" must
    // become "H0.10".
    QCOMPARE(hatch.toDisplayString(QString()), QString(display).remove(QLatin1Char(' ')));
    // Reading back gives an equal hatch here because the pitches in the rows have no more than two
    // decimals. jsonCopyRoundsPitch shows what happens to a finer one.
    QCOMPARE(Hatch(hatch.toString()), hatch);
}

void tst_LaserParameter::hatchLineDirections()
{
    QVERIFY(Hatch(Hatch::Horizontal, 1).useHolizontalLine());
    QVERIFY(!Hatch(Hatch::Horizontal, 1).useVerticalLine());
    QVERIFY(!Hatch(Hatch::Vertical, 1).useHolizontalLine());
    QVERIFY(Hatch(Hatch::Vertical, 1).useVerticalLine());
    // Grid is the pattern that draws lines in both directions, so code that asks about one
    // direction must not take the answer as ruling out the other.
    QVERIFY(Hatch(Hatch::Grid, 1).useHolizontalLine());
    QVERIFY(Hatch(Hatch::Grid, 1).useVerticalLine());
}

void tst_LaserParameter::blowFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("power");

    QTest::newRow("low") << "Low" << int(Blow::Low);
    QTest::newRow("low-upper") << "LOW" << int(Blow::Low);
    QTest::newRow("low-mixed") << "lOw" << int(Blow::Low);
    // The word is searched for anywhere in the text, so "slower" counts as Low. Everything that
    // does not hold it, including the empty text, is High.
    QTest::newRow("low-inside") << "slower" << int(Blow::Low);
    QTest::newRow("high") << "High" << int(Blow::High);
    QTest::newRow("partial") << "lo" << int(Blow::High);
    QTest::newRow("empty") << "" << int(Blow::High);
    // Letters outside ASCII whose capitals hold the word, and ones that only look alike.
    QTest::newRow("w-with-ring") << u"lo\u1E98"_s << int(Blow::Low);
    QTest::newRow("dotless-i-beside") << u"\u0131low"_s << int(Blow::Low);
    QTest::newRow("long-s-beside") << u"\u017Flow"_s << int(Blow::Low);
    // Full-width letters are capitals already but have other code points than L, O and W, and a
    // Cyrillic o turns into a Cyrillic capital. Neither text holds the word, so both are High.
    QTest::newRow("full-width") << u"\uFF2C\uFF2F\uFF37"_s << int(Blow::High);
    QTest::newRow("cyrillic-o") << u"l\u043Ew"_s << int(Blow::High);
    QTest::newRow("kelvin-beside") << u"\u212Alow"_s << int(Blow::Low);
}

void tst_LaserParameter::blowFromText()
{
    QFETCH(QString, text);
    QFETCH(int, power);

    QCOMPARE(int(Blow(text).power()), power);
    // As the text's capitals have always been read.
    QCOMPARE(int(Blow(text).power()),
             int(text.toUpper().contains(QStringLiteral("LOW")) ? Blow::Low : Blow::High));
    Blow blow(Blow::Low);
    blow.setPower(text);
    QCOMPARE(int(blow.power()), power);
}

void tst_LaserParameter::blowTextForms()
{
    QCOMPARE(int(Blow().power()), int(Blow::High));
    QCOMPARE(Blow(Blow::Low).toString(), QStringLiteral("Low"));
    QCOMPARE(Blow(Blow::High).toString(), QStringLiteral("High"));
    QCOMPARE(Blow(Blow::Power(4)).toString(), QStringLiteral("High"));
    QCOMPARE(Blow(Blow::Low).toDisplayString(), QStringLiteral("Low"));
}

// Tells setterClamps which setter a row is for. The rows carry it as an int that is cast back
// there, so the order of the names has no effect.
enum class Field { Speed, Power, Times, Dpi };

void tst_LaserParameter::setterClamps_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");

    // The rows fix the ranges at 50 to 8000 for speed, 0 to 100 for power, 0 to 30 for times and
    // 72 to 600 for dpi. The 8000 is the value LaserParameter::MaxSpeed has when nothing has
    // changed it, so another default there means changing these rows too.
    QTest::newRow("speed-raised") << int(Field::Speed) << 10 << 50;
    QTest::newRow("speed-kept") << int(Field::Speed) << 1200 << 1200;
    QTest::newRow("speed-lowered") << int(Field::Speed) << 20000 << 8000;
    QTest::newRow("power-negative") << int(Field::Power) << -5 << 0;
    QTest::newRow("power-over") << int(Field::Power) << 101 << 100;
    QTest::newRow("times-zero-allowed") << int(Field::Times) << 0 << 0;
    QTest::newRow("times-over") << int(Field::Times) << 31 << 30;
    QTest::newRow("times-negative") << int(Field::Times) << -1 << 0;
    QTest::newRow("dpi-low") << int(Field::Dpi) << 50 << 72;
    QTest::newRow("dpi-high") << int(Field::Dpi) << 1200 << 600;
    QTest::newRow("dpi-kept") << int(Field::Dpi) << 300 << 300;
}

void tst_LaserParameter::setterClamps()
{
    QFETCH(int, field);
    QFETCH(int, input);
    QFETCH(int, expected);

    // The same input goes through the object and through the plain value record, since both have
    // setters of their own and must agree on the ranges.
    LaserParameter parameter;
    LaserParameterValue value;
    switch (Field(field)) {
    case Field::Speed:
        parameter.setSpeed(input);
        value.setSpeed(input);
        QCOMPARE(parameter.speed(), expected);
        QCOMPARE(value.speed, expected);
        break;
    case Field::Power:
        parameter.setPower(input);
        value.setPower(input);
        QCOMPARE(parameter.power(), expected);
        QCOMPARE(value.power, expected);
        break;
    case Field::Times:
        parameter.setTimes(input);
        value.setTimes(input);
        QCOMPARE(parameter.times(), expected);
        QCOMPARE(value.times, expected);
        break;
    case Field::Dpi:
        parameter.setDpi(input);
        value.setDpi(input);
        QCOMPARE(parameter.dpi(), expected);
        QCOMPARE(value.dpi, expected);
        break;
    }
}

void tst_LaserParameter::speedFollowsMachineLimit()
{
    LaserParameter parameter;
    parameter.setSpeed(5000);

    LaserParameter::MaxSpeed = 3000;
    // Existing settings are not re-clamped; the next setter or copy sees the new limit.
    QCOMPARE(parameter.speed(), 5000);
    // The JSON still holds 5000, and reading it applies the limit now in force, which gives 3000.
    const LaserParameter copy(parameter.toJsonObject());
    QCOMPARE(copy.speed(), 3000);
    parameter.setSpeed(4000);
    QCOMPARE(parameter.speed(), 3000);

    // A machine limit below the minimum wins over the minimum.
    LaserParameter::MaxSpeed = 30;
    // The input 10 would be raised to the minimum of 50, but the limit of 30 has the last word. A
    // clamp that applied the minimum last would give 50.
    parameter.setSpeed(10);
    QCOMPARE(parameter.speed(), 30);
}

void tst_LaserParameter::constructorClamps()
{
    // The arguments are speed, power, times and dpi in that order, each out of range: 10 is raised
    // to 50, 150 cut to 100, 40 cut to 30 and 10 raised to 72.
    const LaserParameter parameter(10, 150, 40, 10, Hatch(Hatch::Vertical, 0.2), Blow::Low);
    QCOMPARE(parameter.speed(), 50);
    QCOMPARE(parameter.power(), 100);
    QCOMPARE(parameter.times(), 30);
    QCOMPARE(parameter.dpi(), 72);
    QCOMPARE(parameter.hatch(), Hatch(Hatch::Vertical, 0.2));
    QCOMPARE(int(parameter.blow().power()), int(Blow::Low));
    QVERIFY(parameter.enable());
    QCOMPARE(parameter.name(), QStringLiteral("parameter"));
    QVERIFY(parameter.description().isEmpty());
}

void tst_LaserParameter::valueRecordStoresUnclamped()
{
    // Switched off first to show that the record's constructor ignores this limit as well and
    // keeps the vertical hatch. The record's setters do apply the limits, so how a value gets in
    // decides whether it is in range.
    LaserParameter::EnableVerticalHatching = false;
    const LaserParameterValue value(1, 200, 99, 5, Hatch(Hatch::Vertical, 1), Blow::Low, false);
    QCOMPARE(value.speed, 1);
    QCOMPARE(value.power, 200);
    QCOMPARE(value.times, 99);
    QCOMPARE(value.dpi, 5);
    QCOMPARE(int(value.hatch.pattern()), int(Hatch::Vertical));
    QVERIFY(!value.enable);

    const LaserParameterValue defaults;
    QCOMPARE(defaults, LaserParameterValue(6000, 30, 1, 254, Hatch(Hatch::Horizontal, 0.1),
                                           Blow::High, true));
    LaserParameterValue reset = value;
    reset.resetParams();
    QCOMPARE(reset, defaults);
}

void tst_LaserParameter::verticalHatchingDisabled()
{
    // With the switch off, grid and vertical both turn into horizontal and the pitch stays as it
    // was. The test takes each way a hatch can get in, through setters, constructor, JSON and the
    // value record, because one that missed the rule would let vertical lines through.
    LaserParameter::EnableVerticalHatching = false;
    const Hatch grid(Hatch::Grid, 0.3);
    const Hatch horizontal(Hatch::Horizontal, 0.3);

    LaserParameter parameter;
    parameter.setHatch(grid);
    QCOMPARE(parameter.hatch(), horizontal);

    parameter.setHatch(QStringLiteral("vertical(0.3)"));
    QCOMPARE(parameter.hatch(), horizontal);

    parameter.setValues(6000, 30, 1, 254, grid, Blow::High, true);
    QCOMPARE(parameter.hatch(), horizontal);

    const LaserParameter constructed(6000, 30, 1, 254, grid, Blow::High);
    QCOMPARE(constructed.hatch(), horizontal);

    QJsonObject object;
    object.insert(QStringLiteral("hatch"), QStringLiteral("grid(0.30)"));
    QCOMPARE(LaserParameter(object).hatch(), horizontal);

    LaserParameterValue value;
    value.setHatch(grid);
    QCOMPARE(value.hatch, horizontal);
}

void tst_LaserParameter::settersEmitOnce_data()
{
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<int>("emissions");

    // Taking a Setter parameter turns each lambda into the type declared for the column. A bare
    // lambda has a type of its own, which would not fit it.
    const auto row = [](const char *name, Setter setter, int emissions) {
        QTest::newRow(name) << setter << emissions;
    };
    row(
            "speed", [](LaserParameter &p) { p.setSpeed(1000); }, 1);
    // Setting the value already held still emits, so a slot connected to valueChanged must not
    // take the signal as proof of a change, nor set the value again without a guard of its own.
    row(
            "speed-unchanged", [](LaserParameter &p) { p.setSpeed(p.speed()); }, 1);
    row(
            "power", [](LaserParameter &p) { p.setPower(10); }, 1);
    row(
            "times", [](LaserParameter &p) { p.setTimes(2); }, 1);
    row(
            "dpi", [](LaserParameter &p) { p.setDpi(300); }, 1);
    row(
            "hatch", [](LaserParameter &p) { p.setHatch(Hatch(Hatch::Grid, 1)); }, 1);
    row(
            "hatch-text", [](LaserParameter &p) { p.setHatch(QStringLiteral("grid(1)")); }, 1);
    row(
            "blow", [](LaserParameter &p) { p.setBlow(Blow(Blow::Low)); }, 1);
    row(
            "blow-text", [](LaserParameter &p) { p.setBlow(QStringLiteral("low")); }, 1);
    row(
            "enable", [](LaserParameter &p) { p.setEnable(false); }, 1);
    // setValues replaces all the settings at once but must emit a single time, not once per
    // setting.
    row(
            "values", [](LaserParameter &p) { p.setValues(LaserParameterValue()); }, 1);
    row(
            "values-json", [](LaserParameter &p) { p.setValues(QJsonObject()); }, 1);
    row(
            "values-other", [](LaserParameter &p) { p.setValues(LaserParameter()); }, 1);
    row(
            "reset", [](LaserParameter &p) { p.resetParams(); }, 1);
    // Name and description are not part of the value, so changing them emits nothing, and a view
    // that shows them cannot rely on valueChanged.
    row(
            "name", [](LaserParameter &p) { p.setName(QStringLiteral("n")); }, 0);
    row(
            "description", [](LaserParameter &p) { p.setDescription(QStringLiteral("d")); }, 0);
}

void tst_LaserParameter::settersEmitOnce()
{
    QFETCH(Setter, setter);
    QFETCH(int, emissions);

    LaserParameter parameter;
    // The spy has to be connected before the setter runs, as it records only what is emitted
    // afterwards.
    QSignalSpy spy(&parameter, &LaserParameter::valueChanged);
    setter(parameter);
    QCOMPARE(spy.count(), emissions);
}

void tst_LaserParameter::copyKeepsNameAndDescription()
{
    LaserParameter source(1000, 20, 3, 300, Hatch(Hatch::Grid, 0.2), Blow::Low);
    // The constructor takes no enable argument and starts with true. Setting false here makes the
    // comparison below fail if the flag is not copied.
    source.setEnable(false);
    source.setName(QStringLiteral("source"));
    source.setDescription(QStringLiteral("from the library"));

    LaserParameter target;
    target.setName(QStringLiteral("target"));
    target.setValues(source);
    QCOMPARE(target.value(), source.value());
    QCOMPARE(target.name(), QStringLiteral("target"));
    QVERIFY(target.description().isEmpty());
}

void tst_LaserParameter::resetParams()
{
    LaserParameter parameter(1000, 20, 3, 300, Hatch(Hatch::Grid, 0.2), Blow::Low);
    parameter.setName(QStringLiteral("mine"));
    parameter.setDescription(QStringLiteral("text"));
    // Unlike setValues, this puts the name and the description back to their defaults too.
    parameter.resetParams();
    QCOMPARE(parameter.value(), LaserParameterValue());
    QCOMPARE(parameter.name(), QStringLiteral("parameter"));
    QVERIFY(parameter.description().isEmpty());
}

void tst_LaserParameter::jsonRead_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<LaserParameterValue>("expected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    const LaserParameterValue defaults;
    const QString defaultName = QStringLiteral("parameter");
    // Builds the expected value as the defaults with one change, so each row states just the
    // setting its JSON affects. It writes the fields directly and therefore clamps nothing.
    const auto with = [&defaults](auto change) {
        LaserParameterValue value = defaults;
        change(value);
        return value;
    };

    QTest::newRow("empty-object") << QByteArray("{}") << defaults << defaultName << QString();
    // The raw strings use j as delimiter because the hatch text puts a closing bracket right
    // before a quote, which would end a raw string without one.
    QTest::newRow("full") << QByteArray(
            R"j({"name":"Birch 3mm","description":"cut","power":80,"speed":300,)j"
            R"j("times":2,"dpi":300,"hatch":"grid(0.20)","blow":"Low","enable":false})j")
                          << LaserParameterValue(300, 80, 2, 300, Hatch(Hatch::Grid, 0.2),
                                                 Blow::Low, false)
                          << "Birch 3mm"
                          << "cut";
    QTest::newRow("fractional-speed-is-default")
            << QByteArray(R"j({"speed":6000.5})j") << defaults << defaultName << QString();
    QTest::newRow("speed-clamped-to-machine")
            << QByteArray(R"j({"speed":100000})j")
            << with([](LaserParameterValue &v) { v.speed = 8000; }) << defaultName << QString();
    QTest::newRow("speed-as-text-is-default")
            << QByteArray(R"j({"speed":"7000"})j") << defaults << defaultName << QString();
    // A number that does not fit an int is read as the default 6000, while 100000 in the row above
    // does fit and is clamped to 8000. Too large therefore has two different outcomes.
    QTest::newRow("speed-out-of-int-range-is-default")
            << QByteArray(R"j({"speed":1e12})j") << defaults << defaultName << QString();
    QTest::newRow("dpi-clamped") << QByteArray(R"j({"dpi":1200})j")
                                 << with([](LaserParameterValue &v) { v.dpi = 600; }) << defaultName
                                 << QString();
    QTest::newRow("enable-not-bool-is-true")
            << QByteArray(R"j({"enable":0})j") << defaults << defaultName << QString();
    QTest::newRow("blow-any-case")
            << QByteArray(R"j({"blow":"LOW"})j")
            << with([](LaserParameterValue &v) { v.blow = Blow::Low; }) << defaultName << QString();
    // A hatch text that is present but unreadable gives horizontal 0.5, whereas a missing hatch
    // gives the default horizontal 0.1.
    QTest::newRow("hatch-unreadable")
            << QByteArray(R"j({"hatch":"dots"})j")
            << with([](LaserParameterValue &v) { v.hatch = Hatch(Hatch::Horizontal, 0.5); })
            << defaultName << QString();
    QTest::newRow("hatch-nan") << QByteArray(R"j({"hatch":"nan"})j")
                               << with([](LaserParameterValue &v) {
                                      v.hatch = Hatch(Hatch::Horizontal, 0.5);
                                  })
                               << defaultName << QString();
    QTest::newRow("name-not-string") << QByteArray(R"j({"name":5,"description":["x"]})j")
                                     << defaults << defaultName << QString();
}

void tst_LaserParameter::jsonRead()
{
    QFETCH(QByteArray, json);
    QFETCH(LaserParameterValue, expected);
    QFETCH(QString, name);
    QFETCH(QString, description);

    // Text that does not parse yields an empty object, which reads as all defaults. A typing error
    // in a row's JSON thus shows up as default values and not as a parse error.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const LaserParameter parameter(object);
    QCOMPARE(parameter.value(), expected);
    QCOMPARE(parameter.name(), name);
    QCOMPARE(parameter.description(), description);

    // setValues reads the same settings but never the name or the description.
    LaserParameter other;
    other.setName(QStringLiteral("kept"));
    other.setValues(object);
    QCOMPARE(other.value(), expected);
    QCOMPARE(other.name(), QStringLiteral("kept"));
}

void tst_LaserParameter::jsonRoundTrip()
{
    LaserParameter source(1500, 45, 4, 500, Hatch(Hatch::Vertical, 0.35), Blow::Low);
    source.setEnable(false);
    source.setName(QStringLiteral("Acrylic"));
    source.setDescription(QStringLiteral("engrave"));

    const QJsonObject object = source.toJsonObject();
    QCOMPARE(object.value(QStringLiteral("hatch")).toString(), QStringLiteral("vertical(0.35)"));
    QCOMPARE(object.value(QStringLiteral("blow")).toString(), QStringLiteral("Low"));
    QCOMPARE(object.value(QStringLiteral("speed")).toInt(), 1500);
    // The fallback passed to toBool is true, so a missing key fails the check just as a wrong
    // value does.
    QCOMPARE(object.value(QStringLiteral("enable")).toBool(true), false);
    // The nine keys are the ones listed in the "full" row of jsonRead_data. Writing another
    // setting to the JSON means raising this count.
    QCOMPARE(object.keys().size(), 9);

    const LaserParameter copy(object);
    QCOMPARE(copy.value(), source.value());
    QCOMPARE(copy.name(), source.name());
    QCOMPARE(copy.description(), source.description());
}

void tst_LaserParameter::jsonCopyRoundsPitch()
{
    LaserParameter source;
    // The written form has two decimals, so 0.333 is stored as grid(0.33) and the copy has 0.33.
    // Finer pitches do not survive saving.
    source.setHatch(Hatch(Hatch::Grid, 0.333));
    const LaserParameter copy(source.toJsonObject());
    QCOMPARE(copy.hatch(), Hatch(Hatch::Grid, 0.33));
}

using Limits = LaserParameter::Limits;
Q_DECLARE_METATYPE(Limits)

namespace {

// Empty when the direct copy of stored under limits is the copy through the stored form.
QString storedCopyDifference(const LaserParameter &stored, const Limits &limits)
{
    const LaserParameter throughForm(stored.toJsonObject(), limits);
    const LaserParameter direct(stored, limits);
    // The whole value is compared, but the message below prints only speed, power, times, hatch
    // and name. If both halves of it look alike, the difference lies in dpi, blow, enable or the
    // description.
    if (direct.value() == throughForm.value() && direct.name() == throughForm.name()
        && direct.description() == throughForm.description()) {
        return QString();
    }
    return QStringLiteral("%1 %2 %3 %4 %5, through the stored form %6 %7 %8 %9 %10")
            .arg(direct.speed())
            .arg(direct.power())
            .arg(direct.times())
            .arg(direct.hatch().toString(), direct.name())
            .arg(throughForm.speed())
            .arg(throughForm.power())
            .arg(throughForm.times())
            .arg(throughForm.hatch().toString(), throughForm.name());
}

} // namespace

void tst_LaserParameter::storedCopyAsTheStoredFormReads_data()
{
    QTest::addColumn<LaserParameterValue>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<Limits>("limits");

    const LaserParameterValue plain(6000, 30, 1, 254, Hatch(Hatch::Horizontal, 0.1), Blow::High,
                                    true);
    // The first member is the highest speed and the second says whether vertical lines are
    // allowed. They are passed to the copy, separately from the static limits.
    const Limits usual{8000, true};
    const auto with = [&plain](const std::function<void(LaserParameterValue &)> &change) {
        LaserParameterValue value = plain;
        change(value);
        return value;
    };
    QTest::newRow("plain") << plain << QString() << QString() << usual;
    QTest::newRow("named-and-described")
            << plain << QStringLiteral("wood 3 mm") << QStringLiteral("two passes") << usual;
    // QString treats a null and an empty string as equal, so the comparison holds whichever of the
    // two a copy returns.
    QTest::newRow("null-name") << plain << QString() << QStringLiteral("x") << usual;
    QTest::newRow("speed-beyond-the-limit") << with([](LaserParameterValue &v) { v.speed = 9500; })
                                            << QString() << QString() << usual;
    QTest::newRow("limit-below-least-speed") << plain << QString() << QString() << Limits{20, true};
    QTest::newRow("power-times-dpi-at-the-ends") << with([](LaserParameterValue &v) {
        v.power = 100;
        v.times = 30;
        v.dpi = 72;
    }) << QString() << QString() << usual;
    QTest::newRow("low-blow-disabled") << with([](LaserParameterValue &v) {
        v.blow = Blow::Low;
        v.enable = false;
    }) << QString() << QString() << usual;
    // These pitches sit where rounding to two decimals is delicate. As a double 2.675 lies
    // slightly below its decimal value, so exact rounding gives 2.67, while multiplying by 100
    // first gives 267.5 and then 2.68. A direct copy that rounds by arithmetic can therefore
    // differ from one that goes through text.
    const struct
    {
        const char *name;
        Hatch::Pattern pattern;
        double pitch;
    } hatches[] = {
            {"vertical-least", Hatch::Vertical, Hatch::MinPitch},
            {"grid-most", Hatch::Grid, Hatch::MaxPitch},
            {"tie-0.125", Hatch::Horizontal, 0.125},
            {"tie-2.675", Hatch::Vertical, 2.675},
            {"third", Hatch::Grid, 1.0 / 3.0},
            {"just-under-least-kept", Hatch::Horizontal, 0.0549999},
            {"rounds-up-a-digit", Hatch::Horizontal, 0.995},
            {"rounds-to-most", Hatch::Vertical, 2.999},
    };
    for (const auto &hatch : hatches) {
        const LaserParameterValue value = with(
                [&hatch](LaserParameterValue &v) { v.hatch = Hatch(hatch.pattern, hatch.pitch); });
        QTest::newRow(hatch.name) << value << QString() << QString() << usual;
        // The same pitch again with vertical lines forbidden. The stored hatch keeps its pattern,
        // so the change to horizontal has to come from the limits given to the copy.
        QTest::addRow("%s-without-vertical-hatching", hatch.name)
                << value << QString() << QString() << Limits{8000, false};
    }
}

// The writers copy each item's settings straight under their limits; the copy is the one a
// saved file gives back.
void tst_LaserParameter::storedCopyAsTheStoredFormReads()
{
    QFETCH(LaserParameterValue, value);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(Limits, limits);

    // Settings of a machine faster than the limits the copy is made under.
    LaserParameter::MaxSpeed = 10000;
    // Built after the speed limit is raised, so that the row with speed 9500 can be stored as it
    // is and the cut to 8000 is left to the copy.
    LaserParameter stored;
    stored.setValues(value);
    stored.setName(name);
    stored.setDescription(description);
    // An empty text means no difference. Comparing the text itself puts the description of both
    // copies into the failure message.
    QCOMPARE(storedCopyDifference(stored, limits), QString());
}

void tst_LaserParameter::storedCopyOfManyPitches()
{
    // Every pitch a ten-thousandth apart over the whole range, each pattern, both limits.
    LaserParameter stored;
    // From the smallest pitch of 0.05, 29500 steps of 0.0001 end at 3.0, the largest.
    for (int step = 0; step <= 29500; ++step) {
        const Hatch::Pattern pattern = Hatch::Pattern(step % 3);
        stored.setHatch(Hatch(pattern, Hatch::MinPitch + step * 1e-4));
        // The pattern changes with step modulo 3 and the limit with step modulo 2, so any six
        // steps in a row cover all six pairings, while a single pitch is tried with one of them.
        const Limits limits{8000, step % 2 == 0};
        const QString difference = storedCopyDifference(stored, limits);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }
}

void tst_LaserParameter::powerAs8bit_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("byte");

    // The byte is power times 255 divided by 100 with the fraction dropped: 1 gives 2.55 and so 2,
    // 30 gives 76.5 and so 76, and 50 gives 127.5 and so 127. Rounding to nearest would break
    // these rows.
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("one-percent") << 1 << 2;
    QTest::newRow("default") << 30 << 76;
    QTest::newRow("half") << 50 << 127;
    QTest::newRow("full") << 100 << 255;
}

void tst_LaserParameter::powerAs8bit()
{
    QFETCH(int, power);
    QFETCH(int, byte);

    LaserParameter parameter;
    parameter.setPower(power);
    QCOMPARE(parameter.powerAs8bit(), byte);
}

// Runs the tests with a QCoreApplication and needs no display. The moc file included after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_LaserParameter)
#include "tst_laserparameter.moc"
