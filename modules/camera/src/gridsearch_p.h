#pragma once

#include <camera/undistortdata.h>

#include <opencv2/core.hpp>

// The steps of the crossing search with their working pictures passed in, so that a caller
// searching picture after picture of one size reuses their memory.
namespace GridSearch {

// The crop image of a photograph (three channels in any order; they are carried through) into
// out, which keeps its memory when it already has the crop size and the photograph's type.
bool cropInto(const cv::Mat &image, const UndistortData &data, cv::Mat &out);

struct ThresholdBuffers
{
    // Blocks the library thresholds itself: whole pictures.
    cv::Mat grey;
    cv::Mat thresholded;
    cv::Mat blurred;
    // Wide blocks: one picture-sized float field (the grey picture, then its local mean) and
    // the reduced pictures; everything else goes through in strips.
    cv::Mat field;
    cv::Mat reduced;
    cv::Mat reducedMean;
};

// The line mask of a colour picture, blue first or (rgb) red first, or of a grey one, into mask.
bool binarizeInto(const cv::Mat &image, bool rgb, int blockSize, int c, ThresholdBuffers &buffers,
                  cv::Mat &mask);

// The ridge pixels of a line mask (the Laplacian of its distance transform between -255 and -1,
// 255 where it is) over area, which lies inside the mask: the same values as the ridge of the
// whole mask has there, at the cost of the area and a rim around it.
void ridgeOver(const cv::Mat &mask, cv::Rect area, cv::Mat &ridge);

} // namespace GridSearch
