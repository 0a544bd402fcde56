#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class GraphicsLaserHeadItem;
class Ui_LaserHeadPositionPalette;

// The bar under the canvas during the position check: shows where the laser-head marker is,
// moves it to typed coordinates and asks for the user origin to be set there or reset.
class HeadPositionPalette : public QWidget
{
    Q_OBJECT

public:
    explicit HeadPositionPalette(QWidget *parent = nullptr);
    ~HeadPositionPalette() override;

    Ui_LaserHeadPositionPalette *form() const { return m_ui; }
    GraphicsLaserHeadItem *laserHeadItem() const { return m_item; }

    void setLaserHeadItem(GraphicsLaserHeadItem *item);
    void removeLaserHeadItem();
    void hideUserOriginButton();
    void setUserOriginMode(bool userOrigin);

public slots:
    void updateUI();
    void onPositionEditingFinished();
    void onUserOriginButtonPushed();
    void onResetOriginButtonPushed();

signals:
    void setUserOriginRequest(bool set, const QPointF &position);

private:
    Ui_LaserHeadPositionPalette *m_ui = nullptr;
    // Not owned; guarded, since the main window deletes the marker when the check ends.
    QPointer<GraphicsLaserHeadItem> m_item;
};
