#pragma once

#include "documentptr.h"
#include "kpzpath.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class LaserParameter;
class Project;
class SvgImportBudget;

// Opens a project file of the maker's earlier KPZ format (a serialised drawing canvas) as a new
// document: the canvas objects in pixels at their own resolution, each pass of an object one
// item with the pass's settings and the paths of the colours it names (items of passes naming
// the same colours share their artwork). Vector artwork is rewritten as SVG paths and read by
// the SVG importer. Lives for one import.
class KpzImporter : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String FileSuffix{"kpz"};
    // Largest file read. The file's JSON and the document made of it, on the canvas and in the
    // item list, take many times the file's size (about 35 times for a file of many small
    // passes, each an item of its own), so a larger one is refused unread; the maker's software
    // wrote far smaller files, pictures included.
    static constexpr qint64 MaxFileSize = qint64(16) * 1024 * 1024;
    static constexpr double MillimetersPerInch = 25.4;
    // Path data (characters) a canvas object may always have converted, whatever its size;
    // beyond it, four times its own path data.
    static constexpr qsizetype MinPathDataBudget = 1 << 20;
    // Items one file may make, all objects together. However small its artwork, an item costs
    // the program about 75 us of processor time and 8 KB on the canvas, in the item list and in
    // the running-time estimate; a file of many small passes beyond this would keep the window
    // busy for seconds. An object that would take the file beyond it is left out whole, and so
    // is every object after it, before it is converted.
    static constexpr qsizetype MaxItems = 20000;

    explicit KpzImporter(const QString &path);
    ~KpzImporter() override;

    // Reads the file and returns a new document that the caller owns. Never null: a file that
    // cannot be opened or read gives a document without items, and warnings() says why; canvas
    // objects that cannot be placed are left out, the rest is imported. Call once per importer.
    Project *createProject();
    // The same from the file's contents; the project is still named after the path.
    Project *createProject(const QByteArray &contents);

    // Sentences for the user on what was left out or placed differently, in file order.
    QStringList warnings() const { return m_warnings; }
    QString projectName() const { return m_projectName; }

    bool parseDocument(const QString &path);
    void parseContents(const QByteArray &contents);
    void loadVectorImageObject(const QJsonObject &object, const QList<KpzLaserParameter> &passes,
                               const KpzTransform &transform);
    void loadRasterImageObject(const QJsonObject &object, const QList<KpzLaserParameter> &passes,
                               const KpzTransform &transform);
    // Null when the symbols cannot be placed; warnings() then tells why.
    GraphicNodePtr createGraphicsItemInstances(const QList<SymbolPtr> &symbols,
                                               const QPointF &position, const QSizeF &size,
                                               double angle);
    // A new parameter set with the pass's values clamped and the default hatch; the caller
    // owns it.
    static LaserParameter *createLaserParameter(const KpzLaserParameter &parameter);
    // The SVG path data of one "path" array: M, 10, 20 and L, 30, 40.5 and z give
    // "M10,20L30,40.5z".
    static QString createPathCommand(const QJsonArray &commands);

private:
    Project *buildProject();
    void takeNameFromPath();
    void placeObject(const QList<SymbolPtr> &symbols, const QJsonObject &object,
                     const KpzTransform &transform);
    // Tells that the file of this many bytes is beyond MaxFileSize and left unread.
    void refuseSize(qint64 bytes);
    // Whether an object that makes this many items more is left out for MaxItems, saying so.
    bool leftOutForItems(qsizetype more);
    void warn(const QString &text);

    QString m_path;
    QString m_projectName;
    Project *m_project = nullptr;
    // The canvas object being read as the warnings name it: its number, counted from 1, so that
    // two objects of the same file stay apart, and the name of the file it came from when it
    // names one ("3 (photo.png)").
    QString m_objectLabel;
    QList<SymbolPtr> m_symbols;
    QList<GraphicNodePtr> m_nodes;
    QStringList m_warnings;
    // Set once an object was left out for MaxItems: the later ones are left out too.
    bool m_itemsSpent = false;
    // What the SVG importer may draw and read, and the pictures may take, for the whole file,
    // all objects together.
    std::unique_ptr<SvgImportBudget> m_svgBudget;
};
