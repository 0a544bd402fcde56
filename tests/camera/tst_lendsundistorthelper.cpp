/*
 * Checks the line mask, the search for grid crossings and the distortion correction against a
 * drawn grid whose true crossings are known, and against OpenCV's own results. In the end-to-end
 * tests a picture becomes an expected and an actual grid of points, and the correction built from
 * both must make the two agree when the corrected picture is measured again. The remaining tests
 * take single steps out of that path: the ridge of a small area, the threshold with wide blocks,
 * and the reduction and enlargement done in strips. Where a step replaces whole-picture work, the
 * reference is computed here with plain library calls, and most of those comparisons demand
 * equality to the last bit.
 */
#include "gridfixture.h"

#include "gridsearch_p.h"

#include <camera/lendsundistorthelper.h>

#include <QTest>

#include <opencv2/imgproc.hpp>

#include <random>

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for its namesake,
// which then runs once per row and reads the row with QFETCH.
class tst_LendsUndistortHelper : public QObject
{
    Q_OBJECT
private slots:
    void crossingsOfAWarpedGridAreFound();
    void borderFrameOfTheGrids();
    void emptyWindowsMoveTheEstimate();
    void ridgeOfAnAreaIsTheWholeMasks_data();
    void ridgeOfAnAreaIsTheWholeMasks();
    void binarizationMarksLines();
    void wideBlocksAgreeWithTheLibrary_data();
    void wideBlocksAgreeWithTheLibrary();
    void resamplingInStripsEqualsTheLibrarys_data();
    void resamplingInStripsEqualsTheLibrarys();
    void wideMaskEqualsTheWholePictureSteps_data();
    void wideMaskEqualsTheWholePictureSteps();
    void unusableInputGivesEmptyResults();
    void correctedPictureShowsTheRegularGrid();
};

// Measures the fixture's picture and holds each found crossing against the position the fixture
// computes for it. The result has a frame of one extra cell on every side, so crossing (r, c) of
// the grid is stored at (r + 1, c + 1).
void tst_LendsUndistortHelper::crossingsOfAWarpedGridAreFound()
{
    WarpedGrid fixture;
    cv::Mat expect;
    cv::Mat actual;
    fixture.detect(fixture.picture, expect, actual);
    const UndistortData::Grid &g = fixture.data.grid;
    QCOMPARE(actual.rows, g.row + 2);
    QCOMPARE(actual.cols, g.col + 2);
    QCOMPARE(actual.type(), CV_64FC2);

    // The largest error is collected over all crossings and judged once, so a failure prints the
    // worst distance in pixels instead of the first one above the limit.
    double worst = 0.0;
    for (int r = 0; r < g.row; ++r)
        for (int c = 0; c < g.col; ++c) {
            const cv::Vec2d found = actual.at<cv::Vec2d>(r + 1, c + 1);
            const cv::Vec2d ideal = expect.at<cv::Vec2d>(r + 1, c + 1);
            QCOMPARE(ideal, cv::Vec2d(g.margin + c * g.scale, g.margin + r * g.scale));
            const cv::Point2d truth = fixture.trueCrossing(r, c);
            worst = std::max(worst, cv::norm(cv::Point2d(found[0], found[1]) - truth));
        }
    QVERIFY2(worst < 1.0, qPrintable(QString::number(worst)));
}

// The frame cells are not measured but set from the crop's size. The top and bottom rows are the
// same in both grids, at y = 0 and y = height - 1, so the outer edge stays where it is vertically.
void tst_LendsUndistortHelper::borderFrameOfTheGrids()
{
    WarpedGrid fixture;
    cv::Mat expect;
    cv::Mat actual;
    fixture.detect(fixture.picture, expect, actual);
    const cv::Size crop = fixture.data.cropSize();
    const int last = actual.rows - 1;
    for (int c = 0; c < actual.cols; ++c) {
        QCOMPARE(actual.at<cv::Vec2d>(0, c), expect.at<cv::Vec2d>(0, c));
        QCOMPARE(actual.at<cv::Vec2d>(last, c), expect.at<cv::Vec2d>(last, c));
        QCOMPARE(expect.at<cv::Vec2d>(0, c)[1], 0.0);
        QCOMPARE(expect.at<cv::Vec2d>(last, c)[1], double(crop.height - 1));
    }
    QCOMPARE(expect.at<cv::Vec2d>(0, 0)[0], 0.0);
    QCOMPARE(expect.at<cv::Vec2d>(0, 1)[0], 60.0);
    // Both side cells of a row take the y of its first crossing, the right one too, although the
    // last crossing of that row may lie at another height.
    for (int r = 1; r < last; ++r) {
        const cv::Vec2d first = actual.at<cv::Vec2d>(r, 1);
        QCOMPARE(actual.at<cv::Vec2d>(r, 0), cv::Vec2d(0, first[1]));
        QCOMPARE(actual.at<cv::Vec2d>(r, actual.cols - 1), cv::Vec2d(crop.width - 1, first[1]));
    }

    // With the default grid both grids measure 19 x 27.
    cv::Mat mask = cv::Mat::zeros(UndistortData().cropSize(), CV_8UC1);
    // cv::Size names the width first, so 27 x 19 means 27 columns and 19 rows: 25 x 17 crossings
    // plus the frame.
    LendsUndistortHelper::findCrossPoints(mask, UndistortData::Grid(), expect, actual);
    QCOMPARE(expect.size(), cv::Size(27, 19));
    QCOMPARE(actual.size(), cv::Size(27, 19));
}

// Pins what the search does when it has nothing to hold on to: the estimate is moved by a fixed
// amount and no error is raised.
void tst_LendsUndistortHelper::emptyWindowsMoveTheEstimate()
{
    // Three columns, two rows, a margin of 40 and a spacing of 100, so the ideal crossings have x
    // = 40, 140, 240 and y = 40, 140.
    const UndistortData::Grid grid{3, 2, 40, 100};
    cv::Mat mask = cv::Mat::zeros(240, 280, CV_8UC1);
    cv::Mat expect;
    cv::Mat actual;
    // Each of the two passes moves a crossing 15 pixels left and up. The crossing at (140, 40)
    // goes to (125, 25) and then to (110, 10).
    LendsUndistortHelper::findCrossPoints(mask, grid, expect, actual);
    // No ridge anywhere: each pass moves a crossing to the first column and row of its windows.
    QCOMPARE(actual.at<cv::Vec2d>(1, 2), cv::Vec2d(140 - 30, 40 - 30));
    QCOMPARE(actual.at<cv::Vec2d>(2, 3), cv::Vec2d(240 - 30, 140 - 30));
    // In the corner the second pass finds its horizontal window empty (it may not reach left
    // of the margin) and stops with the y of the first pass.
    QCOMPARE(actual.at<cv::Vec2d>(1, 1), cv::Vec2d(40 - 30, 40 - 15));
}

void tst_LendsUndistortHelper::ridgeOfAnAreaIsTheWholeMasks_data()
{
    QTest::addColumn<int>("blobs");
    QTest::addColumn<int>("noise");
    QTest::newRow("grid lines") << 0 << 0;
    // Wide line areas need a wider rim than the lines do.
    QTest::newRow("blobs") << 40 << 0;
    QTest::newRow("blobs and speckles") << 40 << 12;
    QTest::newRow("speckles") << 0 << 40;
}

// The search computes the ridge for small areas instead of the whole mask. Distances near the rim
// of an area depend on pixels outside it, so the test compares many areas with the same cut-out of
// a ridge computed over the whole mask.
void tst_LendsUndistortHelper::ridgeOfAnAreaIsTheWholeMasks()
{
    QFETCH(int, blobs);
    QFETCH(int, noise);
    WarpedGrid fixture;
    cv::Mat crop = LendsUndistortHelper::crop(fixture.picture, fixture.data);
    cv::Mat mask = LendsUndistortHelper::binarization(crop, 10 * 50 - 1, 30);
    // A fixed seed gives the same sequence of numbers in every run, so a failing area can be met
    // again.
    std::mt19937 random(7);
    for (int i = 0; i < blobs; ++i)
        cv::circle(
                mask,
                cv::Point(int(random() % unsigned(mask.cols)), int(random() % unsigned(mask.rows))),
                5 + int(random() % 60u), cv::Scalar(255), cv::FILLED);
    if (noise > 0) {
        // The speckles are evenly spread over 0 to 255. With noise = 12, values above 243 set
        // about 12 pixels in 256 to line, and values below 3 clear about 3 in 256.
        cv::Mat speckles(mask.size(), CV_8UC1);
        cv::randu(speckles, 0, 256);
        mask.setTo(255, speckles > 255 - noise);
        mask.setTo(0, speckles < noise / 4);
    }

    cv::Mat distance;
    cv::distanceTransform(mask, distance, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
    cv::Mat laplacian;
    cv::Laplacian(distance, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat whole;
    cv::inRange(laplacian, cv::Scalar(-255), cv::Scalar(-1), whole);

    // Areas inside, at every edge and corner, and the whole mask.
    const int w = mask.cols;
    const int h = mask.rows;
    std::vector<cv::Rect> areas{{0, 0, 40, 40},      {w - 33, 0, 33, 30}, {w - 36, h - 36, 36, 36},
                                {0, h - 30, 30, 30}, {0, 300, 31, 37},    {500, 0, 36, 31},
                                {0, 0, w, h},        {1, 1, w - 2, 2}};
    // The modulo keeps x + aw at w - 1 or less, so these areas stay inside but do not touch the
    // right or bottom edge; the list above covers those. The mask has to be larger than 80 pixels
    // each way, or the divisor could reach zero.
    for (int i = 0; i < 200; ++i) {
        const int aw = 1 + int(random() % 80u);
        const int ah = 1 + int(random() % 80u);
        areas.emplace_back(int(random() % unsigned(w - aw)), int(random() % unsigned(h - ah)), aw,
                           ah);
    }
    for (const cv::Rect &area : areas) {
        cv::Mat ridge;
        GridSearch::ridgeOver(mask, area, ridge);
        QCOMPARE(ridge.size(), area.size());
        QVERIFY2(cv::countNonZero(ridge != whole(area)) == 0,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(area.x)
                                    .arg(area.y)
                                    .arg(area.width)
                                    .arg(area.height)));
    }
}

// A dark bar over columns 98 to 102 on a light ground must come out as 255 and the ground as 0,
// the reverse of the picture's brightness.
void tst_LendsUndistortHelper::binarizationMarksLines()
{
    cv::Mat image(200, 200, CV_8UC3, cv::Scalar::all(250));
    cv::rectangle(image, cv::Point(98, 0), cv::Point(102, 199), cv::Scalar::all(20), cv::FILLED);
    const cv::Mat mask = LendsUndistortHelper::binarization(image, 49, 30);
    QCOMPARE(mask.type(), CV_8UC1);
    QCOMPARE(mask.at<uchar>(100, 100), uchar(255));
    // Thickened by one pixel on each side by the box blur, not more.
    QCOMPARE(mask.at<uchar>(100, 97), uchar(255));
    QCOMPARE(mask.at<uchar>(100, 103), uchar(255));
    QCOMPARE(mask.at<uchar>(100, 95), uchar(0));
    QCOMPARE(mask.at<uchar>(100, 20), uchar(0));
}

void tst_LendsUndistortHelper::wideBlocksAgreeWithTheLibrary_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("c");
    QTest::newRow("narrowest-wide") << 65 << 30;
    QTest::newRow("page-default") << 499 << 30;
    QTest::newRow("page-widest") << 799 << 50;
    QTest::newRow("no-constant") << 199 << 0;
}

// Compares the mask for wide blocks with the one built on cv::adaptiveThreshold. The wide path
// takes its local mean from a reduced picture, so the two are close but not identical, and up to
// one pixel in a thousand may differ.
void tst_LendsUndistortHelper::wideBlocksAgreeWithTheLibrary()
{
    QFETCH(int, blockSize);
    QFETCH(int, c);
    // The grid photograph under uneven light, darker towards one corner.
    WarpedGrid fixture;
    cv::Mat crop = LendsUndistortHelper::crop(fixture.picture, fixture.data);
    for (int y = 0; y < crop.rows; ++y)
        for (int x = 0; x < crop.cols; ++x) {
            cv::Vec3b &p = crop.at<cv::Vec3b>(y, x);
            // The light falls from 1.0 in the top left corner to about 0.55 in the bottom right
            // one, so one global threshold could not separate the lines.
            const double light = 0.55 + 0.45 * (1.0 - double(x + y) / (crop.cols + crop.rows));
            p = cv::Vec3b(uchar(p[0] * light), uchar(p[1] * light), uchar(p[2] * light));
        }
    const cv::Mat mask = LendsUndistortHelper::binarization(crop, blockSize, c);

    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    cv::Mat thresholded;
    cv::adaptiveThreshold(grey, thresholded, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          blockSize, c);
    cv::Mat blurred;
    cv::blur(thresholded, blurred, cv::Size(3, 3));
    cv::Mat reference;
    cv::inRange(blurred, cv::Scalar(0), cv::Scalar(216), reference);

    QCOMPARE(mask.size(), reference.size());
    const double differing = cv::countNonZero(mask != reference) / double(mask.total());
    QVERIFY2(differing < 0.001, qPrintable(QString::number(differing)));
}

namespace {

// The wide-block line mask as it was computed before it went through in strips: every step on
// whole pictures.
cv::Mat wholePictureMask(const cv::Mat &image, bool rgb, int blockSize, int c)
{
    // A one-channel picture is used as it is. The conversions write to a new buffer because the
    // element type changes, so the caller's picture is left alone.
    cv::Mat grey = image;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, rgb ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, rgb ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    // OpenCV's rule for the sigma that belongs to a kernel size. For a block of 499 it gives 0.3 *
    // (249 - 1) + 0.8 = 75.2.
    const double sigma = 0.3 * ((blockSize - 1) * 0.5 - 1) + 0.8;
    // For a block of 499 the factor is 12, the kernel 499 / 12 = 41 and the sigma 75.2 / 12, about
    // 6.3. A block of 65 would give 1 and is raised to 2.
    const int factor = std::max(2, blockSize / 40);
    cv::Mat greyF, reduced, reducedMean, mean, thresholded, blurred, mask;
    grey.convertTo(greyF, CV_32F);
    cv::resize(greyF, reduced,
               cv::Size((grey.cols + factor - 1) / factor, (grey.rows + factor - 1) / factor), 0, 0,
               cv::INTER_AREA);
    // A Gaussian kernel needs an odd size, so an even quotient is raised by one: 799 / 19 = 42
    // becomes 43.
    const int kernel = (blockSize / factor) | 1;
    cv::GaussianBlur(reduced, reducedMean, cv::Size(kernel, kernel), sigma / factor, sigma / factor,
                     cv::BORDER_REPLICATE);
    cv::resize(reducedMean, mean, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::subtract(mean, cv::Scalar(double(c)), mean);
    // Strictly greater: a pixel equal to the lowered mean becomes 0 and counts as line.
    cv::compare(greyF, mean, thresholded, cv::CMP_GT);
    cv::blur(thresholded, blurred, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_DEFAULT);
    // Turns the picture over, so lines become 255, and drops single dots. One dark pixel among
    // nine leaves 255 * 8 / 9, about 227, which is above 216; two leave about 198 and are marked.
    cv::inRange(blurred, cv::Scalar(0), cv::Scalar(216), mask);
    return mask;
}

} // namespace

void tst_LendsUndistortHelper::resamplingInStripsEqualsTheLibrarys_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("strip");
    // Sizes the factor divides (the library sums blocks) and others (it weighs cells), in
    // strips of one reduced row, of several, and whole.
    QTest::newRow("divided") << QSize(1500, 1020) << 12 << 3;
    QTest::newRow("divided by two") << QSize(640, 480) << 2 << 16;
    QTest::newRow("uneven height") << QSize(1500, 1030) << 12 << 1;
    QTest::newRow("uneven") << QSize(1283, 957) << 12 << 2;
    QTest::newRow("uneven, whole") << QSize(1001, 713) << 4 << 1000;
    QTest::newRow("widest block") << QSize(777, 333) << 19 << 5;
    QTest::newRow("below one block") << QSize(11, 7) << 12 << 1;
    QTest::newRow("one row") << QSize(200, 1) << 2 << 1;
    QTest::newRow("one column") << QSize(1, 300) << 7 << 4;
}

// Runs the reduction and the enlargement strip by strip and compares each with cv::resize on the
// whole picture. The mask code relies on both being exactly equal, not just close.
void tst_LendsUndistortHelper::resamplingInStripsEqualsTheLibrarys()
{
    QFETCH(QSize, pictureSize);
    QFETCH(int, factor);
    QFETCH(int, strip);
    const cv::Size size(pictureSize.width(), pictureSize.height());
    const cv::Size reducedSize((size.width + factor - 1) / factor,
                               (size.height + factor - 1) / factor);
    cv::Mat grey(size, CV_8UC1);
    cv::randu(grey, 0, 256);

    cv::Mat greyF;
    grey.convertTo(greyF, CV_32F);
    cv::Mat libraryReduced;
    cv::resize(greyF, libraryReduced, reducedSize, 0, 0, cv::INTER_AREA);
    const GridSearch::AreaReduction reduction(size, reducedSize);
    // Preset to -1, which no mean of grey values can be, so a reduced row that no strip writes
    // shows up in the comparison.
    cv::Mat reduced(reducedSize, CV_32FC1, cv::Scalar(-1));
    for (int r = 0; r < reducedSize.height; r += strip) {
        const cv::Range rows(r, std::min(r + strip, reducedSize.height));
        // When the factor does not divide the height, a source row on a cell border counts towards
        // two reduced rows, so neighbouring strips may read the same row.
        const cv::Range read = reduction.sourceRows(rows);
        QVERIFY(read.start >= 0 && read.end <= size.height);
        // The strip is handed over as a copy holding just the rows asked for, and read.start tells
        // where its first row lies in the picture.
        reduction.reduce(grey.rowRange(read).clone(), read.start, rows, reduced);
    }
    // QCOMPARE is fuzzy for doubles, but against 0.0 it passes for an exact zero alone.
    QCOMPARE(cv::norm(reduced, libraryReduced, cv::NORM_INF), 0.0);

    // A smooth mean, as the blur leaves it, enlarged again.
    cv::Mat mean;
    cv::GaussianBlur(libraryReduced, mean, cv::Size(9, 9), 3.0, 3.0, cv::BORDER_REPLICATE);
    cv::Mat libraryEnlarged;
    cv::resize(mean, libraryEnlarged, size, 0, 0, cv::INTER_LINEAR);
    const GridSearch::LinearEnlargement enlargement(reducedSize, size);
    // The extra row makes strips begin inside a block. With strip 3 and factor 12 they start at
    // rows 0, 37, 74 and so on.
    const int rowsPerStrip = strip * factor + 1;
    for (int y = 0; y < size.height; y += rowsPerStrip) {
        const cv::Range rows(y, std::min(y + rowsPerStrip, size.height));
        cv::Mat enlarged;
        cv::Mat widened;
        enlargement.enlarge(mean, rows, enlarged, widened);
        QCOMPARE(cv::norm(enlarged, libraryEnlarged.rowRange(rows), cv::NORM_INF), 0.0);
    }
}

void tst_LendsUndistortHelper::wideMaskEqualsTheWholePictureSteps_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("rgb");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("c");
    // Sizes that the reduction factor divides and that it does not, strips cut short at the
    // bottom, pictures lower than a strip or than the 3 x 3 box.
    QTest::newRow("page-default") << QSize(1500, 1000) << 3 << true << 499 << 30;
    QTest::newRow("uneven sizes") << QSize(1283, 957) << 3 << true << 499 << 30;
    QTest::newRow("blue first") << QSize(1001, 713) << 3 << false << 199 << 0;
    QTest::newRow("four channels") << QSize(640, 481) << 4 << true << 65 << 10;
    QTest::newRow("grey") << QSize(777, 333) << 1 << false << 799 << 50;
    QTest::newRow("one strip") << QSize(300, 31) << 3 << true << 99 << 30;
    QTest::newRow("two rows") << QSize(200, 2) << 3 << true << 99 << 30;
    QTest::newRow("one row") << QSize(200, 1) << 1 << true << 99 << 30;
}

// Compares the strip-wise mask with wholePictureMask pixel by pixel, with no tolerance, since both
// follow the same arithmetic.
void tst_LendsUndistortHelper::wideMaskEqualsTheWholePictureSteps()
{
    QFETCH(QSize, pictureSize);
    QFETCH(int, channels);
    QFETCH(bool, rgb);
    QFETCH(int, blockSize);
    QFETCH(int, c);
    // The warped grid under uneven light, with noise so that many pixels sit near the threshold.
    WarpedGrid fixture;
    cv::Mat crop = LendsUndistortHelper::crop(fixture.picture, fixture.data);
    const cv::Size size(pictureSize.width(), pictureSize.height());
    cv::Mat image;
    cv::resize(crop, image, size, 0, 0, cv::INTER_AREA);
    cv::Mat light(size, CV_8UC3);
    cv::randu(light, 0, 60);
    // Takes up to 59 off each channel; the subtraction stops at 0 and does not wrap round.
    image -= light;
    // The picture is in blue-first order even where the row says rgb. That does no harm, because
    // the flag just picks the grey weights and both sides receive the same one.
    if (channels == 4)
        cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
    else if (channels == 1)
        cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);

    GridSearch::ThresholdBuffers buffers;
    cv::Mat mask;
    QVERIFY(GridSearch::binarizeInto(image, rgb, blockSize, c, buffers, mask));
    const cv::Mat reference = wholePictureMask(image, rgb, blockSize, c);
    QCOMPARE(mask.size(), reference.size());
    QCOMPARE(mask.type(), reference.type());
    QCOMPARE(cv::countNonZero(mask != reference), 0);
    // A second picture through the same buffers.
    cv::flip(image, image, -1);
    QVERIFY(GridSearch::binarizeInto(image, rgb, blockSize, c, buffers, mask));
    QCOMPARE(cv::countNonZero(mask != wholePictureMask(image, rgb, blockSize, c)), 0);
}

// An even block, a block of 1 and an empty picture give an empty mask instead of an exception, so
// callers have to test for empty().
void tst_LendsUndistortHelper::unusableInputGivesEmptyResults()
{
    cv::Mat image(50, 50, CV_8UC3, cv::Scalar::all(200));
    QVERIFY(LendsUndistortHelper::binarization(image, 50, 30).empty());
    QVERIFY(LendsUndistortHelper::binarization(image, 1, 30).empty());
    cv::Mat none;
    QVERIFY(LendsUndistortHelper::binarization(none, 49, 30).empty());
    UndistortData data;
    QVERIFY(LendsUndistortHelper::crop(none, data).empty());

    // Both outputs start filled, so finding them empty proves that the call cleared them when it
    // refused the three-channel mask.
    cv::Mat expect(2, 2, CV_64FC2);
    cv::Mat actual(2, 2, CV_64FC2);
    cv::Mat colour(50, 50, CV_8UC3);
    LendsUndistortHelper::findCrossPoints(colour, UndistortData::Grid(), expect, actual);
    QVERIFY(expect.empty());
    QVERIFY(actual.empty());
}

// Closes the loop: the grids measured in the warped picture drive the correction, and a second
// measurement of the corrected picture must find the crossings at their regular places.
void tst_LendsUndistortHelper::correctedPictureShowsTheRegularGrid()
{
    WarpedGrid fixture;
    UndistortData &data = fixture.data;
    fixture.detect(fixture.picture, data.expectGrid, data.actualGrid);

    cv::Mat corrected;
    data.correctDistortion(fixture.picture, corrected);
    QCOMPARE(corrected.size(), cv::Size(1282, 962));

    cv::Mat expect;
    cv::Mat actual;
    fixture.detect(corrected, expect, actual);
    double worst = 0.0;
    // Runs from 1 to the count inclusive, which covers the real crossings and leaves out the
    // frame.
    for (int r = 1; r <= data.grid.row; ++r)
        for (int c = 1; c <= data.grid.col; ++c)
            worst = std::max(worst,
                             cv::norm(actual.at<cv::Vec2d>(r, c) - expect.at<cv::Vec2d>(r, c)));
    QVERIFY2(worst < 1.0, qPrintable(QString::number(worst)));
}

QTEST_GUILESS_MAIN(tst_LendsUndistortHelper)
#include "tst_lendsundistorthelper.moc"
