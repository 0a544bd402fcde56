/*
 * Drives the grid calibration page through simulated mouse and key input, on a scripted camera
 * that delivers a drawn photograph of a warped grid whose true crossings are known. A small
 * fixture ties the scripted camera, a temporary parameter file and the page together; tests either
 * use it directly or put its camera into the whole settings dialog. The usual path is capture,
 * place the four corners, search for the grid points, then preview and save, and each step works
 * on what the one before left behind. Expected values come from the known warp, from the
 * calibration code called directly, or from figures written out in the data tables. The page edits
 * a working copy, so several tests compare that copy with the camera's own record to see when the
 * one reaches the other.
 */
#include "camerarig.h"
#include "gridfixture.h"
#include "pagecontrols.h"

#include <camera/gridcalibration.h>
#include <camera/imageprocess.h>
#include <cameraui/calibanchorgraphicsitem.h>
#include <cameraui/calibgraphicsview.h>
#include <cameraui/gridundistortsettingwidget.h>
#include <cameraui/webcamsettingdialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <map>
#include <memory>

namespace {

// The engraved grid of a camera id photographed with a mild lens warp; one per id and picture
// size, since drawing a full-size picture takes a while.
const WarpedGrid &photographOf(int cameraId, cv::Size size)
{
    // The cache lives until the program ends, and each photograph sits behind its own pointer, so
    // a returned reference stays valid while further photographs are added. GridPage relies on
    // this when it keeps the address.
    static std::map<std::pair<int, int>, std::unique_ptr<WarpedGrid>> cache;
    // Looking up a new key inserts an empty pointer, which the check below takes as the sign that
    // the photograph has still to be drawn.
    std::unique_ptr<WarpedGrid> &grid = cache[{cameraId, size.width}];
    if (!grid) {
        const double w = size.width;
        const double h = size.height;
        // The corners are fractions of the picture size and run clockwise from the top left. At
        // 1920 by 1440 the first lies at (211.2, 187.2). They form a slightly irregular
        // quadrilateral, so the crop needs a real perspective transform and not just a scaling.
        grid = std::make_unique<WarpedGrid>(
                GridUndistortSettingWidget::createDefaultGridData(cameraId),
                std::array<cv::Point2d, 4>{
                        cv::Point2d(0.11 * w, 0.13 * h), cv::Point2d(0.885 * w, 0.12 * h),
                        cv::Point2d(0.9 * w, 0.885 * h), cv::Point2d(0.1 * w, 0.89 * h)},
                size);
    }
    return *grid;
}

QPointF toQPointF(cv::Point2d p)
{
    return {p.x, p.y};
}

// Index i runs top-left, top-right, bottom-right, bottom-left, the same order in which the tests
// write their target corners.
cv::Point2d quadCorner(const UndistortData &data, int i)
{
    return AnchorQuad::corner(data.gridQuad, i);
}

// Clicks the box itself: the middle of a stretched check box lies outside its click area.
void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    // The style works out where the indicator lies for the box's present size, in the box's own
    // coordinates, which are also what mouseClick expects.
    const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// The grid page on a scripted camera whose device shows the photograph of the grid, with a
// parameter file of its own in a temporary folder.
struct GridPage
{
    CameraRig rig;
    std::unique_ptr<WebCameraOPP> camera;
    QTemporaryDir dir;
    QString file;
    GridUndistortSettingWidget page;
    // Not owned; it points into the cache of photographOf. Tests that need to run a detection on
    // the photograph take a copy first.
    const WarpedGrid *photo = nullptr;

    explicit GridPage(int cameraId = 400, cv::Size size = {1920, 1440}, bool cameraFails = false)
    {
        // The photograph, the device format and the requested camera size all use the same size,
        // so a point in photo->data is also the matching pixel of the captured image and needs no
        // conversion.
        photo = &photographOf(cameraId, size);
        ScriptedCapture::Device device;
        device.name = QStringLiteral("HALVANEST CAM K7");
        device.formats = {{size.width, size.height, capture::FourccYuy2}};
        device.picture = ImageProcess::cvMatToQImage(photo->picture);
        // The failure is scripted before the camera is made, so a page built with cameraFails has
        // never had a working device.
        device.openFails = cameraFails;
        rig.devices->devices.append(device);
        camera = rig.camera({size.width, size.height});
        file = dir.filePath(QStringLiteral("cameraParameter.json"));
        // The file is written first because loading needs it to exist; loading it also makes it
        // the file that a later save on the page writes to. qFatal ends the whole run, whereas
        // QVERIFY would only return from this constructor and let the test go on with a half-built
        // fixture.
        if (!camera->correctData()->save(file.toStdString()) || !camera->loadCameraParameter(file))
            qFatal("no parameter file");
        page.resize(1100, 760);
        page.setup(camera.get(), cameraId);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            qFatal("page not shown");
    }

    template<typename T>
    T *control(const char *name)
    {
        return child<T>(&page, name);
    }
    // A press of Next returns only when the page has finished its job and changed step, which is
    // why tests read step() and the anchors straight after it without waiting.
    void click(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    int step() { return control<QStackedWidget>("stepStackWidget")->currentIndex(); }

    // Drags the four corner anchors onto the given picture points, anchor i to target i.
    void placeCorners(const std::array<QPointF, 4> &targets)
    {
        // The anchors exist only after a successful capture, so captureButton must have been
        // pressed before this. Each drag begins at the anchor's present scene position and not at
        // a remembered one.
        auto *view = control<CalibGraphicsView>("cropGraphicsView");
        const QList<CalibAnchorGraphicsItem *> anchors = page.cropAnchors();
        for (int i = 0; i < 4; ++i)
            dragInView(view, anchors[i]->pos(), targets[size_t(i)]);
    }
    // Puts the anchors on the true corners of the photographed grid, which gives the point search
    // a good start. The drags go through the view in whole screen pixels, so the corners end up
    // close to the true ones but not exactly on them.
    void placeCornersOnGrid()
    {
        placeCorners(std::array<QPointF, 4>{
                toQPointF(quadCorner(photo->data, 0)), toQPointF(quadCorner(photo->data, 1)),
                toQPointF(quadCorner(photo->data, 2)), toQPointF(quadCorner(photo->data, 3))});
    }

    // Where crossing (r, c) shows in the crop image of the page's own corners.
    cv::Point2d truthInPageCrop(int r, int c) const
    {
        std::vector<cv::Point2d> point{photo->trueCrossing(r, c)};
        // trueCrossing answers in the photograph's own crop image; the inverse of that crop
        // transform leads back to picture pixels. In the product below the right-hand matrix acts
        // first: photograph's crop to picture, then picture to the page's crop.
        const cv::Mat toPicture = photo->data.cropTransform().inv();
        cv::perspectiveTransform(point, point, page.workingData().cropTransform() * toPicture);
        return point[0];
    }
};

// Compares the straight-line distance, not each coordinate by itself, and a distance equal to the
// tolerance still passes.
bool near(QPointF a, QPointF b, double tolerance)
{
    return QLineF(a, b).length() <= tolerance;
}

void clickTabOf(QTabWidget *tabs, QWidget *inside)
{
    // Looks for the tab page that contains the widget and clicks the middle of its tab, as a user
    // would. A widget is not its own ancestor, so inside must lie below a tab page; passing the
    // tab page itself, or a widget from elsewhere, clicks nothing.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(inside))
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(i).center());
}

} // namespace

class TestGridUndistortSettingWidget : public QObject
{
    Q_OBJECT
private slots:
    void gridGeometryByCameraId_data();
    void gridGeometryByCameraId();
    void buttonStatesAtEachStep();
    void failedCaptureKeepsNextDisabled();
    void cornersAreSortedIntoTheQuad_data();
    void cornersAreSortedIntoTheQuad();
    void findPointsLocatesEveryCrossing();
    void pressedGridPointIsZoomed();
    void heatmapColours_data();
    void heatmapColours();
    void goingBackDiscardsCorrections();
    void previewFollowsAMovedPoint();
    void leavingWithoutSaveKeepsRecord();
    void saveWritesRecordFileAndMaps();
    void importWhileComputingTakesOverAfterwards_data();
    void importWhileComputingTakesOverAfterwards();
    void closingWhileComputingEndsCleanly_data();
    void closingWhileComputingEndsCleanly();
    void gridLinePaths_data();
    void gridLinePaths();
    // Runs once after the last test and frees the page that the heatmap rows share.
    void cleanupTestCase() { m_found.reset(); }

private:
    // Made by the first heatmap row that runs and reused by the others, because searching for the
    // grid points again for every row would be slow. Other tests build a GridPage of their own and
    // leave this one alone.
    std::unique_ptr<GridPage> m_found;
};

void TestGridUndistortSettingWidget::gridGeometryByCameraId_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("scale");
    // The columns are crossings across, crossings down and crop pixels between neighbouring
    // crossings. The ids differ in these figures, so a page that ignored its id would fail on some
    // row.
    QTest::newRow("100") << 100 << 25 << 17 << 150;
    QTest::newRow("110") << 110 << 25 << 17 << 150;
    QTest::newRow("200") << 200 << 25 << 17 << 150;
    QTest::newRow("300") << 300 << 25 << 17 << 150;
    QTest::newRow("400") << 400 << 17 << 13 << 150;
    QTest::newRow("500") << 500 << 21 << 13 << 300;
}

void TestGridUndistortSettingWidget::gridGeometryByCameraId()
{
    QFETCH(int, cameraId);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, scale);
    CameraRig rig;
    auto camera = rig.camera();
    GridUndistortSettingWidget page;
    page.resize(900, 650);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setup(camera.get(), cameraId);
    const UndistortData::Grid grid = page.workingData().grid;
    // The third figure is the margin of 300 crop pixels kept around the outermost crossings.
    QCOMPARE(grid, (UndistortData::Grid{col, row, 300, scale}));
    // The grid view shows the whole crop image with the margin on its limiting sides.
    auto *view = child<CalibGraphicsView>(&page, "gridGraphicsView");
    // There is one gap fewer than there are crossings, plus 300 pixels of margin on both sides.
    // For id 400 this is 150 * 16 + 600 = 3000 wide and 150 * 12 + 600 = 2400 high.
    const QSize crop(scale * (col - 1) + 600, scale * (row - 1) + 600);
    const QRectF constraint = view->constraintRect();
    const double aspect = double(view->width()) / view->height();
    // Which side limits the view depends on the shape the layout gives it. A crop that is
    // relatively wider than the view is limited by its width, so the 300 margin must be exact at
    // left and right: for id 400, from -300 and 3600 wide. The other direction only has to hold
    // the whole crop.
    if (double(crop.width()) / crop.height() > aspect) {
        QCOMPARE(constraint.left(), -300.0);
        QCOMPARE(constraint.width(), crop.width() + 600.0);
    } else {
        QCOMPARE(constraint.top(), -300.0);
        QCOMPARE(constraint.height(), crop.height() + 600.0);
    }
    QVERIFY(constraint.contains(QRectF(QPointF(0, 0), QSizeF(crop))));
}

void TestGridUndistortSettingWidget::buttonStatesAtEachStep()
{
    GridPage f;
    struct State
    {
        bool capture, prev, next, save;
    };
    // A failed QCOMPARE in here returns from the lambda only; the failure is still recorded, but
    // the test carries on with its next step.
    const auto check = [&f](int step, State s, bool nextEnabled) {
        QCOMPARE(f.step(), step);
        // isHidden tells whether the button itself was hidden, whatever its parents do, so the
        // answer does not depend on the window being on screen.
        QCOMPARE(!f.control<QPushButton>("captureButton")->isHidden(), s.capture);
        QCOMPARE(!f.control<QPushButton>("prevStepButton")->isHidden(), s.prev);
        QCOMPARE(!f.control<QPushButton>("nextStepButton")->isHidden(), s.next);
        QCOMPARE(!f.control<QPushButton>("saveButton")->isHidden(), s.save);
        QCOMPARE(f.control<QPushButton>("nextStepButton")->isEnabled(), nextEnabled);
    };
    check(0, {true, false, true, false}, false);
    // Without a picture Find Points finds nothing.
    f.click("findGridButton");
    QVERIFY(f.page.anchors().isEmpty());

    // The picture is what enables Next. It is kept when the user goes back, which is why the last
    // check of this test again expects Next to be enabled on the first step.
    f.click("captureButton");
    QCOMPARE(f.page.capturedImage().size(), QSize(1920, 1440));
    check(0, {true, false, true, false}, true);
    // The corner anchors start a third of the height in from the picture's corners.
    QCOMPARE(f.page.cropAnchors().size(), 4);
    // A third of the height of 1440 is 480, used as the inset in both directions: the top-left
    // anchor lies at (480, 480) and the bottom-right one at (1920 - 480, 1440 - 480) = (1440,
    // 960).
    QCOMPARE(f.page.cropAnchors()[0]->pos(), QPointF(480, 480));
    QCOMPARE(f.page.cropAnchors()[2]->pos(), QPointF(1440, 960));
    auto *cropView = f.control<CalibGraphicsView>("cropGraphicsView");
    QVERIFY(cropView->constraintRect().contains(QRectF(0, 0, 1920, 1440)));
    // The side that limits the view keeps the margin.
    QVERIFY(cropView->constraintRect().left() == -300.0
            || cropView->constraintRect().top() == -300.0);

    f.placeCornersOnGrid();
    f.click("nextStepButton");
    check(1, {false, true, true, false}, true);
    QCOMPARE(f.page.anchors().size(), 17 * 13);
    f.click("nextStepButton");
    check(2, {false, true, false, true}, true);
    QVERIFY(f.page.previewImageItem());
    // One line for each column and one for each row of crossings, 30 in all.
    QCOMPARE(f.page.previewGridLines().size(), 17 + 13);
    f.click("prevStepButton");
    check(1, {false, true, true, false}, true);
    f.click("prevStepButton");
    check(0, {true, false, true, false}, true);
}

void TestGridUndistortSettingWidget::failedCaptureKeepsNextDisabled()
{
    GridPage f(400, {1920, 1440}, true);
    // The user is told that no camera gave a picture.
    ModalAnswers answers({press(QMessageBox::Ok)});
    f.click("captureButton");
    QVERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QStringLiteral("Camera Not Found")});
    QVERIFY(f.page.capturedImage().isNull());
    QVERIFY(f.page.cropAnchors().isEmpty());
    QVERIFY(!f.control<QPushButton>("nextStepButton")->isEnabled());
    // The corners of the working data are not set from anchors that were never shown.
    QVERIFY(f.page.workingData().gridQuad.empty());
}

void TestGridUndistortSettingWidget::cornersAreSortedIntoTheQuad_data()
{
    // Anchor i (top-left, top-right, bottom-right, bottom-left as first shown) goes to the
    // target of index order[i].
    QTest::addColumn<QList<int>>("order");
    // In the row "shuffled", order {2, 0, 3, 1} sends the first anchor to the bottom right, the
    // second to the top left, the third to the bottom left and the fourth to the top right. Corner
    // 0 of the quad must nevertheless be the top-left target, so the page has to sort by position
    // and not by anchor number.
    QTest::newRow("in-place") << QList<int>{0, 1, 2, 3};
    QTest::newRow("mirrored") << QList<int>{1, 0, 3, 2};
    QTest::newRow("upside-down") << QList<int>{3, 2, 1, 0};
    QTest::newRow("turned") << QList<int>{2, 3, 0, 1};
    QTest::newRow("shuffled") << QList<int>{2, 0, 3, 1};
}

void TestGridUndistortSettingWidget::cornersAreSortedIntoTheQuad()
{
    QFETCH(QList<int>, order);
    GridPage f;
    f.click("captureButton");
    // An irregular quadrilateral, listed clockwise from the top left. None of its corners is near
    // a starting position of the anchors, so an anchor that was never moved cannot pass for a
    // sorted corner.
    const std::array<QPointF, 4> corners{QPointF(300, 250), QPointF(1650, 200), QPointF(1700, 1250),
                                         QPointF(250, 1200)};
    f.placeCorners(std::array<QPointF, 4>{corners[size_t(order[0])], corners[size_t(order[1])],
                                          corners[size_t(order[2])], corners[size_t(order[3])]});
    // The scene reports the moves after the current event.
    QTRY_VERIFY(near(toQPointF(quadCorner(f.page.workingData(), 0)), corners[0], 8));
    // The tolerance of 8 is in picture pixels. The view shows the picture scaled down, so one step
    // of the mouse covers more than one picture pixel and a drag cannot hit its target exactly.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(toQPointF(quadCorner(f.page.workingData(), i)), corners[size_t(i)], 8),
                 qPrintable(QString::number(i)));
}

void TestGridUndistortSettingWidget::findPointsLocatesEveryCrossing()
{
    // Uses the denser lattice of id 300 and a larger picture than the other tests, 25 * 17 = 425
    // points in all.
    GridPage f(300, {3840, 2880});
    f.click("captureButton");
    f.placeCornersOnGrid();
    f.click("nextStepButton");
    QCOMPARE(f.step(), 1);
    const QList<GridUndistortSettingWidget::AnchorInfo> &anchors = f.page.anchors();
    QCOMPARE(anchors.size(), 25 * 17);
    double worst = 0;
    for (const GridUndistortSettingWidget::AnchorInfo &info : anchors) {
        // AnchorInfo counts rows and columns from one, trueCrossing from zero.
        const cv::Point2d truth = f.truthInPageCrop(info.row - 1, info.col - 1);
        worst = std::max(worst, QLineF(info.anchor->pos(), toQPointF(truth)).length());
    }
    // The largest single error counts, not the average, so one badly placed point is enough to
    // fail. The limit is one pixel of the crop image, where crossings are 150 pixels apart.
    QVERIFY2(worst < 1.0, qPrintable(QString::number(worst)));
    QCOMPARE(f.page.workingData().imageSize, cv::Size(3840, 2880));

    // The line mask lies over the colour crop until Color is ticked.
    QCOMPARE(f.page.colorImageItem()->pixmap().size(), QSize(4200, 3000));
    QVERIFY(f.page.blackAndWhiteImageItem()->isVisible());
    clickCheckBox(f.control<QCheckBox>("colorImageCheckBox"));
    QVERIFY(!f.page.blackAndWhiteImageItem()->isVisible());
}

void TestGridUndistortSettingWidget::pressedGridPointIsZoomed()
{
    GridPage f;
    f.page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    f.click("captureButton");
    f.placeCornersOnGrid();
    f.click("nextStepButton");
    auto *view = f.control<CalibGraphicsView>("gridGraphicsView");
    CalibAnchorGraphicsItem *anchor = f.page.anchors().at(40).anchor;
    const QPoint at = view->mapFromScene(anchor->pos());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(f.page.targetAnchor(), anchor);
    auto *zoom = f.control<QGraphicsView>("zoomGraphicsView");
    // The visible part of the zoom view in scene units. It must touch the pressed anchor and be
    // less than three anchors wide, so a view that merely showed the whole grid would fail.
    const QRectF shown = zoom->mapToScene(zoom->viewport()->rect()).boundingRect();
    QVERIFY(shown.intersects(anchor->sceneBoundingRect()));
    QVERIFY(shown.width() < 3 * anchor->sceneBoundingRect().width());
}

void TestGridUndistortSettingWidget::heatmapColours_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("deviation"); // in slider units
    QTest::addColumn<QColor>("colour");
    // Magnitude mode runs from hue 240 for no deviation down to 0 at the slider value and stays
    // there beyond it. For (0.3, 0.4) the length is 0.5, which gives 240 * (1 - 0.5) = 120.
    QTest::newRow("magnitude-none") << 0 << QPointF(0, 0) << QColor::fromHsv(240, 255, 255, 160);
    QTest::newRow("magnitude-half")
            << 0 << QPointF(0.3, 0.4) << QColor::fromHsv(120, 255, 255, 160);
    QTest::newRow("magnitude-full") << 0 << QPointF(1, 0) << QColor::fromHsv(0, 255, 255, 160);
    QTest::newRow("magnitude-beyond") << 0 << QPointF(-3, 2) << QColor::fromHsv(0, 255, 255, 160);
    // Direction mode takes the hue from the angle plus 180 degrees and the saturation from the
    // length, which is full from 1 upwards. For (1, 2) the angle is about 63 degrees, hence 243;
    // for (-0.5, 0) it is 180, so the hue wraps from 360 to 0 and the saturation is half of 255,
    // cut to 127.
    QTest::newRow("direction-none") << 1 << QPointF(0, 0) << QColor::fromHsv(180, 0, 255, 200);
    QTest::newRow("direction-right") << 1 << QPointF(2, 0) << QColor::fromHsv(180, 255, 255, 200);
    QTest::newRow("direction-steep") << 1 << QPointF(1, 2) << QColor::fromHsv(243, 255, 255, 200);
    QTest::newRow("direction-left-half")
            << 1 << QPointF(-0.5, 0) << QColor::fromHsv(0, 127, 255, 200);
}

void TestGridUndistortSettingWidget::heatmapColours()
{
    QFETCH(int, mode);
    QFETCH(QPointF, deviation);
    QFETCH(QColor, colour);
    // One search serves every row; each row leaves the controls as it found them.
    if (!m_found) {
        m_found = std::make_unique<GridPage>();
        m_found->click("captureButton");
        m_found->placeCornersOnGrid();
        m_found->click("nextStepButton");
    }
    GridPage &f = *m_found;
    const GridUndistortSettingWidget::AnchorInfo info = f.page.anchors().at(20);
    QVERIFY(!info.cell->isVisible());
    QVERIFY(!f.control<QFrame>("heatmapPropFrame")->isEnabled());

    clickCheckBox(f.control<QCheckBox>("heatmapCheckBox"));
    QVERIFY(f.control<QFrame>("heatmapPropFrame")->isEnabled());
    QVERIFY(info.cell->isVisible());
    auto *modes = f.control<QComboBox>("heatmapModeComboBox");
    modes->setFocus();
    // The mode is changed with the keyboard as a user would do it; the Up key near the end of the
    // test undoes this for the next row.
    if (mode == 1)
        QTest::keyClick(modes, Qt::Key_Down);
    QCOMPARE(modes->currentIndex(), mode);
    // The deviations in the table are multiples of this value, so (0.3, 0.4) moves the anchor by
    // (1.5, 2) pixels, a distance of 2.5.
    const double strength = f.control<QSlider>("heatmapScaleSlider")->value();
    QCOMPARE(strength, 5.0);

    // The cell sits on the point's ideal place; the anchor is dropped off it.
    const QPointF ideal = info.cell->rect().center();
    QCOMPARE(info.cell->rect().size(), QSizeF(150, 150));
    // Sets the position directly, since a simulated drag would round it to whole view pixels and
    // the colour comparison below is exact.
    info.anchor->updatePosition(ideal + deviation * strength);
    QCOMPARE(f.page.workingData().actualGrid.at<cv::Point2d>(info.row, info.col),
             cv::Point2d(ideal.x() + deviation.x() * strength,
                         ideal.y() + deviation.y() * strength));
    QCOMPARE(info.cell->brush().color(), colour);

    if (mode == 1)
        QTest::keyClick(modes, Qt::Key_Up);
    clickCheckBox(f.control<QCheckBox>("heatmapCheckBox"));
    QVERIFY(!info.cell->isVisible());
    QVERIFY(!f.control<QFrame>("heatmapPropFrame")->isEnabled());
}

void TestGridUndistortSettingWidget::goingBackDiscardsCorrections()
{
    GridPage f;
    f.click("captureButton");
    f.placeCornersOnGrid();
    f.click("nextStepButton");
    // A copy, so its row and column can still be used after the page has gone back and searched
    // again. Its anchor pointer is not used past that point; the point is then read from the
    // working data.
    const GridUndistortSettingWidget::AnchorInfo info = f.page.anchors().at(7);
    const QPointF found = info.anchor->pos();
    dragInView(f.control<CalibGraphicsView>("gridGraphicsView"), found, found + QPointF(90, 60));
    const cv::Point2d moved = f.page.workingData().actualGrid.at<cv::Point2d>(info.row, info.col);
    // Makes sure the drag really changed the point, otherwise the comparison after going back
    // would prove nothing. The drag aims about 108 pixels away, so 30 leaves ample room for
    // rounding.
    QVERIFY(QLineF(toQPointF(moved), found).length() > 30);

    f.click("prevStepButton");
    f.click("nextStepButton");
    const cv::Point2d again = f.page.workingData().actualGrid.at<cv::Point2d>(info.row, info.col);
    QVERIFY(near(toQPointF(again), found, 0.01));
    // So does Find Points.
    dragInView(f.control<CalibGraphicsView>("gridGraphicsView"), found, found + QPointF(90, 60));
    f.click("findGridButton");
    QVERIFY(near(toQPointF(f.page.workingData().actualGrid.at<cv::Point2d>(info.row, info.col)),
                 found, 0.01));
}

void TestGridUndistortSettingWidget::previewFollowsAMovedPoint()
{
    GridPage f;
    f.click("captureButton");
    f.placeCornersOnGrid();
    f.click("nextStepButton");
    f.click("nextStepButton");
    // A pixmap may hold its pixels in another format than the image it came from, so both sides
    // are brought to the same format before they are compared.
    const auto shown = [](QGraphicsPixmapItem *item) {
        return item->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto expected = [](const QImage &picture) {
        return picture.convertToFormat(QImage::Format_RGB32);
    };
    // The expected pictures come from calling the calibration directly with the page's own picture
    // and working data, so this test checks that the page shows the current result, not that the
    // correction itself is right.
    const GridCalibration::Preview first
            = GridCalibration::preview(f.page.capturedImage(), f.page.workingData());
    QCOMPARE(shown(f.page.previewImageItem()), expected(first.uncorrected));
    QCOMPARE(shown(f.page.previewCorrectedImageItem()), expected(first.corrected));
    // The cache key changes when a pixmap is replaced or altered, so an equal key later on shows
    // that the uncorrected picture was not built again.
    const qint64 uncorrectedKey = f.page.previewImageItem()->pixmap().cacheKey();

    f.click("prevStepButton");
    const QPointF found = f.page.anchors().at(40).anchor->pos();
    dragInView(f.control<CalibGraphicsView>("gridGraphicsView"), found, found + QPointF(6, -4));
    f.click("nextStepButton");
    const GridCalibration::Preview moved
            = GridCalibration::preview(f.page.capturedImage(), f.page.workingData());
    // Without this check a move too small to change the picture would let a stale preview pass.
    QVERIFY(moved.corrected != first.corrected);
    QCOMPARE(shown(f.page.previewCorrectedImageItem()), expected(moved.corrected));
    // The photograph as taken did not change: its pixmap is the one shown before.
    QCOMPARE(f.page.previewImageItem()->pixmap().cacheKey(), uncorrectedKey);
    QCOMPARE(shown(f.page.previewImageItem()), expected(moved.uncorrected));
}

void TestGridUndistortSettingWidget::leavingWithoutSaveKeepsRecord()
{
    GridPage f;
    // A record with a calibration of its own, maps built, as the dialog leaves it.
    UndistortData &record = f.camera->correctData()->undistortData();
    WarpedGrid photo = *f.photo;
    record = photo.data;
    photo.detect(photo.picture, record.expectGrid, record.actualGrid);
    record.calcFullSizeMapGrid(true);
    const UndistortData before = record;
    const uchar *mapData = record.fullMapX.data;
    // The fixture has already set the page up with an empty record; setting it up again makes it
    // start from the calibration just put in.
    f.page.setup(f.camera.get(), 400);

    f.click("captureButton");
    // The corners start on the record's.
    QVERIFY(near(f.page.cropAnchors()[1]->pos(), toQPointF(quadCorner(before, 1)), 0.01));
    f.placeCorners(std::array<QPointF, 4>{QPointF(300, 250), QPointF(1650, 200),
                                          QPointF(1700, 1250), QPointF(250, 1200)});
    f.click("nextStepButton");
    const GridUndistortSettingWidget::AnchorInfo info = f.page.anchors().at(3);
    dragInView(f.control<CalibGraphicsView>("gridGraphicsView"), info.anchor->pos(),
               info.anchor->pos() + QPointF(100, 0));
    f.click("nextStepButton");
    QCOMPARE(f.step(), 2);

    QCOMPARE(cv::norm(record.gridQuad, before.gridQuad, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(record.actualGrid, before.actualGrid, cv::NORM_INF), 0.0);
    // Compares the address of the map data as well as the values below, so maps moved to another
    // buffer would be noticed even if their contents were equal.
    QCOMPARE(record.fullMapX.data, mapData);
    QCOMPARE(cv::norm(record.fullMapX, before.fullMapX, cv::NORM_INF), 0.0);
    // The page's own corners must have moved, which shows that the record stayed as it was
    // although there was something to write.
    QVERIFY(cv::norm(f.page.workingData().gridQuad, before.gridQuad, cv::NORM_INF) > 10);
}

void TestGridUndistortSettingWidget::saveWritesRecordFileAndMaps()
{
    GridPage f;
    // Maps of an older calibration that the saved points must replace.
    UndistortData &record = f.camera->correctData()->undistortData();
    {
        WarpedGrid older;
        record = older.data;
        older.detect(older.picture, record.expectGrid, record.actualGrid);
        record.calcFullSizeMapGrid(true);
        QVERIFY(!record.fullMapX.empty());
    }
    f.page.setup(f.camera.get(), 400);
    f.click("captureButton");
    f.placeCornersOnGrid();
    f.click("nextStepButton");
    f.click("nextStepButton");
    QCOMPARE(f.step(), 2);
    QVERIFY(f.page.previewCorrectedImageItem()->isVisible());
    // Both boxes start ticked, so one click each hides the corrected picture and the grid lines.
    // Saving afterwards must not depend on what the preview happens to show.
    clickCheckBox(f.control<QCheckBox>("previewCorrectCheckBox"));
    QVERIFY(!f.page.previewCorrectedImageItem()->isVisible());
    clickCheckBox(f.control<QCheckBox>("previewGridCheckBox"));
    QVERIFY(!f.page.previewGridLines().first()->isVisible());

    ModalAnswers answers({press(QMessageBox::Ok)});
    f.click("saveButton");
    QTRY_VERIFY(answers.done());
    QCOMPARE(answers.titles, QStringList{QStringLiteral("Success")});
    QCOMPARE(answers.texts, QStringList{QStringLiteral("Saved successfully.")});

    const UndistortData &working = f.page.workingData();
    QCOMPARE(record.grid, (UndistortData::Grid{17, 13, 300, 150}));
    QCOMPARE(cv::norm(record.gridQuad, working.gridQuad, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(record.actualGrid, working.actualGrid, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(record.expectGrid, working.expectGrid, cv::NORM_INF), 0.0);
    QCOMPARE(record.imageSize, cv::Size(1920, 1440));
    // Record and working copy must not share one matrix buffer, since cv::Mat copies share their
    // data by default and the next edit on the page would then change the saved record too.
    QVERIFY(record.actualGrid.data != working.actualGrid.data);

    // The camera's maps are those of the saved points.
    UndistortData fresh = record;
    fresh.calcFullSizeMapGrid(true);
    // The maps are two larger than the 1920 by 1440 picture in each direction.
    QCOMPARE(record.fullMapX.size(), cv::Size(1922, 1442));
    QCOMPARE(cv::norm(record.fullMapX, fresh.fullMapX, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(record.fullMapY, fresh.fullMapY, cv::NORM_INF), 0.0);

    CameraCorrectData file;
    QVERIFY(file.load(f.file.toStdString()));
    QCOMPARE(file.undistortData().grid, record.grid);
    QCOMPARE(cv::norm(file.undistortData().actualGrid, record.actualGrid, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(file.undistortData().gridQuad, record.gridQuad, cv::NORM_INF), 0.0);

    // A file that cannot be written is said so.
    QVERIFY(QFile::remove(f.file));
    // A folder with the name of the parameter file makes opening it for writing fail.
    QVERIFY(QDir().mkdir(f.file));
    ModalAnswers failed({press(QMessageBox::Ok)});
    f.click("saveButton");
    QTRY_VERIFY(failed.done());
    QCOMPARE(failed.boxes(), QStringList{notWrittenBox()});
}

void TestGridUndistortSettingWidget::importWhileComputingTakesOverAfterwards_data()
{
    QTest::addColumn<int>("fromStep");
    QTest::newRow("finding points") << 0;
    QTest::newRow("preview") << 1;
}

void TestGridUndistortSettingWidget::importWhileComputingTakesOverAfterwards()
{
    QFETCH(int, fromStep);
    GridPage f;
    // The file to import: another calibration of the grid, corners and points of its own.
    CameraCorrectData other;
    {
        WarpedGrid photo = *f.photo;
        UndistortData &record = other.undistortData();
        record = photo.data;
        photo.detect(photo.picture, record.expectGrid, record.actualGrid);
        const AnchorQuad &q = record.gridQuad;
        // Shifts the top-left corner by (7, 5), so that the imported corners differ from those of
        // the photograph and can be recognised in the record afterwards.
        record.setGridPoints(AnchorQuad::corner(q, 0) + cv::Point2d(7, 5), AnchorQuad::corner(q, 1),
                             AnchorQuad::corner(q, 2), AnchorQuad::corner(q, 3));
    }
    const QString chosen = f.dir.filePath(QStringLiteral("other.json"));
    QVERIFY(other.save(chosen.toStdString()));

    WebcamSettingDialog dialog;
    dialog.setFileFolder(f.dir.path());
    // Stands in for the file dialog, so that the import goes on without a file being picked by
    // hand.
    dialog.importFileChooser = [chosen] {
        return chosen;
    };
    dialog.setWebCamera(f.camera.get(), 400);
    dialog.resize(1100, 800);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
    auto *page = child<GridUndistortSettingWidget>(&dialog, "undistWidget");
    auto *steps = child<QStackedWidget>(page, "stepStackWidget");
    auto *next = child<QPushButton>(page, "nextStepButton");
    auto *importButton = child<QPushButton>(&dialog, "importFileButton");
    clickTabOf(tabs, page);
    QTest::mouseClick(child<QPushButton>(page, "captureButton"), Qt::LeftButton);
    QTRY_VERIFY(!page->capturedImage().isNull());
    // Walks to the step before the one under test, so that the next press of Next starts the job
    // named by the row: the point search from step 0, the preview from step 1.
    for (int i = 0; i < fromStep; ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(steps->currentIndex(), fromStep);

    // The import is made from the file tab while the page waits for its job: posted before
    // Next is pressed, it comes before the job's end is reported, however fast the job is.
    bool imported = false;
    bool pageWaited = false;
    QMetaObject::invokeMethod(
            &dialog,
            [&] {
                pageWaited = !page->isEnabled();
                clickTabOf(tabs, importButton);
                ModalAnswers answers({press(QMessageBox::Yes), press(QMessageBox::Ok)});
                QTest::mouseClick(importButton, Qt::LeftButton);
                // The first box asks for confirmation and the second reports the result. value(1)
                // yields an empty string if the second box never came, so this ends as a failed
                // check and not as an access out of range.
                imported = answers.done() && answers.texts.value(1) == "Imported successfully.";
            },
            Qt::QueuedConnection);
    // The page runs events while it waits for its job, so the queued call above takes place inside
    // this click. The locals it captured by reference are therefore still alive, and both flags
    // can be checked immediately afterwards.
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(pageWaited);
    QVERIFY(imported);

    // The job's result is not shown over the imported record: the page starts again from it.
    const UndistortData &record = f.camera->correctData()->undistortData();
    QCOMPARE(cv::norm(record.gridQuad, other.undistortData().gridQuad, cv::NORM_INF), 0.0);
    QVERIFY(page->isEnabled());
    QCOMPARE(steps->currentIndex(), 0);
    QVERIFY(page->anchors().isEmpty());
    QVERIFY(page->previewGridLines().isEmpty());
    QCOMPARE(cv::norm(page->workingData().gridQuad, record.gridQuad, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(page->workingData().actualGrid, record.actualGrid, cv::NORM_INF), 0.0);

    // And the wizard goes on from there.
    clickTabOf(tabs, page);
    // Nothing is captured again: the page keeps its picture through the import, and the search now
    // starts from the imported corners.
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(steps->currentIndex(), 1);
    QCOMPARE(page->anchors().size(), 17 * 13);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(steps->currentIndex(), 2);
    QVERIFY(!page->previewCorrectedImageItem()->pixmap().isNull());
}

void TestGridUndistortSettingWidget::closingWhileComputingEndsCleanly_data()
{
    QTest::addColumn<int>("fromStep");
    QTest::newRow("finding points") << 0;
    QTest::newRow("preview") << 1;
}

void TestGridUndistortSettingWidget::closingWhileComputingEndsCleanly()
{
    QFETCH(int, fromStep);
    GridPage f;
    // Deleted once closed, as the main window keeps it.
    QPointer<WebcamSettingDialog> dialog = new WebcamSettingDialog;
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->setWebCamera(f.camera.get(), 400);
    dialog->resize(1100, 800);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *page = child<GridUndistortSettingWidget>(dialog, "undistWidget");
    auto *next = child<QPushButton>(page, "nextStepButton");
    clickTabOf(child<QTabWidget>(dialog, "tabWidget"), page);
    QTest::mouseClick(child<QPushButton>(page, "captureButton"), Qt::LeftButton);
    QTRY_VERIFY(!page->capturedImage().isNull());
    for (int i = 0; i < fromStep; ++i)
        QTest::mouseClick(next, Qt::LeftButton);

    // Escape closes the dialog while the page waits for its job (posted before Next, the key
    // comes before the job's end is reported).
    bool pageWaited = false;
    QMetaObject::invokeMethod(
            dialog,
            [&] {
                pageWaited = !page->isEnabled();
                QTest::keyClick(dialog, Qt::Key_Escape);
            },
            Qt::QueuedConnection);
    // The dialog may be gone once this click is over, so page and next must not be used after it;
    // the flag and the QPointer belong to the test and remain usable.
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(pageWaited);
    QTRY_VERIFY(dialog.isNull());
    // Nothing of the page's reached the camera's record.
    QVERIFY(f.camera->correctData()->undistortData().actualGrid.empty());
}

void TestGridUndistortSettingWidget::gridLinePaths_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<QSizeF>("area");
    // The area is the number of gaps times the pitch: 16 * 25 = 400 by 12 * 25 = 300 for id 400,
    // and 20 * 50 = 1000 by 12 * 50 = 600 for id 500.
    QTest::newRow("400") << 400 << 17 << 13 << 25.0 << QSizeF(400, 300);
    QTest::newRow("500") << 500 << 21 << 13 << 50.0 << QSizeF(1000, 600);
    QTest::newRow("300") << 300 << 25 << 17 << 25.0 << QSizeF(600, 400);
    QTest::newRow("100") << 100 << 25 << 17 << 25.0 << QSizeF(600, 400);
}

void TestGridUndistortSettingWidget::gridLinePaths()
{
    QFETCH(int, cameraId);
    QFETCH(int, vertical);
    QFETCH(int, horizontal);
    QFETCH(double, pitch);
    QFETCH(QSizeF, area);
    CameraRig rig;
    auto camera = rig.camera();
    GridUndistortSettingWidget page;
    page.setup(camera.get(), cameraId);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The spy has to be connected before the click, because the request is expected to have been
    // emitted by the time the click returns.
    QSignalSpy requested(&page, &GridUndistortSettingWidget::createGridProjectRequest);
    QTest::mouseClick(child<QPushButton>(&page, "createButton"), Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    const auto paths = requested.first().at(0).value<QList<QPainterPath>>();
    QCOMPARE(paths.size(), 3);

    const double w = area.width();
    const double h = area.height();
    // Each line is one move and one line element, hence two elements per line. The paths come in
    // the order vertical lines, horizontal lines, corner circles.
    QCOMPARE(paths[0].elementCount(), 2 * vertical);
    // The first crossing lies at (25, 25) and every line runs 5 units past the outermost
    // crossings, so vertical lines reach from 20 to h + 30. For id 400 the box spans 25 to 425
    // across and 20 to 330 down.
    QCOMPARE(paths[0].boundingRect(),
             QRectF(QPointF(25, 20), QPointF(25 + (vertical - 1) * pitch, h + 30)));
    QCOMPARE(paths[1].elementCount(), 2 * horizontal);
    QCOMPARE(paths[1].boundingRect(),
             QRectF(QPointF(20, 25), QPointF(w + 30, 25 + (horizontal - 1) * pitch)));
    // The last crossings carry the corner circles: the lattice spans the work area exactly.
    QCOMPARE(25 + (vertical - 1) * pitch, w + 25);
    QCOMPARE(25 + (horizontal - 1) * pitch, h + 25);
    for (const QPointF centre :
         {QPointF(25, 25), QPointF(w + 25, 25), QPointF(w + 25, h + 25), QPointF(25, h + 25)}) {
        QVERIFY(paths[2].contains(centre));
        // Points just inside and just outside to the right of the centre pin the circle's radius
        // between 4.9 and 5.2.
        QVERIFY(paths[2].contains(centre + QPointF(4.9, 0)));
        QVERIFY(!paths[2].contains(centre + QPointF(5.2, 0)));
    }
}

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestGridUndistortSettingWidget)
#include "tst_gridundistortsettingwidget.moc"
