#include "timeestimator.h"

#include <QVarLengthArray>

#include <climits>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The blanks of a regular expression's \s, which the raster row lines may carry after "G8".
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// Reads a number of the form [+-]?(\d+\.?\d*|\.\d+) at pos, the longest that stands there.
// Returns false when none does. A text that does not convert (an overflow) reads 0.
bool scanNumber(QStringView text, qsizetype pos, qsizetype &end, double &value)
{
    const qsizetype size = text.size();
    qsizetype i = pos;
    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Up to 15 digits fit a double's mantissa exactly; dividing by an exact power of ten then
    // rounds once, exactly as the library's conversion does.
    quint64 mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    const qsizetype intStart = i;
    while (i < size && isDigit(text[i])) {
        if (digits < 19)
            mantissa = mantissa * 10 + (text[i].unicode() - u'0');
        ++digits;
        ++i;
    }
    const bool hasInteger = i > intStart;
    if (i < size && text[i] == u'.') {
        const qsizetype fracStart = i + 1;
        qsizetype j = fracStart;
        while (j < size && isDigit(text[j]))
            ++j;
        if (!hasInteger && j == fracStart)
            return false;
        for (qsizetype k = fracStart; k < j; ++k) {
            if (digits < 19)
                mantissa = mantissa * 10 + (text[k].unicode() - u'0');
            ++digits;
            ++fractionDigits;
        }
        i = j;
    } else if (!hasInteger) {
        return false;
    }
    end = i;

    static constexpr double powers[]
            = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 15 && fractionDigits <= 22) {
        const double magnitude = double(mantissa) / powers[fractionDigits];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    bool ok = false;
    value = text.mid(pos, end - pos).toDouble(&ok);
    if (!ok)
        value = 0.0;
    return true;
}

// line begins with the two characters a, b (or three with c): what startsWith() says, without its
// call on each of the millions of lines of a large job.
bool opensWith(QStringView line, char16_t a, char16_t b)
{
    return line.size() >= 2 && line[0] == a && line[1] == b;
}

bool opensWith(QStringView line, char16_t a, char16_t b, char16_t c)
{
    return line.size() >= 3 && line[0] == a && line[1] == b && line[2] == c;
}

// Decimal digits as an int; a value beyond the int range reads 0.
int digitsToInt(QStringView digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT_MAX)
            return 0;
    }
    return int(value);
}

// "G", any zeros, then the G number's one character ("0", "1" or "|"): the opening of a move.
// Returns the index after that character, or -1.
qsizetype scanMoveOpening(QStringView line, QChar &gCode)
{
    const qsizetype size = line.size();
    if (size < 2 || line[0] != u'G')
        return -1;
    qsizetype i = 1;
    while (i < size && line[i] == u'0')
        ++i;
    if (i < size && (line[i] == u'1' || line[i] == u'|')) {
        gCode = line[i];
        return i + 1;
    }
    if (i > 1) {
        gCode = u'0';
        return i;
    }
    return -1;
}

} // namespace

TimeEstimator::TimeEstimator()
{
    reset();
}

void TimeEstimator::reset()
{
    m_pendingText.clear();
    m_rasterDataLength = 0;
    m_currentX = m_currentY = 0.0;
    m_previousX = m_previousY = 0.0;
    m_currentFeed = DefaultFeed;
    m_previousAngle = 0.0;
    m_previousAngleKnown = true;
    m_previousXClass = m_previousYClass = 0;
    m_totalTime = 0.0;
    m_rasterPitch = 0.0;
    m_rasterAnchorX = 0.0;
    m_rasterStartY = 0.0;
    m_rasterY = 0.0;
}

void TimeEstimator::calculate(const QString &text, std::vector<float> *lineTotals)
{
    reset();
    // As if the text were followed by a line feed and a rapid return to the origin, which makes
    // the job's last move count; the text itself is read in place, not copied.
    processLines(text, lineTotals);
    processLine(u"G0X0Y0");
}

void TimeEstimator::begin()
{
    reset();
}

void TimeEstimator::addLine(QStringView line)
{
    processLines(line);
}

void TimeEstimator::addMove(bool rapid, const double *x, const double *y)
{
    // What parseMoveLine() makes of the line's numbers.
    const double feed = rapid ? m_g0Feed : m_g1Feed;
    if (x && y) {
        if (rapid) {
            m_rasterAnchorX = *x;
            m_rasterStartY = *y;
            m_rasterY = *y;
        }
        applyPoint({*x, *y, feed});
    } else if (x) {
        applyPoint({*x, m_currentY, feed});
    } else if (y) {
        applyPoint({m_currentX, *y, feed});
    }
}

void TimeEstimator::end()
{
    processLine(u"G0X0Y0");
}

void TimeEstimator::addGCode(const QString &text)
{
    if (m_pendingText.isEmpty()) {
        const qsizetype last = text.lastIndexOf(u'\n');
        if (last < 0) {
            m_pendingText = text;
            return;
        }
        processLines(QStringView(text).left(last));
        m_pendingText = text.mid(last + 1);
        return;
    }
    m_pendingText.append(text);
    process();
}

int TimeEstimator::timeSec() const
{
    // Also catches a total that has become infinite or not a number.
    if (!(m_totalTime < double(INT_MAX)))
        return INT_MAX;
    return int(m_totalTime);
}

void TimeEstimator::process()
{
    const qsizetype last = m_pendingText.lastIndexOf(u'\n');
    if (last < 0)
        return;
    processLines(QStringView(m_pendingText).left(last));
    m_pendingText.remove(0, last + 1);
}

void TimeEstimator::processLines(QStringView text, std::vector<float> *lineTotals)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = text.indexOf(QChar(u'\n'), start);
        if (end < 0)
            end = size;
        if (end > start) {
            processLine(text.mid(start, end - start));
            if (lineTotals)
                lineTotals->push_back(m_points.isEmpty() ? -1.0f : float(m_totalTime));
        }
        start = end + 1;
    }
}

void TimeEstimator::processLine(QStringView line)
{
    if (line.startsWith(u'#'))
        return;
    m_points.clear();
    parseNextPoint(line, m_points);
    for (const ProcessPoint &point : std::as_const(m_points))
        applyPoint(point);
}

void TimeEstimator::parseNextPoint(QStringView line, QList<ProcessPoint> &points)
{
    if (opensWith(line, u'G', u'7') || opensWith(line, u'G', u'8')
        || opensWith(line, u'G', u'0', u'8') || opensWith(line, u'G', u'9', u'0')) {
        parseRasterLine(line, points);
    } else {
        parseMoveLine(line, points);
    }
}

void TimeEstimator::parseRasterLine(QStringView line, QList<ProcessPoint> &points)
{
    const qsizetype size = line.size();
    if (opensWith(line, u'G', u'7')) {
        // A braced data block goes first, from the first "{" to the last "}", so that an "X" in
        // the data is never taken for the row end.
        QVarLengthArray<QChar, 256> stripped;
        const qsizetype open = line.indexOf(u'{');
        const qsizetype close = line.lastIndexOf(u'}');
        if (open >= 0 && close >= open + 2) {
            stripped.append(line.data(), open);
            stripped.append(line.data() + close + 1, size - close - 1);
        } else {
            stripped.append(line.data(), size);
        }
        const QStringView copy(stripped.constData(), stripped.size());
        // The last "X" followed by a number gives the row end.
        for (qsizetype i = copy.size() - 1; i >= 2; --i) {
            qsizetype end = 0;
            double x = 0.0;
            if (copy[i] == u'X' && scanNumber(copy, i + 1, end, x)) {
                points.append({x, m_currentY, double(m_g1Feed)});
                return;
            }
        }
        return;
    }
    if (!opensWith(line, u'G', u'8'))
        return; // "G08" and "G90" lines carry nothing that is timed

    qsizetype i = 2;
    while (i < size && isBlank(line[i]))
        ++i;
    if (i < size && line[i] == u'D' && size - i - 1 >= 1) {
        m_rasterDataLength += size - i - 1;
        return;
    }
    if (size >= 4 && line[2] == u'P') {
        bool ok = false;
        const double pitch = line.mid(3).toDouble(&ok);
        m_rasterPitch = ok ? pitch : 0.0;
        return;
    }
    if (i + 1 < size && line[i] == u'R' && line[i + 1] == u'0') {
        const double x = m_rasterAnchorX - 5.0;
        points.append({x, m_rasterY, double(m_g1Feed)});
        if (m_rasterY != m_rasterStartY) {
            points.append({x, m_rasterY + m_rasterPitch, double(m_g1Feed)});
            m_rasterY += m_rasterPitch;
            m_rasterDataLength = 0;
        }
        return;
    }
    if (i + 1 < size && line[i] == u'R' && line[i + 1] == u'1') {
        const double x = double(m_rasterDataLength) * m_rasterPitch + m_rasterAnchorX + 5.0;
        points.append({x, m_rasterY, double(m_g1Feed)});
        points.append({x, m_rasterY + m_rasterPitch, double(m_g1Feed)});
        m_rasterY += m_rasterPitch;
        m_rasterDataLength = 0;
    }
}

void TimeEstimator::parseMoveLine(QStringView line, QList<ProcessPoint> &points)
{
    const qsizetype size = line.size();

    // A feed word: "G", the G number's character, then the digits after the last "F" that has
    // any.
    if (size >= 4 && line[0] == u'G' && (line[1] == u'0' || line[1] == u'1' || line[1] == u'|')) {
        for (qsizetype f = size - 2; f >= 2; --f) {
            if (line[f] == u'F' && isDigit(line[f + 1])) {
                qsizetype end = f + 1;
                while (end < size && isDigit(line[end]))
                    ++end;
                const int feed = digitsToInt(line.mid(f + 1, end - f - 1));
                if (line[1] == u'1')
                    m_g1Feed = feed;
                else
                    m_g0Feed = feed;
                break;
            }
        }
    }

    QChar gCode;
    const qsizetype at = scanMoveOpening(line, gCode);
    if (at < 0 || at >= size)
        return;
    const bool rapid = gCode != u'1'; // "0", and "|" which reads as the number 0
    const double feed = rapid ? m_g0Feed : m_g1Feed;
    qsizetype end = 0;
    if (line[at] == u'X') {
        double x = 0.0;
        if (!scanNumber(line, at + 1, end, x))
            return;
        double y = 0.0;
        qsizetype yEnd = 0;
        if (end < size && line[end] == u'Y' && scanNumber(line, end + 1, yEnd, y)) {
            points.append({x, y, feed});
            if (rapid) {
                m_rasterAnchorX = x;
                m_rasterStartY = y;
                m_rasterY = y;
            }
            return;
        }
        points.append({x, m_currentY, feed});
    } else if (line[at] == u'Y') {
        double y = 0.0;
        if (scanNumber(line, at + 1, end, y))
            points.append({m_currentX, y, feed});
    }
}

void TimeEstimator::applyPoint(const ProcessPoint &point)
{
    const double dx = point.x - m_currentX;
    const double dy = point.y - m_currentY;
    // A travel to the point just reached (drawings hold thousands) moves nothing: taking its
    // direction would make the next segment look like a corner and charge a full stop.
    if (dx == 0.0 && dy == 0.0)
        return;
    const int xClass = dx > 0 ? 1 : (dx < 0 ? 4 : 0);
    const int yClass = dy > 0 ? 2 : (dy < 0 ? 3 : 0);
    // The angles are only compared where the move turns into another quadrant, so they are
    // worked out only there: most moves of a job go on in the direction of the one before.
    const bool turns = xClass != m_previousXClass || yClass != m_previousYClass;

    // The move from the previous to the current point is timed now that its end is known to be
    // a corner or not.
    const double mx = m_currentX - m_previousX;
    const double my = m_currentY - m_previousY;
    const double length = std::sqrt(mx * mx + my * my);
    if (length != 0.0) {
        // A feed of 0 would never finish: such a move runs at the default travel speed.
        const double feed = m_currentFeed > 0.0 ? m_currentFeed : double(DefaultFeed);
        const double v = feed / 60.0;
        const double t = length / v;
        const double extra = v * (v / Acceleration) > length
                                     ? std::sqrt(4.0 * length / Acceleration) - t
                                     : v / Acceleration;
        if (turns) {
            if (!m_previousAngleKnown) {
                m_previousAngle = std::atan2(m_previousDy, m_previousDx);
                m_previousAngleKnown = true;
            }
            if (std::atan2(dy, dx) != m_previousAngle)
                m_totalTime += extra;
        }
        m_totalTime += t;
    }

    m_previousX = m_currentX;
    m_previousY = m_currentY;
    m_previousDx = dx;
    m_previousDy = dy;
    m_previousAngleKnown = false;
    m_previousXClass = xClass;
    m_previousYClass = yClass;
    m_currentX = point.x;
    m_currentY = point.y;
    m_currentFeed = point.feed;
}
