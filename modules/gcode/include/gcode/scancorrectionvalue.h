#pragma once

#include <QJsonDocument>
#include <QMap>
#include <QString>

// Per-speed X offsets of horizontal scans: a fast head overshoots, so raster rows and
// horizontal fill lines are shifted by an amount that depends on the scan speed.
class ScanCorrectionValue
{
public:
    static constexpr double MinValue = -5.0; // mm
    static constexpr double MaxValue = 5.0;  // mm

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

    // Scan speed in mm/min to X offset in mm, ascending by speed.
    QMap<int, double> &x() { return m_x; }
    const QMap<int, double> &x() const { return m_x; }

    // Offset for a scan at speed mm/min: interpolated between table points, from 0 at speed 0
    // below the table, and held at the last point above it. 0 when disabled or empty.
    double xValueOf(int speed) const;
    // Vertical scans are never corrected.
    double yValueOf(int speed) const;

    QJsonDocument toJsonDocument() const;
    // Compact JSON: {"enabled":...,"ver":1,"x":[{"speed":...,"value":...},...]}.
    QString toJson() const;
    // Never fails: unreadable text gives a disabled, empty value, unreadable entries give the
    // entry 0 -> 0.0.
    static ScanCorrectionValue fromJson(const QString &text);

    friend bool operator==(const ScanCorrectionValue &a, const ScanCorrectionValue &b)
    {
        return a.m_enabled == b.m_enabled && a.m_x == b.m_x;
    }

private:
    bool m_enabled = false;
    QMap<int, double> m_x;
};
