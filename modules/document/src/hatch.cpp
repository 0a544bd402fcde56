#include "hatch.h"

#include <QRegularExpression>

Hatch::Hatch(const QString &text)
{
    static const QRegularExpression form(
            QStringLiteral(R"((vertical|horizontal|grid)\((\d*\.?\d+)\))"));

    QString patternText;
    QString numberText = text;
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch()) {
        patternText = match.captured(1);
        numberText = match.captured(2);
    }
    setPattern(patternText);

    bool ok = false;
    const double value = numberText.toDouble(&ok);
    m_pitch = ok ? clampPitch(value) : DefaultPitch;
}

Hatch::Hatch(const QString &pattern, double pitch)
    : m_pitch(clampPitch(pitch))
{
    setPattern(pattern);
}

void Hatch::setPattern(Pattern pattern)
{
    m_pattern = pattern;
}

void Hatch::setPattern(const QString &pattern)
{
    const QString upper = pattern.toUpper();
    if (upper.contains(QLatin1Char('V')))
        m_pattern = Vertical;
    else if (upper.contains(QLatin1Char('G')))
        m_pattern = Grid;
    else
        m_pattern = Horizontal;
}

void Hatch::setPitch(double pitch)
{
    m_pitch = clampPitch(pitch);
}

bool Hatch::useHolizontalLine() const
{
    return m_pattern == Horizontal || m_pattern == Grid;
}

bool Hatch::useVerticalLine() const
{
    return m_pattern == Vertical || m_pattern == Grid;
}

static QString patternName(Hatch::Pattern pattern)
{
    switch (pattern) {
    case Hatch::Vertical:
        return QStringLiteral("vertical");
    case Hatch::Grid:
        return QStringLiteral("grid");
    case Hatch::Horizontal:
        break;
    }
    return QStringLiteral("horizontal");
}

QString Hatch::toString() const
{
    return QStringLiteral("%1(%2)").arg(patternName(m_pattern)).arg(m_pitch, 1, 'f', 2);
}

QString Hatch::toDisplayString(const QString &separator) const
{
    const QChar letter = m_pattern == Vertical ? QLatin1Char('V')
                         : m_pattern == Grid   ? QLatin1Char('G')
                                               : QLatin1Char('H');
    return QStringLiteral("%1%2%3").arg(letter).arg(separator).arg(m_pitch, 1, 'f', 2);
}
