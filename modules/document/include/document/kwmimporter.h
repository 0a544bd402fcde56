#pragma once

#include "documentptr.h"
#include "kwmpath.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LaserParameter;
class Project;
class QJsonArray;
class SvgImportBudget;
class SvgParser;

// Opens a project file of the maker's earlier KWM format as a new document: one item for each
// pairing of a laser-setting entry with a colour of an image's artwork, placed in the file's
// box. Vector artwork is rewritten as SVG paths and read by the SVG importer. Lives for one
// import.
class KwmImporter : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String FileSuffix{"kwm"};
    // Largest file read. The file's JSON and the document made of it, on the canvas and in the
    // item list, take many times the file's size (about 35 times for a file of many small
    // images, each an item of its own), so a larger one is refused unread; the maker's software
    // wrote far smaller files, pictures included.
    static constexpr qint64 MaxFileSize = qint64(16) * 1024 * 1024;
    // Items one file may make, all images together. However small its artwork, an item costs
    // the program about 75 us of processor time and 8 KB on the canvas, in the item list and in
    // the running-time estimate; a file of many small items beyond this would keep the window
    // busy for seconds. An image that would take the file beyond it is left out whole, and so
    // is every image after it, before it is converted.
    static constexpr qsizetype MaxItems = 20000;
    // Paths one file may hold, all vector images together, empty ones included: the SVG
    // importer's limits count path elements, while each path costs the reader and the program
    // its own few hundred bytes, elements or not. A file of empty paths ("{}") holds millions
    // within MaxFileSize. Half the importer's elements, so that a drawing of short lines meets
    // both bounds together. An image that would take the file beyond it is left out whole, and
    // so is every vector image after it, before it is converted.
    static constexpr qsizetype MaxPaths = 500000;

    // The two notices a user may be shown after an import.
    enum class Notice {
        // The project holds raster images, which may now engrave differently.
        RasterImages,
        // The project holds fill artwork, whose hatch is set to horizontal 0.5 mm.
        FillPitch,
    };
    // Shows text (two lines) to the user, who can only acknowledge it. The application wires it
    // to a modal message box with only OK; without an asker no notice is shown.
    using Asker = std::function<void(Notice notice, const QString &text)>;

    KwmImporter(const QString &path, bool showNotices, const Asker &asker = {});
    ~KwmImporter() override;

    // Reads the file and returns a new document that the caller owns. Never null: a file that
    // cannot be opened or read gives a document without items, and warnings() says why; images
    // that cannot be placed are left out, the rest is imported. Call once per importer.
    Project *createProject();
    // The same from the file's contents, for callers that hold them already.
    Project *createProject(const QByteArray &contents);

    // Sentences for the user on what was left out or placed differently, in file order.
    QStringList warnings() const { return m_warnings; }
    QString projectName() const { return m_projectName; }

    bool parseDocument(const QString &path);
    void parseContents(const QByteArray &contents);
    void loadVectorImageObject(const QJsonObject &object);
    void loadRasterImageObject(const QJsonObject &object);
    // Null when the symbols cannot be placed; warnings() then tells why.
    GraphicNodePtr createGraphicsItemInstances(const QList<SymbolPtr> &symbols,
                                               const QPointF &position, const QSizeF &size,
                                               double angle);
    // A new parameter set with the entry's values clamped and the horizontal 0.5 mm hatch; the
    // caller owns it.
    static LaserParameter *createLaserParameter(const KwmLaserParameter &parameter);

private:
    Project *buildProject();
    void placeImage(const QList<SymbolPtr> &symbols, const QJsonObject &object);
    // Tells that the file of this many bytes is beyond MaxFileSize and left unread.
    void refuseSize(qint64 bytes);
    // Whether an image that makes this many items more is left out for MaxItems, saying so.
    bool leftOutForItems(qsizetype more, const QString &name);
    // Whether an image of this many paths is left out for MaxPaths, saying so; counts them when
    // it is not.
    bool leftOutForPaths(qsizetype paths, const QString &name);
    // Leaves the image out for a bound of the whole file, telling which with text (its image,
    // name and bound to fill in); spent marks every later image left out for it too.
    bool leaveOut(bool &spent, const QString &text, const QString &name, qsizetype most);
    // The SVG importer's reading of an image's paths, each rewritten as an SVG "path".
    static std::unique_ptr<const SvgParser> importPaths(const QJsonArray &paths,
                                                        SvgImportBudget &budget);
    static std::unique_ptr<const SvgParser> importPathsAsDom(const QJsonArray &paths,
                                                             SvgImportBudget &budget);
    void warn(const QString &text);

    QString m_path;
    QString m_projectName;
    Project *m_project = nullptr;
    bool m_hasRaster = false;
    bool m_hasFill = false;
    bool m_showNotices = false;
    Asker m_asker;
    // The image being read, counted from 1 for the warnings.
    int m_imageNumber = 0;
    QList<SymbolPtr> m_symbols;
    QList<GraphicNodePtr> m_nodes;
    QStringList m_warnings;
    // Set once an image was left out for MaxItems: the later ones are left out too.
    bool m_itemsSpent = false;
    // The paths of the vector images read so far, and whether an image was left out for
    // MaxPaths.
    qsizetype m_paths = 0;
    bool m_pathsSpent = false;
    // What the SVG importer may draw and read, and the pictures may take, for the whole file,
    // all images together.
    std::unique_ptr<SvgImportBudget> m_svgBudget;
};
