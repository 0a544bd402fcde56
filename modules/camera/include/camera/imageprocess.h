#pragma once

#include "cameracorrectdata.h"
#include "undistortdata.h"

#include <QImage>
#include <QPainterPath>

#include <opencv2/core.hpp>

// The image routines of the camera road for the rest of the application: Qt pictures in and
// out, matrices of the image library in between. Nothing throws: a picture that cannot be
// processed gives a null picture and a false flag.
class ImageProcess
{
public:
    ImageProcess() = default;

    // 8-bit blue-green-red(-alpha) matrix of the picture; with clone the matrix owns its
    // pixels, otherwise Indexed8 and (A)RGB32 pictures are viewed in place. A null picture
    // gives an empty matrix.
    static cv::Mat QImageToCvMat(const QImage &image, bool clone);
    // Deep copy of an 8-bit one, three or four channel matrix; a null picture for anything else.
    static QImage cvMatToQImage(const cv::Mat &mat);

    static QImage binarize(QImage image);
    static QImage undistort(QImage image, int cameraId);
    static QImage cropByMarkers(QImage image, int cameraId, double pixelsPerMm, double height,
                                bool &ok);
    // The built-in camera road: turn (ids 100 and 110), undistort, crop by markers.
    static QImage undistortAndCropByMarkers(QImage image, int cameraId, double pixelsPerMm,
                                            double height, bool &ok);
    // The USB camera road (ids 300, 400, 500).
    static QImage undistortAndCropByMarkersWebCam(QImage image, int cameraId, UndistortData grid,
                                                  CameraCropData correction, double pixelsPerMm,
                                                  double height, bool &ok);
    // Closed outlines of the picture's dark shapes down to a nesting depth (0: all).
    static QPainterPath convertToPainterPath(QImage image, int depth);
};
