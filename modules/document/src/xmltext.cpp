#include "xmltext_p.h"

namespace {

// The length of the XML character that starts at i, or 0 when XML has no way to write it
// there.
int xmlCharacterAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 0;
    if (c.isLowSurrogate())
        return 0;
    const char16_t code = c.unicode();
    if (code >= 0x20)
        return code == 0xfffe || code == 0xffff ? 0 : 1;
    return code == '\t' || code == '\n' || code == '\r' ? 1 : 0;
}

} // namespace

QString xmlText(const QString &text)
{
    qsizetype i = 0;
    for (int length = 0; i < text.size() && (length = xmlCharacterAt(text, i)) > 0;)
        i += length;
    if (i == text.size())
        return text;
    QString clean = text.left(i);
    clean.reserve(text.size());
    while (i < text.size()) {
        const int length = xmlCharacterAt(text, i);
        if (length == 0) {
            clean += QChar(QChar::ReplacementCharacter);
            ++i;
        } else {
            clean += QStringView(text).mid(i, length);
            i += length;
        }
    }
    return clean;
}
