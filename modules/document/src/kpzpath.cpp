/*
 * Reads laser settings and placement values from JSON objects when constructed, and reports no bad
 * input: an entry that is missing or of the wrong type counts as 0, scales included.
 */
#include "kpzpath.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// A whole JSON number within 32 bits, or a text holding a decimal integer within 32 bits.
int integerOrText(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().toInt(&ok, 10);
        // Text such as "12.5" or "abc" fails the conversion and gives 0, just as the JSON number
        // 12.5 does below.
        return ok ? number : 0;
    }
    return value.toInt();
}

} // namespace

KpzLaserParameter::KpzLaserParameter(const QJsonObject &object)
    : m_speed(integerOrText(object.value(QLatin1String("feedrate"))))
    , m_power(integerOrText(object.value(QLatin1String("intensity"))))
    , m_times(integerOrText(object.value(QLatin1String("processTimes"))))
{
    for (const QJsonValue &value : object.value(QLatin1String("colors")).toArray()) {
        const QJsonObject color = value.toObject();
        const QJsonValue enabled = color.value(QLatin1String("enabled"));
        // Just a JSON true selects a colour; the text "true" or the number 1 leaves it out.
        if (enabled.isBool() && enabled.toBool())
            m_targetColors << color.value(QLatin1String("hex")).toString();
    }
}

KpzTransform::KpzTransform(const QJsonObject &object)
    : m_scaleX(object.value(QLatin1String("originScaleX")).toDouble())
    , m_scaleY(object.value(QLatin1String("originScaleY")).toDouble())
    , m_positionX(object.value(QLatin1String("originLeft")).toDouble())
    , m_positionY(object.value(QLatin1String("originTop")).toDouble())
    , m_angle(object.value(QLatin1String("angle")).toDouble())
{}
