/*
 * Accepts dragged files by their name alone and emits filesDroped for a drop. Enter, move and drop
 * each repeat the same check on the first url.
 */
#include "canvasstandinview.h"

#include "projectfilecontroller.h"

#include <document/imagedataloader.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

CanvasStandInView::CanvasStandInView(QWidget *parent)
    : QGraphicsView(parent)
{
    setAcceptDrops(true);
}

bool CanvasStandInView::acceptsFile(const QUrl &url)
{
    // Only the last suffix counts, in lower case: "Part.v2.PNG" is looked up as "png".
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    return ImageDataLoader::LoadableRasterExtensions.contains(suffix)
           || ImageDataLoader::LoadableVectorExtensions.contains(suffix)
           || ProjectFileController::isProjectFile(url.path());
}

void CanvasStandInView::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && acceptsFile(urls.first()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasStandInView::dragMoveEvent(QDragMoveEvent *event)
{
    // Answered here, because QGraphicsView would pass the move on to a scene and its items.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && acceptsFile(urls.first()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasStandInView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !acceptsFile(urls.first())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The whole list goes out although only its first url was checked; the receiver has to judge
    // the rest.
    emit filesDroped(urls);
}
