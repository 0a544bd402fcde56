#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A project file's text made ready for the DOM reader. The artwork of vector and raster items is
// most of a large file, and the SVG importer reads it from text into a tree of its own; as DOM
// nodes it would cost several times the file in memory and many small allocations. So each such
// artwork element is taken out of the text and an empty stand-in takes its place: the DOM then
// holds only the structure, and the item reader takes the artwork's text from here.
struct ProjectText
{
    // The text the DOM reader gets: the file itself when nothing was taken out.
    QByteArray xml;
    // One entry per "symbol" element below the drawing, in document order: the text of its
    // artwork element when that was taken out, null when the element stayed in place.
    QList<QByteArrayView> artwork;
    // Whether an element lies deeper than the limit given; nothing is taken out then.
    bool tooDeep = false;

    // Views in `artwork` point into `contents`, which must outlive the result. Text the stream
    // reader cannot read (not well-formed, another encoding, a document type that may declare
    // entities) is handed on whole, so the DOM reader reports what it always did.
    static ProjectText split(const QByteArray &contents, int depthLimit);
};
