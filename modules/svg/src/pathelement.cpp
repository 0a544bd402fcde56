#include "pathelement.h"

#include <QLineF>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A flattened outline measured by length, for the dash walk.
class Polyline
{
public:
    explicit Polyline(const QPolygonF &polygon)
        : m_points(polygon)
    {
        m_lengths.reserve(size_t(polygon.size()));
        double length = 0;
        m_lengths.push_back(0);
        for (qsizetype i = 1; i < polygon.size(); ++i) {
            length += QLineF(polygon.at(i - 1), polygon.at(i)).length();
            m_lengths.push_back(length);
        }
    }

    double length() const { return m_lengths.back(); }

    // The point at a length along the outline; lengths outside it give its ends.
    QPointF pointAt(double length) const
    {
        if (!(length > 0))
            return m_points.first();
        if (length >= this->length())
            return m_points.last();
        const auto next = std::upper_bound(m_lengths.begin(), m_lengths.end(), length);
        const size_t i = size_t(next - m_lengths.begin());
        const double segment = m_lengths[i] - m_lengths[i - 1];
        if (segment <= 0)
            return m_points.at(qsizetype(i));
        const double f = (length - m_lengths[i - 1]) / segment;
        const QPointF a = m_points.at(qsizetype(i - 1));
        const QPointF b = m_points.at(qsizetype(i));
        return a + (b - a) * f;
    }

private:
    QPolygonF m_points;
    std::vector<double> m_lengths;
};

// The dash pattern in the outline's units: even entries are dashes, odd entries gaps.
struct DashPattern
{
    std::vector<double> lengths;
    double offset = 0;
    double period = 0;

    // SVG draws a pattern undashed when an entry is negative or no entry is positive.
    bool isDrawable() const
    {
        if (lengths.empty() || lengths.size() % 2 != 0 || !std::isfinite(offset))
            return false;
        for (double length : lengths) {
            if (!std::isfinite(length) || length < 0)
                return false;
        }
        return std::isfinite(period) && period > 0;
    }

    // Pattern segments (dashes and gaps) that cover an outline of this length, with the
    // partial one at its start and the one running past its end.
    double segmentsFor(double outlineLength) const
    {
        return (outlineLength / period + 2) * double(lengths.size());
    }
};

class DashBuilder
{
public:
    DashBuilder(const Polyline &polyline, const DashPattern &pattern, double sampleStep,
                qint64 &budget)
        : m_line(polyline)
        , m_pattern(pattern)
        , m_step(sampleStep)
        , m_budget(budget)
    {}

    // Whether the budget ran out before the end of the outline.
    bool cutShort() const { return m_cutShort; }

    QPainterPath build()
    {
        const std::vector<double> &q = m_pattern.lengths;
        const size_t n = q.size();
        const double total = m_line.length();
        // Every element of the dashes is paid for, the first move and the rest of a pattern
        // segment that the offset cuts included, so that what a budget lets through holds no
        // more elements than the budget: read back as solid lines, it fits the same budget.
        if (!spend()) {
            m_cutShort = true;
            return m_out;
        }
        m_out.moveTo(m_line.pointAt(0));

        size_t i = 0;
        double t = 0;
        // Where the pattern stands at the start of the outline. Offsets beyond one period are
        // taken modulo the period, which gives the same dashes with a bounded walk.
        const double offset = m_pattern.offset;
        if (offset != 0) {
            if (offset > 0) {
                const double o
                        = offset >= m_pattern.period ? std::fmod(offset, m_pattern.period) : offset;
                double sum = 0;
                for (size_t step = 0; step < 2 * n; ++step) {
                    sum += q[i];
                    if (sum > o)
                        break;
                    i = (i + 1) % n;
                }
                t = std::max(sum - o, 0.0);
            } else {
                double d = -offset;
                if (d >= m_pattern.period)
                    d = std::fmod(d, m_pattern.period);
                i = n - 1;
                if (q[i] > d) {
                    t = d;
                } else {
                    double sum = q[i];
                    for (size_t step = 0; step < 2 * n; ++step) {
                        i = i == 0 ? n - 1 : i - 1;
                        if (sum + q[i] > d)
                            break;
                        sum += q[i];
                    }
                    t = std::max(d - sum, 0.0);
                }
            }
            if (!spend()) {
                m_cutShort = true;
                return m_out;
            }
            if (i % 2 == 0)
                addDash(0, t);
            else
                m_out.moveTo(m_line.pointAt(t));
            i = (i + 1) % n;
        }

        // Each period moves t by a positive length, so the count of segments is known ahead;
        // the bound only guards against rounding.
        const double bound = m_pattern.segmentsFor(total) + 2 * double(n);
        for (double count = 0; t < total && count < bound && !m_cutShort; ++count) {
            if (!spend()) {
                m_cutShort = true;
                break;
            }
            const double end = t + q[i];
            if (i % 2 == 0)
                addDash(t, end);
            else
                m_out.moveTo(m_line.pointAt(end));
            t = end;
            i = (i + 1) % n;
        }
        return m_out;
    }

private:
    // A dash follows the outline through sample points where its direction, seen from the dash's
    // end, turns by more than a degree; a straight dash is a single line.
    void addDash(double from, double to)
    {
        const double endLength = std::min(to, m_line.length());
        const QPointF end = m_line.pointAt(endLength);
        for (qint64 k = 0;; ++k) {
            const double length = from + double(k) * m_step;
            if (!(length < endLength))
                break;
            // A dash cut short still ends where it should; the walk stops after it.
            if (!spend()) {
                m_cutShort = true;
                break;
            }
            const QPointF sample = m_line.pointAt(length);
            const double direction = std::abs(QLineF(end, sample).angle());
            if (std::abs(direction - m_direction) > 1.0) {
                m_out.lineTo(sample);
                m_direction = direction;
            }
        }
        m_out.lineTo(end);
    }

    bool spend()
    {
        if (m_budget <= 0)
            return false;
        --m_budget;
        return true;
    }

    const Polyline &m_line;
    const DashPattern &m_pattern;
    double m_step;
    qint64 &m_budget;
    QPainterPath m_out;
    double m_direction = 1.0;
    bool m_cutShort = false;
};

} // namespace

namespace {

// The pen of a fill element and the brush of a stroke element, shared by all of them: a drawing
// of many outlines would otherwise hold one of each for every outline.
const QPen &transparentPen()
{
    static const QPen pen{QColor(Qt::transparent)};
    return pen;
}

const QBrush &transparentBrush()
{
    static const QBrush brush(QColor(Qt::transparent), Qt::SolidPattern);
    return brush;
}

} // namespace

PathElement::PathElement(const QPainterPath &path, const QPen &pen)
    : m_painterPath(path)
    , m_pen(pen)
    , m_brush(transparentBrush())
    , m_style(Svg::PathStyle::Stroke)
    , m_fillRule(Qt::WindingFill)
{}

PathElement::PathElement(const QPainterPath &path, const QBrush &brush, Qt::FillRule rule)
    : m_painterPath(path)
    , m_pen(transparentPen())
    , m_brush(brush)
    , m_style(Svg::PathStyle::Fill)
    , m_fillRule(rule)
{}

QPainterPath PathElement::painterPath() const
{
    // A fill element holds the outline it was given, shared with the stroke element of the same
    // outline, and takes on its rule only when asked for it.
    if (m_style != Svg::PathStyle::Fill || m_painterPath.fillRule() == m_fillRule)
        return m_painterPath;
    QPainterPath path = m_painterPath;
    path.setFillRule(m_fillRule);
    return path;
}

QColor PathElement::color() const
{
    switch (m_style) {
    case Svg::PathStyle::Stroke:
        return m_pen.color();
    case Svg::PathStyle::Fill:
        return m_brush.color();
    default:
        return QColor();
    }
}

void PathElement::shareStyle(const PathElement &other)
{
    if (m_pen == other.m_pen)
        m_pen = other.m_pen;
    if (m_brush == other.m_brush)
        m_brush = other.m_brush;
}

void PathElement::applyDashPattern()
{
    qint64 budget = DefaultDashBudget;
    applyDashPattern(budget);
}

bool PathElement::applyDashPattern(qint64 &budget)
{
    if (m_pen.style() != Qt::CustomDashLine)
        return true;

    // QPen keeps the pattern and offset in pen widths.
    const double width = m_pen.widthF();
    DashPattern pattern;
    for (qreal entry : m_pen.dashPattern()) {
        pattern.lengths.push_back(entry * width);
        pattern.period += entry * width;
    }
    pattern.offset = m_pen.dashOffset() * width;

    m_pen.setDashOffset(0);
    m_pen.setStyle(Qt::SolidLine);
    if (!pattern.isDrawable())
        return true;

    // Flattening at a hundred times the scale makes Qt's curve steps a hundred times finer.
    const QTransform fine = QTransform::fromScale(100, 100);
    const QTransform back = fine.inverted();
    std::vector<Polyline> polylines;
    double totalLength = 0;
    for (const QPolygonF &polygon : m_painterPath.toSubpathPolygons(fine)) {
        polylines.emplace_back(back.map(polygon));
        const double length = polylines.back().length();
        if (!std::isfinite(length))
            return true;
        totalLength += length;
    }

    const double step = std::max(DashSampleStep, totalLength / double(MaxDashSamplesPerOutline));
    QPainterPath dashed;
    for (const Polyline &polyline : polylines) {
        DashBuilder builder(polyline, pattern, step, budget);
        dashed.addPath(builder.build());
        if (builder.cutShort()) {
            m_painterPath = dashed;
            return false;
        }
    }
    m_painterPath = dashed;
    return true;
}
