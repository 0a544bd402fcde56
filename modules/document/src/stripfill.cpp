#include "stripfill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows of a band: small enough for the rasterizer's cells to hold, large enough that few
// contours are filled twice.
constexpr int BandRows = 32;
// Below this many elements the engine's own fill costs no more.
constexpr int DirectElements = 50000;

struct Contour
{
    int first = 0;
    int end = 0;
    int top = 0;    // first band it reaches
    int bottom = 0; // last band it reaches
};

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
    const int bands = (deviceArea.height() + BandRows - 1) / BandRows;
    std::vector<Contour> contours;
    const auto close = [&](int end) {
        if (contours.empty() || end <= contours.back().first)
            return;
        Contour &contour = contours.back();
        contour.end = end;
        double top = 0;
        double bottom = 0;
        for (int i = contour.first; i < end; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const double y = device.m12() * e.x + device.m22() * e.y + device.dy();
            top = i == contour.first ? y : std::min(top, y);
            bottom = i == contour.first ? y : std::max(bottom, y);
        }
        // A pixel row's coverage takes edges within it; a row more either way for safety.
        const double first = std::floor((top - deviceArea.top() - 1) / BandRows);
        const double last = std::floor((bottom - deviceArea.top() + 1) / BandRows);
        contour.top = int(std::clamp(first, 0.0, double(bands)));
        contour.bottom = int(std::clamp(last, -1.0, double(bands - 1)));
    };
    for (int i = 0; i < count; ++i) {
        if (path.elementAt(i).isMoveTo()) {
            close(i);
            contours.push_back({i, count, 0, 0});
        }
    }
    close(count);

    std::vector<std::vector<int>> inBand(size_t(std::max(bands, 0)));
    for (int c = 0; c < int(contours.size()); ++c) {
        for (int b = contours[size_t(c)].top; b <= contours[size_t(c)].bottom; ++b)
            inBand[size_t(b)].push_back(c);
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    // The bands are cut in device rows, whatever the painter's own transform.
    const QTransform world = painter->worldTransform();
    const QTransform deviceToWorld = (world.inverted() * device).inverted();
    for (int b = 0; b < bands; ++b) {
        if (inBand[size_t(b)].empty())
            continue;
        QPainterPath band;
        band.setFillRule(path.fillRule());
        for (const int c : inBand[size_t(b)])
            appendContour(band, path, contours[size_t(c)].first, contours[size_t(c)].end);
        const int top = deviceArea.top() + b * BandRows;
        const QRect rows(deviceArea.left(), top, deviceArea.width(),
                         std::min(BandRows, deviceArea.bottom() + 1 - top));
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
