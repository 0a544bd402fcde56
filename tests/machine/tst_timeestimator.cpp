/*
 * Checks the time estimate of laser jobs against results obtained in three other ways: sums worked
 * out by hand for short texts, a motion model stepped through time, and the same walk with closed
 * forms. The job builders produce a stroke, a fill and a raster section in each of three line
 * dialects, and golden texts from disk add further jobs. Both references take their points from
 * one reader based on regular expressions, so a wrong reading shows up separately from a wrong
 * motion model. Other tests feed the same job whole, in pieces, line by line or as numbers and
 * expect the same total. A move can be timed only when the point after it is known, so a final
 * return to the origin is what closes a job.
 */
#include <machine/timeestimator.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <climits>
#include <cmath>
#include <numbers>

namespace {

// Shared by the closed forms, the time stepping and the hand-worked rows, so the expected times
// hold only while the estimator accelerates at this same rate.
constexpr double a = 500.0; // mm/s²

// Time of a move of length l at feed (mm/min) by the closed forms: constant speed, plus the
// start-and-stop allowance when the move ends in a corner.
double cruise(double l, double feed)
{
    // Feeds are in mm/min, lengths in mm: 10 mm at 600 mm/min is 10 mm at 10 mm/s, or 1 s.
    return l / (feed / 60.0);
}

double stopAndGo(double l, double feed)
{
    // Speeding up from rest and braking again take v²/a of path together. At 600 mm/min that is
    // 100/500 = 0.2 mm, so 10 mm take 1 + 0.02 = 1.02 s. At 6000 mm/min it is 20 mm, so a 1 mm
    // move never reaches its feed and takes 2·sqrt(1/500), about 0.089 s. The two branches meet at
    // 2v/a when the length is exactly v²/a.
    const double v = feed / 60.0;
    return v * v / a > l ? 2.0 * std::sqrt(l / a) : l / v + v / a;
}

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

QString fixed(double value, int decimals)
{
    // The 'f' format never writes an exponent, which the number pattern of referencePoints would
    // cut short.
    return QString::number(value, 'f', decimals);
}

// --- Job texts in the line forms of the three dialects --------------------------------------

// A circle as a polyline of 72 points, as the stroke writers flatten one.
QList<QPointF> circle(double cx, double cy, double r)
{
    // The loop includes i = 72, which gives 73 points and 72 chords and closes the ring on its
    // first point. With radius 20 a chord is about 1.74 mm long.
    QList<QPointF> points;
    for (int i = 0; i <= 72; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 72.0;
        points.append({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return points;
}

// Dots of a raster row: a band that shifts from row to row, so rows burn different widths.
QString rowDots(int row, int width)
{
    // Row 0 starts 11111111101000010: nine dots of the band, then the single dots at multiples of
    // five. Each further row shifts the band by three dots.
    QString dots;
    for (int k = 0; k < width; ++k)
        dots.append(((k + row * 3) % 17 < 9 || k % 5 == 0) ? u'1' : u'0');
    return dots;
}

QByteArray packed(const QString &dots)
{
    // The size is rounded up to whole bytes, and unused bits of the last byte stay 0.
    QByteArray bytes((dots.size() + 7) / 8, '\0');
    for (int k = 0; k < dots.size(); ++k) {
        // The first dot goes to the highest bit: "1000000001" becomes the two bytes 0x80 0x40.
        if (dots.at(k) == u'1')
            bytes[k / 8] = char(uchar(bytes[k / 8]) | (0x80 >> (k % 8)));
    }
    return bytes;
}

// Everything here moves with G1, and S0 marks the stretches without burning. A feed stays in force
// until the next F word, so just the first two ring lines carry one: 5500 for the approach, 1200
// for the stroke.
QString gen2Job()
{
    QStringList lines{
            "# TOLVAR GCode Gen2.0", "$H", "G00 G17 G40 G21 G54", "G90", "M4", "M8", "G4 P2",
            "(VectorStroke)"};
    const QList<QPointF> ring = circle(40, 40, 20);
    lines << QString("G1X%1Y%2 F5500 S0").arg(fixed(ring[0].x(), 2), fixed(ring[0].y(), 2));
    lines << QString("G1X%1Y%2 F1200 S500").arg(fixed(ring[1].x(), 2), fixed(ring[1].y(), 2));
    for (int i = 2; i < ring.size(); ++i)
        lines << QString("G1X%1Y%2").arg(fixed(ring[i].x(), 2), fixed(ring[i].y(), 2));
    lines << "(VectorFill)"
          << "G1F1800";
    // Rows run back and forth, 0.5 mm apart, from Y 70 to Y 89.5. Each starts 5 mm outside the
    // burnt span, at X 5 or X 65, so the reversal happens beyond it.
    for (int i = 0; i < 40; ++i) {
        const QString y = fixed(70 + i * 0.5, 2);
        if (i % 2 == 0)
            lines << QString("G1X5.00Y%1 S0").arg(y) << "G1X10.00 S0"
                  << "G1X30.00 S500"
                  << "G1X40.00 S0"
                  << "G1X60.00 S500";
        else
            lines << QString("G1X65.00Y%1 S0").arg(y) << "G1X60.00 S0"
                  << "G1X40.00 S500"
                  << "G1X30.00 S0"
                  << "G1X10.00 S500";
    }
    lines << "G1X5.00Y89.50 S0";
    lines << "(Raster)"
          << "G1X10.00Y100.00 F5500 S0"
          << "G1F3000";
    // Holds the X where the next row begins. 80 dots at 0.1 mm are 8 mm, so it swings between 10
    // and 18.
    double x = 10.0;
    for (int row = 0; row < 30; ++row) {
        const bool forward = row % 2 == 0;
        QString dots = rowDots(row, 80);
        // The data is read in the direction of travel, so a row that runs backwards needs its dots
        // reversed.
        if (!forward)
            std::reverse(dots.begin(), dots.end());
        const QString y = fixed(100 + row * 0.1, 4);
        lines << QString("G1X%1Y%2S0").arg(fixed(forward ? x - 5 : x + 5, 4), y)
              << QString("G1X%1S0").arg(fixed(x, 4));
        x += forward ? 8.0 : -8.0;
        // Base64 can contain the letter X followed by digits, which is why readers must not look
        // for coordinates between the braces.
        lines << QString("G7B80D{%1}X%2S500")
                         .arg(QString::fromLatin1(
                                      packed(dots).toBase64(QByteArray::OmitTrailingEquals)),
                              fixed(x, 4));
    }
    lines << "M9"
          << "M5"
          << "G90"
          << "M2";
    // The text ends without a line feed, so a test that feeds it piecewise has to add one for the
    // last line to count.
    return lines.join('\n');
}

// Here G0 travels and G1 burns, each with its own feed. The raster section works differently from
// the other dialects: dots arrive as characters in G8D lines, and G8R0 or G8R1 then runs the row,
// its length following from the number of characters and the pitch.
QString gen1Job()
{
    QStringList lines{"# TOLVAR GCode Gen1.0", "~G30", "G90",     "M80",
                      "(VectorStroke)",        "S127", "G1F1200", "G0F5500"};
    const QList<QPointF> ring = circle(40, 40, 20);
    lines << QString("G0X%1Y%2").arg(fixed(ring[0].x(), 2), fixed(ring[0].y(), 2));
    for (int i = 1; i < ring.size(); ++i)
        lines << QString("G1X%1Y%2").arg(fixed(ring[i].x(), 2), fixed(ring[i].y(), 2));
    lines << "(VectorFill)"
          << "S127"
          << "G1F1800"
          << "G0F5500";
    // The very first approach still runs at 5500. The G0F1800 after it slows the later G0 moves to
    // fill speed, so gaps and burnt stretches pass at the same rate until the raster section sets
    // G0F5500 again.
    for (int i = 0; i < 40; ++i) {
        const QString y = fixed(70 + i * 0.5, 2);
        if (i == 0)
            lines << QString("G0X5.00Y%1").arg(y) << "G0F1800"
                  << "G0X10.00"
                  << "G1X30.00"
                  << "G0X40.00"
                  << "G1X60.00";
        else if (i % 2 == 0)
            lines << QString("G0X5.00Y%1").arg(y) << "G0X10.00"
                  << "G1X30.00"
                  << "G0X40.00"
                  << "G1X60.00";
        else
            lines << QString("G0X65.00Y%1").arg(y) << "G0X60.00"
                  << "G1X40.00"
                  << "G0X30.00"
                  << "G1X10.00";
    }
    lines << "G0X5.00Y89.50";
    // The pitch and the G0 move to X10 Y100 must come before the first row, because the rows are
    // measured from that point in steps of that pitch.
    lines << "(Raster)"
          << "S0"
          << "G8N0"
          << "S127"
          << "G1F3000"
          << "G0F5500"
          << "G8P0.1000"
          << "G8X5.00Z0"
          << "G8N0"
          << "G0X10.00Y100.00";
    for (int row = 0; row < 30; ++row) {
        const bool forward = row % 2 == 0;
        QString dots = rowDots(row, 130);
        if (!forward)
            std::reverse(dots.begin(), dots.end());
        // G91 lines match none of the move patterns in referencePoints, so they add no point; the
        // same holds for the G90Y line after each row.
        lines << (forward ? "G91X0.00" : "G91X-0.00");
        // A row of 130 dots is sent as pieces of 60, 60 and 10, which a reader must add up before
        // the row runs.
        for (int at = 0; at < dots.size(); at += 60)
            lines << "G8D" + dots.mid(at, 60);
        lines << (forward ? "G8R0N0" : "G8R1N0") << "G90Y" + fixed(100 + (row + 1) * 0.1, 2)
              << (forward ? "G91X-0.00" : "G91X0.00") << "G90";
    }
    lines << "M81"
          << "G0F5500"
          << "S0";
    return lines.join('\n');
}

// The lines starting with % describe layers and move nothing. Strokes and fills use G0 and G1 as
// in the first-generation job, while raster rows use the G7 form with Base64 data.
QString kestroJob()
{
    QStringList lines{"# Kestro GCode Gen1.0",
                      "$H",
                      "%[Bounds] X:10.000 Y:20.000 W:60.000 H:83.000",
                      "%[TotalLayerNumber] 3",
                      "%[LayerStart:0]",
                      "%[LayerBounds:0] X:20.000 Y:20.000 W:40.000 H:40.000",
                      "%[LayerType:0] VectorStroke",
                      "%[LayerParam:0] P:50 S:1200 B:High",
                      "%[LayerColor:0] #000000"};
    const QList<QPointF> ring = circle(40, 40, 20);
    lines << QString("G0X%1Y%2 F5500").arg(fixed(ring[0].x(), 2), fixed(ring[0].y(), 2));
    lines << QString("G1X%1Y%2 F1200 S500").arg(fixed(ring[1].x(), 2), fixed(ring[1].y(), 2));
    for (int i = 2; i < ring.size(); ++i)
        lines << QString("G1X%1Y%2").arg(fixed(ring[i].x(), 2), fixed(ring[i].y(), 2));
    lines << "%[LayerEnd:0]"
          << "%[LayerStart:1]"
          << "%[LayerBounds:1] X:10.000 Y:70.000 W:50.000 H:19.500"
          << "%[LayerType:1] VectorFillHorizontal"
          << "%[LayerParam:1] P:30 S:1800 B:Low"
          << "%[LayerColor:1] #0000ff"
          << "G1F1800"
          << "G0F1800";
    // The second line of each row repeats the X just reached, so every fill row contains a move of
    // length zero. Such moves must neither take time nor turn a straight run into a corner.
    for (int i = 0; i < 40; ++i) {
        const QString y = fixed(70 + i * 0.5, 2);
        if (i % 2 == 0)
            lines << QString("G0X10.00Y%1").arg(y) << "G0X10.00"
                  << "G1X30.00"
                  << "G0X40.00"
                  << "G1X60.00";
        else
            lines << QString("G0X60.00Y%1").arg(y) << "G0X60.00"
                  << "G1X40.00"
                  << "G0X30.00"
                  << "G1X10.00";
    }
    lines << "%[LayerEnd:1]"
          << "%[LayerStart:2]"
          << "%[LayerBounds:2] X:10.000 Y:100.000 W:8.000 H:3.000"
          << "%[LayerType:2] Raster"
          << "%[LayerParam:2] P:40 S:3000 B:High"
          << "%[LayerColor:2] #a0a0a4"
          << "G0X10.00Y100.00 F5500"
          << "G1F3000"
          << "S102";
    double x = 10.0;
    for (int row = 0; row < 30; ++row) {
        const bool forward = row % 2 == 0;
        QString dots = rowDots(row, 80);
        if (!forward)
            std::reverse(dots.begin(), dots.end());
        // Rows start right at the burnt span, without a run-in. For row 0 this repeats the point
        // of the travel before it, another move of length zero.
        lines << QString("G0X%1Y%2").arg(fixed(x, 4), fixed(100 + row * 0.1, 4));
        x += forward ? 8.0 : -8.0;
        lines << QString("G7B80D{%1}X%2")
                         .arg(QString::fromLatin1(
                                      packed(dots).toBase64(QByteArray::OmitTrailingEquals)),
                              fixed(x, 4));
    }
    lines << "%[LayerEnd:2]";
    return lines.join('\n');
}

// --- An independent reference: the motion model integrated through time -------------------

struct ReferencePoint
{
    double x;
    double y;
    // Feed in mm/min of the move that ends at this point, not of the one that leaves it.
    double feed;
};

// Reads the points of a job with the line patterns as regular expressions, the way the
// estimator's lines are described, rather than with the estimator's own scanner.
QList<ReferencePoint> referencePoints(const QString &job)
{
    // Takes 10, 10.5, 10. and .5 with an optional sign, but no exponent.
    static const QString number = QStringLiteral("([+-]?(?:\\d+\\.?\\d*|\\.\\d+))");
    // Zeros before the G number are allowed, so G01 and G00 read like G1 and G0. A blank after the
    // number is not: "G1 X10" matches nothing.
    const QRegularExpression xy("^G[0]*([0|1])X" + number + "Y" + number);
    const QRegularExpression xOnly("^G[0]*([0|1])X" + number);
    const QRegularExpression yOnly("^G[0]*([0|1])Y" + number);
    const QRegularExpression rowR0("^G8\\s*R0");
    const QRegularExpression rowR1("^G8\\s*R1");
    const QRegularExpression data("^G8\\s*[D](.+)");
    const QRegularExpression pitchLine("^G8P(.+)");
    const QRegularExpression feedWord("^G([0|1]).*F(\\d+)");
    const QRegularExpression rowEnd("^G7.*X" + number);
    const QRegularExpression braces("\\{.+\\}");

    QList<ReferencePoint> points;
    // Both feeds start at 5500 mm/min, the speed used for a job that never sets one.
    double g0 = 5500, g1 = 5500, cx = 0, cy = 0;
    double pitch = 0, anchorX = 0, startY = 0, rasterY = 0;
    qsizetype dataLength = 0;
    // Keeps the last position as well, so that a line giving just X or just Y can fill in the
    // other coordinate.
    const auto add = [&](double x, double y, double feed) {
        points.append({x, y, feed});
        cx = x;
        cy = y;
    };
    // Adds the return to the origin that calculate() is expected to count as the closing point.
    // Without it the last move of the job would never be timed.
    const QStringList lines = QString(job + "\nG0X0Y0\n").split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith('#'))
            continue;
        if (line.startsWith("G7") || line.startsWith("G8") || line.startsWith("G08")
            || line.startsWith("G90")) {
            // Takes out the raster data before looking for the end of the row. Otherwise
            // "G7B600D{abX12cd}", which carries data alone, would be read as a move to X 12.
            QString copy = line;
            copy.replace(braces, QString());
            if (auto m = rowEnd.match(copy); m.hasMatch()) {
                add(m.captured(1).toDouble(), cy, g1);
            } else if (auto m = data.match(line); m.hasMatch()) {
                // Counts dots across as many data lines as come before the row is run.
                dataLength += m.captured(1).size();
            } else if (auto m = pitchLine.match(line); m.hasMatch()) {
                pitch = m.captured(1).toDouble();
            } else if (rowR0.match(line).hasMatch()) {
                // An R0 row goes to 5 mm left of the anchor. The first one stays on the starting Y
                // and leaves the dot count alone, so the next row counts both. In gen1Job row 0
                // leaves 130 dots and row 1 then sees 260, reaching X = 26 + 10 + 5 = 41. Later R0
                // rows step up by one pitch and clear the count.
                add(anchorX - 5, rasterY, g1);
                if (rasterY != startY) {
                    add(anchorX - 5, rasterY + pitch, g1);
                    rasterY += pitch;
                    dataLength = 0;
                }
            } else if (rowR1.match(line).hasMatch()) {
                // The end lies 5 mm beyond the last dot: 100 dots at a pitch of 0.1 from anchor 10
                // give X = 10 + 10 + 5 = 25. The step up by one pitch follows as a move of its
                // own.
                const double x = dataLength * pitch + anchorX + 5;
                add(x, rasterY, g1);
                add(x, rasterY + pitch, g1);
                rasterY += pitch;
                dataLength = 0;
            }
            continue;
        }
        // Done before the coordinates are read, so that a line carrying both moves at its own new
        // feed. A number beyond the int range converts to 0, which the timing later replaces with
        // 5500.
        if (auto m = feedWord.match(line); m.hasMatch()) {
            const int feed = m.captured(2).toInt();
            (m.captured(1).toInt() != 0 ? g1 : g0) = feed;
        }
        if (auto m = xy.match(line); m.hasMatch()) {
            const bool rapid = m.captured(1).toInt() == 0;
            const double x = m.captured(2).toDouble(), y = m.captured(3).toDouble();
            // Raster rows are anchored to the last G0 line that gave both X and Y; a travel along
            // one axis leaves the anchor where it was.
            if (rapid) {
                anchorX = x;
                startY = rasterY = y;
            }
            add(x, y, rapid ? g0 : g1);
        } else if (auto m = xOnly.match(line); m.hasMatch()) {
            add(m.captured(2).toDouble(), cy, m.captured(1).toInt() == 0 ? g0 : g1);
        } else if (auto m = yOnly.match(line); m.hasMatch()) {
            add(cx, m.captured(2).toDouble(), m.captured(1).toInt() == 0 ? g0 : g1);
        }
    }
    return points;
}

// Steps one move through time: from rest to rest at acceleration a when it ends in a corner,
// at constant feed otherwise.
double integrateMove(double length, double feed, bool corner)
{
    // A feed of 0 would mean a speed of zero and a loop that never ends.
    const double v = (feed > 0 ? feed : 5500) / 60.0;
    const double dt = 1e-5;
    double s = 0, u = corner ? 0.0 : v, t = 0;
    while (true) {
        const double remaining = length - s;
        if (corner) {
            // Braking starts once the path needed to stop, u²/2a, reaches what is left: at 10 mm/s
            // that is 0.1 mm. The floor of 1e-3 mm/s keeps rounding from stopping the move just
            // short of its end.
            if (u * u / (2 * a) >= remaining)
                u = std::max(u - a * dt, 1e-3);
            else
                u = std::min(v, u + a * dt);
        }
        // The last step is cut to the part still needed, so the time isn't rounded up to a whole
        // step.
        if (u * dt >= remaining)
            return t + remaining / u;
        s += u * dt;
        t += dt;
    }
}

double referenceTime(const QString &job)
{
    const QList<ReferencePoint> points = referencePoints(job);
    double total = 0;
    // A move is known to end in a corner once the next point is there: the direction turns and
    // leaves its quadrant class on one axis.
    const auto xClass = [](double d) {
        // The numbers only tell forward, backward and still apart. They are compared with values
        // of the same axis, never across axes.
        return d > 0 ? 1 : (d < 0 ? 4 : 0);
    };
    const auto yClass = [](double d) {
        return d > 0 ? 2 : (d < 0 ? 3 : 0);
    };
    // Both start at the origin, so the first real point finds a length of 0 and charges nothing;
    // it only sets the first direction.
    ReferencePoint previous{0, 0, 5500}, current{0, 0, 5500};
    double previousAngle = 0;
    int previousX = 0, previousY = 0;
    for (const ReferencePoint &next : points) {
        const double dx = next.x - current.x, dy = next.y - current.y;
        // A move to the point just reached moves nothing and turns nothing.
        if (dx == 0 && dy == 0)
            continue;
        const double angle = std::atan2(dy, dx);
        const double length = std::hypot(current.x - previous.x, current.y - previous.y);
        if (length > 0) {
            // A corner needs a new angle and a new sign on at least one axis. Going (10, 1) and
            // then (10, 2) turns slightly but stays forward on both axes, so no stop is charged.
            // This also keeps small angle differences between the chords of one slanted line from
            // counting as corners.
            const bool corner = angle != previousAngle
                                && (xClass(dx) != previousX || yClass(dy) != previousY);
            total += integrateMove(length, current.feed, corner);
        }
        // Moved on only after the charge above, which still needs the old direction and the feed
        // stored with the point already reached. The move towards the newest point therefore stays
        // open, and the last one is never charged.
        previous = current;
        current = next;
        previousAngle = angle;
        previousX = xClass(dx);
        previousY = yClass(dy);
    }
    return total;
}

// The same walk with the closed forms instead of time stepping: equal to the estimator's total
// when both read the same points.
double closedFormTime(const QString &job)
{
    // The corner rule has to stay the same as in referenceTime; otherwise the two comparisons
    // would hold the estimator to different motions.
    const auto xClass = [](double d) {
        return d > 0 ? 1 : (d < 0 ? 4 : 0);
    };
    const auto yClass = [](double d) {
        return d > 0 ? 2 : (d < 0 ? 3 : 0);
    };
    ReferencePoint previous{0, 0, 5500}, current{0, 0, 5500};
    double previousAngle = 0, total = 0;
    int previousX = 0, previousY = 0;
    for (const ReferencePoint &next : referencePoints(job)) {
        const double dx = next.x - current.x, dy = next.y - current.y;
        // A move to the point just reached moves nothing and turns nothing.
        if (dx == 0 && dy == 0)
            continue;
        const double angle = std::atan2(dy, dx);
        const double length = std::hypot(current.x - previous.x, current.y - previous.y);
        if (length > 0) {
            // The closed forms divide by the speed, so a feed of 0 has to be replaced before they
            // are called.
            const double feed = current.feed > 0 ? current.feed : 5500;
            const bool corner = angle != previousAngle
                                && (xClass(dx) != previousX || yClass(dy) != previousY);
            total += corner ? stopAndGo(length, feed) : cruise(length, feed);
        }
        previous = current;
        current = next;
        previousAngle = angle;
        previousX = xClass(dx);
        previousY = yClass(dy);
    }
    return total;
}

QString readGolden(const QString &name)
{
    // The name includes the dialect folder, as in "gen1/" followed by the job. A file that can't
    // be opened gives an empty text rather than a failure, so callers decide what that means.
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/../gcode/data/%1/expected.gcode").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class tst_TimeEstimator : public QObject
{
    Q_OBJECT
private slots:
    void calculate_data();
    void calculate();
    void saturatesBeyondInt();
    void secondCalculateKeepsFeeds();
    void incompleteLineWaitsForLineFeed();
    void lastMoveWaitsForNextPoint();
    void incrementalMatchesWhole_data();
    void incrementalMatchesWhole();
    void lineByLineMatchesWhole_data();
    void lineByLineMatchesWhole();
    void movesGivenAsNumbersMatchTheirLines_data();
    void movesGivenAsNumbersMatchTheirLines();
    void agreesWithTimeStepping_data();
    void agreesWithTimeStepping();
    // Qt Test finds the rows of a test by its name with _data appended, so sharing rows takes a
    // slot of its own that passes the call on.
    void scannerReadsAsPatterns_data() { agreesWithTimeStepping_data(); }
    void scannerReadsAsPatterns();
};

void tst_TimeEstimator::calculate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");

    // 10 mm/s at 500 mm/s² makes 0.02 s.
    const double v10 = 10.0 / a; // allowance at 600 mm/min
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("comments-only") << "# TOLVAR GCode Gen2.0\n# a note" << 0.0;
    // The expected times include the effect of the closing return to the origin: it reverses the
    // direction, so the last move of the text ends in a corner and takes 1.02 s. The return itself
    // is not timed.
    QTest::newRow("move-then-return-reverses") << "G1F600\nG1X10Y0" << 1.0 + v10;
    QTest::newRow("crlf-line-ends") << "G1F600\r\nG1X10Y0\r\n" << 1.0 + v10;
    QTest::newRow("short-move-is-a-triangle") << "G1F6000\nG1X1Y0" << std::sqrt(4.0 / a);
    // The first 10 mm pass into the second without a change of direction, so the allowance is
    // charged once, at the end.
    QTest::newRow("straight-line-no-allowance") << "G1F600\nG1X10Y0\nG1X20Y0" << 2.0 + v10;
    QTest::newRow("turn-within-classes-no-allowance")
            << "G1F600\nG1X10Y1\nG1X20Y3"
            << cruise(std::hypot(10, 1), 600) + stopAndGo(std::hypot(10, 2), 600);
    // A travel to the point just reached neither takes time nor turns a straight run into a
    // corner; the reversal of the return move is charged as without it.
    QTest::newRow("zero-length-move-then-return") << "G1F600\nG1X10Y0\nG1X10Y0" << 1.0 + v10;
    QTest::newRow("zero-length-moves-inside-a-straight-run")
            << "G1F600\nG1X10Y10\nG0X10Y10\nG0X10Y10\nG1X20Y20"
            << cruise(std::hypot(10, 10), 600) + stopAndGo(std::hypot(10, 10), 600);
    QTest::newRow("rapid-feed") << "G0F3000\nG0X50Y0" << stopAndGo(50, 3000);
    // The second move uses G00, whose feed was never set, and so runs at 5500 although G1 is at
    // 600.
    QTest::newRow("g-number-with-zeros")
            << "G1F600\nG01X10Y0\nG00X10Y10" << stopAndGo(10, 600) + stopAndGo(10, 5500);
    QTest::newRow("x-only-and-y-only")
            << "G1F600\nG1X10\nG1Y10" << stopAndGo(10, 600) + stopAndGo(10, 600);
    QTest::newRow("blanks-are-not-read") << "G1F600\nG1 X10 Y0\nM4\nS0\nG91X5" << 0.0;
    // Feeds that were never set, or set to 0 or beyond the int range, run at the default
    // travel speed instead of dividing by zero.
    QTest::newRow("feed-never-set") << "G1X55Y0" << stopAndGo(55, 5500);
    QTest::newRow("feed-zero") << "G1F0\nG1X55Y0" << stopAndGo(55, 5500);
    QTest::newRow("rapid-feed-zero") << "G0F0\nG0X55Y0" << stopAndGo(55, 5500);
    QTest::newRow("feed-beyond-int") << "G1F99999999999\nG1X55Y0" << stopAndGo(55, 5500);
    // With X read as 0 the point is (0, 10), so 10 mm along Y remain.
    QTest::newRow("coordinate-beyond-double-reads-0")
            << "G1F600\nG1X" + repeated('9', 400) + "Y10" << stopAndGo(10, 600);

    // First-generation raster rows.
    const QString head = "G0F6000\nG1F600\nG0X10Y20\nG8P0.1\n";
    // The travel from the origin to (10, 20) ends in a corner in each of these rows, since the
    // raster row that follows moves along X alone.
    const double toAnchor = stopAndGo(std::hypot(10, 20), 6000);
    QTest::newRow("gen1-row-r1") << head + "G8D" + repeated('1', 100) + "\nG8R1N0"
                                 << toAnchor + stopAndGo(15, 600)
                                            + stopAndGo(0.1, 600); // to (25, 20), (25, 20.1)
    QTest::newRow("gen1-row-data-in-pieces")
            << head + "G8D" + repeated('0', 60) + "\nG8D" + repeated('1', 40) + "\nG8R1N0"
            << toAnchor + stopAndGo(15, 600) + stopAndGo(0.1, 600);
    // Only the 5 mm to the left of the anchor count here: the first R0 row makes no step up.
    QTest::newRow("gen1-row-r0-at-start") << head + "G8R0N0" << toAnchor + stopAndGo(5, 600);
    // The first R0 row leaves its data in place, so the next row counts both.
    QTest::newRow("gen1-r0-keeps-row-data")
            << head + "G8D" + repeated('1', 50) + "\nG8R0N0\nG8D" + repeated('1', 50) + "\nG8R1N0"
            << toAnchor + stopAndGo(5, 600) + stopAndGo(20, 600) + stopAndGo(0.1, 600);
    QTest::newRow("gen1-head-lines-ignored")
            << "G1F600\nG8X5.00Z0\nG8N0\nG08X9\nG90Y30\nG90\nG91X5\nG1X10Y0" << 1.0 + v10;

    // Second-generation and controller-board raster lines.
    QTest::newRow("g7-row-end-after-braces")
            << "G1F600\nG7B8D{X99}X8.0000S500" << stopAndGo(8, 600);
    QTest::newRow("g7-data-only-chunk") << "G1F600\nG7B600D{abX12cd}" << 0.0;
    QTest::newRow("g7-end-text-line") << "G1F600\nG7X8.0000S500" << stopAndGo(8, 600);
}

void tst_TimeEstimator::calculate()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    TimeEstimator estimator;
    estimator.calculate(text);
    QVERIFY2(std::abs(estimator.totalSeconds() - seconds) < 1e-9,
             qPrintable(QString("%1 != %2")
                                .arg(estimator.totalSeconds(), 0, 'g', 17)
                                .arg(seconds, 0, 'g', 17)));
    // Whole seconds are cut off, not rounded: 1.02 s reads as 1.
    QCOMPARE(estimator.timeSec(), int(seconds));
}

void tst_TimeEstimator::saturatesBeyondInt()
{
    TimeEstimator estimator;
    // 10^13 mm at 1 mm/min: far beyond the int range of seconds.
    estimator.calculate("G0F1\nG0X10000000000000Y0");
    // The length in mm times 60 gives 6·10^14 s, while an int ends near 2.1·10^9.
    QVERIFY(estimator.totalSeconds() > double(INT_MAX));
    QCOMPARE(estimator.timeSec(), INT_MAX);

    // 300 nines are still a finite double, so this tests a huge value rather than infinity.
    estimator.calculate("G0F1\nG0X" + repeated('9', 300) + "Y0");
    QCOMPARE(estimator.timeSec(), INT_MAX);
}

void tst_TimeEstimator::secondCalculateKeepsFeeds()
{
    TimeEstimator estimator;
    estimator.calculate("G1F600\nG1X10Y0");
    QCOMPARE(estimator.timeSec(), 1);
    // This text sets no feed. At the default 5500 the 10 mm would take about 0.28 s; 1.02 s shows
    // that the 600 from the first text is still in force, while the total started anew.
    estimator.calculate("G1X10Y0");
    QVERIFY(std::abs(estimator.totalSeconds() - stopAndGo(10, 600)) < 1e-9);

    estimator.reset();
    QCOMPARE(estimator.totalSeconds(), 0.0);
    // addGCode() gets the return to the origin as a line of its own, since it doesn't close the
    // job the way calculate() does.
    estimator.addGCode("G1X10Y0\nG0X0Y0\n");
    QVERIFY(std::abs(estimator.totalSeconds() - stopAndGo(10, 600)) < 1e-9);
}

void tst_TimeEstimator::incompleteLineWaitsForLineFeed()
{
    TimeEstimator estimator;
    estimator.addGCode("G1F600\nG1X1");
    estimator.addGCode("0Y0");
    estimator.addGCode("\nG1X");
    QCOMPARE(estimator.totalSeconds(), 0.0);
    // The pieces read as "G1X10Y0" and "G1X0Y0": the first move is timed when the second
    // point arrives.
    estimator.addGCode("0Y0\n");
    QVERIFY(std::abs(estimator.totalSeconds() - stopAndGo(10, 600)) < 1e-9);
    // A lone line feed completes nothing new.
    estimator.addGCode("\n");
    QVERIFY(std::abs(estimator.totalSeconds() - stopAndGo(10, 600)) < 1e-9);
}

void tst_TimeEstimator::lastMoveWaitsForNextPoint()
{
    TimeEstimator estimator;
    estimator.addGCode("G1F600\n");
    estimator.addGCode("G1X10Y0\n");
    QCOMPARE(estimator.totalSeconds(), 0.0);
    estimator.addGCode("G1X20Y0\n");
    // The next point lies straight ahead, so the first move takes 1 s without an allowance. The
    // turn into Y below then charges the second move with 1.02 s.
    QVERIFY(std::abs(estimator.totalSeconds() - 1.0) < 1e-9);
    estimator.addGCode("G1X20Y10\n");
    QVERIFY(std::abs(estimator.totalSeconds() - 2.0 - 10.0 / a) < 1e-9);
}

void tst_TimeEstimator::incrementalMatchesWhole_data()
{
    QTest::addColumn<QString>("job");
    // 0 feeds one line at a time. Other values are a number of characters per piece, so cuts also
    // fall inside commands and numbers.
    QTest::addColumn<int>("piece");
    QTest::newRow("gen1-by-line") << gen1Job() << 0;
    QTest::newRow("gen2-by-line") << gen2Job() << 0;
    QTest::newRow("kestro-by-line") << kestroJob() << 0;
    QTest::newRow("gen1-in-pieces-of-7") << gen1Job() << 7;
    QTest::newRow("gen2-in-pieces-of-61") << gen2Job() << 61;
    QTest::newRow("kestro-in-pieces-of-3") << kestroJob() << 3;
}

// A running job: the whole text once, then reset, then the lines as they are acknowledged.
void tst_TimeEstimator::incrementalMatchesWhole()
{
    QFETCH(QString, job);
    QFETCH(int, piece);
    TimeEstimator whole;
    whole.calculate(job);
    QVERIFY(whole.timeSec() > 0);

    TimeEstimator acknowledged;
    acknowledged.calculate(job);
    acknowledged.reset();
    if (piece == 0) {
        for (const QString &line : job.split('\n'))
            acknowledged.addGCode(line + '\n');
    } else {
        const QString text = job + '\n';
        for (qsizetype at = 0; at < text.size(); at += piece)
            acknowledged.addGCode(text.mid(at, piece));
    }
    // Strictly less, because the last move is still waiting for a following point. The G0X0Y0
    // below supplies it.
    QVERIFY(acknowledged.totalSeconds() < whole.totalSeconds());
    acknowledged.addGCode("G0X0Y0\n");
    QCOMPARE(acknowledged.totalSeconds(), whole.totalSeconds());
}

void tst_TimeEstimator::lineByLineMatchesWhole_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<int>("perLine");
    QTest::newRow("gen1") << gen1Job() << 1;
    QTest::newRow("gen2") << gen2Job() << 1;
    QTest::newRow("kestro") << kestroJob() << 1;
    // The first-generation writer puts two commands into one line with a line feed between.
    QTest::newRow("gen1-two-commands-a-line") << gen1Job() << 2;
    QTest::newRow("gen2-with-empty-lines") << gen2Job().replace(u'\n', QStringLiteral("\n\n")) << 1;
}

// A job read as the writer makes it gives the estimate of its whole text, whatever job the
// estimator read before.
void tst_TimeEstimator::lineByLineMatchesWhole()
{
    QFETCH(QString, job);
    QFETCH(int, perLine);
    TimeEstimator whole;
    whole.calculate(job + '\n');
    QVERIFY(whole.timeSec() > 0);

    TimeEstimator streamed;
    // Leaves a position, a pitch and four unused raster dots behind. If begin() kept the dots, the
    // first G8R1 row of the first-generation job would come out 0.4 mm too long.
    streamed.calculate(QStringLiteral("G1X30Y40\nG0X1Y1\nG8P0.1\nG8D0101"));
    streamed.begin();
    const QStringList lines = job.split('\n');
    for (qsizetype i = 0; i < lines.size(); i += perLine)
        streamed.addLine(lines.mid(i, perLine).join('\n'));
    // Closes the job, so no return to the origin is sent by hand here.
    streamed.end();
    QCOMPARE(streamed.totalSeconds(), whole.totalSeconds());
}

void tst_TimeEstimator::movesGivenAsNumbersMatchTheirLines_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("gen1-mixed") << gen1Job();
    QTest::newRow("gen2-mixed") << gen2Job();
    QTest::newRow("kestro-mixed") << kestroJob();
    // The writers' golden jobs that move in straight lines: hatches, strokes, mixed documents.
    const QDir data(TEST_SOURCE_DIR "/../gcode/data");
    for (const QString &dialect : QStringList{"gen1", "gen2", "kestro"}) {
        const QStringList goldens
                = QDir(data.filePath(dialect))
                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : goldens) {
            const QString text = readGolden(dialect + '/' + name);
            // The test needs at least one line it can hand over as numbers, so golden jobs are
            // picked by names that promise straight moves.
            if (name.startsWith(QLatin1String("hatch")) || name.contains(QLatin1String("stroke"))
                || name.contains(QLatin1String("mixed")) || name == QLatin1String("polyline")) {
                QTest::newRow(qPrintable(dialect + "-golden-" + name)) << text;
            }
        }
    }
}

// A writer that hands its straight moves over as numbers, and every other line as text, gives
// the estimate of the whole text.
void tst_TimeEstimator::movesGivenAsNumbersMatchTheirLines()
{
    QFETCH(QString, job);
    TimeEstimator whole;
    whole.calculate(job + '\n');

    // Lines with an F word don't match and go in as text. That matters because addMove() takes no
    // feed and depends on the one set by earlier lines.
    static const QRegularExpression move(
            QStringLiteral("^G([01])(?:X(-?\\d+\\.\\d+))?(?:Y(-?\\d+\\.\\d+))?(?: S\\d+)?$"));
    TimeEstimator numbers;
    numbers.begin();
    int given = 0;
    for (const QString &line : job.split('\n')) {
        const QRegularExpressionMatch match = move.match(line);
        // Both coordinates are optional in the pattern, so a bare G1 or "G1 S500" would match too;
        // these move nothing and stay text.
        if (!match.hasMatch() || (!match.hasCaptured(2) && !match.hasCaptured(3))) {
            numbers.addLine(line);
            continue;
        }
        const double x = match.captured(2).toDouble();
        const double y = match.captured(3).toDouble();
        numbers.addMove(match.captured(1) == QLatin1String("0"),
                        match.hasCaptured(2) ? &x : nullptr, match.hasCaptured(3) ? &y : nullptr);
        ++given;
    }
    numbers.end();
    // Without this the comparison could pass with every line sent as text.
    QVERIFY(given > 0);
    // Exactly: the same moves in the same order.
    QVERIFY2(numbers.totalSeconds() == whole.totalSeconds(),
             qPrintable(QString("%1 != %2")
                                .arg(numbers.totalSeconds(), 0, 'g', 17)
                                .arg(whole.totalSeconds(), 0, 'g', 17)));
}

void tst_TimeEstimator::agreesWithTimeStepping_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("gen1-mixed") << gen1Job();
    QTest::newRow("gen2-mixed") << gen2Job();
    QTest::newRow("kestro-mixed") << kestroJob();
    // Feeds and position carry over from one dialect to the next here, which the single jobs can't
    // show.
    QTest::newRow("all-dialects-in-one") << gen2Job() + '\n' + gen1Job() + '\n' + kestroJob();
    // The writers' golden job texts, every dialect.
    const QDir data(TEST_SOURCE_DIR "/../gcode/data");
    for (const QString &dialect : QStringList{"gen1", "gen2", "kestro"}) {
        const QStringList goldens
                = QDir(data.filePath(dialect))
                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : goldens) {
            const QString text = readGolden(dialect + '/' + name);
            if (!text.isEmpty())
                QTest::newRow(qPrintable(dialect + "-golden-" + name)) << text;
        }
    }
}

void tst_TimeEstimator::agreesWithTimeStepping()
{
    QFETCH(QString, job);
    TimeEstimator estimator;
    estimator.calculate(job);
    const double reference = referenceTime(job);
    const double estimate = estimator.totalSeconds();
    // Jobs without any timed move must give exactly 0, not merely something within the 10 ms
    // allowed below.
    if (reference == 0.0) {
        QCOMPARE(estimate, 0.0);
        return;
    }
    // Time stepping gains a little on every stop; jobs of a few tenth-millimetre raster moves
    // (under a second in all) are held to 10 ms instead of half a percent.
    QVERIFY2(std::abs(estimate - reference) <= std::max(0.005 * reference, 0.01),
             qPrintable(QString("estimate %1 s, time-stepped %2 s").arg(estimate).arg(reference)));
}

// The hand-written line scanner reads every job exactly as the regular expressions of the line
// forms do.
void tst_TimeEstimator::scannerReadsAsPatterns()
{
    QFETCH(QString, job);
    TimeEstimator estimator;
    estimator.calculate(job);
    const double reference = closedFormTime(job);
    // Both sides use the same formulas, so only rounding may separate them; a larger gap means
    // that a point or feed was read differently. The limit grows with the total for jobs longer
    // than 1 s.
    QVERIFY2(std::abs(estimator.totalSeconds() - reference) <= 1e-9 * std::max(1.0, reference),
             qPrintable(QString("%1 != %2")
                                .arg(estimator.totalSeconds(), 0, 'g', 17)
                                .arg(reference, 0, 'g', 17)));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The include after it brings
// in the moc output that a Q_OBJECT class defined in a source file requires.
QTEST_GUILESS_MAIN(tst_TimeEstimator)
#include "tst_timeestimator.moc"
