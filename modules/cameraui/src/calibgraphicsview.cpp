#include "calibgraphicsview.h"

CalibGraphicsView::CalibGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    setRenderHint(QPainter::SmoothPixmapTransform);
}
