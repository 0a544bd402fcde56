/*
 * Turns seek mode and engraving direction into text and back; reading ignores case, and
 * unrecognised text gives Default or TopToBottom instead of an error.
 */
#include "gcodeconfig.h"

QString GCodeConfig::seekModeAsString(SeekMode mode)
{
    return mode == Quality ? QStringLiteral("Quality") : QStringLiteral("Default");
}

GCodeConfig::SeekMode GCodeConfig::seekModeFromString(const QString &text)
{
    return text.toLower() == QLatin1String("quality") ? Quality : Default;
}

QString GCodeConfig::engraveVerDirectionAsString(EngraveVerDirection direction)
{
    return direction == BottomToTop ? QStringLiteral("BottomToTop") : QStringLiteral("TopToBottom");
}

GCodeConfig::EngraveVerDirection GCodeConfig::engraveVerDirectionFromString(const QString &text)
{
    return text.toLower() == QLatin1String("bottomtotop") ? BottomToTop : TopToBottom;
}

LaserParameter::Limits GCodeConfig::parameterLimits() const
{
    // Limits held by this config win; otherwise current() is asked on each call and its answer is
    // not kept.
    return m_parameterLimits ? *m_parameterLimits : LaserParameter::Limits::current();
}
