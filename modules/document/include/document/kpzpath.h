#pragma once

#include <QJsonObject>
#include <QStringList>

// The plain records of a KPZ project file, each read from one JSON object. A missing key or a
// value of another JSON type reads as the record's default.

// One pass of a canvas object's laser settings and the drawing colours it applies to.
class KpzLaserParameter
{
public:
    KpzLaserParameter() = default;
    // The three integers also take a text holding a decimal integer; a colour counts only when
    // its "enabled" is the JSON value true.
    explicit KpzLaserParameter(const QJsonObject &object);

    int speed() const { return m_speed; }
    int power() const { return m_power; }
    int times() const { return m_times; }
    QStringList targetColors() const { return m_targetColors; }

private:
    int m_speed = 0;
    int m_power = 0;
    int m_times = 0;
    QStringList m_targetColors;
};

// Scale, position (pixels) and angle (degrees) of a canvas object.
class KpzTransform
{
public:
    KpzTransform() = default;
    explicit KpzTransform(const QJsonObject &object);

    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    double positionX() const { return m_positionX; }
    double positionY() const { return m_positionY; }
    double angle() const { return m_angle; }

private:
    double m_scaleX = 0.0;
    double m_scaleY = 0.0;
    double m_positionX = 0.0;
    double m_positionY = 0.0;
    double m_angle = 0.0;
};
