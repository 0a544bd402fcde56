/*
 * Removes fisheye distortion from a picture for the cameras that have an entry in a fixed table of
 * lens models. The camera id selects the entry, the entry yields a pair of remap tables, and the
 * picture is resampled through them. The tables are static and shared between calls: the first
 * call for a model builds them under its own once_flag, and later calls only read them. An id
 * without an entry gets an unmodified copy.
 */
#include "hvip.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <iterator>
#include <mutex>

namespace hvip {

namespace {

struct LensModel
{
    int cameraId;
    // In pixels, as are the focal lengths and the centre. The maps get this size, and so does the
    // undistorted picture.
    cv::Size size;
    double fx, fy, cx, cy;
    double k1, k2, k3, k4;
};

// Fisheye models of the built-in cameras; those of 100 and 110 describe the picture turned by
// 180 degrees.
const LensModel LensModels[] = {
        {CameraID_NibbetLaser,
         {1600, 1200},
         1654.721289720031,
         1658.7670996017462,
         737.7344512334241,
         571.9040456018412,
         -0.11870076696728624,
         -0.12487172333247953,
         0.5929850358407577,
         -0.9668493753215094},
        {CameraID_NibbetLaserV2,
         {1600, 1200},
         1611.7885991830847,
         1616.1048850564832,
         769.5202233013634,
         574.4096523019007,
         -0.1368018607291955,
         0.05434930114689064,
         -0.2630016759914342,
         0.37011625663507464},
        {CameraID_NibbetLaserPro,
         {1920, 1080},
         1407.813596844162,
         1408.973699068432,
         985.2354141143483,
         585.4001981721409,
         -0.10658302690535715,
         -0.021542659472994864,
         0.05588131982003313,
         -0.0501535282319363},
};

constexpr int LensModelCount = int(std::size(LensModels));

int lensModelIndex(int cameraId)
{
    for (int i = 0; i < LensModelCount; ++i)
        if (LensModels[i].cameraId == cameraId)
            return i;
    return -1;
}

// The maps depend on nothing but the fixed model, so each is built once, on first use, in the
// fixed-point form the remap works with: building them costs several times the remap itself.
struct LensMaps
{
    std::once_flag built;
    cv::Mat map1;
    cv::Mat map2;
};

const LensMaps &lensMaps(int index)
{
    // A once_flag can be neither copied nor moved, so the entries stay in this static array and
    // the returned reference remains valid.
    static LensMaps maps[LensModelCount];
    LensMaps &entry = maps[index];
    std::call_once(entry.built, [&entry, index] {
        const LensModel &model = LensModels[index];
        const cv::Matx33d cameraMatrix(model.fx, 0.0, model.cx, 0.0, model.fy, model.cy, 0.0, 0.0,
                                       1.0);
        const cv::Vec4d coefficients(model.k1, model.k2, model.k3, model.k4);
        cv::Mat newCameraMatrix;
        // Balance 0 picks the larger of the candidate focal lengths, trading field of view for
        // fewer empty borders; the empty size keeps the model's own.
        cv::fisheye::estimateNewCameraMatrixForUndistortRectify(
                cameraMatrix, coefficients, model.size, cv::noArray(), newCameraMatrix, 0.0,
                cv::Size(), 1.0);
        cv::Mat mapX;
        cv::Mat mapY;
        cv::fisheye::initUndistortRectifyMap(cameraMatrix, coefficients, cv::noArray(),
                                             newCameraMatrix, model.size, CV_32FC1, mapX, mapY);
        cv::convertMaps(mapX, mapY, entry.map1, entry.map2, CV_16SC2, false);
    });
    return entry;
}

} // namespace

cv::Mat undistort(cv::Mat picture, int cameraId)
{
    if (picture.empty())
        return {};
    const int index = lensModelIndex(cameraId);
    if (index < 0)
        return picture.clone();
    const LensMaps &maps = lensMaps(index);
    cv::Mat out;
    // The output takes its size from the maps, not from the picture.
    cv::remap(picture, out, maps.map1, maps.map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar::all(0));
    return out;
}

} // namespace hvip
