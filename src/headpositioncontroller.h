#pragma once

#include <QObject>
#include <QPointF>

class GraphicsLaserHeadItem;
class GraphicsScene;
class GraphicsView;
class HeadPositionPalette;
class Machine;
class Ui_MainWindow;

// The commands that place the laser head: back to the origin (the machine's or the user's), the
// position check, in which a marker on the canvas leads the head and the artwork stays put, and
// the user origin set from the head-position palette.
//
// GUI thread only; every move is queued to the machine's connection thread.
class HeadPositionController : public QObject
{
    Q_OBJECT

public:
    // The form gives the buttons and the palette page the position check switches.
    HeadPositionController(Machine *machine, GraphicsScene *scene, GraphicsView *view,
                           HeadPositionPalette *palette, Ui_MainWindow *form,
                           QObject *parent = nullptr);

    GraphicsLaserHeadItem *laserHeadItem() const { return m_laserHeadItem; }
    bool isPositionCheckMode() const { return m_positionCheckMode; }

public slots:
    void onOriginButtonPushed();
    void onPositionButtonPushed(bool on);
    void setPositionCheckMode(bool on);
    void onLaserHeadPositionUpdated(QPointF point);
    void onUserOriginRequested(bool set, QPointF point);
    void cancelUserOriginMode();

private:
    Machine *m_machine;
    GraphicsScene *m_scene;
    GraphicsView *m_view;
    HeadPositionPalette *m_palette;
    Ui_MainWindow *m_form;
    GraphicsLaserHeadItem *m_laserHeadItem = nullptr;
    bool m_positionCheckMode = false;
};
