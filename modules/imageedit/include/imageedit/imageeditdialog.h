#pragma once

#include <trace/imageeditor.h>

#include <QColor>
#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QPainterPath>

class ImageCropGuide;
class QGraphicsPathItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
namespace Ui {
class ImageEditDialog;
}

// The modal editor between a raster picture and the item it becomes: quarter turns, crop,
// tone, and the choice of raster, fill or outline. The outline is traced on the thread pool
// while the user works; the newest request wins and older results are dropped.
class ImageEditDialog : public QDialog
{
    Q_OBJECT

public:
    enum ImageEditMode { CropMode = 0, EditMode = 1 };
    Q_ENUM(ImageEditMode)

    static const QColor vectorDrawCollor;

    explicit ImageEditDialog(QImage image, QWidget *parent = nullptr);
    ~ImageEditDialog() override;

    // 0 raster, 2 fill, 1 outline, as the main window builds items from them.
    int editType() const;

    static QPainterPath computeContourPath(const QImage &image);

    // Read by the main window after the dialog was accepted.
    QImage editedImage;
    QPainterPath tracedPath;

public slots:
    void onComputeContourPathFinished();
    void updateVectorPathAsync();
    void updateRasterImage();
    void onImageTypeChanged();
    void cropRectChange();
    void setEditMode(ImageEditDialog::ImageEditMode mode);
    void onCropButtonPushed(bool value);
    void onImportButtonPushed();
    void onCancelButtonPushed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCropper();
    void updateGraphicsViewLayout();
    void clearScene();
    void updateVectorsPreview(const QPainterPath &path);
    void updateRasterPreview(const QImage &image);

    Ui::ImageEditDialog *ui = nullptr;
    QGraphicsScene *scene = nullptr;
    ImageCropGuide *cropGuide = nullptr;
    QGraphicsPixmapItem *fullImageItem = nullptr;
    QGraphicsPixmapItem *previewImageItem = nullptr;
    QGraphicsPathItem *fillPathItem = nullptr;
    QGraphicsPathItem *contourPathItem = nullptr;
    ImageEditor editor;
    ImageEditMode editMode = EditMode;
    QImage sourceImage;
    QFuture<QPainterPath> contourFuture;
    QFutureWatcher<QPainterPath> contourWatcher;
    bool closing = false;
    bool tracePending = false;
};
