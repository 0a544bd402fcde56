/*
 * Holds the calibration code to one rule: a reused Workspace may save work but must not change a
 * result. Calls that pass through a workspace already used for other input are compared exactly
 * with the same calls made without one, and images returned earlier must survive later calls. Two
 * further checks stand apart from that: the preview is measured against the full-size correction
 * followed by a perspective warp, and the screen conversion against Qt's own.
 */
#include "gridfixture.h"

#include <camera/gridcalibration.h>
#include <camera/imageprocess.h>

#include <QTest>

#include <functional>

namespace {

// The small warped grid with its crossings found, as the page holds it on the preview step.
struct Calibration
{
    // Must stay declared before picture and data, which are initialised from it; members are built
    // in the order of declaration.
    WarpedGrid grid;
    QImage picture = ImageProcess::cvMatToQImage(grid.picture);
    UndistortData data = grid.data;

    // Searches with a block size of 10 * 50 - 1 = 499 and puts both grids into data, because
    // preview is given only the picture and data and never sees the search result.
    Calibration()
    {
        const GridCalibration::PointSearch search
                = GridCalibration::findPoints(picture, data, 10 * 50 - 1, 30);
        data.expectGrid = search.expectGrid;
        data.actualGrid = search.actualGrid;
    }

    // Writes into the matrix buffer in place, so its address stays the same although its content
    // differs. A workspace that recognised a grid by address alone would miss this change. The row
    // and column must lie inside the grid, since at() checks them only in debug builds.
    void movePoint(int r, int c, double dx, double dy)
    {
        cv::Point2d &point = data.actualGrid.at<cv::Point2d>(r, c);
        point += cv::Point2d(dx, dy);
    }
};

using Change = std::function<void(Calibration &)>;

} // namespace

// Allows addColumn and QFETCH to carry the function as test data. The macro specialises a Qt
// template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Change)

class tst_GridCalibration : public QObject
{
    Q_OBJECT
private slots:
    void previewAfterAChangeEqualsAFreshOne_data();
    void previewAfterAChangeEqualsAFreshOne();
    void previewShowsWhatTheCameraWillGive();
    void searchesAgainEqualAFreshOne();
    void picturesHandedOutStayAsTheyWere();
    void screenPictureIsQtsConversion_data();
    void screenPictureIsQtsConversion();
};

void tst_GridCalibration::previewAfterAChangeEqualsAFreshOne_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("nothing") << Change([](Calibration &) {});
    QTest::newRow("one point") << Change([](Calibration &c) { c.movePoint(4, 6, 3.0, -2.0); });
    // Two crossings in distant cells: refreshing only the surroundings of one of them would leave
    // the other stale.
    QTest::newRow("points far apart") << Change([](Calibration &c) {
        c.movePoint(1, 1, -4.0, 1.0);
        c.movePoint(9, 13, 2.0, 5.0);
    });
    QTest::newRow("corner") << Change([](Calibration &c) {
        const AnchorQuad &q = c.data.gridQuad;
        c.data.setGridPoints(AnchorQuad::corner(q, 0) + cv::Point2d(6, 4), AnchorQuad::corner(q, 1),
                             AnchorQuad::corner(q, 2), AnchorQuad::corner(q, 3));
    });
    // Replaces the whole matrix instead of writing into it as movePoint does. The block size is
    // 199 here, and expectGrid stays from the first search.
    QTest::newRow("points found anew") << Change([](Calibration &c) {
        const GridCalibration::PointSearch search
                = GridCalibration::findPoints(c.picture, c.data, 10 * 20 - 1, 10);
        c.data.actualGrid = search.actualGrid;
    });
    // Only the picture is flipped, while the points still belong to the unflipped one. The
    // correction need not make sense, as the test asks only for equal results.
    QTest::newRow("another photograph")
            << Change([](Calibration &c) { c.picture = c.picture.mirrored(true, false); });
}

void tst_GridCalibration::previewAfterAChangeEqualsAFreshOne()
{
    QFETCH(Change, change);
    Calibration calibration;
    GridCalibration::Workspace workspace;
    // The result is dropped; this call is there to fill the workspace before the change.
    GridCalibration::preview(workspace, calibration.picture, calibration.data);
    change(calibration);
    const GridCalibration::Preview again
            = GridCalibration::preview(workspace, calibration.picture, calibration.data);
    const GridCalibration::Preview fresh
            = GridCalibration::preview(calibration.picture, calibration.data);
    // Two null images compare equal, so without this check a preview that failed both times would
    // pass.
    QVERIFY(!fresh.corrected.isNull());
    QCOMPARE(again.uncorrected, fresh.uncorrected);
    QCOMPARE(again.corrected, fresh.corrected);
}

void tst_GridCalibration::previewShowsWhatTheCameraWillGive()
{
    Calibration calibration;
    calibration.movePoint(4, 6, 3.0, -2.0);
    const GridCalibration::Preview preview
            = GridCalibration::preview(calibration.picture, calibration.data);

    // The camera's correction with the same points, warped to the crop image.
    UndistortData record = calibration.data;
    record.calcFullSizeMapGrid(true);
    cv::Mat corrected;
    record.correctDistortion(calibration.grid.picture, corrected);
    cv::Mat warped;
    cv::warpPerspective(corrected, warped, record.cropTransform(), record.cropSize(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const cv::Mat shown = ImageProcess::QImageToCvMat(preview.corrected, true);
    // Compared first because absdiff throws on matrices of different size.
    QCOMPARE(shown.size(), warped.size());
    cv::Mat difference;
    cv::absdiff(shown, warped, difference);
    double largest = 0.0;
    // minMaxLoc accepts one channel only, so reshape(1) lays the channels side by side as extra
    // columns. The limit is one level in any channel: 120 against 121 passes, 120 against 122 does
    // not.
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    QVERIFY2(largest <= 1.0, qPrintable(QString::number(largest)));
    // And the correction shows: the moved point bends the lines around it.
    const cv::Mat uncorrected = ImageProcess::QImageToCvMat(preview.uncorrected, true);
    QVERIFY(cv::norm(shown, uncorrected, cv::NORM_INF) > 100.0);
}

void tst_GridCalibration::searchesAgainEqualAFreshOne()
{
    Calibration calibration;
    GridCalibration::Workspace workspace;
    const QImage other = calibration.picture.mirrored(true, false);
    // The steps change the block size alone, then picture and block size together, then go back to
    // the first picture with a new block size, so anything kept from an earlier step would show.
    for (const auto &[picture, blockSize] :
         {std::pair(calibration.picture, 499), std::pair(calibration.picture, 199),
          std::pair(other, 499), std::pair(calibration.picture, 31)}) {
        const GridCalibration::PointSearch again
                = GridCalibration::findPoints(workspace, picture, calibration.data, blockSize, 30);
        const GridCalibration::PointSearch fresh
                = GridCalibration::findPoints(picture, calibration.data, blockSize, 30);
        QCOMPARE(again.colour, fresh.colour);
        QCOMPARE(again.blackAndWhite, fresh.blackAndWhite);
        // Comparing matrices with == gives another matrix, not a bool, so equality is tested as a
        // largest coordinate difference of exactly zero.
        QCOMPARE(cv::norm(again.actualGrid, fresh.actualGrid, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(again.expectGrid, fresh.expectGrid, cv::NORM_INF), 0.0);
    }
}

void tst_GridCalibration::picturesHandedOutStayAsTheyWere()
{
    Calibration calibration;
    GridCalibration::Workspace workspace;
    const GridCalibration::PointSearch first = GridCalibration::findPoints(
            workspace, calibration.picture, calibration.data, 499, 30);
    // copy() is needed here: plain assignment would share the pixels, and a later write into them
    // would change both sides of the comparison alike.
    const QImage colour = first.colour.copy();
    const QImage blackAndWhite = first.blackAndWhite.copy();
    const GridCalibration::Preview shown
            = GridCalibration::preview(workspace, calibration.picture, calibration.data);
    const QImage corrected = shown.corrected.copy();

    const QImage other = calibration.picture.mirrored(true, false);
    // The results of this search and of the preview below are not used. Both calls take different
    // input, so that buffers reused by the workspace would receive different content.
    GridCalibration::findPoints(workspace, other, calibration.data, 199, 10);
    calibration.movePoint(4, 6, 5.0, 5.0);
    GridCalibration::preview(workspace, other, calibration.data);
    QCOMPARE(first.colour, colour);
    QCOMPARE(first.blackAndWhite, blackAndWhite);
    QCOMPARE(shown.corrected, corrected);
}

void tst_GridCalibration::screenPictureIsQtsConversion_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("size");
    // Small pictures come from the heap, picture-sized ones from huge pages.
    QTest::newRow("colour") << QImage::Format_RGB888 << QSize(333, 211);
    // The odd widths give padded rows: 1701 pixels of three bytes are 5103 bytes, which QImage
    // rounds up to 5104, so rows cannot be read as one packed run.
    QTest::newRow("colour, picture-sized") << QImage::Format_RGB888 << QSize(1701, 1701);
    QTest::newRow("mask") << QImage::Format_Grayscale8 << QSize(333, 211);
    QTest::newRow("mask, picture-sized") << QImage::Format_Grayscale8 << QSize(2900, 2900);
    QTest::newRow("other format") << QImage::Format_ARGB32 << QSize(64, 48);
}

void tst_GridCalibration::screenPictureIsQtsConversion()
{
    QFETCH(QImage::Format, format);
    QFETCH(QSize, size);
    cv::Mat noise(size.height(), size.width(), CV_8UC4);
    // The upper bound is exclusive, so the bytes run from 0 to 255.
    cv::randu(noise, 0, 256);
    const QImage picture = ImageProcess::cvMatToQImage(noise).convertToFormat(format);
    QCOMPARE(picture.size(), size);
    const QImage shown = GridCalibration::screenPicture(picture);
    QCOMPARE(shown.format(), QImage::Format_RGB32);
    // For RGB32 QImage's comparison ignores the unused fourth byte, so only the colours have to
    // agree.
    QCOMPARE(shown, picture.convertToFormat(QImage::Format_RGB32));
    QVERIFY(GridCalibration::screenPicture(QImage()).isNull());
}

QTEST_GUILESS_MAIN(tst_GridCalibration)
#include "tst_gridcalibration.moc"
