#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace hvip::detail {

// The projective transform from the picture to the upright work area of the camera id at
// pixelsPerMm, from the six ordered marker centroids and the height above the marker plane.
// Nothing when the id has no layout or the pose cannot be trusted (the solver failed, or its
// vectors or the projected corners are not finite).
std::optional<cv::Mat> workAreaTransform(int cameraId, const std::vector<cv::Point2f> &centroids,
                                         float pixelsPerMm, float height, bool shiftByHeight);

} // namespace hvip::detail
