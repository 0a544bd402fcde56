/*
 * Checks the cropping of a camera picture to its work area by six printed markers. A scene with
 * markers at known millimetre positions is rendered and sent through one of two roads, one for the
 * built-in camera ids and one for the USB ids. The test then looks for the dark spot at the
 * plane's origin in the crop and compares it with the place that the layout table gives. The
 * failure tests pin the other half of the contract: a false flag, the searched picture handed back
 * at its full size, and no exception.
 */
#include "builtincamera.h"
#include "markerscene.h"

#include <camera/hvip.h>
#include <camera/imageprocess.h>
#include <camera/lendsundistorthelper.h>

#include "markercrop_p.h"

#include <QTest>

#include <iostream>
#include <limits>
#include <sstream>

namespace {

// Work area of a camera, measured from the origin of the marker plane. The origin lies inside the
// area, so both corner coordinates are negative.
struct Layout
{
    cv::Point2d corner; // top-left of the work area, mm
    cv::Size2d area;    // mm
};

// Expected layouts, kept here apart from the tested code. The crop's size in pixels is the area
// times the scale: 300 x 198 mm at 3 px/mm gives 900 x 594. Ids without a case of their own share
// the layout of 500.
Layout layoutOf(int cameraId)
{
    switch (cameraId) {
    case 100:
    case 110:
        return {{-150, -99}, {300, 198}};
    case 200:
        return {{-237.5, -155}, {475, 310}};
    case 300:
        // Not centred: the area runs from x = -345 to 305, so a crop that wrongly centred the
        // origin would be noticed.
        return {{-345, -223}, {650, 450}};
    case 400:
        return {{-245, -191.5}, {450, 350}};
    default:
        return {{-545, -341}, {1050, 650}};
    }
}

// Scenes with two columns and three rows of markers. The columns lie outside the work area, for id
// 100 at x = -180 and 180 against edges at -150 and 150, so the markers themselves do not show in
// the crop.
MarkerScene sceneFor(int cameraId)
{
    switch (cameraId) {
    case 100:
    case 110:
        return MarkerScene({1600, 1200}, {800, 600}, 3.0, {-180, 180}, {-99, 0, 99}, 6.0);
    case 200:
        return MarkerScene({1920, 1080}, {960, 540}, 2.5, {-258, 258}, {-155, 0, 155}, 6.0);
    case 300:
        return MarkerScene({3840, 2880}, {1920, 1440}, 2.0, {-419.6, 419.6}, {-234, 0, 234}, 8.0);
    case 400:
        return MarkerScene({3840, 2880}, {1920, 1440}, 2.0, {-319.6, 319.6}, {-185, 0, 185}, 8.0);
    default:
        return MarkerScene({3840, 2880}, {1920, 1440}, 2.0, {-619.6, 619.6}, {-335, 0, 335}, 8.0);
    }
}

// Where the plane's origin shows in the crop of a camera id at pixelsPerMm.
cv::Point2d originInCrop(int cameraId, double pixelsPerMm)
{
    // The corner of the area is pixel (0, 0), so the origin lies at the negated corner times the
    // scale. Id 100 at 3 px/mm gives (450, 297), and id 300 at 5 px/mm gives (1725, 1115).
    return -layoutOf(cameraId).corner * pixelsPerMm;
}

QImage toImage(const cv::Mat &bgr, QImage::Format format)
{
    return ImageProcess::cvMatToQImage(bgr).convertToFormat(format);
}

cv::Mat toMat(const QImage &image)
{
    return ImageProcess::QImageToCvMat(image, true);
}

// Counts pixels of pure red in blue-first order, in pictures of three or four 8-bit channels. The
// window is cut to the picture first, because a cut-out reaching past the edge would throw.
int redPixels(const cv::Mat &picture, cv::Rect window)
{
    int count = 0;
    const cv::Mat part = picture(window & cv::Rect(0, 0, picture.cols, picture.rows));
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) {
            const uchar *p = part.ptr(y) + x * part.elemSize();
            count += p[0] == 0 && p[1] == 0 && p[2] == 255 ? 1 : 0;
        }
    return count;
}

// Redirects std::cout into a string for as long as the object lives, also when a failed check
// leaves the test early. The order of the members matters: text must exist before its buffer is
// installed. The destructor puts the old buffer back before text is destroyed.
struct CoutCapture
{
    std::ostringstream text;
    std::streambuf *previous = std::cout.rdbuf(text.rdbuf());
    ~CoutCapture() { std::cout.rdbuf(previous); }
};

// Prints both points on failure. A failed QVERIFY2 returns from this helper alone, so the calling
// test is marked as failed but runs on.
void verifyNear(cv::Point2d found, cv::Point2d expected, double tolerance)
{
    QVERIFY2(cv::norm(found - expected) <= tolerance,
             qPrintable(QStringLiteral("found (%1, %2), expected (%3, %4)")
                                .arg(found.x)
                                .arg(found.y)
                                .arg(expected.x)
                                .arg(expected.y)));
}

} // namespace

class tst_MarkerCrop : public QObject
{
    Q_OBJECT
private slots:
    void builtInCropShowsTheWorkArea_data();
    void builtInCropShowsTheWorkArea();
    void heightShiftsTheBuiltInCrop();
    void builtInRoadUndoesLensAndTurn_data();
    void builtInRoadUndoesLensAndTurn();
    void usbCropShowsTheWorkArea_data();
    void usbCropShowsTheWorkArea();
    void usbCropCorrection_data();
    void usbCropCorrection();
    void usbRoadAppliesTheGridMaps();
    void missingMarkerIsReported_data();
    void missingMarkerIsReported();
    void strayTargetReplacesALeftMarker();
    void unknownCameraIdsDoNotCrop();
    void oneChannelPictureIsTakenAsGrey();
    void untrustworthyPoseIsAFailure();
    void libraryErrorsBecomeFailures();
};

// The last row pins how a fraction is handled: 475 mm * 2.5 = 1187.5 becomes 1187, cut off and not
// rounded up.
void tst_MarkerCrop::builtInCropShowsTheWorkArea_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::newRow("100") << 100 << 3.0 << QSize(900, 594);
    QTest::newRow("110") << 110 << 3.0 << QSize(900, 594);
    QTest::newRow("200") << 200 << 3.0 << QSize(1425, 930);
    QTest::newRow("200, truncated") << 200 << 2.5 << QSize(1187, 775);
}

// Crops a rendered scene directly, with no lens correction, which tests the markers and the layout
// by themselves.
void tst_MarkerCrop::builtInCropShowsTheWorkArea()
{
    QFETCH(int, cameraId);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    const MarkerScene scene = sceneFor(cameraId);
    // Starts with the opposite of the wanted result, so the value checked below must come from the
    // call. The other tests do the same.
    bool ok = false;
    const cv::Mat out = hvip::cropByMarkers(scene.render(), cameraId, float(scale), 0.0f, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), cv::Size(size.width(), size.height()));
    QCOMPARE(out.type(), CV_8UC3);
    const cv::Point2d origin = originInCrop(cameraId, scale);
    verifyNear(darkCentroid(out, origin), origin, 1.0);
}

void tst_MarkerCrop::heightShiftsTheBuiltInCrop()
{
    // Seen from straight above at 3 px/mm, a surface 10 mm up shows at f / (Z - 10) px/mm, and
    // the crop's corners move by (1.2, -0.4) px: the origin on the marker plane, under the
    // centre, lands away from the crop's centre by that shift in crop pixels.
    const MarkerScene scene = sceneFor(100);
    // Focal length in pixels. Divided by the 3 px/mm of the scene it gives a camera height of
    // about 523.4 mm; 10 mm further up the scale is about 3.058 px/mm.
    const double f = 1570.0882568359375;
    const double z = f / scene.pixelsPerMm;
    const double atHeight = f / (z - 10.0);
    bool ok = false;
    const cv::Mat out = hvip::cropByMarkers(scene.render(), 100, 3.0f, 10.0f, ok);
    QVERIFY(ok);
    // The shift is converted to crop pixels with 3 / 3.058, which gives about (-1.18, 0.39) and an
    // expected origin near (448.8, 297.4). The tolerance of 0.5 is well below the shift's length
    // of about 1.24, so a missing shift fails the test.
    const cv::Point2d expected = originInCrop(100, 3.0) + cv::Point2d(-1.2, 0.4) * (3.0 / atHeight);
    verifyNear(darkCentroid(out, expected), expected, 0.5);
}

void tst_MarkerCrop::builtInRoadUndoesLensAndTurn_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<QSize>("size");
    QTest::newRow("100") << 100 << QSize(900, 594);
    QTest::newRow("110") << 110 << QSize(900, 594);
    QTest::newRow("200") << 200 << QSize(1425, 930);
}

// The rendered scene first passes through builtInCameraPicture for its id. The full road must
// still bring the origin to the same place as the plain crop, and it returns RGB888 although it is
// given RGB32.
void tst_MarkerCrop::builtInRoadUndoesLensAndTurn()
{
    QFETCH(int, cameraId);
    QFETCH(QSize, size);
    const MarkerScene scene = sceneFor(cameraId);
    const QImage picture
            = toImage(builtInCameraPicture(scene.render(), cameraId), QImage::Format_RGB32);
    bool ok = false;
    const QImage out = ImageProcess::undistortAndCropByMarkers(picture, cameraId, 3.0, 0.0, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), size);
    QCOMPARE(out.format(), QImage::Format_RGB888);
    const cv::Point2d origin = originInCrop(cameraId, 3.0);
    verifyNear(darkCentroid(toMat(out), origin), origin, 1.0);
}

void tst_MarkerCrop::usbCropShowsTheWorkArea_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<QSize>("size");
    QTest::newRow("300") << 300 << QSize(3250, 2250);
    QTest::newRow("400") << 400 << QSize(2250, 1750);
    QTest::newRow("500") << 500 << QSize(5250, 3250);
}

// Default-constructed grid and crop data stand for a camera without any stored correction, so the
// crop must match the layout table as it is.
void tst_MarkerCrop::usbCropShowsTheWorkArea()
{
    QFETCH(int, cameraId);
    QFETCH(QSize, size);
    const MarkerScene scene = sceneFor(cameraId);
    bool ok = false;
    // The height of the crop correction plays no part here: at any height no shift is added.
    const cv::Mat out = hvip::cropByMarkersForOrrinB(scene.render(), cameraId, UndistortData(),
                                                     CameraCropData(), 5.0f, 0.0f, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), cv::Size(size.width(), size.height()));
    const cv::Point2d origin = originInCrop(cameraId, 5.0);
    verifyNear(darkCentroid(out, origin, 40), origin, 1.0);
}

void tst_MarkerCrop::usbCropCorrection_data()
{
    QTest::addColumn<double>("shiftMm");
    QTest::newRow("expect equal to actual") << 0.0;
    QTest::newRow("actual 2 mm right of expect") << 2.0;
}

// The crop correction is given as four point pairs, clockwise from the top left. Here the actual
// points differ from the expected ones by a shift in x alone.
void tst_MarkerCrop::usbCropCorrection()
{
    QFETCH(double, shiftMm);
    const MarkerScene scene = sceneFor(300);
    CameraCropData correction;
    correction.expect.setPoints({100, 80}, {550, 80}, {550, 370}, {100, 370});
    correction.actual.setPoints({100 + shiftMm, 80}, {550 + shiftMm, 80}, {550 + shiftMm, 370},
                                {100 + shiftMm, 370});
    bool ok = false;
    const QImage out = ImageProcess::undistortAndCropByMarkersWebCam(
            toImage(scene.render(), QImage::Format_RGB32), 300, UndistortData(), correction, 5.0,
            0.0, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), QSize(3250, 2250));
    // The content moves by the shift against the direction the points were measured off.
    const cv::Point2d expected = originInCrop(300, 5.0) - cv::Point2d(shiftMm * 5.0, 0.0);
    verifyNear(darkCentroid(toMat(out), expected, 40), expected, 1.0);
}

// Uses a grid record that changes nothing visible, so the result can be checked against the plain
// layout while the maps are still applied.
void tst_MarkerCrop::usbRoadAppliesTheGridMaps()
{
    // A grid record whose measured crossings are the ideal ones straightens nothing, but the
    // picture the markers are found in is the corrected one, 2 px larger each way.
    UndistortData grid;
    grid.setGrid({9, 7, 150, 300});
    grid.imageSize = cv::Size(3840, 2880);
    grid.setGridPoints({600, 500}, {3200, 520}, {3250, 2400}, {580, 2380});
    cv::Mat mask = cv::Mat::zeros(grid.cropSize(), CV_8UC1);
    cv::Mat ignored;
    // The expected grid does not depend on the mask, so an empty one will do. The measured grid
    // from an empty mask would be displaced, which is why it is ignored and replaced by a copy of
    // the expected one.
    LendsUndistortHelper::findCrossPoints(mask, grid.grid, grid.expectGrid, ignored);
    grid.actualGrid = grid.expectGrid.clone();
    grid.calcFullSizeMapGrid(false);
    QVERIFY(!grid.fullMapX.empty());

    const MarkerScene scene = sceneFor(400);
    // Leaves out one marker so that the call fails and returns the picture it searched. Its size
    // of 3842 x 2882 shows that the corrected picture was used and not the 3840 x 2880 input.
    cv::Mat picture = scene.render(1);
    bool ok = true;
    CoutCapture out;
    const cv::Mat failed
            = hvip::cropByMarkersForOrrinB(picture, 400, grid, CameraCropData(), 5.0f, 0.0f, ok);
    QVERIFY(!ok);
    QCOMPARE(failed.size(), cv::Size(3842, 2882));
    QVERIFY(!grid.fullMapX.empty());

    // The same grid record must serve a second call, this time with all six markers present.
    const cv::Mat cropped = hvip::cropByMarkersForOrrinB(scene.render(), 400, grid,
                                                         CameraCropData(), 5.0f, 0.0f, ok);
    QVERIFY(ok);
    const cv::Point2d origin = originInCrop(400, 5.0);
    verifyNear(darkCentroid(cropped, origin, 40), origin, 1.0);
}

void tst_MarkerCrop::missingMarkerIsReported_data()
{
    QTest::addColumn<int>("cameraId");
    QTest::addColumn<int>("thickness");
    QTest::newRow("built-in") << 100 << 3;
    QTest::newRow("USB") << 300 << 12;
}

// With one of six markers left out, both roads must report the count on std::cout and return the
// picture with the found markers outlined. The text is compared whole, so an added line break
// would fail the test.
void tst_MarkerCrop::missingMarkerIsReported()
{
    QFETCH(int, cameraId);
    QFETCH(int, thickness);
    const MarkerScene scene = sceneFor(cameraId);
    const cv::Mat picture = scene.render(2);
    cv::Mat out;
    bool ok = true;
    CoutCapture text;
    if (cameraId == 100)
        out = hvip::cropByMarkers(picture, cameraId, 3.0f, 0.0f, ok);
    else
        out = hvip::cropByMarkersForOrrinB(picture, cameraId, UndistortData(), CameraCropData(),
                                           5.0f, 0.0f, ok);
    QVERIFY(!ok);
    QCOMPARE(QString::fromStdString(text.text.str()),
             QStringLiteral("Failed.. Detected marker count:5"));
    QCOMPARE(out.size(), picture.size());

    // The outline of each found marker is drawn in red with the thickness of its road.
    const cv::Point2d found = scene.pixelOf(scene.markers[0]);
    // A marker is seven units wide, so its left outline runs 3.5 units from the centre: 21 pixels
    // for id 100 and 28 for id 300.
    const double half = 3.5 * scene.unit;
    // The window is five rows high and straddles that vertical outline, so it holds about five
    // times the line's thickness in red pixels. The limits are 10 to 25 for thickness 3 and 55 to
    // 70 for thickness 12.
    const int red = redPixels(out, cv::Rect(int(found.x - half - 10), int(found.y - 2), 20, 5));
    QVERIFY2(red >= 5 * (thickness - 1) && red <= 5 * (thickness + 2),
             qPrintable(QString::number(red)));
    // Nothing may be drawn around the marker that was left out.
    const cv::Point2d missing = scene.pixelOf(scene.markers[2]);
    QCOMPARE(redPixels(out, cv::Rect(int(missing.x - 40), int(missing.y - 40), 80, 80)), 0);
}

void tst_MarkerCrop::strayTargetReplacesALeftMarker()
{
    // A seventh target far left is kept among the three leftmost and a real marker is dropped;
    // the crop goes on from the wrong points.
    MarkerScene scene = sceneFor(100);
    // Added before rendering, so the target is drawn like the real ones, 60 mm to the left of the
    // left column.
    scene.markers.emplace_back(-240, 0);
    bool ok = false;
    const cv::Mat out = hvip::cropByMarkers(scene.render(), 100, 3.0f, 0.0f, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), cv::Size(900, 594));
    const cv::Point2d origin = originInCrop(100, 3.0);
    // The flag stays true, so the displacement is the one sign of the wrong choice: more than 3
    // pixels, which is 1 mm at this scale.
    QVERIFY(cv::norm(darkCentroid(out, origin, 80) - origin) > 3.0);
}

// Each road accepts its own ids: 300 is refused by the built-in road and 100 by the USB road. A
// refused picture comes back uncropped, and a scale of zero is refused as well.
void tst_MarkerCrop::unknownCameraIdsDoNotCrop()
{
    const MarkerScene scene = sceneFor(100);
    const cv::Mat picture = scene.render();
    const QImage image = toImage(picture, QImage::Format_RGB888);
    for (int cameraId : {0, 300}) {
        bool ok = true;
        const QImage out = ImageProcess::undistortAndCropByMarkers(image, cameraId, 3.0, 0.0, ok);
        QVERIFY(!ok);
        QCOMPARE(out, image);
    }
    bool ok = true;
    cv::Mat out = hvip::cropByMarkers(picture, 300, 3.0f, 0.0f, ok);
    QVERIFY(!ok);
    QCOMPARE(out.size(), picture.size());
    ok = true;
    out = hvip::cropByMarkersForOrrinB(picture, 100, UndistortData(), CameraCropData(), 5.0f, 0.0f,
                                       ok);
    QVERIFY(!ok);
    QCOMPARE(out.size(), picture.size());
    ok = true;
    out = hvip::cropByMarkers(picture, 100, 0.0f, 0.0f, ok);
    QVERIFY(!ok);

    // Lens correction alone treats an unknown id as nothing to do and returns the same pixels, and
    // an empty picture stays empty.
    const cv::Mat undistorted = hvip::undistort(picture, 42);
    QCOMPARE(cv::norm(undistorted, picture, cv::NORM_INF), 0.0);
    QVERIFY(hvip::undistort(cv::Mat(), 100).empty());
    // The output has the nominal size whatever the input measures.
    QCOMPARE(hvip::undistort(cv::Mat(300, 400, CV_8UC3), 200).size(), cv::Size(1920, 1080));
}

// A one-channel picture goes through the search and the crop without conversion, and the crop
// keeps its single channel.
void tst_MarkerCrop::oneChannelPictureIsTakenAsGrey()
{
    const MarkerScene scene = sceneFor(100);
    cv::Mat grey;
    cv::cvtColor(scene.render(), grey, cv::COLOR_BGR2GRAY);
    const hvip::MarkerSearch search = hvip::findMarkers(grey);
    QVERIFY(search.found);
    QCOMPARE(search.centroids.size(), size_t(6));
    // Ordered top-left, top-right, middle-left, middle-right, bottom-left, bottom-right.
    for (size_t i = 0; i < 6; ++i)
        verifyNear(cv::Point2d(search.centroids[i]), scene.pixelOf(scene.markers[i]), 1.0);
    bool ok = false;
    const cv::Mat out = hvip::cropByMarkers(grey, 100, 3.0f, 0.0f, ok);
    QVERIFY(ok);
    QCOMPARE(out.type(), CV_8UC1);
}

// Calls the transform directly with damaged marker positions. An empty result is the failure
// signal, and it must come before any crop is made from a useless pose.
void tst_MarkerCrop::untrustworthyPoseIsAFailure()
{
    const MarkerScene scene = sceneFor(100);
    std::vector<cv::Point2f> centroids;
    for (const cv::Point2d &marker : scene.markers)
        centroids.emplace_back(scene.pixelOf(marker));
    // The intact points give a transform, so the refusal of the NaN case below is due to the one
    // value changed in it.
    QVERIFY(hvip::detail::workAreaTransform(100, centroids, 3.0f, 0.0f, true));

    std::vector<cv::Point2f> broken = centroids;
    // Every ordered comparison with NaN is false, so a check that merely asks whether an error is
    // too large would let this point through.
    broken[3] = cv::Point2f(std::numeric_limits<float>::quiet_NaN(), 600.0f);
    QVERIFY(!hvip::detail::workAreaTransform(100, broken, 3.0f, 0.0f, true));
    broken = centroids;
    broken[0].x = std::numeric_limits<float>::infinity();
    QVERIFY(!hvip::detail::workAreaTransform(300, broken, 5.0f, 0.0f, false));
    QVERIFY(!hvip::detail::workAreaTransform(42, centroids, 3.0f, 0.0f, true));
    QVERIFY(!hvip::detail::workAreaTransform(100, {}, 3.0f, 0.0f, true));
}

// The pictures have a valid size and the ids are known, so the element type is what makes these
// calls fail. The caller gets a picture of the input's size back and sees no cv::Exception.
void tst_MarkerCrop::libraryErrorsBecomeFailures()
{
    // Element types the thresholds refuse: the library's error becomes a false flag.
    const cv::Mat floats(120, 160, CV_32FC3, cv::Scalar::all(0.5));
    bool ok = true;
    cv::Mat out = hvip::cropByMarkers(floats, 100, 3.0f, 0.0f, ok);
    QVERIFY(!ok);
    QCOMPARE(out.size(), floats.size());
    ok = true;
    out = hvip::cropByMarkersForOrrinB(cv::Mat(120, 160, CV_16UC3, cv::Scalar::all(9)), 300,
                                       UndistortData(), CameraCropData(), 5.0f, 0.0f, ok);
    QVERIFY(!ok);
    QCOMPARE(out.size(), cv::Size(160, 120));
    cv::Mat wide(40, 40, CV_16UC3, cv::Scalar::all(3));
    // The block size is odd and above 1, so it is the 16-bit type that leads to the empty mask.
    QVERIFY(LendsUndistortHelper::binarization(wide, 11, 5).empty());
}

// QImage works without a GUI application, so the tests run where there is no display.
QTEST_GUILESS_MAIN(tst_MarkerCrop)
#include "tst_markercrop.moc"
