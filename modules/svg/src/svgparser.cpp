#include "svgparser.h"

#include <QDebug>
#include <QDomNodeList>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Marks a group that stands for an expanded use, with the id it referred to, so that a use
// inside the cloned content that leads back to the same id is recognised as a cycle.
const QString UseReferenceAttribute = u"hc-use-reference"_s;

// Where the generator comment is looked for: the first bytes of the serialisation.
constexpr qsizetype GeneratorSearchBytes = 500;

Svg::Unit unitFromText(QStringView text, Svg::Unit fallback)
{
    static const QHash<QString, Svg::Unit> unitMap = {
            {u"mm"_s, Svg::Unit::Mm},     {u"cm"_s, Svg::Unit::Cm},     {u"in"_s, Svg::Unit::In},
            {u"px"_s, Svg::Unit::Px},     {u"pt"_s, Svg::Unit::Pt},     {u"pc"_s, Svg::Unit::Pc},
            {u"%"_s, Svg::Unit::Percent}, {QString(), Svg::Unit::None},
    };
    if (text.isEmpty())
        return fallback;
    const auto it = unitMap.constFind(text.toString());
    return it == unitMap.cend() ? fallback : it.value();
}

bool isPlainNumberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'.' || u == u'e' || u == u'-' || u == u'+';
}

// The serialisation of a document only as far as its first bytes need. Subtrees that start
// after the first nodes (each node writes at least one character before the next starts) are
// taken out while the document is written and put back afterwards.
QByteArray serialisationStart(QDomDocument &document, qsizetype bytes)
{
    const qsizetype keptNodes = bytes + 16;
    QDomNode node = document.firstChild();
    qsizetype count = 0;
    QDomNode last;
    while (!node.isNull() && count < keptNodes) {
        last = node;
        ++count;
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull())
            node = node.parentNode();
        if (!node.isNull())
            node = node.nextSibling();
    }
    if (node.isNull())
        return document.toByteArray(1).left(bytes);

    // Cut after `last`: its children, and the later siblings of it and of its ancestors.
    std::vector<std::pair<QDomNode, std::vector<QDomNode>>> removed;
    const auto cutAfter = [&](QDomNode parent, QDomNode from) {
        std::vector<QDomNode> nodes;
        for (QDomNode n = from; !n.isNull();) {
            const QDomNode next = n.nextSibling();
            nodes.push_back(parent.removeChild(n));
            n = next;
        }
        if (!nodes.empty())
            removed.emplace_back(parent, std::move(nodes));
    };
    cutAfter(last, last.firstChild());
    for (QDomNode n = last; !n.parentNode().isNull(); n = n.parentNode())
        cutAfter(n.parentNode(), n.nextSibling());

    const QByteArray start = document.toByteArray(1).left(bytes);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        for (QDomNode &n : it->second)
            it->first.appendChild(n);
    }
    return start;
}

} // namespace

const QStringList SvgParser::VisibleNodeTags = {
        u"svg"_s,      u"line"_s, u"rect"_s,  u"ellipse"_s, u"circle"_s, u"path"_s,   u"polygon"_s,
        u"polyline"_s, u"text"_s, u"image"_s, u"g"_s,       u"a"_s,      u"switch"_s,
};

SvgParser::SvgParser(const QByteArray &data)
{
    if (!document.setContent(data))
        fail(u"Invalid SVG content"_s);
    root = document.documentElement();
    if (root.tagName() != u"svg")
        fail(u"Root element is not <svg>"_s);
    parseDocument();
}

SvgParser::SvgParser(const QDomElement &element, Svg::Unit unit)
    : rootUnit(unit)
{
    document.setContent(QByteArray("<svg></svg>"));
    root = document.documentElement();
    root.appendChild(element);
    parseDocument();
}

std::unique_ptr<SvgParser> SvgParser::load(const QString &path)
{
    QFile file(path);
    QByteArray data("<svg></svg>");
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        data = file.readAll();
    try {
        return std::make_unique<SvgParser>(data);
    } catch (const std::runtime_error &) {
        return std::make_unique<SvgParser>(QByteArray("<svg></svg>"));
    }
}

bool SvgParser::saveAsSvg(const QString &path) const
{
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    QRectF bounds;
    for (const ColorPathGroup &group : groups)
        bounds = bounds | group.boundingRect();

    QString svg
            = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1mm\" height=\"%2mm\" "
              u"viewBox=\"0 0 %1 %2\">\n"_s.arg(number(bounds.right()), number(bounds.bottom()));
    for (const ColorPathGroup &group : groups) {
        for (const PathElement &element : group.elements()) {
            const QPainterPath outline = element.painterPath();
            QString d;
            for (int i = 0; i < outline.elementCount(); ++i) {
                const QPainterPath::Element e = outline.elementAt(i);
                if (e.isMoveTo())
                    d += u'M';
                else if (e.isLineTo())
                    d += u'L';
                else if (e.isCurveTo())
                    d += u'C';
                d += number(e.x) + u' ' + number(e.y) + u' ';
            }
            const bool stroke = element.style() == Svg::PathStyle::Stroke;
            svg += u"<path d=\"%1\" "_s.arg(d.trimmed());
            if (stroke) {
                svg += u"fill=\"none\" stroke=\"%1\"/>\n"_s.arg(element.color().name());
            } else {
                svg += u"fill=\"%1\" fill-rule=\"%2\" stroke=\"none\"/>\n"_s.arg(
                        element.color().name(),
                        element.fillRule() == Qt::OddEvenFill ? u"evenodd"_s : u"nonzero"_s);
            }
        }
    }
    svg += u"</svg>\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(svg.toUtf8());
    return file.commit();
}

void SvgParser::fail(const QString &message)
{
    errors.append(message);
    throw std::runtime_error(message.toStdString());
}

void SvgParser::parseDocument()
{
    detectGenerator();
    setDpiByGenerator();
    detectRootUnit();
    adjustViewBox();
    parseInlineStyles();
    collectSymbols();
    expandUseElements();
    const SvgProperties rootState(root, dpi, rootUnit, rootTransform);
    parseElement(root, rootState, 0);
}

void SvgParser::detectGenerator()
{
    static const std::pair<QByteArray, Generator> words[] = {
            {"Inkscape", Generator::Inkscape},
            {"Illustrator", Generator::Illustrator},
            {"Intaglio", Generator::Intaglio},
            {"CorelDraw", Generator::CorelDraw},
            {"Qt", Generator::Qt},
            {"Visio", Generator::Visio},
            {"TolvarDxfToSvg", Generator::DxfToSvg},
    };
    const QByteArray start = serialisationStart(document, GeneratorSearchBytes);
    for (const auto &[word, found] : words) {
        if (start.contains(word)) {
            generator = found;
            break;
        }
    }
    if (root.hasAttribute(u"inkscape:version"_s))
        generator = Generator::Inkscape;
}

bool SvgParser::isInkscapeVersion092OrLater() const
{
    static const QRegularExpression reVersion(u"(\\d+)\\.(\\d+)(?:\\.(\\d+))?"_s);
    if (generator != Generator::Inkscape)
        return false;
    const QRegularExpressionMatch match
            = reVersion.match(root.attribute(u"inkscape:version"_s).trimmed());
    if (!match.hasMatch())
        return false;
    if (match.capturedView(1).toInt() > 0)
        return true;
    return match.capturedView(2).toInt() > 91;
}

void SvgParser::setDpiByGenerator()
{
    switch (generator) {
    case Generator::Inkscape:
        dpi = isInkscapeVersion092OrLater() ? 96 : 90;
        break;
    case Generator::Qt:
        dpi = 90;
        break;
    case Generator::CorelDraw:
        dpi = 96;
        break;
    case Generator::DxfToSvg:
        dpi = 25.4;
        break;
    default:
        dpi = 72;
        break;
    }
}

std::pair<double, Svg::Unit> SvgParser::parseValueAndUnit(QStringView text) const
{
    static const QRegularExpression unitRegex(u"([0-9.e\\-\\+\\s]+)([a-zA-Z%]*)"_s);
    if (text.isEmpty())
        return {0, Svg::Unit::None};
    // A plain number (the path data's every number) is what the pattern would take whole with
    // no unit; it needs no pattern.
    if (std::all_of(text.begin(), text.end(), isPlainNumberCharacter))
        return {Svg::toDouble(text), rootUnit};
    const QString owned = text.toString();
    const QRegularExpressionMatch match = unitRegex.match(owned);
    if (!match.hasMatch())
        return {0, Svg::Unit::None};
    return {Svg::toDouble(match.capturedView(1).trimmed()),
            unitFromText(match.capturedView(2), rootUnit)};
}

double SvgParser::unitConvert(QStringView text) const
{
    if (text.isEmpty())
        return 0;
    const auto [value, unit] = parseValueAndUnit(text);
    switch (unit) {
    case Svg::Unit::Pt:
        return value * dpi / 72;
    case Svg::Unit::Pc:
        return value * 15;
    case Svg::Unit::Cm:
        return value * dpi / 2.54;
    case Svg::Unit::Mm:
        return value * dpi / 25.4;
    case Svg::Unit::In:
        return value * dpi;
    default:
        return value;
    }
}

void SvgParser::detectRootUnit()
{
    const Svg::Unit widthUnit = parseValueAndUnit(root.attribute(u"width"_s)).second;
    const Svg::Unit heightUnit = parseValueAndUnit(root.attribute(u"height"_s)).second;
    if (widthUnit != Svg::Unit::None)
        rootUnit = widthUnit;
    else if (heightUnit != Svg::Unit::None)
        rootUnit = heightUnit;
}

void SvgParser::adjustViewBox()
{
    static const QRegularExpression reSplit(u"[,\\s]+"_s);
    const QString widthText = root.attribute(u"width"_s);
    const QString heightText = root.attribute(u"height"_s);
    if (widthText.isEmpty() || heightText.isEmpty() || widthText.contains(u'%')
        || heightText.contains(u'%'))
        return;
    const double width = unitConvert(widthText);
    const double height = unitConvert(heightText);
    if (!(width > 0 && height > 0) || !root.hasAttribute(u"viewBox"_s))
        return;
    const QStringList parts
            = root.attribute(u"viewBox"_s).trimmed().split(reSplit, Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return;
    const double minX = unitConvert(parts.at(0));
    const double minY = unitConvert(parts.at(1));
    const double boxWidth = unitConvert(parts.at(2));
    const double boxHeight = unitConvert(parts.at(3));
    if (!(boxWidth > 0 && boxHeight > 0))
        return;
    double sx = width / boxWidth;
    double sy = height / boxHeight;
    if (root.attribute(u"preserveAspectRatio"_s) != u"none")
        sx = sy = std::min(sx, sy);
    rootTransform = QTransform::fromTranslate(-minX * 25.4 / dpi, -minY * 25.4 / dpi)
                    * QTransform::fromScale(sx, sy);
}

void SvgParser::parseInlineStyles()
{
    const QDomNodeList styles = root.elementsByTagName(u"style"_s);
    for (int i = 0; i < styles.size(); ++i)
        parseStyleSheet(styles.at(i).toElement().text());
}

void SvgParser::parseStyleSheet(const QString &text)
{
    static const QRegularExpression reComment(u"/\\*.*?\\*/"_s,
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression reSpaces(u"\\s+"_s);
    if (text.isEmpty())
        return;
    QString sheet = text;
    sheet.replace(reComment, QString());
    sheet.replace(reSpaces, u" "_s);

    // The rules "([^{]+)\{([^}]+)\}", found one after the other. Written out by hand: the pattern
    // retries at every position of a sheet with an unclosed brace, which a large sheet makes
    // quadratic.
    const QStringView view(sheet);
    qsizetype start = 0;
    while (start < view.size()) {
        if (view.at(start) == u'{') {
            ++start;
            continue;
        }
        const qsizetype open = view.indexOf(u'{', start);
        if (open < 0)
            break;
        const qsizetype close = view.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        if (close == open + 1) {
            start = open + 1;
            continue;
        }
        const QString body = view.sliced(open + 1, close - open - 1).trimmed().toString();
        for (QStringView selector :
             view.sliced(start, open - start).split(u',', Qt::SkipEmptyParts))
            parseStyleRule(selector.trimmed().toString(), body);
        start = close + 1;
    }
}

void SvgParser::parseStyleRule(const QString &selector, const QString &body)
{
    const QHash<QString, QString> properties = parseStyleProperties(body);
    if (properties.isEmpty())
        return;
    QHash<QString, QString> *target = nullptr;
    QString key = selector;
    if (selector.startsWith(u'#')) {
        target = &idStyles[selector.mid(1)];
    } else if (selector.startsWith(u'.')) {
        target = &classStyles[selector.mid(1)];
    } else {
        target = &tagStyles[key];
    }
    target->insert(properties);
}

QHash<QString, QString> SvgParser::parseStyleProperties(const QString &text)
{
    // The declarations "([^:]+):([^;]+)(?:;|$)", found one after the other, written out by hand
    // for the same reason as the rules above.
    QHash<QString, QString> properties;
    const QStringView view(text);
    qsizetype start = 0;
    while (start < view.size()) {
        if (view.at(start) == u':') {
            ++start;
            continue;
        }
        const qsizetype colon = view.indexOf(u':', start);
        if (colon < 0)
            break;
        qsizetype end = view.indexOf(u';', colon + 1);
        if (end < 0)
            end = view.size();
        if (end == colon + 1) {
            start = colon + 1;
            continue;
        }
        QString name = view.sliced(start, colon - start).trimmed().toString().toLower();
        QString value = view.sliced(colon + 1, end - colon - 1).trimmed().toString();
        if (value.endsWith(u"!important")) {
            name += u"_important";
            value = value.chopped(10).trimmed();
        }
        properties.insert(name, value);
        start = end + 1;
    }
    return properties;
}

void SvgParser::applyElementStyles(QDomElement &element) const
{
    if (!tagStyles.isEmpty()) {
        const auto it = tagStyles.constFind(element.tagName());
        if (it != tagStyles.cend())
            applyStyleProperties(element, it.value());
    }
    if (!classStyles.isEmpty()) {
        const QString classes = element.attribute(u"class"_s);
        for (QStringView token : QStringView(classes).split(u' ', Qt::SkipEmptyParts)) {
            const auto it = classStyles.constFind(token.toString());
            if (it != classStyles.cend())
                applyStyleProperties(element, it.value());
        }
    }
    if (!idStyles.isEmpty()) {
        const QString id = element.attribute(u"id"_s);
        const auto it = id.isEmpty() ? idStyles.cend() : idStyles.constFind(id);
        if (it != idStyles.cend())
            applyStyleProperties(element, it.value());
    }
    const QString style = element.attribute(u"style"_s);
    if (!style.isEmpty())
        applyStyleProperties(element, parseStyleProperties(style));
}

void SvgParser::applyStyleProperties(QDomElement &element,
                                     const QHash<QString, QString> &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        element.setAttribute(it.key(), it.value());
}

void SvgParser::collectSymbols()
{
    // Document order without recursion: deep documents must not exhaust the stack.
    std::vector<QDomElement> pending{root};
    while (!pending.empty()) {
        const QDomElement element = pending.back();
        pending.pop_back();
        const QString id = element.attribute(u"id"_s);
        if (!id.isEmpty())
            symbols.insert(id, element);
        for (QDomElement child = element.lastChildElement(); !child.isNull();
             child = child.previousSiblingElement())
            pending.push_back(child);
    }
}

void SvgParser::expandUseElements()
{
    qsizetype cloneBudget = MaxUseClonedNodes;
    for (int pass = 0; pass < MaxUsePasses; ++pass) {
        const QDomNodeList found = root.elementsByTagName(u"use"_s);
        std::vector<QDomElement> uses;
        uses.reserve(size_t(found.size()));
        for (int i = 0; i < found.size(); ++i)
            uses.push_back(found.at(i).toElement());
        bool expanded = false;
        for (auto it = uses.rbegin(); it != uses.rend(); ++it)
            expanded = expandSingleUseElement(*it, cloneBudget) || expanded;
        // Uses that are left can never be expanded: unresolved references, cycles, or clones
        // beyond the budget.
        if (!expanded || cloneBudget == 0)
            return;
    }
}

bool SvgParser::expandSingleUseElement(QDomElement use, qsizetype &cloneBudget)
{
    const QString reference = use.attribute(u"xlink:href"_s);
    if (!reference.startsWith(u'#'))
        return false;
    const QString id = reference.mid(1);
    const auto symbol = symbols.constFind(id);
    if (symbol == symbols.cend())
        return false;
    const QDomElement target = symbol.value();

    // A use inside what it refers to, directly or through other uses, would grow forever.
    for (QDomNode ancestor = use.parentNode(); !ancestor.isNull();
         ancestor = ancestor.parentNode()) {
        if (ancestor == target)
            return false;
        if (ancestor.isElement() && ancestor.toElement().attribute(UseReferenceAttribute) == id)
            return false;
    }
    if (target == use)
        return false;

    // Nested uses multiply; the clones of a whole document are bounded.
    qsizetype nodes = 0;
    std::vector<QDomNode> pending{target};
    while (!pending.empty() && nodes <= cloneBudget) {
        const QDomNode node = pending.back();
        pending.pop_back();
        ++nodes;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            pending.push_back(child);
    }
    if (nodes > cloneBudget) {
        // The document has had all the clones it gets; no later use is worth a count.
        cloneBudget = 0;
        return false;
    }
    cloneBudget -= nodes;

    // The transform text is read again with the root unit, which converts its translation a
    // second time; written in root units it comes back as x and y user units. (In px documents
    // the numbers are the user units themselves.)
    const double rootUnitLength = SvgProperties::unitConvert(1, dpi, rootUnit);
    const double x = unitConvert(use.attribute(u"x"_s, u"0"_s)) / rootUnitLength;
    const double y = unitConvert(use.attribute(u"y"_s, u"0"_s)) / rootUnitLength;
    const QString translate
            = u"translate(%1 %2)"_s.arg(QString::number(x, 'g', QLocale::FloatingPointShortest),
                                        QString::number(y, 'g', QLocale::FloatingPointShortest));
    const QString ownTransform = use.attribute(u"transform"_s);
    const QString transform = ownTransform.isEmpty() ? translate : ownTransform + u' ' + translate;

    QDomElement clone = target.cloneNode(true).toElement();
    clone.removeAttribute(u"id"_s);
    use.setTagName(u"g"_s);
    use.setAttribute(u"transform"_s, transform);
    use.removeAttribute(u"xlink:href"_s);
    use.removeAttribute(u"x"_s);
    use.removeAttribute(u"y"_s);
    while (use.hasChildNodes())
        use.removeChild(use.firstChild());
    use.appendChild(clone);
    use.setAttribute(UseReferenceAttribute, id);
    return true;
}

void SvgParser::parseElement(QDomElement element, const SvgProperties &parentState, int depth)
{
    if (depth > MaxElementDepth || !VisibleNodeTags.contains(element.tagName()))
        return;
    applyElementStyles(element);
    SvgProperties state = parentState;
    if (element == root) {
        // The root state holds the root's transform already.
        const QString transform = element.attribute(u"transform"_s);
        element.removeAttribute(u"transform"_s);
        state.override(element);
        if (!transform.isNull())
            element.setAttribute(u"transform"_s, transform);
    } else {
        state.override(element);
    }
    const QString missing = state.missingFont();
    if (!missing.isEmpty() && !missingFonts.contains(missing))
        missingFonts.append(missing);

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        parseElement(child, state, depth + 1);
    processSpecificElement(element, state);
}
