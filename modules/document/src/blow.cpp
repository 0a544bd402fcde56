#include "blow.h"

Blow::Blow(const QString &text)
{
    setPower(text);
}

void Blow::setPower(const QString &text)
{
    m_power = text.toUpper().contains(QStringLiteral("LOW")) ? Low : High;
}

QString Blow::toString() const
{
    return m_power == Low ? QStringLiteral("Low") : QStringLiteral("High");
}
