#include "gridcalibration.h"

#include "gridmaps_p.h"
#include "gridsearch_p.h"
#include "largememory_p.h"
#include "lendsundistorthelper.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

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

    QImage uncorrected;
    qint64 uncorrectedKey = 0;
    cv::Mat uncorrectedTransform;

    // The corrected preview, in tiles: after a grid point moved only the tiles whose inputs
    // changed are computed again. What the tiles were last computed from:
    bool correctedValid = false;
    qint64 correctedKey = 0;
    cv::Mat correctedTransform;
    cv::Mat cropX, cropY;
    cv::Mat fullX, fullY;
    cv::Mat corrected;
    QImage correctedCrop;

    Data()
    {
        for (cv::Mat *kept : {&cropX, &cropY, &fullX, &fullY, &corrected})
            kept->allocator = LargeMemory::matAllocator();
    }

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
        image = LargeMemory::newPicture(wanted, format);
    if (image.isNull())
        return {};
    return cv::Mat(image.height(), image.width(), type, image.bits(), size_t(image.bytesPerLine()));
}

bool sameMatrix(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// Tiles of the corrected preview. Each is warped with the transform moved to its own corner, the
// same way whether all tiles are computed or a few, so a tile computed again equals the tile a
// whole computation gives.
constexpr int TileSide = 128;

std::vector<cv::Rect> tilesOf(cv::Size size)
{
    std::vector<cv::Rect> tiles;
    for (int y = 0; y < size.height; y += TileSide)
        for (int x = 0; x < size.width; x += TileSide)
            tiles.emplace_back(cv::Rect(x, y, TileSide, TileSide) & cv::Rect(cv::Point(), size));
    return tiles;
}

cv::Rect grown(const cv::Rect &rect, int by)
{
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// The transform from the pixels of a tile at origin to where the whole-picture transform m
// takes them.
cv::Matx33d fromTile(const cv::Matx33d &m, cv::Point origin)
{
    return m * cv::Matx33d(1, 0, origin.x, 0, 1, origin.y, 0, 0, 1);
}

// The pixels that m takes the rectangle to, with the neighbours bilinear sampling reads; the
// whole plane when part of the rectangle lies beyond m's horizon.
cv::Rect footprint(const cv::Matx33d &m, const cv::Rect &rect)
{
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    for (const cv::Point2d corner :
         {cv::Point2d(rect.x, rect.y), cv::Point2d(rect.x + rect.width, rect.y),
          cv::Point2d(rect.x, rect.y + rect.height),
          cv::Point2d(rect.x + rect.width, rect.y + rect.height)}) {
        const cv::Vec3d p = m * cv::Vec3d(corner.x, corner.y, 1.0);
        if (p[2] <= 0.0)
            return {INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};
        left = std::min(left, float(p[0] / p[2]));
        right = std::max(right, float(p[0] / p[2]));
        top = std::min(top, float(p[1] / p[2]));
        bottom = std::max(bottom, float(p[1] / p[2]));
    }
    // Far beyond any picture (or not a number): everything.
    constexpr float Far = 1e8f;
    if (!(left > -Far && right < Far && top > -Far && bottom < Far))
        return {INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};
    return grown(cv::Rect(cv::Point(int(std::floor(left)), int(std::floor(top))),
                          cv::Point(int(std::ceil(right)) + 1, int(std::ceil(bottom)) + 1)),
                 2);
}

// The full-size maps and the corrected photograph over one tile of them.
void correctTile(const cv::Mat &picture, const cv::Mat &cropX, const cv::Mat &cropY,
                 const cv::Matx33d &toCrop, const cv::Matx33d &inv, const cv::Rect &tile,
                 cv::Mat &fullX, cv::Mat &fullY, cv::Mat &corrected)
{
    // Two more columns and rows: an element's carrying back reads the warped values there.
    const cv::Rect extended = cv::Rect(tile.x, tile.y, tile.width + 2, tile.height + 2)
                              & cv::Rect(cv::Point(), fullX.size());
    const cv::Matx33d m = fromTile(toCrop, extended.tl());
    cv::Mat warpedX;
    cv::Mat warpedY;
    cv::warpPerspective(cropX, warpedX, cv::Mat(m), extended.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
    cv::warpPerspective(cropY, warpedY, cv::Mat(m), extended.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
    const int cols = fullX.cols;
    const int rows = fullX.rows;
    for (int i = tile.y; i < tile.y + tile.height; ++i) {
        const float *wx = warpedX.ptr<float>(i - extended.y);
        const float *wy = warpedY.ptr<float>(i - extended.y);
        const float *belowY = i + 2 < rows ? warpedY.ptr<float>(i + 2 - extended.y) : nullptr;
        float *outX = fullX.ptr<float>(i);
        float *outY = fullY.ptr<float>(i);
        for (int j = tile.x; j < tile.x + tile.width; ++j) {
            const int k = j - extended.x;
            const bool edge = (j + 2 < cols && wx[k + 2] == 0.0f) || (belowY && belowY[k] == 0.0f);
            const cv::Point2f to = carriedBack(wx[k], wy[k], edge, i, j, inv);
            outX[j] = to.x;
            outY[j] = to.y;
        }
    }
    // A new destination is black wherever the maps point outside the photograph, and the remap
    // leaves those pixels as they are.
    cv::Mat out = corrected(tile);
    out.setTo(cv::Scalar::all(0));
    cv::remap(picture, out, fullX(tile), fullY(tile), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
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
    // The camera's own road (the whole photograph corrected through the full-size maps, then
    // warped), so that the preview shows what the saved calibration will give.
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

        // Where the crop-space maps changed since the tiles were computed.
        cv::Rect changed;
        if (!buildCropMaps(data, d.cropX, d.cropY, &changed)) {
            d.correctedValid = false;
            return result;
        }
        const cv::Size fullSize(data.imageSize.width + 2, data.imageSize.height + 2);
        const bool whole = !d.correctedValid || d.correctedKey != d.pictureKey
                           || !sameMatrix(transform, d.correctedTransform)
                           || d.fullX.size() != fullSize
                           || d.correctedCrop.size() != QSize(size.width, size.height);
        d.correctedValid = false;

        const cv::Matx33d toCrop(transform);
        const cv::Matx33d inv = toCrop.inv(cv::DECOMP_LU);
        d.fullX.create(fullSize, CV_32FC1);
        d.fullY.create(fullSize, CV_32FC1);
        d.corrected.create(fullSize, picture.type());
        std::vector<cv::Rect> redo;
        for (const cv::Rect &tile : tilesOf(fullSize)) {
            const cv::Rect extended(tile.x, tile.y, tile.width + 2, tile.height + 2);
            if (whole || !(footprint(toCrop, extended) & changed).empty())
                redo.push_back(tile);
        }
        cv::parallel_for_(cv::Range(0, int(redo.size())), [&](const cv::Range &range) {
            for (int i = range.start; i < range.end; ++i)
                correctTile(picture, d.cropX, d.cropY, toCrop, inv, redo[size_t(i)], d.fullX,
                            d.fullY, d.corrected);
        });

        // The corrected crop image, where it reads a tile computed again.
        const bool keep = !whole && d.correctedCrop.isDetached();
        cv::Mat warped = writable(d.correctedCrop, size, QImage::Format_RGB888, CV_8UC3);
        if (warped.empty())
            return result;
        std::vector<cv::Rect> crops;
        for (const cv::Rect &tile : tilesOf(size)) {
            bool redone = !keep;
            const cv::Rect source = footprint(inv, tile);
            for (size_t i = 0; !redone && i < redo.size(); ++i)
                redone = !(source & redo[i]).empty();
            if (redone)
                crops.push_back(tile);
        }
        cv::parallel_for_(cv::Range(0, int(crops.size())), [&](const cv::Range &range) {
            for (int i = range.start; i < range.end; ++i) {
                const cv::Rect &tile = crops[size_t(i)];
                cv::Mat out = warped(tile);
                cv::warpPerspective(d.corrected, out, cv::Mat(fromTile(inv, tile.tl())),
                                    tile.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                                    cv::BORDER_CONSTANT, cv::Scalar::all(0));
            }
        });
        d.correctedKey = d.pictureKey;
        d.correctedTransform = transform.clone();
        d.correctedValid = true;
        result.corrected = d.correctedCrop;
    } catch (const cv::Exception &) {
        // A quad the perspective solver refuses shows nothing rather than ending the program.
        d.uncorrected = QImage();
        d.correctedValid = false;
        return {};
    }
    return result;
}

Preview preview(const QImage &photograph, const UndistortData &data)
{
    Workspace workspace;
    return preview(workspace, photograph, data);
}

QImage screenPicture(const QImage &picture)
{
    if (picture.isNull())
        return {};
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // A 32-bit opaque pixel lies in memory as blue, green, red, 255.
    int code = -1;
    int type = CV_8UC3;
    if (picture.format() == QImage::Format_RGB888) {
        code = cv::COLOR_RGB2BGRA;
    } else if (picture.format() == QImage::Format_Grayscale8) {
        code = cv::COLOR_GRAY2BGRA;
        type = CV_8UC1;
    }
    if (code >= 0) {
        QImage shown = LargeMemory::newPicture(picture.size(), QImage::Format_RGB32);
        if (shown.isNull())
            return {};
        const cv::Mat from(picture.height(), picture.width(), type,
                           const_cast<uchar *>(picture.constBits()),
                           size_t(picture.bytesPerLine()));
        cv::Mat to(shown.height(), shown.width(), CV_8UC4, shown.bits(),
                   size_t(shown.bytesPerLine()));
        cv::cvtColor(from, to, code);
        return shown;
    }
#endif
    return picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace GridCalibration
