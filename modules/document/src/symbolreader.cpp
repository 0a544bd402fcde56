// Reading one item of a project file: its laser settings and its artwork.

#include "laserparameter.h"
#include "projecttext_p.h"
#include "rasterimagedata.h"
#include "symbol.h"
#include "symbolreader_p.h"
#include "textimagedata.h"
#include "vectorimagedata.h"

#include <svg/svgparser.h>
#include <svg/svgtypes.h>

#include <QDebug>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

// Font sizes beyond this are not laid out: glyph outlines of such a size take the text
// engine far beyond anything a work area can show.
constexpr int MaxFontPixelSize = 10000;

// An outlined element with the attribute functions of a DOM element.
struct OutlinedElement
{
    const ProjectOutline &outline;
    const ProjectOutline::Element &element;

    QString attribute(const QString &name, const QString &fallback = QString()) const
    {
        return outline.attribute(element, name, fallback);
    }
    bool hasAttribute(const QString &name) const { return outline.hasAttribute(element, name); }
};

// An attribute's text for reading a value from it: a DOM element's copy, or for an outlined
// element a view of the outline, which spares every number and setting of an item a copy.
QString attributeText(const QDomElement &element, const QString &name, const QString &fallback)
{
    return element.attribute(name, fallback);
}

QStringView attributeText(const OutlinedElement &element, const QString &name,
                          const QString &fallback)
{
    return element.outline.attributeView(element.element, name, fallback);
}

// For the readers that take a QString: the text as one, without a copy. It must outlive the
// call it is passed to.
QString raw(QStringView text)
{
    return QString::fromRawData(text.data(), text.size());
}

// A decimal int; anything else, an out-of-range number included, gives 0.
template<class Element>
int intAttribute(const Element &element, const QString &name, const QString &fallback)
{
    bool ok = false;
    const int value = Svg::toInt(attributeText(element, name, fallback), &ok);
    return ok ? value : 0;
}

// A real number; anything else gives 0, the text "nan" too (the number reader takes it).
template<class Element>
double doubleAttribute(const Element &element, const QString &name, const QString &fallback)
{
    bool ok = false;
    const double value = Svg::toDouble(attributeText(element, name, fallback), &ok);
    return ok && !std::isnan(value) ? value : 0.0;
}

const QRegularExpression &lineBreak()
{
    static const QRegularExpression reg(QStringLiteral("\r\n|\n|\r"));
    return reg;
}

ImageData *readText(const QDomElement &g)
{
    const QDomNode first = g.firstChild();
    if (!first.isElement() || first.toElement().tagName() != QLatin1String("text"))
        return nullptr;
    const QDomElement text = first.toElement();

    // Files of earlier versions write no "tspan" for an empty line, and there an empty "tspan"
    // (a line of blanks, which the DOM drops) adds no line before the first text: such files
    // keep reading so. A text marked as keeping its empty lines has a "tspan" for every line.
    const bool emptyLines
            = intAttribute(text, QString(TextImageData::EmptyLinesAttribute), QStringLiteral("0"))
              != 0;
    QString content;
    bool hasTspan = false;
    for (QDomNode child = text.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.toElement().tagName() != QLatin1String("tspan"))
            continue;
        if (!content.isEmpty() || (emptyLines && hasTspan))
            content += QLatin1Char('\n');
        hasTspan = true;
        content += child.toElement().text();
    }
    if (!hasTspan)
        content = text.text().split(lineBreak()).join(QLatin1Char('\n'));

    TextLayout layout;
    QFont font;
    font.setFamily(text.attribute(QStringLiteral("font-family")));
    font.setStyleName(text.attribute(QStringLiteral("font-style")));
    const int size = intAttribute(text, QStringLiteral("font-size"), QStringLiteral("0"));
    if (size > MaxFontPixelSize)
        qDebug().noquote() << "Text font size out of range, default size used:" << size;
    else if (size > 0)
        font.setPixelSize(size);
    layout.font = font;
    layout.lineHeight = doubleAttribute(text, QStringLiteral("line-height"), QStringLiteral("1.2"));

    const QString align = text.attribute(QStringLiteral("text-align"), QStringLiteral("left"))
                                  .trimmed()
                                  .toLower();
    if (align == QLatin1String("center"))
        layout.alignment = Qt::AlignCenter;
    else if (align == QLatin1String("right"))
        layout.alignment = Qt::AlignRight;
    else
        layout.alignment = Qt::AlignLeft;

    const QString none = QStringLiteral("none");
    const bool fill = text.attribute(QStringLiteral("fill"), none) != none;
    const bool stroke = text.attribute(QStringLiteral("stroke"), none) != none;
    ProcessType type = ProcessType::Fill;
    if (fill && stroke)
        type = ProcessType::FillAndStroke;
    else if (stroke)
        type = ProcessType::Stroke;
    return new TextImageData(content, layout, type);
}

// What an import drew, the importer gone: its document tree takes as much as the outlines of a
// drawing of many elements, and need not be held while they are united.
QList<ColorPathGroup> drawnGroups(std::unique_ptr<SvgParser> parser)
{
    QList<ColorPathGroup> groups = std::move(parser->colorPathGroups);
    parser.reset();
    return groups;
}

ImageData *readVector(const QList<ColorPathGroup> &groups, bool fill)
{
    // A group without outlines (whitespace text, say) is no artwork.
    for (const ColorPathGroup &group : groups) {
        const QList<QPainterPath> paths = group.toPainterPaths();
        if (paths.isEmpty())
            continue;
        if (fill)
            return new VectorFillImageData(paths, group.color());
        return new VectorStrokeImageData(paths, group.color());
    }
    return nullptr;
}

ImageData *readRaster(const SvgParser &parser)
{
    for (const SvgImageElement &image : parser.images) {
        if (!image.image.isNull())
            return new RasterImageData(image.image);
        break;
    }
    return nullptr;
}

// The artwork element read by the SVG importer, from the DOM or from its text.
std::unique_ptr<SvgParser> importArtwork(const QDomElement &g, QByteArrayView text, Svg::Unit unit,
                                         SvgImportBudget &budget)
{
    if (text.isNull())
        return std::make_unique<SvgParser>(g, unit, budget);
    return std::make_unique<SvgParser>(text, unit, budget);
}

// A new item of artwork with the identifier, name and laser settings of element.
template<class Element>
SymbolPtr withSettings(const Element &element, ImageData *artwork)
{
    // The settings are made whole before the item announces them: nobody listens yet.
    const auto *text = qobject_cast<const TextImageData *>(artwork);
    Hatch hatch(raw(attributeText(element, QStringLiteral("hatch"), QStringLiteral("H0.5"))));
    if (element.hasAttribute(QStringLiteral("y-pitch")))
        hatch.setPitch(doubleAttribute(element, QStringLiteral("y-pitch"), QString()));
    auto *settings = new LaserParameter;
    settings->setValues(
            intAttribute(element, QStringLiteral("headSpeed"), QStringLiteral("0")),
            intAttribute(element, QStringLiteral("laserPower"), QStringLiteral("0")),
            intAttribute(element, QStringLiteral("times"), QStringLiteral("0")),
            intAttribute(element, QStringLiteral("rasterDpi"), QStringLiteral("0")), hatch,
            Blow(raw(attributeText(element, QStringLiteral("blower"), QStringLiteral("High")))),
            intAttribute(element, QStringLiteral("enable"), QStringLiteral("1")) != 0);
    return SymbolPtr::create(artwork, settings,
                             text ? text->singleLineText()
                                  : element.attribute(QStringLiteral("name")),
                             element.attribute(QStringLiteral("id")));
}

} // namespace

SymbolPtr Symbol::fromElement(const QDomElement &element)
{
    return fromElement(element, QByteArrayView());
}

SymbolPtr Symbol::fromElement(const QDomElement &element, QByteArrayView artworkText)
{
    // An item read alone has the limits of a whole file to itself.
    SvgImportBudget budget;
    return fromElement(element, artworkText, budget);
}

SymbolPtr Symbol::fromElement(const QDomElement &element, QByteArrayView artworkText,
                              SvgImportBudget &budget)
{
    const QString type = element.attribute(QStringLiteral("imagedata-type"));
    const QDomNode first = element.firstChild();
    if (!first.isElement() || first.toElement().tagName() != QLatin1String("g"))
        return {};
    const QDomElement g = first.toElement();

    ImageData *artwork = nullptr;
    if (type == QLatin1String("vectorFill"))
        artwork = readVector(drawnGroups(importArtwork(g, artworkText, Svg::Unit::Mm, budget)),
                             true);
    else if (type == QLatin1String("vectorStroke"))
        artwork = readVector(drawnGroups(importArtwork(g, artworkText, Svg::Unit::Mm, budget)),
                             false);
    else if (type == QLatin1String("raster"))
        artwork = readRaster(*importArtwork(g, artworkText, Svg::Unit::Px, budget));
    else if (type == QLatin1String("text"))
        artwork = readText(g);
    if (!artwork)
        return {};

    return withSettings(element, artwork);
}

SymbolPtr readOutlinedItem(const ProjectOutline &outline, const ProjectOutline::Item &item,
                           SvgImportBudget &budget)
{
    if (!item.groupFirst)
        return {};
    const OutlinedElement element{outline, item.element};
    const QStringView type = outline.attributeView(item.element, u"imagedata-type");
    ImageData *artwork = nullptr;
    if (!item.artwork.isNull()) {
        if (type == u"vectorFill")
            artwork = readVector(
                    drawnGroups(std::make_unique<SvgParser>(item.artwork, Svg::Unit::Mm, budget)),
                    true);
        else if (type == u"vectorStroke")
            artwork = readVector(
                    drawnGroups(std::make_unique<SvgParser>(item.artwork, Svg::Unit::Mm, budget)),
                    false);
        else if (type == u"raster")
            artwork = readRaster(SvgParser(item.artwork, Svg::Unit::Px, budget));
    }
    if (!artwork)
        return {};
    return withSettings(element, artwork);
}
