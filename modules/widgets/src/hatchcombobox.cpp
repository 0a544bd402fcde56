#include "hatchcombobox.h"

#include <QIcon>
#include <QSignalBlocker>

HatchComboBox::HatchComboBox(QWidget *parent)
    : QComboBox(parent)
{
    createComboBox();
}

void HatchComboBox::createComboBox()
{
    clear();
    addItem(QIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_holizontal.svg")), QString());
    addItem(QIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_vertical.svg")), QString());
    addItem(QIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_grid.svg")), QString());
}

Hatch::Pattern HatchComboBox::currentHatchPattern() const
{
    switch (currentIndex()) {
    case 0:
        return Hatch::Horizontal;
    case 1:
        return Hatch::Vertical;
    default:
        return Hatch::Grid;
    }
}

void HatchComboBox::setHatchPattern(Hatch::Pattern pattern)
{
    const QSignalBlocker blocker(this);
    switch (pattern) {
    case Hatch::Horizontal:
        setCurrentIndex(0);
        break;
    case Hatch::Vertical:
        setCurrentIndex(1);
        break;
    case Hatch::Grid:
        setCurrentIndex(2);
        break;
    }
}
