/*
 * Renders a picture after changes of turn, crop or tone and traces the result to an outline in the
 * background. The sliders and the crop guide set the editor, the editor renders editedImage, and a
 * trace of a copy of editedImage becomes tracedPath. Crop, render and trace have to run in that
 * order, since each step reads what the one before wrote. What the user sees depends on which
 * items are in the scene, so a change of view empties it and adds the fitting items.
 */
#include "imageeditdialog.h"

#include "imagecropguide.h"
#include "ui_imageeditdialog.h"

#include <trace/imagetracer.h>
#include <trace/outlineunion.h>

#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

const QColor ImageEditDialog::vectorDrawCollor = QColor(0x58, 0x74, 0x99);

// The items get no parent, so the destructor has to free them. The final onCropButtonPushed(false)
// does the first render and trace, and therefore comes after all items and connections exist.
ImageEditDialog::ImageEditDialog(QImage image, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ImageEditDialog)
    , editor(image)
{
    ui->setupUi(this);
    sourceImage = image.convertToFormat(QImage::Format_Grayscale8);
    editedImage = sourceImage;

    scene = new QGraphicsScene(this);
    cropGuide = new ImageCropGuide(QRectF(sourceImage.rect()));
    ui->graphicsView->setScene(scene);

    fullImageItem = new QGraphicsPixmapItem(QPixmap::fromImage(sourceImage));
    previewImageItem = new QGraphicsPixmapItem(QPixmap::fromImage(editedImage));
    fillPathItem = new QGraphicsPathItem;
    contourPathItem = new QGraphicsPathItem;

    connect(ui->typeComboBox, &QComboBox::currentIndexChanged, this,
            &ImageEditDialog::onImageTypeChanged);
    connect(ui->cropButton, &QPushButton::clicked, this, &ImageEditDialog::onCropButtonPushed);
    connect(ui->importButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->contrastSlider, &QSlider::valueChanged, this, &ImageEditDialog::updateRasterImage);
    connect(ui->gammaSlider, &QSlider::valueChanged, this, &ImageEditDialog::updateRasterImage);
    // White may not fall below black. With black at 100, a move to 80 sets the slider back to 100;
    // that emits valueChanged once more, and the recursion ends there because setting an unchanged
    // value emits nothing.
    connect(ui->inWhiteSlider, &QSlider::valueChanged, this, [this](int value) {
        ui->inWhiteSlider->setValue(std::max(value, ui->inBlackSlider->value()));
        updateRasterImage();
    });
    connect(ui->inBlackSlider, &QSlider::valueChanged, this, [this](int value) {
        ui->inBlackSlider->setValue(std::min(value, ui->inWhiteSlider->value()));
        updateRasterImage();
    });
    // A drag renders at every step but requests a trace only on release, so it does not start one
    // per step.
    for (QSlider *slider :
         {ui->contrastSlider, ui->inWhiteSlider, ui->inBlackSlider, ui->gammaSlider})
        connect(slider, &QSlider::sliderReleased, this, &ImageEditDialog::updateVectorPathAsync);
    connect(ui->rotateButton, &QPushButton::clicked, this, [this] {
        editor.setRotateAngle(editor.rotateAngle() + 90.0);
        updateRasterImage();
        updateVectorPathAsync();
    });
    connect(ui->lutResetButton, &QPushButton::clicked, this, [this] {
        ui->contrastSlider->setValue(0);
        ui->inWhiteSlider->setValue(255);
        ui->inBlackSlider->setValue(0);
        ui->gammaSlider->setValue(100);
        updateRasterImage();
        // setValue does not emit sliderReleased, so the trace has to be requested here.
        updateVectorPathAsync();
    });
    connect(&contourWatcher, &QFutureWatcherBase::finished, this,
            &ImageEditDialog::onComputeContourPathFinished);

    ui->typeComboBox->setCurrentIndex(0);
    onCropButtonPushed(false);
}

ImageEditDialog::~ImageEditDialog()
{
    closing = true;
    // A running trace owns its copy of the picture, so nothing it reads is freed here; its
    // result is simply never taken over. The items go before the scene (a child of this
    // dialog) and leave it first, so the scene never deletes them a second time.
    contourWatcher.disconnect(this);
    clearScene();
    delete cropGuide;
    delete fullImageItem;
    delete previewImageItem;
    delete fillPathItem;
    delete contourPathItem;
    delete ui;
}

// The box has fill before outline while the returned codes are the other way round. An index of
// -1, no selection, counts as raster.
int ImageEditDialog::editType() const
{
    switch (ui->typeComboBox->currentIndex()) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

// Runs on a pool thread, hence static and working on its argument alone.
QPainterPath ImageEditDialog::computeContourPath(const QImage &image)
{
    return ImageTracer::unitedOutlines(ImageTracerCpp::imageToBinarizedPainterPath(image));
}

void ImageEditDialog::onComputeContourPathFinished()
{
    // A result that arrives during cropping is dropped with tracePending still set; leaving crop
    // mode requests a new trace.
    if (closing || editMode == CropMode)
        return;
    // Cleared before the preview update, which ends in onImageTypeChanged and would otherwise
    // still show loading and keep Import disabled.
    tracePending = false;
    updateVectorsPreview(contourWatcher.future().result());
}

void ImageEditDialog::updateVectorsPreview(const QPainterPath &path)
{
    tracedPath = path;
    fillPathItem->setPath(path);
    contourPathItem->setPath(path);
    fillPathItem->setPen(QPen(Qt::transparent));
    fillPathItem->setBrush(vectorDrawCollor);
    fillPathItem->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    contourPathItem->setPen(QPen(vectorDrawCollor));
    contourPathItem->setBrush(Qt::NoBrush);
    scene->setSceneRect(previewImageItem->sceneBoundingRect());
    ui->graphicsView->fitInView(previewImageItem, Qt::KeepAspectRatio);
    onImageTypeChanged();
}

void ImageEditDialog::updateVectorPathAsync()
{
    fillPathItem->setPath(QPainterPath());
    contourPathItem->setPath(QPainterPath());
    tracePending = true;
    // The copied QImage holds its own reference to the pixels, so a later render can replace
    // editedImage while the worker reads. An earlier trace is not cancelled; it runs to its end
    // and its result is ignored.
    contourFuture = QtConcurrent::run(QThreadPool::globalInstance(),
                                      &ImageEditDialog::computeContourPath, QImage(editedImage));
    // Each request is a new future, so the watcher always moves on to it.
    contourWatcher.setFuture(contourFuture);
    onImageTypeChanged();
}

void ImageEditDialog::updateRasterImage()
{
    // Contrast and gamma sliders count in hundredths, so 50 becomes 0.5; the white and black
    // levels are passed on as they are.
    editor.setContrast(ui->contrastSlider->value() / 100.0);
    editor.setInWhite(ui->inWhiteSlider->value());
    editor.setInBlack(ui->inBlackSlider->value());
    editor.setGamma(ui->gammaSlider->value() / 100.0);
    updateRasterPreview(editor.renderFull());
    fullImageItem->setPixmap(QPixmap::fromImage(editor.rotatedImage()));
}

void ImageEditDialog::updateRasterPreview(const QImage &image)
{
    editedImage = image;
    const QPixmap pixmap = QPixmap::fromImage(image);
    const bool hadPixmap = !previewImageItem->pixmap().isNull();
    const QSize oldSize = previewImageItem->pixmap().size();
    previewImageItem->setPixmap(pixmap);
    // The view is refitted only when the size changes, as when 400 by 300 becomes 300 by 400. A
    // change of tone leaves the view as it is. The old size has to be read before setPixmap
    // replaces it.
    if (hadPixmap && oldSize != pixmap.size()) {
        if (previewImageItem->scene())
            scene->setSceneRect(previewImageItem->sceneBoundingRect());
        ui->graphicsView->fitInView(previewImageItem, Qt::KeepAspectRatio);
    }
    onImageTypeChanged();
}

void ImageEditDialog::onImageTypeChanged()
{
    clearScene();
    // A finished trace counts as running until its result is taken over: between the two,
    // Import would hand over the path of the previous request.
    const bool running = contourFuture.isRunning() || tracePending;
    switch (ui->typeComboBox->currentIndex()) {
    case 1:
        ui->graphicsView->setLoading(running);
        ui->importButton->setEnabled(!running);
        if (!running) {
            scene->addItem(fillPathItem);
            scene->addItem(contourPathItem);
        }
        break;
    case 2:
        ui->graphicsView->setLoading(running);
        ui->importButton->setEnabled(!running);
        if (!running)
            scene->addItem(contourPathItem);
        break;
    default:
        // The raster needs no path, so a pending trace does not hold up Import here.
        ui->graphicsView->setLoading(false);
        ui->importButton->setEnabled(true);
        scene->addItem(previewImageItem);
        break;
    }
}

// The guide works in the coordinates of the turned picture and in fractions; toRect rounds to
// whole pixels. showCropper loads the guide with the current turn and crop, so this belongs after
// a crop session.
void ImageEditDialog::cropRectChange()
{
    const QRect rect = cropGuide->rect().toRect();
    if (rect != editor.rotatedCropRect())
        editor.setCropRect(rect);
}

void ImageEditDialog::setEditMode(ImageEditDialog::ImageEditMode mode)
{
    // Set first, because updateGraphicsViewLayout and the handler of a finished trace both decide
    // by it.
    editMode = mode;
    clearScene();
    if (mode == CropMode) {
        showCropper();
        updateGraphicsViewLayout();
    } else if (mode == EditMode) {
        cropRectChange();
        updateRasterImage();
        updateVectorPathAsync();
        onImageTypeChanged();
        updateGraphicsViewLayout();
    }
}

void ImageEditDialog::onCropButtonPushed(bool value)
{
    if (value) {
        editMode = CropMode;
        clearScene();
        showCropper();
        updateGraphicsViewLayout();
    } else {
        editMode = EditMode;
        clearScene();
        cropRectChange();
        updateRasterImage();
        updateVectorPathAsync();
        onImageTypeChanged();
        // Comes last, as it takes its rectangle from the editedImage that was just rendered.
        updateGraphicsViewLayout();
    }
    // The type box and the rotate button both lead to onImageTypeChanged, which empties the scene
    // and would remove the cropper while it is in use.
    for (QWidget *control :
         {static_cast<QWidget *>(ui->typeComboBox), static_cast<QWidget *>(ui->lutSettingsFrame),
          static_cast<QWidget *>(ui->rotateButton), static_cast<QWidget *>(ui->buttonsFrame)})
        control->setEnabled(!value);
    ui->cropButton->setText(value ? tr("Done") : tr("Crop"));
}

void ImageEditDialog::onImportButtonPushed()
{
    accept();
}

void ImageEditDialog::onCancelButtonPushed()
{
    reject();
}

void ImageEditDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // fitInView scales to the viewport's current size, which is not settled while the constructor
    // runs.
    updateGraphicsViewLayout();
}

// Expects an emptied scene. The picture goes in first so that the outline and the mask are painted
// over it.
void ImageEditDialog::showCropper()
{
    scene->addItem(fullImageItem);
    cropGuide->setBaseAndCropRect(QRectF(editor.rotatedImage().rect()),
                                  QRectF(editor.rotatedCropRect()));
    cropGuide->addToScene(scene);
}

void ImageEditDialog::updateGraphicsViewLayout()
{
    QRectF rect;
    if (editMode == CropMode) {
        // Leaves 50 units on each side so that grips on the picture's edge stay in view: 400 by
        // 300 gives a scene of 500 by 400 starting at -50,-50.
        const int margin = int(5 * ImageCropGuideGrip::GripSize);
        rect = QRectF(editor.rotatedImage().rect()).adjusted(-margin, -margin, margin, margin);
    } else if (editMode == EditMode) {
        rect = editedImage.rect();
    } else {
        rect = sourceImage.rect();
    }
    scene->setSceneRect(rect);
    ui->graphicsView->fitInView(rect, Qt::KeepAspectRatio);
}

// Takes out whatever is shown, the guide's grips and mask included, so that a following addItem
// does not meet an item already in the scene.
void ImageEditDialog::clearScene()
{
    // Items are shown and hidden by moving them in and out of the scene; the dialog owns them.
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items)
        scene->removeItem(item);
}
