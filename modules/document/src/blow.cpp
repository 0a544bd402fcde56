#include "blow.h"

#include <algorithm>

Blow::Blow(const QString &text)
{
    setPower(text);
}

void Blow::setPower(const QString &text)
{
    // Text of ASCII alone (every file's) needs no upper-case copy: no other character of it
    // becomes one of those letters.
    const bool ascii
            = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const bool low = ascii ? text.contains(QLatin1StringView("LOW"), Qt::CaseInsensitive)
                           : text.toUpper().contains(QStringLiteral("LOW"));
    m_power = low ? Low : High;
}

QString Blow::toString() const
{
    return m_power == Low ? QStringLiteral("Low") : QStringLiteral("High");
}
