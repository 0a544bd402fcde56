#include "projecttext_p.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace {

// Item kinds whose artwork the SVG importer reads.
bool hasSvgArtwork(QStringView type)
{
    return type == u"vectorFill" || type == u"vectorStroke" || type == u"raster";
}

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

struct Cut
{
    qint64 startTagEnd = 0; // after the artwork element's start tag
    qint64 end = 0;         // after its end tag
    qsizetype symbol = 0;   // index into ProjectText::artwork
};

// A text item's element, in characters as the reader counts them.
struct TextSpan
{
    qint64 startTagEnd = -1;
    qint64 end = -1;
};

// The attributes the loader reads, of the root, the items and the placements.
constexpr QStringView AttributeNames[] = {
        u"created", u"version",    u"imagedata-type", u"id",         u"name",        u"hatch",
        u"y-pitch", u"laserPower", u"headSpeed",      u"times",      u"rasterDpi",   u"blower",
        u"enable",  u"transform",  u"rotatedAngle",   u"xlink:href", u"rect:height",
};

int attributeName(QStringView name)
{
    for (int i = 0; i < int(std::size(AttributeNames)); ++i) {
        if (AttributeNames[i] == name)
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
    const int wanted = attributeName(name);
    if (wanted < 0)
        return nullptr;
    for (qsizetype i = 0; i < element.attributeCount; ++i) {
        const Attribute &attribute = m_attributes[size_t(element.firstAttribute + i)];
        if (attribute.name == wanted)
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
    return QString(m_values.constData() + attribute->offset, attribute->size);
}

bool ProjectOutline::hasAttribute(const Element &element, QStringView name) const
{
    return find(element, name) != nullptr;
}

ProjectText ProjectText::split(const QByteArray &contents, int depthLimit)
{
    ProjectText whole;
    whole.xml = contents;

    // The reader's offsets count decoded characters; only text that is UTF-8 from its first byte
    // maps them back to bytes with certainty.
    const bool plainUtf8 = contents.size() >= 2 && contents.at(0) == '<' && contents.at(1) != 0
                           && QByteArrayView(contents).isValidUtf8();

    constexpr qsizetype PieceSize = 64 * 1024;
    QXmlStreamReader reader;
    // The DOM reader matches qualified names literally; an undeclared prefix must not end this
    // pass early.
    reader.setNamespaceProcessing(false);
    qsizetype fed = 0;
    const auto feed = [&] {
        const qsizetype size = std::min(PieceSize, contents.size() - fed);
        reader.addData(QByteArray::fromRawData(contents.constData() + fed, size));
        fed += size;
    };
    feed();

    QList<QByteArrayView> artwork;
    std::vector<Cut> cuts;
    bool canCut = plainUtf8;
    // Whether the outline still gives what a DOM would; anything unusual hands the file to it.
    bool canOutline = plainUtf8;
    ProjectOutline outline;
    std::vector<TextSpan> textSpans;
    const auto record = [&](const QXmlStreamAttributes &attributes) {
        ProjectOutline::Element element;
        element.firstAttribute = qsizetype(outline.m_attributes.size());
        for (const QXmlStreamAttribute &attribute : attributes) {
            const int name = attributeName(attribute.qualifiedName());
            if (name < 0)
                continue;
            const QStringView value = attribute.value();
            outline.m_attributes.push_back({outline.m_values.size(), value.size(), quint8(name)});
            outline.m_values += value;
        }
        element.attributeCount = qsizetype(outline.m_attributes.size()) - element.firstAttribute;
        return element;
    };

    int depth = 0;
    std::vector<Open> open;
    int symbolsOpen = 0;
    int svgCount = 0;
    int svgDepth = 0;
    // The symbol whose first child is still to come (its depth), or 0.
    int awaitingArtwork = 0;
    // The same for every item below the drawing, and its index in outline.items.
    int awaitingFirstChild = 0;
    qsizetype awaitingItem = 0;
    // The artwork element being passed over (its depth), or 0, and whether it may be taken out.
    int artworkDepth = 0;
    bool artworkCuttable = false;
    Cut current;
    const auto firstChildSeen = [&] {
        awaitingArtwork = 0;
        awaitingFirstChild = 0;
    };

    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::Invalid) {
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
                && fed < contents.size()) {
                feed();
                continue;
            }
            // Unreadable up to here: the DOM reader says where; shallow so far.
            return whole;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = reader.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(u"utf-8", Qt::CaseInsensitive) != 0)
                canCut = false;
            break;
        }
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            canCut = false;
            break;
        case QXmlStreamReader::StartElement: {
            if (++depth > depthLimit) {
                ProjectText refused;
                refused.tooDeep = true;
                return refused;
            }
            const QStringView name = reader.qualifiedName();
            const bool symbol = name == u"symbol";
            const bool svg = name == u"svg";
            Open element;
            element.symbol = symbol;
            if (symbol) {
                // A DOM finds items in items too; only the one level is outlined.
                if (symbolsOpen > 0)
                    canOutline = false;
                ++symbolsOpen;
            }
            if (depth == 1)
                outline.root = record(reader.attributes());
            if (awaitingFirstChild && depth == awaitingFirstChild + 1)
                outline.items[size_t(awaitingItem)].groupFirst = name == u"g";
            // Artwork of an item nested in another one's stays: the outer importer sees it.
            if (awaitingArtwork && depth == awaitingArtwork + 1 && name == u"g" && canCut
                && symbolsOpen == 1) {
                artworkDepth = depth;
                artworkCuttable = true;
                current.startTagEnd = reader.characterOffset();
                current.symbol = artwork.size() - 1;
            } else if (artworkDepth && (symbol || svg)) {
                // Elements the DOM reader looks for anywhere stay where it finds them.
                artworkCuttable = false;
            }
            firstChildSeen();
            if (!open.empty() && open.back().holdsPlacements) {
                ProjectOutline::Placement placement;
                placement.element = record(reader.attributes());
                placement.tag = name == u"g"     ? ProjectOutline::Tag::Group
                                : name == u"use" ? ProjectOutline::Tag::Use
                                                 : ProjectOutline::Tag::Other;
                placement.depth = open.back().placementDepth + 1;
                element.placementDepth = placement.depth;
                element.holdsPlacements = placement.tag == ProjectOutline::Tag::Group;
                element.placement = qsizetype(outline.placements.size());
                outline.placements.push_back(placement);
            }
            if (svg) {
                if (++svgCount == 1) {
                    svgDepth = depth;
                    element.holdsPlacements = true;
                }
            } else if (symbol && svgCount == 1 && svgDepth && depth > svgDepth) {
                artwork.append(QByteArrayView());
                ProjectOutline::Item item;
                item.element = record(reader.attributes());
                const QString type = outline.attribute(item.element, u"imagedata-type");
                if (hasSvgArtwork(type))
                    awaitingArtwork = depth;
                awaitingFirstChild = depth;
                awaitingItem = qsizetype(outline.items.size());
                outline.items.push_back(item);
                textSpans.emplace_back();
                if (type == u"text")
                    textSpans.back().startTagEnd = reader.characterOffset();
            }
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (depth == artworkDepth) {
                if (artworkCuttable) {
                    current.end = reader.characterOffset();
                    cuts.push_back(current);
                }
                artworkDepth = 0;
            }
            if (depth == svgDepth)
                svgDepth = 0;
            firstChildSeen();
            const Open &element = open.back();
            if (element.placement >= 0)
                outline.placements[size_t(element.placement)].end
                        = qsizetype(outline.placements.size());
            if (element.symbol) {
                --symbolsOpen;
                if (!textSpans.empty() && textSpans.back().startTagEnd >= 0
                    && textSpans.back().end < 0 && symbolsOpen == 0) {
                    textSpans.back().end = reader.characterOffset();
                }
            }
            open.pop_back();
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            // The DOM reader drops spacing-only text, so it does not come before the artwork.
            if (reader.isCDATA() || !reader.isWhitespace()) {
                if (awaitingFirstChild)
                    canOutline = false;
                firstChildSeen();
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (awaitingFirstChild)
                canOutline = false;
            firstChildSeen();
            break;
        default:
            break;
        }
    }
    if (!canCut || svgCount != 1)
        return whole;

    Utf8Offsets offsets(contents);
    if (canOutline) {
        // Every vector and raster item must have its artwork taken out: a DOM is what reads
        // artwork in place.
        qsizetype item = 0;
        qsizetype kept = 0;
        auto cut = cuts.cbegin();
        for (ProjectOutline::Item &entry : outline.items) {
            if (cut != cuts.cend() && cut->symbol == item) {
                entry.artwork
                        = elementText(offsets, contents, cut->startTagEnd, cut->end, kept, "g");
                if (entry.artwork.isNull()) {
                    canOutline = false;
                    break;
                }
                kept = entry.artwork.data() + entry.artwork.size() - contents.constData();
                ++cut;
            } else if (entry.groupFirst
                       && hasSvgArtwork(outline.attribute(entry.element, u"imagedata-type"))) {
                canOutline = false;
                break;
            }
            const TextSpan &span = textSpans[size_t(item)];
            if (span.startTagEnd >= 0) {
                entry.text = elementText(offsets, contents, span.startTagEnd, span.end, kept,
                                         "symbol");
                if (entry.text.isNull()) {
                    canOutline = false;
                    break;
                }
                kept = entry.text.data() + entry.text.size() - contents.constData();
            }
            ++item;
        }
        if (canOutline) {
            ProjectText outlined;
            outlined.outline = std::move(outline);
            return outlined;
        }
        offsets = Utf8Offsets(contents);
    }
    if (cuts.empty())
        return whole;

    ProjectText split;
    split.artwork = artwork;
    qsizetype kept = 0;
    for (const Cut &cut : cuts) {
        const QByteArrayView text
                = elementText(offsets, contents, cut.startTagEnd, cut.end, kept, "g");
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
