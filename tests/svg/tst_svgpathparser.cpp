#include <svg/svgpathparser.h>
#include <svg/svgtypes.h>

#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

#include <addresslimit.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Builds expected paths with Qt's own calls, so rows read like the path data they check.
class Path
{
public:
    Path &M(double x, double y)
    {
        m_path.moveTo(x, y);
        return *this;
    }
    Path &L(double x, double y)
    {
        m_path.lineTo(x, y);
        return *this;
    }
    Path &C(double x1, double y1, double x2, double y2, double x, double y)
    {
        m_path.cubicTo(x1, y1, x2, y2, x, y);
        return *this;
    }
    // Qt stores a quadratic curve as a cubic one, so this adds the same three elements as C and is
    // described with a C as well.
    Path &Q(double x1, double y1, double x, double y)
    {
        m_path.quadTo(x1, y1, x, y);
        return *this;
    }
    // Implicit, so a finished chain can be passed straight to sameElements. Table rows still wrap
    // it in QPainterPath, because the type streamed into a row has to match its column.
    operator QPainterPath() const { return m_path; }

private:
    // Starts empty. If the first call is not M, Qt itself puts a move to 0,0 in front, so
    // Path().L(5, 5) has two elements.
    QPainterPath m_path;
};

// Turns a path into text for failure messages, one entry per element in stored order.
QString describe(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A curve takes three elements, and only the first is marked as a curve. The other two are
        // its second control point and its end, and they get no letter: "C1,1 2,2 3,3".
        const char *type = e.isMoveTo() ? "M" : e.isLineTo() ? "L" : e.isCurveTo() ? "C" : "";
        parts << u"%1%2,%3"_s.arg(QLatin1StringView(type)).arg(e.x).arg(e.y);
    }
    return parts.join(u' ');
}

// Compares element by element instead of by drawn shape, so an extra move or a split line counts
// as a difference even where the picture would be the same.
bool sameElements(const QPainterPath &a, const QPainterPath &b)
{
    // Has to come first: the loop below indexes b by the length of a.
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i);
        const QPainterPath::Element y = b.elementAt(i);
        // The tolerance is absolute. It lets through the rounding that relative commands and
        // reflected control points gather, while types must match exactly.
        if (x.type != y.type || std::abs(x.x - y.x) > 1e-9 || std::abs(x.y - y.y) > 1e-9)
            return false;
    }
    return true;
}

double readNumber(QStringView text)
{
    return Svg::toDouble(text);
}

// Counts curves, not elements: the two data elements after each curve start do not answer to
// isCurveTo(), so one cubic with its three elements adds 1.
int curveCount(const QPainterPath &path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).isCurveTo() ? 1 : 0;
    return count;
}

// The same number as Qt reads it: NaN for NaN, and the sign of a zero kept.
bool sameNumber(double qt, double fast)
{
    // NaN never equals itself, so it needs its own clause, and 0.0 == -0.0 holds, so the sign bit
    // has to be compared separately.
    return (std::isnan(qt) && std::isnan(fast))
           || (qt == fast && std::signbit(qt) == std::signbit(fast));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is called first to
// fill the table for the slot with the rest of the name, so the two must be renamed together.
class tst_SvgPathParser : public QObject
{
    Q_OBJECT

private slots:
    void normalise_data();
    void normalise();
    void onePassMatchesPatternChain();
    void parseMatchesPatternChain();
    void compactNumbersDrawAsRewritten_data();
    void compactNumbersDrawAsRewritten();
    void plainFormDrawsAsRewrittenExactly_data();
    void plainFormDrawsAsRewrittenExactly();
    void functionalTableDiffersWhereDocumented();
    void readNumberMatchesQt();
    void readNumberWithVerdictMatchesQt();

    void parse_data();
    void parse();
    void commaWithBlanksSeparates_data();
    void commaWithBlanksSeparates();
    void execute_data();
    void execute();
    void arcs_data();
    void arcs();
    void arcOnCircle();
    void arcFlagsReadAsSvgWritesThem_data();
    void arcFlagsReadAsSvgWritesThem();
    void secondParseDrawsOnSamePath();
    void emptyConverterGivesEmptyPath();
    void pathBeyondTheMemoryLeftIsNoCrash();
};

void tst_SvgPathParser::normalise_data()
{
    QTest::addColumn<QString>("d");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    // Shows the whole output form: each command starts a new line, its numbers are joined by
    // commas, "20L" breaks before the L, "-3" splits at its sign, and "1.5.5" becomes 1.5 and 0.5.
    QTest::newRow("example") << u"M10 20L.5-3 1.5.5z"_s << u"M10,20\nL0.5,-3,1.5,0.5\nz"_s;
    QTest::newRow("blanks-around-comma-are-one-separator") << u"L 10 , 20"_s << u"L10,20"_s;
    // A comma takes the blanks around it along, but a second comma is kept. The empty place
    // between the two later reads as a number of its own.
    QTest::newRow("second-comma-still-empty") << u"L10 , , 20"_s << u"L10,,20"_s;
    QTest::newRow("exponent-sign-kept") << u"M1e-5,2"_s << u"M1e-5,2"_s;
    QTest::newRow("plus-after-digit-splits") << u"M1+2"_s << u"M1,+2"_s;
    QTest::newRow("sign-after-plus-splits") << u"M+-1"_s << u"M+,-1"_s;
    // The plus after the digit splits off, and so does the minus after a plus, but the two plus
    // signs stay together, as a sign is not split from an equal one here.
    QTest::newRow("sign-pair-cannot-chain") << u"M1++-2"_s << u"M1,++,-2"_s;
    QTest::newRow("leading-point-after-minus") << u"M-.5-.5"_s << u"M-0.5,-0.5"_s;
    QTest::newRow("leading-point-after-plus-kept") << u"M1+.5"_s << u"M1,+.5"_s;
    QTest::newRow("point-at-start-kept") << u".5M1"_s << u".5\nM1"_s;
    QTest::newRow("chain-of-points") << u"M0.1.2.3.4"_s << u"M0.1,0.2,0.3,0.4"_s;
    QTest::newRow("double-point-not-split") << u"M1..2.3"_s << u"M1..2.3"_s;
    QTest::newRow("trailing-blank") << u"M1 2 "_s << u"M1,2"_s;
    QTest::newRow("one-trailing-comma-removed") << u"M1,2,,"_s << u"M1,2,"_s;
    QTest::newRow("commas-around-letters-go") << u",,M1,,L,2"_s << u"M1\nL2"_s;
    // B is no command, so it opens no line. It stays as an argument of the M before it, which then
    // has five arguments.
    QTest::newRow("letter-not-a-command-stays") << u"M0 0 B 1 2 L 3 3"_s << u"M0,0,B,1,2\nL3,3"_s;
    QTest::newRow("all-white-space-kinds") << u"M1\t2\r\n3\f4\v5"_s << u"M1,2,3,4,5"_s;
}

void tst_SvgPathParser::normalise()
{
    QFETCH(QString, d);
    QFETCH(QString, expected);
    // The three functions are checked against the same text, so a row that changes has to hold for
    // all of them.
    QCOMPARE(SvgPathParser::legacyConvertFunction(d), expected);
    QCOMPARE(SvgPathParser::refactoredConvertFunction(d), expected);
    QCOMPARE(SvgPathParser::normarizePathData(d), expected);
}

void tst_SvgPathParser::onePassMatchesPatternChain()
{
    // The pattern chain defines the rewriting; the one-pass form must agree on any input,
    // including non-ASCII spaces and digits that the patterns do not treat as such.
    const QString alphabet = u"0123456789012345.....--++eE  ,,\t\nMmLlHhVvZzCcSsQqTtAaB"_s
                             u"\u00a0\u2003\u0660\u00e9"_s;
    // The fixed seed makes every run try the same inputs, so a failure can be repeated.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 20000; ++round) {
        QString d;
        // Lengths run from 0 to 31, so empty input is among the rounds.
        const int length = random.bounded(32);
        for (int i = 0; i < length; ++i)
            d.append(alphabet.at(random.bounded(alphabet.size())));
        const QString reference = SvgPathParser::legacyConvertFunction(d);
        const QString onePass = SvgPathParser::refactoredConvertFunction(d);
        if (reference != onePass) {
            QFAIL(qPrintable(
                    u"input [%1]: patterns [%2], one pass [%3]"_s.arg(d, reference, onePass)));
        }
    }
}

void tst_SvgPathParser::parseMatchesPatternChain()
{
    // parse() takes a short way for data in the plain form drawing programs write; whatever way
    // it takes, it draws what the pattern chain and the line interpreter draw.
    const QStringList commands
            = {u"M"_s, u"m"_s, u"L"_s, u"l"_s, u"H"_s, u"h"_s, u"V"_s, u"v"_s, u"C"_s, u"c"_s,
               u"S"_s, u"s"_s, u"Q"_s, u"q"_s, u"T"_s, u"t"_s, u"A"_s, u"a"_s, u"Z"_s, u"z"_s};
    // Order matters: plain rounds pick from the first eight entries only, "12" to "0". Numbers
    // with a bare or trailing point, an exponent, a plus or two points must stay behind them.
    const QStringList numbers
            = {u"12"_s, u"-3.25"_s, u"0.5"_s, u"7"_s,  u"-1"_s,    u"100.125"_s, u"1"_s,
               u"0"_s,  u".5"_s,    u"1e2"_s, u"2."_s, u"1.5.5"_s, u"-.5"_s,     u"+4"_s};
    // Order matters here too. Plain rounds take the first four entries before a command and the
    // first five before a number, so the empty separator can join numbers: "12" and "7" become
    // "127", while "12" and "-1" stay two.
    const QStringList separators
            = {u" "_s, u","_s, u" "_s, u","_s, u""_s, u", "_s, u"  "_s, u"	"_s, u" ,"_s, u",,"_s};
    QRandomGenerator random(1213);
    int plainRounds = 0;
    for (int round = 0; round < 4000; ++round) {
        QString d;
        // Three rounds in four are plain; the rest mix in the whole tables.
        const bool plain = random.bounded(4) != 0;
        const int tokens = random.bounded(1, 30);
        for (int i = 0; i < tokens; ++i) {
            // The first token always gets a command, later ones with a chance of one in five.
            // Argument counts are therefore random and often do not fit the command, which also
            // tests where the drawing stops.
            if (i == 0 || random.bounded(5) == 0) {
                d += separators.at(random.bounded(plain ? 4 : separators.size()));
                d += commands.at(random.bounded(commands.size()));
            }
            d += separators.at(random.bounded(plain ? 5 : separators.size()));
            d += numbers.at(random.bounded(plain ? 8 : numbers.size()));
        }
        if (random.bounded(3) == 0)
            d += separators.at(random.bounded(separators.size()));
        plainRounds += plain ? 1 : 0;

        // Both sides need a new parser in each round, since paths of earlier rounds would
        // otherwise pile up in them.
        SvgPathParser parser(readNumber);
        const QPainterPath actual = parser.parse(d);
        SvgPathParser reference(readNumber);
        reference.execute(SvgPathParser::legacyConvertFunction(d));
        if (!sameElements(actual, reference.path())) {
            QFAIL(qPrintable(
                    u"[%1]: %2 != %3"_s.arg(d, describe(actual), describe(reference.path()))));
        }
    }
    // About 3000 of the 4000 rounds are expected to be plain. The check fails if a change to the
    // generator leaves the plain form hardly tested.
    QVERIFY(plainRounds > 2000);
}

void tst_SvgPathParser::compactNumbersDrawAsRewritten_data()
{
    // Exported artwork writes numbers as tightly as the grammar allows; the rewriting puts a 0
    // before a bare point and splits "1.5.5" in two. Reading them in place must give the very
    // same coordinates, not merely close ones.
    QTest::addColumn<QString>("d");
    QTest::newRow("bare-points") << u"M10 20L.5-3 1.5.5z"_s;
    QTest::newRow("minus-bare-points") << u"m-.5-.5c.3.2-.5.4-.8.6s-.1.7.2.9"_s;
    QTest::newRow("chain-of-points") << u"M0.1.2.3.4L12.25.5.75"_s;
    QTest::newRow("bare-point-after-blank") << u"M1 .5 L .25,.125"_s;
    QTest::newRow("bare-point-after-comma-blank") << u"M1, .5L2 ,.5"_s;
    QTest::newRow("illustrator-curve")
            << u"M301.2,45.7c-1.3.4-2.6,1.1-3.7,2.1c-.9.8-1.6,1.8-2,2.9l-.5,1.4h-1.2v.6z"_s;
    QTest::newRow("arc-with-bare-points") << u"M10 10a.5.5 0 0 1 .5.5"_s;
    QTest::newRow("arc-flag-from-point-chain") << u"M1 1a3.25-.5,-1 -.25.75,12v1"_s;
    QTest::newRow("arc-flag-bare-point") << u"M1 1a3 4 0 .5.5 6 7"_s;
    // More digits than a double can hold, and a fraction that begins with many zeros: both ways
    // have to round to the same value.
    QTest::newRow("long-fraction") << u"M.123456789012345678.9L-.00000000000000000001 1"_s;
    // Not the compact form: the rewriting decides what these draw.
    QTest::newRow("double-point") << u"M1..2.3"_s;
    QTest::newRow("trailing-point") << u"M1.5.L2 2"_s;
    QTest::newRow("point-without-digits") << u"M1 . 2"_s;
    QTest::newRow("point-after-integer") << u"M1 2.5L3.5"_s;
}

void tst_SvgPathParser::compactNumbersDrawAsRewritten()
{
    QFETCH(QString, d);
    SvgPathParser parser(readNumber);
    const QPainterPath actual = parser.parse(d);
    SvgPathParser reference(readNumber);
    reference.execute(SvgPathParser::legacyConvertFunction(d));
    const QPainterPath expected = reference.path();
    // Checked before the loop, which uses the same index on both paths.
    QCOMPARE(actual.elementCount(), expected.elementCount());
    for (int i = 0; i < actual.elementCount(); ++i) {
        QCOMPARE(actual.elementAt(i).type, expected.elementAt(i).type);
        // Exact: both ways must read each number to the same double.
        QVERIFY2(actual.elementAt(i).x == expected.elementAt(i).x
                         && actual.elementAt(i).y == expected.elementAt(i).y,
                 qPrintable(describe(actual) + u" != "_s + describe(expected)));
    }
}

void tst_SvgPathParser::plainFormDrawsAsRewrittenExactly_data()
{
    // The first two columns scale the numbers: with 25.4 and 96, "12" becomes 12 * 25.4 / 96 =
    // 3.175. The third is the largest usual number of arguments for one command.
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("divisor");
    QTest::addColumn<int>("longest");

    QTest::newRow("user-units") << 1.0 << 1.0 << 12;
    QTest::newRow("pixels-to-millimetres") << 25.4 << 96.0 << 12;
    QTest::newRow("points") << 1.0 << 72.0 << 12;
    // Commands of thousands of numbers, as writers that leave out a repeated letter write them.
    QTest::newRow("long-commands") << 25.4 << 96.0 << 3000;
}

// Data in the plain form is read by the parser itself, a command at a time, with its numbers
// scaled as the converter scales them; it must draw the very elements the rewriting and the
// converter draw, and stop where they stop, whatever the length of its commands.
void tst_SvgPathParser::plainFormDrawsAsRewrittenExactly()
{
    QFETCH(double, multiplier);
    QFETCH(double, divisor);
    QFETCH(int, longest);

    const QStringList commands
            = {u"M"_s, u"m"_s, u"L"_s, u"l"_s, u"H"_s, u"h"_s, u"V"_s, u"v"_s, u"C"_s, u"c"_s,
               u"S"_s, u"s"_s, u"Q"_s, u"q"_s, u"T"_s, u"t"_s, u"A"_s, u"a"_s, u"Z"_s, u"z"_s};
    // The last two have more digits than a double can hold, so they show whether both ways round
    // alike before scaling.
    const QStringList numbers = {u"12"_s,
                                 u"-3.25"_s,
                                 u"0.5"_s,
                                 u"7"_s,
                                 u"-1"_s,
                                 u"100.125"_s,
                                 u"1"_s,
                                 u"0"_s,
                                 u"0.1234567890123456789"_s,
                                 u"-98765432109876543210"_s};
    const QStringList separators = {u" "_s, u","_s, u", "_s, u" , "_s, u"\t"_s};
    // Multiplies first and divides second. The other order can round differently in the last bit,
    // and the comparison below allows no difference at all.
    const SvgPathParser::Converter scaled = [&](QStringView text) {
        return Svg::toDouble(text) * multiplier / divisor;
    };
    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
        QString d;
        const int count = random.bounded(1, 12);
        for (int k = 0; k < count; ++k) {
            const QString command = commands.at(random.bounded(commands.size()));
            d += command;
            // Whole groups mostly, now and then one number short or over.
            int arguments = random.bounded(1, longest + 1);
            // Arcs get whole groups of seven. For longest = 12 the division gives 1, and std::max
            // raises the bound to 2, because the upper bound is exclusive: the draw is then always
            // 1, or seven arguments.
            if (command == u"A"_s || command == u"a"_s)
                arguments = 7 * random.bounded(1, std::max(2, longest / 7));
            // One command in eight gets a number too many or too few. A count of 1 can drop to 0,
            // which leaves a bare letter.
            if (random.bounded(8) == 0)
                arguments += random.bounded(2) ? 1 : -1;
            for (int i = 0; i < arguments; ++i) {
                d += separators.at(random.bounded(separators.size()));
                // Arc flags are single digits in data drawing programs write.
                const bool flag
                        = (command == u"A"_s || command == u"a"_s) && i % 7 >= 3 && i % 7 <= 4;
                d += flag ? QString::number(random.bounded(2))
                          : numbers.at(random.bounded(numbers.size()));
            }
            // Also puts a separator before the next letter and at the end of the data.
            d += separators.at(random.bounded(separators.size()));
        }

        // The parser gets the scale twice: inside the converter, and as two separate factors for
        // the numbers it reads itself. Both must describe the same scaling.
        SvgPathParser parser(scaled, SvgPathParser::PlainNumberScale{multiplier, divisor});
        // The same data is parsed twice on one parser, and the reference executes it twice as
        // well. The second pass starts from the path and position the first one left, so state
        // carried over is compared too.
        parser.parse(d);
        const QPainterPath actual = parser.parse(d);
        SvgPathParser reference(scaled);
        reference.execute(SvgPathParser::legacyConvertFunction(d));
        reference.execute(SvgPathParser::legacyConvertFunction(d));
        const QPainterPath expected = reference.path();
        // Equal counts are needed before the loop, and "same" in its condition ends it at the
        // first difference.
        bool same = actual.elementCount() == expected.elementCount();
        for (int i = 0; same && i < actual.elementCount(); ++i) {
            const QPainterPath::Element a = actual.elementAt(i);
            const QPainterPath::Element b = expected.elementAt(i);
            same = a.type == b.type && a.x == b.x && a.y == b.y;
        }
        if (!same)
            QFAIL(qPrintable(u"[%1]: %2 != %3"_s.arg(d, describe(actual), describe(expected))));
    }
}

void tst_SvgPathParser::functionalTableDiffersWhereDocumented()
{
    // Only a digit splits a sign off, and a point at the very start gets its 0.
    QCOMPARE(SvgPathParser::preprocessPathDataFunctional(u"M+-1"_s), u"M+-1"_s);
    QCOMPARE(SvgPathParser::preprocessPathDataFunctional(u".5M1"_s), u"0.5\nM1"_s);
    QCOMPARE(SvgPathParser::preprocessPathDataFunctional(u"M10 20L.5-3 1.5.5z"_s),
             u"M10,20\nL0.5,-3,1.5,0.5\nz"_s);
}

void tst_SvgPathParser::readNumberMatchesQt()
{
    // Several entries sit at limits of exact arithmetic: 9007199254740993 is 2^53 + 1, which no
    // double can hold, and 1e22 is the largest power of ten a double holds exactly, so 1e23
    // already needs rounding. Others overflow, underflow or are no numbers at all.
    const QStringList texts = {
            u""_s,
            u"0"_s,
            u"-0"_s,
            u"+5"_s,
            u"007"_s,
            u"1.5"_s,
            u"-.5"_s,
            u"5."_s,
            u"1e3"_s,
            u"1E+3"_s,
            u"1e-3"_s,
            u"2.5e-7"_s,
            u"1e"_s,
            u"1e+"_s,
            u"+-1"_s,
            u"--1"_s,
            u"1e999"_s,
            u"-1e999"_s,
            u"1e-400"_s,
            u"4e-320"_s,
            u"inf"_s,
            u"nan"_s,
            u" 1"_s,
            u"1 "_s,
            u"5px"_s,
            u"0x10"_s,
            u"1,5"_s,
            u"\u0661"_s,
            u"123456789012345678901234567890"_s,
            u"000000000000000001"_s,
            u"123456789012345"_s,
            u"1234567890123456"_s,
            u"9007199254740993"_s,
            u"0.000001"_s,
            u"1e22"_s,
            u"1e23"_s,
            u"1e-22"_s,
            u"123.456e-20"_s,
            u"-999999999999999.9"_s,
            u"0.1000000000000000055511151231257827021181583404541015625"_s,
            u"3.14159265358979323846264338327950288419716939937510582097494459230781640628620899"_s,
    };
    for (const QString &text : texts) {
        // For text that is no number Qt returns 0, so the fast form has to return 0 as well, not
        // just fail in some way.
        const double expected = text.toDouble();
        const double actual = Svg::toDouble(text);
        QVERIFY2(sameNumber(expected, actual),
                 qPrintable(u"[%1]: Qt %2, fast %3"_s.arg(text).arg(expected).arg(actual)));
    }
}

void tst_SvgPathParser::readNumberWithVerdictMatchesQt()
{
    // The numbers of a project's items (powers, speeds, angles) with whether they were numbers:
    // the fast ways give Qt's value and verdict for the odd texts and for texts made of pieces.
    QStringList texts = {
            u""_s,
            u"0"_s,
            u"-0"_s,
            u"+5"_s,
            u"007"_s,
            u"1.5"_s,
            u"-.5"_s,
            u"5."_s,
            u"."_s,
            u"-"_s,
            u"+"_s,
            u"1e3"_s,
            u"1E+3"_s,
            u"1e-3"_s,
            u"1e"_s,
            u"1e999"_s,
            u"-1e999"_s,
            u"1e-400"_s,
            u"4e-320"_s,
            u"inf"_s,
            u"nan"_s,
            u" 1"_s,
            u"1 "_s,
            u"\t-2\n"_s,
            u"5px"_s,
            u"0x10"_s,
            u"1,5"_s,
            u"\u0661"_s,
            u"999999999"_s,
            u"-999999999"_s,
            u"2147483647"_s,
            u"2147483648"_s,
            u"-2147483648"_s,
            u"-2147483649"_s,
            u"99999999999999999999"_s,
            u"123456789012345"_s,
            u"1234567890123456"_s,
            u"1e22"_s,
            u"1e23"_s,
            u"1e-22"_s,
            u"1e-23"_s,
            u"-0.0"_s,
            u"000000000000000001"_s,
    };
    // Signs, points, exponents and blanks are frequent here, so most of the joined texts come
    // close to a number without being one.
    const QStringList pieces
            = {u"0"_s, u"7"_s, u"9"_s, u"-"_s, u"+"_s, u"."_s, u"e"_s, u" "_s, u"x"_s};
    QRandomGenerator random(23);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The count is drawn once, when the loop starts, and is 0 to 13 pieces.
        for (int i = random.bounded(14); i > 0; --i)
            text += pieces.at(random.bounded(pieces.size()));
        texts.append(text);
    }
    // std::as_const keeps the loop from detaching the list, which is not const here.
    for (const QString &text : std::as_const(texts)) {
        bool qtOk = false;
        bool ok = false;
        // Base 10 is fixed, so "007" is 7 and "0x10" is refused instead of being read as
        // hexadecimal.
        const int qtInt = text.toInt(&qtOk, 10);
        const int fastInt = Svg::toInt(text, &ok);
        // Value and verdict are both compared: a refused text gives 0, which the value alone could
        // not tell from "0".
        QVERIFY2(qtInt == fastInt && qtOk == ok, qPrintable(u"int [%1]"_s.arg(text)));
        const double qtDouble = text.toDouble(&qtOk);
        const double fastDouble = Svg::toDouble(text, &ok);
        QVERIFY2(sameNumber(qtDouble, fastDouble) && qtOk == ok,
                 qPrintable(u"double [%1]"_s.arg(text)));
    }
}

void tst_SvgPathParser::parse_data()
{
    QTest::addColumn<QString>("d");
    QTest::addColumn<QPainterPath>("expected");

    QTest::newRow("empty") << QString() << QPainterPath();
    QTest::newRow("single-move") << u"M0,0"_s << QPainterPath(Path().M(0, 0));
    // Pairs after the first one of a move are lines, and z adds a line back to the start of the
    // subpath.
    QTest::newRow("move-implicit-lines-close")
            << u"M10,10 20,10 20,20z"_s
            << QPainterPath(Path().M(10, 10).L(20, 10).L(20, 20).L(10, 10));
    QTest::newRow("relative-move-implicit-lines")
            << u"m10,10 10,0 0,10"_s << QPainterPath(Path().M(10, 10).L(20, 10).L(20, 20));
    QTest::newRow("lines-absolute-relative")
            << u"M1,1 L2,2 3,3 l1,0 1,1"_s
            << QPainterPath(Path().M(1, 1).L(2, 2).L(3, 3).L(4, 3).L(5, 4));
    // Repeated arguments each draw a line: from 0,0 "h1 2" goes to x = 1 and then 3, while "V7 8"
    // goes to y = 7 and then 8.
    QTest::newRow("horizontal-vertical")
            << u"M1,1 h3 v4 H0 V0 h1 2 V7 8"_s
            << QPainterPath(
                       Path().M(1, 1).L(4, 1).L(4, 5).L(0, 5).L(0, 0).L(1, 0).L(3, 0).L(3, 7).L(3,
                                                                                                8));
    // Closing is expected as an ordinary line to the start. The next line goes on from 1,1 with no
    // second move in between.
    QTest::newRow("close-then-continue-from-start")
            << u"M1,1 L5,1 Z L1,5"_s << QPainterPath(Path().M(1, 1).L(5, 1).L(1, 1).L(1, 5));
    // The relative move counts from the start of the closed subpath: 1,1 plus 1,1 gives 2,2.
    QTest::newRow("close-then-relative-move")
            << u"M1,1 L5,1 z m1,1 2,0"_s
            << QPainterPath(Path().M(1, 1).L(5, 1).L(1, 1).M(2, 2).L(4, 2));
    QTest::newRow("close-arguments-ignored")
            << u"M0 0 L1 0 Z 5 5"_s << QPainterPath(Path().M(0, 0).L(1, 0).L(0, 0));
    // Beyond the coordinates QPainterPath takes, a move is refused as a first one too.
    QTest::newRow("first-move-out-of-range-refused")
            << u"M1e200,0 L5,5"_s << QPainterPath(Path().L(5, 5));
    QTest::newRow("moves-replace-each-other")
            << u"M1,1 M2,2 L3,3"_s << QPainterPath(Path().M(2, 2).L(3, 3));
    // Qt supplies the move to 0,0, which is also the point the Z returns to.
    QTest::newRow("line-before-move-from-origin")
            << u"L5,5Z"_s << QPainterPath(Path().L(5, 5).L(0, 0));
    QTest::newRow("cubic-absolute")
            << u"M0 0 C 1 1 2 2 3 3"_s << QPainterPath(Path().M(0, 0).C(1, 1, 2, 2, 3, 3));
    QTest::newRow("cubic-relative-repeated")
            << u"M1,1 c1,0 2,1 2,2 1,0 1,1 0,1"_s
            << QPainterPath(Path().M(1, 1).C(2, 1, 3, 2, 3, 3).C(4, 3, 4, 4, 3, 4));
    // The first control point is the last one mirrored at the current point: 2,2 at 3,3 gives 4,4.
    QTest::newRow("smooth-cubic-reflects-after-cubic")
            << u"M0 0 C 1 1 2 2 3 3 S 5 5 6 6"_s
            << QPainterPath(Path().M(0, 0).C(1, 1, 2, 2, 3, 3).C(4, 4, 5, 5, 6, 6));
    // Without a cubic before it, the first control point is the current point, here 3,3.
    QTest::newRow("smooth-cubic-not-after-line")
            << u"M0 0 L 3 3 S 5 5 6 6"_s
            << QPainterPath(Path().M(0, 0).L(3, 3).C(3, 3, 5, 5, 6, 6));
    QTest::newRow("smooth-cubic-not-after-quadratic")
            << u"M0 0 Q 1 1 2 0 S 3 1 4 0"_s
            << QPainterPath(Path().M(0, 0).Q(1, 1, 2, 0).C(2, 0, 3, 1, 4, 0));
    // The second group reflects the first: 1,1 mirrored at 2,2 gives 3,3. The first group has
    // nothing to reflect and starts at 0,0.
    QTest::newRow("smooth-cubic-repeat-reflects-within-line")
            << u"M0 0 S 1 1 2 2 3 3 4 4"_s
            << QPainterPath(Path().M(0, 0).C(0, 0, 1, 1, 2, 2).C(3, 3, 3, 3, 4, 4));
    // The mirrored point is worked out in absolute coordinates: 3,2 at 3,3 gives 3,4. The given
    // pairs are then added to 3,3, which makes 4,4 and 5,3.
    QTest::newRow("smooth-cubic-relative")
            << u"M1,1 c1,0 2,1 2,2 s1,1 2,0"_s
            << QPainterPath(Path().M(1, 1).C(2, 1, 3, 2, 3, 3).C(3, 4, 4, 4, 5, 3));
    QTest::newRow("quadratic-absolute-relative")
            << u"M0 0 Q 1 1 2 0 q 1 1 2 0"_s
            << QPainterPath(Path().M(0, 0).Q(1, 1, 2, 0).Q(3, 1, 4, 0));
    QTest::newRow("smooth-quadratic-reflects-after-quadratic")
            << u"M0 0 Q 1 1 2 0 T 4 0"_s
            << QPainterPath(Path().M(0, 0).Q(1, 1, 2, 0).Q(3, -1, 4, 0));
    QTest::newRow("smooth-quadratic-first-is-straight")
            << u"M0 0 T 4 0"_s << QPainterPath(Path().M(0, 0).Q(0, 0, 4, 0));
    // The implied control point is reflected too: the first curve uses 0,0, which mirrored at 2,0
    // gives 4,0 for the second.
    QTest::newRow("smooth-quadratic-repeat")
            << u"M0 0 T 2 0 4 0"_s << QPainterPath(Path().M(0, 0).Q(0, 0, 2, 0).Q(4, 0, 4, 0));
    QTest::newRow("smooth-quadratic-not-after-cubic")
            << u"M0 0 C 1 1 2 2 3 3 T 5 0"_s
            << QPainterPath(Path().M(0, 0).C(1, 1, 2, 2, 3, 3).Q(3, 3, 5, 0));
    QTest::newRow("smooth-quadratic-relative")
            << u"M1,1 q1,1 2,0 t2,0"_s << QPainterPath(Path().M(1, 1).Q(2, 2, 3, 1).Q(4, 0, 5, 1));

    // Number forms.
    QTest::newRow("exponent") << u"M1e-5,2"_s << QPainterPath(Path().M(1e-5, 2));
    QTest::newRow("exponent-then-sign") << u"M1e-3-2"_s << QPainterPath(Path().M(0.001, -2));
    QTest::newRow("capital-exponent-plus") << u"M1E+2,0"_s << QPainterPath(Path().M(100, 0));
    QTest::newRow("two-points-two-numbers") << u"M.5.5"_s << QPainterPath(Path().M(0.5, 0.5));
    QTest::newRow("negative-leading-points") << u"M-.5-.5"_s << QPainterPath(Path().M(-0.5, -0.5));
    QTest::newRow("chain-of-points")
            << u"M0,0 L.1.2.3.4"_s << QPainterPath(Path().M(0, 0).L(0.1, 0.2).L(0.3, 0.4));
    QTest::newRow("blanks-around-comma-are-one-separator")
            << u"M0 0 L 10 , 20"_s << QPainterPath(Path().M(0, 0).L(10, 20));
    // The empty text between the commas reads as 0, so the numbers pair up as 10,0 and 20,30.
    QTest::newRow("second-comma-is-an-empty-number")
            << u"M0 0 L 10 , , 20 30"_s << QPainterPath(Path().M(0, 0).L(10, 0).L(20, 30));
    // A letter without numbers has one empty argument, read as 0, so H goes to x = 0 and keeps y =
    // 3.
    QTest::newRow("letter-alone-is-one-empty-argument")
            << u"M3 3 H"_s << QPainterPath(Path().M(3, 3).L(0, 3));

    // Argument counts that stop the interpretation, keeping what was drawn.
    QTest::newRow("stop-line-odd") << u"M0,0L10,10,20"_s << QPainterPath(Path().M(0, 0));
    QTest::newRow("stop-move-alone") << u"M L1 1"_s << QPainterPath();
    QTest::newRow("stop-cubic-not-six")
            << u"M0,0 L1,1 C1,2,3 L9,9"_s << QPainterPath(Path().M(0, 0).L(1, 1));
    QTest::newRow("stop-smooth-cubic-not-four")
            << u"M0 0 S 1 1 2 2 3"_s << QPainterPath(Path().M(0, 0));
    // The relative form is more lenient than the absolute one above: the first four numbers draw a
    // curve and the fifth is dropped.
    QTest::newRow("relative-smooth-cubic-leftover-ignored")
            << u"M0 0 s 1 1 2 2 3"_s << QPainterPath(Path().M(0, 0).C(0, 0, 1, 1, 2, 2));
    QTest::newRow("stop-quadratic-short") << u"M0 0 Q 1 1 2"_s << QPainterPath(Path().M(0, 0));
    QTest::newRow("quadratic-leftover-ignored")
            << u"M0 0 Q 1 1 2 2 3"_s << QPainterPath(Path().M(0, 0).Q(1, 1, 2, 2));
    QTest::newRow("stop-smooth-quadratic-short")
            << u"M0 0 T L 1 1"_s << QPainterPath(Path().M(0, 0));
    QTest::newRow("stop-arc-not-seven")
            << u"M0 0 A 1 1 0 0 1 5 L 1 1"_s << QPainterPath(Path().M(0, 0));
    QTest::newRow("first-line-not-a-command-skipped")
            << u"B1,2 M0,0 L3,3"_s << QPainterPath(Path().M(0, 0).L(3, 3));
    // B, 1 and 2 count as arguments of the M, which then has five. The odd count stops everything
    // at the first command, so the path stays empty.
    QTest::newRow("unknown-letter-joins-previous-line") << u"M0 0 B 1 2 L 3 3"_s << QPainterPath();

    // Degenerate arcs draw nothing and the next command goes on from where they stood.
    QTest::newRow("arc-zero-radius")
            << u"M0,0 A 0 5 0 0 1 10 0 L 20 0"_s << QPainterPath(Path().M(0, 0).L(20, 0));
    QTest::newRow("arc-end-equals-start")
            << u"M3,3 A 5 5 0 0 1 3 3"_s << QPainterPath(Path().M(3, 3));
    QTest::newRow("arc-infinite-radius")
            << u"M0,0 A 1e999 5 0 0 1 10 0"_s << QPainterPath(Path().M(0, 0));
}

void tst_SvgPathParser::parse()
{
    QFETCH(QString, d);
    QFETCH(QPainterPath, expected);
    SvgPathParser parser(readNumber);
    const QPainterPath actual = parser.parse(d);
    QVERIFY2(sameElements(actual, expected),
             qPrintable(describe(actual) + u" != "_s + describe(expected)));
}

void tst_SvgPathParser::commaWithBlanksSeparates_data()
{
    QTest::addColumn<QString>("d");

    QTest::newRow("comma") << u"M1,1 L15,15"_s;
    QTest::newRow("blank-after-comma") << u"M 1, 1 L 15, 15"_s;
    QTest::newRow("blank-before-comma") << u"M1 ,1 L15 ,15"_s;
    QTest::newRow("blanks-on-both-sides") << u"M1 , 1 L15 , 15"_s;
    QTest::newRow("tabs-and-line-breaks") << u"M1\t,\n1\r\nL15 ,\t\t15"_s;
    // A comma next to a letter or at the end separates nothing and adds no empty number.
    QTest::newRow("comma-before-command") << u"M1, 1, L15, 15,"_s;
}

void tst_SvgPathParser::commaWithBlanksSeparates()
{
    QFETCH(QString, d);
    SvgPathParser parser(readNumber);
    const QPainterPath actual = parser.parse(d);
    QVERIFY2(sameElements(actual, Path().M(1, 1).L(15, 15)), qPrintable(describe(actual)));
}

void tst_SvgPathParser::execute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPainterPath>("expected");

    QTest::newRow("empty-lines-skipped")
            << u"M0,0\n\nL1,1\n"_s << QPainterPath(Path().M(0, 0).L(1, 1));
    // Without the skipped line the S would start with 4,4, the mirrored 2,2. The B line ends the
    // reflection, so the control point is the current point 3,3.
    QTest::newRow("skipped-line-ends-smooth-reflection")
            << u"M0,0\nC1,1,2,2,3,3\nB\nS5,5,6,6"_s
            << QPainterPath(Path().M(0, 0).C(1, 1, 2, 2, 3, 3).C(3, 3, 5, 5, 6, 6));
    // The line is judged by its first character, so the L1,1 behind it is skipped along with it.
    QTest::newRow("wide-character-skipped")
            << u"M0,0\n\u4e00L1,1\nL2,2"_s << QPainterPath(Path().M(0, 0).L(2, 2));
}

// Feeds execute() directly with text that already has one command per line, so no rewriting can
// hide how it treats empty and unknown lines.
void tst_SvgPathParser::execute()
{
    QFETCH(QString, text);
    QFETCH(QPainterPath, expected);
    SvgPathParser parser(readNumber);
    parser.execute(text);
    QVERIFY2(sameElements(parser.path(), expected),
             qPrintable(describe(parser.path()) + u" != "_s + describe(expected)));
}

void tst_SvgPathParser::arcs_data()
{
    QTest::addColumn<QString>("d");
    QTest::addColumn<int>("segments");
    QTest::addColumn<QPointF>("end");
    // The point halfway along the path. It tells on which side of the chord an arc runs, which the
    // end point cannot show.
    QTest::addColumn<QPointF>("middle");

    QTest::newRow("half-circle-sweep")
            << u"M0,0 A 5 5 0 0 1 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, -5);
    QTest::newRow("half-circle-no-sweep")
            << u"M0,0 A 5 5 0 0 0 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, 5);
    // A radius of 1 cannot span a chord of 10, so both radii grow to 5 and the result is the half
    // circle of the first row.
    QTest::newRow("radii-scaled-up")
            << u"M0 0 A 1 1 0 0 1 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, -5);
    QTest::newRow("negative-radii-absolute")
            << u"M0 0 A -5 -5 0 0 1 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, -5);
    // With all seven numbers present, "1.0" is taken as one flag and is not an integer, so it
    // counts as false and the arc bends the other way.
    QTest::newRow("flag-written-as-real-is-false")
            << u"M0,0 A 5 5 0 0 1.0 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, 5);
    QTest::newRow("flag-any-nonzero-integer-true")
            << u"M0,0 A 5 5 0 0 7 10 0"_s << 2 << QPointF(10, 0) << QPointF(5, -5);
    // The centre is 0,10, so the middle lies at 45 degrees on the circle, about 7.07,2.93.
    QTest::newRow("quarter-arc-one-segment")
            << u"M0,0 A 10 10 0 0 1 10 10"_s << 1 << QPointF(10, 10)
            << QPointF(10 * std::sqrt(0.5), 10 - 10 * std::sqrt(0.5));
    // The centre lies sqrt(10² - 5²) = 10 * sqrt(0.75), about 8.66, from the chord. The far side
    // of the circle is another 10 away, at y = -18.66. The turn of 300 degrees takes four
    // segments.
    QTest::newRow("large-arc-sweep") << u"M0,0 A 10 10 0 1 1 10 0"_s << 4 << QPointF(10, 0)
                                     << QPointF(5, -10 - 10 * std::sqrt(0.75));
    QTest::newRow("large-arc-no-sweep") << u"M0,0 A 10 10 0 1 0 10 0"_s << 4 << QPointF(10, 0)
                                        << QPointF(5, 10 + 10 * std::sqrt(0.75));
    QTest::newRow("small-arc-no-sweep") << u"M0,0 A 10 10 0 0 0 10 0"_s << 1 << QPointF(10, 0)
                                        << QPointF(5, 10 - 10 * std::sqrt(0.75));
    // Turned by 90 degrees, the long radius runs along y, so the chord of 20 is the whole long
    // axis and the middle is one short radius, 5, to its side.
    QTest::newRow("rotated-ellipse")
            << u"M0,0 A 10 5 90 0 1 0 20"_s << 2 << QPointF(0, 20) << QPointF(5, 10);
    QTest::newRow("relative-end") << u"M10,0 a 5 5 0 0 1 10 0"_s << 2 << QPointF(20, 0)
                                  << QPointF(15, -5);
    // Both half circles are equally long, so the middle of the path is the point where they meet.
    QTest::newRow("two-arcs-one-line")
            << u"M0,0 A 5 5 0 0 1 10 0 5 5 0 0 1 20 0"_s << 4 << QPointF(20, 0) << QPointF(10, 0);
}

void tst_SvgPathParser::arcs()
{
    QFETCH(QString, d);
    QFETCH(int, segments);
    QFETCH(QPointF, end);
    QFETCH(QPointF, middle);

    SvgPathParser parser(readNumber);
    const QPainterPath path = parser.parse(d);
    // The counts in the table follow from at most a quarter turn per cubic: 60 and 90 degrees take
    // one, 180 two and 300 four.
    QCOMPARE(curveCount(path), segments);
    const QPointF actualEnd = path.currentPosition();
    QVERIFY2(QLineF(actualEnd, end).length() < 1e-9, qPrintable(describe(path)));
    // The tolerance is wider than for the end point, as this point lies on a cubic that only comes
    // close to the true arc.
    const QPointF actualMiddle = path.pointAtPercent(0.5);
    QVERIFY2(QLineF(actualMiddle, middle).length() < 0.05,
             qPrintable(u"middle %1,%2"_s.arg(actualMiddle.x()).arg(actualMiddle.y())));
}

void tst_SvgPathParser::arcOnCircle()
{
    // The cubic approximation stays on the circle to well within a laser's spot.
    SvgPathParser parser(readNumber);
    // Start and end are 0.01 apart, so the large arc is nearly a full circle. Its centre is
    // 5,0.005 to within a few millionths, which is the point the loop measures from.
    const QPainterPath path = parser.parse(u"M0,0 A 5 5 0 1 1 0 0.01"_s);
    for (int i = 0; i <= 100; ++i) {
        const QPointF p = path.pointAtPercent(i / 100.0);
        const double radius = QLineF(p, QPointF(5, 0.005)).length();
        QVERIFY2(std::abs(radius - 5) < 0.01, qPrintable(QString::number(radius)));
    }
}

void tst_SvgPathParser::arcFlagsReadAsSvgWritesThem_data()
{
    QTest::addColumn<QString>("d");
    QTest::addColumn<QString>("same");

    QTest::newRow("negative-flag-is-set")
            << u"M0,0 a25 25 0 1 -1 25 25"_s << u"M0,0 a25 25 0 1 1 25 25"_s;
    // Each flag takes a single character, so "100" is read as the flags 1 and 0 and then x = 0,
    // leaving 14 for y.
    QTest::newRow("flags-run-into-the-end-point")
            << u"M0 0 a7 7 0 100 14"_s << u"M0 0 a7 7 0 1 0 0 14"_s;
    QTest::newRow("second-flag-runs-into-x")
            << u"M0 0 a7 7 0 1014 14 L 30 30"_s << u"M0 0 a7 7 0 1 0 14 14 L 30 30"_s;
    // Only six numbers stand here for an arc of seven, so "1.5" is split into the flag 1 and x =
    // .5.
    QTest::newRow("flag-runs-into-a-fraction")
            << u"M0 0 A7 7 0 0 1.5 2"_s << u"M0 0 A7 7 0 0 1 0.5 2"_s;
    QTest::newRow("two-arcs-one-packed")
            << u"M0 0 a7 7 0 100 14 7 7 0 1 0 0 -14"_s << u"M0 0 a7 7 0 1 0 0 14 7 7 0 1 0 0 -14"_s;
    // Data that still ends inside an arc keeps the arcs before it and stops there.
    QTest::newRow("packed-arc-cut-short")
            << u"M0 0 a7 7 0 1 1 5 5 7 7 0 11 L 9 9"_s << u"M0 0 a7 7 0 1 1 5 5"_s;
    QTest::newRow("separated-flags-unchanged")
            << u"M0 0 a 7,7 0 1,0 0,14"_s << u"M0 0 a7 7 0 1 0 0 14"_s;
}

void tst_SvgPathParser::arcFlagsReadAsSvgWritesThem()
{
    QFETCH(QString, d);
    QFETCH(QString, same);
    const QPainterPath actual = SvgPathParser(readNumber).parse(d);
    const QPainterPath expected = SvgPathParser(readNumber).parse(same);
    // Guards the comparison: two empty paths would also be equal, and the row would then prove
    // nothing.
    QVERIFY(curveCount(expected) > 0);
    QVERIFY2(sameElements(actual, expected),
             qPrintable(describe(actual) + u" != "_s + describe(expected)));
}

void tst_SvgPathParser::secondParseDrawsOnSamePath()
{
    SvgPathParser parser(readNumber);
    parser.parse(u"M0,0 L1,0"_s);
    // parse() returns everything drawn so far, so the result holds the elements of the first call
    // in front of those of the second.
    const QPainterPath path = parser.parse(u"M5,5 L6,5"_s);
    QVERIFY(sameElements(path, Path().M(0, 0).L(1, 0).M(5, 5).L(6, 5)));
}

void tst_SvgPathParser::emptyConverterGivesEmptyPath()
{
    // The braces are needed: with round brackets this line would declare a function instead of a
    // parser.
    SvgPathParser parser{SvgPathParser::Converter()};
    // Must stand before the call that warns. It also makes the warning required, since Qt Test
    // fails the test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Path parsing error: .+"_s));
    QVERIFY(parser.parse(u"M0,0 L1,1"_s).isEmpty());
}

// Qt's painting module is built without exceptions: a path whose elements found no room wrote
// through a null pointer and ended the program. Under address limits that run out at different
// points of the reading, the reading ends every time.
void tst_SvgPathParser::pathBeyondTheMemoryLeftIsNoCrash()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The sanitizer's allocator ends the process on a failed allocation instead of throwing");
#else
    constexpr int Elements = 4'000'000;
    QString d = QStringLiteral("M0,0");
    // Room for "M0,0" and four characters per line command, so the text is allocated once and not
    // regrown.
    d.reserve(4 + 4 * qsizetype(Elements));
    // The two points alternate because Qt drops a line to the point it already stands on. This way
    // every command adds an element, and the count checked below is exact.
    for (int i = 0; i < Elements; ++i)
        d += i % 2 ? u"L1,0" : u"L0,1";
    // The steps move the point of failure through the reading, from early allocations to late
    // growth of the path.
    for (const int megabytes : {32, 64, 96, 128, 192, 256, 320, 384, 448, 512}) {
        // The limit and a possible crash stay in the child. The text is built before the fork, so
        // it belongs to the current use and the megabytes are what is left for parsing.
        const pid_t child = fork();
        if (child == 0) {
            if (!limitAddressSpaceToCurrentPlus(rlim_t(megabytes) * 1024 * 1024))
                _exit(2);
            SvgPathParser parser(readNumber);
            const QPainterPath path = parser.parse(d);
            // Memory running out may give an empty path, and enough memory gives all lines plus
            // the first move; a partly filled path exits with 3. _exit skips the exit handlers and
            // buffers inherited from the test program.
            _exit(path.isEmpty() || path.elementCount() == Elements + 1 ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code, so this has to be checked before
        // WEXITSTATUS. Below, 2 means the limit could not be set and 3 that the path was
        // incomplete.
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("signal %1 with %2 MB left")
                                                       .arg(WTERMSIG(status))
                                                       .arg(megabytes)));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
#endif
}

// Supplies main(). The include after it is needed because the class with Q_OBJECT is defined in a
// source file, so its generated code must be compiled where the class is visible.
QTEST_MAIN(tst_SvgPathParser)
#include "tst_svgpathparser.moc"
