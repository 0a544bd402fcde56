#pragma once

#include <QMetaType>

// The vendor setting of the controller-board machines: the X-axis step length. Only a setting
// that was read successfully and carries a length (zero included) counts as valid.
class VenderSetting
{
public:
    VenderSetting() = default;

    void setValid(bool valid) { m_valid = valid; }

    double xAxisStepLength() const { return m_xAxisStepLength; }
    void setXAxisStepLength(double length) { m_xAxisStepLength = length; }

    // A length that is not a number is no length at all.
    bool isValid() const { return m_valid && m_xAxisStepLength >= 0.0; }

private:
    bool m_valid = false;
    double m_xAxisStepLength = -1.0;
};

Q_DECLARE_METATYPE(VenderSetting)
