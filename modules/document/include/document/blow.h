#pragma once

#include <QMetaType>
#include <QString>

// Air-assist level. The numbers are what machines and files carry, not an index.
class Blow
{
public:
    enum Power { Low = 3, High = 5 };

    constexpr Blow() = default;
    constexpr Blow(Power power)
        : m_power(power)
    {}
    // Any text containing "low" in any letter case is Low; everything else is High.
    explicit Blow(const QString &text);

    Power power() const { return m_power; }
    void setPower(Power power) { m_power = power; }
    void setPower(const QString &text);

    QString toString() const;
    QString toDisplayString() const { return toString(); }

    friend bool operator==(const Blow &a, const Blow &b) { return a.m_power == b.m_power; }

private:
    Power m_power = High;
};

Q_DECLARE_METATYPE(Blow)
