#pragma once

#include "documentptr.h"
#include "graphicgroup.h"
#include "textimagedata.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVersionNumber>

#include <functional>
#include <memory>

class Project;
class ProjectOutline;
class SvgImportBudget;
struct SvgImportLimits;

// Reads a project file back into a document: the items, the placement tree and the creation
// time, with the question before importing a file of a newer version and the rescaling of
// text placements of version 1.0 files. Lives for one load; the static load functions make it.
class ProjectLoader : public QObject
{
    Q_OBJECT

public:
    // The two questions the user answers while a file loads.
    enum class Question {
        // The file was written by a newer version: import it anyway?
        NewerVersion,
        // The migration collected warnings: keep the loaded document?
        MigrationWarnings,
    };
    // Shows text and returns true for OK, false for Cancel. The application wires it to a
    // modal message box with OK and Cancel, Cancel the default; a load without an asker takes
    // the default button, Cancel, for every question.
    using Asker = std::function<bool(Question question, const QString &text)>;

    enum class Status {
        Loaded,
        EmptyPath,
        CannotOpen,
        NotXml,
        // The user answered Cancel to one of the questions: nothing to report.
        Declined,
        InvalidDrawing,
        // Elements nested deeper than MaxElementDepth: refused before the file is parsed.
        NestedTooDeeply,
        // The file declares a document type with a subset of its own (entities, which the
        // program never writes): refused before anything of it is built.
        DeclaresDocumentType,
        // What the file holds would take more memory than the machine has available
        // (ContentMemory): refused before anything of it is built.
        TooLargeForMemory,
        // The document was read, but items or placements the file holds were left out. It is
        // named as a copy and has no path, as after a question, so that saving never writes it
        // over the file it came from.
        PartlyLoaded,
    };

    // How a load ended, for the caller to tell the user and to keep its current document when
    // the load failed.
    struct Report
    {
        Status status = Status::Loaded;
        // Empty when loaded or declined; otherwise a sentence for the user, which after a
        // partial load says what was left out.
        QString errorString;
        // True when the caller gets the document: read whole, or read in part.
        bool ok() const { return status == Status::Loaded || status == Status::PartlyLoaded; }
        // True when something the file holds is missing from the document.
        bool partial() const { return status == Status::PartlyLoaded; }
    };

    ProjectLoader(Project *project, const QString &path, const Asker &asker = {});
    ~ProjectLoader() override;

    // A new document read from path. Never null: on failure, a new empty document, and report
    // (when given) says why. The caller owns the result.
    static Project *load(const QString &path, const Asker &asker = {}, Report *report = nullptr);
    // Loads into project; the document is left as the failure left it.
    static bool load(Project *project, const QString &path, const Asker &asker = {},
                     Report *report = nullptr);

    bool loadProject();
    bool loadAndMigrate(const QDomDocument &xml);
    // Rescales one text placement of a version 1.0 file in place.
    void migrateTextItemUnit(Symbol *item, const QDomElement &use, QTransform &transform);

    Report report() const { return m_report; }
    QStringList warnings() const { return m_warnings; }
    QVersionNumber fileVersion() const { return m_fileVersion; }

    // Nesting of placement groups beyond which a file's groups are not read: as deep as the
    // program groups.
    static constexpr int MaxGroupDepth = GraphicGroup::MaxDepth;
    // Nesting of elements beyond which a file is refused unread: building a tree of it would
    // take time growing with the square of its depth. Room for the deepest groups and their
    // surroundings.
    static constexpr int MaxElementDepth = 2 * MaxGroupDepth;
    // Text items beyond what a file of its size may lay out (TextCost::fileLimit) are left out.
    // Items left out for the picture budget or for want of memory named in what the user is
    // told; the rest counted.
    static constexpr qsizetype MaxNamedPictures = 10;

    // The import limits of a project file of the given size. They grow with what the file holds,
    // so that whatever the program wrote reads back whole however large the document grew
    // (imports, pastes, duplicates), and only what a file expands to beyond its own bytes (dash
    // patterns, pictures that compress) is bounded: the writer spends at least 4 bytes on each
    // path element ("L0,0") and 4/3 of a byte (Base64 of a grey BMP) on each pixel, which the
    // reader counts at 4 bytes. Small files keep the fixed limits (path elements up to 4 MB,
    // pictures up to 32 MiB).
    static SvgImportLimits importLimits(qint64 fileBytes);

private:
    struct Items;
    // Reads a file's items and placements from the streaming pass's outline, no DOM built.
    bool loadOutline(const ProjectOutline &outline);
    void startRebuild();
    // False, and the item counted as left out, for a text item beyond the file's text budget.
    bool withinTextBudget(const QDomElement &element, Items &items);
    // Adds the item read() makes. Vector and raster artwork spends from the file's SVG import
    // budget; once that has run out such items are left out unread, and an item the limits cut
    // short is counted as such. An item whose picture the budget refused is named by name (by
    // its number when it has none) in what the user is told.
    template<class Read>
    void readItem(Items &items, QStringView type, QStringView id, QStringView name, qsizetype index,
                  Read &&read);
    void addItem(Items &items, const SymbolPtr &symbol, const QString &unreadId, qsizetype index);
    void finishRebuild(const Items &items);
    // The node of a top-level placement element, groups read to MaxGroupDepth; null for an
    // element that is no placement or names no item.
    template<class Placement>
    GraphicNodePtr readPlacement(const Placement &top, const QHash<QString, SymbolPtr> &symbols);
    // rectHeight: the placement's "rect:height", empty when it has none.
    void migrateTextItem(Symbol *item, const QString &rectHeight, QTransform &transform);
    // Names the document after a copy of the file and forgets the file's path, so that a plain
    // Save asks where to write instead of overwriting what the document does not hold whole.
    void keepOriginalFile();
    bool ask(Question question, const QString &text) const;
    bool fail(Status status, const QString &text);
    // What the rebuild left out, as a sentence for the user; empty when nothing.
    QString skippedText() const;
    // An item as the user is told of it: its name, or its number among the file's items.
    QString itemLabel(const QString &name, qsizetype index) const;
    // Labels, the first MaxNamedPictures of them and how many more, as one list.
    QString namedPictures(const QStringList &labels) const;

    Project *m_project;
    QString m_path;
    QStringList m_warnings;
    QVersionNumber m_fileVersion;
    Asker m_asker;
    Report m_report;
    int m_unreadItems = 0;
    int m_missingItems = 0;
    int m_textItemsOverBudget = 0;
    // Items whose artwork the file's import limits cut short or left out.
    int m_itemsOverLimits = 0;
    // The names of the items whose pictures did not fit in the file's picture budget.
    QStringList m_picturesOverBudget;
    // The names of the items whose pictures the memory there was could not take.
    QStringList m_picturesWithoutMemory;
    // What the SVG importer may draw and read, and the pictures may take, for the whole file,
    // all items together; it grows with the size of the file (importLimits).
    std::unique_ptr<SvgImportBudget> m_svgBudget;
    qint64 m_fileBytes = 0;
    // What the file's texts may cost, all text items together; it grows with the file.
    TextCost m_textLimit;
    // Per "symbol" element below the drawing, in document order, the text of its artwork when
    // the file's DOM holds only a stand-in for it (see ProjectText); empty when none was taken.
    QList<QByteArrayView> m_artworkText;
    // Items left out already told; their placements are not told again.
    QSet<QString> m_skippedIds;
    bool m_deepGroupsSkipped = false;
};
