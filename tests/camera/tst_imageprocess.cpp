/*
 * Pins down how pictures pass between QImage and cv::Mat, and what the thresholding and outline
 * code makes of them. A small sample with one marked pixel goes through the conversions for a
 * range of formats, where channel order, memory sharing and the resulting type are checked. Drawn
 * rectangles and flat greys, whose right answer can be worked out by hand, serve the binarize and
 * outline tests. Null pictures, empty matrices and unsupported matrix types have to come back as
 * empty results.
 */
#include <camera/hvip.h>
#include <camera/imageprocess.h>

#include <QPainter>
#include <QTest>

#include <opencv2/imgproc.hpp>

namespace {

// A 6 x 4 picture of the format whose pixel (2, 1) is the colour (10, 20, 30, 200) and the rest
// a mid grey.
QImage samplePicture(QImage::Format format)
{
    // Built by hand because convertToFormat would choose the colour table itself, and the tests
    // need to know that the marked pixel has index 1. The table is set before the pixel, since
    // setPixel rejects an index outside the table.
    if (format == QImage::Format_Indexed8) {
        QImage image(6, 4, QImage::Format_Indexed8);
        image.setColorTable({qRgb(128, 128, 128), qRgb(10, 20, 30)});
        image.fill(0);
        image.setPixel(2, 1, 1);
        return image;
    }
    // Starts from ARGB32 so that the alpha of 200 is still there when the format is converted.
    // Formats without alpha lose it, and the premultiplied one scales the colours by it.
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128));
    image.setPixelColor(2, 1, QColor(10, 20, 30, 200));
    return image.convertToFormat(format);
}

} // namespace

class tst_ImageProcess : public QObject
{
    Q_OBJECT
private slots:
    void pictureToMatrix_data();
    void pictureToMatrix();
    void matrixToPicture_data();
    void matrixToPicture();
    void roundTripFormats_data();
    void roundTripFormats();
    void nullPicturesAndOddMatrices();
    void binarizeGivesTwoLevels();
    void ditherSpreadsTheError();
    void outlinesByDepth_data();
    void outlinesByDepth();
    void painterPathOfTheOutlines();
};

void tst_ImageProcess::pictureToMatrix_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");
    // True where a call without clone has to return a matrix that points into the picture's own
    // memory.
    QTest::addColumn<bool>("viewWithoutCopy");
    // The channel values at (2, 1) in matrix order, blue first. A leading -1 turns the value check
    // off for that row.
    QTest::addColumn<QList<int>>("pixel");

    const QList<int> bgr{30, 20, 10};
    // The matrix holds the index 1, not the colour it stands for in the table.
    QTest::newRow("Indexed8") << int(QImage::Format_Indexed8) << CV_8UC1 << true << QList<int>{1};
    // Qt stores RGB32 in four bytes a pixel and the matrix has three channels, so the memory
    // cannot be shared. RGB888 below has three bytes too, but in the order red, green, blue, so it
    // also needs a new matrix.
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << CV_8UC3 << false << bgr;
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << CV_8UC4 << true
                            << QList<int>{30, 20, 10, 200};
    // Premultiplied values stay premultiplied.
    QTest::newRow("ARGB32 premultiplied")
            << int(QImage::Format_ARGB32_Premultiplied) << CV_8UC4 << true
            << QList<int>{30 * 200 / 255, 20 * 200 / 255, 10 * 200 / 255, 200};
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << CV_8UC3 << false << bgr;
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << CV_8UC3 << false << bgr;
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8) << CV_8UC3 << false
                                << QList<int>{-1};
    QTest::newRow("Mono") << int(QImage::Format_Mono) << CV_8UC3 << false << QList<int>{-1};
}

void tst_ImageProcess::pictureToMatrix()
{
    QFETCH(int, format);
    QFETCH(int, type);
    QFETCH(bool, viewWithoutCopy);
    QFETCH(QList<int>, pixel);

    const QImage image = samplePicture(QImage::Format(format));
    for (bool clone : {false, true}) {
        // Announced before the call, and only where the warning is due, because QTest fails a test
        // whose announced message does not arrive.
        if (!clone && (format == QImage::Format_RGB32 || format == QImage::Format_RGB888))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("new matrix"));
        const cv::Mat mat = ImageProcess::QImageToCvMat(image, clone);
        QCOMPARE(mat.type(), type);
        QCOMPARE(mat.cols, 6);
        QCOMPARE(mat.rows, 4);
        // A shared matrix does not own its pixels; image lives longer than mat here, which keeps
        // the pointer valid.
        const bool shares = mat.data == image.constBits();
        QCOMPARE(shares, viewWithoutCopy && !clone);
        // Row 1, pixel 2, channel c: with three channels that is byte 6 + c of the row. The
        // tolerance of one is for the premultiplied row, where integer division gives 23, 15 and 7
        // while rounding gives 24, 16 and 8.
        if (pixel.first() >= 0) {
            for (int c = 0; c < pixel.size(); ++c)
                QVERIFY2(std::abs(int(mat.ptr(1)[2 * mat.elemSize() + size_t(c)]) - pixel[c]) <= 1,
                         qPrintable(QString::number(c)));
        }
    }
}

void tst_ImageProcess::matrixToPicture_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    QTest::newRow("four channels") << CV_8UC4 << int(QImage::Format_ARGB32);
    QTest::newRow("three channels") << CV_8UC3 << int(QImage::Format_RGB888);
    QTest::newRow("one channel") << CV_8UC1 << int(QImage::Format_Grayscale8);
}

void tst_ImageProcess::matrixToPicture()
{
    QFETCH(int, type);
    QFETCH(int, format);
    // The scalar is in blue, green, red, alpha order; a matrix with one channel takes just the
    // first value, 30.
    cv::Mat big(20, 30, type, cv::Scalar(30, 20, 10, 200));
    // A region of a larger matrix: rows are read with the matrix's own step.
    cv::Mat mat = big(cv::Rect(3, 2, 7, 5));
    // Marks the first byte of the second row, which only the one-channel case looks at. There the
    // rows of the region lie 30 bytes apart although it is 7 wide, so reading it as packed data
    // would miss the 99.
    mat.at<uchar>(1, 0) = 99;
    const QImage image = ImageProcess::cvMatToQImage(mat);
    QCOMPARE(int(image.format()), format);
    QCOMPARE(image.size(), QSize(7, 5));
    if (format == QImage::Format_Grayscale8) {
        QCOMPARE(qGray(image.pixel(0, 1)), 99);
        QCOMPARE(qGray(image.pixel(3, 3)), 30);
    } else {
        const QColor colour = image.pixelColor(3, 3);
        QCOMPARE(colour.red(), 10);
        QCOMPARE(colour.green(), 20);
        QCOMPARE(colour.blue(), 30);
    }
    // A deep copy: later changes of the matrix do not show.
    big.setTo(cv::Scalar::all(0));
    QVERIFY(image.pixelColor(3, 3) != QColor(0, 0, 0));
}

void tst_ImageProcess::roundTripFormats_data()
{
    QTest::addColumn<int>("format");
    // The format that comes back follows from the channel count in between: four channels give
    // ARGB32, three RGB888 and one Grayscale8. So RGB32 returns as RGB888, and a grey picture,
    // which becomes three channels, does not return as grey.
    QTest::addColumn<int>("back");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << int(QImage::Format_RGB888);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied")
            << int(QImage::Format_ARGB32_Premultiplied) << int(QImage::Format_ARGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << int(QImage::Format_RGB888);
    QTest::newRow("Indexed8") << int(QImage::Format_Indexed8) << int(QImage::Format_Grayscale8);
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8) << int(QImage::Format_RGB888);
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << int(QImage::Format_RGB888);
}

void tst_ImageProcess::roundTripFormats()
{
    QFETCH(int, format);
    QFETCH(int, back);
    const QImage image = samplePicture(QImage::Format(format));
    // The clone is asked for so that RGB32 and RGB888 do not give the warning that pictureToMatrix
    // expects without it.
    const QImage round = ImageProcess::cvMatToQImage(ImageProcess::QImageToCvMat(image, true));
    QCOMPARE(int(round.format()), back);
    if (format == QImage::Format_Indexed8) {
        // The raw colour indices.
        QCOMPARE(qGray(round.pixel(2, 1)), 1);
        return;
    }
    const QColor expected = image.pixelColor(2, 1);
    const QColor found = round.pixelColor(2, 1);
    if (format == QImage::Format_ARGB32_Premultiplied) {
        // Premultiplied values come back taken as plain ones.
        const uchar *stored = image.constScanLine(1) + 2 * 4;
        // An ARGB32 pixel is one 32-bit word, on a little-endian machine stored as blue, green,
        // red, alpha, hence bytes 2 and 3. The stored red of about 8 comes back as it is and not
        // as the original 10, so expected cannot be used here.
        QCOMPARE(found.red(), int(stored[2]));
        QCOMPARE(found.alpha(), int(stored[3]));
        return;
    }
    QCOMPARE(found.red(), expected.red());
    QCOMPARE(found.green(), expected.green());
    QCOMPARE(found.blue(), expected.blue());
}

void tst_ImageProcess::nullPicturesAndOddMatrices()
{
    QVERIFY(ImageProcess::QImageToCvMat(QImage(), true).empty());
    QVERIFY(ImageProcess::QImageToCvMat(QImage(), false).empty());
    QVERIFY(ImageProcess::cvMatToQImage(cv::Mat()).isNull());
    // One announcement covers one message, so it is repeated before the second call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("type"));
    QVERIFY(ImageProcess::cvMatToQImage(cv::Mat(4, 4, CV_8UC2)).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("type"));
    QVERIFY(ImageProcess::cvMatToQImage(cv::Mat(4, 4, CV_32FC3)).isNull());

    // Set to true before each call, so that the false found afterwards must come from the call
    // itself.
    bool ok = true;
    QVERIFY(ImageProcess::undistortAndCropByMarkers(QImage(), 100, 3.0, 0.0, ok).isNull());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(ImageProcess::undistortAndCropByMarkersWebCam(QImage(), 300, UndistortData(),
                                                          CameraCropData(), 5.0, 0.0, ok)
                    .isNull());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(ImageProcess::cropByMarkers(QImage(), 100, 3.0, 0.0, ok).isNull());
    QVERIFY(!ok);
    QVERIFY(ImageProcess::binarize(QImage()).isNull());
    QVERIFY(ImageProcess::undistort(QImage(), 100).isNull());
    QVERIFY(ImageProcess::convertToPainterPath(QImage(), 0).isEmpty());
    QVERIFY(hvip::binarize(cv::Mat(), true).empty());
    QVERIFY(hvip::getContoursWithDepth(cv::Mat(), 0).empty());

    // A picture without a single dark shape has no outlines, at any depth.
    QImage white(40, 30, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    white.fill(Qt::white);
    QVERIFY(ImageProcess::convertToPainterPath(white, 2).isEmpty());

    std::vector<int> list;
    hvip::getDepthList({}, list, 0, 0, 3);
    QVERIFY(list.empty());
    // A hierarchy whose links run in a circle ends.
    hvip::getDepthList({cv::Vec4i(1, -1, -1, -1), cv::Vec4i(0, 0, -1, -1)}, list, 0, 0, 3);
    // Each entry lists next, previous, first child and parent. Contour 0 names 1 as its next and 1
    // names 0, so the end mark -1 is never reached along that link; both must still be listed,
    // once each.
    QCOMPARE(list, (std::vector<int>{0, 1}));
}

void tst_ImageProcess::binarizeGivesTwoLevels()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(200, 190, 180));
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, 20, 20), QColor(40, 50, 60));
    // Ends the painting before the picture is read by other code.
    painter.end();
    const QImage out = ImageProcess::binarize(image);
    QCOMPARE(out.format(), QImage::Format_Grayscale8);
    QCOMPARE(out.size(), image.size());
    // Both probes lie well away from the edge of the dark square, which covers 10 to 29 in each
    // direction, so they do not depend on how the edge itself is thresholded.
    QCOMPARE(qGray(out.pixel(15, 15)), 0);
    QCOMPARE(qGray(out.pixel(50, 5)), 255);
}

void tst_ImageProcess::ditherSpreadsTheError()
{
    // The values show whether an error is passed on: 100 comes out black and leaves an error of
    // 100. Handed down whole, it would lift the next row to 200, the value that row 10 expects to
    // be white.
    cv::Mat column(50, 1, CV_8UC1, cv::Scalar(100));
    column.at<uchar>(10) = 200;
    const cv::Mat out = hvip::binarize(column, true);
    // One column: no pixel spreads its error, each is thresholded on its own.
    for (int y = 0; y < out.rows; ++y)
        QCOMPARE(int(out.at<uchar>(y)), y == 10 ? 255 : 0);

    cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(64));
    const cv::Mat dithered = hvip::binarize(grey, true);
    // A grey of 64 out of 255 asks for about 1028 white pixels among 4096. The accepted range, 683
    // to 1364, leaves room for what is lost at the borders, while a plain threshold, which would
    // make all pixels alike, falls outside it.
    int white = 0;
    for (int y = 0; y < dithered.rows; ++y)
        for (int x = 0; x < dithered.cols; ++x) {
            const int v = dithered.at<uchar>(y, x);
            QVERIFY(v == 0 || v == 255);
            white += v == 255 ? 1 : 0;
        }
    // Inside the picture about a quarter of the pixels come out white for a quarter grey.
    QVERIFY2(white > 64 * 64 / 6 && white < 64 * 64 / 3, qPrintable(QString::number(white)));
}

void tst_ImageProcess::outlinesByDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("outlines");
    // Depth counts the nesting levels to keep, and 0 sets no limit. The picture has two levels,
    // two squares and then one hole, so 0 and 2 both give three outlines and 1 gives two.
    QTest::newRow("all") << 0 << 3;
    QTest::newRow("outermost only") << 1 << 2;
    QTest::newRow("with holes") << 2 << 3;
}

void tst_ImageProcess::outlinesByDepth()
{
    QFETCH(int, depth);
    QFETCH(int, outlines);
    // Two dark squares, the first with a light hole.
    cv::Mat picture(400, 500, CV_8UC3, cv::Scalar::all(255));
    cv::rectangle(picture, cv::Rect(50, 50, 200, 200), cv::Scalar::all(0), cv::FILLED);
    cv::rectangle(picture, cv::Rect(100, 100, 100, 100), cv::Scalar::all(255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(320, 100, 120, 80), cv::Scalar::all(0), cv::FILLED);
    const auto found = hvip::getContoursWithDepth(picture, depth);
    // The count also shows that the white background adds no outline of its own.
    QCOMPARE(int(found.size()), outlines);
    for (const auto &outline : found) {
        const cv::Rect box = cv::boundingRect(outline);
        // An outline is recognised by the left edge and width of its box. The left edges 50, 100
        // and 320 are much further apart than the tolerance, so no outline can match two shapes; a
        // box at 48 with width 204 still counts as the first square.
        const bool known = (std::abs(box.x - 50) <= 3 && std::abs(box.width - 200) <= 6)
                           || (std::abs(box.x - 100) <= 3 && std::abs(box.width - 100) <= 6)
                           || (std::abs(box.x - 320) <= 3 && std::abs(box.width - 120) <= 6);
        QVERIFY2(known, qPrintable(QStringLiteral("%1 %2 %3 %4")
                                           .arg(box.x)
                                           .arg(box.y)
                                           .arg(box.width)
                                           .arg(box.height)));
    }
}

void tst_ImageProcess::painterPathOfTheOutlines()
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(40, 30, 120, 90), Qt::black);
    painter.end();
    const QPainterPath path = ImageProcess::convertToPainterPath(image, 1);
    const QRectF box = path.boundingRect();
    // Each side may be off by two pixels, which adds up to four in width and height: a box from 38
    // to 162 is 124 wide and passes.
    QVERIFY2(std::abs(box.left() - 40) <= 2 && std::abs(box.top() - 30) <= 2
                     && std::abs(box.width() - 120) <= 4 && std::abs(box.height() - 90) <= 4,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(box.left())
                                .arg(box.top())
                                .arg(box.width())
                                .arg(box.height())));
    // Each outline is closed back to its first point.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    // One dark rectangle has to give a single subpath; a second would mean that the background or
    // an inner edge was traced as well.
    QCOMPARE(polygons.size(), 1);
    QCOMPARE(polygons.first().first(), polygons.first().last());
}

QTEST_MAIN(tst_ImageProcess)
#include "tst_imageprocess.moc"
