#pragma once

#include <QGraphicsView>
#include <QList>
#include <QUrl>

// The canvas view until the canvas proper takes its place: a plain graphics view that takes
// dropped artwork and project files and hands them on.
class CanvasStandInView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CanvasStandInView(QWidget *parent = nullptr);

    // Whether a drag whose first file has this name may be dropped: artwork or a project.
    static bool acceptsFile(const QUrl &url);

signals:
    void filesDroped(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
