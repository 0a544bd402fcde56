/*
 * Checks the lens correction from its pieces up to the finished lookup maps: splines first, then
 * the mesh spread over a grid of crossings, then the record that turns expected and measured
 * crossings into maps for a whole picture. The map tests get their crossings in two ways:
 * identityRecord sets the measured ones equal to the ideal ones, while WarpedGrid supplies a
 * picture in which they are detected. The grid, image size, corner points and both crossing
 * matrices are filled in before the maps are calculated. plainMaps repeats that calculation slowly
 * and serves as the reference for the real one.
 */
#include "gridfixture.h"

#include <camera/meshgrid.h>
#include <camera/undistortdata.h>

#include <QTest>

#include <vector>

namespace {

// Knot positions of a grid row: the border points and the crossings.
std::vector<double> gridKnots(const UndistortData::Grid &g, int length)
{
    // For 5 columns, margin 30, scale 100 and length 460 the knots are 0, 30, 130, 230, 330, 430
    // and 459.
    std::vector<double> knots{0.0};
    for (int c = 0; c < g.col; ++c)
        knots.push_back(g.margin + c * g.scale);
    // The last knot is the index of the last pixel, so it is one less than the length.
    knots.push_back(length - 1);
    return knots;
}

// A record whose measured crossings are the ideal ones.
UndistortData identityRecord(const UndistortData::Grid &grid, cv::Size imageSize)
{
    UndistortData data;
    data.setGrid(grid);
    data.imageSize = imageSize;
    const double w = imageSize.width;
    const double h = imageSize.height;
    // The corners are given as fractions of the picture, clockwise from the top left. They form a
    // slightly skewed quad, so the perspective step is exercised even though the crossings
    // themselves are undistorted.
    data.setGridPoints({0.1 * w, 0.12 * h}, {0.88 * w, 0.1 * h}, {0.9 * w, 0.9 * h},
                       {0.11 * w, 0.87 * h});
    cv::Mat mask = cv::Mat::zeros(data.cropSize(), CV_8UC1);
    cv::Mat ignored;
    // A blank mask is enough here, because the measured crossings go to a matrix that is thrown
    // away and just the expected positions are kept.
    LendsUndistortHelper::findCrossPoints(mask, grid, data.expectGrid, ignored);
    // The clone matters: a plain cv::Mat assignment shares its pixels, and tests that shift
    // actualGrid in place would then shift expectGrid by the same amount and hide the change.
    data.actualGrid = data.expectGrid.clone();
    return data;
}

// The maps hold absolute source coordinates, so in an identity map the value at column x and row y
// is x in fullMapX and y in fullMapY. Every seventh pixel in both directions is sampled, and the
// result is the largest deviation on either axis.
double worstIdentityError(const UndistortData &data, cv::Rect area)
{
    double worst = 0.0;
    for (int y = area.y; y < area.y + area.height; y += 7)
        for (int x = area.x; x < area.x + area.width; x += 7) {
            worst = std::max(worst, std::abs(double(data.fullMapX.at<float>(y, x)) - x));
            worst = std::max(worst, std::abs(double(data.fullMapY.at<float>(y, x)) - y));
        }
    return worst;
}

// The maps computed the plain way, one spline per output column evaluated pixel by pixel and
// the carrying back done in one pass in reading order.
void plainMaps(const UndistortData &data, cv::Mat &fullX, cv::Mat &fullY)
{
    const cv::Size crop = data.cropSize();
    cv::Mat channels[2];
    cv::split(data.actualGrid, channels);
    cv::Mat cropMaps[2];
    for (int axis = 0; axis < 2; ++axis) {
        // The knots come from the expected positions and the values from the measured ones, so the
        // map answers where in the distorted crop the pixel for an ideal position is found.
        const cv::Mat &positions = data.expectGrid;
        std::vector<Spline> rows(size_t(positions.rows));
        std::vector<double> knotsY;
        for (int r = 0; r < positions.rows; ++r) {
            std::vector<double> x, y;
            for (int c = 0; c < positions.cols; ++c) {
                x.push_back(positions.at<cv::Vec2d>(r, c)[0]);
                y.push_back(channels[axis].at<double>(r, c));
            }
            rows[size_t(r)].setPoints(x, y, Spline::Cubic);
            // One y stands for the whole grid row, which relies on the expected positions of a row
            // lying at the same height.
            knotsY.push_back(positions.at<cv::Vec2d>(r, 0)[1]);
        }
        cropMaps[axis].create(crop, CV_32FC1);
        for (int x = 0; x < crop.width; ++x) {
            std::vector<double> values;
            // The row splines are evaluated at this x first, giving one value per grid row. The
            // column spline then runs through those values, which makes the surface a spline of
            // splines.
            for (const Spline &row : rows)
                values.push_back(row(x));
            Spline column;
            column.setPoints(knotsY, values, Spline::Cubic);
            for (int y = 0; y < crop.height; ++y)
                cropMaps[axis].at<float>(y, x) = float(column(y));
        }
    }
    // warpPerspective inverts the matrix it is given unless told otherwise. Passing the inverse
    // crop transform as the forward one therefore fills the full-size map by looking up the crop,
    // and places outside the crop become 0.
    const cv::Mat minv = data.cropTransform().inv(cv::DECOMP_LU);
    const cv::Size full(data.imageSize.width + 2, data.imageSize.height + 2);
    cv::warpPerspective(cropMaps[0], fullX, minv, full, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    cv::warpPerspective(cropMaps[1], fullY, minv, full, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    // The same inverse serves a second purpose below: the warped maps still hold crop coordinates,
    // and this matrix takes them back to picture coordinates.
    const cv::Matx33d inv(minv);
    for (int i = 0; i < fullX.rows; ++i)
        for (int j = 0; j < fullX.cols; ++j) {
            float &x = fullX.at<float>(i, j);
            float &y = fullY.at<float>(i, j);
            // Zero marks a place that the crop does not reach. The tests of the neighbours two to
            // the right and two below need the raw warped values, and reading order guarantees
            // them because those pixels have not been rewritten yet. Going backwards or splitting
            // the pass carelessly would compare against converted values instead.
            if (x == 0.0f || y == 0.0f || (j + 2 < fullX.cols && fullX.at<float>(i, j + 2) == 0.0f)
                || (i + 2 < fullY.rows && fullY.at<float>(i + 2, j) == 0.0f)) {
                x = float(j);
                y = float(i);
                continue;
            }
            // x and y are references into the maps, so the point is computed from both before
            // either is overwritten. Dividing by the third component completes the perspective
            // mapping.
            const cv::Vec3d p = inv * cv::Vec3d(x, y, 1.0);
            x = float(p[0] / p[2]);
            y = float(p[1] / p[2]);
        }
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name with _data appended, so
// the two names have to be changed together.
class tst_UndistortData : public QObject
{
    Q_OBJECT
private slots:
    void splinePassesThroughItsKnots_data();
    void splinePassesThroughItsKnots();
    void findClosest_data();
    void findClosest();
    void failedFactorisationGivesStraightPieces_data();
    void failedFactorisationGivesStraightPieces();
    void meshGridOfAPlaneIsThePlane();
    void mapsEqualThePlainComputation_data();
    void mapsEqualThePlainComputation();
    void cropSize_data();
    void cropSize();
    void cropTransformTakesTheQuadToTheGrid();
    void uncalibratedCorrectionPassesThePictureOn();
    void identityGridsGiveTheIdentityCorrection();
    void mapsAreBuiltOnceUnlessForced();
    void rebuildOnACopyLeavesTheOriginal();
    void gridsThatDoNotFitGiveNoMaps();
};

void tst_UndistortData::splinePassesThroughItsKnots_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("linear") << int(Spline::Linear);
    QTest::newRow("cubic") << int(Spline::Cubic);
    QTest::newRow("cubic Hermite") << int(Spline::CubicHermite);
}

void tst_UndistortData::splinePassesThroughItsKnots()
{
    QFETCH(int, type);
    const std::vector<double> x{0, 30, 130, 230, 330, 359};
    const std::vector<double> y{2, 35, 128, 236, 329, 361};
    Spline spline;
    spline.setPoints(x, y, Spline::SplineType(type));
    // qFuzzyCompare works relative to the size of its arguments and is of no use near zero, hence
    // the 1 added to both sides.
    for (size_t k = 0; k < x.size(); ++k)
        QVERIFY2(qFuzzyCompare(spline(x[k]) + 1.0, y[k] + 1.0), qPrintable(QString::number(k)));
    // Between knots the value stays between its neighbours for this gentle data.
    QVERIFY(spline(80) > 35 && spline(80) < 128);
}

void tst_UndistortData::findClosest_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("piece");
    // A position belongs to the piece that starts at the last knot not above it, so 150 gives 1
    // and 200 itself gives 2. Positions outside the knots are held to the first or last index.
    QTest::newRow("below the first knot") << -5.0 << 0;
    QTest::newRow("at the first knot") << 0.0 << 0;
    QTest::newRow("inside") << 150.0 << 1;
    QTest::newRow("at an inner knot") << 200.0 << 2;
    QTest::newRow("at the last knot") << 300.0 << 3;
    QTest::newRow("beyond the last knot") << 900.0 << 3;
}

void tst_UndistortData::findClosest()
{
    QFETCH(double, x);
    QFETCH(int, piece);
    Spline spline;
    spline.setPoints({0, 100, 200, 300}, {0, 1, 4, 9}, Spline::Cubic);
    QCOMPARE(spline.findClosest(x), piece);
}

void tst_UndistortData::failedFactorisationGivesStraightPieces_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("straight");
    // The first knot spacing against the inner one decides whether the factorisation succeeds.
    QTest::newRow("default grid") << 150 << true;
    QTest::newRow("margin 30") << 30 << false;
}

void tst_UndistortData::failedFactorisationGivesStraightPieces()
{
    QFETCH(int, margin);
    QFETCH(bool, straight);
    UndistortData::Grid grid;
    grid.margin = margin;
    // The grid's pixel width is the inner spacings plus a margin on both sides: with 25 columns at
    // scale 100, margin 150 gives 2700 and margin 30 gives 2460.
    const int width = grid.scale * (grid.col - 1) + 2 * margin;
    const std::vector<double> x = gridKnots(grid, width);
    // The values must bend. On a straight line the second-order coefficients would be zero even
    // after a successful factorisation, and the two rows could not be told apart. At the right end
    // the deviation is about 5.4 pixels for a width of 2700.
    std::vector<double> y;
    for (double knot : x)
        y.push_back(knot + 0.002 * knot * knot / width * (knot > width / 2 ? 1 : -1));
    Spline spline;
    spline.setPoints(x, y, Spline::Cubic);
    bool allZero = true;
    // The quadratic coefficients are the visible sign of the fallback: if they are all zero, the
    // pieces are straight.
    for (double c : spline.c())
        allZero = allZero && c == 0.0;
    QCOMPARE(allZero, straight);
    if (straight) {
        // Halfway between two knots a straight piece gives exactly the mean of the two values.
        const double middle = 0.5 * (x[3] + x[4]);
        QVERIFY(qFuzzyCompare(spline(middle), 0.5 * (y[3] + y[4])));
    }
}

void tst_UndistortData::meshGridOfAPlaneIsThePlane()
{
    const UndistortData::Grid grid{5, 4, 30, 100};
    // Four spacings across, three down and twice the margin of 30 make 460 by 360 pixels.
    const cv::Size size(grid.scale * 4 + 60, grid.scale * 3 + 60);
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    cv::Mat positions;
    cv::Mat ignored;
    LendsUndistortHelper::findCrossPoints(mask, grid, positions, ignored);
    cv::Mat values(positions.size(), CV_64FC2);
    for (int r = 0; r < positions.rows; ++r)
        for (int c = 0; c < positions.cols; ++c) {
            const cv::Vec2d p = positions.at<cv::Vec2d>(r, c);
            // Both channels are linear in the position. Straight and cubic pieces reproduce a
            // linear function alike, so the expected value is known at every pixel and not just at
            // the knots.
            values.at<cv::Vec2d>(r, c) = cv::Vec2d(0.5 * p[0] + 3.0, 2.0 * p[1] - 1.0);
        }
    cv::Mat mapX;
    cv::Mat mapY;
    MeshGrid().calcMeshDeformation(size, positions, values, mapX, mapY);
    QCOMPARE(mapX.size(), size);
    QCOMPARE(mapX.type(), CV_32FC1);
    for (int y = 0; y < size.height; y += 13)
        for (int x = 0; x < size.width; x += 11) {
            QVERIFY(std::abs(mapX.at<float>(y, x) - (0.5f * x + 3.0f)) < 1e-3f);
            QVERIFY(std::abs(mapY.at<float>(y, x) - (2.0f * y - 1.0f)) < 1e-3f);
        }
}

void tst_UndistortData::mapsEqualThePlainComputation_data()
{
    QTest::addColumn<int>("margin");
    QTest::newRow("straight pieces") << 60;
    QTest::newRow("cubic pieces") << 30;
}

void tst_UndistortData::mapsEqualThePlainComputation()
{
    QFETCH(int, margin);
    WarpedGrid grid({13, 9, margin, 100},
                    {cv::Point2d(90, 70), cv::Point2d(1190, 95), cv::Point2d(1170, 890),
                     cv::Point2d(110, 870)},
                    cv::Size(1280, 960));
    // This is a reference into the fixture, so the detected crossings land in the same record that
    // calculates the maps.
    UndistortData &data = grid.data;
    grid.detect(grid.picture, data.expectGrid, data.actualGrid);
    data.calcFullSizeMapGrid(true);
    cv::Mat plainX;
    cv::Mat plainY;
    plainMaps(data, plainX, plainY);
    QCOMPARE(data.fullMapX.size(), plainX.size());
    // The largest difference has to be exactly zero, not merely small. Any reordering of the
    // floating-point work in the real calculation that changes a single rounding will show up
    // here.
    QCOMPARE(cv::norm(data.fullMapX, plainX, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(data.fullMapY, plainY, cv::NORM_INF), 0.0);
}

void tst_UndistortData::cropSize_data()
{
    QTest::addColumn<QList<int>>("grid");
    QTest::addColumn<QSize>("size");
    // The size is scale times one less than the number of crossings, plus two margins: 100 * 24 +
    // 300 = 2700 and 100 * 16 + 300 = 1900.
    QTest::newRow("default") << QList<int>{25, 17, 150, 100} << QSize(2700, 1900);
    QTest::newRow("coarse") << QList<int>{17, 13, 150, 300} << QSize(5100, 3900);
}

void tst_UndistortData::cropSize()
{
    QFETCH(QList<int>, grid);
    QFETCH(QSize, size);
    UndistortData data;
    data.setGrid({grid[0], grid[1], grid[2], grid[3]});
    QCOMPARE(data.cropSize(), cv::Size(size.width(), size.height()));
}

void tst_UndistortData::cropTransformTakesTheQuadToTheGrid()
{
    UndistortData data;
    data.setGridPoints({100, 80}, {1800, 120}, {1750, 1300}, {130, 1250});
    std::vector<cv::Point2d> corners{{100, 80}, {1800, 120}, {1750, 1300}, {130, 1250}};
    std::vector<cv::Point2d> mapped;
    cv::perspectiveTransform(corners, mapped, data.cropTransform());
    // The corners go to the outermost crossings, not to the edges of the crop: 150 + 24 * 100 =
    // 2550 and 150 + 16 * 100 = 1750.
    const std::vector<cv::Point2d> target{{150, 150}, {2550, 150}, {2550, 1750}, {150, 1750}};
    for (size_t i = 0; i < 4; ++i)
        QVERIFY(cv::norm(mapped[i] - target[i]) < 1e-3);
}

void tst_UndistortData::uncalibratedCorrectionPassesThePictureOn()
{
    UndistortData data;
    cv::Mat src(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat dst;
    data.correctDistortion(src, dst);
    QCOMPARE(dst.size(), src.size());
    // Equal data pointers show that the output shares the input's pixels and that no copy was
    // made.
    QCOMPARE(dst.data, src.data);
    QVERIFY(data.fullMapX.empty());
}

void tst_UndistortData::identityGridsGiveTheIdentityCorrection()
{
    UndistortData data = identityRecord(UndistortData::Grid(), cv::Size(3840, 2880));
    cv::Mat src(2880, 3840, CV_8UC3);
    cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(255));
    // Blurring the noise keeps neighbouring pixels close in value, so a map error below a tenth of
    // a pixel stays within the one grey level allowed below.
    cv::GaussianBlur(src, src, cv::Size(9, 9), 3.0);
    cv::Mat dst;
    data.correctDistortion(src, dst);
    // The maps, and with them the corrected picture, are two pixels larger than the source in both
    // directions.
    QCOMPARE(dst.size(), cv::Size(3842, 2882));
    QCOMPARE(data.fullMapX.size(), cv::Size(3842, 2882));
    QCOMPARE(data.cropMapX.size(), cv::Size(2700, 1900));

    // Inside the calibrated area and outside it every pixel keeps its place.
    const double inner = worstIdentityError(data, cv::Rect(500, 400, 2800, 2000));
    QVERIFY2(inner < 0.1, qPrintable(QString::number(inner)));
    // This corner lies beyond the area the crop covers, where the map holds the pixel's own
    // coordinates, so the error is exactly zero.
    QVERIFY(worstIdentityError(data, cv::Rect(0, 0, 150, 100)) == 0.0);
    const cv::Rect inside(500, 400, 2800, 2000);
    cv::Mat difference;
    cv::absdiff(dst(inside), src(inside), difference);
    double largest = 0.0;
    // minMaxLoc takes a single channel, so the three colours are laid side by side first.
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    QVERIFY2(largest <= 1.0, qPrintable(QString::number(largest)));
}

void tst_UndistortData::mapsAreBuiltOnceUnlessForced()
{
    UndistortData data = identityRecord({5, 4, 30, 100}, cv::Size(640, 480));
    data.calcFullSizeMapGrid(false);
    QVERIFY(!data.fullMapX.empty());
    const float before = data.fullMapX.at<float>(240, 320);

    // Grids moved by 10 pixels: an unforced call keeps the maps, a forced one rebuilds.
    data.actualGrid += cv::Scalar(10.0, 0.0);
    data.calcFullSizeMapGrid(false);
    QCOMPARE(data.fullMapX.at<float>(240, 320), before);
    data.calcFullSizeMapGrid(true);
    // The shift is 10 pixels in the crop, which is about 12 in the picture because the quad spans
    // some 499 pixels for 400 in the crop. The limit of 5 leaves room for the perspective.
    QVERIFY(std::abs(data.fullMapX.at<float>(240, 320) - before) > 5.0f);
}

void tst_UndistortData::rebuildOnACopyLeavesTheOriginal()
{
    UndistortData original = identityRecord({5, 4, 30, 100}, cv::Size(640, 480));
    original.calcFullSizeMapGrid(false);
    // The snapshot has to own its pixels. A shared header would follow any overwriting of the
    // original map and the comparison would still succeed.
    const cv::Mat before = original.fullMapX.clone();

    UndistortData copy = original;
    copy.actualGrid += cv::Scalar(10.0, 4.0);
    copy.calcFullSizeMapGrid(true);
    QCOMPARE(cv::norm(original.fullMapX, before, cv::NORM_INF), 0.0);
    QVERIFY(cv::norm(copy.fullMapX, before, cv::NORM_INF) > 5.0);
}

void tst_UndistortData::gridsThatDoNotFitGiveNoMaps()
{
    UndistortData data = identityRecord({5, 4, 30, 100}, cv::Size(640, 480));
    // The geometry changed after the crossings were found.
    data.setGrid({9, 4, 30, 100});
    cv::Mat src(480, 640, CV_8UC3, cv::Scalar::all(9));
    cv::Mat dst;
    data.correctDistortion(src, dst);
    QVERIFY(data.fullMapX.empty());
    QCOMPARE(dst.data, src.data);

    UndistortData noImage = identityRecord({5, 4, 30, 100}, cv::Size(640, 480));
    noImage.imageSize = cv::Size(0, 0);
    // Forcing a rebuild does not get round the check for an empty image size.
    noImage.calcFullSizeMapGrid(true);
    QVERIFY(noImage.fullMapX.empty());
}

QTEST_GUILESS_MAIN(tst_UndistortData)
#include "tst_undistortdata.moc"
