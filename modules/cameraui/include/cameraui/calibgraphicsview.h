#pragma once

#include <QGraphicsView>

// The view of the calibration pages: the captured picture with the anchors the user drags.
class CalibGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit CalibGraphicsView(QWidget *parent = nullptr);
};
