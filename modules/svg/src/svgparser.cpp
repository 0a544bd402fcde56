#include "svgparser.h"

#include "regularfile.h"
#include "svgparser_p.h"
#include "svgtree_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Marks a group that stands for an expanded use, with the id it referred to, so that a use
// inside the cloned content that leads back to the same id is recognised as a cycle.
constexpr QStringView UseReferenceAttribute = u"hc-use-reference";

// Where the generator comment is looked for: the first bytes of the serialisation.
constexpr qsizetype GeneratorSearchBytes = 500;

// Drawings from this size on have their path data read on helper threads.
constexpr qsizetype LargeDocument = 256 * 1024;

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

bool isVisibleTag(QStringView name)
{
    static const QSet<QStringView> visible = [] {
        QSet<QStringView> names;
        for (const QString &tag : SvgParser::VisibleNodeTags)
            names.insert(tag);
        return names;
    }();
    return visible.contains(name);
}

// The declarations "([^:]+):([^;]+)(?:;|$)", found one after the other, each with its name and
// value trimmed. Written out by hand: the pattern retries at every position of a text with an
// unclosed declaration, which a large style makes quadratic.
template<typename Declaration>
void forEachDeclaration(QStringView text, Declaration &&declaration)
{
    qsizetype start = 0;
    while (start < text.size()) {
        if (text.at(start) == u':') {
            ++start;
            continue;
        }
        const qsizetype colon = text.indexOf(u':', start);
        if (colon < 0)
            break;
        qsizetype end = text.indexOf(u';', colon + 1);
        if (end < 0)
            end = text.size();
        if (end == colon + 1) {
            start = colon + 1;
            continue;
        }
        declaration(text.sliced(start, colon - start).trimmed(),
                    text.sliced(colon + 1, end - colon - 1).trimmed());
        start = end + 1;
    }
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SvgParser", text);
}

bool isLowerCaseName(QStringView name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x80 && !(u >= u'A' && u <= u'Z');
    });
}

} // namespace

const QStringList SvgParser::VisibleNodeTags = {
        u"svg"_s,      u"line"_s, u"rect"_s,  u"ellipse"_s, u"circle"_s, u"path"_s,   u"polygon"_s,
        u"polyline"_s, u"text"_s, u"image"_s, u"g"_s,       u"a"_s,      u"switch"_s,
};

SvgParser::SvgParser(const QByteArray &data, const SvgImportLimits &limits)
    : m_tree(std::make_unique<SvgTree::Document>())
    , m_ownBudget(std::make_unique<SvgImportBudget>(limits))
    , m_budget(m_ownBudget.get())
{
    readDocument(data);
}

SvgParser::SvgParser(const QByteArray &data, SvgImportBudget &budget)
    : m_tree(std::make_unique<SvgTree::Document>())
    , m_budget(&budget)
{
    readDocument(data);
}

SvgParser::SvgParser(const QDomElement &element, Svg::Unit unit, const SvgImportLimits &limits)
    : rootUnit(unit)
    , m_tree(std::make_unique<SvgTree::Document>())
    , m_ownBudget(std::make_unique<SvgImportBudget>(limits))
    , m_budget(m_ownBudget.get())
{
    readElement(element);
}

SvgParser::SvgParser(const QDomElement &element, Svg::Unit unit, SvgImportBudget &budget)
    : rootUnit(unit)
    , m_tree(std::make_unique<SvgTree::Document>())
    , m_budget(&budget)
{
    readElement(element);
}

SvgParser::SvgParser(QByteArrayView elementText, Svg::Unit unit, const SvgImportLimits &limits)
    : rootUnit(unit)
    , m_tree(std::make_unique<SvgTree::Document>())
    , m_ownBudget(std::make_unique<SvgImportBudget>(limits))
    , m_budget(m_ownBudget.get())
{
    readElementText(elementText);
}

SvgParser::SvgParser(QByteArrayView elementText, Svg::Unit unit, SvgImportBudget &budget)
    : rootUnit(unit)
    , m_tree(std::make_unique<SvgTree::Document>())
    , m_budget(&budget)
{
    readElementText(elementText);
}

void SvgParser::readDocument(const QByteArray &data)
{
    m_readAhead = data.size() >= LargeDocument && QThread::idealThreadCount() > 1;
    const bool read = m_readAhead ? m_tree->parse(data, [this](Node *node) { nodeRead(node); })
                                  : m_tree->parse(data);
    if (!read)
        fail(u"Invalid SVG content"_s);
    m_root = m_tree->root();
    if (m_root->name != u"svg")
        fail(u"Root element is not <svg>"_s);
    parseDocument();
}

void SvgParser::readElement(const QDomElement &element)
{
    // The element leaves its former parent, as it would by moving into another document.
    QDomNode parent = element.parentNode();
    if (!parent.isNull())
        parent.removeChild(element);
    m_tree->wrap(element);
    m_root = m_tree->root();
    m_readAhead = QThread::idealThreadCount() > 1;
    parseDocument();
}

void SvgParser::readElementText(QByteArrayView elementText)
{
    if (!m_tree->parseWrapped(elementText)) {
        m_tree = std::make_unique<SvgTree::Document>();
        m_tree->wrap(QDomElement());
    }
    m_root = m_tree->root();
    parseDocument();
}

SvgParser::~SvgParser() = default;

QDomDocument SvgParser::document() const
{
    QDomDocument dom;
    if (m_tree)
        m_tree->toDom(dom);
    return dom;
}

QStringList SvgParser::symbolIds() const
{
    QStringList ids;
    ids.reserve(m_symbols.size());
    for (auto it = m_symbols.cbegin(); it != m_symbols.cend(); ++it)
        ids.append(it.key().toString());
    ids.sort();
    return ids;
}

std::unique_ptr<SvgParser> SvgParser::load(const QString &path)
{
    qint64 tooLarge = -1;
    const QByteArray data = RegularFile::readWithin(path, MaxLoadBytes, &tooLarge, nullptr,
                                                    QIODevice::ReadOnly | QIODevice::Text)
                                    .value_or(QByteArray("<svg></svg>"));
    if (tooLarge >= 0) {
        auto empty = std::make_unique<SvgParser>(data);
        empty->warnings.append(RegularFile::tooLargeRefusal(path, tooLarge, MaxLoadBytes));
        return empty;
    }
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

void SvgParser::nodeRead(Node *node)
{
    // The units are fixed by the root element and the first bytes of the serialisation; every
    // node writes at least one character, so after this many nodes those bytes are known and no
    // later node changes them.
    constexpr qsizetype NodesForUnits = GeneratorSearchBytes + 100;
    ++m_nodesRead;
    if (!m_unitsKnown) {
        if (m_nodesRead < NodesForUnits)
            return;
        m_root = m_tree->root();
        if (!m_root || m_root->name != u"svg") {
            m_readAhead = false;
            return;
        }
        detectUnits();
        startPathDataAhead(0);
        return;
    }
    if (m_pathDataAhead && node->isElement() && node->name == u"path")
        m_pathDataAhead->submit(node->attribute(u"d"));
}

void SvgParser::detectUnits()
{
    // Helpers read the units while they run: they are set once, before any helper starts.
    detectGenerator();
    setDpiByGenerator();
    detectRootUnit();
    m_unitsKnown = true;
}

void SvgParser::startPathDataAhead(qsizetype minimumCharacters)
{
    // Handing an outline over costs about as much as reading a short one: drawings of short
    // paths (a transform or class each) are read on this thread alone.
    constexpr qsizetype ShortPath = 1024;
    m_readAhead = false;
    qsizetype paths = 0;
    qsizetype characters = 0;
    for (const Node *element : m_tree->elementsAsRead()) {
        if (element->name == u"path") {
            ++paths;
            characters += element->attribute(u"d").size();
        }
    }
    if (characters < paths * ShortPath || characters < minimumCharacters)
        return;
    if (!PathDataAhead::available())
        return;
    m_pathDataAhead = std::make_unique<PathDataAhead>(*this);
    for (const Node *element : m_tree->elementsAsRead()) {
        if (element->name == u"path")
            m_pathDataAhead->submit(element->attribute(u"d"));
    }
}

void SvgParser::parseDocument()
{
    // A budget spent by earlier parts of the file leaves nothing to draw; the document is
    // still read, so that its faults are told as for any other.
    m_stopped = m_budget->m_exhausted;
    limited = m_stopped;
    if (!m_unitsKnown)
        detectUnits();
    // A large drawing of few nodes, or one copied in from a DOM, shares its path data out now.
    if (m_readAhead)
        startPathDataAhead(LargeDocument);
    if (m_pathDataAhead)
        m_pathDataAhead->handOver();
    adjustViewBox();
    parseInlineStyles();
    collectSymbols();
    expandUseElements();
    const SvgProperties rootState(presentation(*m_root), dpi, rootUnit, rootTransform);
    parseElement(m_root, rootState, 0);
    // Outlines the traversal did not come to (past a limit, or replaced by a style) are dropped
    // and the helpers end with the import.
    m_pathDataAhead.reset();
    if (limited)
        ++m_budget->m_limitedImports;
}

void SvgParser::detectGenerator()
{
    static constexpr std::pair<QLatin1StringView, Generator> words[] = {
            {"Inkscape"_L1, Generator::Inkscape},
            {"Illustrator"_L1, Generator::Illustrator},
            {"Intaglio"_L1, Generator::Intaglio},
            {"CorelDraw"_L1, Generator::CorelDraw},
            {"Qt"_L1, Generator::Qt},
            {"Visio"_L1, Generator::Visio},
            {"TolvarDxfToSvg"_L1, Generator::DxfToSvg},
    };
    // Most drawings, and every item of a project, name none of them: the serialisation is built
    // only for those that may.
    const bool mayName = m_tree->serialisationStartMayContain(
            GeneratorSearchBytes, {words[0].first, words[1].first, words[2].first, words[3].first,
                                   words[4].first, words[5].first, words[6].first});
    if (mayName) {
        const QByteArray start = m_tree->serialisationStart(GeneratorSearchBytes);
        for (const auto &[word, found] : words) {
            if (start.contains(QByteArrayView(word.data(), word.size()))) {
                generator = found;
                break;
            }
        }
    }
    if (m_root->hasAttribute(u"inkscape:version"))
        generator = Generator::Inkscape;
}

bool SvgParser::isInkscapeVersion092OrLater() const
{
    static const QRegularExpression reVersion(u"(\\d+)\\.(\\d+)(?:\\.(\\d+))?"_s);
    if (generator != Generator::Inkscape)
        return false;
    const QRegularExpressionMatch match
            = reVersion.match(m_root->attribute(u"inkscape:version").trimmed().toString());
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
    QStringView number = match.capturedView(1);
    QStringView unit = match.capturedView(2);
    // An "e" right before the letters of a unit begins the unit ("8em", "2ex"); it is no
    // exponent without digits after it.
    if (number.endsWith(u'e') && !unit.isEmpty() && number.size() > 1) {
        number.chop(1);
        unit = QStringView(owned).sliced(match.capturedStart(2) - 1, unit.size() + 1);
    }
    return {Svg::toDouble(number.trimmed()), unitFromText(unit, rootUnit)};
}

double SvgParser::unitConvert(QStringView text) const
{
    // plainNumberScale() must give what this gives for a plain number.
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

SvgPathParser::PlainNumberScale SvgParser::plainNumberScale() const
{
    // unitConvert() of a plain number, written as a product and a quotient.
    switch (rootUnit) {
    case Svg::Unit::Pt:
        return {dpi, 72};
    case Svg::Unit::Pc:
        return {15, 1};
    case Svg::Unit::Cm:
        return {dpi, 2.54};
    case Svg::Unit::Mm:
        return {dpi, 25.4};
    case Svg::Unit::In:
        return {dpi, 1};
    default:
        return {1, 1};
    }
}

void SvgParser::detectRootUnit()
{
    const Svg::Unit widthUnit = parseValueAndUnit(m_root->attribute(u"width")).second;
    const Svg::Unit heightUnit = parseValueAndUnit(m_root->attribute(u"height")).second;
    if (widthUnit != Svg::Unit::None)
        rootUnit = widthUnit;
    else if (heightUnit != Svg::Unit::None)
        rootUnit = heightUnit;
}

void SvgParser::adjustViewBox()
{
    static const QRegularExpression reSplit(u"[,\\s]+"_s);
    const QStringView widthText = m_root->attribute(u"width");
    const QStringView heightText = m_root->attribute(u"height");
    if (widthText.isEmpty() || heightText.isEmpty() || widthText.contains(u'%')
        || heightText.contains(u'%'))
        return;
    const double width = unitConvert(widthText);
    const double height = unitConvert(heightText);
    if (!(width > 0 && height > 0) || !m_root->hasAttribute(u"viewBox"))
        return;
    const QStringList parts
            = m_root->attribute(u"viewBox").trimmed().toString().split(reSplit, Qt::SkipEmptyParts);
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
    if (m_root->attribute(u"preserveAspectRatio") != u"none")
        sx = sy = std::min(sx, sy);
    rootTransform = QTransform::fromTranslate(-minX * 25.4 / dpi, -minY * 25.4 / dpi)
                    * QTransform::fromScale(sx, sy);
}

void SvgParser::parseInlineStyles()
{
    // Nothing has changed the tree yet, so the elements as read are the document's.
    for (const Node *element : m_tree->elementsAsRead()) {
        if (element != m_root && element->name == u"style")
            parseStyleSheet(m_tree->textContent(element));
    }
    indexStyleRules();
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
    QHash<QString, QString> properties;
    forEachDeclaration(text, [&](QStringView name, QStringView value) {
        QString key = name.toString().toLower();
        if (value.endsWith(u"!important")) {
            key += u"_important";
            value = value.chopped(10).trimmed();
        }
        properties.insert(key, value.toString());
    });
    return properties;
}

void SvgParser::indexStyleRules()
{
    // The rules are written into thousands of elements; their texts are copied into the tree
    // once, so the elements can refer to them for as long as the tree lives.
    const auto index = [this](const QHash<QString, QHash<QString, QString>> &rules,
                              QHash<QStringView, Declarations> &target) {
        for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
            Declarations &declarations = target[m_tree->store(rule.key())];
            for (auto it = rule.value().cbegin(); it != rule.value().cend(); ++it)
                declarations.append({m_tree->store(it.key()), m_tree->store(it.value())});
        }
    };
    index(tagStyles, m_tagRules);
    index(classStyles, m_classRules);
    index(idStyles, m_idRules);
}

void SvgParser::applyElementStyles(Node *element)
{
    if (!m_tagRules.isEmpty()) {
        const auto it = m_tagRules.constFind(element->name);
        if (it != m_tagRules.cend())
            applyStyleProperties(element, it.value());
    }
    if (!m_classRules.isEmpty()) {
        const QStringView classes = element->attribute(u"class");
        for (QStringView token : classes.split(u' ', Qt::SkipEmptyParts)) {
            const auto it = m_classRules.constFind(token);
            if (it != m_classRules.cend())
                applyStyleProperties(element, it.value());
        }
    }
    if (!m_idRules.isEmpty()) {
        const QStringView id = element->attribute(u"id");
        const auto it = id.isEmpty() ? m_idRules.cend() : m_idRules.constFind(id);
        if (it != m_idRules.cend())
            applyStyleProperties(element, it.value());
    }
    const QStringView style = element->attribute(u"style");
    if (!style.isEmpty())
        applyInlineStyle(element, style);
}

void SvgParser::applyInlineStyle(Node *element, QStringView style)
{
    // The declarations as parseStyleProperties() reads them, written straight into the element:
    // a later declaration of a name replaces an earlier one either way. Names and values stay
    // views of the attribute text unless they have to change.
    forEachDeclaration(style, [&](QStringView name, QStringView value) {
        if (!isLowerCaseName(name))
            name = m_tree->store(name.toString().toLower());
        if (value.endsWith(u"!important")) {
            name = m_tree->store(QString(name.toString() + u"_important"));
            value = value.chopped(10).trimmed();
        }
        m_tree->setAttribute(element, name, value);
    });
}

void SvgParser::applyStyleProperties(Node *element, const Declarations &declarations)
{
    for (const auto &[name, value] : declarations)
        m_tree->setAttribute(element, name, value);
}

void SvgParser::collectSymbols()
{
    for (Node *element : m_tree->elementsAsRead()) {
        const QStringView id = element->attribute(u"id");
        if (!id.isEmpty())
            m_symbols.insert(id, element);
    }
}

void SvgParser::expandUseElements()
{
    bool refused = false;
    for (int pass = 0; pass < MaxUsePasses; ++pass) {
        // The first pass finds the document's own uses; later ones also those of the clones.
        std::vector<Node *> uses;
        if (pass == 0) {
            for (Node *element : m_tree->elementsAsRead()) {
                if (element != m_root && element->name == u"use")
                    uses.push_back(element);
            }
        } else {
            for (Node *use = SvgTree::nextElementNamed(m_root, m_root, u"use"); use;
                 use = SvgTree::nextElementNamed(m_root, use, u"use"))
                uses.push_back(use);
        }
        bool expanded = false;
        for (auto it = uses.rbegin(); it != uses.rend(); ++it)
            expanded = expandSingleUseElement(*it, refused) || expanded;
        if (refused) {
            limited = true;
            warnLimit(tr("Reused elements (\"use\") expand to more than %L1 elements; the "
                         "rest of them was not imported.")
                              .arg(m_budget->m_limits.useClonedNodes));
            return;
        }
        // Uses that are left can never be expanded: unresolved references or cycles.
        if (!expanded)
            return;
    }
    // Every pass expanded something; uses that could be expanded still are left undrawn.
    bool expandable = false;
    for (const Node *use = SvgTree::nextElementNamed(m_root, m_root, u"use"); use && !expandable;
         use = SvgTree::nextElementNamed(m_root, use, u"use")) {
        const QStringView reference = use->attribute(u"xlink:href");
        expandable = reference.startsWith(u'#') && m_symbols.contains(reference.sliced(1));
    }
    if (expandable)
        warn(tr("Reused elements (\"use\") nested more than %1 levels deep were not "
                "imported.")
                     .arg(MaxUsePasses));
}

bool SvgParser::expandSingleUseElement(Node *use, bool &refused)
{
    const QStringView reference = use->attribute(u"xlink:href");
    if (!reference.startsWith(u'#'))
        return false;
    const QStringView id = reference.sliced(1);
    const auto symbol = m_symbols.constFind(id);
    if (symbol == m_symbols.cend())
        return false;
    const Node *target = symbol.value();

    // A use inside what it refers to, directly or through other uses, would grow forever. A use
    // deeper than the traversal goes is never drawn; leaving it spares a walk up a deep tree for
    // every one of them.
    int depth = 0;
    for (const Node *ancestor = use->parent; ancestor; ancestor = ancestor->parent) {
        if (ancestor == target || ++depth > MaxElementDepth + 1)
            return false;
        if (ancestor->isElement() && ancestor->attribute(UseReferenceAttribute) == id)
            return false;
    }
    if (target == use)
        return false;

    // Nested uses multiply; the clones of a whole file are bounded.
    qint64 &cloneBudget = m_budget->m_left.useClonedNodes;
    qint64 nodes = 0;
    for (const Node *node = target; node && nodes <= cloneBudget;) {
        ++nodes;
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node != target && !node->next)
            node = node->parent;
        node = node == target ? nullptr : node->next;
    }
    if (nodes > cloneBudget) {
        // The file has had all the clones it gets; no later use is worth a count.
        cloneBudget = 0;
        refused = true;
        return false;
    }
    cloneBudget -= nodes;

    // The transform text is read again with the root unit, which converts its translation a
    // second time; written in root units it comes back as x and y user units. (In px documents
    // the numbers are the user units themselves.)
    const double rootUnitLength = SvgProperties::unitConvert(1, dpi, rootUnit);
    const double x = unitConvert(use->attribute(u"x", u"0")) / rootUnitLength;
    const double y = unitConvert(use->attribute(u"y", u"0")) / rootUnitLength;
    const QString translate
            = u"translate(%1 %2)"_s.arg(QString::number(x, 'g', QLocale::FloatingPointShortest),
                                        QString::number(y, 'g', QLocale::FloatingPointShortest));
    const QStringView ownTransform = use->attribute(u"transform");
    const QString transform
            = ownTransform.isEmpty() ? translate : ownTransform.toString() + u' ' + translate;

    Node *clone = m_tree->clone(target);
    m_tree->removeAttribute(clone, u"id");
    if (clone->name == u"symbol")
        placeSymbol(*use, clone);
    use->name = u"g";
    m_tree->setAttribute(use, u"transform", m_tree->store(transform));
    m_tree->removeAttribute(use, u"xlink:href");
    m_tree->removeAttribute(use, u"x");
    m_tree->removeAttribute(use, u"y");
    m_tree->removeChildren(use);
    m_tree->appendChild(use, clone);
    m_tree->setAttribute(use, UseReferenceAttribute, id);
    return true;
}

namespace {

// The part of a "preserveAspectRatio" text that places a view box: where it aligns in each axis
// (0 start, 0.5 middle, 1 end; negative for "none") and whether it covers the viewport.
struct AspectRatio
{
    double alignX = 0.5;
    double alignY = 0.5;
    bool slice = false;
};

AspectRatio aspectRatio(QStringView text)
{
    AspectRatio result;
    const QList<QStringView> words = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    qsizetype i = 0;
    if (i < words.size() && words.at(i) == u"defer")
        ++i;
    if (i < words.size()) {
        const QStringView align = words.at(i);
        if (align == u"none") {
            result.alignX = result.alignY = -1;
        } else if (align.size() == 8 && align.startsWith(u'x') && align.at(4) == u'Y') {
            const auto position = [](QStringView word) {
                return word == u"Min" ? 0.0 : word == u"Max" ? 1.0 : 0.5;
            };
            result.alignX = position(align.sliced(1, 3));
            result.alignY = position(align.sliced(5, 3));
        }
        ++i;
    }
    if (i < words.size() && words.at(i) == u"slice")
        result.slice = true;
    return result;
}

} // namespace

QSizeF SvgParser::rootViewport() const
{
    static const QRegularExpression reSplit(u"[,\\s]+"_s);
    const QStringList box
            = m_root->attribute(u"viewBox").trimmed().toString().split(reSplit, Qt::SkipEmptyParts);
    if (box.size() == 4) {
        const QSizeF size(unitConvert(box.at(2)), unitConvert(box.at(3)));
        if (size.width() > 0 && size.height() > 0)
            return size;
    }
    const QStringView width = m_root->attribute(u"width");
    const QStringView height = m_root->attribute(u"height");
    if (width.contains(u'%') || height.contains(u'%'))
        return QSizeF();
    const QSizeF size(unitConvert(width), unitConvert(height));
    return size.width() > 0 && size.height() > 0 ? size : QSizeF();
}

void SvgParser::placeSymbol(const Node &use, Node *symbol)
{
    // A symbol drawn through a use is a viewport: its view box is fitted into the use's width and
    // height (the symbol's own, else the whole drawing) as its preserveAspectRatio says.
    static const QRegularExpression reSplit(u"[,\\s]+"_s);
    symbol->name = u"g";
    const QStringList box
            = symbol->attribute(u"viewBox").trimmed().toString().split(reSplit, Qt::SkipEmptyParts);
    if (box.size() != 4) {
        m_tree->removeAttribute(symbol, u"transform");
        return;
    }
    const QRectF viewBox(unitConvert(box.at(0)), unitConvert(box.at(1)), unitConvert(box.at(2)),
                         unitConvert(box.at(3)));
    if (!(viewBox.width() > 0 && viewBox.height() > 0) || !std::isfinite(viewBox.x())
        || !std::isfinite(viewBox.y())) {
        m_tree->removeAttribute(symbol, u"transform");
        return;
    }
    const QSizeF viewport = rootViewport();
    const auto length = [&](QStringView name, double whole, double fallback) {
        QStringView text = use.attribute(name);
        if (text.isEmpty())
            text = symbol->attribute(name);
        if (text.isEmpty())
            text = u"100%";
        if (text.contains(u'%'))
            return whole > 0 ? parseValueAndUnit(text).first / 100 * whole : fallback;
        return unitConvert(text);
    };
    const double width = length(u"width", viewport.width(), viewBox.width());
    const double height = length(u"height", viewport.height(), viewBox.height());
    if (!(width > 0 && height > 0)) {
        // A viewport of no size draws nothing.
        symbol->name = u"symbol";
        return;
    }

    const AspectRatio ratio = aspectRatio(symbol->attribute(u"preserveAspectRatio"));
    double sx = width / viewBox.width();
    double sy = height / viewBox.height();
    double dx = 0;
    double dy = 0;
    if (ratio.alignX >= 0) {
        sx = sy = ratio.slice ? std::max(sx, sy) : std::min(sx, sy);
        dx = ratio.alignX * (width - viewBox.width() * sx);
        dy = ratio.alignY * (height - viewBox.height() * sy);
    }
    dx -= viewBox.x() * sx;
    dy -= viewBox.y() * sy;
    // The translation is read back in root units, like the use's own.
    const double rootUnitLength = SvgProperties::unitConvert(1, dpi, rootUnit);
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    const QString matrix = u"matrix(%1 0 0 %2 %3 %4)"_s.arg(
            number(sx), number(sy), number(dx / rootUnitLength), number(dy / rootUnitLength));
    m_tree->setAttribute(symbol, u"transform", m_tree->store(matrix));
}

SvgPresentation SvgParser::presentation(const Node &element, bool withTransform)
{
    SvgPresentation attributes;
    for (quint32 i = 0; i < element.attributeCount; ++i)
        attributes.take(element.attributes[i].name, element.attributes[i].value);
    if (!withTransform)
        attributes.transform = QStringView();
    return attributes;
}

void SvgParser::warn(const QString &sentence)
{
    if (!warnings.contains(sentence))
        warnings.append(sentence);
}

void SvgParser::warnLimit(const QString &sentence)
{
    warn(sentence);
    if (!m_budget->m_warnings.contains(sentence))
        m_budget->m_warnings.append(sentence);
}

void SvgParser::warnTooDeep()
{
    if (m_warnedTooDeep)
        return;
    m_warnedTooDeep = true;
    warn(tr("Elements nested more than %1 levels deep were not imported.").arg(MaxElementDepth));
}

void SvgParser::stopAtSegments(qint64 limit)
{
    m_stopped = m_budget->m_exhausted = limited = true;
    warnLimit(tr("The drawing expands to more than %L1 path segments; only part of it "
                 "was imported.")
                      .arg(limit));
}

bool SvgParser::spendSegments(qint64 count)
{
    if (m_stopped)
        return false;
    qint64 &left = m_budget->m_left.segments;
    if (count > left) {
        stopAtSegments(m_budget->m_limits.segments);
        return false;
    }
    left -= count;
    return true;
}

bool SvgParser::spendPathData(qint64 characters)
{
    if (m_stopped)
        return false;
    qint64 &left = m_budget->m_left.pathDataCharacters;
    if (characters > left) {
        m_stopped = m_budget->m_exhausted = limited = true;
        warnLimit(tr("The drawing expands to more than %L1 characters of path data; only "
                     "part of it was imported.")
                          .arg(m_budget->m_limits.pathDataCharacters));
        return false;
    }
    left -= characters;
    return true;
}

void SvgParser::parseElement(Node *element, const SvgProperties &parentState, int depth)
{
    if (m_stopped || !isVisibleTag(element->name))
        return;
    if (depth > MaxElementDepth) {
        warnTooDeep();
        return;
    }
    applyElementStyles(element);
    SvgProperties state = parentState;
    // The root state holds the root's transform already.
    state.override(presentation(*element, element != m_root));
    const QString missing = state.missingFont();
    if (!missing.isEmpty() && !missingFonts.contains(missing))
        missingFonts.append(missing);

    for (Node *child = element->firstChildElement(); child; child = child->nextSiblingElement())
        parseElement(child, state, depth + 1);
    if (m_stopped)
        return;
    m_handlerDepth = depth;
    processSpecificElement(*element, state);
}
