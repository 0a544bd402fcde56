#include "svgpathparser.h"

#include "svgtypes.h"

#include <QDebug>
#include <QLineF>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double TwoPi = 6.283185307179586;
// A quarter turn and a little, so that rounding never splits a quarter arc in two.
constexpr double MaxArcSegmentSpan = 1.5717963267948964;

enum class Kind { Other, Cubic, Quadratic };

constexpr std::array<bool, 128> commandLetters = [] {
    std::array<bool, 128> letters{};
    for (char c : std::string_view("MmLlHhVvZzCcSsQqTtAa"))
        letters[size_t(c)] = true;
    return letters;
}();

inline bool isCommandLetter(char16_t c)
{
    return c < 128 && commandLetters[c];
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= 9 && c <= 13);
}

// Path data written the way drawing programs write it is read straight into commands and
// numbers. Numbers are [-]digits[.digits] or [-].digits, separated by one blank run, one comma
// with or without blanks around it, a minus sign, or (after a number with a point) the point
// that starts the next one, as in "1.5.5" or "-.5-.5". For such data the rewriting into lines
// changes nothing but the separators and the zero it writes before a bare point, which reads as
// the same value, so the numbers are the same. Anything else takes the full rewriting.
// The values of plain numbers as Svg::toDouble() reads them, worked out while splitting: with at
// most 15 digits the digits as one integer and a power of ten are both exact, so one division
// rounds as toDouble()'s does; longer numbers are read by toDouble() itself.
constexpr double PowersOfTen[]
        = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Path data up to this long is split whole before it is drawn (its split arguments take at most
// a couple of megabytes); longer data is drawn as it is split.
constexpr qsizetype SplitWhole = 64 * 1024;

struct PlainCommand
{
    char16_t letter;
    size_t first;
    size_t count;
};

// Splits the data a command at a time. Each command's arguments go after those of the commands
// before it, so that a short path is split whole and then drawn; a long one is drawn a command
// at a time, its reader cleared after each, so that its numbers never take a copy of their own
// as large as the path.
template<bool KeepArguments>
class PlainReader
{
public:
    // The buffers are reused (their size is their room) and grow as arguments come.
    PlainReader(QStringView d, std::vector<QStringView> &arguments, std::vector<double> &values)
        : m_arguments(arguments)
        , m_values(values)
        , m_c(d.utf16())
        , m_end(m_c + d.size())
    {
        skipSeparators();
    }

    // Reads the next command; false at the end of the data or where it is not in the plain
    // form.
    Q_ALWAYS_INLINE bool next()
    {
        if (m_c == m_end)
            return false;
        if (!isCommandLetter(*m_c))
            return fail();
        const char16_t letter = *m_c++;
        m_letter = letter;
        m_first = m_count;
        skipSeparators();
        // The arguments are written through pointers, which the loop keeps in registers instead
        // of reloading the vectors' ends for every number; the vectors grow when full.
        QStringView *argument = nullptr;
        double *value = nullptr;
        QStringView *full = nullptr;
        if constexpr (KeepArguments) {
            argument = m_arguments.data() + m_count;
            value = m_values.data() + m_count;
            full = m_arguments.data() + m_arguments.size();
        }
        size_t counted = 0;
        const char16_t *c = m_c;
        const char16_t *const end = m_end;
        const auto grow = [&] {
            const size_t used = size_t(argument - m_arguments.data());
            // An argument takes at least one character, so the data left bounds the room.
            const size_t room
                    = std::min(std::max<size_t>(2 * used, 1024), used + size_t(end - c) + 1);
            m_arguments.resize(room);
            m_values.resize(room);
            argument = m_arguments.data() + used;
            value = m_values.data() + used;
            full = m_arguments.data() + room;
        };
        while (c != end && !isCommandLetter(*c)) {
            const char16_t *start = c;
            const bool negative = *c == u'-';
            if (negative)
                ++c;
            const char16_t *digits = c;
            quint64 mantissa = 0;
            while (c != end && isDigit(*c))
                mantissa = mantissa * 10 + quint64(*c++ - u'0');
            const bool integerDigits = c != digits;
            qsizetype digitCount = c - digits;
            qsizetype fractionDigits = 0;
            bool point = false;
            if (c != end && *c == u'.') {
                const char16_t *fraction = ++c;
                while (c != end && isDigit(*c))
                    mantissa = mantissa * 10 + quint64(*c++ - u'0');
                if (c == fraction)
                    return fail();
                fractionDigits = c - fraction;
                digitCount += fractionDigits;
                point = true;
            }
            if (!integerDigits && !point)
                return fail();
            // The rewriting's "0." can turn into a flag and a number of its own in an arc
            // ("0.5" at a flag's place reads as 0 and .5); such arcs take the rewriting.
            if (!integerDigits && (letter == u'A' || letter == u'a'))
                return fail();
            if constexpr (KeepArguments) {
                if (argument == full)
                    grow();
                *argument++ = QStringView(start, c);
                if (digitCount <= 15) {
                    const double magnitude = double(mantissa) / PowersOfTen[fractionDigits];
                    *value++ = negative ? -magnitude : magnitude;
                } else {
                    *value++ = Svg::toDouble(argument[-1]);
                }
            }
            ++counted;
            if (c == end || isCommandLetter(*c) || *c == u'-')
                continue;
            // A point right after a number with a point starts the next number.
            if (*c == u'.') {
                if (!point)
                    return fail();
                continue;
            }
            // One separator (a blank run, or a comma with blanks on either side), then a number,
            // a command or the end.
            if (!isSpace(*c) && *c != u',')
                return fail();
            while (c != end && isSpace(*c))
                ++c;
            if (c != end && *c == u',') {
                ++c;
                while (c != end && isSpace(*c))
                    ++c;
            }
            if (c != end && !isDigit(*c) && *c != u'-' && *c != u'.' && !isCommandLetter(*c))
                return fail();
        }
        m_c = c;
        // A command without numbers has one empty argument.
        if (counted == 0) {
            if constexpr (KeepArguments) {
                if (argument == full)
                    grow();
                *argument++ = QStringView();
                *value++ = 0;
            }
            counted = 1;
        }
        m_count += counted;
        return true;
    }

    // Lets the next command's arguments take the room of those before.
    void clear() { m_count = 0; }

    bool plain() const { return m_plain; }
    char16_t letter() const { return m_letter; }
    // Where the last command's arguments begin, and how many it has.
    size_t first() const { return m_first; }
    size_t count() const { return m_count - m_first; }

private:
    bool fail()
    {
        m_plain = false;
        m_c = m_end;
        return false;
    }

    void skipSeparators()
    {
        while (m_c != m_end && (isSpace(*m_c) || *m_c == u','))
            ++m_c;
    }

    std::vector<QStringView> &m_arguments;
    std::vector<double> &m_values;
    const char16_t *m_c;
    const char16_t *m_end;
    char16_t m_letter = 0;
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_plain = true;
};

// The elements a command with n arguments adds at most: reserved at once for the whole data,
// the path never grows by copies.
qsizetype expectedElements(char16_t letter, qsizetype n)
{
    switch (letter) {
    case u'M':
    case u'm':
    case u'L':
    case u'l':
        return n / 2;
    case u'H':
    case u'h':
    case u'V':
    case u'v':
        return n;
    case u'C':
    case u'c':
        return n / 6 * 3;
    case u'S':
    case u's':
    case u'Q':
    case u'q':
        return n / 4 * 3;
    case u'T':
    case u't':
        return n / 2 * 3;
    case u'A':
    case u'a':
        // Flags run together can split one argument into three; an arc is up to four curves.
        return (3 * n / 7 + 1) * 12;
    default:
        return 1;
    }
}

class Interpreter
{
public:
    // expectedElements: how many elements the text is likely to add, reserved once the path
    // has its first element (reserving earlier would give an empty result a move element).
    Interpreter(QPainterPath &path, const SvgPathParser::Converter &converter,
                qsizetype expectedElements = 0,
                const SvgPathParser::PlainNumberScale *plain = nullptr)
        : m_path(path)
        , m_converter(converter)
        , m_plain(plain)
        , m_unitScale(plain && plain->multiplier == 1 && plain->divisor == 1)
        , m_expectedElements(expectedElements)
        , m_elementsBefore(path.elementCount())
    {}

    void run(QStringView text)
    {
        const char16_t *line = text.utf16();
        const char16_t *end = line + text.size();
        for (;;) {
            reserveOnce();
            const char16_t *lineEnd = std::find(line, end, u'\n');
            if (line != lineEnd) {
                splitArguments(line + 1, lineEnd);
                if (!runCommand(*line, m_args.data(), m_args.size()))
                    return;
            }
            if (lineEnd == end)
                return;
            line = lineEnd + 1;
        }
    }

    // Runs one command already split into its arguments; false when its argument count stops
    // the interpretation.
    bool run(char16_t letter, const QStringView *arguments, const double *values, size_t n)
    {
        reserveOnce();
        m_values = values;
        return runCommand(letter, arguments, n);
    }

private:
    void reserveOnce()
    {
        if (m_expectedElements > 0 && !m_path.isEmpty()) {
            // The elements drawn so far are among those expected.
            const qsizetype elements = m_elementsBefore + m_expectedElements;
            // Qt's painting module is built without exceptions: a path that finds no memory for
            // its elements writes through a null pointer. The room is asked of the allocator
            // first, which throws instead, and the path is left out like any unreadable one.
            ::operator delete(::operator new(size_t(elements) * sizeof(QPainterPath::Element)));
            m_path.reserve(elements);
            m_expectedElements = 0;
        }
    }

    // A path that has no element yet is begun at the point: moving an empty path makes room
    // for sixteen elements, which a drawing of many short paths would keep for every one of
    // them. The reservation above gives a longer path its room at once.
    void moveTo(QPointF p)
    {
        // Points QPainterPath refuses (with a warning) go the usual way, to be refused alike.
        const auto usable = [](double c) {
            return std::isfinite(c) && std::abs(c) < 1e128;
        };
        if (m_path.elementCount() > 0 || !usable(p.x()) || !usable(p.y())) {
            m_path.moveTo(p);
            return;
        }
        const Qt::FillRule rule = m_path.fillRule();
        m_path = QPainterPath(p);
        m_path.setFillRule(rule);
    }

    // Returns false when the argument count stops the interpretation.
    bool runCommand(char16_t command, const QStringView *arguments, size_t n)
    {
        m_argv = arguments;
        Kind kind = Kind::Other;
        switch (command) {
        case u'M':
        case u'm':
            if (n % 2 != 0)
                return false;
            for (size_t i = 0; i < n; i += 2) {
                const QPointF p = point(i, command == u'm');
                if (i == 0) {
                    moveTo(p);
                    m_subpathStart = m_path.currentPosition();
                } else {
                    m_path.lineTo(p);
                }
            }
            break;
        case u'L':
        case u'l':
            if (n % 2 != 0)
                return false;
            for (size_t i = 0; i < n; i += 2)
                m_path.lineTo(point(i, command == u'l'));
            break;
        case u'H':
        case u'h':
            for (size_t i = 0; i < n; ++i) {
                const QPointF current = m_path.currentPosition();
                const double x = number(i) + (command == u'h' ? current.x() : 0.0);
                m_path.lineTo(x, current.y());
            }
            break;
        case u'V':
        case u'v':
            for (size_t i = 0; i < n; ++i) {
                const QPointF current = m_path.currentPosition();
                const double y = number(i) + (command == u'v' ? current.y() : 0.0);
                m_path.lineTo(current.x(), y);
            }
            break;
        case u'C':
        case u'c':
            if (n % 6 != 0)
                return false;
            for (size_t i = 0; i < n; i += 6) {
                const bool relative = command == u'c';
                const QPointF c1 = point(i, relative);
                const QPointF c2 = point(i + 2, relative);
                const QPointF end = point(i + 4, relative);
                m_path.cubicTo(c1, c2, end);
                m_control = c2;
            }
            kind = Kind::Cubic;
            break;
        case u'S':
        case u's':
            if (command == u'S' ? n % 4 != 0 : n < 4)
                return false;
            for (size_t i = 0; i + 4 <= n; i += 4) {
                const bool relative = command == u's';
                const QPointF current = m_path.currentPosition();
                const QPointF c1
                        = m_previous == Kind::Cubic || i > 0 ? 2 * current - m_control : current;
                const QPointF c2 = point(i, relative);
                const QPointF end = point(i + 2, relative);
                m_path.cubicTo(c1, c2, end);
                m_control = c2;
            }
            kind = Kind::Cubic;
            break;
        case u'Q':
        case u'q':
            if (n < 4)
                return false;
            for (size_t i = 0; i + 4 <= n; i += 4) {
                const bool relative = command == u'q';
                const QPointF c = point(i, relative);
                const QPointF end = point(i + 2, relative);
                m_path.quadTo(c, end);
                m_control = c;
            }
            kind = Kind::Quadratic;
            break;
        case u'T':
        case u't':
            if (n < 2)
                return false;
            for (size_t i = 0; i + 2 <= n; i += 2) {
                const QPointF current = m_path.currentPosition();
                const QPointF c = m_previous == Kind::Quadratic || i > 0 ? 2 * current - m_control
                                                                         : current;
                const QPointF end = point(i, command == u't');
                m_path.quadTo(c, end);
                m_control = c;
            }
            kind = Kind::Quadratic;
            break;
        case u'A':
        case u'a': {
            // The grammar lets a flag run into what follows it ("a7 7 0 100 14"), as icon sets
            // write it; such data is read again with each flag a single character.
            if (n % 7 != 0) {
                splitArcFlags(arguments, n);
                m_argv = m_arcArguments.data();
                m_values = nullptr;
                n = m_arcArguments.size();
            }
            for (size_t i = 0; i + 7 <= n; i += 7) {
                const double rx = number(i);
                const double ry = number(i + 1);
                const double rotation = Svg::toDouble(m_argv[i + 2]);
                const int largeArc = m_argv[i + 3].toInt();
                const int sweep = m_argv[i + 4].toInt();
                const QPointF end = point(i + 5, command == u'a');
                SvgPathParser::pathArcToCubic(m_path, rx, ry, rotation, largeArc, sweep, end.x(),
                                              end.y());
            }
            // Data that ends inside an arc stops here, after the arcs before it.
            if (n % 7 != 0)
                return false;
            break;
        }
        case u'Z':
        case u'z':
            m_path.lineTo(m_subpathStart);
            break;
        default:
            break;
        }
        m_previous = kind;
        return true;
    }

    void splitArguments(const char16_t *begin, const char16_t *end)
    {
        m_args.clear();
        const char16_t *start = begin;
        for (const char16_t *c = begin; c != end; ++c) {
            if (*c == u',') {
                m_args.emplace_back(start, c);
                start = c + 1;
            }
        }
        m_args.emplace_back(start, end);
    }

    // The arguments of an arc command with every flag that runs into the next number split off.
    void splitArcFlags(const QStringView *arguments, size_t n)
    {
        m_arcArguments.clear();
        size_t position = 0;
        for (size_t k = 0; k < n; ++k) {
            QStringView argument = arguments[k];
            while ((position == 3 || position == 4) && argument.size() > 1
                   && (argument.front() == u'0' || argument.front() == u'1')) {
                m_arcArguments.push_back(argument.first(1));
                argument = argument.sliced(1);
                position = (position + 1) % 7;
            }
            m_arcArguments.push_back(argument);
            position = (position + 1) % 7;
        }
    }

    double number(size_t i) const
    {
        if (!m_plain)
            return m_converter(m_argv[i]);
        const double value = m_values ? m_values[i] : Svg::toDouble(m_argv[i]);
        // Times one over one is the number itself, for every double.
        if (m_unitScale)
            return value;
        return value * m_plain->multiplier / m_plain->divisor;
    }

    // The point of arguments i and i + 1, taken from the current position when relative.
    QPointF point(size_t i, bool relative) const
    {
        const QPointF p(number(i), number(i + 1));
        return relative ? m_path.currentPosition() + p : p;
    }

    QPainterPath &m_path;
    const SvgPathParser::Converter &m_converter;
    // Set only for numbers split in the plain form, which the converter would read as such.
    const SvgPathParser::PlainNumberScale *m_plain = nullptr;
    bool m_unitScale = false;
    qsizetype m_expectedElements = 0;
    qsizetype m_elementsBefore = 0;
    std::vector<QStringView> m_args;
    std::vector<QStringView> m_arcArguments;
    const QStringView *m_argv = nullptr;
    // The values of m_argv when they were worked out while splitting, or nullptr.
    const double *m_values = nullptr;
    QPointF m_subpathStart;
    QPointF m_control;
    Kind m_previous = Kind::Other;
};

// Gives the memory of the split buffers back after an unusually long command, so that one huge
// path does not stay resident for the rest of the run.
struct ScratchRelease
{
    std::vector<PlainCommand> &commands;
    std::vector<QStringView> &arguments;
    std::vector<double> &values;
    ~ScratchRelease()
    {
        constexpr size_t Kept = 64 * 1024;
        if (arguments.size() > Kept || commands.capacity() > Kept) {
            std::vector<PlainCommand>().swap(commands);
            std::vector<QStringView>().swap(arguments);
            std::vector<double>().swap(values);
        }
    }
};

} // namespace

SvgPathParser::SvgPathParser(Converter converter)
    : m_converter(std::move(converter))
{}

SvgPathParser::SvgPathParser(Converter converter, PlainNumberScale plain)
    : m_converter(std::move(converter))
    , m_plain(plain)
{}

QPainterPath SvgPathParser::parse(const QString &d)
{
    if (d.isEmpty())
        return QPainterPath();
    try {
        // A drawing has thousands of paths: the split buffers are kept per thread so that each
        // path does not ask the allocator for fresh ones, which costs more than the split.
        thread_local std::vector<PlainCommand> commands;
        thread_local std::vector<QStringView> arguments;
        thread_local std::vector<double> values;
        const ScratchRelease release{commands, arguments, values};
        const SvgPathParser::PlainNumberScale *plain = m_plain ? &*m_plain : nullptr;
        qsizetype elements = 2;
        bool drawn = false;
        if (d.size() <= SplitWhole) {
            commands.clear();
            PlainReader<true> reading(d, arguments, values);
            while (reading.next()) {
                commands.push_back({reading.letter(), reading.first(), reading.count()});
                elements += expectedElements(reading.letter(), qsizetype(reading.count()));
            }
            if ((drawn = reading.plain())) {
                Interpreter interpreter(m_path, m_converter, elements, plain);
                for (const PlainCommand &command : commands) {
                    if (!interpreter.run(command.letter, arguments.data() + command.first,
                                         values.data() + command.first, command.count))
                        break;
                }
            }
        } else {
            // A first reading checks the form and counts the elements, to reserve them at
            // once; the second draws each command as soon as it is split.
            PlainReader<false> counting(d, arguments, values);
            while (counting.next()) {
                elements += expectedElements(counting.letter(), qsizetype(counting.count()));
                counting.clear();
            }
            if ((drawn = counting.plain())) {
                Interpreter interpreter(m_path, m_converter, elements, plain);
                PlainReader<true> reading(d, arguments, values);
                while (reading.next()) {
                    if (!interpreter.run(reading.letter(), arguments.data() + reading.first(),
                                         values.data() + reading.first(), reading.count()))
                        break;
                    reading.clear();
                }
            }
        }
        if (!drawn) {
            qsizetype separators = 0;
            const QString text = normalise(d, &separators);
            Interpreter(m_path, m_converter, separators / 2 + 2).run(text);
        }
    } catch (const std::exception &error) {
        qWarning() << "Path parsing error:" << error.what();
        return QPainterPath();
    }
    return m_path;
}

void SvgPathParser::execute(const QString &text)
{
    Interpreter(m_path, m_converter).run(text);
}

void SvgPathParser::pathArcToCubic(QPainterPath &path, double rx, double ry, double xAxisRotation,
                                   int largeArcFlag, int sweepFlag, double x, double y)
{
    const QPointF start = path.currentPosition();
    const double x0 = start.x();
    const double y0 = start.y();
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0 || (x == x0 && y == y0))
        return;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(xAxisRotation)
        || !std::isfinite(x) || !std::isfinite(y))
        return;

    const double phi = xAxisRotation * DegreesToRadians;
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double dx = (x0 - x) / 2;
    const double dy = (y0 - y) / 2;
    const double x1 = c * dx + s * dy;
    const double y1 = -s * dx + c * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }

    const double a00 = c / rx;
    const double a01 = s / rx;
    const double a10 = -s / ry;
    const double a11 = c / ry;
    const QPointF p0(a00 * x0 + a01 * y0, a10 * x0 + a11 * y0);
    const QPointF p1(a00 * x + a01 * y, a10 * x + a11 * y);
    const double d = QPointF::dotProduct(p1 - p0, p1 - p0);
    double k = std::sqrt(std::max(1 / d - 0.25, 0.0));
    // Any non-zero flag is set.
    const bool largeArc = largeArcFlag != 0;
    const bool sweep = sweepFlag != 0;
    if (sweep == largeArc)
        k = -k;
    const double xc = (p0.x() + p1.x()) / 2 - k * (p1.y() - p0.y());
    const double yc = (p0.y() + p1.y()) / 2 + k * (p1.x() - p0.x());

    const double th0 = std::atan2(p0.y() - yc, p0.x() - xc);
    const double th1 = std::atan2(p1.y() - yc, p1.x() - xc);
    double delta = th1 - th0;
    if (delta < 0 && sweep)
        delta += TwoPi;
    else if (delta > 0 && !sweep)
        delta -= TwoPi;
    // Underflowing radii make the centre infinite; such an arc is not drawn.
    if (!std::isfinite(xc) || !std::isfinite(yc) || !std::isfinite(delta))
        return;

    // |delta| stays below a full turn, so this is at most four segments.
    const int segments = int(std::min(std::ceil(std::abs(delta / MaxArcSegmentSpan)), 4.0));
    for (int i = 0; i < segments; ++i) {
        pathArcSegment(path, xc, yc, th0 + i * delta / segments, th0 + (i + 1) * delta / segments,
                       rx, ry, xAxisRotation);
    }
}

void SvgPathParser::pathArcSegment(QPainterPath &path, double xc, double yc, double th0, double th1,
                                   double rx, double ry, double xAxisRotation)
{
    const double phi = xAxisRotation * DegreesToRadians;
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double a00 = c * rx;
    const double a01 = -s * ry;
    const double a10 = s * rx;
    const double a11 = c * ry;

    const double h = (th1 - th0) / 2;
    const double sinHalf = std::sin(h / 2);
    const double t = 2.6666666666666665 * sinHalf * sinHalf / std::sin(h);
    if (!std::isfinite(t))
        return;
    const double x1 = xc + std::cos(th0) - t * std::sin(th0);
    const double y1 = yc + std::sin(th0) + t * std::cos(th0);
    const double x3 = xc + std::cos(th1);
    const double y3 = yc + std::sin(th1);
    const double x2 = x3 + t * std::sin(th1);
    const double y2 = y3 - t * std::cos(th1);

    const auto map = [&](double px, double py) {
        return QPointF(a00 * px + a01 * py, a10 * px + a11 * py);
    };
    path.cubicTo(map(x1, y1), map(x2, y2), map(x3, y3));
}
