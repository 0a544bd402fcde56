#pragma once

#include <gcode/gcode.h>
#include <gcode/scancorrectionvalue.h>

#include <document/laserparameter.h>

#include <QPointF>
#include <QString>
#include <QTransform>

#include <optional>

// Every choice of one G-code generation besides the document. A value: each generation works
// on its own copy, so a settings change never reaches a generation that is already running.
class GCodeConfig
{
public:
    // Fixed to int: a stored number outside the two modes is a valid value (it travels at
    // GCode::DefaultSeekSpeed), not undefined behaviour.
    enum SeekMode : int { Default = 0, Quality = 1 };
    // Fixed to int for the same reason: a stored number outside the two reads as TopToBottom.
    enum EngraveVerDirection : int { TopToBottom = 0, BottomToTop = 1 };

    GCodeConfig() = default;

    GCode::Version version() const { return m_version; }
    SeekMode seekMode() const { return m_seekMode; }
    int defaultModeSeekSpeed() const { return m_defaultModeSeekSpeed; }
    int maintenanceSeekSpeed() const { return m_maintenanceSeekSpeed; }
    bool useSubpathIteration() const { return m_useSubpathIteration; }
    EngraveVerDirection engraveVerDirection() const { return m_engraveVerDirection; }
    QTransform remediationTransform() const { return m_remediationTransform; }
    ScanCorrectionValue scanCorrectionValue() const { return m_scanCorrectionValue; }
    QPointF scanAcceleration() const { return m_scanAcceleration; }
    // The machine limits the writers apply to laser settings (see LaserParameter::Limits),
    // frozen with the document they write; the current ones when none were given.
    LaserParameter::Limits parameterLimits() const;

    // Setters store their argument as given; the settings dialogs bound the input.
    void setVersion(GCode::Version version) { m_version = version; }
    void setSeekMode(SeekMode mode) { m_seekMode = mode; }
    void setDefaultModeSeekSpeed(int speed) { m_defaultModeSeekSpeed = speed; }
    void setMaintenanceSeekSpeed(int speed) { m_maintenanceSeekSpeed = speed; }
    void setUseSubpathIteration(bool use) { m_useSubpathIteration = use; }
    void setEngraveVerDirection(EngraveVerDirection direction)
    {
        m_engraveVerDirection = direction;
    }
    void setRemediationTransform(QTransform transform) { m_remediationTransform = transform; }
    void setScanCorrectionValue(ScanCorrectionValue value) { m_scanCorrectionValue = value; }
    void setScanAcceleration(QPointF acceleration) { m_scanAcceleration = acceleration; }
    void setParameterLimits(const LaserParameter::Limits &limits) { m_parameterLimits = limits; }

    // Text forms kept by the settings store; unknown text reads as the default enumerator.
    static QString seekModeAsString(SeekMode mode);
    static SeekMode seekModeFromString(const QString &text);
    static QString engraveVerDirectionAsString(EngraveVerDirection direction);
    static EngraveVerDirection engraveVerDirectionFromString(const QString &text);

private:
    GCode::Version m_version = GCode::Gen1;
    SeekMode m_seekMode = Default;
    int m_defaultModeSeekSpeed = GCode::DefaultSeekSpeed;
    int m_maintenanceSeekSpeed = GCode::DefaultSeekSpeed;
    QTransform m_remediationTransform;
    EngraveVerDirection m_engraveVerDirection = TopToBottom;
    ScanCorrectionValue m_scanCorrectionValue;
    bool m_useSubpathIteration = false;
    QPointF m_scanAcceleration{50000.0, 2000.0}; // mm/s^2
    std::optional<LaserParameter::Limits> m_parameterLimits;
};
