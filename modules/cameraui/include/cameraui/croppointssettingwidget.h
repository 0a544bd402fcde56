#pragma once

#include <camera/cameracorrectdata.h>

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <array>
#include <vector>

class CalibAnchorGraphicsItem;
class QGraphicsScene;
class QStringListModel;
class WebCamera;
namespace Ui {
class CropPointsSettingWidget;
}

// The crop-position wizard of the camera settings: the list of named crop corrections, the
// choice of the active one, and the making of one (name and height, engrave four targets,
// capture, drag four markers onto them). It edits the camera record's list in place; Cancel
// goes back to the parameter file, or to the list as it was when the edit began when there is
// no file to go back to. A rename, a deletion or a choice of the correction in use that cannot
// be saved is taken back and the user is told why, so that the list stays what the file holds.
class CropPointsSettingWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr double ImageScale = 10.0; // pixels per millimetre of the cropped picture

    explicit CropPointsSettingWidget(QWidget *parent = nullptr);
    ~CropPointsSettingWidget() override;

    // The camera is not the page's. Shows the list and the choice of the active correction.
    void setup(WebCamera *camera, int cameraId);

    void setEditMode(CameraCropData &entry);
    void resetEditMode();
    void updateComboBox();
    void updateListView();
    QList<QPainterPath> createCropPointPaths() const;

    const QList<CalibAnchorGraphicsItem *> &cropAnchors() const { return m_anchors; }
    QImage croppedImage() const { return m_croppedImage; }
    const CameraCropData *editedEntry() const { return m_editing; }

signals:
    void createCropProjectRequest(QList<QPainterPath> paths);

private:
    void updateListButtonState();
    void setImage(QImage picture);
    void resetImage();
    void setupCropScene(bool withAnchors);
    void sortCropAnchors();
    // False when the file was not written; the user has been told why.
    bool saveCropPoints();
    void capture();
    void addEntry();
    void deleteEntry();
    void cancelEdit();
    void listDataChanged(int first, int last);

    Ui::CropPointsSettingWidget *m_ui;
    WebCamera *m_camera = nullptr;
    int m_cameraId = 0;
    CameraCorrectData *m_correctData = nullptr;
    double m_workWidth = -1;
    double m_workHeight = -1;
    QImage m_croppedImage;
    QGraphicsScene *m_scene;
    QList<CalibAnchorGraphicsItem *> m_anchors;
    std::array<QPointF, 4> m_expected{};
    CameraCropData *m_editing = nullptr;
    QStringListModel *m_model;
    // The list and active index as they were when the edit began, for a Cancel without a file.
    std::vector<CameraCropData> m_listBeforeEdit;
    int m_activeBeforeEdit = 0;
    // Set while names refused by the file are put back into the list.
    bool m_restoringTitles = false;
};
