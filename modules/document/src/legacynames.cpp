/*
 * Turns names and source references read from a project file into short text for messages.
 * fileNameOfSource cuts the last part out of a path or URL and hands it to shown, which replaces
 * characters and shortens. Neither keeps any state.
 */
#include "legacynames_p.h"

#include <QByteArray>
#include <QChar>
#include <QUrl>

#include <algorithm>

namespace LegacyNames {

namespace {

bool isHarmless(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// Whether a URL scheme ("file:", "https:") starts the text; a drive letter ("C:") is none.
bool startsWithScheme(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    // Covers a missing colon (-1) as well as a drive letter, whose colon stands at index 1.
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && (i == 0 || !(c.isDigit() || c == u'+' || c == u'-' || c == u'.')))
            return false;
    }
    return true;
}

} // namespace

QString shown(QStringView name)
{
    // Whole characters: a cut never splits a surrogate pair.
    const QList<uint> characters = name.toUcs4();
    const auto append = [](QString &text, char32_t c) {
        text += QStringView(QChar::fromUcs4(isHarmless(c) ? c : U'\uFFFD'));
    };
    QString text;
    if (characters.size() <= MaxShownLength) {
        for (const uint c : characters)
            append(text, c);
        return text;
    }
    // With a limit of 64 the head gets 64 - 20 - 1 = 43 characters, so head, ellipsis and tail
    // make 64 together.
    constexpr qsizetype Tail = 20;
    constexpr qsizetype Head = MaxShownLength - Tail - 1;
    for (qsizetype i = 0; i < Head; ++i)
        append(text, characters.at(i));
    text += QChar(u'\u2026');
    for (qsizetype i = characters.size() - Tail; i < characters.size(); ++i)
        append(text, characters.at(i));
    return text;
}

QString fileNameOfSource(QStringView source)
{
    QStringView reference = source.trimmed();
    if (reference.startsWith(u"data:", Qt::CaseInsensitive))
        return {};
    const bool url = startsWithScheme(reference);
    if (url) {
        // Query and fragment name no file.
        for (qsizetype i = 0; i < reference.size(); ++i) {
            if (reference[i] == u'?' || reference[i] == u'#') {
                reference = reference.first(i);
                break;
            }
        }
    }
    // Without a slash this is -1, and the cut at slash + 1 = 0 keeps the whole text.
    const qsizetype slash = std::max(reference.lastIndexOf(u'/'), reference.lastIndexOf(u'\\'));
    QStringView name = reference.sliced(slash + 1);
    // A path relative to a drive, such as "C:cat.png", has no slash to cut at, so the drive is
    // dropped here.
    if (!url && slash < 0 && name.size() >= 2 && name[1] == u':')
        name = name.sliced(2);
    if (name.isEmpty())
        return {};
    // Decoding comes after the cut, so that an escaped slash (%2F) stays part of the name, and
    // before shown, so that an escaped line break (%0A) is replaced too.
    if (url)
        return shown(QUrl::fromPercentEncoding(name.toUtf8()));
    return shown(name);
}

} // namespace LegacyNames
