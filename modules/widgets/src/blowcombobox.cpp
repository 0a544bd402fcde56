/*
 * The entry order is the contract: index 0 is Low and index 1 is High for filling, reading and
 * setting alike, so a new or moved entry must change all three.
 */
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
    addItem(tr("Low"));
    addItem(tr("High"));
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
