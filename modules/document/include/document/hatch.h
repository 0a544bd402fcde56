#pragma once

#include <QMetaType>
#include <QString>

// Fill pattern of an area and the distance between its fill lines, in millimetres.
class Hatch
{
public:
    enum Pattern { Vertical = 0, Horizontal = 1, Grid = 2 };

    static constexpr double MinPitch = 0.05;
    static constexpr double MaxPitch = 3.0;
    static constexpr double DefaultPitch = 0.5;

    constexpr Hatch() = default;
    constexpr Hatch(Pattern pattern, double pitch)
        : m_pattern(pattern)
        , m_pitch(clampPitch(pitch))
    {}
    // Reads the text form written by toString(); unknown text falls back to Horizontal and,
    // when no number can be read, to DefaultPitch.
    explicit Hatch(const QString &text);
    Hatch(const QString &pattern, double pitch);

    Pattern pattern() const { return m_pattern; }
    void setPattern(Pattern pattern);
    void setPattern(const QString &pattern);

    double pitch() const { return m_pitch; }
    void setPitch(double pitch);

    bool useHolizontalLine() const;
    bool useVerticalLine() const;

    // "horizontal(0.10)": the form stored in project files and parameter libraries.
    QString toString() const;
    // "H 0.10" with a blank separator: the short form of lists.
    QString toDisplayString(const QString &separator) const;

    friend bool operator==(const Hatch &a, const Hatch &b)
    {
        return a.m_pattern == b.m_pattern && a.m_pitch == b.m_pitch;
    }

private:
    // A pitch that is no number would slip past both comparisons and leave the item without
    // fill lines; it takes the fallback pitch instead.
    static constexpr double clampPitch(double pitch)
    {
        return pitch != pitch     ? DefaultPitch
               : pitch < MinPitch ? MinPitch
               : pitch > MaxPitch ? MaxPitch
                                  : pitch;
    }

    Pattern m_pattern = Vertical;
    double m_pitch = DefaultPitch;
};

Q_DECLARE_METATYPE(Hatch)
