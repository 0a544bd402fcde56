/*
 * Lets the user add, rename, delete, choose and measure the named crop corrections in a camera's
 * calibration record. setup() binds the camera and works out where the four corners are expected;
 * an edit then goes from setEditMode() through capture() and setImage() to saveCropPoints(), which
 * reads the corners back from the anchors in the scene. m_editing points straight into the
 * record's list, so typing changes the record at once, while the file changes only through
 * saveCameraParameter(). When a save fails, renaming, deleting and choosing put the record back,
 * whereas an open edit stays open until it is saved or cancelled.
 */
#include "croppointssettingwidget.h"

#include "calibanchorgraphicsitem.h"
#include "calibpage_p.h"
#include "calibrecord_p.h"
#include "ui_croppointssettingwidget.h"

#include <camera/imageprocess.h>
#include <camera/webcamera.h>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStringListModel>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QPointF toQPointF(cv::Point2d point)
{
    return {point.x, point.y};
}

cv::Point2d toCvPoint(QPointF point)
{
    return {point.x(), point.y()};
}

} // namespace

CropPointsSettingWidget::CropPointsSettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::CropPointsSettingWidget)
    , m_scene(new QGraphicsScene(this))
    , m_model(new QStringListModel(this))
{
    m_ui->setupUi(this);
    m_ui->graphicsView->setScene(m_scene);
    m_ui->listView->setModel(m_model);
    // Names typed in the list get the same byte bound as the name field. The view does not own its
    // delegate, so it is made the parent to have it deleted.
    m_ui->listView->setItemDelegate(new CropTitleDelegate(m_ui->listView));
    CalibRecord::limitTitleField(m_ui->nameLineEdit);
    m_ui->saveCropButton->setEnabled(false);

    // setStringList() resets the model without this signal, so refilling the list does not count
    // as renaming. An edit in the view does, and so does setData().
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last) {
                listDataChanged(first.row(), last.row());
            });
    connect(m_ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CropPointsSettingWidget::updateListButtonState);
    connect(m_ui->addDataButton, &QPushButton::clicked, this, &CropPointsSettingWidget::addEntry);
    connect(m_ui->editDataButton, &QPushButton::clicked, this, [this] {
        const int row = m_ui->listView->currentIndex().row();
        if (!m_correctData || !m_ui->listView->selectionModel()->hasSelection() || row < 0
            || row >= int(m_correctData->cropDataList().size()))
            return;
        // Both are kept before setEditMode(), which already writes the expected corners into the
        // entry. cancelEdit() falls back on them.
        m_listBeforeEdit = m_correctData->cropDataList();
        m_activeBeforeEdit = m_correctData->cropDataActiveIndex();
        setEditMode(m_correctData->cropDataList()[size_t(row)]);
    });
    connect(m_ui->deleteDataButton, &QPushButton::clicked, this,
            &CropPointsSettingWidget::deleteEntry);
    // updateComboBox() blocks this signal while it refills the box, so a refill does not write the
    // file.
    connect(m_ui->comboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_correctData || !m_camera)
            return;
        const int before = m_correctData->cropDataActiveIndex();
        m_correctData->setCropDataActiveIndex(index);
        if (m_camera->saveCameraParameter(QString()))
            return;
        // The correction in use stays the one the file names.
        m_correctData->setCropDataActiveIndex(before);
        updateComboBox();
        CalibRecord::tellSaveFailed(this, tr("The correction in use could not be changed."),
                                    *m_correctData);
    });
    // Each change of the text goes into the entry being edited, but reaches the file only with the
    // next save.
    connect(m_ui->nameLineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_editing)
            m_editing->title = text.toStdString();
    });
    connect(m_ui->heightSpinBox, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_editing)
            m_editing->height = value;
    });
    connect(m_ui->nextButton, &QPushButton::clicked, this, [this] {
        m_ui->stackedWidget->setCurrentIndex(std::min(m_ui->stackedWidget->currentIndex() + 1,
                                                      m_ui->stackedWidget->count() - 1));
    });
    connect(m_ui->prevButton, &QPushButton::clicked, this, [this] {
        m_ui->stackedWidget->setCurrentIndex(std::max(m_ui->stackedWidget->currentIndex() - 1, 0));
    });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &CropPointsSettingWidget::cancelEdit);
    connect(m_ui->captureButton, &QPushButton::clicked, this, &CropPointsSettingWidget::capture);
    connect(m_ui->createButton, &QPushButton::clicked, this,
            [this] { emit createCropProjectRequest(createCropPointPaths()); });
    connect(m_ui->saveCropButton, &QPushButton::clicked, this, [this] {
        // After a failed save the edit stays open, to be saved again or cancelled, which goes
        // back to the file.
        if (saveCropPoints())
            resetEditMode();
    });
}

CropPointsSettingWidget::~CropPointsSettingWidget()
{
    // An editor still open in the list hands its text over while the children go.
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_ui->listView->selectionModel(), nullptr, this, nullptr);
    // This frees only the struct of pointers; the widgets are children of the page and go with it
    // afterwards.
    delete m_ui;
}

void CropPointsSettingWidget::setup(WebCamera *camera, int cameraId)
{
    if (cameraId == 400) {
        m_workWidth = 450;
        m_workHeight = 350;
    } else if (cameraId == 500) {
        m_workWidth = 1050;
        m_workHeight = 650;
    } else {
        m_workWidth = 650;
        m_workHeight = 450;
    }
    const double right = m_workWidth - 25;
    const double bottom = m_workHeight - 25;
    // The corners lie 25 in from each edge, clockwise from the top left. For id 400 they are (25,
    // 25), (425, 25), (425, 325) and (25, 325). sortCorners() gives the anchors the same order, so
    // equal indexes mean the same corner.
    m_expected = {QPointF(25, 25), QPointF(right, 25), QPointF(right, bottom), QPointF(25, bottom)};
    m_camera = camera;
    m_cameraId = cameraId;
    m_correctData = camera ? camera->correctData() : nullptr;
    // Also drops m_editing, which may still point into the list of the camera set before.
    resetEditMode();
}

void CropPointsSettingWidget::setEditMode(CameraCropData &entry)
{
    m_ui->stackedWidget->setCurrentIndex(1);
    // The address of a vector element is kept, so the list must not grow, shrink or be replaced
    // until resetEditMode() clears it.
    m_editing = &entry;
    {
        // Showing the entry must not write it back rounded to the spin box's decimals.
        const QSignalBlocker nameBlocker(m_ui->nameLineEdit);
        const QSignalBlocker heightBlocker(m_ui->heightSpinBox);
        m_ui->nameLineEdit->setText(QString::fromStdString(entry.title));
        m_ui->heightSpinBox->setValue(entry.height);
    }
    entry.expect.setPoints(toCvPoint(m_expected[0]), toCvPoint(m_expected[1]),
                           toCvPoint(m_expected[2]), toCvPoint(m_expected[3]));
    // Stays off for as long as m_editing points into the list; resetEditMode() turns it on again.
    m_ui->listFrame->setEnabled(false);
}

void CropPointsSettingWidget::resetEditMode()
{
    // Cleared before anything else, since cancelEdit() may just have replaced the list this
    // pointed into.
    m_editing = nullptr;
    m_ui->stackedWidget->setCurrentIndex(0);
    updateListView();
    resetImage();
    m_ui->listFrame->setEnabled(true);
}

void CropPointsSettingWidget::updateComboBox()
{
    if (!m_correctData)
        return;
    // Clearing and filling the box changes its index. Unblocked, that would set another active
    // correction and save it.
    const QSignalBlocker blocker(m_ui->comboBox);
    m_ui->comboBox->clear();
    for (const CameraCropData &crop : m_correctData->cropDataList())
        m_ui->comboBox->addItem(QString::fromStdString(crop.title));
    m_ui->comboBox->setCurrentIndex(m_correctData->cropDataActiveIndex());
}

void CropPointsSettingWidget::updateListView()
{
    if (!m_correctData)
        return;
    updateComboBox();
    QStringList titles;
    for (const CameraCropData &crop : m_correctData->cropDataList())
        titles.append(QString::fromStdString(crop.title));
    m_model->setStringList(titles);
    // The model reset clears the selection without a selectionChanged signal, so the buttons are
    // brought up to date by hand.
    updateListButtonState();
}

void CropPointsSettingWidget::updateListButtonState()
{
    const bool selected = m_ui->listView->selectionModel()->hasSelection();
    m_ui->editDataButton->setEnabled(selected);
    m_ui->deleteDataButton->setEnabled(selected);
}

void CropPointsSettingWidget::listDataChanged(int first, int last)
{
    // The setData() calls that put names back come in here again; m_restoringTitles stops them
    // from starting another save.
    if (!m_correctData || !m_camera || m_restoringTitles)
        return;
    std::vector<CameraCropData> &list = m_correctData->cropDataList();
    const QStringList titles = m_model->stringList();
    const int from = std::max(first, 0);
    // Record and model are both checked for length: with three entries, a last row of 3 becomes 2.
    // If nothing is left, the loops do not run.
    const int to = std::min({last, int(list.size()) - 1, int(titles.size()) - 1});
    std::vector<std::string> before;
    for (int row = from; row <= to; ++row) {
        before.push_back(list[size_t(row)].title);
        list[size_t(row)].title = titles[row].toStdString();
    }
    if (!m_camera->saveCameraParameter(QString())) {
        // The names stay those of the file, in the record and in the list.
        m_restoringTitles = true;
        for (int row = from; row <= to; ++row) {
            // The old titles were gathered starting at row from, so with from at 2, row 3 finds
            // its title in before[1].
            list[size_t(row)].title = std::move(before[size_t(row - from)]);
            m_model->setData(m_model->index(row), QString::fromStdString(list[size_t(row)].title));
        }
        m_restoringTitles = false;
        // Told once the list's editor has closed, whose text this change brought.
        const CameraCorrectData::SaveStatus status = m_correctData->lastSaveStatus();
        // The status is passed by value because another save could change the record's status
        // before the queued call runs. With the page as context, the call is dropped if the page
        // is deleted first.
        QMetaObject::invokeMethod(
                this,
                [this, status] {
                    QMessageBox box(QMessageBox::Warning, QStringLiteral("Failed"),
                                    tr("The correction could not be renamed."), QMessageBox::Ok,
                                    this);
                    box.setInformativeText(CalibRecord::saveFailureReason(status));
                    box.exec();
                },
                Qt::QueuedConnection);
    }
    // Runs after a good save and after a restore alike, so the box shows the names that the record
    // now holds.
    updateComboBox();
}

void CropPointsSettingWidget::addEntry()
{
    if (!m_correctData)
        return;
    std::vector<CameraCropData> &list = m_correctData->cropDataList();
    // Refused before anything changes where the file could not take one more under the
    // longest name.
    if (!m_correctData->canAddCrop()) {
        // The count is looked at first; below the limit, the refusal can only be put down to the
        // room in the file.
        const QString text
                = list.size() >= size_t(CameraCorrectData::MaxCropCount)
                          ? tr("A calibration holds at most %1 corrections. Delete one to add "
                               "another.")
                                    .arg(CameraCorrectData::MaxCropCount)
                          : tr("The calibration file has no room for another correction. Delete "
                               "one to add another.");
        QMessageBox::warning(this, QStringLiteral("Failed"), text);
        return;
    }
    // Taken before the new entry goes in, so that cancelling can remove it again. The entry is not
    // saved here; that waits for saveCropPoints().
    m_listBeforeEdit = list;
    m_activeBeforeEdit = m_correctData->cropDataActiveIndex();
    CameraCropData entry;
    entry.title = "Unnamed";
    entry.height = 0;
    list.push_back(std::move(entry));
    updateListView();
    // updateListView() has cleared the selection, so the new last row is made the current one.
    m_ui->listView->setCurrentIndex(m_model->index(m_model->rowCount() - 1));
    // The reference is taken only after push_back(), which may move the whole vector to new
    // memory.
    setEditMode(list.back());
}

void CropPointsSettingWidget::deleteEntry()
{
    if (!m_correctData || !m_camera || !m_ui->listView->selectionModel()->hasSelection())
        return;
    const int row = m_ui->listView->currentIndex().row();
    std::vector<CameraCropData> &list = m_correctData->cropDataList();
    if (row < 0 || row >= int(list.size()))
        return;
    QMessageBox question(QMessageBox::Question, QString(),
                         QStringLiteral("Are you sure you want to delete this? This action cannot "
                                        "be undone."),
                         QMessageBox::Yes | QMessageBox::No, this);
    if (question.exec() != QMessageBox::Yes)
        return;
    // The entry in use stays the one in use; only its place in the list moves.
    const int active = m_correctData->cropDataActiveIndex();
    // Moved out rather than dropped, so that a failed save can put the entry back with its points.
    CameraCropData removed = std::move(list[size_t(row)]);
    list.erase(list.begin() + row);
    // With entry 2 in use, deleting row 0 makes its index 1, while deleting row 3 leaves it at 2.
    if (row < active)
        m_correctData->setCropDataActiveIndex(active - 1);
    const bool saved = m_camera->saveCameraParameter(QString());
    if (!saved) {
        // The entry comes back where it was, as the file still holds it.
        list.insert(list.begin() + row, std::move(removed));
        // Set only after the entry is back in the list, because the old index counts that entry
        // too.
        m_correctData->setCropDataActiveIndex(active);
    }
    updateListView();
    if (!saved)
        CalibRecord::tellSaveFailed(this, tr("The correction could not be deleted."),
                                    *m_correctData);
}

void CropPointsSettingWidget::cancelEdit()
{
    // Without a parameter file to go back to, the list goes back to what it was when the edit
    // began, which also takes back an entry just added.
    if (m_camera && !m_camera->loadCameraParameter(QString()) && m_correctData) {
        m_correctData->cropDataList() = m_listBeforeEdit;
        m_correctData->setCropDataActiveIndex(m_activeBeforeEdit);
    }
    // Comes last because it fills the list and the box from the record that was just put back.
    resetEditMode();
}

void CropPointsSettingWidget::capture()
{
    if (!m_camera)
        return;
    // The page is the connection's context, so a picture that arrives after the page is deleted is
    // not handed to it.
    CalibPage::captureOnce(m_camera, this, [this](QImage image) {
        // No picture is no failure of the markers: the camera itself is missing.
        if (image.isNull()) {
            resetImage();
            QMessageBox::warning(this, tr("Camera Not Found"),
                                 tr("Please ensure that the camera is correctly recognized."));
            return;
        }
        setImage(image);
    });
}

void CropPointsSettingWidget::setImage(QImage picture)
{
    if (!m_correctData)
        return;
    // Save stays off until anchors are shown, also while the warning below is open.
    m_ui->saveCropButton->setEnabled(false);
    bool ok = false;
    // A default CameraCropData goes in, so neither the correction in use nor the one being edited
    // is passed on; of the entry, only the height is. The call sets ok, which decides whether
    // anchors are shown.
    m_croppedImage = ImageProcess::undistortAndCropByMarkersWebCam(
            picture, m_cameraId, m_correctData->undistortData(), CameraCropData(), ImageScale,
            m_editing ? m_editing->height : 0.0, ok);
    setupCropScene(ok);
    // The working area is in millimetres and the scene in pixels, with ImageScale pixels to the
    // millimetre: an area 650 wide is shown 650 * ImageScale wide.
    const QSize size(qRound(qRound(m_workWidth) * ImageScale),
                     qRound(qRound(m_workHeight) * ImageScale));
    m_ui->graphicsView->setImageSize(size);
    if (!ok)
        QMessageBox::warning(this, QString(), tr("Marker detection failed. Please capture again."));
    m_ui->saveCropButton->setEnabled(ok && m_anchors.size() == 4);
}

void CropPointsSettingWidget::resetImage()
{
    // The scene owns the anchors and clear() deletes them, so the pointers to them must go as
    // well.
    m_anchors.clear();
    m_scene->clear();
    m_ui->saveCropButton->setEnabled(false);
}

void CropPointsSettingWidget::setupCropScene(bool withAnchors)
{
    m_anchors.clear();
    m_scene->clear();
    m_scene->addPixmap(QPixmap::fromImage(m_croppedImage));
    if (!withAnchors)
        return;
    // An entry that was measured before opens with its stored corners. Otherwise the anchors start
    // at the expected ones, for the user to move from there.
    const bool measured = m_editing && AnchorQuad::isQuad(m_editing->actual);
    for (int i = 0; i < 4; ++i) {
        auto *anchor = new CalibAnchorGraphicsItem;
        m_scene->addItem(anchor);
        const QPointF mm = measured ? toQPointF(AnchorQuad::corner(m_editing->actual, i))
                                    : m_expected[size_t(i)];
        anchor->setPos(mm * ImageScale);
        m_anchors.append(anchor);
    }
}

void CropPointsSettingWidget::sortCropAnchors()
{
    CalibPage::sortCorners(m_anchors);
}

bool CropPointsSettingWidget::saveCropPoints()
{
    if (!m_editing || !m_camera || m_anchors.size() != 4)
        return false;
    // An anchor may have been dragged past another, so the order in which they were created no
    // longer tells which corner is which.
    sortCropAnchors();
    // Undoes the scaling of setupCropScene(), from scene pixels back to millimetres.
    const auto mm = [this](int i) {
        return toCvPoint(m_anchors[i]->pos() / ImageScale);
    };
    m_editing->actual.setPoints(mm(0), mm(1), mm(2), mm(3));
    m_editing->expect.setPoints(toCvPoint(m_expected[0]), toCvPoint(m_expected[1]),
                                toCvPoint(m_expected[2]), toCvPoint(m_expected[3]));
    if (!m_camera->saveCameraParameter(QString())) {
        CalibRecord::tellSaveFailed(this, tr("Saving failed."), *m_correctData);
        return false;
    }
    QMessageBox::information(this, QStringLiteral("Success"), tr("Saved successfully."));
    return true;
}

QList<QPainterPath> CropPointsSettingWidget::createCropPointPaths() const
{
    QPainterPath path;
    for (const QPointF p : m_expected) {
        // Each expected corner gets a circle of radius 5 and a cross with arms of 10: at (25, 25)
        // the cross runs from 15 to 35 both ways.
        path.addEllipse(p, 5, 5);
        path.moveTo(p.x() - 10, p.y());
        path.lineTo(p.x() + 10, p.y());
        path.moveTo(p.x(), p.y() - 10);
        path.lineTo(p.x(), p.y() + 10);
    }
    return {path};
}
