/*
 * Drives CropPointsSettingWidget through its own controls, with a scripted camera in place of a
 * device. CropPage builds the camera, a record of three corrections and, if wanted, a parameter
 * file, then shows the page. The tests click and type, then compare three things that have to
 * agree: what the widgets show, the record held by the camera, and the file read back from disk. A
 * message box is answered by a ModalAnswers made before the action that opens it. For failing
 * saves the camera is pointed at a path that cannot be written, while the fixture's own path still
 * leads to the earlier file.
 */
#include "camerarig.h"
#include "markerscene.h"
#include "pagecontrols.h"

#include <camera/imageprocess.h>
#include <cameraui/calibanchorgraphicsitem.h>
#include <cameraui/calibgraphicsview.h>
#include <cameraui/croppointssettingwidget.h>

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolTip>

#include <memory>

namespace {

// Tests take the markers away to make detection fail on a picture that still shows its targets, or
// take both away.
cv::Mat markerPicture(bool markers, bool targets)
{
    return usbCameraScene400(markers, targets);
}

// The points stay at their defaults, which is how a correction that was never measured looks to
// the page.
CameraCropData entry(const char *title, double height)
{
    CameraCropData crop;
    crop.title = title;
    crop.height = height;
    return crop;
}

// Takes a non-const reference, so a record read from the file has to be held in a variable before
// it is passed here.
QStringList titlesOf(CameraCorrectData &data)
{
    QStringList titles;
    for (const CameraCropData &crop : data.cropDataList())
        titles.append(QString::fromStdString(crop.title));
    return titles;
}

// The crop page on a scripted camera whose record holds three corrections, the second in
// use; with a parameter file of its own or without any.
struct CropPage
{
    // Members are destroyed in reverse order: the page goes before the camera it was set up with,
    // and the camera before the rig it came from. Keep this order when adding members.
    CameraRig rig;
    std::unique_ptr<WebCameraOPP> camera;
    QTemporaryDir dir;
    // Set even when no file is written, so that a test can check that none appeared there.
    QString file;
    CropPointsSettingWidget page;

    // The id is handed to the page and decides the work area it assumes. The scripted picture does
    // not change with it.
    explicit CropPage(bool withFile = true, int cameraId = 400)
    {
        ScriptedCapture::Device device = scriptedUsbCamera();
        device.picture = ImageProcess::cvMatToQImage(markerPicture(true, true));
        rig.devices->devices.append(device);
        camera = rig.camera();
        CameraCorrectData &record = *camera->correctData();
        record.cropDataList() = {entry("table", 3.5), entry("acrylic", 5), entry("board", 2)};
        // The middle entry is in use, so tests can delete or choose a neighbour on either side of
        // it.
        record.setCropDataActiveIndex(1);
        file = dir.filePath(QStringLiteral("cameraParameter.json"));
        // Saving creates the file; loading it again makes it the camera's parameter file, to which
        // the page's later saves go. A failure aborts with qFatal, because QVERIFY would just
        // return from the constructor and let the test run on a half-built fixture.
        if (withFile && (!record.save(file.toStdString()) || !camera->loadCameraParameter(file)))
            qFatal("no parameter file");
        page.resize(1000, 700);
        page.setup(camera.get(), cameraId);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            qFatal("page not shown");
    }

    template<typename T>
    T *control(const char *name)
    {
        // child() aborts on an unknown name, so callers can use the result without a null check.
        return child<T>(&page, name);
    }
    void click(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    // Index 0 is the list, 1 the name and height of the entry being edited, 2 the capture and its
    // anchors.
    int pageIndex() { return control<QStackedWidget>("stackedWidget")->currentIndex(); }
    // Clicks the middle of the row's rectangle in viewport coordinates, so the row has to exist
    // and be scrolled into view.
    void selectRow(int row)
    {
        auto *list = control<QListView>("listView");
        const QRect at = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    }
    // Opens the row's name for editing as the user does, with a click and a double click: the
    // editor, or null when none opened.
    QLineEdit *editRow(int row)
    {
        auto *list = control<QListView>("listView");
        const QRect at = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
        // An editor takes the focus as it opens, which is how it is found without knowing its
        // name. If the focus is on something other than a line edit, the cast gives null.
        return qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }
    // Types name over the row's name and presses Return; false when no editor opened.
    bool renameRow(int row, const QString &name)
    {
        QLineEdit *editor = editRow(row);
        if (!editor)
            return false;
        // Typing inserts at the cursor, so the old name is selected first for the new one to
        // replace it.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
    // Reads the box itself, not the record, so a box that was not refilled after a change shows up
    // in the comparison.
    QStringList comboTitles()
    {
        auto *combo = control<QComboBox>("comboBox");
        QStringList titles;
        for (int i = 0; i < combo->count(); ++i)
            titles.append(combo->itemText(i));
        return titles;
    }
    // Loads a fresh record from disk and leaves the camera's own alone, which proves what was
    // really written. A failed read gives a warning and returns the record as load() left it, for
    // the caller's comparison to judge. After blockSaving() this still reads the earlier file.
    CameraCorrectData fileRecord()
    {
        CameraCorrectData data;
        if (!data.load(file.toStdString()))
            qWarning("file not read");
        return data;
    }
    // The camera already created from the rig sees the new picture at its next capture, so a test
    // can change the scene between two captures.
    void setPicture(const cv::Mat &picture)
    {
        rig.devices->devices[0].picture = ImageProcess::cvMatToQImage(picture);
    }
    // Makes the camera's parameter file one that cannot be written, even by an administrator:
    // its folder is a plain file. The file written before stays as it was.
    void blockSaving()
    {
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QFile plain(blocker);
        if (!plain.open(QIODevice::WriteOnly) || plain.write("x") != 1)
            qFatal("no blocker");
        plain.close();
        // The load is expected to return false. It is called for its other effect: the camera
        // takes over the path, so that later saves go there and fail.
        if (camera->loadCameraParameter(blocker + QStringLiteral("/cameraParameter.json")))
            qFatal("blocked file read");
    }
    // A file that is missing or cannot be opened gives an empty array, the same as an empty file.
    QByteArray fileBytes()
    {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }
};

// Types text into a field one character at a time, a surrogate pair as one key.
void typeInto(QWidget *field, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For U+1F600 followed by "x", three UTF-16 units, the first pass takes two and the second
        // one. A high surrogate at the very end has no partner and goes alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A line edit inserts the text carried by the event, so the key code does not matter. This
        // lets characters through that have no key of their own.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        // The loop adds one by itself; this adds the second half of a pair.
        i += length - 1;
    }
}

} // namespace

class TestCropPointsSettingWidget : public QObject
{
    Q_OBJECT
private slots:
    void withoutCameraStaysEmpty();
    void listShowsRecord();
    void addThenCancel_data();
    void addThenCancel();
    void renameSavesAtOnce();
    void comboChoiceWritesFile();
    void deleteKeepsActiveEntry_data();
    void deleteKeepsActiveEntry();
    void captureAndSaveSortsAnchors();
    void markerFailureKeepsSaveDisabled();
    void targetAndView_data();
    void targetAndView();
    void nameFieldHoldsWhatTheFileHolds_data();
    void nameFieldHoldsWhatTheFileHolds();
    void listEditorHoldsWhatTheFileHolds();
    void nameHoldingNulIsRefusedWithItsReason_data();
    void nameHoldingNulIsRefusedWithItsReason();
    void failedSaveIsToldAndTakenBack_data();
    void failedSaveIsToldAndTakenBack();
    void failedCropSaveKeepsTheEdit();
    void addStopsWhereTheFileWouldPassItsBound_data();
    void addStopsWhereTheFileWouldPassItsBound();
};

// setup() is not called here, so the page has no camera. Add must then change nothing, and not
// crash on the absent record.
void TestCropPointsSettingWidget::withoutCameraStaysEmpty()
{
    CropPointsSettingWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(child<QPushButton>(&page, "addDataButton"), Qt::LeftButton);
    QCOMPARE(child<QListView>(&page, "listView")->model()->rowCount(), 0);
    QCOMPARE(child<QComboBox>(&page, "comboBox")->count(), 0);
    QVERIFY(!child<QPushButton>(&page, "saveCropButton")->isEnabled());
}

void TestCropPointsSettingWidget::listShowsRecord()
{
    CropPage f;
    QCOMPARE(f.pageIndex(), 0);
    QCOMPARE(f.comboTitles(), (QStringList{"table", "acrylic", "board"}));
    QCOMPARE(f.control<QComboBox>("comboBox")->currentIndex(), 1);
    QCOMPARE(f.control<QListView>("listView")->model()->rowCount(), 3);
    // Edit and Delete act on the selected row, and a page just opened has none selected, although
    // an entry is in use.
    QVERIFY(!f.control<QPushButton>("editDataButton")->isEnabled());
    QVERIFY(!f.control<QPushButton>("deleteDataButton")->isEnabled());
    f.selectRow(2);
    QVERIFY(f.control<QPushButton>("editDataButton")->isEnabled());
    QVERIFY(f.control<QPushButton>("deleteDataButton")->isEnabled());

    f.click("editDataButton");
    QCOMPARE(f.pageIndex(), 1);
    // Addresses are compared: the page edits the entry inside the camera's record, not a copy.
    // That is why typing changes the record before any save, and why cancelling has to put the old
    // values back.
    QCOMPARE(f.page.editedEntry(), &f.camera->correctData()->cropDataList()[2]);
    QCOMPARE(f.control<QLineEdit>("nameLineEdit")->text(), QStringLiteral("board"));
    QCOMPARE(f.control<QDoubleSpinBox>("heightSpinBox")->value(), 2.0);
    // The list is locked while an entry is open, so no row can be renamed or chosen there in the
    // middle of the edit.
    QVERIFY(!f.control<QFrame>("listFrame")->isEnabled());
    f.click("nextButton");
    QCOMPARE(f.pageIndex(), 2);
    f.click("prevButton");
    QCOMPARE(f.pageIndex(), 1);
}

void TestCropPointsSettingWidget::addThenCancel_data()
{
    // Cancelling has to work from either state: with a file to compare with, and with a record
    // that was never written.
    QTest::addColumn<bool>("withFile");
    QTest::newRow("file") << true;
    QTest::newRow("no-file-yet") << false;
}

void TestCropPointsSettingWidget::addThenCancel()
{
    QFETCH(bool, withFile);
    CropPage f(withFile);
    CameraCorrectData &record = *f.camera->correctData();

    f.click("addDataButton");
    QCOMPARE(f.pageIndex(), 1);
    // The new entry joins the record at once, before it is named or saved.
    QCOMPARE(titlesOf(record), (QStringList{"table", "acrylic", "board", "Unnamed"}));
    QCOMPARE(f.control<QLineEdit>("nameLineEdit")->text(), QStringLiteral("Unnamed"));
    auto *name = f.control<QLineEdit>("nameLineEdit");
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("plywood"));
    // Typing has already reached the record here, with no Return and no change of focus.
    QCOMPARE(record.cropDataList().back().title, std::string("plywood"));
    f.click("cancelButton");
    QCOMPARE(f.pageIndex(), 0);
    QVERIFY(f.control<QFrame>("listFrame")->isEnabled());
    QCOMPARE(titlesOf(record), (QStringList{"table", "acrylic", "board"}));
    QCOMPARE(f.comboTitles(), (QStringList{"table", "acrylic", "board"}));
    // Neither adding nor cancelling may move the choice in use from "acrylic".
    QCOMPARE(record.cropDataActiveIndex(), 1);

    // An edit of an existing entry is taken back the same way.
    f.selectRow(0);
    f.click("editDataButton");
    auto *height = f.control<QDoubleSpinBox>("heightSpinBox");
    QTest::mouseClick(height, Qt::LeftButton);
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("7.25"));
    // The spin box passes its value on while it is typed, so the record holds 7.25 before the
    // cancel and must return to 3.5 after it.
    QCOMPARE(record.cropDataList()[0].height, 7.25);
    f.click("cancelButton");
    QCOMPARE(record.cropDataList()[0].height, 3.5);
    // Cancelling must not create a file where there was none, nor remove the one there.
    QCOMPARE(QFile::exists(f.file), withFile);
}

void TestCropPointsSettingWidget::renameSavesAtOnce()
{
    CropPage f;
    // Row 0 is not the entry in use, so this also shows that renaming a row does not choose it.
    QVERIFY(f.renameRow(0, QStringLiteral("birch")));

    // The editor hands its text over after the key event.
    QTRY_COMPARE(f.comboTitles(), (QStringList{"birch", "acrylic", "board"}));
    QCOMPARE(f.control<QComboBox>("comboBox")->currentIndex(), 1);
    // No save button was pressed: the rename alone must have written the file.
    CameraCorrectData stored = f.fileRecord();
    QCOMPARE(titlesOf(stored), (QStringList{"birch", "acrylic", "board"}));
    QCOMPARE(stored.cropDataActiveIndex(), 1);
}

void TestCropPointsSettingWidget::comboChoiceWritesFile()
{
    CropPage f;
    auto *combo = f.control<QComboBox>("comboBox");
    combo->setFocus();
    // A key press takes the same road as a user's choice, from index 1 to 2, with the signals that
    // go with it.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(f.camera->correctData()->cropDataActiveIndex(), 2);
    QCOMPARE(f.fileRecord().cropDataActiveIndex(), 2);

    // Filling the box again (after any change of the list) chooses nothing and writes nothing.
    QFile stored(f.file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    // Adding and cancelling each change the list, so the box is filled again. Clearing and filling
    // a combo box moves its current index, and if that counted as a choice, the entry in use and
    // the file would change.
    f.click("addDataButton");
    f.click("cancelButton");
    QCOMPARE(combo->currentIndex(), 2);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), before);
}

void TestCropPointsSettingWidget::deleteKeepsActiveEntry_data()
{
    // The entry in use is followed by its title, as its index may move. Deleting row 0 takes
    // "acrylic" from index 1 to 0. Deleting row 2 leaves it at 1. Deleting row 1 itself leaves the
    // index at 1, where "board" now stands.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("active");
    QTest::newRow("earlier") << 0 << true << QStringList{"acrylic", "board"} << "acrylic";
    QTest::newRow("later") << 2 << true << QStringList{"table", "acrylic"} << "acrylic";
    QTest::newRow("the-active-one") << 1 << true << QStringList{"table", "board"} << "board";
    QTest::newRow("refused") << 0 << false << QStringList{"table", "acrylic", "board"} << "acrylic";
}

void TestCropPointsSettingWidget::deleteKeepsActiveEntry()
{
    QFETCH(int, row);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, titles);
    QFETCH(QString, active);
    CropPage f;
    f.selectRow(row);
    // The click returns after the box is closed, so its answer has to be waiting beforehand. The
    // timer in ModalAnswers fires inside the box's own event loop.
    ModalAnswers answers({press(confirmed ? QMessageBox::Yes : QMessageBox::No)});
    f.click("deleteDataButton");
    // False if no box opened, which would mean the deletion went ahead without asking.
    QVERIFY(answers.done());
    QCOMPARE(answers.texts, QStringList{QStringLiteral(
                                    "Are you sure you want to delete this? This action cannot be "
                                    "undone.")});
    CameraCorrectData &record = *f.camera->correctData();
    QCOMPARE(titlesOf(record), titles);
    QCOMPARE(QString::fromStdString(record.activeCropData().title), active);
    QCOMPARE(f.control<QComboBox>("comboBox")->currentText(), active);
    CameraCorrectData stored = f.fileRecord();
    QCOMPARE(titlesOf(stored), titles);
    QCOMPARE(QString::fromStdString(stored.activeCropData().title), active);
    // A changed list has no selection; a refused deletion keeps it.
    QCOMPARE(f.control<QPushButton>("deleteDataButton")->isEnabled(), !confirmed);
}

void TestCropPointsSettingWidget::captureAndSaveSortsAnchors()
{
    CropPage f;
    f.selectRow(0);
    f.click("editDataButton");
    f.click("nextButton");
    // There is nothing to save until a capture has succeeded.
    QVERIFY(!f.control<QPushButton>("saveCropButton")->isEnabled());
    f.click("captureButton");
    QVERIFY(f.control<QPushButton>("saveCropButton")->isEnabled());
    // The targets run from 25 to 425 mm across and from 25 to 325 mm down. With 25 mm beyond them
    // the area is 450 x 350 mm, and 10 pixels a millimetre make 4500 x 3500.
    QCOMPARE(f.page.croppedImage().size(), QSize(4500, 3500));
    auto *view = f.control<CalibGraphicsView>("graphicsView");
    QVERIFY(view->constraintRect().contains(QRectF(0, 0, 4500, 3500)));
    // A correction never measured shows its anchors on the intended places.
    const QList<CalibAnchorGraphicsItem *> anchors = f.page.cropAnchors();
    QCOMPARE(anchors.size(), 4);
    const QList<QPointF> intended{{250, 250}, {4250, 250}, {4250, 3250}, {250, 3250}};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(anchors[i]->pos(), intended[i]);

    // Dropped in another arrangement: the first anchor ends bottom-right, and so on.
    const QList<QPointF> drops{{4230, 3270}, {270, 3230}, {4260, 240}, {240, 260}};
    // The drops go through whole screen pixels. With 4500 scene pixels in a page 1000 wide, one
    // screen pixel spans more than four of them, so an anchor lands near its drop point and not
    // exactly on it.
    for (int i = 0; i < 4; ++i)
        dragInView(view, anchors[i]->pos(), drops[i]);
    ModalAnswers answers({press(QMessageBox::Ok)});
    f.click("saveCropButton");
    QVERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QStringLiteral("Success")});
    QCOMPARE(answers.texts, QStringList{QStringLiteral("Saved successfully.")});
    QCOMPARE(f.pageIndex(), 0);
    QVERIFY(!f.control<QPushButton>("saveCropButton")->isEnabled());

    // Run on the record in memory and then on the one read back, so sorting and storing are both
    // covered.
    const auto check = [&](CameraCropData &crop) {
        // Drop 3 at (240, 260) is top-left, drop 2 at (4260, 240) top-right, drop 0 at (4230,
        // 3270) bottom-right and drop 1 at (270, 3230) bottom-left. Saving must sort by place,
        // whichever anchor was dragged there.
        const std::array<int, 4> sorted{3, 2, 0, 1}; // drops in TL, TR, BR, BL order
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d mm = AnchorQuad::corner(crop.actual, i);
            const QPointF want = drops[sorted[size_t(i)]] / 10.0;
            // The tolerance of 1.5 mm is 15 scene pixels, enough for the rounding of the drag and
            // far less than the distance between two corners.
            QVERIFY2(QLineF(QPointF(mm.x, mm.y), want).length() < 1.5,
                     qPrintable(QString::number(i)));
            // The intended places do not depend on the drag, so they are compared without that
            // tolerance.
            const cv::Point2d target = AnchorQuad::corner(crop.expect, i);
            QCOMPARE(QPointF(target.x, target.y), intended[i] / 10.0);
        }
    };
    check(f.camera->correctData()->cropDataList()[0]);
    CameraCorrectData stored = f.fileRecord();
    check(stored.cropDataList()[0]);

    // Measured once, the anchors come back where they were dropped.
    const cv::Point2d topLeft = AnchorQuad::corner(stored.cropDataList()[0].actual, 0);
    f.selectRow(0);
    f.click("editDataButton");
    f.click("nextButton");
    f.click("captureButton");
    // The first anchor is now the top-left corner from the file, not the anchor that was dragged
    // first. Millimetres times 10 give scene pixels again.
    QCOMPARE(f.page.cropAnchors().first()->pos(), QPointF(topLeft.x * 10, topLeft.y * 10));
}

void TestCropPointsSettingWidget::markerFailureKeepsSaveDisabled()
{
    CropPage f;
    f.selectRow(1);
    f.click("editDataButton");
    f.click("nextButton");
    f.click("captureButton");
    auto *save = f.control<QPushButton>("saveCropButton");
    // A good capture comes first, so that the failure below has an enabled button to turn off.
    QVERIFY(save->isEnabled());

    f.setPicture(markerPicture(false, true));
    // Starts as true, so the check below also fails if the answer never runs.
    bool saveEnabledDuringWarning = true;
    // Looks at the button while the warning is still open: Save has to be off before the user is
    // told, not after the box closes.
    ModalAnswers answers({[&](QWidget *modal) {
        saveEnabledDuringWarning = save->isEnabled();
        press(QMessageBox::Ok)(modal);
    }});
    f.click("captureButton");
    QVERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QString()});
    QCOMPARE(answers.texts,
             QStringList{QStringLiteral("Marker detection failed. Please capture again.")});
    QVERIFY(!saveEnabledDuringWarning);
    QVERIFY(!save->isEnabled());
    // The anchors of the earlier capture must go, since they belong to another picture. The new
    // picture stays, so the user can see what went wrong.
    QVERIFY(f.page.cropAnchors().isEmpty());
    QVERIFY(!f.page.croppedImage().isNull());
}

void TestCropPointsSettingWidget::targetAndView_data()
{
    // The picture size follows from the last target: for id 500 it lies at (1025, 625) mm, 25 mm
    // more gives 1050 x 650 mm, and 10 pixels a millimetre give 10500 x 6500.
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<QList<QPointF>>("targets");
    QTest::addColumn<QSize>("viewImage");
    QTest::newRow("400") << 400 << QList<QPointF>{{25, 25}, {425, 25}, {425, 325}, {25, 325}}
                         << QSize(4500, 3500);
    QTest::newRow("500") << 500 << QList<QPointF>{{25, 25}, {1025, 25}, {1025, 625}, {25, 625}}
                         << QSize(10500, 6500);
    QTest::newRow("300") << 300 << QList<QPointF>{{25, 25}, {625, 25}, {625, 425}, {25, 425}}
                         << QSize(6500, 4500);
}

void TestCropPointsSettingWidget::targetAndView()
{
    QFETCH(int, cameraId);
    QFETCH(QList<QPointF>, targets);
    QFETCH(QSize, viewImage);
    CropPage f(true, cameraId);
    f.selectRow(0);
    f.click("editDataButton");

    QSignalSpy requested(&f.page, &CropPointsSettingWidget::createCropProjectRequest);
    f.click("createButton");
    QCOMPARE(requested.size(), 1);
    const auto paths = requested.first().at(0).value<QList<QPainterPath>>();
    QCOMPARE(paths.size(), 1);
    // The drawing reaches 10 mm beyond the outer target centres: for id 400 it spans (15, 15) to
    // (435, 335).
    QCOMPARE(paths[0].boundingRect(),
             QRectF(targets[0] - QPointF(10, 10), targets[2] + QPointF(10, 10)));
    for (const QPointF p : targets) {
        // A point 4.5 mm to the side of the centre is part of the shape, while one 6 mm off both
        // ways is not. A plain square filling the 10 mm reach would contain both.
        QVERIFY(paths[0].contains(p + QPointF(4.5, 0)));
        QVERIFY(!paths[0].contains(p + QPointF(6, 6)));
    }

    // The view takes the work area's size at 10 pixels a millimetre, markers found or not.
    f.setPicture(markerPicture(false, false));
    f.click("nextButton");
    ModalAnswers answers({press(QMessageBox::Ok)});
    // Detection fails on this picture, so the click opens a warning, and the view's size is
    // checked after it.
    f.click("captureButton");
    QVERIFY(answers.done());
    auto *view = f.control<CalibGraphicsView>("graphicsView");
    const QRectF constraint = view->constraintRect();
    QVERIFY(constraint.contains(QRectF(QPointF(0, 0), QSizeF(viewImage))));
    // The side that limits the view keeps the margin.
    QVERIFY(constraint.left() == -300.0 || constraint.top() == -300.0);
}

void TestCropPointsSettingWidget::nameFieldHoldsWhatTheFileHolds_data()
{
    // The start name is put into the record, typed goes in key by key after it, pasted goes in
    // through the clipboard, and name is what must be left.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("name");
    const int bound = int(CameraCropData::MaxTitleBytes);
    const QString n(1, QLatin1Char('n'));
    // Two bytes are free, so "a" and "b" fit and "c" is dropped.
    QTest::newRow("ascii-to-the-bound")
            << n.repeated(bound - 2) << QStringLiteral("abc") << QString()
            << n.repeated(bound - 2) + QStringLiteral("ab");
    // A name counts in bytes of UTF-8, as the file counts it, not in characters.
    QTest::newRow("three-byte-past-the-bound")
            << n.repeated(bound - 2) << QStringLiteral("\u20ac\u00e9") << QString()
            << n.repeated(bound - 2) + QStringLiteral("\u00e9");
    // Three bytes are free. The four-byte character is refused as a whole, with no half of its
    // surrogate pair left behind, and the "x" after it still fits.
    QTest::newRow("four-byte-past-the-bound")
            << n.repeated(bound - 3) << QStringLiteral("\U0001F600x") << QString()
            << n.repeated(bound - 3) + QStringLiteral("x");
    // Four bytes are free and the character takes exactly those: a name may reach the bound
    // itself.
    QTest::newRow("four-byte-at-the-bound")
            << n.repeated(bound - 4) << QStringLiteral("\U0001F600") << QString()
            << n.repeated(bound - 4) + QStringLiteral("\U0001F600");
    // Quotes at both ends cost the file a byte more.
    QTest::newRow("quoted-at-the-bound")
            << QStringLiteral("\"") + n.repeated(bound - 3) << QStringLiteral("\"") << QString()
            << QStringLiteral("\"") + n.repeated(bound - 3) + QStringLiteral("\"");
    // The text starts at one byte below the bound. A closing quote would take that byte and cost
    // one more, so it is refused; the "x" brings no extra cost and fits.
    QTest::newRow("quoted-past-the-bound")
            << QStringLiteral("\"") + n.repeated(bound - 2) << QStringLiteral("\"x") << QString()
            << QStringLiteral("\"") + n.repeated(bound - 2) + QStringLiteral("x");
    // A paste keeps what fits, as with a line edit's maximum length.
    QTest::newRow("paste-cut-to-the-bound")
            << n.repeated(4000) << QString() << QStringLiteral("\u00e9").repeated(100)
            << n.repeated(4000) + QStringLiteral("\u00e9").repeated(47);
    // 32767 characters is the default maximum length of a line edit, so this is the longest text
    // the field would take without the page's own limit.
    QTest::newRow("paste-of-the-longest-field")
            << QString() << QString() << QStringLiteral("p").repeated(32767)
            << QStringLiteral("p").repeated(bound);
}

// The name field takes no more than the file holds, however the name is written; what it
// takes, the file keeps.
void TestCropPointsSettingWidget::nameFieldHoldsWhatTheFileHolds()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, name);
    CropPage f;
    CameraCorrectData &record = *f.camera->correctData();
    // Written straight into the record, past the field's own check. Opening the edit then brings
    // it into the field.
    record.cropDataList()[0].title = start.toStdString();
    f.selectRow(0);
    f.click("editDataButton");
    auto *field = f.control<QLineEdit>("nameLineEdit");
    QTest::mouseClick(field, Qt::LeftButton);
    // Without this the typed text would go where the mouse click left the cursor, in the middle of
    // the start name.
    QTest::keyClick(field, Qt::Key_End);
    typeInto(field, typed);
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    // The lengths are compared first, so a mismatch is reported as two numbers before names of
    // thousands of characters are compared.
    QCOMPARE(field->text().size(), name.size());
    QCOMPARE(field->text(), name);
    QCOMPARE(QString::fromStdString(record.cropDataList()[0].title), name);

    // Saved and read back whole.
    QVERIFY(record.save(f.file.toStdString()));
    QCOMPARE(QString::fromStdString(f.fileRecord().cropDataList()[0].title), name);
}

// Renaming in the list is bounded the same way.
void TestCropPointsSettingWidget::listEditorHoldsWhatTheFileHolds()
{
    CropPage f;
    const int bound = int(CameraCropData::MaxTitleBytes);
    f.camera->correctData()->cropDataList()[0].title = std::string(size_t(bound - 1), 'n');
    // The record was changed behind the page's back, and the editor would otherwise open on the
    // old title.
    f.page.updateListView();
    QLineEdit *editor = f.editRow(0);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    // One byte is free: the two-byte character is refused and the "a" after it taken.
    typeInto(editor, QStringLiteral("\u00e9a"));
    QTest::keyClick(editor, Qt::Key_Return);

    const QString name = QString(bound - 1, QLatin1Char('n')) + QStringLiteral("a");
    // value(0) gives an empty string for an empty list, so a retry that meets an unfilled box does
    // not abort.
    QTRY_COMPARE(f.comboTitles().value(0), name);
    QCOMPARE(QString::fromStdString(f.fileRecord().cropDataList()[0].title), name);
}

void TestCropPointsSettingWidget::nameHoldingNulIsRefusedWithItsReason_data()
{
    QTest::addColumn<bool>("inTheList");
    QTest::newRow("name field") << false;
    QTest::newRow("list editor") << true;
}

// A pasted name holding U+0000, which the file would keep only up to it, is refused at the
// field with the reason; the name stays what it was, in the record and in the file.
void TestCropPointsSettingWidget::nameHoldingNulIsRefusedWithItsReason()
{
    QFETCH(bool, inTheList);
    CropPage f;
    const QByteArray before = f.fileBytes();
    // A tip left from the row before would satisfy the visibility check below.
    QToolTip::hideText();
    QLineEdit *field = nullptr;
    if (inTheList) {
        field = f.editRow(0);
        QVERIFY(field);
    } else {
        f.selectRow(0);
        f.click("editDataButton");
        field = f.control<QLineEdit>("nameLineEdit");
        QTest::mouseClick(field, Qt::LeftButton);
    }
    QTest::keyClick(field, Qt::Key_End);
    // The null character stands in the middle, so a paste cut short at it would leave "oak"
    // behind. The field must take none of the nine characters.
    QGuiApplication::clipboard()->setText(QStringLiteral("oak") + QChar(u'\0')
                                          + QStringLiteral("board"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("table"));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("A name cannot hold a null character (U+0000): the "
                                              "calibration file would keep the name only up to "
                                              "it."));
    // Return ends the editing in either field, and even then nothing new may reach the record or
    // the file.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.camera->correctData()->cropDataList()[0].title, std::string("table"));
    QCOMPARE(f.fileBytes(), before);
}

void TestCropPointsSettingWidget::failedSaveIsToldAndTakenBack_data()
{
    // The road names the action to try; the texts are those of the boxes expected, in the order in
    // which they open.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("texts");
    const QString told = QStringLiteral("The correction could not be renamed.");
    QTest::newRow("rename") << "rename" << QStringList{told};
    QTest::newRow("delete") << "delete"
                            << QStringList{QStringLiteral("Are you sure you want to delete this? "
                                                          "This action cannot be undone."),
                                           QStringLiteral("The correction could not be deleted.")};
    QTest::newRow("choice-in-use")
            << "choice"
            << QStringList{QStringLiteral("The correction in use could not be changed.")};
}

// A change of the list that cannot be saved is said, with its reason, and taken back: the list,
// the choice in use and the record stay what the file holds, and the file stays as it was.
void TestCropPointsSettingWidget::failedSaveIsToldAndTakenBack()
{
    QFETCH(QString, road);
    QFETCH(QStringList, texts);
    CropPage f;
    // Read before saving is blocked, for the comparison at the end.
    const QByteArray before = f.fileBytes();
    f.blockSaving();
    CameraCorrectData &record = *f.camera->correctData();

    QList<Answer> presses;
    // A deletion opens two boxes, the question and then the failure, so it needs two answers. The
    // other roads open just the second.
    if (road == QLatin1String("delete"))
        presses.append(press(QMessageBox::Yes));
    presses.append(press(QMessageBox::Ok));
    ModalAnswers answers(presses);
    if (road == QLatin1String("rename")) {
        QVERIFY(f.renameRow(2, QStringLiteral("birch")));
    } else if (road == QLatin1String("delete")) {
        f.selectRow(0);
        f.click("deleteDataButton");
    } else {
        auto *combo = f.control<QComboBox>("comboBox");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
    }
    // A rename is saved after the key event has returned, so its box may open later than the
    // action above; the other roads are done by now.
    QTRY_VERIFY(answers.done());
    QCOMPARE(answers.texts, texts);
    // The last box is compared whole, since the reason stands in its informative text and not in
    // its main one.
    QCOMPARE(answers.boxes().last(), notWrittenBox(texts.last()));

    const QStringList titles{"table", "acrylic", "board"};
    QCOMPARE(titlesOf(record), titles);
    // For the choice in use the box had already moved to index 2, so box and record have to come
    // back to 1 together.
    QCOMPARE(record.cropDataActiveIndex(), 1);
    QCOMPARE(f.control<QListView>("listView")
                     ->model()
                     ->data(f.control<QListView>("listView")->model()->index(2, 0)),
             QVariant(QStringLiteral("board")));
    QCOMPARE(f.comboTitles(), titles);
    QCOMPARE(f.control<QComboBox>("comboBox")->currentIndex(), 1);
    // This reads the fixture's path, which the camera no longer saves to; it shows that the
    // failure left the earlier file alone.
    QCOMPARE(f.fileBytes(), before);
}

// A crop correction that cannot be saved is said with its reason, and the edit stays open with
// what was measured, to be saved again or cancelled back to the file.
void TestCropPointsSettingWidget::failedCropSaveKeepsTheEdit()
{
    CropPage f;
    const QByteArray before = f.fileBytes();
    f.selectRow(0);
    f.click("editDataButton");
    f.click("nextButton");
    f.click("captureButton");
    QVERIFY(f.control<QPushButton>("saveCropButton")->isEnabled());
    // Blocked after the capture, so the save is the one step that can fail.
    f.blockSaving();

    ModalAnswers failed({press(QMessageBox::Ok)});
    f.click("saveCropButton");
    QTRY_VERIFY(failed.done());
    QCOMPARE(failed.boxes(), QStringList{notWrittenBox()});
    // The page stays on the capture with Save enabled, so the user can try again without measuring
    // anew.
    QCOMPARE(f.pageIndex(), 2);
    QVERIFY(f.control<QPushButton>("saveCropButton")->isEnabled());
    QCOMPARE(f.fileBytes(), before);
}

void TestCropPointsSettingWidget::addStopsWhereTheFileWouldPassItsBound_data()
{
    // A count with no fine grids fills the list to its limit in number. With fine grids the count
    // starts at 0 and is worked out by the test, as it depends on the room left in the file.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fineGrids");
    QTest::addColumn<QString>("told");
    QTest::newRow("as-many-as-a-calibration-holds")
            << CameraCorrectData::MaxCropCount << false
            << QStringLiteral("A calibration holds at most %1 corrections. Delete one to add "
                              "another.")
                       .arg(CameraCorrectData::MaxCropCount);
    // A calibration read from a file of short numbers may write out near the bound.
    QTest::newRow("no-room-in-the-file")
            << 0 << true
            << QStringLiteral("The calibration file has no room for another correction. Delete "
                              "one to add another.");
}

// Where one more correction, named as long as the field allows, could pass the file bound,
// Add says so and changes nothing.
void TestCropPointsSettingWidget::addStopsWhereTheFileWouldPassItsBound()
{
    QFETCH(int, count);
    QFETCH(bool, fineGrids);
    QFETCH(QString, told);
    CropPage f;
    CameraCorrectData &record = *f.camera->correctData();
    CameraCropData longest;
    // JSON writes a backslash as two characters, so a title of full length made of them gives an
    // especially long entry. The long decimals below add to it.
    longest.title = std::string(CameraCropData::MaxTitleBytes, '\\');
    longest.expect.setPoints({25, 25}, {425, 25}, {425, 325}, {25, 325});
    longest.actual.setPoints({25.123456789, 25.987654321}, {425.5, 25}, {425, 325}, {25, 325});
    // Replaces the three entries of the fixture; a count of 0 leaves the list empty.
    record.cropDataList().assign(size_t(count), longest);
    if (fineGrids) {
        UndistortData &undistort = record.undistortData();
        undistort.setGrid({100, 60, 10, 10});
        // 62 rows of 102 columns are 6324 points of two numbers, with many digits in both, so two
        // such grids use up a good part of the file's room.
        cv::Mat grid(62, 102, CV_64FC2, cv::Scalar(1234.56789012345, -0.123456789012345));
        undistort.expectGrid = grid;
        // A cv::Mat shares its data when it is assigned, so the clone gives the second grid points
        // of its own.
        undistort.actualGrid = grid.clone();
        // Adds entries until the record itself says there is no room for another.
        while (record.canAddCrop())
            record.cropDataList().push_back(longest);
        count = int(record.cropDataList().size());
        // The filling must have stopped for lack of room and not at the limit in number, or the
        // other message would be due.
        QVERIFY(count < CameraCorrectData::MaxCropCount);
    }
    // The full record can still be saved: Add has to stop before the bound is passed, not once a
    // save has failed.
    QCOMPARE(record.check(), CameraCorrectData::SaveStatus::Saved);
    QVERIFY(!record.canAddCrop());
    // The entries were put in directly, so the page has to read the list again before Add is
    // pressed.
    f.page.updateListView();

    ModalAnswers answers({press(QMessageBox::Ok)});
    f.click("addDataButton");
    QTRY_VERIFY(answers.done());
    QCOMPARE(answers.texts, QStringList{told});
    // No entry was added and then taken back into another state: the size is as before, and the
    // page stays on an unlocked list.
    QCOMPARE(record.cropDataList().size(), size_t(count));
    QCOMPARE(f.pageIndex(), 0);
    QVERIFY(f.control<QFrame>("listFrame")->isEnabled());
}

QTEST_MAIN(TestCropPointsSettingWidget)
#include "tst_croppointssettingwidget.moc"
