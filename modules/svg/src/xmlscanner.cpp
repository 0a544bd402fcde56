/*
 * Reads an XML document held in memory in one forward pass and hands its parts to a Handler,
 * giving up with false at the first thing outside the subset it accepts. Scanner::read() picks a
 * reader by the bytes at the cursor, the reader moves the cursor past its construct and then calls
 * the handler, and a false from the handler ends the scan as well. Calls made before a false
 * result are not taken back. Names and values are views into the caller's bytes, so they last no
 * longer than those. Text and attribute values are passed on raw; their references, line breaks
 * and UTF-8 are dealt with separately by decode() and check(), which share one decoder.
 */
#include "xmlscanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The four spacing characters of XML; form feed and no-break space are not among them.
bool isXmlSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bits, so one table lookup can test for several classes at once. No byte is both a name character
// and Special.
enum CharClass : quint8 {
    Plain = 0,
    NameStart = 1, // and name character
    NameOnly = 2,  // name character only
    Special = 4,   // a byte the decoder must look at: controls, '&', '<', '>' and beyond ASCII
};

// Evaluated at compile time. Bytes from 0x80 up get Special alone, so a name scan stops at them,
// and ':' is NameOnly, so no name can begin with a colon.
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

// Surrogates, U+FFFE, U+FFFF and the control characters below U+0020 other than tab, line feed and
// carriage return are refused. The decoder asks this both for numeric references and for
// characters read from UTF-8.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters of public identifiers; system identifiers are held to them too, as the stream
// reader takes no reference in one.
bool isPublicIdChar(uchar c)
{
    // strchr also finds the terminating zero of its string, so without the test for 0 a NUL byte
    // would pass as allowed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != 0 && std::strchr(" -'()+,./:=?;!*#@$_%", c) != nullptr);
}

// The decoder, writing its UTF-16 to out only when Write: checking a long value that nobody
// keeps costs no copy.
template<bool Write>
qsizetype decodeText(const uchar *from, const uchar *to, XmlScanner::TextKind kind, char16_t *out)
{
    using TextKind = XmlScanner::TextKind;
    // UTF-16 units produced so far, counted in the same way whether or not they are written. This
    // is the result unless a fault returns -1.
    qsizetype units = 0;
    const auto put = [&](char16_t unit) {
        if constexpr (Write)
            out[units] = unit;
        ++units;
    };
    // Beyond U+FFFF a character takes two units: U+1F600 leaves 0xF600 after the subtraction,
    // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    const auto putCode = [&](char32_t value) {
        if (value >= 0x10000) {
            put(char16_t(0xD800 + ((value - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(value));
        }
    };
    const uchar *p = from;
    while (p < to) {
        const uchar c = *p;
        // The fast way for ordinary ASCII, where the byte is also the UTF-16 unit.
        if (!(Classes[c] & Special)) {
            put(c);
            ++p;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '\t':
            case '\n':
                // Only a tab or line break written as such becomes a space in an attribute. One
                // given as a reference, such as "&#10;", goes through putCode() below and stays a
                // line feed.
                put(kind == TextKind::Attribute ? u' ' : char16_t(c));
                ++p;
                continue;
            case '\r':
                // A line break of two characters reads as one.
                put(kind == TextKind::Attribute ? u' ' : u'\n');
                // "\r\n" gives one unit and "\r\r\n" two. The bound is tested first because '\r'
                // may be the last byte.
                p += p + 1 < to && p[1] == '\n' ? 2 : 1;
                continue;
            case '<':
                if (kind != TextKind::Literal)
                    return -1;
                put(c);
                ++p;
                continue;
            case '>':
                // "]]>" may not stand in element content, while "]]&gt;" may. The distance from
                // the start keeps the look back inside the text.
                if (kind == TextKind::Content && p - from >= 2 && p[-1] == ']' && p[-2] == ']')
                    return -1;
                put(c);
                ++p;
                continue;
            case '&':
                break;
            // The remaining control characters, NUL included, are faults in every kind of text.
            default:
                return -1;
            }
            // Literal text knows no references, so "&amp;" stays five characters.
            if (kind == TextKind::Literal) {
                put(c);
                ++p;
                continue;
            }
            // The window of 12 bytes counts both '&' and ';', room for "&#x0010FFFF;". A reference
            // padded with more zeros is refused, and a stray '&' costs no search through the rest
            // of a long text.
            const auto *semicolon = static_cast<const uchar *>(
                    std::memchr(p, ';', size_t(std::min<qsizetype>(to - p, 12))));
            if (!semicolon)
                return -1;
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
                // Only a small 'x' marks hexadecimal; "&#X41;" fails below because 'X' is no
                // decimal digit.
                const bool hex = name[1] == 'x';
                const QByteArrayView digits = name.sliced(hex ? 2 : 1);
                // "&#x;" gets this far with nothing after the 'x'.
                if (digits.isEmpty())
                    return -1;
                for (const char d : digits) {
                    int digit = -1;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    if (digit < 0)
                        return -1;
                    value = value * (hex ? 16 : 10) + char32_t(digit);
                    // Tested after each digit, so value is at most 0x10FFFF before the next
                    // multiplication and cannot wrap.
                    if (value > 0x10FFFF)
                        return -1;
                }
                // Numbers in range can still be no character: "&#0;" and "&#xD800;" end here.
                if (!isXmlChar(value))
                    return -1;
            } else {
                return -1;
            }
            // The character is put out without being scanned again, so "&amp;lt;" decodes to the
            // text "&lt;".
            putCode(value);
            p = semicolon + 1;
            continue;
        }
        // UTF-8, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
        char32_t value = 0;
        int length = 0;
        // Bounds for the second byte, narrowed below for four lead bytes. After 0xE0 it must be at
        // least 0xA0, for instance, since anything lower would spell a character that fits in two
        // bytes.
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
            // Continuation bytes without a lead, 0xC0 and 0xC1, which could only begin overlong
            // forms, and 0xF5 and above.
            return -1;
        }
        // The length is tested first, so neither p[1] nor the loop below reads past the end of a
        // cut-off sequence.
        if (to - p < length || p[1] < low || p[1] > high)
            return -1;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return -1;
            // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (p[i] & 0x3F);
        }
        // After the byte checks only U+FFFE and U+FFFF can still fail here.
        if (!isXmlChar(value))
            return -1;
        putCode(value);
        p += length;
    }
    return units;
}

// Serves one pass over one document: nothing resets the cursor or the open elements. The readers
// that skip a fixed number of bytes first rely on read() having matched their opening, and after a
// failure the cursor may stand anywhere.
class Scanner
{
public:
    Scanner(QByteArrayView data, XmlScanner::Handler &handler)
        : m_p(reinterpret_cast<const uchar *>(data.data()))
        , m_end(m_p + data.size())
        , m_handler(handler)
    {}

    bool read();

private:
    static QByteArrayView view(const uchar *from, const uchar *to)
    {
        return QByteArrayView(reinterpret_cast<const char *>(from), to - from);
    }
    // Compares without moving the cursor, and does not ask whether a longer word goes on after the
    // text.
    bool startsWith(const char *text) const
    {
        const size_t length = std::strlen(text);
        return size_t(m_end - m_p) >= length && std::memcmp(m_p, text, length) == 0;
    }
    // True when at least one character was skipped, which tells callers whether spacing the
    // grammar demands was there.
    bool skipSpace()
    {
        const uchar *start = m_p;
        while (m_p < m_end && isXmlSpace(*m_p))
            ++m_p;
        return m_p != start;
    }
    // Moves the cursor only on a match; the end of the input counts as a mismatch.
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
    // A quoted value of the given characters only.
    bool quoted(QByteArrayView &value, bool (*allowed)(uchar));
    // Where the text next begins, or nullptr.
    const uchar *find(QByteArrayView text) const;
    bool readDeclaration();
    bool readDoctype();
    bool readComment();
    bool readProcessingInstruction();
    bool readCData();
    bool readStartTag();
    bool readEndTag();
    bool readCharacters();

    const uchar *m_p;
    const uchar *m_end;
    XmlScanner::Handler &m_handler;
    // The names of the open elements, outermost first.
    std::vector<QByteArrayView> m_open;
    // The attributes of the start tag being read. Cleared and filled again for the next one, so
    // the storage is reused.
    std::vector<XmlScanner::Attribute> m_attributes;
    // Scratch space for the duplicate test in readStartTag(), used only for tags with many
    // attributes.
    std::vector<QByteArrayView> m_sortedNames;
};

// The cursor moves only on success. "svg:rect" is taken whole, while "a:", "a:1" and "a:b:c" give
// an empty view.
QByteArrayView Scanner::scanName()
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
    // The first test must precede the second: with nothing after the colon, colon[1] may lie past
    // the end of the data.
    if (colon && (colon + 1 == p || !(Classes[colon[1]] & NameStart)))
        return {};
    m_p = p;
    return view(start, p);
}

// The value ends at the same kind of quote that opened it, and the cursor then stands behind that
// quote. On failure value keeps what it had.
bool Scanner::quoted(QByteArrayView &value, bool (*allowed)(uchar))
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
    value = view(start, m_p);
    ++m_p;
    return true;
}

// Entered with "<?xml" and a following space already seen by read(). An encoding that is not named
// reaches the handler as an empty view, and a missing standalone as false, the same as "no".
bool Scanner::readDeclaration()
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
    QByteArrayView encoding;
    bool standalone = false;
    // Remembers whether spacing came before the next part, so version="1.0"encoding="UTF-8"
    // without a space between them is refused at the closing '?'.
    bool spaced = skipSpace();
    if (spaced && startsWith("encoding")) {
        m_p += 8;
        if (!equals() || !quoted(value, isNameChar)
            || value.compare("utf-8", Qt::CaseInsensitive) != 0)
            return false;
        encoding = value;
        spaced = skipSpace();
    }
    if (spaced && startsWith("standalone")) {
        m_p += 10;
        if (!equals() || !quoted(value, isNameChar) || (value != "yes" && value != "no"))
            return false;
        standalone = value == "yes";
        skipSpace();
    }
    return expect('?') && expect('>') && m_handler.declaration(encoding, standalone);
}

// Takes a name and at most one external identifier. An internal subset fails at the final
// expect(), since '[' stands where '>' must be.
bool Scanner::readDoctype()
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
    return expect('>') && m_handler.doctype(name, publicId, systemId);
}

// Searches from the cursor to the end of the data and leaves the cursor in place.
const uchar *Scanner::find(QByteArrayView text) const
{
    const qsizetype at = view(m_p, m_end).indexOf(text);
    return at < 0 ? nullptr : m_p + at;
}

bool Scanner::readComment()
{
    m_p += 4;
    // "--" ends a comment, and only before '>'.
    const uchar *end = find("--");
    // The first "--" decides: in "a--->" a third dash follows it, so the comment is refused. The
    // search starts behind the opening, whose own dashes therefore cannot close it.
    if (!end || m_end - end < 3 || end[2] != '>')
        return false;
    const QByteArrayView text = view(m_p, end);
    m_p = end + 3;
    return m_handler.comment(text);
}

bool Scanner::readProcessingInstruction()
{
    m_p += 2;
    const QByteArrayView target = scanName();
    // An XML declaration anywhere but at the start of the document ends up here and is refused, in
    // any mix of cases.
    if (target.isEmpty() || target.contains(':') || target.compare("xml", Qt::CaseInsensitive) == 0)
        return false;
    const bool spaced = skipSpace();
    const uchar *end = find("?>");
    // "<?name?>" needs no space, but data must be set off from the target by one. The skipped
    // spacing is not part of the data.
    if (!end || (end != m_p && !spaced))
        return false;
    const QByteArrayView data = view(m_p, end);
    m_p = end + 2;
    return m_handler.processingInstruction(target, data);
}

bool Scanner::readCData()
{
    m_p += 9;
    // The first "]]>" closes the section, so brackets before it, as in "a]]b", stay in the text.
    const uchar *end = find("]]>");
    if (!end)
        return false;
    const QByteArrayView text = view(m_p, end);
    m_p = end + 3;
    return m_handler.cdata(text);
}

bool Scanner::readStartTag()
{
    // Kept for the handler, which gets the position of '<'. endElement() gets the position just
    // behind the element, so the two together enclose its source.
    const uchar *tag = m_p;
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
        // Spacing is needed before an attribute but not before '>' or "/>", so this test has to
        // follow those two.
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
        // Looks for the matching quote only. A '<' or a faulty reference inside the value goes
        // unnoticed here and is found by decode() or check().
        const auto *close
                = static_cast<const uchar *>(std::memchr(m_p, quote, size_t(m_end - m_p)));
        if (!close)
            return false;
        m_attributes.push_back({attributeName, view(m_p, close)});
        m_p = close + 1;
    }

    // A name given twice is a fault the stream reader reports; many attributes are sorted so
    // that finding one stays n log n.
    constexpr size_t FewAttributes = 16;
    // Comparing in pairs takes at most 120 comparisons for 16 attributes and needs no second list.
    if (m_attributes.size() <= FewAttributes) {
        for (size_t i = 1; i < m_attributes.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (m_attributes[i].name == m_attributes[j].name)
                    return false;
            }
        }
    } else {
        m_sortedNames.clear();
        for (const XmlScanner::Attribute &attribute : m_attributes)
            m_sortedNames.push_back(attribute.name);
        std::sort(m_sortedNames.begin(), m_sortedNames.end());
        if (std::adjacent_find(m_sortedNames.begin(), m_sortedNames.end()) != m_sortedNames.end())
            return false;
    }

    if (!m_handler.startElement(reinterpret_cast<const char *>(tag), name, m_attributes))
        return false;
    // An element closed in its own tag is reported as ended at once and never enters m_open, which
    // is how read() recognises an empty root.
    if (empty)
        return m_handler.endElement(reinterpret_cast<const char *>(m_p));
    m_open.push_back(name);
    return true;
}

// The name must equal that of the innermost open element byte for byte, prefix included. With
// nothing open, an end tag is refused before back() is called.
bool Scanner::readEndTag()
{
    m_p += 2;
    const QByteArrayView name = scanName();
    if (name.isEmpty() || m_open.empty() || m_open.back() != name)
        return false;
    skipSpace();
    if (!expect('>'))
        return false;
    m_open.pop_back();
    return m_handler.endElement(reinterpret_cast<const char *>(m_p));
}

bool Scanner::readCharacters()
{
    const uchar *start = m_p;
    const auto *open = static_cast<const uchar *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
    // Called only inside an element, where text without a later '<' means the end tag is missing.
    if (!open)
        return false;
    m_p = open;
    // Spacing between elements, the usual case, is dropped without a word.
    if (std::all_of(start, open, isXmlSpace))
        return true;
    // Text with anything else in it is passed whole, outer spacing included. A reference such as
    // "&#32;" counts as text, as the bytes are not decoded here.
    return m_handler.characters(view(start, open));
}

// Outside the root element only spacing, comments, processing instructions and one leading
// document type are accepted; character data and CDATA sections need an open element.
bool Scanner::read()
{
    if (startsWith("\xEF\xBB\xBF"))
        m_p += 3;
    // Another byte order mark, or UTF-16 without one, is the stream reader's to decode.
    if (m_end - m_p < 2 || m_p[0] == 0 || m_p[1] == 0 || m_p[0] >= 0xFE)
        return false;
    // The space after "<?xml" tells a declaration from an instruction such as "<?xml-stylesheet",
    // which is left to the loop below.
    if (startsWith("<?xml") && m_end - m_p > 5 && isXmlSpace(m_p[5]) && !readDeclaration())
        return false;

    // Cleared by the first document type or start tag, so a second document type, or one after the
    // root has begun, is refused. Comments and instructions leave it as it is.
    bool doctypeAllowed = true;
    bool rootRead = false;
    while (m_p < m_end) {
        if (!m_open.empty()) {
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
            // An end tag that empties the stack closes the root.
            if (read && m_open.empty())
                rootRead = true;
        } else if (next == '?') {
            read = readProcessingInstruction();
        } else if (startsWith("<!--")) {
            read = readComment();
        } else if (startsWith("<![CDATA[")) {
            read = !m_open.empty() && readCData();
        } else if (startsWith("<!DOCTYPE")) {
            read = doctypeAllowed && readDoctype();
            doctypeAllowed = false;
        } else if (!rootRead) {
            doctypeAllowed = false;
            const bool atTop = m_open.empty();
            read = readStartTag();
            if (read && atTop && m_open.empty())
                rootRead = true;
        }
        if (!read)
            return false;
    }
    // False for a document that ends with elements still open or that has no root at all.
    return rootRead;
}

} // namespace

// A new Scanner for each call, so nothing carries over from one document to the next.
bool XmlScanner::scan(QByteArrayView document, Handler &handler)
{
    Scanner scanner(document, handler);
    return scanner.read();
}

// Returns the number of units written, or -1 for a fault, when out may already be partly filled.
// As many units as text has bytes are enough: four UTF-8 bytes give two units at most, and a
// reference is longer than what it stands for.
qsizetype XmlScanner::decode(QByteArrayView text, TextKind kind, char16_t *out)
{
    const auto *from = reinterpret_cast<const uchar *>(text.data());
    return decodeText<true>(from, from + text.size(), kind, out);
}

// Applies the rules of decode() without a buffer, so it is true exactly where decode() would not
// return -1. Empty text passes with zero units.
bool XmlScanner::check(QByteArrayView text, TextKind kind)
{
    const auto *from = reinterpret_cast<const uchar *>(text.data());
    return decodeText<false>(from, from + text.size(), kind, nullptr) >= 0;
}
