#pragma once

#include "systemmemory.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <functional>

// What the program needs in memory to hold what a file holds, told from the file's text before
// anything is built: on Linux a large allocation seldom fails, the system ends the program
// instead, so the guards on each allocation never run on a desktop. The counts are read in one
// pass over the text; the costs per element, picture byte and glyph are those the program was
// measured to take with the file open in its window (artwork, canvas, thumbnails and the
// running-time estimate), so a file is refused only where it would not fit.
struct ContentMemory
{
    // Path elements (a move, a line, a third of a curve) of all path data and point lists.
    qint64 pathElements = 0;
    // Those of the largest single path: while it is built, its elements are held more than
    // once (the text read, the path made of it, its outlines).
    qint64 largestPathElements = 0;
    // Curves of path data (an arc up to four): the job and the canvas draw each as many lines.
    qint64 curves = 0;
    // Subpaths of path data (each move), on top of their elements: the cut order of a job
    // sorts every contour, however few its points.
    qint64 subpaths = 0;
    // Path elements that dash patterns draw out of outlines, at most (on top of the outlines'
    // own): a few bytes of pattern draw up to the importer's bound on dashes.
    qint64 dashElements = 0;
    // Shapes: each path, polygon, rectangle and the like, whatever its elements.
    qint64 shapes = 0;
    // Items of a project (its symbols), each with its placement on the canvas, in the item
    // list and in the job, whatever its artwork.
    qint64 items = 0;
    // Circles and ellipses, whose path elements are counted at CurveShapeElements each.
    qint64 curveShapes = 0;
    // Decoded bytes of the embedded pictures, from their headers, and of the largest of them.
    qint64 pictureBytes = 0;
    qint64 largestPictureBytes = 0;
    void addPicture(qint64 bytes)
    {
        pictureBytes += bytes;
        largestPictureBytes = std::max(largestPictureBytes, bytes);
    }
    // Decoded bytes (four a pixel) of a picture file added alone, from its header, and of a
    // picture the image editor opens.
    qint64 addedPictureBytes = 0;
    qint64 editedPictureBytes = 0;
    // Text elements of a drawing, each outlined and filed apart whatever its glyphs.
    qint64 drawnTexts = 0;
    // Characters of text items that draw something, and what they take, each by its text's
    // font size as written: a project's text item keeps pictures of its fill, larger the larger
    // its glyphs, where a drawing's text becomes outlines.
    qint64 drawnGlyphs = 0;
    qint64 glyphBytes = 0;
    // The glyphs of a project's text items once per placement beyond the first, for
    // CountedPlacements of each (the others share the pictures of those), and what their
    // pictures take.
    qint64 placedGlyphs = 0;
    qint64 placedGlyphBytes = 0;
    // The file's own bytes, held while it is read.
    qint64 fileBytes = 0;
    // Of a KWM or KPZ project: the values (keys included), the objects and arrays, and the
    // bytes of the texts (keys included) of its JSON, all held while the document is built.
    qint64 jsonValues = 0;
    qint64 jsonContainers = 0;
    qint64 jsonTextBytes = 0;
    // Of a DXF drawing: its group pairs, read into a tree before the drawing is converted.
    qint64 dxfPairs = 0;
    // Of an XML file: the elements and the characters of text and of attribute values the
    // stream reader handed on to the count.
    qint64 readElements = 0;
    qint64 readCharacters = 0;
    // Elements that "use" clones, at all depths: what each use names is made again with all
    // it holds (counted in the figures above), and the uses inside it too.
    qint64 clonedNodes = 0;
    // Whether the uses clone more elements than the importer expands in one file
    // (SvgImportLimits::useClonedNodes): the file could not be drawn whole.
    bool reusesBeyondBound() const;

    // Whether the file's document type makes it expand beyond the bound of the XML reader
    // (BoundedXmlReader): the readers read no further, and the file is refused for it.
    bool expandsBeyondBound = false;

    // Measured with the whole program from its start to an idle window (Release), for files
    // of one path of short subpaths, of a path item per pair of elements, of a path of a million
    // lines, of a hundred paths of 10,000 lines and of paths of curves, and set between what
    // those took and twice that: lines of many paths take about 65 bytes an element, a path of
    // nearly a million lines about 180, a curve some 200 bytes more than its three elements.
    // bench_checkedfiles shows what these give for each of its files (check_MB) beside what the
    // open took.
    static constexpr qint64 BytesPerPathElement = 120;
    static constexpr qint64 BytesPerLargestPathElement = 100;
    static constexpr qint64 BytesPerCurve = 100;
    static constexpr qint64 BytesPerSubpath = 120;
    static constexpr qint64 BytesPerShape = 520;
    // From projects of 100,000 and 250,000 items of one segment each, which took about 3 KB an
    // item beyond their path elements and shapes' share counted above.
    static constexpr qint64 BytesPerItem = 1536;
    // A dash element with its share of its subpath, from files of a million straight dashes
    // (a move and a line each, the costliest dashes per element), with margin.
    static constexpr qint64 BytesPerDashElement = 300;
    // Of a picture's decoded bytes (four a pixel), what the program holds with it open beside
    // the file's bytes (its grey picture, the canvas's and the job's forms of it), and what the
    // reading of one picture takes on top while it lasts, counted for the largest: from files of
    // one and of four pictures the program added and saved.
    static constexpr qint64 PictureCostPercent = 60;
    static constexpr qint64 LargestPictureCostPercent = 360;
    // Of a picture file added alone, what the program holds at its peak for each of its decoded
    // bytes (four a pixel): the reader's picture and its own form of it (a grey or 24-bit
    // picture is widened to 32 bits, a progressive JPEG keeps its coefficients while it
    // decodes), the item's grey picture and the canvas's. Pictures of 8,000 pixels square (one
    // colour; a progressive JPEG) and of 16,000 x 4,000 grey, 244 MiB decoded each, took 492 to
    // 562 MB added through Add Item, a JPEG of 4,000 square 128 MB (bench_checkedfiles).
    static constexpr qint64 AddedPictureCostPercent = 240;
    // Of a picture the image editor opens, on top of what is held of it already: the editor's
    // working picture, its grey source, the pixmaps of the picture and of the preview, an edit
    // of the preview, and the item made of the result with the canvas's picture of it (in
    // pictures of four bytes a pixel: 1 + 1/4 + 2 + 1 + 2).
    static constexpr qint64 EditedPictureCostPercent = 625;
    // An open itself, whatever the file holds: a new document, its views and its estimate.
    static constexpr qint64 BytesPerOpen = 12 * 1024 * 1024;
    // A glyph of a project's text item, and what it takes more for each pixel of its font size,
    // up to where its pictures stop growing, at 48 pixels (texts of 2,000 glyphs of 12, 48 and
    // 200 pixels, a page of 10,000 of 200, 300 texts of 400 and 600 of many fonts and sizes,
    // which took from 14 to 37 KB a glyph); a drawing's glyph, which becomes an outline, and
    // its text element (2,000 uses of one word took about 20 KB a text beside its glyphs).
    static constexpr qint64 BytesPerItemGlyph = 6 * 1024;
    static constexpr double BytesPerItemGlyphUnit = 730;
    static constexpr qint64 MaxBytesPerGlyph = 40 * 1024;
    static constexpr qint64 BytesPerDrawnGlyph = 2 * 1024;
    static constexpr double BytesPerDrawnGlyphUnit = 16;
    static constexpr qint64 BytesPerDrawnText = 20 * 1024;
    // A placement of a text item beyond its first, with pictures of its own (at least a tile of
    // 512 pixels square), and for each of its glyphs and pixel of their font size up to a bound;
    // the placements that have pictures of their own: the canvas shares the tiles of a text
    // among its placements, at most sixteen fractions of a pixel apart. From 1 to 2,000
    // placements of texts of 2,000 characters of 12, 48 and 200 pixels and of 200 of 12: the
    // placements beyond the first took about 15, 55, 115 and 25 MB, whatever their number
    // beyond ten or so.
    static constexpr qint64 BytesPerPlacedText = 1792 * 1024;
    static constexpr double BytesPerPlacedGlyphUnit = 32;
    static constexpr qint64 MaxBytesPerPlacedGlyph = 8 * 1024;
    static constexpr qint64 CountedPlacements = 15;
    static constexpr qint64 BytesPerFileByte = 4;
    // A circle, an ellipse or an arc: its path has 13 elements, but drawn, its curves cost
    // the program about 12 KB (a drawing of 100,000 circles), as 30 elements do.
    static constexpr qint64 CurveShapeElements = 30;
    // The JSON tree's, from files of many small paths, passes and empty paths, rounded up:
    // the tree is all that some files cost, and its parts vary less than a drawing's.
    static constexpr qint64 BytesPerJsonValue = 64;
    static constexpr qint64 BytesPerJsonContainer = 80;
    static constexpr qint64 BytesPerJsonTextByte = 4;
    static constexpr qint64 BytesPerDxfPair = 100;

    static ContentMemory of(QByteArrayView text);
    // The same for a drawing the SVG importer reads: it files no more path elements than its
    // bound (SvgImportLimits::segments) and leaves the rest out, so the elements count up to
    // that bound; a circle's or an ellipse's, which cost more than their number, count whole.
    static ContentMemory ofDrawing(QByteArrayView text);
    // Whether the text's document type has a subset of its own, where entities are declared:
    // the reader expands them, so a few bytes may stand for any number.
    static bool declaresDocumentType(QByteArrayView text);
    // The same for a project of the maker's earlier KWM or KPZ format, from its JSON: the
    // drawings' path elements as their readers hand them to the SVG importer, their paths,
    // their pictures, and the JSON tree the readers hold meanwhile. A KPZ canvas object whose
    // paths take the file beyond the reader's bound on items counts no paths, nor does any
    // after it: the reader leaves them out.
    static ContentMemory ofLegacyProject(QByteArrayView json);
    // The same for a DXF drawing, from its text: its entities, their points, curves and
    // bulges, up to the SVG importer's bound as ofDrawing(), and the tree of its group pairs.
    // Blocks that insert others are counted once, as written: what they expand to is counted
    // in the SVG document the drawing becomes.
    static ContentMemory ofDxf(QByteArrayView text);
    // The same for any JSON text read into Qt's JSON tree: its values (keys included), its
    // objects and arrays and the bytes of its texts, counted in one pass before the tree is
    // built, and the file's own bytes.
    static ContentMemory ofJson(QByteArrayView json);
    // The same for a picture file added alone (JPEG, PNG, GIF, TIFF, BMP), from its bytes: what
    // its header says the reader decodes (RasterPicture::decodedPixels), whatever the file's
    // size, and the file's own bytes.
    static ContentMemory ofPicture(QByteArrayView bytes);
    // The same for a picture of width x height pixels the image editor opens.
    static ContentMemory ofEditedPicture(qint64 width, qint64 height);
    // The bytes the content needs in all.
    qint64 bytes() const;

    // A sentence for the user on why the file at path was not opened, with what it needs and
    // what the machine had available.
    static QString refusal(const QString &path, qint64 needed, qint64 available);
    // The same for a file whose uses clone more than the importer expands.
    static QString reuseRefusal(const QString &path);
    // The same for a file whose document type makes it expand beyond the XML reader's bound.
    static QString expansionRefusal(const QString &path);

    // What a file's content needs beside what the machine has available now.
    struct Check
    {
        qint64 needed = 0;
        qint64 available = -1; // not known: refused only for its uses
        bool reusesBeyondBound = false;
        bool expandsBeyondBound = false;
        bool fits() const
        {
            return !reusesBeyondBound && !expandsBeyondBound
                   && (available < 0 || needed <= available);
        }
        // refusal(), reuseRefusal() or expansionRefusal() for the file at path.
        QString refusal(const QString &path) const;
    };
    // Counts the content with count(), and holds it to what the machine has where that is
    // known.
    static Check checkAvailable(const std::function<ContentMemory()> &count);
};
