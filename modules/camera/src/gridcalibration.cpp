#include "gridcalibration.h"

#include "gridmaps_p.h"
#include "gridsearch_p.h"
#include "lendsundistorthelper.h"

#include <opencv2/imgproc.hpp>

namespace GridCalibration {

struct Workspace::Data
{
    // The photograph, red first as Qt keeps it: every step carries the channels through
    // unchanged, so no step needs them swapped.
    qint64 pictureKey = 0;
    QImage picture;
    cv::Mat pictureView;

    QImage colour;
    QImage blackAndWhite;
    GridSearch::ThresholdBuffers threshold;

    GridMapBuffers maps;
    cv::Mat corrected;
    QImage uncorrected;
    qint64 uncorrectedKey = 0;
    cv::Mat uncorrectedTransform;
    QImage correctedCrop;

    const cv::Mat &view(const QImage &photograph)
    {
        if (photograph.isNull()) {
            picture = QImage();
            pictureKey = 0;
            pictureView.release();
            return pictureView;
        }
        if (pictureKey == photograph.cacheKey() && !picture.isNull())
            return pictureView;
        picture = photograph.format() == QImage::Format_RGB888
                          ? photograph
                          : photograph.convertToFormat(QImage::Format_RGB888);
        pictureKey = photograph.cacheKey();
        if (picture.isNull())
            pictureView.release();
        else
            pictureView = cv::Mat(picture.height(), picture.width(), CV_8UC3,
                                  const_cast<uchar *>(picture.constBits()),
                                  size_t(picture.bytesPerLine()));
        return pictureView;
    }
};

namespace {

// A picture of that size and format to write into: the one kept when nobody else holds it.
cv::Mat writable(QImage &image, cv::Size size, QImage::Format format, int type)
{
    const QSize wanted(size.width, size.height);
    if (image.size() != wanted || image.format() != format || !image.isDetached())
        image = QImage(wanted, format);
    if (image.isNull())
        return {};
    return cv::Mat(image.height(), image.width(), type, image.bits(), size_t(image.bytesPerLine()));
}

bool sameMatrix(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

} // namespace

Workspace::Workspace()
    : d(std::make_unique<Data>())
{}

Workspace::~Workspace() = default;

PointSearch findPoints(Workspace &workspace, const QImage &photograph, const UndistortData &data,
                       int blockSize, int c)
{
    Workspace::Data &d = *workspace.d;
    PointSearch result;
    const cv::Mat &picture = d.view(photograph);
    const cv::Size size = data.cropSize();
    if (picture.empty() || size.width <= 0 || size.height <= 0)
        return result;
    cv::Mat crop = writable(d.colour, size, QImage::Format_RGB888, CV_8UC3);
    if (crop.empty() || !GridSearch::cropInto(picture, data, crop))
        return result;
    result.colour = d.colour;
    cv::Mat mask = writable(d.blackAndWhite, size, QImage::Format_Grayscale8, CV_8UC1);
    if (mask.empty() || !GridSearch::binarizeInto(crop, true, blockSize, c, d.threshold, mask))
        return result;
    result.blackAndWhite = d.blackAndWhite;
    LendsUndistortHelper::findCrossPoints(mask, data.grid, result.expectGrid, result.actualGrid);
    return result;
}

PointSearch findPoints(const QImage &photograph, const UndistortData &data, int blockSize, int c)
{
    Workspace workspace;
    return findPoints(workspace, photograph, data, blockSize, c);
}

Preview preview(Workspace &workspace, const QImage &photograph, const UndistortData &data)
{
    Workspace::Data &d = *workspace.d;
    Preview result;
    const cv::Mat &picture = d.view(photograph);
    if (picture.empty() || !AnchorQuad::isQuad(data.gridQuad))
        return result;
    // The camera's own road (whole picture corrected, then warped), so the preview shows
    // exactly what the saved calibration will give.
    try {
        const cv::Mat transform = data.cropTransform();
        const cv::Size size = data.cropSize();
        if (d.uncorrected.isNull() || d.uncorrectedKey != d.pictureKey
            || !sameMatrix(transform, d.uncorrectedTransform)
            || d.uncorrected.size() != QSize(size.width, size.height)) {
            cv::Mat warped = writable(d.uncorrected, size, QImage::Format_RGB888, CV_8UC3);
            if (warped.empty())
                return {};
            cv::warpPerspective(picture, warped, transform, size, cv::INTER_LINEAR,
                                cv::BORDER_CONSTANT, cv::Scalar::all(0));
            d.uncorrectedKey = d.pictureKey;
            d.uncorrectedTransform = transform.clone();
        }
        result.uncorrected = d.uncorrected;
        result.corrected = d.uncorrected;
        if (!buildGridMaps(data, d.maps))
            return result;
        // A new destination is black wherever the maps point outside the photograph, and the
        // remap leaves those pixels as they are.
        d.corrected.create(d.maps.fullX.size(), picture.type());
        d.corrected.setTo(cv::Scalar::all(0));
        cv::remap(picture, d.corrected, d.maps.fullX, d.maps.fullY, cv::INTER_LINEAR,
                  cv::BORDER_TRANSPARENT);
        cv::Mat warped = writable(d.correctedCrop, size, QImage::Format_RGB888, CV_8UC3);
        if (warped.empty())
            return result;
        cv::warpPerspective(d.corrected, warped, transform, size, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        result.corrected = d.correctedCrop;
    } catch (const cv::Exception &) {
        // A quad the perspective solver refuses shows nothing rather than ending the program.
        d.uncorrected = QImage();
        d.correctedCrop = QImage();
        return {};
    }
    return result;
}

Preview preview(const QImage &photograph, const UndistortData &data)
{
    Workspace workspace;
    return preview(workspace, photograph, data);
}

} // namespace GridCalibration
