/*
 * Takes the user through a grid calibration in three steps: mark four corners on a captured
 * picture, find and adjust the grid points, then compare the corrected picture and save. The page
 * works on m_undistortData, taken from the camera's record in setup() and written back by
 * saveCorrectData(). Searching and previewing run on a worker thread through runAndWait(), whose
 * nested event loop keeps the window responsive. m_busy marks that time, and a setup() that comes
 * in meanwhile waits for applyPendingSetup(). The scenes own their items, so the page drops its
 * item pointers whenever it clears a scene.
 */
#include "gridundistortsettingwidget.h"

#include "calibanchorgraphicsitem.h"
#include "calibpage_p.h"
#include "calibrecord_p.h"
#include "ui_gridundistortsettingwidget.h"

#include <camera/gridcalibration.h>
#include <camera/webcamera.h>

#include <QEventLoop>
#include <QFutureWatcher>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

QSize toQSize(cv::Size size)
{
    return {size.width, size.height};
}

QPointF toQPointF(cv::Point2d point)
{
    return {point.x, point.y};
}

cv::Point2d toCvPoint(QPointF point)
{
    return {point.x(), point.y()};
}

// Where grid point (r, c) of the point matrices belongs in the crop image.
QPointF idealPlace(const UndistortData::Grid &grid, int r, int c)
{
    // Row and column 0 are a border around the real grid, so (1, 1) lies at (margin, margin) and
    // (1, 3) lies two scales to its right.
    return {double(grid.margin + grid.scale * (c - 1)), double(grid.margin + grid.scale * (r - 1))};
}

} // namespace

GridUndistortSettingWidget::GridUndistortSettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::GridUndistortSettingWidget)
    , m_cropScene(new QGraphicsScene(this))
    , m_gridScene(new QGraphicsScene(this))
    , m_previewScene(new QGraphicsScene(this))
    , m_workspace(std::make_unique<GridCalibration::Workspace>())
{
    m_ui->setupUi(this);
    m_ui->cropGraphicsView->setScene(m_cropScene);
    m_ui->gridGraphicsView->setScene(m_gridScene);
    // Both views show one scene, so a point moved in either of them moves in the other too.
    m_ui->zoomGraphicsView->setScene(m_gridScene);
    m_ui->previewGraphicsView->setScene(m_previewScene);
    m_ui->zoomGraphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->zoomGraphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_ui->saveButton, &QPushButton::clicked, this,
            &GridUndistortSettingWidget::saveCorrectData);
    connect(m_ui->nextStepButton, &QPushButton::clicked, this,
            &GridUndistortSettingWidget::nextStep);
    connect(m_ui->prevStepButton, &QPushButton::clicked, this,
            &GridUndistortSettingWidget::prevStep);
    connect(m_ui->captureButton, &QPushButton::clicked, this, &GridUndistortSettingWidget::capture);
    connect(m_ui->createButton, &QPushButton::clicked, this,
            [this] { emit createGridProjectRequest(createGridLinePaths()); });
    connect(m_ui->findGridButton, &QPushButton::clicked, this,
            &GridUndistortSettingWidget::gridPointsCalculate);
    // The black and white picture lies above the colour one; hiding it is enough to show the
    // colour.
    connect(m_ui->colorImageCheckBox, &QCheckBox::toggled, this, [this](bool colour) {
        if (m_bwImageItem)
            m_bwImageItem->setVisible(!colour);
    });
    connect(m_ui->heatmapCheckBox, &QCheckBox::toggled, this,
            &GridUndistortSettingWidget::updateHeatmap);
    connect(m_ui->heatmapModeComboBox, &QComboBox::currentIndexChanged, this,
            &GridUndistortSettingWidget::updateHeatmap);
    connect(m_ui->heatmapScaleSlider, &QSlider::valueChanged, this,
            &GridUndistortSettingWidget::updateHeatmap);
    connect(m_ui->previewCorrectCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_previewCorrectedImageItem)
            m_previewCorrectedImageItem->setVisible(on);
    });
    connect(m_ui->previewGridCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        for (QGraphicsItem *line : std::as_const(m_previewGridLines))
            line->setVisible(on);
    });
    connect(m_cropScene, &QGraphicsScene::changed, this,
            &GridUndistortSettingWidget::cropSceneChanged);
    setButtonsState();
}

GridUndistortSettingWidget::~GridUndistortSettingWidget()
{
    // Closing the dialog during a wait may delete the page from inside the wait's event loop;
    // the job still uses the workspace.
    m_job.waitForFinished();
    delete m_ui;
}

void GridUndistortSettingWidget::setup(WebCamera *camera, int cameraId)
{
    if (m_busy) {
        // A job is running and its caller still needs the present data, so the call is kept for
        // later. A second one replaces the first, and only the latest camera is set up.
        m_pendingSetup = [this, camera, cameraId] {
            setup(camera, cameraId);
        };
        return;
    }
    m_camera = camera;
    m_cameraId = cameraId;
    if (m_camera)
        m_undistortData = m_camera->correctData()->undistortData();
    // Back to the first step, because the grid and preview scenes are emptied below.
    m_ui->stepStackWidget->setCurrentIndex(0);
    setButtonsState();
    setupGridScene();
    setupPreviewScene();
}

UndistortData::Grid GridUndistortSettingWidget::createDefaultGridData(int cameraId)
{
    // The first two numbers are the columns and rows, and they match what createGridLinePaths()
    // draws for the same id. Change them together.
    switch (cameraId) {
    case 400:
        return {17, 13, 300, 150};
    case 500:
        return {21, 13, 300, 300};
    default:
        return {25, 17, 300, 150};
    }
}

void GridUndistortSettingWidget::setupGridScene()
{
    // Grid points of the data that was replaced would write into matrices of another shape.
    m_anchors.clear();
    m_targetAnchor = nullptr;
    m_colorImageItem = nullptr;
    m_bwImageItem = nullptr;
    m_gridScene->clear();
    m_undistortData.setGrid(createDefaultGridData(m_cameraId));
    m_ui->gridGraphicsView->setImageSize(toQSize(m_undistortData.cropSize()));
}

void GridUndistortSettingWidget::setupPreviewScene()
{
    // These point to items that clear() deletes. With m_previewImageItem at null, updatePreview()
    // also converts the uncorrected picture anew instead of using an old pixmap.
    m_previewGridLines.clear();
    m_previewImageItem = nullptr;
    m_previewCorrectedImageItem = nullptr;
    m_previewScene->clear();
    m_ui->previewGraphicsView->setImageSize(toQSize(m_undistortData.cropSize()));
}

void GridUndistortSettingWidget::setupCropScene()
{
    m_cropAnchors.clear();
    m_cropScene->clear();
    // Without a picture there is nothing to mark; anchors at the origin would become the grid
    // corners.
    if (m_image.isNull())
        return;
    m_ui->cropGraphicsView->setImageSize(m_image.size());
    m_cropScene->addPixmap(QPixmap::fromImage(m_image));
    m_undistortData.imageSize = cv::Size(m_image.width(), m_image.height());

    const double w = m_image.width();
    const double h = m_image.height();
    // The anchors start a third of the height in from every edge. A picture of 1920 by 1080 gives
    // 360, so they stand at (360, 360), (1560, 360), (1560, 720) and (360, 720).
    const double a = m_image.height() / 3;
    for (const QPointF at :
         {QPointF(a, a), QPointF(w - a, a), QPointF(w - a, h - a), QPointF(a, h - a)}) {
        auto *anchor = new CalibAnchorGraphicsItem;
        anchor->setSizeFromGridScale(120);
        m_cropScene->addItem(anchor);
        anchor->setPos(at);
        m_cropAnchors.append(anchor);
    }
    // Corners that were marked before take the place of these starting positions.
    if (AnchorQuad::isQuad(m_undistortData.gridQuad))
        for (int i = 0; i < 4; ++i)
            m_cropAnchors[i]->setPos(toQPointF(AnchorQuad::corner(m_undistortData.gridQuad, i)));
}

void GridUndistortSettingWidget::sortCropAnchors()
{
    CalibPage::sortCorners(m_cropAnchors);
}

void GridUndistortSettingWidget::cropSceneChanged()
{
    // A scene without a picture has no anchors; the corners marked earlier then stay as they are.
    if (m_cropAnchors.size() != 4)
        return;
    // Sorting changes only the order of the list. An anchor dragged past another thereby becomes a
    // different corner, and the quad keeps its clockwise order.
    sortCropAnchors();
    m_undistortData.setGridPoints(
            toCvPoint(m_cropAnchors[0]->pos()), toCvPoint(m_cropAnchors[1]->pos()),
            toCvPoint(m_cropAnchors[2]->pos()), toCvPoint(m_cropAnchors[3]->pos()));
}

bool GridUndistortSettingWidget::runAndWait(const std::function<void()> &job)
{
    // The nested loop handles any event, including one that deletes the page, and this pointer
    // turns null when that happens.
    const QPointer<GridUndistortSettingWidget> alive(this);
    m_busy = true;
    // Keeps the user from pressing the page's buttons during the wait. Calls from outside still
    // come through, which is why m_busy is needed as well.
    setEnabled(false);
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // Kept in a member so that the destructor can wait for the job.
    m_job = QtConcurrent::run(job);
    watcher.setFuture(m_job);
    // A quit() that comes before exec() has no effect, so the loop is entered only while the job
    // is still running.
    if (!watcher.isFinished())
        loop.exec();
    // The job holds references to the caller's local variables, so this must not return before the
    // job ends, even if the loop was left early.
    watcher.waitForFinished();
    // On false the page is gone, and the caller must return without touching a member.
    if (!alive)
        return false;
    setEnabled(true);
    // Cleared before the caller reaches applyPendingSetup(); otherwise the setup run there would
    // only be put off again.
    m_busy = false;
    return true;
}

void GridUndistortSettingWidget::gridPointsCalculate()
{
    if (m_image.isNull() || m_busy)
        return;
    // The scene reports anchor moves only after the current event; a Next pressed at once must
    // not search with the corners of before.
    cropSceneChanged();
    // Gives an odd number for every setting: 3 becomes 29.
    const int blockSize = m_ui->blockSizeSpinBox->value() * 10 - 1;
    const int c = m_ui->cValueSpinBox->value();

    // The job works on copies, so nothing the page shows or keeps is touched off the GUI thread.
    const QImage picture = m_image;
    const UndistortData data = m_undistortData;
    GridCalibration::PointSearch search;
    QImage colourShown;
    QImage maskShown;
    if (!runAndWait([&] {
            // The workspace is used on the worker thread without a lock. That works because m_busy
            // lets only one job run at a time.
            search = GridCalibration::findPoints(*m_workspace, picture, data, blockSize, c);
            colourShown = GridCalibration::screenPicture(search.colour);
            maskShown = GridCalibration::screenPicture(search.blackAndWhite);
        }))
        return;

    // Only here, back on the GUI thread, do the results enter the page's data. A search replaces
    // all points, including those moved by hand.
    m_undistortData.expectGrid = search.expectGrid;
    m_undistortData.actualGrid = search.actualGrid;
    m_undistortData.imageSize = cv::Size(picture.width(), picture.height());

    m_anchors.clear();
    m_targetAnchor = nullptr;
    m_gridScene->clear();
    // The job delivers QImages because a QPixmap belongs to the GUI thread.
    m_colorImageItem = m_gridScene->addPixmap(QPixmap::fromImage(std::move(colourShown)));
    m_bwImageItem = m_gridScene->addPixmap(QPixmap::fromImage(std::move(maskShown)));
    m_bwImageItem->setVisible(!m_ui->colorImageCheckBox->isChecked());

    const UndistortData::Grid grid = m_undistortData.grid;
    const cv::Mat &actual = m_undistortData.actualGrid;
    // The outermost rows and columns get no anchors: of 15 rows, 1 to 13 are shown.
    for (int r = 1; r < actual.rows - 1; ++r) {
        for (int c = 1; c < actual.cols - 1; ++c) {
            auto *anchor = new CalibAnchorGraphicsItem;
            anchor->setSizeFromGridScale(grid.scale);
            anchor->setZValue(2);
            m_gridScene->addItem(anchor);
            anchor->setPos(toQPointF(actual.at<cv::Point2d>(r, c)));

            const QPointF ideal = idealPlace(grid, r, c);
            // The cell is centred on the ideal place, not on the found point: with a scale of 150
            // it reaches 75 to each side. It stays put while the anchor moves, and only its colour
            // changes.
            auto *cell = m_gridScene->addRect(QRectF(ideal.x() - grid.scale / 2.0,
                                                     ideal.y() - grid.scale / 2.0, grid.scale,
                                                     grid.scale),
                                              Qt::NoPen);
            // Above the pictures at 0 and below the anchors at 2.
            cell->setZValue(1);
            cell->setVisible(false);
            m_anchors.append({r, c, anchor, cell});

            connect(anchor, &CalibAnchorGraphicsItem::onMousePressed, this, [this, anchor] {
                // The zoom view shows the same anchors. A press there must not aim the zoom at
                // another point while the user is adjusting one.
                if (m_ui->gridGraphicsView->hasFocus())
                    setTargetAnchor(anchor);
            });
            // Connected after setPos(), so placing the anchor does not run this write-back.
            connect(anchor, &CalibAnchorGraphicsItem::positionUpdated, this,
                    [this, r, c](QPointF position) {
                        cv::Mat &points = m_undistortData.actualGrid;
                        // at() does not check its arguments in release builds, so the type and the
                        // shape are checked before writing.
                        if (points.type() != CV_64FC2 || r >= points.rows || c >= points.cols)
                            return;
                        points.at<cv::Point2d>(r, c) = toCvPoint(position);
                        updateHeatmap();
                    });
        }
    }
    updateHeatmap();
    // Must be the last step, as the setup it may run clears the anchors that were just built.
    applyPendingSetup();
}

void GridUndistortSettingWidget::applyPendingSetup()
{
    // The member is emptied before the stored call runs, so a setup put off during that call is
    // not wiped out afterwards.
    if (m_pendingSetup)
        std::exchange(m_pendingSetup, {})();
}

void GridUndistortSettingWidget::setTargetAnchor(CalibAnchorGraphicsItem *anchor)
{
    m_targetAnchor = anchor;
    updateZoomTargetView();
}

void GridUndistortSettingWidget::updateZoomTargetView()
{
    if (m_targetAnchor)
        m_ui->zoomGraphicsView->fitInView(m_targetAnchor->sceneBoundingRect(),
                                          Qt::IgnoreAspectRatio);
}

void GridUndistortSettingWidget::updateHeatmap()
{
    if (m_anchors.isEmpty())
        return;
    const bool on = m_ui->heatmapCheckBox->isChecked();
    const double strength = m_ui->heatmapScaleSlider->value();
    const int mode = m_ui->heatmapModeComboBox->currentIndex();
    m_ui->heatmapPropFrame->setEnabled(on);
    const UndistortData::Grid grid = m_undistortData.grid;
    for (const AnchorInfo &info : std::as_const(m_anchors)) {
        info.cell->setVisible(on);
        if (!on)
            continue;
        const QPointF d = info.anchor->pos() - idealPlace(grid, info.row, info.col);
        // The slider sets the distance at which the colour reaches its end. At 20, an offset of
        // (6, 8) is 10 long and gives 0.5; anything from 20 up gives 1.
        const double h = std::min(1.0, std::hypot(d.x(), d.y()) / strength);
        QColor colour;
        if (mode == 1) {
            // The direction of the offset becomes the hue: straight right gives 180, straight left
            // 360, which the remainder turns into 0 because a hue ends at 359. The length sets the
            // saturation, so a point in its place stays white.
            const int hue = int((std::atan2(d.y(), d.x()) + M_PI) / (2 * M_PI) * 360) % 360;
            colour = QColor::fromHsv(hue, int(h * 255), 255, 200);
        } else {
            // Runs from blue at 240 for no offset down to red at 0; an offset of half the slider's
            // value gives 120, green.
            colour = QColor::fromHsv(int((1 - h) * 240), 255, 255, 160);
        }
        info.cell->setBrush(colour);
    }
}

void GridUndistortSettingWidget::updatePreview()
{
    if (m_image.isNull() || m_busy)
        return;
    const QImage picture = m_image;
    const UndistortData data = m_undistortData;
    // The uncorrected picture stays when only grid points moved: its pixmap is shown again.
    const QPixmap shownUncorrected = m_previewImageItem ? m_previewImageItem->pixmap() : QPixmap();
    const qint64 shownKey = m_previewUncorrectedKey;
    GridCalibration::Preview preview;
    QImage uncorrectedShown;
    QImage correctedShown;
    if (!runAndWait([&] {
            preview = GridCalibration::preview(*m_workspace, picture, data);
            // Equal cache keys mean the same image data, so the pixmap on screen still fits and
            // the conversion is skipped.
            if (shownUncorrected.isNull() || preview.uncorrected.cacheKey() != shownKey)
                uncorrectedShown = GridCalibration::screenPicture(preview.uncorrected);
            // When both results are the same image, one conversion serves for the two.
            if (preview.corrected.cacheKey() != preview.uncorrected.cacheKey())
                correctedShown = GridCalibration::screenPicture(preview.corrected);
        }))
        return;
    // A null result here, although there is an uncorrected picture, means that the job skipped the
    // conversion. The pixmap was copied before the wait, so it outlives the scene item cleared
    // below.
    const QPixmap uncorrected = uncorrectedShown.isNull() && !preview.uncorrected.isNull()
                                        ? shownUncorrected
                                        : QPixmap::fromImage(std::move(uncorrectedShown));
    const QPixmap corrected = preview.corrected.cacheKey() == preview.uncorrected.cacheKey()
                                      ? uncorrected
                                      : QPixmap::fromImage(std::move(correctedShown));
    m_previewUncorrectedKey = preview.uncorrected.cacheKey();

    m_previewGridLines.clear();
    m_previewScene->clear();
    m_previewImageItem = m_previewScene->addPixmap(uncorrected);
    // Added second and so drawn on top; the check box hides it to show the uncorrected picture
    // below.
    m_previewCorrectedImageItem = m_previewScene->addPixmap(corrected);
    m_ui->previewGraphicsView->setImageSize(toQSize(m_undistortData.cropSize()));
    addGrids();
    applyPendingSetup();
}

void GridUndistortSettingWidget::addGrids()
{
    QPen pen(QColor(255, 0, 0, 100));
    pen.setWidth(5);
    m_previewGridLines.clear();
    const UndistortData::Grid grid = m_undistortData.grid;
    const cv::Size crop = m_undistortData.cropSize();
    for (int i = 0; i < grid.col; ++i) {
        // Line i lies where idealPlace() puts column i + 1, so a well corrected grid falls on
        // these lines.
        const double x = grid.margin + i * grid.scale;
        m_previewGridLines.append(m_previewScene->addLine(x, 0, x, crop.height, pen));
    }
    for (int i = 0; i < grid.row; ++i) {
        const double y = grid.margin + i * grid.scale;
        m_previewGridLines.append(m_previewScene->addLine(0, y, crop.width, y, pen));
    }
}

void GridUndistortSettingWidget::setButtonsState()
{
    // Step 0 marks the corners, 1 adjusts the points and 2 shows the preview. Next stays off until
    // there is a picture, which the later steps need.
    const int step = m_ui->stepStackWidget->currentIndex();
    m_ui->captureButton->setVisible(step == 0);
    m_ui->prevStepButton->setVisible(step != 0);
    m_ui->nextStepButton->setVisible(step != 2);
    m_ui->saveButton->setVisible(step == 2);
    m_ui->nextStepButton->setEnabled(!m_image.isNull());
}

void GridUndistortSettingWidget::nextStep()
{
    const int step = m_ui->stepStackWidget->currentIndex();
    if (step >= 2)
        return;
    m_ui->stepStackWidget->setCurrentIndex(step + 1);
    setButtonsState();
    // step still holds the page that was left. Only leaving the first page starts a search; going
    // from 1 to 2 keeps the points adjusted by hand and just builds the preview.
    if (step == 0)
        gridPointsCalculate();
    if (step + 1 == 2)
        updatePreview();
}

void GridUndistortSettingWidget::prevStep()
{
    m_ui->stepStackWidget->setCurrentIndex(std::max(0, m_ui->stepStackWidget->currentIndex() - 1));
    setButtonsState();
}

void GridUndistortSettingWidget::capture()
{
    if (!m_camera)
        return;
    CalibPage::captureOnce(m_camera, this, [this](QImage image) {
        // A null picture is stored too: setupCropScene() then empties the scene, and
        // setButtonsState() turns Next off.
        m_image = image;
        setupCropScene();
        setButtonsState();
        if (image.isNull())
            QMessageBox::warning(this, tr("Camera Not Found"),
                                 tr("Please ensure that the camera is correctly recognized."));
    });
}

void GridUndistortSettingWidget::saveCorrectData()
{
    if (!m_camera)
        return;
    // Corners moved since the last scene report still count.
    cropSceneChanged();
    UndistortData &record = m_camera->correctData()->undistortData();
    // The stored members as the file holds them, to go back to when it cannot be written.
    const UndistortData::Grid grid = record.grid;
    // Cloned because setGridPoints() may write into the same matrix. The two point matrices are
    // replaced whole below, so a plain copy of those keeps the old values.
    const cv::Mat quad = record.gridQuad.clone();
    const cv::Mat expectGrid = record.expectGrid;
    const cv::Mat actualGrid = record.actualGrid;
    const cv::Size imageSize = record.imageSize;

    record.setGrid(m_undistortData.grid);
    const AnchorQuad &points = m_undistortData.gridQuad;
    record.setGridPoints(AnchorQuad::corner(points, 0), AnchorQuad::corner(points, 1),
                         AnchorQuad::corner(points, 2), AnchorQuad::corner(points, 3));
    // Assigning a cv::Mat shares its data. Without the clones, an anchor moved after saving would
    // change the camera's record as well.
    record.expectGrid = m_undistortData.expectGrid.clone();
    record.actualGrid = m_undistortData.actualGrid.clone();
    record.imageSize = m_undistortData.imageSize;

    if (!m_camera->saveCameraParameter(QString())) {
        // The camera goes on with the calibration of the file; the page keeps its points, to
        // be saved again.
        record.grid = grid;
        record.gridQuad = quad;
        record.expectGrid = expectGrid;
        record.actualGrid = actualGrid;
        record.imageSize = imageSize;
        CalibRecord::tellSaveFailed(this, tr("Saving failed."), *m_camera->correctData());
        return;
    }
    // The camera's pictures must follow the saved points from the next capture on, so its
    // maps are built again now rather than kept from the points of before.
    record.calcFullSizeMapGrid(true);
    QMessageBox::information(this, QStringLiteral("Success"), tr("Saved successfully."));
}

QList<QPainterPath> GridUndistortSettingWidget::createGridLinePaths() const
{
    // Width and height are the pitch times one less than the number of lines: 24 * 25 is 600 and
    // 16 * 25 is 400. Change them together, or the circles miss the outer crossings.
    int columns = 25;
    int rows = 17;
    double pitch = 25;
    double width = 600;
    double height = 400;
    if (m_cameraId == 400) {
        columns = 17;
        rows = 13;
        width = 400;
        height = 300;
    } else if (m_cameraId == 500) {
        columns = 21;
        rows = 13;
        pitch = 50;
        width = 1000;
        height = 600;
    }
    QPainterPath vertical;
    for (int i = 0; i < columns; ++i) {
        // The lines run 5 past the outer crossings at both ends. With a height of 300, the rows
        // lie from 25 to 325 and each vertical line goes from 20 to 330.
        vertical.moveTo(25 + i * pitch, 20);
        vertical.lineTo(25 + i * pitch, height + 30);
    }
    QPainterPath horizontal;
    for (int j = 0; j < rows; ++j) {
        horizontal.moveTo(20, 25 + j * pitch);
        horizontal.lineTo(width + 30, 25 + j * pitch);
    }
    QPainterPath circles;
    // Marks the four outer crossings of the grid, clockwise from the top left.
    for (const QPointF centre : {QPointF(25, 25), QPointF(width + 25, 25),
                                 QPointF(width + 25, height + 25), QPointF(25, height + 25)})
        circles.addEllipse(centre, 5, 5);
    return {vertical, horizontal, circles};
}
