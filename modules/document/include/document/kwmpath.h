#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The plain records of a KWM project file, each read from one JSON object. A missing key or a
// value of another JSON type reads as the record's default; integers must be whole JSON numbers
// within 32 bits, anything else reads as 0.

// One laser-setting entry ("DetailPAth") and the artwork colour it applies to.
class KwmLaserParameter
{
public:
    KwmLaserParameter() = default;
    explicit KwmLaserParameter(const QJsonObject &object);

    int speed() const { return m_speed; }
    int power() const { return m_power; }
    int times() const { return m_times; }
    // Invalid when the entry names no colour the colour parser knows.
    QColor targetColor() const { return m_targetColor; }

private:
    int m_speed = 0;
    int m_power = 0;
    int m_times = 0;
    QColor m_targetColor;
};

// The presentation of one path ("Common"), as texts ready for SVG attributes.
class KwmPathCommon
{
public:
    KwmPathCommon() = default;
    explicit KwmPathCommon(const QJsonObject &object);

    bool display() const { return m_display; }
    QString fillColor() const { return m_fillColor; }
    QString strokeColor() const { return m_strokeColor; }
    double strokeWidth() const { return m_strokeWidth; }
    // "matrix(a b c d e f)"; a missing matrix is all zeros, which collapses the path.
    QString transform() const { return m_transform; }
    QString strokeDasharray() const { return m_strokeDasharray; }

private:
    bool m_display = false;
    QString m_fillColor;
    QString m_strokeColor;
    double m_strokeWidth = 0.0;
    QString m_transform;
    QString m_strokeDasharray;
};

// One segment of a path as SVG path data ("M1,2", "C...", "z"); an unknown type gives no text.
class KwmPathElement
{
public:
    enum Type {
        MoveTo = 0,
        MoveTo2 = 1,
        LineTo = 2,
        LineTo2 = 3,
        LineTo3 = 4,
        Quadratic = 5,
        SmoothQuadratic = 6,
        Cubic = 7,
        SmoothCubic = 8,
        Arc = 9,
        Close = 10,
    };

    explicit KwmPathElement(const QJsonObject &object);

    int type() const { return m_type; }
    QString command() const { return m_command; }

private:
    void readDataMove(const QJsonObject &object);
    void readDataPoint(const QJsonObject &object);
    void readDataQuad(const QJsonObject &object);
    static QString readDataBezier(int type, const QJsonArray &points);
    void readDataArc(const QJsonObject &object);

    int m_type = 0;
    QString m_command;
};
