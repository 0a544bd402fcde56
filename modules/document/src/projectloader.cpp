#include "projectloader.h"

#include "contentmemory.h"
#include "graphicdata.h"
#include "graphicgroup.h"
#include "imagedata.h"
#include "project.h"
#include "projecttext_p.h"
#include "symbol.h"
#include "symbolreader_p.h"
#include "textimagedata.h"

#include <svg/rasterpicture.h>
#include <svg/regularfile.h>
#include <svg/svgparser.h>
#include <svg/svgproperties.h>
#include <svg/svgtypes.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString CopySuffix = QStringLiteral("_copy");

// A placement element of a DOM, and the same read from an outline: what reading the placement
// tree needs of either.
struct DomPlacement
{
    QDomElement element;

    QString attribute(const QString &name, const QString &fallback = QString()) const
    {
        return element.attribute(name, fallback);
    }
    // An attribute's text to read a value from.
    QString text(const QString &name, const QString &fallback) const
    {
        return element.attribute(name, fallback);
    }
    ProjectOutline::Tag tag() const
    {
        const QString name = element.tagName();
        if (name == QLatin1String("g"))
            return ProjectOutline::Tag::Group;
        if (name == QLatin1String("use"))
            return ProjectOutline::Tag::Use;
        return ProjectOutline::Tag::Other;
    }
    template<class Visit>
    void forEachChild(const Visit &visit) const
    {
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.isElement())
                visit(DomPlacement{child.toElement()});
        }
    }
};

struct OutlinedPlacement
{
    const ProjectOutline &outline;
    size_t index;

    QString attribute(const QString &name, const QString &fallback = QString()) const
    {
        return outline.attribute(outline.placements[index].element, name, fallback);
    }
    // The same as a view of the outline: a placement's numbers need no copy.
    QStringView text(const QString &name, const QString &fallback) const
    {
        return outline.attributeView(outline.placements[index].element, name, fallback);
    }
    ProjectOutline::Tag tag() const { return outline.placements[index].tag; }
    template<class Visit>
    void forEachChild(const Visit &visit) const
    {
        const size_t end = size_t(outline.placements[index].end);
        for (size_t child = index + 1; child < end; child = size_t(outline.placements[child].end))
            visit(OutlinedPlacement{outline, child});
    }
};

} // namespace

struct ProjectLoader::Items
{
    QList<SymbolPtr> symbols;
    // The first item of an id wins, as a lookup through the document would give.
    QHash<QString, SymbolPtr> byId;
    TextCost text;
};

ProjectLoader::ProjectLoader(Project *project, const QString &path, const Asker &asker)
    : m_project(project)
    , m_path(path)
    , m_asker(asker)
    , m_svgBudget(std::make_unique<SvgImportBudget>())
{}

ProjectLoader::~ProjectLoader() = default;

SvgImportLimits ProjectLoader::importLimits(qint64 fileBytes)
{
    SvgImportLimits limits;
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    limits.segments = std::max(limits.segments, bytes / 4);
    limits.pathDataCharacters = std::max(limits.pathDataCharacters, bytes);
    limits.pictureBytes = std::max(limits.pictureBytes, 3 * bytes);
    return limits;
}

Project *Project::load(const QString &path)
{
    return ProjectLoader::load(path);
}

Project *ProjectLoader::load(const QString &path, const Asker &asker, Report *report)
{
    // Held until handed over: a failed allocation on the way frees what was read.
    auto project = std::make_unique<Project>();
    ProjectLoader loader(project.get(), path, asker);
    const bool loaded = loader.loadProject();
    if (report)
        *report = loader.report();
    if (loaded)
        return project.release();
    // A failed load never reaches the caller half-filled.
    return new Project;
}

bool ProjectLoader::load(Project *project, const QString &path, const Asker &asker, Report *report)
{
    ProjectLoader loader(project, path, asker);
    const bool loaded = loader.loadProject();
    if (report)
        *report = loader.report();
    return loaded;
}

bool ProjectLoader::ask(Question question, const QString &text) const
{
    return m_asker ? m_asker(question, text) : false;
}

bool ProjectLoader::fail(Status status, const QString &text)
{
    m_report.status = status;
    m_report.errorString = text;
    return false;
}

bool ProjectLoader::loadProject()
{
    m_report = Report();
    if (!m_project)
        return fail(Status::EmptyPath, tr("No document to load into."));
    if (m_path.isEmpty())
        return fail(Status::EmptyPath, tr("No file name was given."));

    // The file's own bytes are held against the memory before they are read, and no more are
    // read than it had when opened: one that grows meanwhile cannot fill the memory. What is
    // checked below and what is built are these bytes, read once.
    QString refused;
    ContentMemory::Check held;
    const std::optional<QByteArray> read = RegularFile::read(
            m_path, &refused,
            [&held](qint64 size) {
                held = ContentMemory::checkAvailable([size] {
                    ContentMemory bytes;
                    bytes.fileBytes = size;
                    return bytes;
                });
                return held.fits();
            },
            QIODevice::ReadOnly | QIODevice::Text);
    if (!held.fits())
        return fail(Status::TooLargeForMemory, held.refusal(m_path));
    if (!read)
        return fail(Status::CannotOpen, refused);
    const QByteArray &contents = *read;
    m_fileBytes = contents.size();
    // The XML reader would expand the entities it declares wherever they are named: a few bytes
    // of them can stand for gigabytes, which no count before the building sees whole.
    if (ContentMemory::declaresDocumentType(contents)) {
        return fail(Status::DeclaresDocumentType,
                    tr("%1 cannot be read: it declares a document type of its own, which no "
                       "project file holds.")
                            .arg(m_path));
    }
    // Told before anything is built: past what the machine has, the system would end the
    // program somewhere in the building instead.
    const ContentMemory::Check memory
            = ContentMemory::checkAvailable([&] { return ContentMemory::of(contents); });
    if (!memory.fits())
        return fail(Status::TooLargeForMemory, memory.refusal(m_path));
    const ProjectText text = ProjectText::split(contents, MaxElementDepth);
    if (text.tooDeep) {
        return fail(Status::NestedTooDeeply,
                    tr("%1 cannot be read: its elements are nested more than %2 levels deep.")
                            .arg(m_path)
                            .arg(MaxElementDepth));
    }
    // A file the streaming pass outlined needs no DOM; the others are read through one.
    QDomDocument xml;
    if (!text.outline) {
        QString message;
        int line = 0;
        int column = 0;
        if (!xml.setContent(text.xml, false, &message, &line, &column)) {
            return fail(Status::NotXml, tr("%1 is not a project file: %2 (line %3, column %4).")
                                                .arg(m_path, message)
                                                .arg(line)
                                                .arg(column));
        }
    }

    m_project->clear();
    m_project->setPath(m_path);
    m_project->setName(QFileInfo(m_path).baseName());

    const QString createdName = QStringLiteral("created");
    const QString versionName = QStringLiteral("version");
    const QString firstVersion = QStringLiteral("1.0");
    const QDomElement root = xml.documentElement();
    const QString created = text.outline ? text.outline->attribute(text.outline->root, createdName)
                                         : root.attribute(createdName);
    if (!created.isEmpty())
        m_project->setCreatedTime(QDateTime::fromString(created, Project::DateTimeFormat));

    m_fileVersion = QVersionNumber::fromString(
            text.outline ? text.outline->attribute(text.outline->root, versionName, firstVersion)
                         : root.attribute(versionName, firstVersion));

    if (QVersionNumber::compare(m_fileVersion, Project::CurrentVersion) > 0) {
        if (!ask(Question::NewerVersion,
                 tr("This project file was generated by a newer version of Software. Would you "
                    "like to import this file? Some data loss may occur."))) {
            return fail(Status::Declined, QString());
        }
        keepOriginalFile();
    }

    bool rebuilt = false;
    if (text.outline) {
        rebuilt = loadOutline(*text.outline);
    } else {
        m_artworkText = text.artwork;
        rebuilt = loadAndMigrate(xml);
        m_artworkText.clear();
    }

    if (!m_warnings.isEmpty()) {
        if (!ask(Question::MigrationWarnings, m_warnings.join(QLatin1Char('\n')))) {
            m_project->clear();
            return fail(Status::Declined, QString());
        }
        keepOriginalFile();
    }
    if (rebuilt) {
        const QString skipped = skippedText();
        if (!skipped.isEmpty()) {
            m_report.status = Status::PartlyLoaded;
            m_report.errorString = skipped;
            // Saved back to its file, the document would take from it what it left out.
            keepOriginalFile();
        }
    }
    return rebuilt;
}

void ProjectLoader::keepOriginalFile()
{
    // Once is enough: a newer file that also loads in part stays "plan_copy".
    if (m_project->path().isEmpty())
        return;
    m_project->setName(m_project->name() + CopySuffix);
    m_project->setPath(QString());
}

QString ProjectLoader::itemLabel(const QString &name, qsizetype index) const
{
    return name.isEmpty() ? tr("item %1").arg(index + 1) : name;
}

QString ProjectLoader::namedPictures(const QStringList &labels) const
{
    QStringList names = labels.mid(0, MaxNamedPictures);
    if (labels.size() > MaxNamedPictures)
        names << tr("%n more", nullptr, int(labels.size() - MaxNamedPictures));
    return names.join(QStringLiteral(", "));
}

QString ProjectLoader::skippedText() const
{
    QStringList parts;
    if (m_unreadItems > 0)
        parts << tr("%n item(s) could not be read", nullptr, m_unreadItems);
    if (m_missingItems > 0)
        parts << tr("%n placement(s) name an item the file does not hold", nullptr, m_missingItems);
    if (m_textItemsOverBudget > 0)
        parts << tr("%n text item(s) beyond the text one file may hold (%1 characters that "
                    "draw something, blanks and line breaks aside, and %2 characters in all) "
                    "were left out",
                    nullptr, m_textItemsOverBudget)
                         .arg(m_textLimit.drawn)
                         .arg(m_textLimit.characters);
    if (m_deepGroupsSkipped)
        parts << tr("groups nested more than %1 levels deep were not read").arg(MaxGroupDepth);
    if (m_itemsOverLimits > 0)
        parts << tr("the artwork of %n item(s) reaches the import limits and was read only in "
                    "part or not at all",
                    nullptr, m_itemsOverLimits);
    if (!m_picturesOverBudget.isEmpty()) {
        // Named, so that the user knows what to bring in again another way.
        parts << tr("%n picture item(s) beyond the %1 MB of memory that the pictures of one "
                    "file may take were left out: %2",
                    nullptr, int(m_picturesOverBudget.size()))
                         .arg(m_svgBudget->pictures().limit() / (1024 * 1024))
                         .arg(namedPictures(m_picturesOverBudget));
    }
    if (!m_picturesWithoutMemory.isEmpty())
        parts << tr("%n picture item(s) were left out: %1", nullptr,
                    int(m_picturesWithoutMemory.size()))
                         .arg(namedPictures(m_picturesWithoutMemory));
    if (parts.isEmpty())
        return {};
    // A file of which nothing came in was not opened, whatever else it held.
    QString text = m_project->symbols().isEmpty()
                           ? tr("Nothing of %1 could be opened: %2.")
                                     .arg(m_path, parts.join(QStringLiteral("; ")))
                           : tr("%1 was opened, but not all of it: %2.")
                                     .arg(m_path, parts.join(QStringLiteral("; ")));
    // Which limits ran out.
    if (m_itemsOverLimits > 0)
        text += QLatin1Char(' ') + m_svgBudget->warnings().join(QLatin1Char(' '));
    // Why, in the words of a picture read alone: each of them needs more than the least.
    if (!m_picturesWithoutMemory.isEmpty())
        text += QLatin1Char(' ')
                + RasterPicture::tooLargeForMemory(m_svgBudget->pictures().memoryNeedMiB() * 1024
                                                   * 1024)
                          .refusal();
    return text;
}

void ProjectLoader::startRebuild()
{
    m_project->clear();
    m_unreadItems = 0;
    m_missingItems = 0;
    m_textItemsOverBudget = 0;
    m_itemsOverLimits = 0;
    m_picturesOverBudget.clear();
    m_picturesWithoutMemory.clear();
    m_svgBudget = std::make_unique<SvgImportBudget>(importLimits(m_fileBytes));
    m_textLimit = TextCost::fileLimit(m_fileBytes);
    m_skippedIds.clear();
    m_deepGroupsSkipped = false;
}

bool ProjectLoader::withinTextBudget(const QDomElement &element, Items &items)
{
    if (element.attribute(QStringLiteral("imagedata-type")) != QLatin1String("text"))
        return true;
    TextCost cost = items.text;
    cost += TextCost::of(element.firstChildElement(QStringLiteral("g"))
                                 .firstChildElement(QStringLiteral("text"))
                                 .text());
    if (!cost.within(m_textLimit)) {
        qDebug().noquote() << "Text item left out: the file's text is too long to lay out.";
        ++m_textItemsOverBudget;
        m_skippedIds.insert(element.attribute(QStringLiteral("id")));
        return false;
    }
    items.text = cost;
    return true;
}

template<class Read>
void ProjectLoader::readItem(Items &items, QStringView type, QStringView id, QStringView name,
                             qsizetype index, Read &&read)
{
    const bool svg = type == u"vectorFill" || type == u"vectorStroke" || type == u"raster";
    if (svg && m_svgBudget->exhausted()) {
        qDebug().noquote() << "Item left out: the file's artwork reaches the import limits.";
        ++m_itemsOverLimits;
        m_skippedIds.insert(id.toString());
        return;
    }
    const qsizetype limitedBefore = m_svgBudget->limitedImports();
    const qsizetype picturesRefusedBefore = m_svgBudget->pictures().refused();
    const qsizetype picturesWithoutMemoryBefore = m_svgBudget->pictures().refusedForMemory();
    const SymbolPtr symbol = read();
    if (!symbol && m_svgBudget->pictures().refusedForMemory() > picturesWithoutMemoryBefore) {
        qDebug().noquote() << "Picture left out: there is not enough memory to decode it.";
        m_picturesWithoutMemory << itemLabel(name.toString(), index);
        m_skippedIds.insert(id.toString());
        return;
    }
    if (!symbol && m_svgBudget->pictures().refused() > picturesRefusedBefore) {
        qDebug().noquote() << "Picture left out: the file's pictures take too much memory.";
        m_picturesOverBudget << itemLabel(name.toString(), index);
        m_skippedIds.insert(id.toString());
        return;
    }
    if (svg && m_svgBudget->limitedImports() > limitedBefore) {
        ++m_itemsOverLimits;
        if (!symbol) {
            m_skippedIds.insert(id.toString());
            return;
        }
    }
    addItem(items, symbol, symbol ? QString() : id.toString(), index);
}

void ProjectLoader::addItem(Items &items, const SymbolPtr &symbol, const QString &unreadId,
                            qsizetype index)
{
    if (!symbol) {
        qDebug().noquote() << "Failed to create Symbol from <symbol> element at index" << index;
        ++m_unreadItems;
        m_skippedIds.insert(unreadId);
        return;
    }
    items.symbols.append(symbol);
    // One lookup: the slot of a new id is made empty, and no slot holds a null item.
    SymbolPtr &first = items.byId[symbol->id()];
    if (!first)
        first = symbol;
}

void ProjectLoader::finishRebuild(const Items &items)
{
    // One event for all items: nobody needs them one by one while the file loads.
    if (!items.symbols.isEmpty())
        m_project->addSymbol(items.symbols);
}

bool ProjectLoader::loadAndMigrate(const QDomDocument &xml)
{
    startRebuild();

    const QDomNodeList svgs = xml.elementsByTagName(QStringLiteral("svg"));
    if (svgs.size() != 1) {
        qDebug().noquote() << "Invalid SVG: Expected exactly one <svg> element";
        return fail(Status::InvalidDrawing,
                    tr("%1 is not a project file: it must hold exactly one drawing.").arg(m_path));
    }
    const QDomElement svg = svgs.at(0).toElement();

    // Collected first: reading vector and raster artwork moves its element out of the file.
    const QDomNodeList symbolNodes = svg.elementsByTagName(QStringLiteral("symbol"));
    QList<QDomElement> symbolElements;
    symbolElements.reserve(symbolNodes.size());
    for (int i = 0; i < symbolNodes.size(); ++i)
        symbolElements.append(symbolNodes.at(i).toElement());

    Items items;
    // The file's texts are laid out at once, each on a thread of its own, while the window
    // shows the rest of the file; whoever reads a text's outline meanwhile waits for it.
    TextImageData::LayoutTogether texts;
    for (qsizetype i = 0; i < symbolElements.size(); ++i) {
        const QDomElement &element = symbolElements.at(i);
        if (!withinTextBudget(element, items))
            continue;
        // Both lists hold the symbols below the one drawing in document order.
        const QByteArrayView artworkText = symbolElements.size() == m_artworkText.size()
                                                   ? m_artworkText.at(i)
                                                   : QByteArrayView();
        readItem(items, element.attribute(QStringLiteral("imagedata-type")),
                 element.attribute(QStringLiteral("id")), element.attribute(QStringLiteral("name")),
                 i, [&] { return Symbol::fromElement(element, artworkText, *m_svgBudget); });
    }
    texts.finishBehind();
    finishRebuild(items);

    for (QDomNode child = svg.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        if (const GraphicNodePtr node = readPlacement(DomPlacement{child.toElement()}, items.byId))
            m_project->rootGroup()->addChild(node);
    }
    return true;
}

bool ProjectLoader::loadOutline(const ProjectOutline &outline)
{
    startRebuild();
    Items items;
    // The file's texts are laid out at once, each on a thread of its own, while the window
    // shows the rest of the file; whoever reads a text's outline meanwhile waits for it.
    TextImageData::LayoutTogether texts;
    const QString id = QStringLiteral("id");
    for (size_t i = 0; i < outline.items.size(); ++i) {
        const ProjectOutline::Item &item = outline.items[i];
        if (!item.text.isNull()) {
            // Text items are few and small, and the DOM of their element reads them as the
            // file's DOM would.
            QDomDocument own;
            own.setContent(QByteArray::fromRawData(item.text.data(), item.text.size()), false);
            const QDomElement element = own.documentElement();
            if (!withinTextBudget(element, items))
                continue;
            readItem(items, element.attribute(QStringLiteral("imagedata-type")),
                     element.attribute(id), element.attribute(QStringLiteral("name")), qsizetype(i),
                     [&] { return Symbol::fromElement(element, QByteArrayView(), *m_svgBudget); });
        } else {
            readItem(items, outline.attributeView(item.element, u"imagedata-type"),
                     outline.attributeView(item.element, id),
                     outline.attributeView(item.element, u"name"), qsizetype(i),
                     [&] { return readOutlinedItem(outline, item, *m_svgBudget); });
        }
    }
    texts.finishBehind();
    finishRebuild(items);

    for (size_t i = 0; i < outline.placements.size(); i = size_t(outline.placements[i].end)) {
        if (const GraphicNodePtr node = readPlacement(OutlinedPlacement{outline, i}, items.byId))
            m_project->rootGroup()->addChild(node);
    }
    return true;
}

template<class Placement>
GraphicNodePtr ProjectLoader::readPlacement(const Placement &top,
                                            const QHash<QString, SymbolPtr> &symbols)
{
    // Groups may nest as deep as the program groups, deeper than a thread's stack takes a call
    // a level (with the sanitizers, within the GUI thread's megabyte on Windows): the groups
    // being read are a stack of their own.
    struct OpenGroup
    {
        double angle = 0;
        std::vector<Placement> members;
        size_t next = 0;
        QList<GraphicNodePtr> children;
    };
    std::vector<OpenGroup> open;
    GraphicNodePtr result;
    const auto finish = [&](const GraphicNodePtr &node) {
        if (open.empty())
            result = node;
        else if (node)
            open.back().children.append(node);
    };
    // Reads the element at the depth of the groups open: a group is opened and finished once
    // its members are read, anything else is finished at once.
    const auto read = [&](const Placement &element) {
        if (int(open.size()) > MaxGroupDepth) {
            qDebug().noquote() << "Placement groups nested too deeply; the rest is skipped.";
            m_deepGroupsSkipped = true;
            finish({});
            return;
        }
        const auto transformText = element.text(QStringLiteral("transform"), QString());
        QTransform transform = SvgProperties::getTransformFromAttribute(
                QString::fromRawData(transformText.data(), transformText.size()), 1.0,
                Svg::Unit::None);
        bool ok = false;
        double angle = Svg::toDouble(
                element.text(QStringLiteral("rotatedAngle"), QStringLiteral("0")), &ok);
        if (!ok)
            angle = 0;

        switch (element.tag()) {
        case ProjectOutline::Tag::Group: {
            OpenGroup group;
            group.angle = angle;
            element.forEachChild([&](const Placement &child) { group.members.push_back(child); });
            open.push_back(std::move(group));
            return;
        }
        case ProjectOutline::Tag::Use: {
            const QString id
                    = element.attribute(QStringLiteral("xlink:href")).remove(QLatin1Char('#'));
            const SymbolPtr symbol = symbols.value(id);
            if (!symbol) {
                qDebug().noquote() << "symbol not found." << id;
                if (!m_skippedIds.contains(id))
                    ++m_missingItems;
                finish({});
                return;
            }
            const ImageData *artwork = symbol->imageData();
            if (artwork && artwork->type() == ImageData::Text
                && m_fileVersion == QVersionNumber(1, 0)) {
                migrateTextItem(symbol.data(), element.attribute(QStringLiteral("rect:height")),
                                transform);
            }
            auto leaf = GraphicDataPtr::create(symbol, transform);
            leaf->addRotateAngle(angle);
            finish(leaf);
            return;
        }
        case ProjectOutline::Tag::Other:
            break;
        }
        finish({});
    };

    read(top);
    while (!open.empty()) {
        OpenGroup &group = open.back();
        if (group.next < group.members.size()) {
            // A copy: reading it may open a group and move the one it came from.
            const Placement member = group.members[group.next++];
            read(member);
            continue;
        }
        auto node = GraphicGroupPtr::create(group.children, QTransform());
        node->addRotateAngle(group.angle);
        open.pop_back();
        finish(node);
    }
    return result;
}

void ProjectLoader::migrateTextItemUnit(Symbol *item, const QDomElement &use, QTransform &transform)
{
    migrateTextItem(item, use.attribute(QStringLiteral("rect:height")), transform);
}

void ProjectLoader::migrateTextItem(Symbol *item, const QString &rectHeight, QTransform &transform)
{
    const ImageData *artwork = item ? item->imageData() : nullptr;
    if (!artwork)
        return;
    const QRectF r = artwork->boundingRect();
    const double h = r.height();

    double c = 4.0 / 3.0;
    if (!rectHeight.isEmpty()) {
        bool ok = false;
        const double written = rectHeight.toDouble(&ok);
        // Without a height on either side there is no ratio; a scale of zero, a negative or a
        // non-number one would wreck the placement.
        if (!ok || !(h > 0) || !(written > 0) || !std::isfinite(written / h)) {
            qDebug().noquote() << "Text placement left unscaled: no usable rect:height ratio.";
            return;
        }
        c = written / h;
        if (std::abs(c - 1) <= 0.01)
            return;
    } else {
        qDebug().noquote() << "Cannot find rect:height attribute.";
        m_warnings.append(tr("This project contains text items. Because the text size may change, "
                             "we recommend saving the project in Halvanest Creator ver1.6.2 "
                             "before loading it."));
    }

    const double b = r.y() + h;
    const QTransform scaling = QTransform::fromTranslate(0, -b) * QTransform::fromScale(c, c)
                               * QTransform::fromTranslate(0, b);
    transform = scaling * transform;
}
