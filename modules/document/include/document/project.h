#pragma once

#include "documentptr.h"
#include "placementsnapshot.h"
#include "projectevent.h"

#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVersionNumber>

class QXmlStreamWriter;

// The open document: items in processing order, the placement tree under one root group, and
// what the project file records about it. Every structural change is announced by one
// projectChanged(). Removing only detaches: the objects live on as long as their holder (an
// undo command, say) keeps them, and can be put back as the very same objects.
class Project : public QObject
{
    Q_OBJECT

public:
    // The machine the document was made for; -1 means unknown. The misspelt default is what
    // project files carry.
    struct MetaData
    {
        QString machineType = QStringLiteral("unknwon");
        QString laser = QStringLiteral("unknown");
        int workAreaWidth = -1;
        int workAreaHeight = -1;
        int driverPowerX = -1;
        int driverPowerY = -1;
    };

    static inline const QVersionNumber CurrentVersion{2, 0};
    static constexpr QLatin1String FileSuffix{"hvpj"};
    static constexpr QLatin1String DefaultName{"untitled"};
    static constexpr QLatin1String DateTimeFormat{"yyyy/MM/dd hh:mm:ss"};

    Project();
    ~Project() override;

    QList<SymbolPtr> symbols() const { return m_symbols; }
    // The root group is replaced by clear(); hold the pointer only as long as the document.
    GraphicGroup *rootGroup() const { return m_rootGroup.data(); }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QDateTime createdTime() const { return m_createdTime; }
    void setCreatedTime(const QDateTime &time) { m_createdTime = time; }
    MetaData metaData() const { return m_metaData; }
    void setMetaData(const MetaData &metaData) { m_metaData = metaData; }

    // The first symbol with exactly this identifier, or null.
    SymbolPtr getSymbolById(const QString &id) const;
    // The area a job touches: the union of the placements whose item is enabled with passes.
    QRectF calcEnableItemsBoundingRect() const;
    // A frozen copy of every placement for generation on another thread. Take it on the GUI
    // thread, between edits; the snapshot may then travel to any thread.
    PlacementSnapshot placementSnapshot() const;

    void addSymbol(const QList<SymbolPtr> &symbols);
    void addSymbol(const SymbolPtr &symbol);
    // index is bounded to [0, symbol count].
    void insertSymbol(const SymbolPtr &symbol, int index);
    // Puts each symbol at its index of the list as it is afterwards, in one pass and one change:
    // the indexes ascend, as removeUnusedSymbols() gives them. An index past the end appends.
    void insertSymbols(const QList<SymbolPtr> &symbols, const QList<int> &indexes);
    // Takes every listed symbol out; placements that refer to them are left alone.
    void removeSymbol(const QList<SymbolPtr> &symbols);
    void removeSymbol(const SymbolPtr &symbol);
    // Takes out the symbols that no placement under the root places and returns them in their
    // former order; indexes, when given, receives where each stood.
    QList<SymbolPtr> removeUnusedSymbols(QList<int> *indexes = nullptr);
    // Moves the symbol at from to to (bounded to the list); (to, from) moves it back. A from
    // outside the list changes nothing.
    void symbolOrderChange(int from, int to);
    void updateSymbolProcessOrder();

    // group null means the root group.
    void addGraphicData(const QList<GraphicNodePtr> &nodes, GraphicGroup *group = nullptr);
    void addGraphicData(const GraphicNodePtr &node, GraphicGroup *group = nullptr);
    // index is bounded to [0, the target's child count].
    void insertGraphicData(int index, const QList<GraphicNodePtr> &nodes,
                           GraphicGroup *group = nullptr);
    void insertGraphicData(int index, const GraphicNodePtr &node, GraphicGroup *group = nullptr);
    // Detaches every listed node that lies in the tree; the others are skipped.
    void removeGraphicData(const QList<GraphicNodePtr> &nodes);
    void removeGraphicData(const GraphicNodePtr &node);
    // Puts detached nodes back at the indexes they had among their parents' children (a null
    // parent is the root), whatever order the lists come in. Entries beyond the shortest list
    // are ignored; indexes are bounded to the parent's child count at the time of insertion.
    void restoreGraphicData(const QList<GraphicNodePtr> &nodes,
                            const QList<GraphicGroupPtr> &parents, const QList<int> &indexes);

    // Lets go of the tree and the symbols and starts a new empty root group, without an event.
    // Objects that others still hold live on, detached.
    void clear();

    // Writes the project file to path through a temporary file that replaces the old one only
    // once everything is written, so a failed save leaves the old file as it was. On success
    // the path becomes path and the name its base name; on failure both stay, errorString (when
    // given) tells why, and the result is false.
    bool save(const QString &path, QString *errorString = nullptr);
    // The whole project file as an XML document, with "updated" set to now.
    QDomDocument toDocument() const;
    // Opens a project file; ProjectLoader::load tells why a load failed. Never null: on failure
    // a new empty document. The caller owns the result.
    static Project *load(const QString &path);

signals:
    void projectChanged(const ProjectEvent &event);

private:
    GraphicGroup *targetGroup(GraphicGroup *group) const;
    // Gives the symbols from first on their places as their process order.
    void numberSymbolsFrom(qsizetype first);
    // The whole file, the document carrying `name`.
    void writeFile(QXmlStreamWriter &writer, const QString &name) const;

    QList<SymbolPtr> m_symbols;
    GraphicGroupPtr m_rootGroup;
    QDateTime m_createdTime;
    QString m_name = DefaultName;
    QString m_path;
    MetaData m_metaData;
};
