#include "stripfill.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A fill goes in pieces of a band of rows by a column of device pixels. The engine's
// rasterizer keeps the cells of only a few rows at a time (a little over 300 cells in all) and
// walks the whole outline it is given again for every few rows: on a row of text hundreds of
// pixels wide it held a row or less, and walked each band's outline dozens of times. Columns of
// 32 pixels let it hold many rows at once. A contour that reaches two pieces is filled twice:
// bands of twice the contours' mean height (small glyphs, as in a thumbnail, take 8 rows; glyphs
// of 16 rows and more take 32) balance the two. A tile of text took 2.4 times fewer
// instructions, a thumbnail 1.5 times fewer (bench_stripfill).
constexpr int FewestBandRows = 8;
constexpr int MostBandRows = 32;
constexpr int ColumnPixels = 32;
// Below this many elements the engine's own fill costs no more.
constexpr int DirectElements = 50000;

// A contour as the fill places it: the bands and columns it reaches.
struct Placed
{
    int first = 0;
    int end = 0;
    int top = 0;     // first band it reaches
    int bottom = 0;  // last band it reaches
    double topY = 0; // device rows it reaches
    double bottomY = 0;
    double leftX = 0; // device columns it reaches
    double rightX = 0;
    int leftColumn = 0; // first column of pixels it reaches
    int rightColumn = 0;
};

// Whether QPainterPath surely takes the point: it leaves out a point with a coordinate that is
// no number or beyond 1e128; a point beyond 1e100 is left for it to judge.
bool surelyTaken(const QPainterPath::Element &e)
{
    return std::abs(e.x) < 1e100 && std::abs(e.y) < 1e100;
}

// The points of a contour of straight edges as its moveTo() and lineTo() calls would take
// them, read once for all the pieces it reaches: all but the last, which appendStraight() adds
// in one step, and the last.
struct Straight
{
    QPolygonF points;
    QPointF last;
    bool read = false;
};

// Reads the contour [first, end) of path into straight when appendStraight() takes it: a move
// and at least two lines after it, every point one the path surely takes, two points at least
// once those lineTo() leaves out (a point equal to the one before) are left out. Leaves its
// points empty for a contour taken element by element.
void readStraight(const QPainterPath &path, int first, int end, Straight &straight)
{
    straight.read = true;
    QPolygonF &points = straight.points;
    if (end - first < 3 || !path.elementAt(first).isMoveTo())
        return;
    points.reserve(end - first);
    for (int i = first; i < end; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if ((i > first && !e.isLineTo()) || !surelyTaken(e)) {
            points = QPolygonF();
            return;
        }
        const QPointF point(e.x, e.y);
        if (points.isEmpty() || point != points.constLast())
            points.append(point);
    }
    if (points.size() < 2) {
        points = QPolygonF();
        return;
    }
    straight.last = points.takeLast();
}

// Appends a contour of straight edges as its moveTo() and lineTo() calls would, the points
// between its first and last in one step: a lineTo() per point costs more than the engine's
// fill of it. The last point still goes through lineTo(), which settles what the path notes of
// its shape as it always did.
void appendStraight(QPainterPath &to, const Straight &straight)
{
    to.addPolygon(straight.points);
    to.lineTo(straight.last);
}

void drawWhole(QPainter *painter, const QPainterPath &path)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->drawPath(path);
    painter->restore();
}

void fillPieces(QPainter *painter, const QPainterPath &path,
                const std::vector<StripFill::Contour> &given, const QTransform &device,
                const QRect &deviceArea)
{
    std::vector<Placed> contours;
    contours.reserve(given.size());
    for (const StripFill::Contour &range : given) {
        Placed contour;
        contour.first = range.first;
        contour.end = range.end;
        double top = 0;
        double bottom = 0;
        double left = 0;
        double right = 0;
        for (int i = range.first; i < range.end; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const double x = device.m11() * e.x + device.m21() * e.y + device.dx();
            const double y = device.m12() * e.x + device.m22() * e.y + device.dy();
            top = i == range.first ? y : std::min(top, y);
            bottom = i == range.first ? y : std::max(bottom, y);
            left = i == range.first ? x : std::min(left, x);
            right = i == range.first ? x : std::max(right, x);
        }
        contour.topY = top;
        contour.bottomY = bottom;
        contour.leftX = left;
        contour.rightX = right;
        contours.push_back(contour);
    }

    double heights = 0;
    for (const Placed &contour : contours)
        heights += contour.bottomY - contour.topY;
    const double height = contours.empty() ? 0.0 : heights / double(contours.size());
    int bandRows = FewestBandRows;
    while (bandRows < MostBandRows && bandRows < 2 * height)
        bandRows *= 2;
    const int bands = (deviceArea.height() + bandRows - 1) / bandRows;
    const int columns = std::max(1, (deviceArea.width() + ColumnPixels - 1) / ColumnPixels);
    for (Placed &contour : contours) {
        // A pixel row's coverage takes edges within it; a row more either way for safety.
        const double first = std::floor((contour.topY - deviceArea.top() - 1) / bandRows);
        const double last = std::floor((contour.bottomY - deviceArea.top() + 1) / bandRows);
        contour.top = int(std::clamp(first, 0.0, double(bands)));
        contour.bottom = int(std::clamp(last, -1.0, double(bands - 1)));
        const double firstColumn
                = std::floor((contour.leftX - deviceArea.left() - 1) / ColumnPixels);
        const double lastColumn
                = std::floor((contour.rightX - deviceArea.left() + 1) / ColumnPixels);
        contour.leftColumn = int(std::clamp(firstColumn, 0.0, double(columns)));
        contour.rightColumn = int(std::clamp(lastColumn, -1.0, double(columns - 1)));
    }

    std::vector<std::vector<int>> inBand(size_t(std::max(bands, 0)) * size_t(columns));
    for (int c = 0; c < int(contours.size()); ++c) {
        const Placed &contour = contours[size_t(c)];
        for (int b = contour.top; b <= contour.bottom; ++b) {
            for (int k = contour.leftColumn; k <= contour.rightColumn; ++k)
                inBand[size_t(b) * size_t(columns) + size_t(k)].push_back(c);
        }
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    // The bands are cut in device rows, whatever the painter's own transform.
    const QTransform world = painter->worldTransform();
    const QTransform deviceToWorld = (world.inverted() * device).inverted();
    // A contour's points are read at its first piece and let go after its last: those held at
    // once are about one band's.
    std::vector<Straight> straights(contours.size());
    for (int chunk = 0; chunk < bands * columns; ++chunk) {
        const int b = chunk / columns;
        const int k = chunk % columns;
        if (inBand[size_t(chunk)].empty())
            continue;
        QPainterPath band;
        band.setFillRule(path.fillRule());
        // Room for every element at once: grown point by point, the path moves all it holds
        // again at every doubling.
        int elements = 0;
        for (const int c : inBand[size_t(chunk)])
            elements += contours[size_t(c)].end - contours[size_t(c)].first;
        band.reserve(elements);
        for (const int c : inBand[size_t(chunk)]) {
            const Placed &contour = contours[size_t(c)];
            Straight &straight = straights[size_t(c)];
            if (!straight.read)
                readStraight(path, contour.first, contour.end, straight);
            if (!straight.points.isEmpty())
                appendStraight(band, straight);
            else
                StripFill::appendContour(band, path, contour.first, contour.end);
            if (b == contour.bottom && k == contour.rightColumn)
                straight.points = QPolygonF();
        }
        const int top = deviceArea.top() + b * bandRows;
        const int left = deviceArea.left() + k * ColumnPixels;
        const QRect rows(left, top, std::min(ColumnPixels, deviceArea.right() + 1 - left),
                         std::min(bandRows, deviceArea.bottom() + 1 - top));
        painter->save();
        painter->setWorldTransform(deviceToWorld);
        painter->setClipRect(rows, Qt::IntersectClip);
        painter->setWorldTransform(world);
        painter->drawPath(band);
        painter->restore();
    }
    painter->restore();
}

} // namespace

namespace StripFill {

void appendContour(QPainterPath &to, const QPainterPath &from, int first, int end)
{
    for (int i = first; i < end; ++i) {
        const QPainterPath::Element e = from.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            to.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            to.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < end) {
                const QPainterPath::Element c2 = from.elementAt(i + 1);
                const QPainterPath::Element last = from.elementAt(i + 2);
                to.cubicTo(e.x, e.y, c2.x, c2.y, last.x, last.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

bool isTakenAsItIs(const QPainterPath &from, int first, int end)
{
    if (end - first < 2)
        return false;
    QPainterPath::Element previous = from.elementAt(first);
    if (!previous.isMoveTo() || !surelyTaken(previous))
        return false;
    // lineTo() leaves out a point equal to the one before, as cubicTo() does a curve whose
    // points all equal the one before; the comparisons are theirs.
    for (int i = first + 1; i < end; ++i) {
        const QPainterPath::Element e = from.elementAt(i);
        if (!surelyTaken(e))
            return false;
        if (e.isLineTo()) {
            if (QPointF(e.x, e.y) == QPointF(previous.x, previous.y))
                return false;
            previous = e;
            continue;
        }
        if (!e.isCurveTo() || i + 2 >= end)
            return false;
        const QPainterPath::Element c2 = from.elementAt(i + 1);
        const QPainterPath::Element last = from.elementAt(i + 2);
        if (c2.type != QPainterPath::CurveToDataElement
            || last.type != QPainterPath::CurveToDataElement || !surelyTaken(c2)
            || !surelyTaken(last)) {
            return false;
        }
        if (QPointF(previous.x, previous.y) == QPointF(e.x, e.y)
            && QPointF(e.x, e.y) == QPointF(c2.x, c2.y)
            && QPointF(c2.x, c2.y) == QPointF(last.x, last.y)) {
            return false;
        }
        previous = last;
        i += 2;
    }
    return true;
}

void fill(QPainter *painter, const QPainterPath &path, const QRect &deviceArea)
{
    const QTransform device = painter->deviceTransform();
    const int count = path.elementCount();
    if (count < DirectElements || device.type() > QTransform::TxShear || deviceArea.isEmpty()) {
        drawWhole(painter, path);
        return;
    }
    std::vector<Contour> contours;
    for (int i = 0; i < count; ++i) {
        if (path.elementAt(i).isMoveTo()) {
            if (!contours.empty())
                contours.back().end = i;
            contours.push_back({i, count});
        }
    }
    fillPieces(painter, path, contours, device, deviceArea);
}

void fill(QPainter *painter, const QPainterPath &path, const std::vector<Contour> &contours,
          const QRect &deviceArea)
{
    const QTransform device = painter->deviceTransform();
    qsizetype count = 0;
    for (const Contour &contour : contours)
        count += contour.end - contour.first;
    if (count < DirectElements || device.type() > QTransform::TxShear || deviceArea.isEmpty()) {
        QPainterPath whole;
        whole.setFillRule(path.fillRule());
        for (const Contour &contour : contours)
            appendContour(whole, path, contour.first, contour.end);
        drawWhole(painter, whole);
        return;
    }
    fillPieces(painter, path, contours, device, deviceArea);
}

} // namespace StripFill
