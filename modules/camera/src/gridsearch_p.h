#pragma once

#include <camera/undistortdata.h>

#include <opencv2/core.hpp>

#include <vector>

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
    // Wide blocks: only the reduced pictures are held whole; the rest goes through in strips.
    cv::Mat reduced;
    cv::Mat reducedMean;
};

// The library's area reduction of a grey picture (cv::resize with INTER_AREA on its float
// copy), computed a few rows at a time from the 8-bit rows: the same values, bit for bit,
// without a picture-sized float copy.
class AreaReduction
{
public:
    AreaReduction(cv::Size from, cv::Size to);

    // The rows of the picture that the reduced rows are made of.
    cv::Range sourceRows(cv::Range rows) const;

    // Reduced rows into out (CV_32FC1 of the reduced size), from grey (CV_8UC1), which holds
    // the picture's rows from its row first on.
    void reduce(const cv::Mat &grey, int first, cv::Range rows, cv::Mat &out) const;

private:
    struct Weight
    {
        int to;
        int from;
        float weight;
    };
    static std::vector<Weight> weights(int from, int to, double scale);

    cv::Size m_from;
    cv::Size m_to;
    // Whole block sides where the library sums blocks; 0 where it weighs.
    int m_blockX = 0;
    int m_blockY = 0;
    std::vector<Weight> m_columns;
    std::vector<Weight> m_rows;
    std::vector<int> m_firstWeight; // of each reduced row in m_rows, and the end
};

// The library's bilinear enlargement of a float picture (cv::resize with INTER_LINEAR), a few
// rows at a time: the same values, bit for bit, without the picture-sized result.
class LinearEnlargement
{
public:
    LinearEnlargement(cv::Size from, cv::Size to);

    // Rows of the enlarged picture of small (CV_32FC1 of the smaller size) into out; widened
    // holds the small rows they read, widened, and keeps its memory from strip to strip.
    void enlarge(const cv::Mat &small, cv::Range rows, cv::Mat &out, cv::Mat &widened) const;

private:
    cv::Size m_from;
    cv::Size m_to;
    int m_twoTaps = 0; // columns from here on copy the last column
    std::vector<int> m_column;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::vector<int> m_row;
    std::vector<float> m_above;
    std::vector<float> m_below;
};

// The line mask of a colour picture, blue first or (rgb) red first, or of a grey one, into mask.
bool binarizeInto(const cv::Mat &image, bool rgb, int blockSize, int c, ThresholdBuffers &buffers,
                  cv::Mat &mask);

// The ridge pixels of a line mask (the Laplacian of its distance transform between -255 and -1,
// 255 where it is) over area, which lies inside the mask: the same values as the ridge of the
// whole mask has there, at the cost of the area and a rim around it.
void ridgeOver(const cv::Mat &mask, cv::Rect area, cv::Mat &ridge);

} // namespace GridSearch
