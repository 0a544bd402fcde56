/*
 * Holds one named set of laser settings, fits values into their permitted ranges and converts the
 * set to and from JSON. Changes go through the setters and setValues, which write m_value and then
 * emit valueChanged. The two constructors taking Limits instead build m_value in one go, by the
 * limits they are given rather than the class-wide ones, and emit nothing.
 */
#include "laserparameter.h"

#include <QJsonValue>

#include <algorithm>

// With a MinSpeed of 10 and a MaxSpeed of 5, a value of 7 is raised to 10 and then lowered to 5.
// std::clamp is undefined for bounds in that order, so it cannot be used here.
int LaserParameter::clampSpeed(int value)
{
    // Raised first, then lowered: a machine limit below MinSpeed wins.
    return std::min(MaxSpeed, std::max(MinSpeed, value));
}

int LaserParameter::clampPower(int value)
{
    // An out-of-range value becomes the nearer bound. MinPower must not exceed MaxPower, or
    // std::clamp is undefined; the same goes for the two clamps below.
    return std::clamp(value, MinPower, MaxPower);
}

int LaserParameter::clampTimes(int value)
{
    return std::clamp(value, MinTimes, MaxTimes);
}

int LaserParameter::clampDpi(int value)
{
    return std::clamp(value, MinDpi, MaxDpi);
}

// Works on a copy, so the caller's hatch stays as it was.
Hatch LaserParameter::applyHatchRule(Hatch hatch)
{
    if (!EnableVerticalHatching)
        hatch.setPattern(Hatch::Horizontal);
    return hatch;
}

QString LaserParameter::sharedDefaultName()
{
    // Built once; the copies handed out share its text through QString's implicit sharing instead
    // of allocating their own.
    static const QString name(DefaultName);
    return name;
}

LaserParameter::LaserParameter() = default;

LaserParameter::LaserParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow)
{
    setValues(speed, power, times, dpi, hatch, blow, true);
}

LaserParameter::LaserParameter(const QJsonObject &object)
{
    // The default name stands in when the entry is missing or no text; an empty name is kept.
    m_name = object.value(QLatin1String("name")).toString(sharedDefaultName());
    m_description = object.value(QLatin1String("description")).toString();
    setValues(object);
}

// Reads the same keys as the constructor above, but takes the top speed and the vertical hatching
// rule from the limits passed in.
LaserParameter::LaserParameter(const QJsonObject &object, const Limits &limits)
{
    m_name = object.value(QLatin1String("name")).toString(sharedDefaultName());
    m_description = object.value(QLatin1String("description")).toString();
    // A missing key, a text or a fraction gives the fallback, which is then clamped like any other
    // value.
    const auto number = [&object](const char *key, int fallback) {
        return object.value(QLatin1String(key)).toInt(fallback);
    };
    Hatch hatch(object.value(QLatin1String("hatch")).toString(DefaultHatch.toString()));
    if (!limits.enableVerticalHatching)
        hatch.setPattern(Hatch::Horizontal);
    // Raised first, then lowered, as clampSpeed does.
    const int speed = std::min(limits.maxSpeed, std::max(MinSpeed, number("speed", DefaultSpeed)));
    m_value = LaserParameterValue(
            speed, clampPower(number("power", DefaultPower)),
            clampTimes(number("times", DefaultTimes)), clampDpi(number("dpi", DefaultDpi)), hatch,
            Blow(object.value(QLatin1String("blow")).toString(DefaultBlow.toString())),
            object.value(QLatin1String("enable")).toBool(true));
}

// Gives what storing the settings and reading them back under these limits would, without building
// JSON: a pitch of 0.126 becomes 0.13.
LaserParameter::LaserParameter(const LaserParameter &stored, const Limits &limits)
    : m_name(stored.m_name)
    , m_description(stored.m_description)
{
    const LaserParameterValue &value = stored.m_value;
    // The stored form holds the pitch as toString() writes it, to two decimals; the pattern
    // comes back as it was.
    Hatch hatch(value.hatch.pattern(), QString::number(value.hatch.pitch(), 'f', 2).toDouble());
    if (!limits.enableVerticalHatching)
        hatch.setPattern(Hatch::Horizontal);
    const int speed = std::min(limits.maxSpeed, std::max(MinSpeed, value.speed));
    m_value = LaserParameterValue(speed, clampPower(value.power), clampTimes(value.times),
                                  clampDpi(value.dpi), hatch, value.blow, value.enable);
}

int LaserParameter::powerAs8bit() const
{
    // Scales percent to 0..255 and cuts off the fraction: 50 gives 127.5 and so 127, 100 gives
    // 255.
    return int(m_value.power / 100.0 * 255);
}

void LaserParameter::setSpeed(int value)
{
    // The signal goes out even if the value is the same as before, here and in the other setters.
    m_value.setSpeed(value);
    emit valueChanged();
}

void LaserParameter::setPower(int value)
{
    m_value.setPower(value);
    emit valueChanged();
}

void LaserParameter::setTimes(int value)
{
    m_value.setTimes(value);
    emit valueChanged();
}

void LaserParameter::setDpi(int value)
{
    m_value.setDpi(value);
    emit valueChanged();
}

void LaserParameter::setHatch(Hatch value)
{
    m_value.setHatch(value);
    emit valueChanged();
}

void LaserParameter::setHatch(const QString &text)
{
    // The overload taking a Hatch stores the value and emits the signal, so it is sent once.
    setHatch(Hatch(text));
}

void LaserParameter::setBlow(Blow value)
{
    m_value.blow = value;
    emit valueChanged();
}

void LaserParameter::setBlow(const QString &text)
{
    setBlow(Blow(text));
}

void LaserParameter::setEnable(bool value)
{
    m_value.enable = value;
    emit valueChanged();
}

void LaserParameter::setValues(int speed, int power, int times, int dpi, Hatch hatch, Blow blow,
                               bool enable)
{
    // The signal waits until all seven values are written, so no listener sees a half-changed set.
    m_value.setSpeed(speed);
    m_value.setPower(power);
    m_value.setTimes(times);
    m_value.setDpi(dpi);
    m_value.setHatch(hatch);
    m_value.blow = blow;
    m_value.enable = enable;
    emit valueChanged();
}

void LaserParameter::setValues(const LaserParameterValue &value)
{
    setValues(value.speed, value.power, value.times, value.dpi, value.hatch, value.blow,
              value.enable);
}

// Takes over the values alone: name and description stay this object's own.
void LaserParameter::setValues(const LaserParameter &other)
{
    setValues(other.m_value);
}

void LaserParameter::setValues(const QJsonObject &object)
{
    const auto number = [&object](const char *key, int fallback) {
        return object.value(QLatin1String(key)).toInt(fallback);
    };
    // Keys that are missing fall back to the defaults, not to the current values, so a partial
    // object resets the rest.
    const bool enable = object.value(QLatin1String("enable")).toBool(true);
    const Blow blow(object.value(QLatin1String("blow")).toString(DefaultBlow.toString()));
    const Hatch hatch(object.value(QLatin1String("hatch")).toString(DefaultHatch.toString()));
    setValues(number("speed", DefaultSpeed), number("power", DefaultPower),
              number("times", DefaultTimes), number("dpi", DefaultDpi), hatch, blow, enable);
}

void LaserParameter::resetParams()
{
    m_name = sharedDefaultName();
    m_description.clear();
    // Everything is reset before the single signal, the name and description included.
    m_value.resetParams();
    emit valueChanged();
}

QJsonObject LaserParameter::toJsonObject() const
{
    // The keys are those the JSON constructors read. Hatch and blow are stored as text, so a pitch
    // keeps two decimals.
    QJsonObject object;
    object.insert(QLatin1String("name"), m_name);
    object.insert(QLatin1String("description"), m_description);
    object.insert(QLatin1String("power"), m_value.power);
    object.insert(QLatin1String("speed"), m_value.speed);
    object.insert(QLatin1String("times"), m_value.times);
    object.insert(QLatin1String("dpi"), m_value.dpi);
    object.insert(QLatin1String("hatch"), m_value.hatch.toString());
    object.insert(QLatin1String("blow"), m_value.blow.toString());
    object.insert(QLatin1String("enable"), m_value.enable);
    return object;
}
