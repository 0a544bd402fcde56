// The rewriting of path data into one line per command. The pattern chain is the reference;
// the one-pass form below reproduces it exactly (the tests compare the two on generated data)
// and is the one that large drawings go through.

#include "svgpathparser.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

enum CharacterClass : quint8 { Other = 0, Digit = 1, Command = 2, Space = 4 };

// Classes of the ASCII characters; everything above is Other for every pattern of the chain.
constexpr std::array<quint8, 128> characterClasses = [] {
    std::array<quint8, 128> classes{};
    for (char c = '0'; c <= '9'; ++c)
        classes[size_t(c)] = Digit;
    for (char c : std::string_view("MmLlHhVvZzCcSsQqTtAa"))
        classes[size_t(c)] = Command;
    // \s of a pattern without Unicode properties: ASCII white space only.
    for (char c : std::string_view(" \t\n\v\f\r"))
        classes[size_t(c)] = Space;
    return classes;
}();

inline bool hasClass(char16_t c, CharacterClass characterClass)
{
    return c < 128 && (characterClasses[c] & characterClass) != 0;
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isCommandLetter(char16_t c)
{
    return hasClass(c, Command);
}

inline bool isPatternSpace(char16_t c)
{
    return hasClass(c, Space);
}

// Each stage stands for one pattern of the chain and sees exactly what that pattern would see:
// the output of the stage before it.
class Normaliser
{
public:
    explicit Normaliser(qsizetype inputSize)
    {
        // A point can grow to four characters (",0." after a leading 0); nothing grows more.
        m_text.resize(4 * inputSize + 8);
        m_out = reinterpret_cast<char16_t *>(m_text.data());
    }

    void push(char16_t c) { whiteSpace(c); }

    // Digits that follow a pushed digit: every stage passes them through unchanged and only
    // the digit count of the current group moves.
    void pushDigitsAfterDigit(const char16_t *digits, qsizetype count)
    {
        std::copy(digits, digits + count, m_out);
        m_out += count;
        m_groupDigits += count;
    }

    // Commas and line breaks written: about twice the elements the text will draw.
    qsizetype separators() const { return m_separators; }

    QString finish()
    {
        flushSpace();
        if (m_pendingPoint) {
            m_pendingPoint = false;
            resolvePoint(false);
        }
        flushCommas();
        qsizetype size = m_out - reinterpret_cast<const char16_t *>(m_text.constData());
        if (size > 0 && m_text.at(size - 1) == u',')
            --size;
        m_text.truncate(size);
        return std::move(m_text).trimmed();
    }

private:
    // "[\s]*,[\s]*" -> ",", then "[\s]+" -> ","; a blank run waits to see whether a comma
    // follows, since white space on either side of a comma belongs to that one separator.
    void whiteSpace(char16_t c)
    {
        if (isPatternSpace(c)) {
            if (!m_afterComma)
                m_pendingSpace = true;
            return;
        }
        if (c == u',') {
            m_pendingSpace = false;
            m_afterComma = true;
            sign(c);
            return;
        }
        flushSpace();
        m_afterComma = false;
        sign(c);
    }

    void flushSpace()
    {
        if (m_pendingSpace) {
            m_pendingSpace = false;
            sign(u',');
        }
    }

    // "([\d+])([-+])" -> "\1,\2"; a sign that was the second half of a match cannot start the
    // next one.
    void sign(char16_t c)
    {
        const bool split = (c == u'-' || c == u'+') && !m_signSplit
                           && (isAsciiDigit(m_beforeSign) || m_beforeSign == u'+');
        if (split)
            leadingZero(u',');
        leadingZero(c);
        m_signSplit = split;
        m_beforeSign = c;
    }

    // "([MmLlHhVvZzCcSsQqTtAa]|-|,)\." -> "\10."
    void leadingZero(char16_t c)
    {
        if (c == u'.'
            && (isCommandLetter(m_beforePoint) || m_beforePoint == u'-' || m_beforePoint == u','))
            secondPoint(u'0');
        secondPoint(c);
        m_beforePoint = c;
    }

    // "([0-9]+)\.([0-9]+)\.([0-9]+)" -> "\1.\2,0.\3" until nothing matches: within a run of
    // digits and points, a point after two digit groups joined by a point, and before a digit,
    // starts a new number "0.".
    void secondPoint(char16_t c)
    {
        if (m_pendingPoint) {
            m_pendingPoint = false;
            resolvePoint(isAsciiDigit(c));
        }
        if (isAsciiDigit(c)) {
            ++m_groupDigits;
        } else if (c == u'.') {
            m_pendingPoint = true;
            return;
        } else {
            m_previousGroupDigits = -1;
            m_groupDigits = 0;
        }
        commandLines(c);
    }

    void resolvePoint(bool digitFollows)
    {
        if (m_previousGroupDigits > 0 && m_groupDigits > 0 && digitFollows) {
            commandLines(u',');
            commandLines(u'0');
            commandLines(u'.');
            m_previousGroupDigits = 1;
        } else {
            commandLines(u'.');
            m_previousGroupDigits = m_groupDigits;
        }
        m_groupDigits = 0;
    }

    // "[,]*([MmLlHhVvZzCcSsQqTtAa])[,]*" -> "\n\1"
    void commandLines(char16_t c)
    {
        if (c == u',') {
            if (!m_afterCommand)
                ++m_pendingCommas;
            return;
        }
        if (isCommandLetter(c)) {
            m_pendingCommas = 0;
            ++m_separators;
            *m_out++ = u'\n';
            *m_out++ = c;
            m_afterCommand = true;
            return;
        }
        flushCommas();
        m_afterCommand = false;
        *m_out++ = c;
    }

    void flushCommas()
    {
        m_separators += m_pendingCommas;
        for (; m_pendingCommas > 0; --m_pendingCommas)
            *m_out++ = u',';
    }

    QString m_text;
    char16_t *m_out = nullptr;
    bool m_pendingSpace = false;
    bool m_afterComma = false;
    char16_t m_beforeSign = 0;
    bool m_signSplit = false;
    char16_t m_beforePoint = 0;
    bool m_pendingPoint = false;
    qsizetype m_groupDigits = 0;
    qsizetype m_previousGroupDigits = -1;
    bool m_afterCommand = false;
    qsizetype m_pendingCommas = 0;
    qsizetype m_separators = 0;
};

} // namespace

QString SvgPathParser::normarizePathData(const QString &d)
{
    return legacyConvertFunction(d);
}

QString SvgPathParser::legacyConvertFunction(const QString &d)
{
    static const QRegularExpression commaWithSpace(u"[\\s]*,[\\s]*"_s);
    static const QRegularExpression whiteSpace(u"[\\s]+"_s);
    static const QRegularExpression sign(u"([\\d+])([-+])"_s);
    static const QRegularExpression leadingPoint(u"([MmLlHhVvZzCcSsQqTtAa]|-|,)\\."_s);
    static const QRegularExpression secondPoint(u"([0-9]+)\\.([0-9]+)\\.([0-9]+)"_s);
    static const QRegularExpression command(u"[,]*([MmLlHhVvZzCcSsQqTtAa])[,]*"_s);
    static const QRegularExpression lastComma(u",$"_s);

    QString text = d;
    text.replace(commaWithSpace, u","_s);
    text.replace(whiteSpace, u","_s);
    text.replace(sign, u"\\1,\\2"_s);
    text.replace(leadingPoint, u"\\10."_s);
    while (text.contains(secondPoint))
        text.replace(secondPoint, u"\\1.\\2,0.\\3"_s);
    text.replace(command, u"\n\\1"_s);
    text.replace(lastComma, QString());
    return text.trimmed();
}

QString SvgPathParser::refactoredConvertFunction(const QString &d)
{
    return normalise(d, nullptr);
}

QString SvgPathParser::normalise(const QString &d, qsizetype *separators)
{
    Normaliser normaliser(d.size());
    const char16_t *c = reinterpret_cast<const char16_t *>(d.utf16());
    const char16_t *end = c + d.size();
    while (c != end) {
        const char16_t first = *c++;
        normaliser.push(first);
        if (isAsciiDigit(first)) {
            const char16_t *run = c;
            while (run != end && isAsciiDigit(*run))
                ++run;
            normaliser.pushDigitsAfterDigit(c, run - c);
            c = run;
        }
    }
    if (separators)
        *separators = normaliser.separators();
    return normaliser.finish();
}

QString SvgPathParser::preprocessPathDataFunctional(const QString &d)
{
    struct Rule
    {
        QRegularExpression pattern;
        QString replacement;
    };
    static const std::array<Rule, 6> transformRules = {{
            {QRegularExpression(u"\\s+"_s), u","_s},
            {QRegularExpression(u"(\\d)([-+])"_s), u"\\1,\\2"_s},
            {QRegularExpression(u"([MmLlHhVvZzCcSsQqTtAa]|[,\\-]|^)\\."_s), u"\\10."_s},
            {QRegularExpression(u"(\\d+\\.\\d+)\\.(\\d+)"_s), u"\\1,0.\\2"_s},
            {QRegularExpression(u"[,]*([MmLlHhVvZzCcSsQqTtAa])[,]*"_s), u"\n\\1"_s},
            {QRegularExpression(u",$"_s), QString()},
    }};

    QString text = d;
    for (const Rule &rule : transformRules) {
        if (!rule.replacement.contains(u"0.\\2"_s)) {
            text.replace(rule.pattern, rule.replacement);
            continue;
        }
        for (int round = 0; round < 10; ++round) {
            const QString before = text;
            text.replace(rule.pattern, rule.replacement);
            if (text == before)
                break;
        }
    }
    return text.trimmed();
}
