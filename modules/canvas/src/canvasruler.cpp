#include "canvasruler.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Millimetres spanned by one ruler unit in inch mode: the meters 25, 50 and 100 then span half
// an inch, an inch and two inches.
constexpr double InchRulerUnit = 0.508;
constexpr double MillimetresPerInch = 25.4;

// The meter of the numbered level; its numbers count display units.
constexpr double NumberedMeter = 100.0;

} // namespace

CanvasRuler::CanvasRuler(RulerType type, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
{
    QFont rulerFont(QStringLiteral("Helvetica"));
    rulerFont.setPixelSize(10);
    rulerFont.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
    setFont(rulerFont);
    setMouseTracking(true);
}

CanvasRuler::~CanvasRuler() = default;

// A NaN never equals itself, so it always counts as a change and repaints.
void CanvasRuler::setOrigin(double origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    update();
}

void CanvasRuler::setRulerZoom(double zoom)
{
    if (zoom == m_rulerZoom)
        return;
    m_rulerZoom = zoom;
    update();
}

void CanvasRuler::setRulerUnit(double rulerUnit)
{
    if (rulerUnit == m_rulerUnit)
        return;
    m_rulerUnit = rulerUnit;
    update();
}

void CanvasRuler::setUnit(QPageSize::Unit unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    m_rulerUnit = unit == QPageSize::Inch ? InchRulerUnit : 1.0;
    update();
}

QList<CanvasRuler::Tick> CanvasRuler::ticks(double meter) const
{
    QList<Tick> result;
    const double step = m_rulerZoom * meter * m_rulerUnit;
    // A step that is no positive number would never leave the ruler.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(m_origin))
        return result;

    const double lowEnd = 0.0;
    const double highEnd = m_type == Horizontal ? width() : height();
    const double o = m_origin;
    if (o >= lowEnd && o <= highEnd) {
        for (int i = 0; o + i * step <= highEnd; ++i)
            result.append({o + i * step, i});
        for (int i = 1; o - i * step >= lowEnd; ++i)
            result.append({o - i * step, i});
    } else if (o < lowEnd) {
        for (int i = int((lowEnd - o) / step); o + i * step <= highEnd; ++i)
            result.append({o + i * step, i});
    } else {
        for (int i = int((o - highEnd) / step); o - i * step >= lowEnd; ++i)
            result.append({o - i * step, i});
    }
    return result;
}

int CanvasRuler::label(int index) const
{
    // Display units per step of the numbered level: 100 mm, or two inches. The small bias keeps
    // 2 from becoming 1.999... through the inch conversion.
    const double perStep = m_unit == QPageSize::Inch
                                   ? NumberedMeter * m_rulerUnit / MillimetresPerInch
                                   : NumberedMeter * m_rulerUnit;
    return std::abs(index) * int(std::floor(perStep + 1e-9));
}

QSize CanvasRuler::minimumSizeHint() const
{
    return QSize(Breadth, Breadth);
}

void CanvasRuler::mouseMoveEvent(QMouseEvent *event)
{
    m_cursorPosition = event->position().toPoint();
    update();
    QWidget::mouseMoveEvent(event);
}

void CanvasRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(LineColor, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.fillRect(rect(), BaseColor);

    const double across = m_type == Horizontal ? height() : width();
    drawLevel(painter, 25.0, across / 2.0, false);
    drawLevel(painter, 50.0, across / 4.0, false);
    drawLevel(painter, NumberedMeter, 0.0, true);
}

void CanvasRuler::drawLevel(QPainter &painter, double meter, double start, bool numbered)
{
    m_labels = numbered;
    // Ticks hang from the edge next to the canvas, so the short ones sit against the drawing.
    for (const Tick &tick : ticks(meter)) {
        // A one-pixel line on a pixel centre stays crisp instead of smearing over two columns.
        const double p = std::floor(tick.position) + 0.5;
        if (m_type == Horizontal)
            painter.drawLine(QPointF(p, start), QPointF(p, height()));
        else
            painter.drawLine(QPointF(start, p), QPointF(width(), p));
        if (!m_labels)
            continue;
        const QPointF baseline = m_type == Horizontal ? QPointF(p + 1, 7) : QPointF(1, p - 2);
        // Before zero, left on one ruler and above on the other, the scene's coordinates are
        // negative, and so are the numbers.
        const int number = tick.position < m_origin ? -label(tick.index) : label(tick.index);
        painter.fillPath(labelPath(number).translated(baseline), LineColor);
    }
    m_labels = false;
}

// Laying out the text of a number costs more than all the ticks together, and the same few
// numbers come back on every paint, so their outlines are kept.
const QPainterPath &CanvasRuler::labelPath(int number)
{
    if (font() != m_labelFont) {
        m_labelPaths.clear();
        m_labelFont = font();
    }
    auto found = m_labelPaths.constFind(number);
    if (found != m_labelPaths.constEnd())
        return *found;
    if (m_labelPaths.size() >= MaxLabelPaths)
        m_labelPaths.clear();
    const QString text = QString::number(number);
    QPainterPath path;
    path.addText(QPointF(0, 0), font(), text);
    // Across the vertical ruler only the shortest numbers fit: a longer one stands sign and digits
    // one above the other, the last on the baseline, so that it still ends just above its tick.
    if (m_type == Vertical && path.boundingRect().right() + 1 > Breadth) {
        path = QPainterPath();
        const double step = std::ceil(QFontMetricsF(font()).capHeight()) + 2;
        for (qsizetype i = 0; i < text.size(); ++i)
            path.addText(QPointF(0, -double(text.size() - 1 - i) * step), font(), text.mid(i, 1));
    }
    return *m_labelPaths.insert(number, path);
}
