/*
 * Turns DXF text into a DxfTree in a single pass. Lines are cut out as views of the text and
 * joined two by two into code and value pairs. Each pair then goes to a builder that routes it by
 * the section it lies in. HEADER and TABLES pairs are held until the section ends because their
 * handlers take a whole list, while BLOCKS and ENTITIES pairs go straight into incremental
 * readers. parseString runs this chain; splitLines, convertToTypesAndValues, separateSections and
 * reduceSection do the same work step by step on lists and share the line, pair and section rules.
 */
#include "dxf/tokenizer.h"

#include "dxf/handlers.h"
#include "sectionreaders_p.h"

#include <cmath>

namespace dxf {

using detail::isText;

namespace {

// Calls lineFound(QStringView) for every line of text. At each position LF is tried first,
// then CR LF, then a lone CR, so LF CR is two breaks with an empty line between them.
template<typename LineFound>
void forEachLine(QStringView text, LineFound lineFound)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            lineFound(text.sliced(start, i - start));
            start = i + 1;
        } else if (c == u'\r') {
            lineFound(text.sliced(start, i - start));
            // Step over the LF of a CR LF, or it would count as a second break and add an empty
            // line that shifts the pairing of codes and values.
            if (i + 1 < size && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // The text after the last break is a line too, even when empty: "0\nEOF\n" gives "0", "EOF"
    // and "".
    lineFound(text.sliced(start));
}

// Pairs each code line with the value line after it.
template<typename PairFound>
class PairReader
{
public:
    explicit PairReader(PairFound pairFound)
        : m_pairFound(pairFound)
    {}

    // Lines alternate strictly by position, so an unreadable code still uses up the value line
    // after it. A last code without a value line makes no pair.
    void addLine(QStringView line)
    {
        if (m_expectingCode) {
            m_code = parseCode(line);
        } else {
            m_pairFound(Pair(m_code, parseValue(m_code, line)));
        }
        m_expectingCode = !m_expectingCode;
    }

private:
    PairFound m_pairFound;
    bool m_expectingCode = true;
    int m_code = 0;
};

// Empty means that the section's name has not been read yet; Other is a named section whose pairs
// are skipped.
enum class SectionKind { Empty, Header, Tables, Blocks, Entities, Other };

SectionKind sectionKind(const QVariant &name)
{
    const QString text = name.toString();
    if (text == QLatin1StringView("HEADER"))
        return SectionKind::Header;
    if (text == QLatin1StringView("TABLES"))
        return SectionKind::Tables;
    if (text == QLatin1StringView("BLOCKS"))
        return SectionKind::Blocks;
    if (text == QLatin1StringView("ENTITIES"))
        return SectionKind::Entities;
    return SectionKind::Other;
}

bool isSectionStart(const Pair &pair)
{
    return pair.first == 0 && isText(pair.second, QLatin1StringView("SECTION"));
}

bool isSectionEnd(const Pair &pair)
{
    return pair.first == 0 && isText(pair.second, QLatin1StringView("ENDSEC"));
}

// Cuts the pair stream into sections and reads each known one as its pairs arrive. The
// result of a section reaches the tree only at its ENDSEC, so an unterminated section is lost
// and a later section of the same name replaces an earlier one.
class TreeBuilder
{
public:
    void add(const Pair &pair)
    {
        // The markers are tested before anything else, so a SECTION inside an open section drops
        // what that one had gathered and starts anew. An ENDSEC with no section open does nothing.
        if (isSectionStart(pair)) {
            startSection();
            return;
        }
        if (isSectionEnd(pair)) {
            if (m_open)
                finishSection();
            return;
        }
        if (!m_open)
            return;
        // The first pair after SECTION names the section and is not handed on, just as
        // reduceSection cuts it off with mid(1).
        if (m_kind == SectionKind::Empty) {
            m_kind = sectionKind(pair.second);
            return;
        }
        switch (m_kind) {
        case SectionKind::Header:
        case SectionKind::Tables:
            m_body.append(pair);
            break;
        case SectionKind::Blocks:
            m_blocks.add(pair);
            break;
        case SectionKind::Entities:
            m_entities.add(pair);
            break;
        case SectionKind::Empty:
        case SectionKind::Other:
            break;
        }
    }

    DxfTree take() { return std::move(m_tree); }

private:
    void startSection()
    {
        m_open = true;
        m_kind = SectionKind::Empty;
        m_body = Pairs();
        // A section that never reached its ENDSEC may have left half-read records in the readers,
        // so they are replaced here.
        m_blocks = detail::BlocksReader();
        m_entities = detail::EntitiesReader();
    }

    // Hands the section's result to the tree, replacing that part whole. A section closed before
    // its name pair changes nothing.
    void finishSection()
    {
        switch (m_kind) {
        case SectionKind::Header:
            m_tree.header = headerHandler(m_body);
            break;
        case SectionKind::Tables: {
            Tables tables = tablesHandler(m_body);
            m_tree.layers = std::move(tables.layers);
            m_tree.styles = std::move(tables.styles);
            break;
        }
        case SectionKind::Blocks: {
            detail::BlocksRead read = m_blocks.take();
            detail::reportStrayVertices(read.strayVertices);
            m_tree.blocks = std::move(read.blocks);
            break;
        }
        case SectionKind::Entities: {
            detail::EntitiesRead read = m_entities.take();
            detail::reportStrayVertices(read.strayVertices);
            m_tree.entities = std::move(read.records);
            break;
        }
        case SectionKind::Empty:
        case SectionKind::Other:
            break;
        }
        m_open = false;
        m_kind = SectionKind::Empty;
        m_body = Pairs();
    }

    DxfTree m_tree;
    bool m_open = false;
    SectionKind m_kind = SectionKind::Empty;
    Pairs m_body;
    detail::BlocksReader m_blocks;
    detail::EntitiesReader m_entities;
};

// Values are kept in single precision, so 16777217 reads as 16777216. Text that is no number gives
// 0.
QVariant parseFloat(QStringView text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // Infinities and NaN are no coordinates: they would poison every box and loop after them.
    return QVariant(ok && std::isfinite(value) ? value : 0.0f);
}

// Only whole decimal numbers within the range of int are read; "1.5" gives 0.
QVariant parseInt(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return QVariant(ok ? value : 0);
}

QVariant parseText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    // Only text with white space inside needs simplified(), which turns each run of it into one
    // space: "A \t B" becomes "A B".
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return QVariant(trimmed.toString().simplified());
    }
    return QVariant(trimmed.toString());
}

} // namespace

// The views point into text, which outlives them here: each pair is built and consumed before
// forEachLine moves to the next line.
DxfTree parseString(const QString &text)
{
    TreeBuilder builder;
    PairReader pairs([&builder](const Pair &pair) { builder.add(pair); });
    forEachLine(text, [&pairs](QStringView line) { pairs.addLine(line); });
    return builder.take();
}

QList<QString> splitLines(const QString &text)
{
    QList<QString> lines;
    forEachLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
    return lines;
}

Pairs convertToTypesAndValues(const QList<QString> &lines)
{
    Pairs result;
    PairReader pairs([&result](const Pair &pair) { result.append(pair); });
    for (const QString &line : lines)
        pairs.addLine(line);
    return result;
}

// toInt ignores white space around the number, so a padded "  0" reads as 0. A line that is no
// number also gives 0.
int parseCode(QStringView line)
{
    bool ok = false;
    const int code = line.toInt(&ok, 10);
    return ok ? code : 0;
}

QVariant parseValue(int code, const QString &text)
{
    return parseValue(code, QStringView(text));
}

// The code alone picks the type: 40 with "2.5" gives a float, 62 with "-7" an int, and 370 with
// "25" stays text.
QVariant parseValue(int code, QStringView text)
{
    if ((code >= 10 && code <= 59) || (code >= 210 && code <= 239))
        return parseFloat(text);
    if (code >= 60 && code <= 99)
        return parseInt(text);
    return parseText(text);
}

// Each list starts with the pair that names the section. A section still open at the end of the
// pairs is left out.
Sections separateSections(const Pairs &pairs)
{
    Sections sections;
    bool open = false;
    Pairs current;
    for (const Pair &pair : pairs) {
        if (isSectionStart(pair)) {
            open = true;
            current = Pairs();
        } else if (isSectionEnd(pair)) {
            if (open)
                sections.append(std::move(current));
            open = false;
            // The list may just have been moved from, so it is set to a known empty state.
            current = Pairs();
        } else if (open) {
            current.append(pair);
        }
    }
    return sections;
}

void reduceSection(DxfTree &tree, const Pairs &section)
{
    // SECTION followed directly by ENDSEC gives an empty list, on which first() must not be
    // called.
    if (section.isEmpty())
        return;
    const Pairs body = section.mid(1);
    switch (sectionKind(section.first().second)) {
    case SectionKind::Header:
        tree.header = headerHandler(body);
        break;
    case SectionKind::Tables: {
        Tables tables = tablesHandler(body);
        tree.layers = std::move(tables.layers);
        tree.styles = std::move(tables.styles);
        break;
    }
    case SectionKind::Blocks:
        tree.blocks = blocksHandler(body);
        break;
    case SectionKind::Entities:
        tree.entities = entitiesHandler(body);
        break;
    case SectionKind::Empty:
    case SectionKind::Other:
        break;
    }
}

} // namespace dxf
