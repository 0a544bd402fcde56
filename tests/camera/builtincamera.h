#pragma once

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

// What the engravers' built-in cameras make of a scene: the lens models their pictures are
// corrected with, and the bent (and, for the cameras mounted upside down, turned) picture of a
// scene that the correction straightens again.

// The lens models the built-in cameras are corrected with.
inline void lensModel(int cameraId, cv::Matx33d &k, cv::Vec4d &d)
{
    if (cameraId == 100) {
        k = {1654.721289720031,
             0,
             737.7344512334241,
             0,
             1658.7670996017462,
             571.9040456018412,
             0,
             0,
             1};
        d = {-0.11870076696728624, -0.12487172333247953, 0.5929850358407577, -0.9668493753215094};
    } else if (cameraId == 110) {
        k = {1611.7885991830847,
             0,
             769.5202233013634,
             0,
             1616.1048850564832,
             574.4096523019007,
             0,
             0,
             1};
        d = {-0.1368018607291955, 0.05434930114689064, -0.2630016759914342, 0.37011625663507464};
    } else {
        k = {1407.813596844162,
             0,
             985.2354141143483,
             0,
             1408.973699068432,
             585.4001981721409,
             0,
             0,
             1};
        d = {-0.10658302690535715, -0.021542659472994864, 0.05588131982003313, -0.0501535282319363};
    }
}

// The picture a built-in camera delivers of an undistorted scene: bent by its lens and, for the
// cameras mounted upside down, turned.
inline cv::Mat builtInCameraPicture(const cv::Mat &undistorted, int cameraId)
{
    cv::Matx33d k;
    cv::Vec4d d;
    lensModel(cameraId, k, d);
    const cv::Size size = undistorted.size();
    cv::Mat newK;
    cv::fisheye::estimateNewCameraMatrixForUndistortRectify(k, d, size, cv::noArray(), newK, 0.0,
                                                            cv::Size(), 1.0);
    std::vector<cv::Point2f> pixels;
    pixels.reserve(size_t(size.area()));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            pixels.emplace_back(float(x), float(y));
    std::vector<cv::Point2f> sources;
    cv::fisheye::undistortPoints(pixels, sources, k, d, cv::noArray(), newK);
    cv::Mat map(size, CV_32FC2, sources.data());
    cv::Mat distorted;
    cv::remap(undistorted, distorted, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar::all(235));
    if (cameraId == 200)
        return distorted;
    const cv::Mat turn = cv::getRotationMatrix2D(
            cv::Point2f(float(size.width) * 0.5f, float(size.height) * 0.5f), 180.0, 1.0);
    cv::Mat turned;
    cv::warpAffine(distorted, turned, turn, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(235));
    return turned;
}
