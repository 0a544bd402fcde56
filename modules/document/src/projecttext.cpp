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

struct Cut
{
    qint64 startTagEnd = 0; // after the artwork element's start tag
    qint64 end = 0;         // after its end tag
    qsizetype symbol = 0;   // index into ProjectText::artwork
};

} // namespace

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
    int depth = 0;
    // Per open element whether it is a "symbol", and how many are open.
    std::vector<bool> openSymbols;
    int symbolsOpen = 0;
    int svgCount = 0;
    int svgDepth = 0;
    // The symbol whose first child is still to come (its depth), or 0.
    int awaitingArtwork = 0;
    // The artwork element being passed over (its depth), or 0, and whether it may be taken out.
    int artworkDepth = 0;
    bool artworkCuttable = false;
    Cut current;
    const auto firstChildSeen = [&] {
        awaitingArtwork = 0;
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
            openSymbols.push_back(symbol);
            if (symbol)
                ++symbolsOpen;
            // Artwork of an item nested in another one's stays: the outer importer sees it.
            if (awaitingArtwork && depth == awaitingArtwork + 1 && name == u"g" && canCut
                && symbolsOpen == 1) {
                artworkDepth = depth;
                artworkCuttable = true;
                current.startTagEnd = reader.characterOffset();
                current.symbol = artwork.size() - 1;
            } else if (artworkDepth && (symbol || name == u"svg")) {
                // Elements the DOM reader looks for anywhere stay where it finds them.
                artworkCuttable = false;
            }
            firstChildSeen();
            if (name == u"svg") {
                if (++svgCount == 1)
                    svgDepth = depth;
            } else if (symbol && svgCount == 1 && svgDepth && depth > svgDepth) {
                artwork.append(QByteArrayView());
                if (hasSvgArtwork(reader.attributes().value(QLatin1String("imagedata-type"))))
                    awaitingArtwork = depth;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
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
            if (openSymbols.back())
                --symbolsOpen;
            openSymbols.pop_back();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The DOM reader drops spacing-only text, so it does not come before the artwork.
            if (reader.isCDATA() || !reader.isWhitespace())
                firstChildSeen();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            firstChildSeen();
            break;
        default:
            break;
        }
    }
    if (!canCut || svgCount != 1 || cuts.empty())
        return whole;

    ProjectText split;
    split.artwork = artwork;
    Utf8Offsets offsets(contents);
    qsizetype kept = 0;
    for (const Cut &cut : cuts) {
        qsizetype start = offsets.byteAt(cut.startTagEnd);
        const qsizetype end = offsets.byteAt(cut.end);
        // No '<' can stand inside a start tag, attribute values included.
        while (start > kept && contents.at(start - 1) != '<')
            --start;
        --start;
        if (start < kept || end < 0 || end > contents.size() || contents.at(start) != '<'
            || contents.at(start + 1) != 'g' || !isNameEnd(contents.at(start + 2))
            || contents.at(end - 1) != '>') {
            return whole;
        }
        split.xml += QByteArrayView(contents).sliced(kept, start - kept);
        split.xml += "<g/>";
        split.artwork[cut.symbol] = QByteArrayView(contents).sliced(start, end - start);
        kept = end;
    }
    split.xml += QByteArrayView(contents).sliced(kept);
    return split;
}
