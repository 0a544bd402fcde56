// The handlers that turn drawable elements into outlines and pictures, and the filing of
// outlines into colour path groups.

#include "svgparser.h"

#include "svgpathparser.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

using Handler = void (SvgParser::*)(const QDomElement &, const SvgProperties &);

} // namespace

void SvgParser::processSpecificElement(const QDomElement &element, const SvgProperties &state)
{
    static const QHash<QString, Handler> processors = {
            {u"line"_s, &SvgParser::parseLine},         {u"rect"_s, &SvgParser::parseRect},
            {u"ellipse"_s, &SvgParser::parseEllipse},   {u"circle"_s, &SvgParser::parseCircle},
            {u"path"_s, &SvgParser::parsePath},         {u"polygon"_s, &SvgParser::parsePolygon},
            {u"polyline"_s, &SvgParser::parsePolyline}, {u"text"_s, &SvgParser::parseText},
            {u"image"_s, &SvgParser::parseImage},
    };
    const auto it = processors.constFind(element.tagName());
    if (it != processors.cend())
        (this->*it.value())(element, state);
}

void SvgParser::addPainterPath(const QPainterPath &path, const SvgProperties &state)
{
    const QPainterPath mapped = state.transform().map(path);
    const QColor transparent(Qt::transparent);
    const QPen pen = state.pen();
    if (pen.color() != transparent)
        groups[getOrCreateGroupIndex(pen.color(), Svg::PathStyle::Stroke)].append(
                PathElement(mapped, pen));
    const QBrush brush = state.brush();
    if (brush.color() != transparent)
        groups[getOrCreateGroupIndex(brush.color(), Svg::PathStyle::Fill)].append(
                PathElement(mapped, brush, state.fillRule()));
}

int SvgParser::getOrCreateGroupIndex(const QColor &color, Svg::PathStyle style)
{
    for (qsizetype i = groups.size() - 1; i >= 0; --i) {
        if (groups.at(i).style() == style && groups.at(i).color() == color)
            return int(i);
    }
    groups.append(ColorPathGroup(color, style));
    return int(groups.size() - 1);
}

double SvgParser::lengthAttribute(const QDomElement &element, const QString &name) const
{
    return unitConvert(element.attribute(name, u"0"_s));
}

QList<QPointF> SvgParser::parsePointsString(const QString &text) const
{
    static const QRegularExpression pointsRegex(u"\\s*,\\s*|\\s+"_s);
    const QStringList parts = text.split(pointsRegex, Qt::SkipEmptyParts);
    QList<QPointF> points;
    if (parts.size() % 2 != 0)
        return points;
    points.reserve(parts.size() / 2);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        points.append(QPointF(unitConvert(parts.at(i)), unitConvert(parts.at(i + 1))));
    return points;
}

void SvgParser::parseLine(const QDomElement &element, const SvgProperties &state)
{
    QPainterPath path;
    path.moveTo(lengthAttribute(element, u"x1"_s), lengthAttribute(element, u"y1"_s));
    path.lineTo(lengthAttribute(element, u"x2"_s), lengthAttribute(element, u"y2"_s));
    addPainterPath(path, state);
}

void SvgParser::parseRect(const QDomElement &element, const SvgProperties &state)
{
    const double x = lengthAttribute(element, u"x"_s);
    const double y = lengthAttribute(element, u"y"_s);
    const double width = lengthAttribute(element, u"width"_s);
    const double height = lengthAttribute(element, u"height"_s);
    double rx = lengthAttribute(element, u"rx"_s);
    double ry = lengthAttribute(element, u"ry"_s);
    const bool hasRx = element.hasAttribute(u"rx"_s);
    const bool hasRy = element.hasAttribute(u"ry"_s);
    if (hasRx && !hasRy)
        ry = rx;
    else if (hasRy && !hasRx)
        rx = ry;
    rx = std::min(width / 2, rx);
    ry = std::min(height / 2, ry);

    QPainterPath path;
    if (rx <= 0 && ry <= 0)
        path.addRect(x, y, width, height);
    else
        path.addRoundedRect(x, y, width, height, rx, ry, Qt::AbsoluteSize);
    addPainterPath(path, state);
}

void SvgParser::parseCircle(const QDomElement &element, const SvgProperties &state)
{
    const double cx = lengthAttribute(element, u"cx"_s);
    const double cy = lengthAttribute(element, u"cy"_s);
    const QString radius = element.attribute(u"r"_s, u"0"_s);
    if (radius.isEmpty())
        return;
    const double r = unitConvert(radius);
    if (!(r > 0))
        return;
    QPainterPath path;
    path.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
    addPainterPath(path, state);
}

void SvgParser::parseEllipse(const QDomElement &element, const SvgProperties &state)
{
    const double cx = lengthAttribute(element, u"cx"_s);
    const double cy = lengthAttribute(element, u"cy"_s);
    const double rx = lengthAttribute(element, u"rx"_s);
    const QString ryText = element.attribute(u"ry"_s, u"0"_s);
    if (ryText.isEmpty())
        return;
    const double ry = unitConvert(ryText);
    if (!(rx > 0) || !(ry > 0))
        return;
    QPainterPath path;
    path.addEllipse(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
    addPainterPath(path, state);
}

void SvgParser::parsePolygon(const QDomElement &element, const SvgProperties &state)
{
    const QString text = element.attribute(u"points"_s);
    if (text.isEmpty())
        return;
    const QList<QPointF> points = parsePointsString(text);
    if (points.size() < 3)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    addPainterPath(path, state);
}

void SvgParser::parsePolyline(const QDomElement &element, const SvgProperties &state)
{
    const QString text = element.attribute(u"points"_s);
    if (text.isEmpty())
        return;
    const QList<QPointF> points = parsePointsString(text);
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    addPainterPath(path, state);
}

void SvgParser::parsePath(const QDomElement &element, const SvgProperties &state)
{
    const QString d = element.attribute(u"d"_s);
    if (d.isEmpty())
        return;
    try {
        SvgPathParser parser([this](QStringView text) { return unitConvert(text); });
        const QPainterPath path = parser.parse(d);
        if (path.isEmpty())
            return;
        addPainterPath(path, state);
    } catch (const std::exception &error) {
        qWarning() << "Path parsing failed:" << error.what();
    }
}

void SvgParser::parseText(const QDomElement &element, const SvgProperties &state)
{
    QString xml;
    QTextStream stream(&xml);
    element.save(stream, 0);
    stream.flush();

    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QPointF position;
    parseTextStream(reader, state, position, 0);
}

void SvgParser::parseTextStream(QXmlStreamReader &reader, SvgProperties state, QPointF &position,
                                int depth)
{
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            QDomElement copy = document.createElement(name);
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QStringView qualified = attribute.qualifiedName();
                const qsizetype colon = qualified.indexOf(u':');
                copy.setAttribute(colon < 0 ? qualified.toString()
                                            : qualified.sliced(colon + 1).toString(),
                                  attribute.value().toString());
            }
            if (name == u"text")
                copy.removeAttribute(u"transform"_s);
            applyElementStyles(copy);
            SvgProperties inner = state;
            inner.override(copy);
            const QString missing = inner.missingFont();
            if (!missing.isEmpty() && !missingFonts.contains(missing))
                missingFonts.append(missing);

            const QString x = copy.attribute(u"x"_s);
            const QString y = copy.attribute(u"y"_s);
            if (!x.isEmpty())
                position.setX(unitConvert(x));
            if (!y.isEmpty())
                position.setY(unitConvert(y));
            position += QPointF(unitConvert(copy.attribute(u"dx"_s)),
                                unitConvert(copy.attribute(u"dy"_s)));
            if (depth < MaxElementDepth) {
                parseTextStream(reader, inner, position, depth + 1);
            } else {
                reader.skipCurrentElement();
            }
            break;
        }
        case QXmlStreamReader::Characters: {
            const QString text = reader.text().toString();
            QPainterPath path;
            path.addText(position, state.font(), text);
            addPainterPath(path, state);
            // The next run continues the line where this one's glyphs end.
            if (!path.isEmpty())
                position.rx() += QFontMetricsF(state.font()).horizontalAdvance(text);
            break;
        }
        case QXmlStreamReader::EndElement:
            return;
        default:
            break;
        }
    }
}

void SvgParser::parseImage(const QDomElement &element, const SvgProperties &state)
{
    // Only pictures inside the document are read; no reference makes the importer open a file
    // or a network address.
    const QString reference = element.attribute(u"xlink:href"_s);
    if (!reference.startsWith(u"data:image/"))
        return;
    const QStringList parts = reference.split(u',');
    if (parts.size() != 2 || !parts.first().contains(u"base64"))
        return;
    QImage image = QImage::fromData(QByteArray::fromBase64(parts.at(1).toUtf8()));
    if (image.isNull()) {
        qWarning() << "Failed to load embedded image";
        return;
    }
    // The form a picture takes on the raster paint engine, so items see the same pixels as
    // from a pixmap.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);

    const double x = lengthAttribute(element, u"x"_s);
    const double y = lengthAttribute(element, u"y"_s);
    const double width = lengthAttribute(element, u"width"_s);
    const double height = lengthAttribute(element, u"height"_s);
    QTransform transform = QTransform::fromTranslate(x, y) * state.transform();
    if (width > 0 && height > 0)
        transform
                = QTransform::fromScale(width / image.width(), height / image.height()) * transform;
    images.append(SvgImageElement{image, transform});
}
