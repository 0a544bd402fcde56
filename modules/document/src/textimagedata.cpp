#include "textimagedata.h"

#include "project.h"
#include "symbol.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QRegularExpression &newLineReg()
{
    static const QRegularExpression reg(QStringLiteral("\r\n|\n|\r"));
    return reg;
}

constexpr QRgb ProcessGrey = qRgb(50, 50, 50);
constexpr QRgb FillAndStrokeGrey = qRgb(150, 150, 150);

} // namespace

TextLayout::TextLayout()
{
    font.setPixelSize(12);
}

TextImageData::TextImageData(const QString &text, const TextLayout &layout, ProcessType type)
    : m_text(text)
{
    m_type = Text;
    setTextLayout(layout);
    setProcessType(type);
}

void TextImageData::setText(const QString &text)
{
    m_text = text;
    updateTextPath();
}

void TextImageData::setTextLayout(const TextLayout &layout)
{
    m_textLayout = layout;
    QFont &font = m_textLayout.font;
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF()))));
    double &lineHeight = m_textLayout.lineHeight;
    if (std::isnan(lineHeight))
        lineHeight = 1.0;
    lineHeight = std::clamp(lineHeight, -TextLayout::MaxLineHeight, TextLayout::MaxLineHeight);
    updateTextPath();
}

void TextImageData::setProcessType(ProcessType type)
{
    m_processType = type;
    switch (type) {
    case ProcessType::Fill:
        m_pen.setColor(Qt::transparent);
        m_brush.setColor(ProcessGrey);
        break;
    case ProcessType::Stroke:
        m_pen.setColor(ProcessGrey);
        m_brush.setColor(Qt::transparent);
        break;
    case ProcessType::FillAndStroke:
        m_pen.setColor(ProcessGrey);
        m_brush.setColor(FillAndStrokeGrey);
        break;
    }
    m_pen.setCosmetic(true);
    emit dataChanged();
}

QList<PositionedText> TextImageData::layoutText() const
{
    return layOut(false);
}

QList<PositionedText> TextImageData::layoutEveryLine() const
{
    return layOut(true);
}

QList<PositionedText> TextImageData::layOut(bool emptyLines) const
{
    const QFont &font = m_textLayout.font;
    const QFontMetricsF metrics(font);
    const double step = font.pixelSize() * m_textLayout.lineHeight;
    const int alignment = int(m_textLayout.alignment);

    QList<PositionedText> lines;
    const QStringList parts = m_text.split(newLineReg());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &line = parts.at(i);
        if (line.isEmpty() && !emptyLines)
            continue;
        // An empty line stands at 0 whatever the alignment (not at minus zero).
        double x = 0;
        if (!line.isEmpty()) {
            const double width = metrics.horizontalAdvance(line);
            if (alignment == Qt::AlignRight)
                x = -width;
            else if (alignment == int(Qt::AlignCenter))
                x = -width * 0.5;
        }
        const double y = double(i) * step;
        lines.append({QPointF(std::trunc(x), std::trunc(y)), line});
    }
    return lines;
}

void TextImageData::updateTextPath()
{
    // Simplifying at 16 times the size keeps the merge of overlapping glyph contours from
    // collapsing small details.
    const QTransform up = QTransform::fromScale(16, 16);
    const QTransform down = up.inverted();
    QList<QPainterPath> paths;
    for (const PositionedText &line : layoutText()) {
        QPainterPath linePath;
        linePath.addText(line.position, m_textLayout.font, line.text);
        linePath.setFillRule(Qt::WindingFill);
        paths.append(down.map(up.map(linePath).simplified()));
    }

    // Uniting each line with all the lines before it costs the square of the line count; in
    // pairs of neighbours, then pairs of pairs, each outline takes part in about log n unions.
    // Up to three lines the order of the unions is the one-by-one order, so short texts keep
    // exactly the outline they always had.
    for (qsizetype step = 1; step < paths.size(); step *= 2) {
        for (qsizetype i = 0; i + step < paths.size(); i += 2 * step) {
            paths[i] = paths.at(i).united(paths.at(i + step));
            paths[i + step] = QPainterPath();
        }
    }
    if (paths.isEmpty()) {
        m_path = QPainterPath();
        m_path.setFillRule(Qt::WindingFill);
    } else {
        m_path = paths.first();
    }
    m_boundingRect = m_path.boundingRect();
    emit dataChanged();
}

TextCost TextCost::of(QStringView text)
{
    TextCost cost;
    cost.characters = text.size();
    cost.drawn = std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
    return cost;
}

TextCost TextCost::ofProject(const Project &project, const ImageData *except)
{
    TextCost cost;
    for (const SymbolPtr &symbol : project.symbols()) {
        const auto *text
                = qobject_cast<const TextImageData *>(symbol ? symbol->imageData() : nullptr);
        if (text && text != except)
            cost += of(text->text());
    }
    return cost;
}

QString TextImageData::singleLineText() const
{
    QString single = m_text;
    return single.remove(newLineReg());
}

QImage TextImageData::createThumbnail(int size) const
{
    const QRectF rect = m_path.boundingRect();
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();
    if (!(std::max(w, h) > 0))
        return emptyThumbnail();

    const qreal k = w / h > 1.0 ? 256 / w : 256 / h;
    // Whole zoom steps keep small text crisp; text too large for a zoom of 1 is scaled down
    // instead of vanishing at zoom 0.
    const qreal zoom = size * k;
    const qreal s = zoom >= 1 ? std::trunc(zoom) : zoom;
    if (!(s > 0))
        return emptyThumbnail();

    QImage image(int(w * s + 2), int(h * s + 2), QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));

    QTransform transform;
    transform.translate(1 - x * s, 1 - y * s);
    transform.scale(s, s);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_pen);
    painter.setBrush(m_brush);
    painter.drawPath(transform.map(m_path));
    return image;
}
