#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringView>

class QIODevice;

// A picture read from a file or from inside a document. Only raster formats are decoded: Qt's
// SVG image plugin would render an SVG picture and, with it, load any local file that SVG names,
// carrying the file's content into the document's pixels. The format comes from the caller
// (a data URL's media type, a file's suffix) and, when that does not read, from the content,
// but is never one that can reach outside the bytes given.
struct RasterPicture
{
    Q_DECLARE_TR_FUNCTIONS(RasterPicture)

public:
    enum class Outcome { Decoded, NotRaster, TooLarge, Unreadable };

    // The allocation limit the program sets for every picture it decodes.
    static constexpr int AllocationLimitMiB = 256;

    QImage image;
    Outcome outcome = Outcome::Unreadable;

    bool isNull() const { return outcome != Outcome::Decoded; }
    // A sentence for the user on why the picture did not come in; empty when it did.
    QString refusal() const;

    // Sets Qt's image reader allocation limit to AllocationLimitMiB; once, at start.
    static void applyAllocationLimit();

    // formatHint is a Qt format name ("png"); an empty or unknown one leaves it to the content.
    static RasterPicture fromData(const QByteArray &bytes, const QByteArray &formatHint = {});
    // "data:image/png;base64,...": anything but a Base64 raster picture is refused.
    static RasterPicture fromDataUrl(QStringView url);
    // The suffix names the format.
    static RasterPicture fromFile(const QString &path);
    // The Qt format name of a raster media type ("image/jpeg" gives "jpeg"), else empty.
    static QByteArray formatOfMediaType(QStringView mediaType);

private:
    static RasterPicture decode(QIODevice *device, const QByteArray &formatHint);
};
