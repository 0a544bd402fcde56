#pragma once

#include "documentptr.h"

#include <QByteArray>
#include <QException>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How vector drawings are turned into items.
struct ImageLoadConfig
{
    // Join open stroke pieces whose ends meet.
    bool integratePath = false;
    // The largest distance, in millimetres, at which two ends count as meeting.
    double integrateTolerance = 0.001;
    // Millimetres per DXF drawing unit; DXF files only.
    double scale = 1.0;
};

// New items and the one placement node that places all of them: the single placement when
// there is one item, otherwise a group of one placement per item in the same order. Nothing in
// it belongs to a document; the caller holds it all. Empty (no symbols, null node) on failure.
struct ImageLoadResult
{
    QList<SymbolPtr> symbols;
    GraphicNodePtr node;
    // Sentences for the user about what the drawing asked for but did not get (a drawing
    // beyond the importers' limits); empty when it came in whole. A result with items and
    // warnings is a partial import, which the user must be told about.
    QStringList warnings;
    // Set when the memory ran out while the file was read; the result is then empty.
    bool outOfMemory = false;
    // Set when what the drawing turned out to need is beyond the memory the machine had
    // available, both in bytes; the result is then empty.
    qint64 neededBytes = 0;
    qint64 availableBytes = -1;
};

class ImageLoadError : public QException
{
public:
    enum Type {
        FileNotExist = 0,
        ImageCannotLoad = 1,
        ExtensionNotSupported = 2,
        FileCannotOpen = 3
    };

    explicit ImageLoadError(Type type)
        : type(type)
    {}

    QString message() const;
    void raise() const override { throw *this; }
    ImageLoadError *clone() const override { return new ImageLoadError(*this); }

    Type type;
};

// Turns a picture (JPEG, PNG, GIF, TIFF, BMP) or a drawing (SVG, DXF) into new items.
// Synchronous, on the caller's thread; it never touches a document.
class ImageDataLoader
{
public:
    static const QStringList LoadableVectorExtensions;
    static const QStringList LoadableRasterExtensions;

    // The import dialog's name filter: "images (*jpg *jpeg ... *dxf)".
    static QString loadableFileExtensionsListWithFormat();

    // Never throws: every failure gives the empty result and one line in the debug log, and
    // memory running out marks it outOfMemory.
    // The file is read once, no further than the size it had when opened.
    static ImageLoadResult loadAndInstantiate(const QString &path, ImageLoadConfig config);
    // The same for the bytes of the file at path already read (RegularFile::read), those its
    // checks were made on; path names the items and tells the format by its suffix. Handed
    // over, they go as soon as the importer has read them.
    static ImageLoadResult loadAndInstantiate(const QString &path, QByteArray bytes,
                                              ImageLoadConfig config);
    // Throw ImageLoadError; the vector branch also lets the SVG importer's std::runtime_error
    // pass.
    static ImageLoadResult loadRasterFile(const QString &path, ImageLoadConfig config);
    static ImageLoadResult loadVectorFile(const QString &path, ImageLoadConfig config);
    static ImageLoadResult loadRasterFile(const QString &path, const QByteArray &bytes,
                                          ImageLoadConfig config);
    static ImageLoadResult loadVectorFile(const QString &path, QByteArray bytes,
                                          ImageLoadConfig config);

private:
    // bytes, or the file's when none are given.
    static ImageLoadResult load(const QString &path, std::optional<QByteArray> bytes,
                                ImageLoadConfig config);
};
