#include "blowcombobox.h"

#include <QSignalBlocker>

BlowComboBox::BlowComboBox(QWidget *parent)
    : QComboBox(parent)
{
    createComboBox();
}

void BlowComboBox::createComboBox()
{
    clear();
    addItem(QStringLiteral("Low"));
    addItem(QStringLiteral("High"));
}

Blow::Power BlowComboBox::currentBlowPower() const
{
    return currentIndex() == 0 ? Blow::Low : Blow::High;
}

void BlowComboBox::setBlowPower(Blow::Power power)
{
    const QSignalBlocker blocker(this);
    switch (power) {
    case Blow::Low:
        setCurrentIndex(0);
        break;
    case Blow::High:
        setCurrentIndex(1);
        break;
    }
}
