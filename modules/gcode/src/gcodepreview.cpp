/*
 * Turns the text of a G-code job into painter paths for a preview, and saves a job as a PNG
 * picture or as text. Each known G-code version has a reader that takes the job line by line,
 * matches the lines against that version's patterns and hands the moves to a PathWriter. The
 * writer sends burned moves to a feed path and travel to a seek path, within either the stroke
 * pair or the scan pair. The current point and collected raster data last from line to line, so
 * lines must be read in job order.
 */
#include "gcodepreview.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringView>
#include <QTextStream>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using PreviewPaths = GCodePreview::PreviewPaths;

// A number as the writers print it; a macro so that every pattern stays one literal.
#define HC_NUMBER "([+-]?\\d*\\.?\\d+)"

// Text that does not parse gives 0 rather than an error. QStringView reads numbers in the C
// locale, so the decimal mark is a point whatever the user's language.
double toNumber(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// Digits beyond the range of int also give 0: 99999999999 reads as 0, which the readers take as no
// power or no dots.
int toInteger(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Whether a dot of a packed row is set: the leftmost dot is the highest bit of the first byte.
bool dotAt(const QByteArray &bits, qsizetype index)
{
    return (uchar(bits.at(index / 8)) >> (7 - index % 8)) & 1;
}

// Calls function for every line of the job text, as if the lines were joined with line feeds
// and split again, without building the joined text.
template<typename Function>
void forEachLine(const GCode &gcode, Function function)
{
    // The list is held here because the views point into its strings; function must copy whatever
    // it keeps beyond its call.
    const QList<QString> lines = gcode.lines();
    for (const QString &element : lines) {
        const QStringView text(element);
        // An element "a\nb\n" gives "a", "b" and an empty line, and an empty element gives one
        // empty line.
        qsizetype start = 0;
        while (true) {
            const qsizetype end = text.indexOf(u'\n', start);
            if (end < 0) {
                function(text.mid(start));
                break;
            }
            function(text.mid(start, end - start));
            start = end + 1;
        }
    }
}

// The drawing state of one reading pass: the current point and the pair of paths that moves
// go into.
class PathWriter
{
public:
    // Moves go into the stroke pair until a line names another block. The paths belong to the
    // caller and must outlive the writer.
    explicit PathWriter(PreviewPaths &paths)
        : m_paths(paths)
        , m_feed(&paths.strokeFeed)
        , m_seek(&paths.strokeSeek)
    {}

    // The writers mark their blocks by name; travel continues across a switch.
    void switchPair(QStringView line)
    {
        // A line with none of these names leaves the pair as it is.
        if (line.contains(u"Raster") || line.contains(u"VectorFill"))
            switchTo(&m_paths.scanFeed, &m_paths.scanSeek);
        else if (line.contains(u"VectorStroke"))
            switchTo(&m_paths.strokeFeed, &m_paths.strokeSeek);
    }

    // Both paths of the pair stand at the same point after each move: the one that does not draw
    // gets a moveTo, or its next line would start where it last drew. QPainterPath replaces a
    // moveTo that directly follows another, so a long run of burned moves does not swell the seek
    // path.
    void feedTo(QPointF point)
    {
        m_feed->lineTo(point);
        m_seek->moveTo(point);
    }

    void seekTo(QPointF point)
    {
        m_seek->lineTo(point);
        m_feed->moveTo(point);
    }

    void moveTo(QPointF point, bool burned) { burned ? feedTo(point) : seekTo(point); }

    // Kept by the readers, not by feedTo or seekTo. It can differ from where the paths stand, as
    // it does after the overrun of a Gen1 row.
    QPointF current;

private:
    void switchTo(QPainterPath *feed, QPainterPath *seek)
    {
        // Both positions are read before either path is moved, so the new pair goes on from where
        // the old one stood, even when a line names the pair already in use.
        const QPointF feedAt = m_feed->currentPosition();
        const QPointF seekAt = m_seek->currentPosition();
        feed->moveTo(feedAt);
        seek->moveTo(seekAt);
        m_feed = feed;
        m_seek = seek;
    }

    PreviewPaths &m_paths;
    QPainterPath *m_feed;
    QPainterPath *m_seek;
};

// A row of dots along y, dot i ending at x0 + (i + 1) × step, drawn one element per run of equal
// dots: the picture of drawing every dot, without its memory. The positions are accumulated
// exactly as dot-by-dot drawing does, so each run ends where its last dot would. Returns the
// end of the last dot (x0 when there is none).
template<typename DotFunction>
double drawDotRuns(PathWriter &writer, double x0, double y, double step, qsizetype count,
                   DotFunction dot)
{
    // With x0 = 10, step = 0.5 and dots 1, 1, 0, the first dot draws nothing, the second ends its
    // run with a burned move to 11, and the last travels to 11.5, which is returned.
    double x = x0;
    for (qsizetype i = 0; i < count; ++i) {
        x += step;
        const bool on = dot(i);
        // The test for the last dot comes first, so dot is never called with an index equal to
        // count.
        if (i + 1 == count || dot(i + 1) != on)
            writer.moveTo(QPointF(x, y), on);
    }
    return x;
}

// In the move patterns group 1 is the digit after G and the later groups are coordinates. The
// patterns are not anchored at the end, so more may follow on the line, such as a power.
struct KestroPatterns
{
    const QRegularExpression powerPattern{QStringLiteral("S(\\d+)")};
    const QRegularExpression movePattern{QStringLiteral("^G([01])X" HC_NUMBER "Y" HC_NUMBER)};
    const QRegularExpression simpleXPattern{QStringLiteral("^G([01])X" HC_NUMBER)};
    const QRegularExpression simpleYPattern{QStringLiteral("^G([01])Y" HC_NUMBER)};
    // One line carries the whole row: the dot count, the dots in Base64 and the X where the row
    // ends.
    const QRegularExpression rasterPattern{QStringLiteral("^G7B(\\d+)D\\{(.+)\\}X" HC_NUMBER)};
};

// Here the data of a row may be spread over several G7 lines, so data, count and end are matched
// separately.
struct Gen2Patterns
{
    const QRegularExpression powerPattern{QStringLiteral("S(\\d+)")};
    const QRegularExpression rasterGen2BufferPattern{QStringLiteral("^G7B\\d+D\\{(.+)\\}")};
    const QRegularExpression rasterGen2DatalenPattern{QStringLiteral("^G7B(\\d+)")};
    // Count and data are optional: G7X12.5 alone ends a row, and so does a line that carries data
    // and an X. The coordinate is group 2 either way.
    const QRegularExpression rasterGen2RunPattern{QStringLiteral("^G7(B\\d+D{[^}]*})?X" HC_NUMBER)};
    const QRegularExpression movePattern{QStringLiteral("^G([01])X" HC_NUMBER "Y" HC_NUMBER)};
    const QRegularExpression simpleXPattern{QStringLiteral("^G([01])X" HC_NUMBER)};
    const QRegularExpression simpleYPattern{QStringLiteral("^G([01])Y" HC_NUMBER)};
};

// A row takes several lines: G8P sets the pitch, G8D adds dots as digits, and G8R draws what has
// been collected.
struct Gen1Patterns
{
    const QRegularExpression rasterPitchPattern{QStringLiteral("^G8P" HC_NUMBER)};
    const QRegularExpression rasterPattern{QStringLiteral("^G8D(\\d+)")};
    const QRegularExpression rasterRunPattern{QStringLiteral("^G8R(\\d+)N(\\d+)")};
    const QRegularExpression rasterBacklashPattern{QStringLiteral("^G91X" HC_NUMBER)};
    const QRegularExpression rasterStepPattern{QStringLiteral("^G90Y" HC_NUMBER)};
    const QRegularExpression movePattern{QStringLiteral("^G([01])X" HC_NUMBER "Y" HC_NUMBER)};
    const QRegularExpression simpleXPattern{QStringLiteral("^G([01])X" HC_NUMBER)};
    const QRegularExpression simpleYPattern{QStringLiteral("^G([01])Y" HC_NUMBER)};
};

// Compiled once, on first use, and only read afterwards.
const KestroPatterns &kestroPatterns()
{
    static const KestroPatterns patterns;
    return patterns;
}

const Gen2Patterns &gen2Patterns()
{
    static const Gen2Patterns patterns;
    return patterns;
}

const Gen1Patterns &gen1Patterns()
{
    static const Gen1Patterns patterns;
    return patterns;
}

// Meant for matches of the move patterns, whose group 1 is the digit after G.
bool isG1(const QRegularExpressionMatch &match)
{
    return match.capturedView(1) == u"1";
}

// QPainterPath also counts a path holding only a moveTo as empty, so such a point does not stretch
// the bounds of the other path.
QPainterPath joined(const QPainterPath &first, const QPainterPath &second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    QPainterPath result = first;
    result.addPath(second);
    return result;
}

#undef HC_NUMBER

} // namespace

GCodePreview::PreviewPaths GCodePreview::toPainterPaths(const GCode &gcode)
{
    switch (gcode.version()) {
    case GCode::Gen1:
        return toPainterPathsGen1(gcode);
    case GCode::Gen2:
        return toPainterPathsGen2(gcode);
    case GCode::Kestro:
        return toPainterPathsKestro(gcode);
    case GCode::Unknown:
        break;
    }
    // An unknown version gives four empty paths, which saveAsImage then turns down for want of
    // size.
    return {};
}

GCodePreview::PreviewPaths GCodePreview::toPainterPathsKestro(const GCode &gcode)
{
    const KestroPatterns &patterns = kestroPatterns();
    PreviewPaths paths;
    PathWriter writer(paths);
    // Holds until a later S value. A two-axis G1 with power 0 is drawn as travel.
    int power = 0;

    forEachLine(gcode, [&](QStringView line) {
        writer.switchPair(line);
        QRegularExpressionMatch match = patterns.powerPattern.match(line);
        if (match.hasMatch())
            power = toInteger(match.capturedView(1));

        // The two-axis pattern must go first: simpleXPattern also matches G1X5Y7 and would lose
        // the Y.
        match = patterns.movePattern.match(line);
        if (match.hasMatch()) {
            const QPointF point(toNumber(match.capturedView(2)), toNumber(match.capturedView(3)));
            writer.moveTo(point, isG1(match) && power != 0);
            writer.current = point;
            return;
        }
        match = patterns.simpleXPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setX(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, isG1(match));
            return;
        }
        match = patterns.simpleYPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setY(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, isG1(match));
            return;
        }
        match = patterns.rasterPattern.match(line);
        if (!match.hasMatch())
            return;

        const int count = toInteger(match.capturedView(1));
        const QByteArray bits = QByteArray::fromBase64(match.capturedView(2).toLatin1());
        const double x1 = toNumber(match.capturedView(3));
        const double x0 = writer.current.x();
        const double y = writer.current.y();
        bool lastOn = false;
        if (!bits.isEmpty() && count > 0) {
            double step = std::abs(x1 - x0) / count;
            if (x0 > x1)
                step = -step;
            // Only the changes of state draw: a run of set dots is one burned segment.
            const qsizetype dots = std::min<qsizetype>(count, bits.size() * 8);
            // Equal to neither state, so the first dot counts as a change.
            int previous = -1;
            // A change at dot j closes the run before it, hence !on. With x0 = 0, x1 = 4, count =
            // 8 and dots 0, 0, 1, 1, 1, 0, 0, 0 the step is 0.5: travel to 1, burn to 2.5, and the
            // closing move after the loop travels to 4.
            for (qsizetype j = 0; j < dots; ++j) {
                const bool on = dotAt(bits, j);
                if (int(on) != previous)
                    writer.moveTo(QPointF(x0 + double(j) * step, y), !on);
                previous = on;
            }
            lastOn = previous == 1;
        }
        // Closes the last run. When the data holds fewer dots than count, the state of its last
        // dot reaches on to x1; with no dots the whole row is travel.
        writer.moveTo(QPointF(x1, y), lastOn);
        writer.current.setX(x1);
    });
    return paths;
}

GCodePreview::PreviewPaths GCodePreview::toPainterPathsGen2(const GCode &gcode)
{
    const Gen2Patterns &patterns = gen2Patterns();
    PreviewPaths paths;
    PathWriter writer(paths);
    int power = 0;
    // Base64 text of the row so far. It is decoded only when the row is drawn, so a group of four
    // characters may be split between two lines.
    QString buffer;
    // Each count replaces the one before; counts of several lines are not added up.
    int dotCount = 0;

    forEachLine(gcode, [&](QStringView line) {
        writer.switchPair(line);
        // Comments are passed over only after switchPair has seen them, since a block name may
        // stand in one. A power in a comment does not count.
        if (line.isEmpty() || line.startsWith(u';'))
            return;
        QRegularExpressionMatch match = patterns.powerPattern.match(line);
        if (match.hasMatch())
            power = toInteger(match.capturedView(1));

        if (line.startsWith(u"G7")) {
            match = patterns.rasterGen2BufferPattern.match(line);
            if (match.hasMatch())
                buffer.append(match.capturedView(1));
            match = patterns.rasterGen2DatalenPattern.match(line);
            if (match.hasMatch())
                dotCount = toInteger(match.capturedView(1));
            // Without an X the line only adds data, and the row waits for a later line.
            match = patterns.rasterGen2RunPattern.match(line);
            if (!match.hasMatch())
                return;

            const QByteArray bits = QByteArray::fromBase64(buffer.toLatin1());
            const double x1 = toNumber(match.capturedView(2));
            const double x0 = writer.current.x();
            const qsizetype dots = std::min<qsizetype>(bits.size() * 8, dotCount);
            if (dots > 0) {
                // The step follows the announced count, not the decoded dots: from 0 to 10 with
                // dotCount 20 it is 0.5, and with only 16 dots decoded the row and the current
                // point stop at 8. A row to the left gets a negative step.
                const double step = (x1 - x0) / dotCount;
                writer.current.setX(drawDotRuns(writer, x0, writer.current.y(), step, dots,
                                                [&bits](qsizetype i) { return dotAt(bits, i); }));
            }
            // Emptied even when nothing was drawn, or the next row would begin with these dots.
            buffer.clear();
            return;
        }

        match = patterns.movePattern.match(line);
        if (match.hasMatch()) {
            const QPointF point(toNumber(match.capturedView(2)), toNumber(match.capturedView(3)));
            writer.moveTo(point, isG1(match) && power != 0);
            writer.current = point;
            return;
        }
        match = patterns.simpleXPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setX(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, power != 0);
            return;
        }
        match = patterns.simpleYPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setY(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, power != 0);
        }
    });
    return paths;
}

GCodePreview::PreviewPaths GCodePreview::toPainterPathsGen1(const GCode &gcode)
{
    const Gen1Patterns &patterns = gen1Patterns();
    PreviewPaths paths;
    PathWriter writer(paths);
    // The width of one dot, which holds for the following rows until another G8P.
    double pitch = 0.0;
    // One character per dot, 1 for burned. Kept as text because a row may have more digits than an
    // integer can hold.
    QString digits;

    forEachLine(gcode, [&](QStringView line) {
        writer.switchPair(line);
        if (line.isEmpty())
            return;
        QRegularExpressionMatch match;
        if (line.startsWith(u"G8")) {
            match = patterns.rasterPitchPattern.match(line);
            if (match.hasMatch()) {
                pitch = toNumber(match.capturedView(1));
                return;
            }
            match = patterns.rasterPattern.match(line);
            if (match.hasMatch()) {
                digits.append(match.capturedView(1));
                return;
            }
            match = patterns.rasterRunPattern.match(line);
            if (match.hasMatch()) {
                // R0 steps by the pitch as it stands, any other value by its negative, and the
                // margin changes sign along with it.
                const bool forward = toInteger(match.capturedView(1)) == 0;
                const double margin = forward ? 5.0 : -5.0;
                const double step = forward ? pitch : -pitch;
                const double x0 = writer.current.x();
                const double y = writer.current.y();
                // Travel beside the row is shown as well. Forward from x0 = 10 with pitch 0.5 and
                // digits 110: travel to 15 and back to 10, burn to 11, travel to 11.5, then on to
                // 16.5.
                writer.seekTo(QPointF(x0 + margin, y));
                writer.seekTo(QPointF(x0, y));
                const double x
                        = drawDotRuns(writer, x0, y, step, digits.size(),
                                      [&digits](qsizetype i) { return digits.at(i) == u'1'; });
                // The margin is left out: a following relative X counts from the end of the last
                // dot, though the paths stand 5 beyond it.
                writer.current.setX(x);
                writer.seekTo(QPointF(x + margin, y));
                digits.clear();
                return;
            }
        }
        if (line.startsWith(u"G9")) {
            match = patterns.rasterBacklashPattern.match(line);
            if (match.hasMatch()) {
                // Relative, and it shifts only the current point. Nothing is drawn until the next
                // row or move, whose line starts where the paths stand; the Y step below works the
                // same way.
                writer.current.rx() += toNumber(match.capturedView(1));
                return;
            }
            match = patterns.rasterStepPattern.match(line);
            if (match.hasMatch()) {
                writer.current.setY(toNumber(match.capturedView(1)));
                return;
            }
        }
        match = patterns.movePattern.match(line);
        if (match.hasMatch()) {
            const QPointF point(toNumber(match.capturedView(2)), toNumber(match.capturedView(3)));
            writer.moveTo(point, isG1(match));
            writer.current = point;
            return;
        }
        match = patterns.simpleXPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setX(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, isG1(match));
            return;
        }
        match = patterns.simpleYPattern.match(line);
        if (match.hasMatch()) {
            writer.current.setY(toNumber(match.capturedView(2)));
            writer.moveTo(writer.current, isG1(match));
        }
    });
    return paths;
}

// Gives one sample for each subpath of two points or more: its first point and the direction of
// its first segment, in radians.
QList<GCodePreview::Sample> GCodePreview::sampleAlongPath(const QPainterPath &path, double spacing,
                                                          double /*offset*/)
{
    QList<Sample> samples;
    // Written as a negation so that a spacing that is not a number is turned away too.
    if (!(spacing > 0.0))
        return samples;
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    for (const QPolygonF &polygon : polygons) {
        if (polygon.size() < 2)
            continue;
        const QPointF p0 = polygon.at(0);
        const QPointF p1 = polygon.at(1);
        samples.append({p0, std::atan2(p1.y() - p0.y(), p1.x() - p0.x())});
    }
    return samples;
}

QPainterPath GCodePreview::buildArrowHeads(const QList<Sample> &samples, double length,
                                           double width, double offset)
{
    // An open arrow with its tip at the origin, pointing along positive x. For length 3 and width
    // 2, a sample at (10, 5) with angle 0 and no offset gives (7, 6), (10, 5), (7, 4).
    const QPolygonF chevron{QPointF(-length, width / 2), QPointF(0, 0),
                            QPointF(-length, -width / 2)};
    QPainterPath arrows;
    for (const Sample &sample : samples) {
        const QPointF point = sample.first;
        const double angle = sample.second;
        QTransform transform;
        if (std::abs(offset) > 0.000001) {
            // Shifts the tip sideways, a quarter turn from the direction: angle 0 and offset 2
            // move it by 2 along y.
            transform.translate(point.x() + offset * std::cos(angle + std::numbers::pi / 2),
                                point.y() + offset * std::sin(angle + std::numbers::pi / 2));
        } else {
            transform.translate(point.x(), point.y());
        }
        // QTransform applies the operation added last first, so the chevron turns about its tip
        // and is then moved into place.
        transform.rotateRadians(angle);
        arrows.addPolygon(transform.map(chevron));
    }
    return arrows;
}

bool GCodePreview::saveAsImage(const GCode &gcode, const QString &path, double scale)
{
    const PreviewPaths paths = toPainterPaths(gcode);
    const QPainterPath feed = joined(paths.strokeFeed, paths.scanFeed);
    // Travel between scan rows is neither measured nor drawn.
    const QRectF bounds = feed.boundingRect().united(paths.strokeSeek.boundingRect());
    // The sides are tested before the cast to int. A job that is one horizontal line has height 0
    // and gives false, and the negated test also catches values that are not numbers.
    const double width = bounds.width() * scale;
    const double height = bounds.height() * scale;
    // A picture past 32767 pixels a side is beyond what the painter draws into.
    if (!(width >= 1.0 && height >= 1.0 && width < 32768.0 && height < 32768.0))
        return false;
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        // Points are shifted first and scaled after: with left bound 20 and scale 10, x = 25 lands
        // on pixel 50. The pen widths scale too, so 2 becomes 20 pixels.
        painter.scale(scale, scale);
        painter.translate(-bounds.left(), -bounds.top());
        painter.setPen(QPen(QColor(Qt::red), 2));
        painter.drawPath(feed);
        painter.setPen(QPen(QColor(Qt::green), 1));
        painter.drawPath(paths.strokeSeek);
    }
    // QSaveFile replaces the target only on commit, so a failed save leaves an existing file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "png"))
        return false;
    return file.commit();
}

bool GCodePreview::saveAsText(const GCode &gcode, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << gcode.data();
    // The stream has a buffer of its own, which must reach the file before the status is checked
    // and the file committed. After a write error commit is not called.
    stream.flush();
    return stream.status() == QTextStream::Ok && file.commit();
}
