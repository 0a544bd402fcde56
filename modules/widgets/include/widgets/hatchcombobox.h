#pragma once

#include <document/hatch.h>

#include <QComboBox>

// Picker of a hatch pattern: one icon per pattern, horizontal, vertical and grid in that order.
// Owners listen to currentIndexChanged(); setting a pattern from code emits nothing, so their
// handlers see the user's choices only.
class HatchComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit HatchComboBox(QWidget *parent = nullptr);

    // Grid also when no entry is current.
    Hatch::Pattern currentHatchPattern() const;
    // Values that are no pattern leave the selection as it is.
    void setHatchPattern(Hatch::Pattern pattern);

private:
    void createComboBox();
};
