#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

class QPainterPath;
class QTransform;

// Counts for each pixel of a picture how often an artwork's paths cover it, drawn aliased much
// as the raster engine draws them without antialiasing. A large drawing becomes a picture in
// one pass over its points, where the engine would first copy every point into its own form
// and then stroke or fill each one through its general machinery.
class CoverageRaster
{
public:
    explicit CoverageRaster(const QSize &size);

    // One-pixel lines along every outline of path, as a cosmetic pen draws them: in each
    // column (or row, for steep lines) the line crosses, the pixel it crosses the centre line
    // of. A pixel counts once however many lines pass through it.
    void addOutlines(const QPainterPath &path, const QTransform &toPicture);
    // The inside of path under its own fill rule, outlines closed: every pixel whose centre
    // lies inside counts once more.
    void addFill(const QPainterPath &path, const QTransform &toPicture);
    // Premultiplied: a pixel covered n times shows colour blended over it n times.
    QImage picture(const QColor &colour) const;

    // Where an outline crosses the centre line of a row, and which way.
    struct Crossing
    {
        int row;
        int winding;
        double x;
    };

private:
    QSize m_size;
    std::vector<quint8> m_counts;
    std::vector<Crossing> m_crossings;
};
