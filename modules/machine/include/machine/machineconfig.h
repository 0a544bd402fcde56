#pragma once

#include <QMetaType>
#include <QPointF>

// Settings stored in the machine. Each family fills only its own fields when it loads them (the
// engravers the offset, fans, water readings and lock; the controller boards the rotary values and
// the scan acceleration); the others keep their defaults. Values are stored unchecked.
class MachineConfig
{
public:
    MachineConfig() = default;

    // Offset between the machine's camera and the laser, mm.
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF &offset) { m_offset = offset; }

    int fanPowerProcess() const { return m_fanPowerProcess; }
    void setFanPowerProcess(int power) { m_fanPowerProcess = power; }

    int fanPowerIdle() const { return m_fanPowerIdle; }
    void setFanPowerIdle(int power) { m_fanPowerIdle = power; }

    // How long the exhaust fan runs on after a job.
    int fanOffDelay() const { return m_fanOffDelay; }
    void setFanOffDelay(int delay) { m_fanOffDelay = delay; }

    // Lighting power while the lid is open.
    int ledPowerOpened() const { return m_ledPowerOpened; }
    void setLedPowerOpened(int power) { m_ledPowerOpened = power; }

    // The machine's passcode lock is on.
    bool authorizeEnabled() const { return m_authorizeEnabled; }
    void setAuthorizeEnabled(bool enabled) { m_authorizeEnabled = enabled; }

    double waterFlowValue() const { return m_waterFlowValue; }
    void setWaterFlowValue(double value) { m_waterFlowValue = value; }

    double waterTemperature() const { return m_waterTemperature; }
    void setWaterTemperature(double temperature) { m_waterTemperature = temperature; }

    bool enableRotate() const { return m_enableRotate; }
    void setEnableRotate(bool enable) { m_enableRotate = enable; }

    // Pulses of the rotary axis per turn.
    double rotaryCirclePulse() const { return m_rotaryCirclePulse; }
    void setRotaryCirclePulse(double pulse) { m_rotaryCirclePulse = pulse; }

    // Diameter of the rotary roller, mm.
    double rotaryDiameter() const { return m_rotaryDiameter; }
    void setRotaryDiameter(double diameter) { m_rotaryDiameter = diameter; }

    // The controller's scan acceleration in X and Y, for the run-up of raster rows.
    QPointF scanAcceleration() const { return m_scanAcceleration; }
    void setScanAcceleration(const QPointF &acceleration) { m_scanAcceleration = acceleration; }

private:
    QPointF m_offset{0.0, 0.0};
    int m_fanPowerProcess = 0;
    int m_fanPowerIdle = 0;
    int m_fanOffDelay = 0;
    int m_ledPowerOpened = 0;
    bool m_authorizeEnabled = false;
    double m_waterFlowValue = 0.0;
    double m_waterTemperature = 0.0;
    bool m_enableRotate = false;
    double m_rotaryCirclePulse = 4800.0;
    double m_rotaryDiameter = 67.8;
    QPointF m_scanAcceleration{50000.0, 2000.0};
};

Q_DECLARE_METATYPE(MachineConfig)
