/*
 * Bridges Qt pictures and OpenCV matrices, and wraps the hvip steps so that callers deal in QImage
 * and QPainterPath alone. The processing methods follow one path: copy the picture into a matrix,
 * run the hvip step, convert the result back. An unusable picture or an OpenCV exception ends in a
 * null picture or an empty path instead of reaching the caller. Methods with an ok flag clear it
 * first and leave it to the hvip crop to set.
 */
#include "imageprocess.h"
#include "hvip.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// The matrix borrows the picture's memory and owns nothing, so the picture must outlive it and
// keep its buffer. Passing bytesPerLine as the step accounts for padding at the end of the rows.
cv::Mat viewOf(const QImage &image, int type)
{
    // The view only reads; the matrix type has no const form.
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar *>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

} // namespace

// Colour comes out blue first, with a fourth channel for the ARGB formats. Without clone, Indexed8
// and ARGB pictures give a view that is valid just as long as the picture's pixels; the other
// formats give a matrix with memory of its own either way.
cv::Mat ImageProcess::QImageToCvMat(const QImage &image, bool clone)
{
    if (image.isNull())
        return {};
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        // The bytes are taken as they are: they are indices, and the colour table is not applied.
        const cv::Mat view = viewOf(image, CV_8UC1);
        return clone ? view.clone() : view;
    }
    case QImage::Format_RGB32: {
        if (!clone)
            qWarning("ImageProcess: an RGB32 picture is converted into a new matrix, so that "
                     "the picture passed in keeps its pixels");
        cv::Mat out;
        cv::cvtColor(viewOf(image, CV_8UC4), out, cv::COLOR_BGRA2BGR);
        return out;
    }
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        const cv::Mat view = viewOf(image, CV_8UC4);
        return clone ? view.clone() : view;
    }
    case QImage::Format_RGB888: {
        if (!clone)
            qWarning("ImageProcess: an RGB888 picture is converted into a new matrix, so that "
                     "the picture passed in keeps its pixels");
        // One pass into the new matrix: a swapped copy first would cost a second full-size
        // picture, which is most of the time for a camera frame.
        cv::Mat out;
        cv::cvtColor(viewOf(image, CV_8UC3), out, cv::COLOR_RGB2BGR);
        return out;
    }
    default: {
        // Remaining formats, Grayscale8 among them, take a detour through RGB888 and so arrive
        // with three channels. The format check guarantees that the recursion ends after one step,
        // in a case that copies, so nothing points into the local picture afterwards.
        const QImage converted = image.convertToFormat(QImage::Format_RGB888);
        if (converted.isNull() || converted.format() != QImage::Format_RGB888)
            return {};
        return QImageToCvMat(converted, true);
    }
    }
}

// The returned picture owns its pixels, so the matrix may be released or reused afterwards.
// Matrices other than 8-bit ones with one, three or four channels give a null picture.
QImage ImageProcess::cvMatToQImage(const cv::Mat &mat)
{
    if (mat.empty() || mat.dims != 2)
        return {};
    QImage::Format format;
    switch (mat.type()) {
    case CV_8UC4:
        format = QImage::Format_ARGB32;
        break;
    case CV_8UC3:
        format = QImage::Format_RGB888;
        break;
    case CV_8UC1:
        format = QImage::Format_Grayscale8;
        break;
    default:
        qWarning("ImageProcess: a matrix of type %d has no picture format", mat.type());
        return {};
    }
    QImage image(mat.cols, mat.rows, format);
    if (image.isNull())
        return {};
    // Rows are copied one at a time because QImage pads its scan lines to four bytes: a row of 5
    // three-channel pixels has 15 bytes but takes up 16.
    const size_t rowBytes = size_t(mat.cols) * mat.elemSize();
    for (int y = 0; y < mat.rows; ++y)
        std::memcpy(image.scanLine(y), mat.ptr(y), rowBytes);
    // The matrix rows are blue first, while RGB888 stores red first.
    if (format == QImage::Format_RGB888)
        image.rgbSwap();
    return image;
}

QImage ImageProcess::binarize(QImage image)
{
    const cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return {};
    try {
        return cvMatToQImage(hvip::binarize(mat, false));
    } catch (const cv::Exception &) {
        return {};
    }
}

QImage ImageProcess::undistort(QImage image, int cameraId)
{
    const cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return {};
    try {
        return cvMatToQImage(hvip::undistort(mat, cameraId));
    } catch (const cv::Exception &) {
        return {};
    }
}

QImage ImageProcess::cropByMarkers(QImage image, int cameraId, double pixelsPerMm, double height,
                                   bool &ok)
{
    ok = false;
    const cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return {};
    try {
        return cvMatToQImage(
                hvip::cropByMarkers(mat, cameraId, float(pixelsPerMm), float(height), ok));
    } catch (const cv::Exception &) {
        // The call may have set ok before it threw, so it is cleared again to match the null
        // picture.
        ok = false;
        return {};
    }
}

QImage ImageProcess::undistortAndCropByMarkers(QImage image, int cameraId, double pixelsPerMm,
                                               double height, bool &ok)
{
    ok = false;
    cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return {};
    try {
        cv::Mat result;
        switch (cameraId) {
        case hvip::CameraID_NibbetLaser:
        case hvip::CameraID_NibbetLaserV2: {
            // These cameras are mounted upside down; their lens models describe the turned
            // picture.
            const cv::Mat turn = cv::getRotationMatrix2D(
                    cv::Point2f(float(mat.cols) * 0.5f, float(mat.rows) * 0.5f), 180.0, 1.0);
            cv::Mat turned;
            // The turn has to come before undistort, which expects the turned picture; the size
            // stays the same.
            cv::warpAffine(mat, turned, turn, mat.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                           cv::Scalar::all(0));
            result = hvip::cropByMarkers(hvip::undistort(turned, cameraId), cameraId,
                                         float(pixelsPerMm), float(height), ok);
            break;
        }
        case hvip::CameraID_NibbetLaserPro:
            result = hvip::cropByMarkers(hvip::undistort(mat, cameraId), cameraId,
                                         float(pixelsPerMm), float(height), ok);
            break;
        default:
            // Other cameras get their picture back neither undistorted nor cropped, and ok stays
            // false.
            result = mat;
            break;
        }
        return cvMatToQImage(result);
    } catch (const cv::Exception &) {
        ok = false;
        return {};
    }
}

QImage ImageProcess::undistortAndCropByMarkersWebCam(QImage image, int cameraId, UndistortData grid,
                                                     CameraCropData correction, double pixelsPerMm,
                                                     double height, bool &ok)
{
    ok = false;
    const cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return {};
    try {
        return cvMatToQImage(hvip::cropByMarkersForOrrinB(mat, cameraId, std::move(grid),
                                                          std::move(correction), float(pixelsPerMm),
                                                          float(height), ok));
    } catch (const cv::Exception &) {
        ok = false;
        return {};
    }
}

// The path is in pixels of the picture passed in, as getContoursWithDepth has already undone its
// scaling. The depth goes through unchanged, so 0 takes in outlines of all levels.
QPainterPath ImageProcess::convertToPainterPath(QImage image, int depth)
{
    QPainterPath path;
    const cv::Mat mat = QImageToCvMat(image, true);
    if (mat.empty())
        return path;
    std::vector<std::vector<cv::Point>> outlines;
    try {
        outlines = hvip::getContoursWithDepth(mat, depth);
    } catch (const cv::Exception &) {
        return path;
    }
    for (const std::vector<cv::Point> &outline : outlines) {
        if (outline.empty())
            continue;
        // moveTo starts a new subpath, so no line joins one outline to the next. The outlines do
        // not repeat their first point, which is why a last line back to it closes the shape.
        path.moveTo(outline.front().x, outline.front().y);
        for (size_t i = 1; i < outline.size(); ++i)
            path.lineTo(outline[i].x, outline[i].y);
        path.lineTo(outline.front().x, outline.front().y);
    }
    return path;
}
