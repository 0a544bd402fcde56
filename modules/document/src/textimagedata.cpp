#include "textimagedata.h"

#include "project.h"
#include "symbol.h"

#include <svg/sharedwork.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QRegularExpression &newLineReg()
{
    static const QRegularExpression reg(QStringLiteral("\r\n|\n|\r"));
    return reg;
}

// path.united(other) into path. Outlines whose boxes stand apart are united by putting the
// second after the first, which is what united() gives them too; here the first is extended in
// place instead of copied.
void unite(QPainterPath &path, const QPainterPath &other)
{
    if (!path.isEmpty() && !other.isEmpty() && path.fillRule() == other.fillRule() && path != other
        && !path.boundingRect().intersects(other.boundingRect())) {
        path.addPath(other);
    } else {
        path = path.united(other);
    }
}

// The lines united so far. Where united() would put outlines one after the other, they are
// kept as pieces and put together once at the end, so that a page of lines is not copied again
// at every level of the pairing. Pieces of straight lines only, none ending in a move, have
// their exact box from their points, as boundingRect() takes it; the union of others is made
// whole at once.
struct Outline
{
    QList<QPainterPath> pieces;
    qsizetype elements = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool straight = false;

    static Outline of(QPainterPath path)
    {
        Outline outline;
        outline.elements = path.elementCount();
        outline.straight
                = !path.isEmpty()
                  && path.elementAt(path.elementCount() - 1).type != QPainterPath::MoveToElement;
        for (int i = 0; i < path.elementCount() && outline.straight; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type != QPainterPath::MoveToElement && e.type != QPainterPath::LineToElement) {
                outline.straight = false;
            } else if (i == 0) {
                outline.left = outline.right = e.x;
                outline.top = outline.bottom = e.y;
            } else {
                outline.left = std::min(outline.left, e.x);
                outline.right = std::max(outline.right, e.x);
                outline.top = std::min(outline.top, e.y);
                outline.bottom = std::max(outline.bottom, e.y);
            }
        }
        outline.pieces.append(std::move(path));
        return outline;
    }

    QPainterPath whole() const
    {
        QPainterPath path = pieces.first();
        if (pieces.size() > 1) {
            path.reserve(int(elements));
            for (qsizetype i = 1; i < pieces.size(); ++i)
                path.addPath(pieces.at(i));
        }
        return path;
    }

    QRectF bounds() const { return QRectF(left, top, right - left, bottom - top); }

    void unite(Outline &other)
    {
        if (straight && other.straight
            && pieces.first().fillRule() == other.pieces.first().fillRule()
            && !bounds().intersects(other.bounds())
            && (elements != other.elements || whole() != other.whole())) {
            pieces += other.pieces;
            elements += other.elements;
            left = std::min(left, other.left);
            right = std::max(right, other.right);
            top = std::min(top, other.top);
            bottom = std::max(bottom, other.bottom);
        } else {
            QPainterPath path = whole();
            ::unite(path, other.whole());
            *this = of(std::move(path));
        }
        other = Outline();
    }
};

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
        paths.append(linePath);
    }
    // The outlines are merged on several threads, each line and each pair on its own: the
    // merges are the time of a page of text, and every result is the one a loop would give.
    std::vector<Outline> outlines(std::size_t(paths.size()));
    Svg::forEachIndex(paths.size(), [&](qsizetype i) {
        outlines[std::size_t(i)] = Outline::of(down.map(up.map(paths.at(i)).simplified()));
    });
    paths.clear();

    // Uniting each line with all the lines before it costs the square of the line count; in
    // pairs of neighbours, then pairs of pairs, each outline takes part in about log n unions.
    // Up to three lines the order of the unions is the one-by-one order, so short texts keep
    // exactly the outline they always had.
    const auto count = qsizetype(outlines.size());
    for (qsizetype step = 1; step < count; step *= 2) {
        const qsizetype pairs = (count - step + 2 * step - 1) / (2 * step);
        Svg::forEachIndex(pairs, [&, step](qsizetype pair) {
            const auto i = std::size_t(pair * 2 * step);
            outlines[i].unite(outlines[i + std::size_t(step)]);
        });
    }
    if (outlines.empty()) {
        m_path = QPainterPath();
        m_path.setFillRule(Qt::WindingFill);
    } else {
        m_path = outlines.front().whole();
    }
    m_boundingRect = m_path.boundingRect();
    emit dataChanged();
}

TextCost TextCost::of(QStringView text)
{
    TextCost cost;
    cost.characters = text.size();
    // The blanks the writer keeps: below U+0020 XML holds only the tab and the line breaks.
    const auto blank = [](QChar c) {
        return c.isSpace() && (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r');
    };
    cost.drawn = text.size() - std::count_if(text.begin(), text.end(), blank);
    return cost;
}

TextCost TextCost::ofSymbols(const QList<SymbolPtr> &symbols, const ImageData *except)
{
    TextCost cost;
    for (const SymbolPtr &symbol : symbols) {
        const auto *text
                = qobject_cast<const TextImageData *>(symbol ? symbol->imageData() : nullptr);
        if (text && text != except)
            cost += of(text->text());
    }
    return cost;
}

TextCost TextCost::ofProject(const Project &project, const ImageData *except)
{
    return ofSymbols(project.symbols(), except);
}

TextCost TextCost::fileLimit(qint64 fileBytes)
{
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    return {std::max<qsizetype>(MaxDrawnCharacters, bytes),
            std::max<qsizetype>(MaxCharacters, bytes)};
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
