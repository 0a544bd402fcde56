#include "kpzimporter.h"

#include "contentmemory.h"
#include "graphicnode.h"
#include "laserparameter.h"
#include "legacynames_p.h"
#include "legacyplacement_p.h"
#include "project.h"
#include "rasterimagedata.h"
#include "symbol.h"
#include "vectorimagedata.h"

#include <svg/rasterpicture.h>
#include <svg/regularfile.h>
#include <svg/svgparser.h>

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

KpzImporter::KpzImporter(const QString &path)
    : m_path(path)
    , m_projectName(Project::DefaultName)
    , m_svgBudget(std::make_unique<SvgImportBudget>())
{}

KpzImporter::~KpzImporter() = default;

Project *KpzImporter::createProject()
{
    parseDocument(m_path);
    return buildProject();
}

Project *KpzImporter::createProject(const QByteArray &contents)
{
    takeNameFromPath();
    parseContents(contents);
    return buildProject();
}

Project *KpzImporter::buildProject()
{
    // Held until handed over: a failed allocation on the way frees what was made.
    auto project = std::make_unique<Project>();
    project->addSymbol(m_symbols);
    project->addGraphicData(m_nodes, nullptr);
    project->setName(m_projectName);
    m_project = project.release();
    return m_project;
}

void KpzImporter::takeNameFromPath()
{
    // Everything from the first full stop on goes: my.job.kpz is named my.
    const QString baseName = QFileInfo(m_path).baseName();
    if (!baseName.isEmpty())
        m_projectName = baseName;
}

bool KpzImporter::parseDocument(const QString &path)
{
    // Refused by its size before anything is read, and read once, no further than the size it
    // had when opened: what the check counts is what is built.
    QString refused;
    qint64 tooLarge = -1;
    const std::optional<QByteArray> contents
            = RegularFile::readWithin(path, MaxFileSize, &tooLarge, &refused);
    if (tooLarge >= 0) {
        refuseSize(tooLarge);
        return false;
    }
    if (!contents) {
        qDebug().noquote() << "file open error";
        warn(refused);
        return false;
    }
    takeNameFromPath();
    parseContents(*contents);
    return true;
}

namespace {

// The file a canvas object came from, as the user knows it: the object's own "src", else that of
// its picture, which is mostly the picture itself (a data URL) and then names nothing.
QString sourceName(const QJsonObject &object)
{
    QString name = LegacyNames::fileNameOfSource(object.value(QLatin1String("src")).toString());
    if (name.isEmpty()) {
        name = LegacyNames::fileNameOfSource(object.value(QLatin1String("paths"))
                                                     .toArray()
                                                     .at(0)
                                                     .toObject()
                                                     .value(QLatin1String("src"))
                                                     .toString());
    }
    return name;
}

} // namespace

void KpzImporter::parseContents(const QByteArray &contents)
{
    if (contents.size() > MaxFileSize) {
        refuseSize(contents.size());
        return;
    }
    // Told before anything is built, the JSON tree included: past what the machine has, the
    // system would end the program somewhere in the building instead.
    const ContentMemory::Check memory = ContentMemory::checkAvailable(
            [&] { return ContentMemory::ofLegacyProject(contents); });
    if (!memory.fits()) {
        warn(memory.refusal(m_path));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    if (error.error != QJsonParseError::NoError) {
        warn(tr("The file is no KPZ project: %1 at byte %2.")
                     .arg(error.errorString())
                     .arg(error.offset));
        return;
    }
    if (!document.isObject()) {
        warn(tr("The file is no KPZ project: it holds no JSON object."));
        return;
    }
    const QJsonObject root = document.object();
    const QJsonValue objects
            = root.value(QLatin1String("tolCanvas")).toObject().value(QLatin1String("objects"));
    if (!objects.isArray()) {
        warn(tr("The file lists no canvas objects."));
        return;
    }
    const QJsonArray canvasObjects = objects.toArray();
    const QJsonArray params = root.value(QLatin1String("params")).toArray();
    for (qsizetype i = 0; i < canvasObjects.size(); ++i) {
        const QJsonObject object = canvasObjects.at(i).toObject();
        const QString source = sourceName(object);
        m_objectLabel = source.isEmpty()
                                ? QString::number(i + 1)
                                : QStringLiteral("%1 (%2)").arg(QString::number(i + 1), source);
        // An object without its settings entry simply has no passes.
        QList<KpzLaserParameter> passes;
        const QJsonArray passArray
                = params.at(i).toObject().value(QLatin1String("passes")).toArray();
        for (const QJsonValue &pass : passArray)
            passes << KpzLaserParameter(pass.toObject());
        const KpzTransform transform(object);
        switch (object.value(QLatin1String("fileType")).toInt()) {
        case 0:
        case 1:
            loadVectorImageObject(object, passes, transform);
            break;
        case 2:
            loadRasterImageObject(object, passes, transform);
            break;
        default:
            break;
        }
    }
}

LaserParameter *KpzImporter::createLaserParameter(const KpzLaserParameter &parameter)
{
    auto *laserParameter = new LaserParameter;
    laserParameter->setSpeed(parameter.speed());
    laserParameter->setPower(parameter.power());
    laserParameter->setTimes(parameter.times());
    return laserParameter;
}

namespace {

QString commandElement(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Whole numbers the file writes without a fraction stay plain digits.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

} // namespace

QString KpzImporter::createPathCommand(const QJsonArray &commands)
{
    QString data;
    for (const QJsonValue &value : commands) {
        const QJsonArray command = value.toArray();
        for (qsizetype i = 0; i < command.size(); ++i) {
            if (i >= 2)
                data += QLatin1Char(',');
            data += commandElement(command.at(i));
        }
    }
    return data;
}

namespace {

// The outlines the SVG importer made of one set of colours, with the colour text they were
// drawn in.
struct PassGeometry
{
    QString strokeColor;
    QList<QList<QPainterPath>> outlines;
    QList<QColor> colors;
    // The artwork made of the outlines in strokeColor, shared by every pass that cuts them.
    QList<QSharedPointer<ImageData>> artwork;
};

// Each colour once, in the order the pass names them: naming one twice adds no geometry.
QStringList distinctColors(const QStringList &colors)
{
    QStringList distinct;
    for (const QString &color : colors) {
        if (!distinct.contains(color))
            distinct << color;
    }
    return distinct;
}

} // namespace

void KpzImporter::loadVectorImageObject(const QJsonObject &object,
                                        const QList<KpzLaserParameter> &passes,
                                        const KpzTransform &transform)
{
    if (leftOutForItems(0))
        return;
    if (m_svgBudget->exhausted()) {
        warn(tr("Canvas object %1 was left out: the artwork before it already reaches the "
                "import limits.")
                     .arg(m_objectLabel));
        return;
    }
    // The path data of every colour a pass names, gathered in one walk over the paths, so
    // that passes naming the same colour share one copy.
    QSet<QString> named;
    for (const KpzLaserParameter &pass : passes) {
        for (const QString &color : pass.targetColors())
            named.insert(color);
    }
    QHash<QString, QString> dataOfColor;
    qsizetype totalData = 0;
    for (const QJsonValue &value : object.value(QLatin1String("paths")).toArray()) {
        const QJsonObject path = value.toObject();
        const QString stroke = path.value(QLatin1String("stroke")).toString();
        if (!named.contains(stroke))
            continue;
        const QString data = createPathCommand(path.value(QLatin1String("path")).toArray());
        dataOfColor[stroke] += data;
        totalData += data.size();
    }
    // Passes naming different sets of the same colours convert those colours again; this
    // keeps the work a small multiple of the object's own path data.
    const qsizetype budget = 4 * totalData + MinPathDataBudget;
    qsizetype converted = 0;

    // Passes with several colours each get a colour of their own, counted up from here, so
    // that all their paths form one group.
    uint counter = 0x587499;
    QHash<QString, PassGeometry> geometryOf;
    QList<SymbolPtr> symbols;
    for (qsizetype k = 0; k < passes.size(); ++k) {
        const KpzLaserParameter &pass = passes.at(k);
        const QStringList colors = distinctColors(pass.targetColors());
        if (colors.isEmpty())
            continue;
        QString strokeColor;
        if (pass.targetColors().size() == 1) {
            strokeColor = colors.first();
        } else {
            ++counter;
            strokeColor = QLatin1Char('#') + QString::number(counter, 16);
        }

        // Every pass keeps its own settings; passes naming the same colours cut the same
        // outlines, converted once.
        const QString key = colors.join(QChar(0));
        auto found = geometryOf.find(key);
        if (found == geometryOf.end()) {
            qsizetype size = 0;
            for (const QString &color : colors)
                size += dataOfColor.value(color).size();
            if (m_svgBudget->exhausted()) {
                warn(tr("Canvas object %1: pass %2 was left out: the artwork before it already "
                        "reaches the import limits.")
                             .arg(m_objectLabel, QString::number(k + 1)));
                continue;
            }
            if (converted + size > budget) {
                warn(tr("Canvas object %1: pass %2 was left out: its paths were converted too "
                        "often already.")
                             .arg(m_objectLabel, QString::number(k + 1)));
                continue;
            }
            converted += size;

            QDomDocument document;
            QDomElement svg = document.createElement(QStringLiteral("svg"));
            document.appendChild(svg);
            for (const QString &color : colors) {
                const QString data = dataOfColor.value(color);
                if (data.isEmpty())
                    continue;
                QDomElement element = document.createElement(QStringLiteral("path"));
                element.setAttribute(QStringLiteral("d"), data);
                element.setAttribute(QStringLiteral("stroke"), strokeColor);
                element.setAttribute(QStringLiteral("fill"), QStringLiteral("transparent"));
                svg.appendChild(element);
            }
            PassGeometry geometry;
            geometry.strokeColor = strokeColor;
            if (svg.hasChildNodes()) {
                const SvgParser parser(svg, Svg::Unit::Px, *m_svgBudget);
                for (const QString &sentence : parser.warnings)
                    warn(tr("Canvas object %1: %2").arg(m_objectLabel, sentence));
                for (const ColorPathGroup &group : parser.groups) {
                    if (group.style() == Svg::PathStyle::Fill)
                        continue;
                    geometry.outlines << group.toPainterPaths();
                    geometry.colors << group.color();
                    geometry.artwork << QSharedPointer<ImageData>(
                            new VectorStrokeImageData(geometry.outlines.last(), group.color()));
                }
            }
            found = geometryOf.insert(key, geometry);
        }

        const PassGeometry &geometry = found.value();
        for (qsizetype g = 0; g < geometry.outlines.size(); ++g) {
            // Passes of several colours draw the same outlines in a counted colour of their
            // own; the outlines stay shared.
            const QSharedPointer<ImageData> artwork
                    = strokeColor == geometry.strokeColor
                              ? geometry.artwork.at(g)
                              : QSharedPointer<ImageData>(new VectorStrokeImageData(
                                      geometry.outlines.at(g), QColor::fromString(strokeColor)));
            symbols << SymbolPtr::create(artwork, createLaserParameter(pass), QString());
        }
        if (leftOutForItems(symbols.size()))
            return;
    }
    if (symbols.isEmpty()) {
        warn(tr("Canvas object %1 was left out: no pass names a colour of its paths.")
                     .arg(m_objectLabel));
        return;
    }
    placeObject(symbols, object, transform);
}

void KpzImporter::loadRasterImageObject(const QJsonObject &object,
                                        const QList<KpzLaserParameter> &passes,
                                        const KpzTransform &transform)
{
    // A data URL: media type and encoding before the first comma, the Base64 data after it.
    const QString source = object.value(QLatin1String("paths"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QLatin1String("src"))
                                   .toString();
    // Told before the picture is decoded: a picture left out anyway spends none of the file's
    // picture budget.
    if (passes.isEmpty()) {
        warn(tr("Canvas object %1 was left out: it has no pass.").arg(m_objectLabel));
        return;
    }
    if (leftOutForItems(passes.size()))
        return;
    const RasterPicture picture = RasterPicture::fromDataUrl(source, &m_svgBudget->pictures());
    if (picture.isNull()) {
        warn(tr("Canvas object %1 was left out. %2").arg(m_objectLabel, picture.refusal()));
        return;
    }
    const QImage &image = picture.image;

    // One picture, converted once, for all passes.
    const QSharedPointer<ImageData> artwork(new RasterImageData(image));
    QList<SymbolPtr> symbols;
    for (const KpzLaserParameter &pass : passes)
        symbols << SymbolPtr::create(artwork, createLaserParameter(pass), QString());
    placeObject(symbols, object, transform);
}

void KpzImporter::placeObject(const QList<SymbolPtr> &symbols, const QJsonObject &object,
                              const KpzTransform &transform)
{
    const double dpi = object.value(QLatin1String("dpi")).toDouble();
    if (!(dpi > 0.0) || !std::isfinite(dpi)) {
        warn(tr("Canvas object %1 was left out: it has no resolution (dpi).").arg(m_objectLabel));
        return;
    }
    const auto millimeters = [dpi, &object](const char *key) {
        return object.value(QLatin1String(key)).toDouble() / dpi * MillimetersPerInch;
    };
    const QPointF position(millimeters("originLeft"), millimeters("originTop"));
    const QSizeF size(millimeters("width") * object.value(QLatin1String("originScaleX")).toDouble(),
                      millimeters("height")
                              * object.value(QLatin1String("originScaleY")).toDouble());
    const GraphicNodePtr node
            = createGraphicsItemInstances(symbols, position, size, transform.angle());
    if (!node)
        return;
    m_symbols << symbols;
    m_nodes << node;
}

GraphicNodePtr KpzImporter::createGraphicsItemInstances(const QList<SymbolPtr> &symbols,
                                                        const QPointF &position, const QSizeF &size,
                                                        double angle)
{
    using LegacyPlacement::Outcome;
    const LegacyPlacement::Result result = LegacyPlacement::place(symbols, position, size, angle,
                                                                  LegacyPlacement::Pivot::TopLeft);
    switch (result.outcome) {
    case Outcome::Placed:
    case Outcome::NoSymbols:
        break;
    case Outcome::PlacedUniformly:
        warn(tr("Canvas object %1 was scaled evenly: it lacks a width or a height.")
                     .arg(m_objectLabel));
        break;
    case Outcome::PlacedUnscaled:
        warn(tr("Canvas object %1 keeps its own size: it has no width and no height.")
                     .arg(m_objectLabel));
        break;
    case Outcome::NoExtent:
        warn(tr("Canvas object %1 was left out: its artwork has no size.").arg(m_objectLabel));
        break;
    case Outcome::NotFinite:
        warn(tr("Canvas object %1 was left out: its position, size or angle is out of range.")
                     .arg(m_objectLabel));
        break;
    }
    return result.node;
}

void KpzImporter::refuseSize(qint64 bytes)
{
    constexpr double Megabyte = 1024.0 * 1024.0;
    const QString size = QString::number(double(bytes) / Megabyte, 'f', 1);
    // Rounded, a file just over the bound would read as the bound itself.
    if (size == QString::number(double(MaxFileSize) / Megabyte, 'f', 1)) {
        warn(tr("The file is too large to open: %1 bytes, where a KPZ project may have at most "
                "%2 bytes.")
                     .arg(bytes)
                     .arg(MaxFileSize));
        return;
    }
    warn(tr("The file is too large to open: %1 MB, where a KPZ project may have at most %2 MB.")
                 .arg(size)
                 .arg(double(MaxFileSize) / Megabyte, 0, 'f', 0));
}

bool KpzImporter::leftOutForItems(qsizetype more)
{
    // Counted from what is placed: an object left out for another reason makes no items.
    if (!m_itemsSpent && m_symbols.size() + std::max<qsizetype>(more, 1) <= MaxItems)
        return false;
    m_itemsSpent = true;
    warn(tr("Canvas object %1 was left out: the file makes more than %2 items, the most one file "
            "may have.")
                 .arg(m_objectLabel, QString::number(MaxItems)));
    return true;
}

void KpzImporter::warn(const QString &text)
{
    qDebug().noquote() << text;
    m_warnings << text;
}
