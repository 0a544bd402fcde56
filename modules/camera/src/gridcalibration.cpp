#include "gridcalibration.h"

#include "imageprocess.h"
#include "lendsundistorthelper.h"

#include <opencv2/imgproc.hpp>

namespace GridCalibration {

PointSearch findPoints(const QImage &photograph, UndistortData data, int blockSize, int c)
{
    PointSearch result;
    cv::Mat picture = ImageProcess::QImageToCvMat(photograph, true);
    if (picture.empty())
        return result;
    cv::Mat crop = LendsUndistortHelper::crop(picture, data);
    if (crop.empty())
        return result;
    cv::Mat mask = LendsUndistortHelper::binarization(crop, blockSize, c);
    result.colour = ImageProcess::cvMatToQImage(crop);
    result.blackAndWhite = ImageProcess::cvMatToQImage(mask);
    if (!mask.empty())
        LendsUndistortHelper::findCrossPoints(mask, data.grid, result.expectGrid,
                                              result.actualGrid);
    return result;
}

Preview preview(const QImage &photograph, UndistortData data)
{
    Preview result;
    // The camera's own road (whole picture corrected, then warped), so the preview shows
    // exactly what the saved calibration will give.
    data.calcFullSizeMapGrid(true);
    const cv::Mat picture = ImageProcess::QImageToCvMat(photograph, true);
    if (picture.empty() || !AnchorQuad::isQuad(data.gridQuad))
        return result;
    cv::Mat corrected;
    data.correctDistortion(picture, corrected);
    try {
        const cv::Mat transform = data.cropTransform();
        const cv::Size size = data.cropSize();
        cv::Mat warped;
        cv::warpPerspective(picture, warped, transform, size, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        result.uncorrected = ImageProcess::cvMatToQImage(warped);
        cv::warpPerspective(corrected, warped, transform, size, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        result.corrected = ImageProcess::cvMatToQImage(warped);
    } catch (const cv::Exception &) {
        // A quad the perspective solver refuses shows nothing rather than ending the program.
        return {};
    }
    return result;
}

} // namespace GridCalibration
