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
    // The rows a table holds at most: the editor adds them one at a time, by hand.
    static constexpr int MaxEntries = 10000;
    // The most a scan correction file holds: a table of MaxEntries rows as toJson() writes
    // it, {"speed":-2147483648,"value":-2.2250738585072014e-308} at the longest, is well
    // within it, and so is the same table indented by another editor.
    static constexpr qint64 MaxFileBytes = qint64(4) * 1024 * 1024;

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
    static constexpr qint64 MaxEntryBytes = 64;
    static_assert(MaxEntries * MaxEntryBytes * 4 <= MaxFileBytes);

    bool m_enabled = false;
    QMap<int, double> m_x;
};
