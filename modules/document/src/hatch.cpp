#include "hatch.h"

#include <svg/svgtypes.h>

#include <QRegularExpression>

#include <utility>

namespace {

// The text as toString() writes it, "horizontal(0.10)", read without the pattern: the whole text
// one name, "(", a number of plain digits with at most one point and ")". The pattern takes such
// a text whole, and its number (15 digits at most, so never out of range) reads to the same value
// either way. False for anything else, which the pattern reads.
bool readWrittenForm(QStringView text, Hatch::Pattern &pattern, double &pitch)
{
    static constexpr std::pair<QStringView, Hatch::Pattern> Names[] = {
            {u"horizontal(", Hatch::Horizontal},
            {u"vertical(", Hatch::Vertical},
            {u"grid(", Hatch::Grid},
    };
    constexpr qsizetype MaxDigits = 15;
    if (!text.endsWith(u')'))
        return false;
    for (const auto &[name, named] : Names) {
        if (!text.startsWith(name))
            continue;
        const QStringView number = text.sliced(name.size()).chopped(1);
        qsizetype digits = 0;
        qsizetype points = 0;
        for (const QChar c : number) {
            if (c >= u'0' && c <= u'9')
                ++digits;
            else if (c == u'.')
                ++points;
            else
                return false;
        }
        if (digits == 0 || digits > MaxDigits || points > 1 || number.endsWith(u'.'))
            return false;
        pattern = named;
        pitch = Svg::toDouble(number);
        return true;
    }
    return false;
}

} // namespace

Hatch::Hatch(const QString &text)
{
    // Every item of a project file has its hatch in this form.
    double written = 0;
    if (readWrittenForm(text, m_pattern, written)) {
        m_pitch = clampPitch(written);
        return;
    }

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
