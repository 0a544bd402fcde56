#pragma once

#include "cameracorrectdata.h"
#include "undistortdata.h"

#include <opencv2/core.hpp>

#include <vector>

// Matrix-level image routines of the camera road. Pictures are 8-bit, in blue, green, red (and
// alpha) order. The routines keep no state and may run on any thread.
namespace hvip {

// Camera ids shared by the main window and the image routines.
constexpr int CameraID_NibbetLaser = 100;    // built-in camera of the diode engraver
constexpr int CameraID_NibbetLaserV2 = 110;  // its second version
constexpr int CameraID_NibbetLaserPro = 200; // built-in camera of the CO2 engraver
constexpr int CameraID_OrrinB = 300;         // USB camera over OrrinB and OrrinC (650 x 450 mm)
constexpr int CameraID_OrrinE = 400;         // USB camera over OrrinA (450 x 350 mm)
constexpr int CameraID_OrrinF = 500;         // USB camera over OrrinD (1050 x 650 mm)

// Two-level picture (one channel, 0 and 255): Otsu's threshold, or error diffusion with dither.
cv::Mat binarize(cv::Mat picture, bool dither);
// Outlines of the dark shapes down to a nesting depth (0: all), in picture pixels.
std::vector<std::vector<cv::Point>> getContoursWithDepth(cv::Mat picture, int depth);
// Appends the outlines from index on whose nesting level is below maxLevel: an outline, the
// rest of its level after it, then its children.
void getDepthList(std::vector<cv::Vec4i> hierarchy, std::vector<int> &list, int index, int level,
                  int maxLevel);

// Lens undistortion of a built-in camera's picture to the camera's nominal size. A camera id
// without a lens model gives the picture unchanged (a copy), an empty picture an empty one.
cv::Mat undistort(cv::Mat picture, int cameraId);

// Six marker centroids ordered top-left, top-right, middle-left, middle-right, bottom-left,
// bottom-right, or (fewer than six found) the candidate outlines.
struct MarkerSearch
{
    bool found = false;
    std::vector<cv::Point2f> centroids;
    std::vector<std::vector<cv::Point>> candidates;
};
MarkerSearch findMarkers(const cv::Mat &picture);

// Crop of an undistorted built-in camera picture to the work area by its markers, at the given
// height in millimetres and pixelsPerMm. On failure ok is false and the picture comes back with
// the marker candidates outlined in red.
cv::Mat cropByMarkers(cv::Mat picture, int cameraId, float pixelsPerMm, float height, bool &ok);

// The USB camera road: grid correction, marker crop and the crop correction.
cv::Mat cropByMarkersForOrrinB(cv::Mat picture, int cameraId, UndistortData grid,
                               CameraCropData correction, float pixelsPerMm, float height,
                               bool &ok);

} // namespace hvip
