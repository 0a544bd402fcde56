// The tree's own reader for the XML that drawings are made of: UTF-8 text with elements,
// attributes, character data, CDATA sections, comments, processing instructions, the five
// predefined entities, character references and a document type without internal subset.
// QXmlStreamReader widens the whole text to UTF-16 and then appends attribute values a character
// at a time, which is most of the time a large drawing takes to read; this reader writes each
// value once, straight into the arena. It answers only for documents it reads whole and sure:
// whatever else it meets (another encoding, a DTD subset, a name outside ASCII, and every fault
// in the text) it leaves to the stream reader, which then reads the document from the start and
// has the last word on what is well-formed.

#include "svgtree_p.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstring>

namespace SvgTree {

namespace {

bool isXmlSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum CharClass : quint8 {
    Plain = 0,
    NameStart = 1, // and name character
    NameOnly = 2,  // name character only
    Special = 4,   // a byte the decoder must look at: controls, '&', '<', '>' and beyond ASCII
};

constexpr std::array<quint8, 256> makeClasses()
{
    std::array<quint8, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        quint8 bits = 0;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            bits |= NameStart;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':')
            bits |= NameOnly;
        if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>')
            bits |= Special;
        classes[size_t(c)] = bits;
    }
    return classes;
}

constexpr std::array<quint8, 256> Classes = makeClasses();

bool isNameChar(uchar c)
{
    return Classes[c] & (NameStart | NameOnly);
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters of public identifiers; system identifiers are held to them too, as the stream
// reader takes no reference in one.
bool isPublicIdChar(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != 0 && std::strchr(" -'()+,./:=?;!*#@$_%", c) != nullptr);
}

} // namespace

// What kind of text a run is, for the decoder: character data, an attribute value (whose line
// breaks and tabs read as spaces) or the literal text of a comment, CDATA section or
// processing instruction (where '&', '<' and '>' are plain characters).
enum class TextKind { Content, Attribute, Literal };

class Document::FastReader
{
public:
    FastReader(Document &tree, QByteArrayView data, const std::function<void(Node *)> &nodeRead)
        : m_tree(tree)
        , m_p(reinterpret_cast<const uchar *>(data.data()))
        , m_end(m_p + data.size())
        , m_nodeRead(nodeRead)
    {}

    bool read();

private:
    bool startsWith(const char *text) const
    {
        const size_t length = std::strlen(text);
        return size_t(m_end - m_p) >= length && std::memcmp(m_p, text, length) == 0;
    }
    bool skipSpace()
    {
        const uchar *start = m_p;
        while (m_p < m_end && isXmlSpace(*m_p))
            ++m_p;
        return m_p != start;
    }
    bool expect(uchar c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // The bytes of an ASCII name as the stream reader takes it without namespace processing:
    // at most one colon, between two non-empty parts. Empty when there is none here.
    QByteArrayView scanName();
    QStringView storeName(QByteArrayView name);
    // Decodes [from, to) into the arena; false on anything the stream reader would refuse or
    // read differently.
    bool decode(const uchar *from, const uchar *to, TextKind kind, QStringView &text);

    // A quoted value of the given characters only.
    bool quoted(QByteArrayView &value, bool (*allowed)(uchar));
    // Where the text next begins, or nullptr.
    const uchar *find(QByteArrayView text) const;
    // Gives the node the literal text up to `end` and reads on after the `endLength` bytes there.
    bool addLiteral(Node *node, const uchar *end, qsizetype endLength);
    bool readDeclaration();
    bool readDoctype();
    bool readComment();
    bool readProcessingInstruction();
    bool readCData();
    bool readStartTag();
    bool readEndTag();
    bool readCharacters();
    void add(Node *node);

    Document &m_tree;
    const uchar *m_p;
    const uchar *m_end;
    const std::function<void(Node *)> &m_nodeRead;
    Node *m_current = nullptr;
    std::vector<Attribute> m_attributes;
    std::vector<QStringView> m_sortedNames;
};

QByteArrayView Document::FastReader::scanName()
{
    const uchar *start = m_p;
    if (m_p == m_end || !(Classes[*m_p] & NameStart))
        return {};
    const uchar *colon = nullptr;
    const uchar *p = m_p + 1;
    while (p < m_end && isNameChar(*p)) {
        if (*p == ':') {
            if (colon)
                return {};
            colon = p;
        }
        ++p;
    }
    // A name going on outside ASCII is left to the stream reader's tables.
    if (p < m_end && *p >= 0x80)
        return {};
    if (colon && (colon + 1 == p || !(Classes[colon[1]] & NameStart)))
        return {};
    m_p = p;
    return QByteArrayView(reinterpret_cast<const char *>(start), p - start);
}

QStringView Document::FastReader::storeName(QByteArrayView name)
{
    auto *out = static_cast<char16_t *>(
            m_tree.m_arena.allocate(size_t(name.size()) * sizeof(char16_t), alignof(char16_t)));
    for (qsizetype i = 0; i < name.size(); ++i)
        out[i] = char16_t(uchar(name[i]));
    return QStringView(out, name.size());
}

bool Document::FastReader::decode(const uchar *from, const uchar *to, TextKind kind,
                                  QStringView &text)
{
    if (from == to) {
        text = m_tree.store({});
        return true;
    }
    // UTF-16 never takes more units than UTF-8 takes bytes.
    auto *const out = static_cast<char16_t *>(
            m_tree.m_arena.allocate(size_t(to - from) * sizeof(char16_t), alignof(char16_t)));
    char16_t *o = out;
    const uchar *p = from;
    while (p < to) {
        const uchar c = *p;
        if (!(Classes[c] & Special)) {
            *o++ = c;
            ++p;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '\t':
            case '\n':
                *o++ = kind == TextKind::Attribute ? u' ' : char16_t(c);
                ++p;
                continue;
            case '\r':
                // A line break of two characters reads as one.
                *o++ = kind == TextKind::Attribute ? u' ' : u'\n';
                p += p + 1 < to && p[1] == '\n' ? 2 : 1;
                continue;
            case '<':
                if (kind != TextKind::Literal)
                    return false;
                *o++ = c;
                ++p;
                continue;
            case '>':
                if (kind == TextKind::Content && p - from >= 2 && p[-1] == ']' && p[-2] == ']')
                    return false;
                *o++ = c;
                ++p;
                continue;
            case '&':
                break;
            default:
                return false;
            }
            if (kind == TextKind::Literal) {
                *o++ = c;
                ++p;
                continue;
            }
            const uchar *semicolon = static_cast<const uchar *>(
                    std::memchr(p, ';', size_t(std::min<qsizetype>(to - p, 12))));
            if (!semicolon)
                return false;
            const QByteArrayView name(reinterpret_cast<const char *>(p + 1), semicolon - p - 1);
            char32_t value = 0;
            if (name == "amp") {
                value = '&';
            } else if (name == "lt") {
                value = '<';
            } else if (name == "gt") {
                value = '>';
            } else if (name == "quot") {
                value = '"';
            } else if (name == "apos") {
                value = '\'';
            } else if (name.size() >= 2 && name[0] == '#') {
                const bool hex = name[1] == 'x';
                const QByteArrayView digits = name.sliced(hex ? 2 : 1);
                if (digits.isEmpty())
                    return false;
                for (const char d : digits) {
                    int digit = -1;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    if (digit < 0)
                        return false;
                    value = value * (hex ? 16 : 10) + char32_t(digit);
                    if (value > 0x10FFFF)
                        return false;
                }
                if (!isXmlChar(value))
                    return false;
            } else {
                return false;
            }
            if (value >= 0x10000) {
                *o++ = char16_t(0xD800 + ((value - 0x10000) >> 10));
                *o++ = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
            } else {
                *o++ = char16_t(value);
            }
            p = semicolon + 1;
            continue;
        }
        // UTF-8, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
        char32_t value = 0;
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (to - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        if (!isXmlChar(value))
            return false;
        if (value >= 0x10000) {
            *o++ = char16_t(0xD800 + ((value - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            *o++ = char16_t(value);
        }
        p += length;
    }
    text = o == out ? m_tree.store({}) : QStringView(out, o - out);
    return true;
}

void Document::FastReader::add(Node *node)
{
    m_tree.appendChild(m_current, node);
    if (node->isElement())
        m_tree.m_elements.push_back(node);
    if (m_nodeRead)
        m_nodeRead(node);
}

bool Document::FastReader::quoted(QByteArrayView &value, bool (*allowed)(uchar))
{
    if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
        return false;
    const uchar quote = *m_p++;
    const uchar *start = m_p;
    while (m_p < m_end && *m_p != quote) {
        if (!allowed(*m_p))
            return false;
        ++m_p;
    }
    if (m_p == m_end)
        return false;
    value = QByteArrayView(reinterpret_cast<const char *>(start), m_p - start);
    ++m_p;
    return true;
}

bool Document::FastReader::readDeclaration()
{
    // Only the usual form: version 1.0, UTF-8 if an encoding is named, in the order the
    // grammar gives.
    m_p += 5;
    const auto equals = [this] {
        skipSpace();
        if (!expect('='))
            return false;
        skipSpace();
        return true;
    };
    QByteArrayView value;
    if (!skipSpace() || !startsWith("version"))
        return false;
    m_p += 7;
    if (!equals() || !quoted(value, isNameChar) || value != "1.0")
        return false;
    m_tree.m_version = QStringLiteral("1.0");
    bool spaced = skipSpace();
    if (spaced && startsWith("encoding")) {
        m_p += 8;
        if (!equals() || !quoted(value, isNameChar)
            || value.compare("utf-8", Qt::CaseInsensitive) != 0)
            return false;
        m_tree.m_encoding = QString::fromLatin1(value);
        spaced = skipSpace();
    }
    if (spaced && startsWith("standalone")) {
        m_p += 10;
        if (!equals() || !quoted(value, isNameChar) || (value != "yes" && value != "no"))
            return false;
        m_tree.m_standalone = value == "yes";
        skipSpace();
    }
    return expect('?') && expect('>');
}

bool Document::FastReader::readDoctype()
{
    m_p += 9;
    if (!skipSpace())
        return false;
    const QByteArrayView name = scanName();
    if (name.isEmpty())
        return false;
    QByteArrayView publicId;
    QByteArrayView systemId;
    if (skipSpace()) {
        if (startsWith("PUBLIC")) {
            m_p += 6;
            if (!skipSpace() || !quoted(publicId, isPublicIdChar) || !skipSpace()
                || !quoted(systemId, isPublicIdChar))
                return false;
        } else if (startsWith("SYSTEM")) {
            m_p += 6;
            if (!skipSpace() || !quoted(systemId, isPublicIdChar))
                return false;
        }
        skipSpace();
    }
    if (!expect('>'))
        return false;
    m_tree.m_doctypeName = QString::fromLatin1(name);
    m_tree.m_publicId = QString::fromLatin1(publicId);
    m_tree.m_systemId = QString::fromLatin1(systemId);
    return true;
}

const uchar *Document::FastReader::find(QByteArrayView text) const
{
    const qsizetype at
            = QByteArrayView(reinterpret_cast<const char *>(m_p), m_end - m_p).indexOf(text);
    return at < 0 ? nullptr : m_p + at;
}

bool Document::FastReader::addLiteral(Node *node, const uchar *end, qsizetype endLength)
{
    if (!decode(m_p, end, TextKind::Literal, node->text))
        return false;
    m_p = end + endLength;
    add(node);
    return true;
}

bool Document::FastReader::readComment()
{
    m_p += 4;
    // "--" ends a comment, and only before '>'.
    const uchar *end = find("--");
    if (!end || m_end - end < 3 || end[2] != '>')
        return false;
    return addLiteral(m_tree.newNode(Node::Kind::Comment), end, 3);
}

bool Document::FastReader::readProcessingInstruction()
{
    m_p += 2;
    const QByteArrayView target = scanName();
    if (target.isEmpty() || target.contains(':') || target.compare("xml", Qt::CaseInsensitive) == 0)
        return false;
    const bool spaced = skipSpace();
    const uchar *end = find("?>");
    if (!end || (end != m_p && !spaced))
        return false;
    Node *instruction = m_tree.newNode(Node::Kind::ProcessingInstruction);
    instruction->name = storeName(target);
    return addLiteral(instruction, end, 2);
}

bool Document::FastReader::readCData()
{
    m_p += 9;
    const uchar *end = find("]]>");
    return end && addLiteral(m_tree.newNode(Node::Kind::CData), end, 3);
}

bool Document::FastReader::readStartTag()
{
    ++m_p;
    const QByteArrayView name = scanName();
    if (name.isEmpty())
        return false;
    m_attributes.clear();
    bool empty = false;
    for (;;) {
        const bool spaced = skipSpace();
        if (m_p == m_end)
            return false;
        if (*m_p == '>') {
            ++m_p;
            break;
        }
        if (*m_p == '/') {
            ++m_p;
            if (!expect('>'))
                return false;
            empty = true;
            break;
        }
        if (!spaced)
            return false;
        const QByteArrayView attributeName = scanName();
        if (attributeName.isEmpty())
            return false;
        skipSpace();
        if (!expect('='))
            return false;
        skipSpace();
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const uchar quote = *m_p++;
        const auto *close
                = static_cast<const uchar *>(std::memchr(m_p, quote, size_t(m_end - m_p)));
        if (!close)
            return false;
        Attribute attribute{storeName(attributeName), {}};
        if (!decode(m_p, close, TextKind::Attribute, attribute.value))
            return false;
        m_p = close + 1;
        m_attributes.push_back(attribute);
    }

    // A name given twice is a fault the stream reader reports; many attributes are sorted so
    // that finding one stays n log n.
    constexpr size_t FewAttributes = 16;
    if (m_attributes.size() <= FewAttributes) {
        for (size_t i = 1; i < m_attributes.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (m_attributes[i].name == m_attributes[j].name)
                    return false;
            }
        }
    } else {
        m_sortedNames.clear();
        for (const Attribute &attribute : m_attributes)
            m_sortedNames.push_back(attribute.name);
        std::sort(m_sortedNames.begin(), m_sortedNames.end());
        if (std::adjacent_find(m_sortedNames.begin(), m_sortedNames.end()) != m_sortedNames.end())
            return false;
    }

    Node *element = m_tree.newNode(Node::Kind::Element);
    element->name = storeName(name);
    if (!m_attributes.empty()) {
        const auto count = quint32(m_attributes.size());
        element->attributes = static_cast<Attribute *>(
                m_tree.m_arena.allocate(count * sizeof(Attribute), alignof(Attribute)));
        std::copy_n(m_attributes.begin(), count, element->attributes);
        element->attributeCount = element->attributeCapacity = count;
    }
    add(element);
    if (!empty)
        m_current = element;
    return true;
}

bool Document::FastReader::readEndTag()
{
    m_p += 2;
    const QByteArrayView name = scanName();
    if (name.isEmpty() || m_current == &m_tree.m_document)
        return false;
    const QStringView open = m_current->name;
    if (open.size() != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (open[i].unicode() != uchar(name[i]))
            return false;
    }
    skipSpace();
    if (!expect('>'))
        return false;
    m_current = m_current->parent;
    return true;
}

bool Document::FastReader::readCharacters()
{
    const uchar *start = m_p;
    const auto *open = static_cast<const uchar *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
    if (!open)
        return false;
    m_p = open;
    // Spacing between elements, the usual case, needs no copy to be dropped.
    if (std::all_of(start, open, isXmlSpace))
        return true;
    QStringView text;
    if (!decode(start, open, TextKind::Content, text))
        return false;
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return true;
    Node *node = m_tree.newNode(Node::Kind::Text);
    node->text = text;
    add(node);
    return true;
}

bool Document::FastReader::read()
{
    m_current = &m_tree.m_document;
    if (startsWith("\xEF\xBB\xBF"))
        m_p += 3;
    // Another byte order mark, or UTF-16 without one, is the stream reader's to decode.
    if (m_end - m_p < 2 || m_p[0] == 0 || m_p[1] == 0 || m_p[0] >= 0xFE)
        return false;
    if (startsWith("<?xml") && m_end - m_p > 5 && isXmlSpace(m_p[5]) && !readDeclaration())
        return false;

    bool doctypeAllowed = true;
    bool rootRead = false;
    while (m_p < m_end) {
        if (m_current != &m_tree.m_document) {
            if (*m_p != '<') {
                if (!readCharacters())
                    return false;
                continue;
            }
        } else if (skipSpace() || m_p == m_end) {
            continue;
        }
        if (*m_p != '<')
            return false;
        if (m_end - m_p < 2)
            return false;
        const uchar next = m_p[1];
        bool read = false;
        if (next == '/') {
            read = readEndTag();
            if (read && m_current == &m_tree.m_document)
                rootRead = true;
        } else if (next == '?') {
            read = readProcessingInstruction();
        } else if (startsWith("<!--")) {
            read = readComment();
        } else if (startsWith("<![CDATA[")) {
            read = m_current != &m_tree.m_document && readCData();
        } else if (startsWith("<!DOCTYPE")) {
            read = doctypeAllowed && readDoctype();
            doctypeAllowed = false;
        } else if (!rootRead) {
            doctypeAllowed = false;
            const bool atTop = m_current == &m_tree.m_document;
            read = readStartTag();
            if (read && atTop && m_current == &m_tree.m_document)
                rootRead = true;
        }
        if (!read)
            return false;
    }
    return rootRead;
}

bool Document::readFast(QByteArrayView data, const std::function<void(Node *)> &nodeRead)
{
    FastReader reader(*this, data, nodeRead);
    return reader.read();
}

void Document::forgetRead()
{
    // The nodes stay in the arena: whoever saw them as they were read may still hold their text.
    m_document.firstChild = m_document.lastChild = nullptr;
    m_elements.clear();
    m_version.clear();
    m_encoding.clear();
    m_standalone = false;
    m_doctypeName.clear();
    m_publicId.clear();
    m_systemId.clear();
}

} // namespace SvgTree
