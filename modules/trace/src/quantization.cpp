/*
 * Reduces a picture to a list of colours and turns the outcome into grids of node types that
 * pathscan can walk. colorquantization settles on a palette, blurs the picture if asked, and
 * assigns pixels to their nearest colours in repeated passes, storing palette indices inside a
 * one-entry frame of -1. layeringOf reads that grid and builds one layer per wanted colour, where
 * a node is a pixel corner and its value tells which of the four pixels around it have the colour;
 * layeringstep does the same for a single colour. The frame lets neighbour lookups at the
 * picture's border stay inside the grid.
 */
#include "quantization.h"
#include "quantization_p.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ImageTracer {

namespace {

// The callers read scan lines as QRgb, which holds only for this 32-bit layout with alpha kept
// apart from the colour channels. A null image stays null, so callers test the result.
QImage toArgb(const QImage &image)
{
    if (image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

QColor randomColor()
{
    // The channels are drawn one after the other, in this order, so a seeded run repeats.
    QRandomGenerator *random = QRandomGenerator::global();
    // Separate statements fix the order; as arguments of one call the draws could be evaluated in
    // any order. The bound is exclusive, so a channel lies in 0..255.
    const int red = random->bounded(256);
    const int green = random->bounded(256);
    const int blue = random->bounded(256);
    const int alpha = random->bounded(256);
    return QColor(red, green, blue, alpha);
}

QList<QList<int>> filledGrid(qsizetype rows, qsizetype columns, int value)
{
    // Each row gets its own storage up front: rows copied from one prototype would share it and
    // allocate again on their first write.
    QList<QList<int>> grid;
    grid.reserve(rows);
    for (qsizetype j = 0; j < rows; ++j)
        grid.append(QList<int>(columns, value));
    return grid;
}

// The index arrays handed in need not be ours; rows of unequal length give no layer nodes.
bool isRectangular(const QList<QList<int>> &grid)
{
    // An empty grid passes without first() being called, since there is no row to test.
    return std::all_of(grid.cbegin(), grid.cend(),
                       [&](const QList<int> &row) { return row.size() == grid.first().size(); });
}

} // namespace

// Entry r - 1 holds the kernel for radius r, with 2r + 1 weights. The list is built on the first
// call and shared by later ones, so the returned reference stays valid.
const QList<QList<double>> &getGaussianKernels()
{
    static const QList<QList<double>> kernels = [] {
        const QList<QList<double>> halves = {
                {0.27901, 0.44198},
                {0.135336, 0.228569, 0.272192},
                {0.086776, 0.136394, 0.178908, 0.195843},
                {0.063327, 0.093095, 0.122589, 0.144599, 0.152781},
                {0.049692, 0.069304, 0.089767, 0.107988, 0.120651, 0.125194},
        };
        QList<QList<double>> result;
        for (const QList<double> &half : halves) {
            QList<double> kernel = half;
            // Mirrors the half without repeating its last weight, which is the centre: {0.27901,
            // 0.44198} becomes {0.27901, 0.44198, 0.27901}.
            for (qsizetype i = half.size() - 2; i >= 0; --i)
                kernel.append(half.at(i));
            result.append(kernel);
        }
        return result;
    }();
    return kernels;
}

// Blurs in two passes, rows first and then columns, and afterwards restores the pixels that moved
// too far from the original, so strong edges stay sharp. Out-of-range arguments are clamped: a
// radius of 0 blurs with radius 1, so a caller that wants no blur must not call this. A null image
// is returned as it is.
QImage blur(const QImage &image, int radius, int maxDifference)
{
    radius = std::clamp(radius, 1, 5);
    maxDifference = std::clamp(maxDifference, 0, 1024);
    const QImage work = toArgb(image);
    if (work.isNull())
        return work;
    const int width = work.width();
    const int height = work.height();

    // The weights have at most six decimals, so in millionths they are whole numbers and the
    // weighted mean is exact: a uniform picture cannot lose a level to rounding.
    const QList<double> &kernel = getGaussianKernels().at(radius - 1);
    // Eleven entries fit the widest kernel, 2 * 5 + 1; a smaller radius fills only the first 2 *
    // radius + 1.
    std::array<qint64, 11> weights{};
    for (qsizetype i = 0; i < kernel.size(); ++i)
        weights[i] = std::llround(kernel.at(i) * 1e6);

    // Weighted mean of the pixels around position along one axis; pixelAt hides whether that axis
    // is a row or a column. At the border the window is cut short and the division uses only the
    // weights that took part: with radius 1 at position 0 these are 441980 + 279010 = 720990, so
    // the border does not darken.
    auto mean = [&](auto pixelAt, int position, int length) {
        qint64 sumWeights = 0, alpha = 0, red = 0, green = 0, blue = 0;
        const int first = std::max(0, position - radius);
        const int last = std::min(length - 1, position + radius);
        for (int k = first; k <= last; ++k) {
            const qint64 weight = weights[k - position + radius];
            const QRgb pixel = pixelAt(k);
            sumWeights += weight;
            alpha += weight * qAlpha(pixel);
            red += weight * qRed(pixel);
            green += weight * qGreen(pixel);
            blue += weight * qBlue(pixel);
        }
        return qRgba(int(red / sumWeights), int(green / sumWeights), int(blue / sumWeights),
                     int(alpha / sumWeights));
    };

    // The passes write to images of their own, because mean still needs the unblurred neighbours
    // of pixels that are already done.
    QImage horizontal(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto *source = reinterpret_cast<const QRgb *>(work.constScanLine(y));
        auto *target = reinterpret_cast<QRgb *>(horizontal.scanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = mean([source](int k) { return source[k]; }, x, width);
    }

    QImage result(width, height, QImage::Format_ARGB32);
    // The column pass reads up to 11 rows for one pixel, so the row pointers are collected once.
    // They stay valid because horizontal is not written again.
    std::vector<const QRgb *> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<const QRgb *>(horizontal.constScanLine(y));
    for (int y = 0; y < height; ++y) {
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = mean([&rows, x](int k) { return rows[k][x]; }, y, height);
    }

    for (int y = 0; y < height; ++y) {
        const auto *original = reinterpret_cast<const QRgb *>(work.constScanLine(y));
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb a = target[x];
            const QRgb b = original[x];
            // The differences of all four channels are added up, at most 4 * 255 = 1020. A limit
            // of 1020 or more therefore keeps the blur everywhere, while 0 restores every pixel
            // that changed.
            const int difference = std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b))
                                   + std::abs(qGreen(a) - qGreen(b))
                                   + std::abs(qBlue(a) - qBlue(b));
            if (difference > maxDifference)
                target[x] = b;
        }
    }
    return result;
}

// Gives exactly count opaque or random colours: a grey ramp below 8, otherwise an even cube of
// colours filled up with random ones. For 30 the side is 3 and the step 127, so the channels take
// the levels 0, 127 and 254, and 27 cube colours are followed by 3 random ones.
QList<QColor> generatepalette(int count)
{
    QList<QColor> palette;
    if (count <= 0)
        return palette;
    palette.reserve(count);
    // Fewer than 8 colours cannot fill a cube of side 2. The step is a whole number, so the ramp
    // may stop short of white: 4 colours give 0, 85, 170, 255, but 7 give steps of 42 and end at
    // 252.
    if (count < 8) {
        // One colour has no step between colours; it is black, the first colour of every ramp.
        const int step = count > 1 ? 255 / (count - 1) : 0;
        for (int i = 0; i < count; ++i) {
            const int level = std::min(i * step, 255);
            palette.append(QColor(level, level, level, 255));
        }
        return palette;
    }
    const int side = int(std::floor(std::pow(double(count), 0.3333333333333333)));
    const int step = side > 1 ? 255 / (side - 1) : 0;
    for (int red = 0; red < side; ++red) {
        for (int green = 0; green < side; ++green) {
            for (int blue = 0; blue < side; ++blue) {
                palette.append(QColor(std::min(red * step, 255), std::min(green * step, 255),
                                      std::min(blue * step, 255), 255));
            }
        }
    }
    const int cube = side * side * side;
    for (int i = cube; i < count; ++i)
        palette.append(randomColor());
    return palette;
}

// Takes the colours of randomly drawn pixels. A pixel can be drawn more than once, so the palette
// may hold duplicates. The pixel's alpha is dropped and the entries are opaque.
QList<QColor> samplepalette(int count, const QImage &image)
{
    QList<QColor> palette;
    const QImage work = toArgb(image);
    if (count <= 0 || work.isNull() || work.width() <= 0 || work.height() <= 0)
        return palette;
    const quint32 width = quint32(work.width());
    const quint32 pixels = width * quint32(work.height());
    palette.reserve(count);
    for (int i = 0; i < count; ++i) {
        // One draw picks the pixel by its position in reading order: with a width of 10, index 23
        // is row 2, column 3.
        const quint32 index = QRandomGenerator::global()->bounded(pixels);
        const auto *line = reinterpret_cast<const QRgb *>(work.constScanLine(int(index / width)));
        const QRgb pixel = line[index % width];
        palette.append(QColor(qRed(pixel), qGreen(pixel), qBlue(pixel), 255));
    }
    return palette;
}

// Takes the colours of pixels on an even grid, so the same picture and count give the same
// palette. Like samplepalette it makes the entries opaque and may return duplicates.
QList<QColor> samplepalette2(int count, const QImage &image)
{
    QList<QColor> palette;
    const QImage work = toArgb(image);
    if (count <= 0 || work.isNull() || work.width() <= 0 || work.height() <= 0)
        return palette;
    const int width = work.width();
    const int height = work.height();
    // The grid is nearly square and has at least count places: 5 colours give 3 columns and 2
    // rows, and the loop stops after the fifth of the 6 places.
    const double columns = std::ceil(std::sqrt(double(count)));
    const double rows = std::ceil(count / columns);
    // Dividing by one more than the number of columns keeps the samples off the border: 3 columns
    // lie at a quarter, a half and three quarters of the width.
    const double stepX = width / (columns + 1);
    const double stepY = height / (rows + 1);
    if (rows < 1)
        return palette;
    for (int j = 1; j <= rows; ++j) {
        for (int i = 1; i <= columns; ++i) {
            if (palette.size() >= count)
                return palette;
            const int x = std::clamp(int(i * stepX), 0, width - 1);
            const int y = std::clamp(int(j * stepY), 0, height - 1);
            const QRgb pixel = reinterpret_cast<const QRgb *>(work.constScanLine(y))[x];
            palette.append(QColor(qRed(pixel), qGreen(pixel), qBlue(pixel), 255));
        }
    }
    return palette;
}

// Alternates between assigning pixels to the nearest colour and moving the colours to the mean of
// their pixels, for quantizationCycles passes. With no passes, an empty palette or an empty
// picture, the indices stay -1 throughout, which layeringOf takes as belonging to no colour.
QuantizedImage colorquantization(const QImage &image, const TraceOptions &options)
{
    QuantizedImage result;
    const int width = image.isNull() ? 0 : image.width();
    const int height = image.isNull() ? 0 : image.height();
    const qint64 pixelCount = qint64(width) * height;
    // Pixel (x, y) is stored at row y + 1, column x + 1; the ring around the pixels keeps -1. A
    // null image still gives a 2 by 2 grid of frame entries.
    result.indices = filledGrid(height + 2, width + 2, -1);

    // Samples come from the picture as given, before any blur.
    if (!options.palette.isEmpty())
        result.palette = options.palette;
    else if (options.paletteMode == 0)
        result.palette = generatepalette(options.colorCount);
    else if (options.paletteMode == 1)
        result.palette = samplepalette(options.colorCount, image);
    else
        result.palette = samplepalette2(options.colorCount, image);
    // Index 0 of an empty palette would name a colour that does not exist.
    if (result.palette.isEmpty() || pixelCount == 0)
        return result;

    // Both branches give ARGB32, which the QRgb reads below depend on.
    const QImage work = options.blurRadius > 0
                                ? blur(image, options.blurRadius, options.blurMaxDifference)
                                : toArgb(image);

    const qsizetype colors = result.palette.size();
    std::vector<int> red(colors), green(colors), blue(colors), alpha(colors);
    std::vector<PaletteAccumulator> sums(colors);
    const int cycles = options.quantizationCycles;
    for (int pass = 0; pass < cycles; ++pass) {
        // The palette may have changed after the previous pass, so the channel copies are
        // refreshed before any pixel is compared.
        for (qsizetype k = 0; k < colors; ++k) {
            const QColor &color = result.palette.at(k);
            red[k] = color.red();
            green[k] = color.green();
            blue[k] = color.blue();
            alpha[k] = color.alpha();
        }
        // The means must cover this pass alone, as pixels can move to another colour between
        // passes.
        std::fill(sums.begin(), sums.end(), PaletteAccumulator{});

        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(work.constScanLine(y));
            int *row = result.indices[y + 1].data();
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = line[x];
                const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel), a = qAlpha(pixel);
                // Strictly nearer only: of equally near colours the first wins.
                int best = 1024;
                // The largest possible distance is 1020, so the first colour is always below the
                // starting 1024 and the index is backed by a real comparison.
                int bestIndex = 0;
                for (qsizetype k = 0; k < colors; ++k) {
                    const int distance = std::abs(r - red[k]) + std::abs(g - green[k])
                                         + std::abs(b - blue[k]) + std::abs(a - alpha[k]);
                    if (distance < best) {
                        best = distance;
                        bestIndex = int(k);
                    }
                }
                PaletteAccumulator &sum = sums[bestIndex];
                sum.red += r;
                sum.green += g;
                sum.blue += b;
                sum.alpha += a;
                ++sum.count;
                row[x + 1] = bestIndex;
            }
        }

        // Leaves before the palette is touched, so the returned colours are the ones the returned
        // indices were chosen with.
        if (pass >= cycles - 1)
            break;
        // With 3 cycles, random replacement can happen after pass 0 but not after pass 1, whose
        // palette goes into the final assignment.
        const bool nextIsLast = pass + 1 >= cycles - 1;
        for (qsizetype k = 0; k < colors; ++k) {
            const PaletteAccumulator &sum = sums[k];
            // A colour without pixels has no mean and keeps its value, which also avoids a
            // division by zero. The test further down may still replace it: with a fraction of
            // 0.02 and 1000 pixels, colours holding fewer than 20 are redrawn.
            if (sum.count > 0) {
                result.palette[k] = QColor(int(sum.red / sum.count), int(sum.green / sum.count),
                                           int(sum.blue / sum.count), int(sum.alpha / sum.count));
            }
            // A colour that holds too few pixels gets a fresh chance elsewhere in colour space,
            // unless only the last pass is left to use it.
            if (!nextIsLast && options.minColorFraction > double(sum.count) / double(pixelCount))
                result.palette[k] = randomColor();
        }
    }
    return result;
}

// Builds the layer of one colour, in a grid as large as the indices. Node (j, i) is the top left
// corner of entry (j, i) and adds up the entries around it that match: 1 top left, 2 top right, 4
// bottom right, 8 bottom left. A lone pixel at (1, 1) gives 4 at (1, 1), 8 at (1, 2), 2 at (2, 1)
// and 1 at (2, 2), the ring pathscan follows from its 4. Rows of unequal length give a layer of
// zeros.
QList<QList<int>> layeringstep(const QuantizedImage &image, int colorIndex)
{
    const QList<QList<int>> &indices = image.indices;
    const qsizetype rows = indices.size();
    const qsizetype columns = rows > 0 ? indices.first().size() : 0;
    QList<QList<int>> layer = filledGrid(rows, columns, 0);
    if (!isRectangular(indices))
        return layer;
    // Row 0 and column 0 stay 0, as their nodes have no entries above or to the left.
    for (qsizetype j = 1; j < rows; ++j) {
        const int *above = indices.at(j - 1).constData();
        const int *here = indices.at(j).constData();
        int *target = layer[j].data();
        for (qsizetype i = 1; i < columns; ++i) {
            target[i] = (above[i - 1] == colorIndex ? 1 : 0) + (above[i] == colorIndex ? 2 : 0)
                        + (here[i - 1] == colorIndex ? 8 : 0) + (here[i] == colorIndex ? 4 : 0);
        }
    }
    return layer;
}

// Layers for the whole palette, in palette order.
QList<QList<QList<int>>> layering(const QuantizedImage &image)
{
    return layeringOf(image, std::vector<bool>(image.palette.size(), true));
}

// Fills all wanted layers in a single walk over the pixels instead of one walk per colour. Layer c
// always belongs to palette entry c: an unwanted colour keeps its place as an empty list, for
// which pathscan returns no paths. Entries missing at the end of wanted count as unwanted.
QList<QList<QList<int>>> layeringOf(const QuantizedImage &image, const std::vector<bool> &wanted)
{
    const QList<QList<int>> &indices = image.indices;
    const qsizetype rows = indices.size();
    const qsizetype columns = rows > 0 ? indices.first().size() : 0;
    const qsizetype colors = image.palette.size();
    QList<QList<QList<int>>> layers;
    layers.reserve(colors);
    for (qsizetype c = 0; c < colors; ++c) {
        const bool traced = c < qsizetype(wanted.size()) && wanted[c];
        layers.append(traced ? filledGrid(rows, columns, 0) : QList<QList<int>>());
    }
    // Below 3 rows or columns there is only frame and no pixel, so the wanted layers stay all
    // zero.
    if (!isRectangular(indices) || rows < 3 || columns < 3)
        return layers;

    // Colours nobody wants have no rows; their pixels are passed over like the frame.
    std::vector<std::vector<int *>> target(colors);
    // The pointers lead into the rows of layers, so layers must not be resized or copied while
    // they are in use.
    for (qsizetype c = 0; c < colors; ++c) {
        if (layers[c].isEmpty())
            continue;
        target[c].resize(rows);
        for (qsizetype j = 0; j < rows; ++j)
            target[c][j] = layers[c][j].data();
    }
    // The frame is left out, which keeps the neighbour reads and the writes to j + 1 and i + 1
    // inside the grid.
    for (qsizetype j = 1; j < rows - 1; ++j) {
        const int *above = indices.at(j - 1).constData();
        const int *here = indices.at(j).constData();
        const int *below = indices.at(j + 1).constData();
        for (qsizetype i = 1; i < columns - 1; ++i) {
            const int c = here[i];
            // Frame entries and indices a palette does not have belong to no layer.
            if (c < 0 || c >= colors || target[c].empty())
                continue;
            const int topLeft = above[i - 1] == c, top = above[i] == c,
                      topRight = above[i + 1] == c;
            const int left = here[i - 1] == c, right = here[i + 1] == c;
            const int bottomLeft = below[i - 1] == c, bottom = below[i] == c,
                      bottomRight = below[i + 1] == c;
            int *const *layer = target[c].data();
            // The pixel's bottom right corner is written every time; the pixel itself is the 1.
            // The other three corners are skipped when the neighbour to the left, above or
            // diagonally above left has the same colour, because that corner is this neighbour's
            // bottom right one and already written. This relies on the frame holding no palette
            // index, since its entries are never visited. Where two pixels do write the same
            // corner, both arrive at the same value.
            layer[j + 1][i + 1] = 1 + 2 * right + 4 * bottomRight + 8 * bottom;
            if (!left)
                layer[j + 1][i] = 2 + 4 * bottom + 8 * bottomLeft;
            if (!top)
                layer[j][i + 1] = 2 * topRight + 4 * right + 8;
            if (!topLeft)
                layer[j][i] = 2 * top + 4 + 8 * left;
        }
    }
    return layers;
}

} // namespace ImageTracer
