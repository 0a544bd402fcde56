#include "projecttext_p.h"

#include <svg/boundedxmlreader.h>
#include <svg/xmlscanner.h>

#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Turns the stream reader's offsets (UTF-16 code units of the decoded text) into byte offsets of
// valid UTF-8, walking forward once: the offsets must come in rising order.
class Utf8Offsets
{
public:
    explicit Utf8Offsets(QByteArrayView text)
        : m_text(text)
    {}

    qsizetype byteAt(qint64 unit)
    {
        while (m_unit < unit && m_byte < m_text.size()) {
            const auto lead = uchar(m_text.at(m_byte));
            const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
            m_byte += length;
            m_unit += length == 4 ? 2 : 1;
        }
        return m_unit == unit ? m_byte : -1;
    }

private:
    QByteArrayView m_text;
    qsizetype m_byte = 0;
    qint64 m_unit = 0;
};

bool isNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The text of the element called name whose start tag and whole end where the reader's offsets
// given say, found no earlier than byte kept; null when the offsets do not map to one.
QByteArrayView elementText(Utf8Offsets &offsets, QByteArrayView contents, qint64 startTagEnd,
                           qint64 end, qsizetype kept, QByteArrayView name)
{
    if (startTagEnd < 0 || end < 0)
        return {};
    qsizetype from = offsets.byteAt(startTagEnd);
    const qsizetype to = offsets.byteAt(end);
    if (from < 0 || to < 0 || to > contents.size())
        return {};
    // No '<' can stand inside a start tag, attribute values included.
    while (from > kept && contents.at(from - 1) != '<')
        --from;
    --from;
    if (from < kept || from + name.size() + 2 > to || contents.at(from) != '<'
        || !contents.sliced(from + 1).startsWith(name)
        || !isNameEnd(contents.at(from + 1 + name.size())) || contents.at(to - 1) != '>') {
        return {};
    }
    return contents.sliced(from, to - from);
}

// Positions are the reader's own, as ProjectOutliner says.
struct Cut
{
    qint64 start = 0;     // of the artwork element's start tag
    qint64 end = 0;       // after its end tag
    qsizetype symbol = 0; // index into ProjectText::artwork
};

// A text item's element.
struct TextSpan
{
    qsizetype item = 0; // index into ProjectOutline::items
    qint64 start = -1;
    qint64 end = -1;
};

// The attributes the loader reads, of the root, the items and the placements.
constexpr QStringView AttributeNames[] = {
        u"created", u"version",    u"imagedata-type", u"id",         u"name",        u"hatch",
        u"y-pitch", u"laserPower", u"headSpeed",      u"times",      u"rasterDpi",   u"blower",
        u"enable",  u"transform",  u"rotatedAngle",   u"xlink:href", u"rect:height",
};
// The same as written in the file.
constexpr QLatin1StringView AttributeNamesWritten[] = {
        QLatin1StringView("created"),        QLatin1StringView("version"),
        QLatin1StringView("imagedata-type"), QLatin1StringView("id"),
        QLatin1StringView("name"),           QLatin1StringView("hatch"),
        QLatin1StringView("y-pitch"),        QLatin1StringView("laserPower"),
        QLatin1StringView("headSpeed"),      QLatin1StringView("times"),
        QLatin1StringView("rasterDpi"),      QLatin1StringView("blower"),
        QLatin1StringView("enable"),         QLatin1StringView("transform"),
        QLatin1StringView("rotatedAngle"),   QLatin1StringView("xlink:href"),
        QLatin1StringView("rect:height"),
};

constexpr bool namesAgree()
{
    if (std::size(AttributeNames) != std::size(AttributeNamesWritten))
        return false;
    for (size_t i = 0; i < std::size(AttributeNames); ++i) {
        if (AttributeNames[i].size() != AttributeNamesWritten[i].size())
            return false;
        for (qsizetype c = 0; c < AttributeNames[i].size(); ++c) {
            if (AttributeNames[i][c] != QLatin1Char(AttributeNamesWritten[i][c]))
                return false;
        }
    }
    return true;
}
static_assert(namesAgree());

// The names by length: every attribute of every element of the file is looked up by the name
// as written, and most are told apart by their length alone.
constexpr qsizetype LongestAttributeName = 14;
static_assert(LongestAttributeName <= 16);
constexpr int NamesOfOneLength = 3;
using NamesByLength = std::array<std::array<qint8, NamesOfOneLength>, LongestAttributeName + 1>;

constexpr NamesByLength makeNamesByLength()
{
    NamesByLength table{};
    for (auto &names : table)
        names.fill(-1);
    for (int i = 0; i < int(std::size(AttributeNames)); ++i) {
        auto &names = table[size_t(AttributeNames[i].size())];
        *std::find(names.begin(), names.end(), -1) = qint8(i);
    }
    return table;
}

constexpr NamesByLength AttributeNamesByLength = makeNamesByLength();

int attributeName(QStringView name)
{
    if (name.size() > LongestAttributeName)
        return -1;
    for (const qint8 i : AttributeNamesByLength[size_t(name.size())]) {
        if (i < 0)
            break;
        if (AttributeNames[i] == name)
            return i;
    }
    return -1;
}

// Whether the n bytes at a and b are the same, for n up to 16: two words that may overlap
// compare them without a call.
template<typename Word>
bool sameEnds(const char *a, const char *b, size_t n)
{
    Word words[4];
    std::memcpy(&words[0], a, sizeof(Word));
    std::memcpy(&words[1], b, sizeof(Word));
    std::memcpy(&words[2], a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&words[3], b + n - sizeof(Word), sizeof(Word));
    return ((words[0] ^ words[1]) | (words[2] ^ words[3])) == 0;
}

bool sameShortBytes(const char *a, const char *b, size_t n)
{
    if (n >= 8)
        return sameEnds<quint64>(a, b, n);
    if (n >= 4)
        return sameEnds<quint32>(a, b, n);
    if (n >= 2)
        return sameEnds<quint16>(a, b, n);
    return n == 0 || *a == *b;
}

// The same for a name as written, ASCII.
int attributeName(QByteArrayView name)
{
    if (name.size() > LongestAttributeName)
        return -1;
    for (const qint8 i : AttributeNamesByLength[size_t(name.size())]) {
        if (i < 0)
            break;
        if (sameShortBytes(name.data(), AttributeNamesWritten[i].data(), size_t(name.size())))
            return i;
    }
    return -1;
}

// Per open element: what the outline needs of it.
struct Open
{
    bool symbol = false;
    // The drawing or a group of its placement tree: its element children are placements.
    bool holdsPlacements = false;
    int placementDepth = -1;
    // Its entry in ProjectOutline::placements, or -1.
    qsizetype placement = -1;
};

} // namespace

const ProjectOutline::Attribute *ProjectOutline::find(const Element &element,
                                                      QStringView name) const
{
    // The element's few names are compared, not the whole list of names kept: each is kept
    // once, so its text matches exactly where its index would.
    for (qsizetype i = 0; i < element.attributeCount; ++i) {
        const Attribute &attribute = m_attributes[size_t(element.firstAttribute + i)];
        if (AttributeNames[attribute.name] == name)
            return &attribute;
    }
    return nullptr;
}

QString ProjectOutline::attribute(const Element &element, QStringView name,
                                  const QString &fallback) const
{
    const Attribute *attribute = find(element, name);
    if (!attribute)
        return fallback;
    // Present but empty stays a non-null string, as a DOM gives it.
    return QString(m_values.constData() + attribute->offset, qsizetype(attribute->size));
}

int ProjectOutline::valueIndex(const Element &element, QStringView name,
                               std::initializer_list<QLatin1StringView> values) const
{
    const Attribute *attribute = find(element, name);
    if (!attribute)
        return -1;
    int index = 0;
    for (const QLatin1StringView value : values) {
        if (attribute->size == quint32(value.size())
            && QStringView(m_values).sliced(attribute->offset, attribute->size) == value)
            return index;
        ++index;
    }
    return -1;
}

QStringView ProjectOutline::attributeView(const Element &element, QStringView name,
                                          QStringView fallback) const
{
    const Attribute *attribute = find(element, name);
    if (!attribute)
        return fallback;
    return QStringView(m_values.constData() + attribute->offset, attribute->size);
}

bool ProjectOutline::hasAttribute(const Element &element, QStringView name) const
{
    return find(element, name) != nullptr;
}

std::span<const QStringView> ProjectOutline::attributeNames()
{
    return AttributeNames;
}

// What the outline and the cuts need of a pass over the text, whichever reader makes it: both
// passes give it the same events, so that they cannot differ in what they make of them.
// Positions are the reader's own: for the stream reader the characters after a start tag and
// after an end tag, for the scanner the bytes of a start tag's '<' and after an end tag.
class ProjectOutliner
{
public:
    enum class Kind { Symbol, Svg, Group, Use, Other };

    template<typename Name>
    static Kind kind(Name name)
    {
        if (name == QLatin1StringView("symbol"))
            return Kind::Symbol;
        if (name == QLatin1StringView("svg"))
            return Kind::Svg;
        if (name == QLatin1StringView("g"))
            return Kind::Group;
        if (name == QLatin1StringView("use"))
            return Kind::Use;
        return Kind::Other;
    }

    explicit ProjectOutliner(int depthLimit)
        : m_depthLimit(depthLimit)
    {}

    // False when the element lies deeper than the limit. keep(attributeName, value) is to be
    // called by attributes(keep) for each attribute the loader reads, in document order, with
    // the value decoded (QStringView), as plain ASCII (QLatin1StringView), or as checked text
    // for XmlScanner::decode() (QByteArrayView): the pool takes each without a copy between.
    template<typename Attributes>
    bool startElement(Kind kind, const Attributes &attributes, qint64 position);
    void endElement(qint64 position);
    // Character data other than spacing, a comment or a processing instruction.
    void content()
    {
        if (m_awaitingFirstChild)
            canOutline = false;
        firstChildSeen();
    }
    // Whether content now changes the outcome.
    bool awaitingFirstChild() const { return m_awaitingFirstChild != 0; }

    // The result once the whole text is read; span(start, end, kept, name) gives the text of
    // the element called name between the positions given, found no earlier than byte kept,
    // or null; span.restart() lets it walk from the start again.
    template<typename Span>
    ProjectText finish(const QByteArray &contents, Span &span);

    // Whether the artwork may be cut out and whether the outline still gives what a DOM would;
    // anything unusual hands the file to the DOM.
    bool canCut = true;
    bool canOutline = true;

private:
    // An item's kind, as far as this pass tells them apart: whether the SVG importer reads its
    // artwork, whether it is a text item.
    enum class ItemKind { SvgArtwork, Text, Other };
    ItemKind itemKind(const ProjectOutline::Element &item) const
    {
        switch (m_outline.valueIndex(item, u"imagedata-type",
                                     {QLatin1StringView("vectorFill"),
                                      QLatin1StringView("vectorStroke"),
                                      QLatin1StringView("raster"), QLatin1StringView("text")})) {
        case 0:
        case 1:
        case 2:
            return ItemKind::SvgArtwork;
        case 3:
            return ItemKind::Text;
        default:
            return ItemKind::Other;
        }
    }

    template<typename Attributes>
    ProjectOutline::Element record(const Attributes &attributes)
    {
        ProjectOutline::Element element;
        element.firstAttribute = qsizetype(m_outline.m_attributes.size());
        attributes([&](int name, auto value) {
            if (quint64(value.size()) > std::numeric_limits<quint32>::max()) {
                canOutline = false;
                return;
            }
            // Each value has room for its units as written, which no decoding exceeds.
            char16_t *const out = valueSpace(value.size());
            qsizetype units = value.size();
            if constexpr (std::is_same_v<decltype(value), QStringView>) {
                std::copy(value.utf16(), value.utf16() + units, out);
            } else if constexpr (std::is_same_v<decltype(value), QLatin1StringView>) {
                std::transform(value.begin(), value.end(), out,
                               [](char c) { return char16_t(uchar(c)); });
            } else {
                units = XmlScanner::decode(value, XmlScanner::TextKind::Attribute, out);
            }
            m_outline.m_attributes.push_back({m_valuesUsed, quint32(units), quint8(name)});
            m_valuesUsed += units;
        });
        element.attributeCount = qsizetype(m_outline.m_attributes.size()) - element.firstAttribute;
        return element;
    }
    // Room for units more in the pool of values, which grows by half again, not per value: the
    // pool is cut to what it holds when the pass ends.
    char16_t *valueSpace(qsizetype units)
    {
        QString &values = m_outline.m_values;
        if (values.size() - m_valuesUsed < units)
            values.resize(std::max(m_valuesUsed + units, values.size() / 2 * 3 + 256));
        return reinterpret_cast<char16_t *>(values.data()) + m_valuesUsed;
    }
    void firstChildSeen()
    {
        m_awaitingArtwork = 0;
        m_awaitingFirstChild = 0;
    }

    int m_depthLimit;
    std::vector<Cut> m_cuts;
    ProjectOutline m_outline;
    // The units of m_outline.m_values in use.
    qsizetype m_valuesUsed = 0;
    // Of text items only, in document order.
    std::vector<TextSpan> m_textSpans;

    int m_depth = 0;
    std::vector<Open> m_open;
    int m_symbolsOpen = 0;
    int m_svgCount = 0;
    int m_svgDepth = 0;
    // The symbol whose first child is still to come (its depth), or 0.
    int m_awaitingArtwork = 0;
    // The same for every item below the drawing, and its index in outline.items.
    int m_awaitingFirstChild = 0;
    qsizetype m_awaitingItem = 0;
    // The artwork element being passed over (its depth), or 0, and whether it may be taken out.
    int m_artworkDepth = 0;
    bool m_artworkCuttable = false;
    Cut m_current;
};

template<typename Attributes>
bool ProjectOutliner::startElement(Kind kind, const Attributes &attributes, qint64 position)
{
    if (++m_depth > m_depthLimit)
        return false;
    const bool symbol = kind == Kind::Symbol;
    const bool svg = kind == Kind::Svg;
    Open element;
    element.symbol = symbol;
    if (symbol) {
        // A DOM finds items in items too; only the one level is outlined.
        if (m_symbolsOpen > 0)
            canOutline = false;
        ++m_symbolsOpen;
    }
    if (m_depth == 1)
        m_outline.root = record(attributes);
    if (m_awaitingFirstChild && m_depth == m_awaitingFirstChild + 1)
        m_outline.items[size_t(m_awaitingItem)].groupFirst = kind == Kind::Group;
    // Artwork of an item nested in another one's stays: the outer importer sees it.
    if (m_awaitingArtwork && m_depth == m_awaitingArtwork + 1 && kind == Kind::Group && canCut
        && m_symbolsOpen == 1) {
        m_artworkDepth = m_depth;
        m_artworkCuttable = true;
        m_current.start = position;
        m_current.symbol = qsizetype(m_outline.items.size()) - 1;
    } else if (m_artworkDepth && (symbol || svg)) {
        // Elements the DOM reader looks for anywhere stay where it finds them.
        m_artworkCuttable = false;
    }
    firstChildSeen();
    if (!m_open.empty() && m_open.back().holdsPlacements) {
        ProjectOutline::Placement placement;
        placement.element = record(attributes);
        placement.tag = kind == Kind::Group ? ProjectOutline::Tag::Group
                        : kind == Kind::Use ? ProjectOutline::Tag::Use
                                            : ProjectOutline::Tag::Other;
        placement.depth = m_open.back().placementDepth + 1;
        element.placementDepth = placement.depth;
        element.holdsPlacements = placement.tag == ProjectOutline::Tag::Group;
        element.placement = qsizetype(m_outline.placements.size());
        m_outline.placements.push_back(placement);
    }
    if (svg) {
        if (++m_svgCount == 1) {
            m_svgDepth = m_depth;
            element.holdsPlacements = true;
        }
    } else if (symbol && m_svgCount == 1 && m_svgDepth && m_depth > m_svgDepth) {
        ProjectOutline::Item item;
        item.element = record(attributes);
        const ItemKind type = itemKind(item.element);
        if (type == ItemKind::SvgArtwork)
            m_awaitingArtwork = m_depth;
        m_awaitingFirstChild = m_depth;
        m_awaitingItem = qsizetype(m_outline.items.size());
        if (type == ItemKind::Text)
            m_textSpans.push_back({qsizetype(m_outline.items.size()), position, -1});
        m_outline.items.push_back(item);
    }
    m_open.push_back(element);
    return true;
}

void ProjectOutliner::endElement(qint64 position)
{
    if (m_depth == m_artworkDepth) {
        if (m_artworkCuttable) {
            m_current.end = position;
            m_cuts.push_back(m_current);
        }
        m_artworkDepth = 0;
    }
    if (m_depth == m_svgDepth)
        m_svgDepth = 0;
    firstChildSeen();
    const Open &element = m_open.back();
    if (element.placement >= 0)
        m_outline.placements[size_t(element.placement)].end
                = qsizetype(m_outline.placements.size());
    if (element.symbol) {
        --m_symbolsOpen;
        // Only the text item last started ends here, as long as no other item followed it.
        if (!m_textSpans.empty() && m_textSpans.back().item == qsizetype(m_outline.items.size()) - 1
            && m_textSpans.back().end < 0 && m_symbolsOpen == 0) {
            m_textSpans.back().end = position;
        }
    }
    m_open.pop_back();
    --m_depth;
}

template<typename Span>
ProjectText ProjectOutliner::finish(const QByteArray &contents, Span &span)
{
    ProjectText whole;
    whole.xml = contents;
    if (!canCut || m_svgCount != 1)
        return whole;

    if (canOutline) {
        // Every vector and raster item must have its artwork taken out: a DOM is what reads
        // artwork in place.
        qsizetype item = 0;
        qsizetype kept = 0;
        auto cut = m_cuts.cbegin();
        auto text = m_textSpans.cbegin();
        for (ProjectOutline::Item &entry : m_outline.items) {
            if (cut != m_cuts.cend() && cut->symbol == item) {
                entry.artwork = span(cut->start, cut->end, kept, "g");
                if (entry.artwork.isNull()) {
                    canOutline = false;
                    break;
                }
                kept = entry.artwork.data() + entry.artwork.size() - contents.constData();
                ++cut;
            } else if (entry.groupFirst && itemKind(entry.element) == ItemKind::SvgArtwork) {
                canOutline = false;
                break;
            }
            if (text != m_textSpans.cend() && text->item == item) {
                entry.text = span(text->start, text->end, kept, "symbol");
                if (entry.text.isNull()) {
                    canOutline = false;
                    break;
                }
                kept = entry.text.data() + entry.text.size() - contents.constData();
                ++text;
            }
            ++item;
        }
        if (canOutline) {
            ProjectText outlined;
            m_outline.m_values.resize(m_valuesUsed);
            m_outline.m_values.squeeze();
            outlined.outline = std::move(m_outline);
            return outlined;
        }
        span.restart();
    }
    if (m_cuts.empty())
        return whole;

    ProjectText split;
    split.artwork = QList<QByteArrayView>(qsizetype(m_outline.items.size()));
    qsizetype kept = 0;
    for (const Cut &cut : m_cuts) {
        const QByteArrayView text = span(cut.start, cut.end, kept, "g");
        if (text.isNull())
            return whole;
        const qsizetype start = text.data() - contents.constData();
        split.xml += QByteArrayView(contents).sliced(kept, start - kept);
        split.xml += "<g/>";
        split.artwork[cut.symbol] = text;
        kept = start + text.size();
    }
    split.xml += QByteArrayView(contents).sliced(kept);
    return split;
}

namespace {

// The scanner's pass: it answers only when it read the whole text and is sure the stream
// reader's pass would give the same; anything else is the stream reader's to read.
class FastPass final : public XmlScanner::Handler
{
public:
    FastPass(const QByteArray &contents, ProjectOutliner &outliner)
        : m_base(contents.constData())
        , m_outliner(outliner)
    {}

    // The stream reader's pass was sure to give up or go on to a depth beyond the limit.
    bool tooDeep = false;

    bool declaration(QByteArrayView, bool) override
    {
        // The scanner reads only UTF-8.
        return true;
    }
    bool doctype(QByteArrayView, QByteArrayView, QByteArrayView) override
    {
        // A document type may declare what the DOM reader reads differently.
        return false;
    }
    bool startElement(const char *tag, QByteArrayView name,
                      std::span<const XmlScanner::Attribute> attributes) override
    {
        m_kept.clear();
        for (const XmlScanner::Attribute &attribute : attributes) {
            const int wanted = attributeName(attribute.name);
            const bool ascii = wanted >= 0 && isPlainAscii(attribute.value);
            if (!ascii && !XmlScanner::check(attribute.value, XmlScanner::TextKind::Attribute))
                return false;
            if (wanted >= 0)
                m_kept.push_back({attribute.value, wanted, ascii});
        }
        const auto kept = [&](const auto &keep) {
            for (const Kept &attribute : m_kept) {
                if (attribute.ascii)
                    keep(attribute.name, QLatin1StringView(attribute.value));
                else
                    keep(attribute.name, attribute.value);
            }
        };
        if (!m_outliner.startElement(
                    ProjectOutliner::kind(QLatin1StringView(name.data(), name.size())), kept,
                    tag - m_base)) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool endElement(const char *end) override
    {
        m_outliner.endElement(end - m_base);
        return true;
    }
    bool characters(QByteArrayView text) override
    {
        if (!XmlScanner::check(text, XmlScanner::TextKind::Content))
            return false;
        if (!m_outliner.awaitingFirstChild())
            return true;
        // Text that is not spacing as written may still be spacing once its character
        // references are read; the stream reader's word on that is its own.
        if (text.contains('&')) {
            m_decoded.resize(size_t(text.size()));
            const qsizetype units
                    = XmlScanner::decode(text, XmlScanner::TextKind::Content, m_decoded.data());
            if (std::all_of(m_decoded.data(), m_decoded.data() + units, [](char16_t c) {
                    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                })) {
                return false;
            }
        }
        m_outliner.content();
        return true;
    }
    bool comment(QByteArrayView text) override { return literal(text); }
    bool processingInstruction(QByteArrayView, QByteArrayView data) override
    {
        return literal(data);
    }
    bool cdata(QByteArrayView text) override
    {
        // Whether the stream reader reports an empty section at all is its own.
        if (text.isEmpty() && m_outliner.awaitingFirstChild())
            return false;
        return literal(text);
    }

private:
    // Whether an attribute value reads as its bytes, one character each, and so needs neither
    // check nor decoder: ASCII without controls (line breaks and tabs read as spaces),
    // references or '<'.
    static bool isPlainAscii(QByteArrayView value)
    {
        // Eight bytes at a time: whether any is below a bound or equal to a byte, as
        // (x - 0x01..) & ~x & 0x80.. tells of a zero byte; a borrow runs only above a byte that
        // was found, so the answer for the word is exact.
        constexpr quint64 Ones = 0x0101010101010101;
        constexpr quint64 Highs = 0x8080808080808080;
        const auto anyBelow = [](quint64 word, quint64 bound) {
            return (word - Ones * bound) & ~word & Highs;
        };
        const auto plain = [&](quint64 word) {
            return ((word & Highs) | anyBelow(word, 0x20) | anyBelow(word ^ (Ones * '&'), 1)
                    | anyBelow(word ^ (Ones * '<'), 1))
                   == 0;
        };
        const auto load = [](const char *from, auto word) {
            std::memcpy(&word, from, sizeof word);
            return quint64(word);
        };
        const char *const p = value.data();
        const qsizetype size = value.size();
        if (size < 8) {
            // The few bytes in two words that may overlap, the rest of the word a plain letter.
            constexpr quint64 Letters = Ones * 'a';
            if (size >= 4)
                return plain(load(p, quint32()) | load(p + size - 4, quint32()) << 32);
            if (size >= 2)
                return plain(load(p, quint16()) | load(p + size - 2, quint16()) << 16
                             | Letters << 32);
            return size == 0 || plain(uchar(*p) | Letters << 8);
        }
        // The last word may overlap the one before it.
        for (qsizetype at = 0; at < size; at = std::min(at + 8, size - 8)) {
            if (!plain(load(p + at, quint64())))
                return false;
            if (at == size - 8)
                break;
        }
        return true;
    }

    // An attribute the loader reads, of the element at hand.
    struct Kept
    {
        QByteArrayView value;
        int name;
        bool ascii;
    };

    bool literal(QByteArrayView text)
    {
        if (!XmlScanner::check(text, XmlScanner::TextKind::Literal))
            return false;
        m_outliner.content();
        return true;
    }

    const char *m_base;
    ProjectOutliner &m_outliner;
    std::vector<Kept> m_kept;
    std::vector<char16_t> m_decoded;
};

// The element texts of the scanner's pass: its positions are bytes already.
struct ByteSpans
{
    const QByteArray &contents;

    QByteArrayView operator()(qint64 tag, qint64 end, qsizetype, QByteArrayView) const
    {
        return QByteArrayView(contents).sliced(tag, end - tag);
    }
    void restart() {}
};

// The element texts of the stream reader's pass, from its character offsets.
struct CharacterSpans
{
    const QByteArray &contents;
    Utf8Offsets offsets{contents};

    QByteArrayView operator()(qint64 startTagEnd, qint64 end, qsizetype kept, QByteArrayView name)
    {
        return elementText(offsets, contents, startTagEnd, end, kept, name);
    }
    void restart() { offsets = Utf8Offsets(contents); }
};

} // namespace

std::optional<ProjectText> ProjectText::splitFast(const QByteArray &contents, int depthLimit)
{
    // The stream reader's pass cuts only text that is UTF-8 from its first byte.
    if (contents.isEmpty() || contents.at(0) != '<')
        return std::nullopt;
    ProjectOutliner outliner(depthLimit);
    FastPass pass(contents, outliner);
    if (!XmlScanner::scan(contents, pass))
        return std::nullopt;
    ByteSpans spans{contents};
    return outliner.finish(contents, spans);
}

ProjectText ProjectText::split(const QByteArray &contents, int depthLimit)
{
    if (std::optional<ProjectText> fast = splitFast(contents, depthLimit))
        return std::move(*fast);
    return splitByStreamReader(contents, depthLimit);
}

ProjectText ProjectText::splitByStreamReader(const QByteArray &contents, int depthLimit)
{
    ProjectText whole;
    whole.xml = contents;

    // The reader's offsets count decoded characters; only text that is UTF-8 from its first byte
    // maps them back to bytes with certainty.
    const bool plainUtf8 = contents.size() >= 2 && contents.at(0) == '<' && contents.at(1) != 0
                           && QByteArrayView(contents).isValidUtf8();

    // The DOM reader matches qualified names literally; an undeclared prefix must not end this
    // pass early (the reader reads without namespaces).
    BoundedXmlReader tokens(contents);
    const QXmlStreamReader &reader = tokens.reader();

    ProjectOutliner outliner(depthLimit);
    outliner.canCut = plainUtf8;
    outliner.canOutline = plainUtf8;
    for (;;) {
        const QXmlStreamReader::TokenType token = tokens.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::Invalid) {
            // Unreadable up to here: the DOM reader says where; shallow so far.
            return whole;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = reader.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(u"utf-8", Qt::CaseInsensitive) != 0)
                outliner.canCut = false;
            break;
        }
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            outliner.canCut = false;
            break;
        case QXmlStreamReader::StartElement: {
            const auto kept = [&](const auto &keep) {
                for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                    const int name = attributeName(attribute.qualifiedName());
                    if (name >= 0)
                        keep(name, attribute.value());
                }
            };
            if (!outliner.startElement(ProjectOutliner::kind(reader.qualifiedName()), kept,
                                       reader.characterOffset())) {
                ProjectText refused;
                refused.tooDeep = true;
                return refused;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            outliner.endElement(reader.characterOffset());
            break;
        case QXmlStreamReader::Characters:
            // The DOM reader drops spacing-only text, so it does not come before the artwork.
            if (reader.isCDATA() || !reader.isWhitespace())
                outliner.content();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            outliner.content();
            break;
        default:
            break;
        }
    }
    CharacterSpans spans{contents};
    return outliner.finish(contents, spans);
}
