#pragma once

#include <document/blow.h>

#include <QComboBox>

// Picker of the air-assist level: "Low" and "High". Owners listen to currentIndexChanged();
// setting a level from code emits nothing.
class BlowComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit BlowComboBox(QWidget *parent = nullptr);

    // High also when no entry is current.
    Blow::Power currentBlowPower() const;
    // Values that are no level leave the selection as it is.
    void setBlowPower(Blow::Power power);

private:
    void createComboBox();
};
