#include "svgproperties.h"

#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Colour components are cut to integers; anything outside 0 to 255 is no colour at all.
QColor colorFromComponents(const QRegularExpressionMatch &match)
{
    int components[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const double value = Svg::toDouble(match.capturedView(i + 1));
        if (!(value >= 0 && value < 256))
            return QColor();
        components[i] = int(value);
    }
    return QColor::fromRgb(components[0], components[1], components[2]);
}

// The pattern "#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6,8})" somewhere in the text: a "#" with at least
// three hexadecimal digits after it.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool hasHexColor(QStringView text)
{
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at + 1)) {
        qsizetype digits = 0;
        while (digits < 3 && at + 1 + digits < text.size() && isHexDigit(text.at(at + 1 + digits)))
            ++digits;
        if (digits == 3)
            return true;
    }
    return false;
}

int weightFromText(const QString &text)
{
    static const QHash<QString, int> weights = {
            {u"thin"_s, 300},       {u"w1"_s, 300},        {u"extralight"_s, 300},
            {u"ultralight"_s, 300}, {u"w2"_s, 300},        {u"light"_s, 300},
            {u"w3"_s, 300},         {u"normal"_s, 400},    {u"w4"_s, 400},
            {u"medium"_s, 400},     {u"w5"_s, 400},        {u"semibold"_s, 600},
            {u"demibold"_s, 600},   {u"w6"_s, 600},        {u"bold"_s, 700},
            {u"w7"_s, 700},         {u"extrabold"_s, 900}, {u"ultrabold"_s, 900},
            {u"w8"_s, 900},         {u"black"_s, 900},     {u"heavy"_s, 900},
            {u"w9"_s, 900},
    };
    return weights.value(text, 400);
}

} // namespace

SvgProperties::SvgProperties(const QDomElement &root, double dpi, Svg::Unit unit,
                             const QTransform &rootTransform)
    : SvgProperties(SvgPresentation(), dpi, unit, rootTransform)
{
    override(root);
}

SvgProperties::SvgProperties(const SvgPresentation &root, double dpi, Svg::Unit unit,
                             const QTransform &rootTransform)
    : m_transform(QTransform::fromScale(25.4 / dpi, 25.4 / dpi) * rootTransform)
    , m_unit(unit)
    , m_dpi(dpi)
    , m_brush(QColor(Qt::black), Qt::SolidPattern)
    // Made as it is meant, not changed from the default pen step by step: every drawing, and
    // every item of a project, starts from it. A pen is never cosmetic unless made so.
    , m_pen(QBrush(QColor(Qt::transparent)), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)
{
    override(root);
}

bool SvgPresentation::take(QStringView name, QStringView value)
{
    // Most attributes an element carries are none of these; the first letter rules them out.
    if (name.isEmpty())
        return false;
    QStringView *target = nullptr;
    switch (name.front().unicode()) {
    case u'f':
        if (name == u"fill")
            target = &fill;
        else if (name == u"fill-rule")
            target = &fillRule;
        else if (name == u"fill-opacity")
            target = &fillOpacity;
        else if (name == u"font-family")
            target = &fontFamily;
        else if (name == u"font-weight")
            target = &fontWeight;
        else if (name == u"font-style")
            target = &fontStyle;
        else if (name == u"font-size")
            target = &fontSize;
        break;
    case u's':
        if (name == u"stroke")
            target = &stroke;
        else if (name == u"stroke-dasharray")
            target = &strokeDashArray;
        else if (name == u"stroke-dashoffset")
            target = &strokeDashOffset;
        break;
    case u't':
        if (name == u"transform")
            target = &transform;
        break;
    default:
        break;
    }
    if (!target)
        return false;
    *target = value;
    return true;
}

namespace {

// The attribute texts of a DOM element that a presentation refers to.
struct DomPresentation
{
    explicit DomPresentation(const QDomElement &element)
    {
        const QDomNamedNodeMap map = element.attributes();
        texts.reserve(map.length());
        for (int i = 0; i < map.length(); ++i) {
            const QDomAttr attribute = map.item(i).toAttr();
            texts.append(attribute.value());
            if (!attributes.take(attribute.name(), texts.last()))
                texts.removeLast();
        }
    }

    QStringList texts;
    SvgPresentation attributes;
};

// Passes a view to the readers that take text, without a copy.
QString raw(QStringView view)
{
    return QString::fromRawData(view.data(), view.size());
}

} // namespace

void SvgProperties::override(const QDomElement &element)
{
    const DomPresentation presentation(element);
    override(presentation.attributes);
}

void SvgProperties::override(const SvgPresentation &attributes)
{
    const QColor white(Qt::white);
    const QColor fill = getColorFromAttribute(raw(attributes.fill));
    if (fill.isValid())
        m_brush.setColor(fill == white ? QColor(Qt::transparent) : fill);
    const QColor stroke = getColorFromAttribute(raw(attributes.stroke));
    if (stroke.isValid())
        m_pen.setColor(stroke == white ? QColor(Qt::transparent) : stroke);

    if (attributes.fillRule.compare(u"evenodd", Qt::CaseInsensitive) == 0)
        m_fillRule = Qt::OddEvenFill;
    else if (attributes.fillRule.compare(u"nonzero", Qt::CaseInsensitive) == 0)
        m_fillRule = Qt::WindingFill;

    if (attributes.fillOpacity == u"0")
        m_brush.setColor(QColor(Qt::transparent));

    if (!attributes.strokeDashArray.isEmpty()) {
        QList<qreal> pattern = getDashPatternFromAttribute(attributes.strokeDashArray.toString());
        if (!pattern.isEmpty()) {
            for (qreal &entry : pattern)
                entry = unitConvert(entry, m_dpi, m_unit);
            m_pen.setDashPattern(pattern);
            m_pen.setStyle(Qt::CustomDashLine);
        }
    }

    if (!attributes.strokeDashOffset.isEmpty()) {
        const double offset
                = Svg::toDouble(attributes.strokeDashOffset) * 25.4 / m_dpi / m_pen.widthF();
        if (offset != 0 && !m_pen.dashPattern().isEmpty())
            m_pen.setDashOffset(unitConvert(offset, m_dpi, m_unit));
    }

    if (!attributes.transform.isEmpty())
        m_transform
                = getTransformFromAttribute(raw(attributes.transform), m_dpi, m_unit) * m_transform;

    fontOverride(attributes);
}

void SvgProperties::fontOverride(const QDomElement &element)
{
    const DomPresentation presentation(element);
    fontOverride(presentation.attributes);
}

void SvgProperties::fontOverride(const SvgPresentation &attributes)
{
    // Elements without any font attribute are the rule; they change nothing.
    if (attributes.fontFamily.isEmpty() && attributes.fontWeight.isEmpty()
        && attributes.fontStyle.isEmpty() && attributes.fontSize.isEmpty())
        return;

    static const QRegularExpression quoted(u"'(.+)'"_s);
    static const QRegularExpression letter(u"[a-zA-Z]"_s);

    QString familyText = attributes.fontFamily.toString();
    familyText.replace(quoted, u"\\1"_s);
    QString family;
    QStringList kept;
    // The empty text finds nothing; skipping it spares every element a font database query.
    if (!familyText.isEmpty()) {
        for (const QString &candidate : familyText.split(u", "_s)) {
            if (QFontDatabase::hasFamily(candidate)) {
                family = candidate;
                break;
            }
            kept = candidate.split(u'-');
            family = fetchFontNameWithRegExp(kept.first());
            if (!family.isEmpty())
                break;
        }
        if (!family.isEmpty())
            m_font.setFamily(family);
        else
            m_missingFont = familyText;
    }

    // A weight written into a PostScript-style name (NotoSansJP-Bold) counts; a "font-weight"
    // attribute only resets the weight to normal.
    const bool namedWeight = kept.size() >= 2;
    const QString weightText
            = namedWeight ? kept.at(1).toLower().remove(u' ') : attributes.fontWeight.toString();
    if (!weightText.isEmpty())
        m_font.setWeight(QFont::Weight(namedWeight ? weightFromText(weightText) : 400));

    const QString style = attributes.fontStyle.toString().toLower();
    if (style == u"normal")
        m_font.setStyle(QFont::StyleNormal);
    else if (style == u"italic")
        m_font.setStyle(QFont::StyleItalic);
    else if (style == u"oblique")
        m_font.setStyle(QFont::StyleOblique);

    const QString sizeText = attributes.fontSize.toString();
    if (!sizeText.isEmpty()) {
        const qsizetype unitStart = sizeText.indexOf(letter);
        const QStringView number
                = unitStart < 0 ? QStringView(sizeText) : QStringView(sizeText).left(unitStart);
        const double size = unitConvert(Svg::toDouble(number), m_dpi, m_unit);
        // Qt refuses sizes of zero and below; absurd sizes are refused here.
        constexpr double MaxFontSize = 100000;
        if (size > 0 && size < MaxFontSize) {
            if (unitStart >= 0 && QStringView(sizeText).sliced(unitStart) == u"pt")
                m_font.setPointSizeF(size);
            else if (int(size) > 0)
                m_font.setPixelSize(int(size));
        }
    }
}

QColor SvgProperties::getColorFromAttribute(const QString &text)
{
    static const QRegularExpression rgb(
            u"rgb\\(\\s*([0-9.]+)[,\\s]*([0-9.]+)[,\\s]*([0-9.]+)\\s*\\)"_s);
    static const QRegularExpression rgba(
            u"rgba\\(\\s*([0-9.]+)[,\\s]*([0-9.]+)[,\\s]*([0-9.]+)[,\\s]*.+\\)"_s);
    static const QRegularExpression url(u"url\\(.*\\)$"_s);

    if (text.isEmpty())
        return QColor();
    // What the steps below make of it, told at once: every outline of a drawing has a fill or a
    // stroke of "none".
    if (text == u"none")
        return QColor(Qt::transparent);
    // The first three patterns need a parenthesis; the usual "#rrggbb" and names have none.
    if (text.contains(u'(')) {
        QRegularExpressionMatch match = rgb.match(text);
        if (match.hasMatch())
            return colorFromComponents(match);
        match = rgba.match(text);
        if (match.hasMatch())
            return colorFromComponents(match);
        if (url.match(text).hasMatch())
            return QColor(Qt::black);
    }
    if (hasHexColor(text))
        return QColor::fromString(text);
    if (text.contains(u"none"))
        return QColor(Qt::transparent);
    const QColor named = QColor::fromString(text);
    return named.isValid() ? named : QColor(Qt::black);
}

QList<qreal> SvgProperties::getDashPatternFromAttribute(QString text) const
{
    static const QRegularExpression separators(u"[\\s,]+"_s);
    if (text.isEmpty() || text == u"0" || text == u"none")
        return {};
    text.replace(separators, u","_s);
    QList<qreal> pattern;
    double sum = 0;
    for (QStringView part : QStringView(text).split(u',')) {
        pattern.append(Svg::toDouble(part) * 25.4 / m_dpi);
        sum += pattern.last();
    }
    if (sum == 0)
        return {};
    if (pattern.size() % 2 != 0)
        pattern.append(QList<qreal>(pattern));
    return pattern;
}

double SvgProperties::getDashOffsetFromAttribute(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    return Svg::toDouble(text) * 25.4 / m_dpi / m_pen.widthF();
}

QString SvgProperties::fetchFontNameWithRegExp(QString name)
{
    if (name.isEmpty())
        return QString();
    name.remove(u"ITCTT"_s);
    if (name.size() > MaxFontNameLength)
        return QString();
    for (const QString &family : QFontDatabase::families()) {
        if (fontNameResembles(name, family))
            return family;
    }
    return QString();
}

bool SvgProperties::fontNameResembles(QStringView name, QStringView family)
{
    // The parts are literal texts with anything between them, so taking the earliest place of
    // each part after the one before never misses a match, and no backtracking is needed.
    const auto isCapital = [](QChar c) {
        return c >= u'A' && c <= u'Z';
    };
    qsizetype from = 0;
    qsizetype start = 0;
    while (start < name.size()) {
        qsizetype end = start + 1;
        while (end < name.size() && !isCapital(name.at(end)))
            ++end;
        const qsizetype at = family.indexOf(name.sliced(start, end - start), from);
        if (at < 0)
            return false;
        from = at + (end - start);
        start = end;
    }
    return true;
}
