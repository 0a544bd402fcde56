/*
 * Works out a ceiling on how many moves, lines and curve samples the dashed outlines of an SVG
 * document turn into, without drawing them. Dash patterns and transforms are first reduced to
 * worst-case figures: most steps per unit, longest entry, largest stretch. Outlines are measured
 * to lengths, corners and subpaths, which addOutline sums by nesting depth. steps() and then
 * elements() multiply the two sides together, so both are meant to be called once patterns,
 * outlines and sheet stretch have been gathered. Estimates lean upwards, and what cannot be
 * followed counts as the importer's full dash limit.
 */
#include "dashcount_p.h"

#include <svg/pathelement.h>
#include <svg/svgparser.h>
#include <svg/svgtypes.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr double Unbounded = std::numeric_limits<double>::infinity();
constexpr double DegreesToRadians = 3.14159265358979323846 / 180;

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The importer's own reading of a number of a list.
double numberOf(QByteArrayView text)
{
    return Svg::toDouble(QString::fromLatin1(text.data(), text.size()));
}

// Splits text at runs of blanks and commas, as the importer's lists are read: a separator at
// either end gives an empty part.
template<class Each>
void forEachPart(QByteArrayView text, Each each)
{
    // The loop runs one place past the end so that the last part is handed over too. Empty text
    // gives one empty part, and "1 , 2" gives "1" and "2", because a mixed run counts as one
    // separator. Callers that must not see empty parts test for them.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        each(text.sliced(start, i - start));
        while (i + 1 < text.size() && isSeparator(text[i + 1]))
            ++i;
        start = i + 1;
    }
}

// Path data's numbers: a sign, digits with a point, an exponent; false where none starts at p.
bool readNumber(const char *&p, const char *end, double &value)
{
    // std::from_chars takes a minus sign but no plus, so a plus is stepped over first. p moves
    // only on success, which lets the caller see where reading stopped.
    const char *start = p;
    if (start < end && *start == '+')
        ++start;
    const auto [next, error] = std::from_chars(start, end, value);
    if (next == start)
        return false;
    // from_chars leaves value untouched when the number does not fit a double, so without this the
    // previous argument's value would linger. Infinity carries through the sums and ends as the
    // full limit in elements().
    if (error == std::errc::result_out_of_range)
        value = Unbounded;
    p = next;
    return true;
}

double distance(double x0, double y0, double x1, double y1)
{
    return std::hypot(x1 - x0, y1 - y0);
}

int arityOf(char command)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter, so absolute and relative
    // commands share a case. A command of 0, meaning none is in force, falls to the default.
    switch (command | 0x20) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    default:
        return 0;
    }
}

// An elliptical arc's length at most: the perimeter of its ellipse, its radii grown to reach
// from one end to the other as the importer grows them, with room for the curves that stand
// in for it.
double arcBound(double x0, double y0, double rx, double ry, double angle, double x1, double y1)
{
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius makes the arc a straight line, and this also keeps the divisions below from
    // dividing by zero.
    if (rx == 0 || ry == 0)
        return distance(x0, y0, x1, y1);
    const double phi = angle * DegreesToRadians;
    const double dx = (x0 - x1) / 2;
    const double dy = (y0 - y1) / 2;
    // Half the chord is turned into the ellipse's own axes. If it falls outside the ellipse, the
    // sum under the root exceeds 1 and its root is the growth needed. With both radii 1 and ends 4
    // apart, the half chord is 2, grown is 2 and the bound is 14, against about 12.6 for the full
    // circle of radius 2.
    const double x = std::cos(phi) * dx + std::sin(phi) * dy;
    const double y = -std::sin(phi) * dx + std::cos(phi) * dy;
    const double grown = std::sqrt(std::max(1.0, x * x / (rx * rx) + y * y / (ry * ry)));
    return 7 * std::max(rx, ry) * grown;
}

// The resolutions the importer reads documents at, by their generators.
constexpr double Resolutions[] = {25.4, 72, 90, 96};

// Pixels in one unit at the given resolution. Only ratios of two results at the same dpi are
// meaningful across units; pixels, percentages and other units count as 1.
double pixelsPer(Svg::Unit unit, double dpi)
{
    switch (unit) {
    case Svg::Unit::Pt:
        return dpi / 72;
    case Svg::Unit::Pc:
        return 15;
    case Svg::Unit::Cm:
        return dpi / 2.54;
    case Svg::Unit::Mm:
        return dpi / 25.4;
    case Svg::Unit::In:
        return dpi;
    default:
        return 1;
    }
}

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'
           || c == ' ';
}

// A length's number and the text of its unit, as the importer splits them.
std::pair<QByteArrayView, QByteArrayView> split(QByteArrayView text)
{
    // The number is the longest run of number characters, inner blanks included, so "5 mm" gives
    // "5" and "mm". For "8em" the run is "8e", and the e is handed back to the unit below. Both
    // views point into text, which must outlive them.
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size() && isNumberCharacter(text[end]))
        ++end;
    QByteArrayView number = text.first(end);
    QByteArrayView unit = text.sliced(end).trimmed();
    // "8em": the e begins the unit.
    if (!unit.isEmpty() && number.size() > 1 && (number.endsWith('e') || number.endsWith('E'))) {
        number.chop(1);
        unit = text.sliced(end - 1);
    }
    return {number.trimmed(), unit};
}

} // namespace

// The comparison is case-sensitive. A bare number or a unit not listed, such as "em", takes the
// fallback, which lengthIn sets to the root's unit.
Svg::Unit DashCount::unitOf(QByteArrayView length, Svg::Unit fallback)
{
    const QByteArrayView unit = split(length).second;
    if (unit == "mm")
        return Svg::Unit::Mm;
    if (unit == "cm")
        return Svg::Unit::Cm;
    if (unit == "in")
        return Svg::Unit::In;
    if (unit == "px")
        return Svg::Unit::Px;
    if (unit == "pt")
        return Svg::Unit::Pt;
    if (unit == "pc")
        return Svg::Unit::Pc;
    if (unit == "%")
        return Svg::Unit::Percent;
    return fallback;
}

// Converts a length to root units without knowing which resolution applies, by trying each one and
// keeping the largest ratio, or the smallest when upper is false. With a pixel root, "10mm" gives
// about 37.8 at 96 dpi for upper and 10 at 25.4 dpi for lower. The sign is dropped.
double DashCount::lengthIn(QByteArrayView text, Svg::Unit root, bool upper)
{
    const Svg::Unit unit = unitOf(text, root);
    const double value = std::abs(numberOf(split(text).first));
    double ratio = upper ? 0 : Unbounded;
    for (double dpi : Resolutions) {
        const double r = pixelsPer(unit, dpi) / pixelsPer(root, dpi);
        ratio = upper ? std::max(ratio, r) : std::min(ratio, r);
    }
    return value * ratio;
}

std::vector<double> DashCount::lengthsIn(QByteArrayView list, Svg::Unit root, bool upper)
{
    std::vector<double> lengths;
    forEachPart(list.trimmed(), [&](QByteArrayView part) {
        // Trimming removes blanks but not commas, so a list that starts or ends with a comma still
        // yields an empty part.
        if (!part.isEmpty())
            lengths.push_back(lengthIn(part, root, upper));
    });
    return lengths;
}

// Takes the largest size the root unit can have over the resolutions: a pixel is 1 mm at 25.4 dpi
// but about 0.26 mm at 96. The larger size gives more curve samples, which keeps the count high.
double DashCount::millimetresPer(Svg::Unit root)
{
    double mm = 0;
    for (double dpi : Resolutions)
        mm = std::max(mm, pixelsPer(root, dpi) * 25.4 / dpi);
    return mm;
}

// Searches style text for names instead of parsing rules, so selectors and nesting are ignored.
// Patterns go straight into the members, while the largest stretch of a single transform is
// returned for the caller to apply.
double DashCount::addDeclarations(QByteArrayView text)
{
    double stretch = 1;
    // The value after a declaration's name and colon, to the end of the declaration.
    const auto valueAfter = [&](qsizetype at, const char *ends) -> QByteArrayView {
        while (at < text.size() && std::isspace(uchar(text[at])))
            ++at;
        // Without a colon the name is part of a longer one, as in "transform-origin", or not a
        // declaration. The null view tells this apart from an empty value, which is not null.
        if (at >= text.size() || text[at] != ':')
            return {};
        const qsizetype start = ++at;
        while (at < text.size() && std::strchr(ends, text[at]) == nullptr)
            ++at;
        return text.sliced(start, at - start);
    };
    for (qsizetype at = text.indexOf("stroke-dasharray"); at >= 0;
         at = text.indexOf("stroke-dasharray", at + 1)) {
        const QByteArrayView value = valueAfter(at + 16, ";}<\"'");
        if (!value.isNull())
            addPattern(value);
    }
    for (qsizetype at = text.indexOf("transform"); at >= 0;
         at = text.indexOf("transform", at + 1)) {
        const QByteArrayView value = valueAfter(at + 9, ";}<");
        if (!value.isNull())
            stretch = std::max(stretch, stretchOf(value));
    }
    // Styles may give an outline its geometry too, which the count does not follow.
    static constexpr const char *Geometry[]
            = {"d", "points", "r", "rx", "ry", "width", "height", "x1", "x2", "y1", "y2"};
    // From each colon the name is read backwards over letters, digits and hyphens. Taking the
    // whole name keeps "stroke-width" from being mistaken for "width".
    for (qsizetype colon = text.indexOf(':'); colon >= 0; colon = text.indexOf(':', colon + 1)) {
        qsizetype end = colon;
        while (end > 0 && std::isspace(uchar(text[end - 1])))
            --end;
        qsizetype start = end;
        while (start > 0 && (std::isalnum(uchar(text[start - 1])) || text[start - 1] == '-'))
            --start;
        const QByteArrayView name = text.sliced(start, end - start);
        for (const char *geometry : Geometry) {
            if (name.compare(geometry, Qt::CaseInsensitive) == 0)
                m_unfollowed = true;
        }
    }
    return stretch;
}

void DashCount::addPattern(QByteArrayView text)
{
    text = text.trimmed();
    // Escaped or encoded characters are read by the XML and JSON readers first: such a text is
    // not followed, and counts the bound.
    if (text.contains('&') || text.contains('\\')) {
        // Both flags are needed: elements() returns 0 when no pattern was seen, before it looks at
        // m_unfollowed.
        m_patterns = m_unfollowed = true;
        return;
    }
    if (text.isEmpty() || text == "0" || text == "none")
        return;
    std::vector<double> entries;
    double period = 0;
    forEachPart(text, [&](QByteArrayView part) {
        entries.push_back(numberOf(part));
        period += entries.back();
    });
    // An odd list is repeated to make it even; a pattern of no length, or with a negative or
    // non-finite entry, is not drawn.
    if (period == 0)
        return;
    if (entries.size() % 2 != 0)
        period *= 2;
    for (double entry : entries) {
        if (!std::isfinite(entry) || entry < 0)
            return;
    }
    if (!(std::isfinite(period) && period > 0))
        return;
    m_patterns = true;
    // Entries in one full period, matching the doubled period of an odd list. "5,3,2" has period
    // 20 and 6 entries, so 0.3 steps per unit.
    const qsizetype count = qsizetype(entries.size() % 2 ? 2 * entries.size() : entries.size());
    // The three maxima are kept separately and may come from different patterns. Together they
    // cover whichever pattern an outline turns out to use.
    m_stepsPerUnit = std::max(m_stepsPerUnit, double(count) / period);
    m_entries = std::max(m_entries, count);
    m_longestEntry = std::max(m_longestEntry, *std::max_element(entries.begin(), entries.end()));
}

// Multiplies the factors of the functions in a transform list, so "scale(2) rotate(30)
// scale(3,0.5)" gives 6. Translations and rotations keep lengths and are passed over.
double DashCount::stretchOf(QByteArrayView text)
{
    double stretch = 1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != 'm' && c != 's')
            continue;
        const QByteArrayView rest = text.sliced(at);
        int function = -1;
        qsizetype nameLength = 0;
        if (rest.startsWith("matrix")) {
            function = 0;
            nameLength = 6;
        } else if (rest.startsWith("scale")) {
            function = 1;
            nameLength = 5;
        } else if (rest.startsWith("skewX") || rest.startsWith("skewY")) {
            function = 2;
            nameLength = 5;
        }
        if (function < 0)
            continue;
        qsizetype open = at + nameLength;
        while (open < text.size() && isSeparator(text[open]))
            ++open;
        if (open >= text.size() || text[open] != '(')
            continue;
        const qsizetype close = text.indexOf(')', open);
        if (close < 0)
            break;
        std::vector<double> arguments;
        forEachPart(text.sliced(open + 1, close - open - 1).trimmed(),
                    [&](QByteArrayView part) { arguments.push_back(numberOf(part)); });
        double factor = 1;
        if (function == 0 && arguments.size() >= 4) {
            // The Frobenius norm, at least the most the matrix stretches a length.
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += arguments[size_t(i)] * arguments[size_t(i)];
            factor = std::sqrt(sum);
        } else if (function == 1 && !arguments.empty()) {
            // With a single argument front and back are the same element, so uniform and two-axis
            // scales share this line.
            factor = std::max(std::abs(arguments.front()), std::abs(arguments.back()));
        } else if (function == 2 && !arguments.empty()) {
            const double t = std::tan(arguments.front() * DegreesToRadians);
            // The same norm for a skew's matrix, whose entries are 1, 1, 0 and the tangent. At 45
            // degrees it gives about 1.73, where the true stretch is about 1.62.
            factor = std::sqrt(2 + t * t);
        }
        if (!std::isfinite(factor))
            return Unbounded;
        // A shrinking function counts as 1, so the result does not drop below 1 and stays a
        // ceiling: "scale(0.5) scale(4)" gives 4.
        stretch *= std::max(1.0, factor);
        at = close;
    }
    return stretch;
}

void DashCount::addOutline(const Outline &outline, double stretch, qsizetype depth)
{
    // Deeper than this the importer draws nothing.
    constexpr qsizetype Depths = 2 * SvgParser::MaxElementDepth;
    depth = std::clamp<qsizetype>(depth, 0, Depths - 1);
    // Both vectors grow together, so steps() and elements() can index either by the same depth.
    // Lengths are kept apart by depth because the sheet's stretch compounds with nesting; corners
    // and subpaths are plain counts that no transform changes.
    if (qsizetype(m_length.size()) <= depth) {
        m_length.resize(size_t(depth) + 1, 0.0);
        m_curved.resize(size_t(depth) + 1, 0.0);
    }
    m_length[size_t(depth)] += outline.length * stretch;
    m_curved[size_t(depth)] += outline.curved * stretch;
    m_corners += outline.corners;
    m_subpaths += outline.subpaths;
}

void DashCount::addSheetStretch(double stretch)
{
    m_sheetStretch = std::max(m_sheetStretch, stretch);
}

// Walks the path keeping the current point, the subpath's start and the last control point. Curves
// are measured by their control polygon, which is at least as long as the curve. Each pass of the
// loop moves p on by at least one character, so malformed data cannot stall it.
DashCount::Outline DashCount::measurePathData(QByteArrayView data)
{
    Outline outline;
    const char *p = data.data();
    const char *const end = p + data.size();
    char command = 0;
    char previous = 0;
    double x = 0, y = 0, startX = 0, startY = 0, controlX = 0, controlY = 0;
    double a[7] = {};
    bool begun = false;
    while (p < end) {
        if (isSeparator(*p)) {
            ++p;
            continue;
        }
        const char c = *p;
        // strchr also matches the terminating null of its list, hence the separate test for a null
        // character.
        if (std::strchr("MmLlHhVvCcSsQqTtAaZz", c) != nullptr && c != '\0') {
            ++p;
            if ((c | 0x20) == 'z') {
                outline.length += distance(x, y, startX, startY);
                ++outline.corners;
                x = startX;
                y = startY;
                previous = 'z';
                // Numbers straight after a close have no command to belong to and are skipped
                // until the next letter.
                command = 0;
            } else {
                command = c;
            }
            continue;
        }
        const int arity = arityOf(command);
        if (arity == 0) {
            ++p;
            continue;
        }
        const char *const before = p;
        bool read = true;
        for (int i = 0; i < arity && read; ++i) {
            while (p < end && isSeparator(*p))
                ++p;
            // In "a5 5 0 0110 20" the flags are 0 and 1 and the end point is 10, 20; read as
            // ordinary numbers, "0110" would swallow both flags.
            if ((command | 0x20) == 'a' && (i == 3 || i == 4)) {
                // Flags stand alone, however close the next number follows.
                read = p < end && (*p == '0' || *p == '1');
                if (read)
                    a[i] = *p++ - '0';
            } else {
                read = readNumber(p, end, a[i]);
            }
        }
        if (!read) {
            // Keeps the progress made through a partial set of arguments, but steps at least one
            // character when nothing was read.
            p = std::max(p, before + 1);
            continue;
        }
        const bool relative = command >= 'a';
        const double ox = relative ? x : 0;
        const double oy = relative ? y : 0;
        // Data that starts drawing without a move still has a first subpath to count.
        if (!begun && (command | 0x20) != 'm')
            ++outline.subpaths;
        begun = true;
        switch (command | 0x20) {
        case 'm':
            x = startX = a[0] + ox;
            y = startY = a[1] + oy;
            ++outline.subpaths;
            // Pairs after a move are lines.
            command = relative ? 'l' : 'L';
            break;
        case 'l':
        case 'h':
        case 'v': {
            const char kind = command | 0x20;
            const double nx = kind == 'v' ? x : a[0] + ox;
            const double ny = kind == 'h' ? y : (kind == 'v' ? a[0] : a[1]) + oy;
            outline.length += distance(x, y, nx, ny);
            ++outline.corners;
            x = nx;
            y = ny;
            break;
        }
        case 'c':
        case 's':
        case 'q':
        case 't': {
            const char kind = command | 0x20;
            double c1x = x, c1y = y;
            double c2x = 0, c2y = 0, nx = 0, ny = 0;
            const bool smooth = kind == 's' || kind == 't';
            const bool reflects = kind == 's' ? (previous == 'c' || previous == 's')
                                              : (previous == 'q' || previous == 't');
            // The first control point mirrors the last one through the current point: control
            // (10,10) and point (20,0) give (30,-10). After a command of another kind it stays at
            // the current point.
            if (smooth && reflects) {
                c1x = 2 * x - controlX;
                c1y = 2 * y - controlY;
            }
            int n = 0;
            if (!smooth) {
                c1x = a[0] + ox;
                c1y = a[1] + oy;
                n = 2;
            }
            if (kind == 'c' || kind == 's') {
                c2x = a[n] + ox;
                c2y = a[n + 1] + oy;
                nx = a[n + 2] + ox;
                ny = a[n + 3] + oy;
            } else {
                // A quadratic curve has one control point. Repeating it makes the polygon's middle
                // leg zero, so the same sum serves both kinds.
                c2x = c1x;
                c2y = c1y;
                nx = a[n] + ox;
                ny = a[n + 1] + oy;
            }
            const double polygon = distance(x, y, c1x, c1y) + distance(c1x, c1y, c2x, c2y)
                                   + distance(c2x, c2y, nx, ny);
            outline.length += polygon;
            outline.curved += polygon;
            ++outline.corners;
            controlX = c2x;
            controlY = c2y;
            x = nx;
            y = ny;
            break;
        }
        case 'a': {
            const double nx = a[5] + ox;
            const double ny = a[6] + oy;
            const double arc = arcBound(x, y, a[0], a[1], a[2], nx, ny);
            outline.length += arc;
            outline.curved += arc;
            ++outline.corners;
            x = nx;
            y = ny;
            break;
        }
        default:
            break;
        }
        // Remembered so that a smooth curve reflects only after a curve of its own kind; a line or
        // arc between them breaks the chain.
        previous = command | 0x20;
    }
    return outline;
}

DashCount::Outline DashCount::measurePoints(QByteArrayView data, bool closed)
{
    Outline outline;
    std::vector<double> numbers;
    forEachPart(data.trimmed(), [&](QByteArrayView part) {
        if (!part.isEmpty())
            numbers.push_back(numberOf(part));
    });
    // An odd number at the end has no partner and is dropped.
    const size_t pairs = numbers.size() / 2;
    if (pairs == 0)
        return outline;
    outline.subpaths = 1;
    for (size_t i = 1; i < pairs; ++i)
        outline.length += distance(numbers[2 * i - 2], numbers[2 * i - 1], numbers[2 * i],
                                   numbers[2 * i + 1]);
    if (closed)
        outline.length
                += distance(numbers[0], numbers[1], numbers[2 * pairs - 2], numbers[2 * pairs - 1]);
    // One more than the points, whether closed or not. A closed "0,0 10,0 10,10" gives 4 corners
    // and a length of about 34.1.
    outline.corners = qint64(pairs) + 1;
    return outline;
}

// An outline at depth 1 under a sheet stretch of 2 is stretched 4 times. With length 10, one
// subpath and the pattern "5,5" that makes 40 × 0.2 + 6 = 14 steps, the 6 being the allowance for
// each subpath's partial periods.
double DashCount::steps() const
{
    double length = 0;
    double stretch = 1;
    for (size_t depth = 0; depth < m_length.size(); ++depth) {
        // Every level may take the sheet's transform, the outline's own included.
        stretch *= m_sheetStretch;
        // An overflowed stretch is infinite, and zero times infinity is not a number, so empty
        // levels are left out to keep them from forcing the full limit.
        if (m_length[depth] != 0)
            length += m_length[depth] * stretch;
    }
    return length * m_stepsPerUnit + double(m_subpaths) * double(2 * m_entries + 2);
}

qint64 DashCount::elements() const
{
    // Dashes the importer draws out of one file, whatever its other limits.
    const auto bound = double(SvgImportLimits().dashSegments);
    if (!m_patterns)
        return 0;
    if (m_unfollowed)
        return qint64(bound);
    if (m_stepsPerUnit == 0)
        return 0;
    double curved = 0;
    double stretch = 1;
    for (size_t depth = 0; depth < m_curved.size(); ++depth) {
        stretch *= m_sheetStretch;
        if (m_curved[depth] != 0)
            curved += m_curved[depth] * stretch;
    }
    // A step is a move or a line; a dash follows a curve through samples, and turns a corner
    // through at most one sample a degree, each a line, and one more where the next dash starts
    // on the new side.
    const double step = PathElement::DashSampleStep;
    // The sample step is in millimetres, so curved lengths are converted from root units first.
    const double samples = curved * m_mmPerUnit / step;
    // Samples at a corner grow with the longest dash, up to a fixed cap, so one very long entry
    // does not inflate every corner.
    const double perCorner = std::min(m_longestEntry * m_mmPerUnit / step + 2, 183.0);
    const double elements = steps() + samples + double(m_corners) * perCorner + double(m_subpaths);
    // Written as a negation so that a result that is not a number also gives the limit. Past this
    // test the value is finite and below the limit, so the cast is well defined.
    if (!(elements < bound))
        return qint64(bound);
    return qint64(std::ceil(elements));
}
