#pragma once

#include "undistortdata.h"

#include <QImage>

#include <memory>

// The two long steps of the grid calibration wizard, as functions of values so that the page
// can run them on a worker while it waits. They return pictures, never pixmaps: pixmaps are
// made by the page on the GUI thread.
namespace GridCalibration {

struct PointSearch
{
    QImage colour;        // the grid area of the photograph, warped upright
    QImage blackAndWhite; // its line mask
    cv::Mat expectGrid;
    cv::Mat actualGrid;
};

struct Preview
{
    QImage uncorrected; // the photograph warped to the crop image
    QImage corrected;   // the same after the grid correction
};

// What one step leaves for the next: the photograph as the image library reads it, the working
// pictures and maps, and the pictures handed out. A later step of the same sizes writes into
// that memory again (a fresh picture-sized buffer can cost more than the step itself), and a
// preview whose photograph and corners did not change keeps its uncorrected picture. Pictures
// handed out stay valid: one still held by a caller is not written into. Used by one thread at
// a time.
class Workspace
{
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

private:
    struct Data;
    std::unique_ptr<Data> d;
    friend PointSearch findPoints(Workspace &, const QImage &, const UndistortData &, int, int);
    friend Preview preview(Workspace &, const QImage &, const UndistortData &);
};

// Crops the photograph to the data's grid quad, thresholds it (blockSize odd and above 1) and
// finds the crossings of data.grid. A photograph or quad the image library cannot use gives null
// pictures and empty grids.
PointSearch findPoints(Workspace &workspace, const QImage &photograph, const UndistortData &data,
                       int blockSize, int c);
PointSearch findPoints(const QImage &photograph, const UndistortData &data, int blockSize, int c);

// The photograph warped to the crop image, as taken and as the grid correction of data's
// current points shows it (maps built afresh, whatever maps data holds). Without usable grids
// the corrected picture is the uncorrected one.
Preview preview(Workspace &workspace, const QImage &photograph, const UndistortData &data);
Preview preview(const QImage &photograph, const UndistortData &data);

// The picture in the format of the screen's pixmaps (32-bit opaque), on memory that maps in
// quickly: QPixmap::fromImage takes it over without a copy when it is moved in, so a worker
// can do on a picture-sized result the conversion that the GUI thread would otherwise do.
QImage screenPicture(const QImage &picture);

} // namespace GridCalibration
