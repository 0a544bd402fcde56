#pragma once

#include "blow.h"
#include "hatch.h"
#include "laserparametervalue.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The laser settings of one item, announcing every change through valueChanged().
// Out-of-range input is clamped to the limits below, never reported as an error.
class LaserParameter : public QObject
{
    Q_OBJECT

public:
    static constexpr int MinSpeed = 50;
    static constexpr int MinPower = 0;
    static constexpr int MaxPower = 100;
    static constexpr int MinTimes = 0;
    static constexpr int MaxTimes = 30;
    static constexpr int MinDpi = 72;
    static constexpr int MaxDpi = 600;
    static constexpr int DefaultSpeed = 6000;
    static constexpr int DefaultPower = 30;
    static constexpr int DefaultTimes = 1;
    static constexpr int DefaultDpi = 254;
    static constexpr QLatin1String DefaultName{"parameter"};
    static constexpr Hatch DefaultHatch{Hatch::Horizontal, 0.1};
    static constexpr Blow DefaultBlow{Blow::High};

    // Limits of the selected machine model, set by the settings store. Changing them does not
    // re-clamp existing parameter sets; they apply from the next setter call or copy.
    static inline int MaxSpeed = 8000;
    static inline bool EnableVerticalHatching = true;
    static inline bool EnableBlowerSetting = true;

    // MaxSpeed and EnableVerticalHatching taken together on the GUI thread, for work that
    // applies them elsewhere while the settings may change them.
    struct Limits
    {
        int maxSpeed = 8000;
        bool enableVerticalHatching = true;
        static Limits current() { return {MaxSpeed, EnableVerticalHatching}; }
    };

    static int clampSpeed(int value);
    static int clampPower(int value);
    static int clampTimes(int value);
    static int clampDpi(int value);
    // Turns every hatch Horizontal while the machine cannot hatch vertically.
    static Hatch applyHatchRule(Hatch hatch);

    LaserParameter();
    LaserParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow);
    // Reads the object written by toJsonObject(); missing or malformed keys take the defaults.
    explicit LaserParameter(const QJsonObject &object);
    // The same under the given limits; reads none of the statics, so any thread may call it.
    LaserParameter(const QJsonObject &object, const Limits &limits);
    // What LaserParameter(stored.toJsonObject(), limits) reads, without the way through the
    // stored form: the same name and description, the pitch to two decimals, the values clamped
    // under the given limits. Reads none of the statics either.
    LaserParameter(const LaserParameter &stored, const Limits &limits);

    int speed() const { return m_value.speed; }
    int power() const { return m_value.power; }
    int times() const { return m_value.times; }
    int dpi() const { return m_value.dpi; }
    Hatch hatch() const { return m_value.hatch; }
    Blow blow() const { return m_value.blow; }
    bool enable() const { return m_value.enable; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    LaserParameterValue value() const { return m_value; }

    // The power as a byte, truncated: 100 % is 255, 30 % is 76.
    int powerAs8bit() const;

    void setSpeed(int value);
    void setPower(int value);
    void setTimes(int value);
    void setDpi(int value);
    void setHatch(Hatch value);
    void setHatch(const QString &text);
    void setBlow(Blow value);
    void setBlow(const QString &text);
    void setEnable(bool value);

    void setValues(int speed, int power, int times, int dpi, Hatch hatch, Blow blow, bool enable);
    void setValues(const LaserParameterValue &value);
    // Copies the seven settings, not the name or the description.
    void setValues(const LaserParameter &other);
    void setValues(const QJsonObject &object);

    void setName(const QString &name) { m_name = name; }
    void setDescription(const QString &description) { m_description = description; }

    void resetParams();

    QJsonObject toJsonObject() const;

signals:
    void valueChanged();

private:
    // DefaultName as one string shared by every parameter set that bears it.
    static QString sharedDefaultName();

    LaserParameterValue m_value;
    QString m_name = sharedDefaultName();
    QString m_description;
};
