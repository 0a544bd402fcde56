#include "hatchcombobox.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

// The pictures are drawn in the accent blue, which is also the blue of a highlighted row: the
// highlighted form (a menu row under the pointer is Active, a view's row Selected) is white.
QIcon patternIcon(const QString &path)
{
    QIcon icon(path);
    for (const int side : {16, 24, 32, 48}) {
        QPixmap white = icon.pixmap(QSize(side, side));
        QPainter painter(&white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(white.rect(), Qt::white);
        painter.end();
        icon.addPixmap(white, QIcon::Active);
        icon.addPixmap(white, QIcon::Selected);
    }
    return icon;
}

} // namespace

HatchComboBox::HatchComboBox(QWidget *parent)
    : QComboBox(parent)
{
    createComboBox();
}

void HatchComboBox::createComboBox()
{
    clear();
    addItem(patternIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_holizontal.svg")), QString());
    addItem(patternIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_vertical.svg")), QString());
    addItem(patternIcon(QStringLiteral(":/uiIcon/icon/icon_hatch_grid.svg")), QString());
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
