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

struct Contour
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

// Appends a contour of straight edges as its moveTo() and lineTo() calls would, the points
// between its first and last in one step: a lineTo() per point costs more than the engine's
// fill of it. The last point still goes through lineTo(), which settles what the path notes of
// its shape as it always did. False, having appended nothing, for a contour with curves or with
// points the path would leave out, which appendContour() takes element by element.
bool appendStraight(QPainterPath &to, const QPainterPath &from, const Contour &contour,
                    QPolygonF &points)
{
    if (contour.end - contour.first < 3 || !from.elementAt(contour.first).isMoveTo())
        return false;
    points.clear();
    for (int i = contour.first; i < contour.end; ++i) {
        const QPainterPath::Element &e = from.elementAt(i);
        if ((i > contour.first && !e.isLineTo()) || !surelyTaken(e))
            return false;
        const QPointF point(e.x, e.y);
        // lineTo() leaves out a point equal to the one before.
        if (points.isEmpty() || point != points.constLast())
            points.append(point);
    }
    if (points.size() < 2)
        return false;
    const QPointF last = points.takeLast();
    to.addPolygon(points);
    to.lineTo(last);
    return true;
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

void fill(QPainter *painter, const QPainterPath &path, const QRect &deviceArea)
{
    const QTransform device = painter->deviceTransform();
    const int count = path.elementCount();
    if (count < DirectElements || device.type() > QTransform::TxShear || deviceArea.isEmpty()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->drawPath(path);
        painter->restore();
        return;
    }
    std::vector<Contour> contours;
    const auto close = [&](int end) {
        if (contours.empty() || end <= contours.back().first)
            return;
        Contour &contour = contours.back();
        contour.end = end;
        double top = 0;
        double bottom = 0;
        double left = 0;
        double right = 0;
        for (int i = contour.first; i < end; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const double x = device.m11() * e.x + device.m21() * e.y + device.dx();
            const double y = device.m12() * e.x + device.m22() * e.y + device.dy();
            top = i == contour.first ? y : std::min(top, y);
            bottom = i == contour.first ? y : std::max(bottom, y);
            left = i == contour.first ? x : std::min(left, x);
            right = i == contour.first ? x : std::max(right, x);
        }
        contour.topY = top;
        contour.bottomY = bottom;
        contour.leftX = left;
        contour.rightX = right;
    };
    for (int i = 0; i < count; ++i) {
        if (path.elementAt(i).isMoveTo()) {
            close(i);
            contours.push_back({i, count, 0, 0, 0, 0, 0, 0, 0, 0});
        }
    }
    close(count);

    double heights = 0;
    for (const Contour &contour : contours)
        heights += contour.bottomY - contour.topY;
    const double height = contours.empty() ? 0.0 : heights / double(contours.size());
    int bandRows = FewestBandRows;
    while (bandRows < MostBandRows && bandRows < 2 * height)
        bandRows *= 2;
    const int bands = (deviceArea.height() + bandRows - 1) / bandRows;
    const int columns = std::max(1, (deviceArea.width() + ColumnPixels - 1) / ColumnPixels);
    for (Contour &contour : contours) {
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
        const Contour &contour = contours[size_t(c)];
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
    QPolygonF straight;
    for (int chunk = 0; chunk < bands * columns; ++chunk) {
        const int b = chunk / columns;
        const int k = chunk % columns;
        if (inBand[size_t(chunk)].empty())
            continue;
        QPainterPath band;
        band.setFillRule(path.fillRule());
        for (const int c : inBand[size_t(chunk)]) {
            if (!appendStraight(band, path, contours[size_t(c)], straight))
                appendContour(band, path, contours[size_t(c)].first, contours[size_t(c)].end);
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

} // namespace StripFill
