#pragma once

#include <camera/undistortdata.h>

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>

class CalibAnchorGraphicsItem;
class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class WebCamera;
namespace Ui {
class GridUndistortSettingWidget;
}
namespace GridCalibration {
class Workspace;
}

// The grid undistortion wizard of the camera settings: capture the engraved grid and mark its
// corners, find and correct its crossings, preview the corrected picture and save. It works on
// its own copy of the camera's grid record and writes it back on Save, so leaving without Save
// changes nothing of the camera's.
class GridUndistortSettingWidget : public QWidget
{
    Q_OBJECT
public:
    // One grid point shown on step 2: where it sits in the point matrices, its marker and the
    // cell of the heat map under its ideal place.
    struct AnchorInfo
    {
        int row = 0;
        int col = 0;
        CalibAnchorGraphicsItem *anchor = nullptr;
        QGraphicsRectItem *cell = nullptr;
    };

    explicit GridUndistortSettingWidget(QWidget *parent = nullptr);
    ~GridUndistortSettingWidget() override;

    // The camera is not the page's. Takes a copy of the camera's grid record and shows the
    // first step; the captured picture stays. A call that comes while a computation runs takes
    // effect when it has ended, so that the job's result never lands in data that replaced it.
    void setup(WebCamera *camera, int cameraId);

    void saveCorrectData();
    QList<QPainterPath> createGridLinePaths() const;
    static UndistortData::Grid createDefaultGridData(int cameraId);

    const UndistortData &workingData() const { return m_undistortData; }
    QImage capturedImage() const { return m_image; }
    const QList<CalibAnchorGraphicsItem *> &cropAnchors() const { return m_cropAnchors; }
    const QList<AnchorInfo> &anchors() const { return m_anchors; }
    const QList<QGraphicsItem *> &previewGridLines() const { return m_previewGridLines; }
    QGraphicsPixmapItem *colorImageItem() const { return m_colorImageItem; }
    QGraphicsPixmapItem *blackAndWhiteImageItem() const { return m_bwImageItem; }
    QGraphicsPixmapItem *previewImageItem() const { return m_previewImageItem; }
    QGraphicsPixmapItem *previewCorrectedImageItem() const { return m_previewCorrectedImageItem; }
    CalibAnchorGraphicsItem *targetAnchor() const { return m_targetAnchor; }

signals:
    void createGridProjectRequest(QList<QPainterPath> paths);

private:
    void setupGridScene();
    void setupCropScene();
    void setupPreviewScene();
    void sortCropAnchors();
    void cropSceneChanged();
    void gridPointsCalculate();
    void updateHeatmap();
    void updatePreview();
    void addGrids();
    void setButtonsState();
    void prevStep();
    void nextStep();
    void capture();
    void setTargetAnchor(CalibAnchorGraphicsItem *anchor);
    void updateZoomTargetView();
    // Runs the job on the global thread pool and returns when it has ended, the page disabled
    // meanwhile; events keep flowing, so the window still paints. False when the page was
    // deleted meanwhile (its dialog closed): the caller must not touch it then.
    bool runAndWait(const std::function<void()> &job);
    void applyPendingSetup();

    Ui::GridUndistortSettingWidget *m_ui;
    WebCamera *m_camera = nullptr;
    int m_cameraId = 0;
    UndistortData m_undistortData;
    QImage m_image;

    QGraphicsScene *m_cropScene;
    QList<CalibAnchorGraphicsItem *> m_cropAnchors;

    QGraphicsScene *m_gridScene;
    QGraphicsPixmapItem *m_colorImageItem = nullptr;
    QGraphicsPixmapItem *m_bwImageItem = nullptr;
    CalibAnchorGraphicsItem *m_targetAnchor = nullptr;
    QList<AnchorInfo> m_anchors;

    QGraphicsScene *m_previewScene;
    QGraphicsPixmapItem *m_previewImageItem = nullptr;
    QGraphicsPixmapItem *m_previewCorrectedImageItem = nullptr;
    // The picture the preview's uncorrected pixmap shows: kept while a moved point leaves it.
    qint64 m_previewUncorrectedKey = 0;
    QList<QGraphicsItem *> m_previewGridLines;

    // Kept from one computation to the next, so that repeated searches and previews reuse
    // their picture-sized memory; only the job running at the time uses it.
    std::unique_ptr<GridCalibration::Workspace> m_workspace;
    QFuture<void> m_job;
    bool m_busy = false;
    // A setup that arrived while a job ran; applied when it has ended.
    std::function<void()> m_pendingSetup;
};
