#include "kwmimporter.h"

#include "contentmemory.h"
#include "graphicnode.h"
#include "hatch.h"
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
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <memory>
#include <optional>

KwmImporter::KwmImporter(const QString &path, bool showNotices, const Asker &asker)
    : m_path(path)
    , m_projectName(Project::DefaultName)
    , m_showNotices(showNotices)
    , m_asker(asker)
    , m_svgBudget(std::make_unique<SvgImportBudget>())
{}

KwmImporter::~KwmImporter() = default;

Project *KwmImporter::createProject()
{
    parseDocument(m_path);
    return buildProject();
}

Project *KwmImporter::createProject(const QByteArray &contents)
{
    parseContents(contents);
    return buildProject();
}

Project *KwmImporter::buildProject()
{
    // Held until handed over: a failed allocation on the way frees what was made.
    auto project = std::make_unique<Project>();
    project->addSymbol(m_symbols);
    project->addGraphicData(m_nodes, nullptr);
    project->setName(m_projectName);
    m_project = project.get();

    // The document is complete before the user sees the first notice. A file of which nothing
    // could be opened has nothing to test or to check.
    if (m_showNotices && m_asker && !m_symbols.isEmpty()) {
        if (m_hasRaster) {
            m_asker(Notice::RasterImages,
                    tr("Please do test processing") + QLatin1Char('\n')
                            + tr("This KWM project includes raster images. Raster images are "
                                 "now processed differently, so the result may differ from "
                                 "before; we recommend testing beforehand."));
        }
        if (m_hasFill) {
            m_asker(Notice::FillPitch,
                    tr("Please check the Fill pitch parameter") + QLatin1Char('\n')
                            + tr("This KWM project includes fill data. The hatching parameter "
                                 "will be set to H0.5."));
        }
    }
    return project.release();
}

bool KwmImporter::parseDocument(const QString &path)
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
    parseContents(*contents);
    return true;
}

void KwmImporter::parseContents(const QByteArray &contents)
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
        warn(tr("The file is no KWM project: %1 at byte %2.")
                     .arg(error.errorString())
                     .arg(error.offset));
        return;
    }
    if (!document.isObject()) {
        warn(tr("The file is no KWM project: it holds no JSON object."));
        return;
    }
    const QJsonObject root = document.object();

    const QString name = root.value(QLatin1String("ProjectName")).toString();
    if (!name.isEmpty())
        m_projectName = name;

    const QJsonValue images = root.value(QLatin1String("Image"));
    if (!images.isArray()) {
        warn(tr("The file lists no images."));
        return;
    }
    m_imageNumber = 0;
    for (const QJsonValue &value : images.toArray()) {
        ++m_imageNumber;
        const QJsonObject image = value.toObject();
        switch (image.value(QLatin1String("ImageType")).toInt()) {
        case 1:
            loadRasterImageObject(image);
            break;
        case 2:
            loadVectorImageObject(image);
            break;
        default:
            break;
        }
    }
}

namespace {

// Whether text goes into XML as it is, escaped: characters XML cannot hold at all (control
// characters but tab, line feed and carriage return, U+FFFE, U+FFFF, halves of surrogate pairs)
// would make the whole drawing unreadable.
bool writableAsXml(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xfffe || c == 0xffff)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Appends name="value" with value escaped so that an XML reader gives it back unchanged (blanks
// other than spaces included, which it would otherwise turn into spaces).
void appendAttribute(QByteArray &xml, const char *name, QStringView value)
{
    xml += ' ';
    xml += name;
    xml += "=\"";
    qsizetype plain = 0;
    const auto flush = [&](qsizetype upTo) {
        if (upTo > plain)
            xml += value.sliced(plain, upTo - plain).toUtf8();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char *escaped = nullptr;
        switch (value[i].unicode()) {
        case u'&':
            escaped = "&amp;";
            break;
        case u'<':
            escaped = "&lt;";
            break;
        case u'>':
            escaped = "&gt;";
            break;
        case u'"':
            escaped = "&quot;";
            break;
        case u'\t':
            escaped = "&#9;";
            break;
        case u'\n':
            escaped = "&#10;";
            break;
        case u'\r':
            escaped = "&#13;";
            break;
        default:
            continue;
        }
        flush(i);
        xml += escaped;
        plain = i + 1;
    }
    flush(value.size());
    xml += '"';
}

QString symbolName(const QJsonObject &object)
{
    return object.value(QLatin1String("ImageName")).toString() + QLatin1Char('.')
           + object.value(QLatin1String("ImageExtention")).toString();
}

// The image's name as the user is told it: without the dot of an empty suffix, harmless and
// short.
QString shownName(const QString &name)
{
    return LegacyNames::shown(name.size() > 1 && name.endsWith(QLatin1Char('.')) ? name.chopped(1)
                                                                                 : name);
}

QList<KwmLaserParameter> laserEntries(const QJsonObject &object)
{
    QList<KwmLaserParameter> entries;
    for (const QJsonValue &value : object.value(QLatin1String("DetailPAth")).toArray())
        entries << KwmLaserParameter(value.toObject());
    return entries;
}

// A path's elements as the data of an SVG "path".
QString pathData(const QJsonObject &path)
{
    QString data;
    for (const QJsonValue &element : path.value(QLatin1String("PathElementList")).toArray())
        data += KwmPathElement(element.toObject()).command();
    return data;
}

} // namespace

std::unique_ptr<const SvgParser> KwmImporter::importPaths(const QJsonArray &paths,
                                                          SvgImportBudget &budget)
{
    // The drawing is handed to the importer as XML text, which it reads into its own compact
    // tree: a DOM of the same paths took several kilobytes a path, an empty one included.
    QByteArray xml = "<svg>";
    for (const QJsonValue &value : paths) {
        const QJsonObject path = value.toObject();
        const QString data = pathData(path);
        const KwmPathCommon common(path.value(QLatin1String("Common")).toObject());
        if (!writableAsXml(common.strokeColor()) || !writableAsXml(common.fillColor())
            || !writableAsXml(common.strokeDasharray()))
            return importPathsAsDom(paths, budget);
        xml += "<path";
        appendAttribute(xml, "d", data);
        appendAttribute(xml, "stroke", common.strokeColor());
        appendAttribute(xml, "fill", common.fillColor());
        appendAttribute(xml, "transform", common.transform());
        appendAttribute(xml, "stroke-dasharray", common.strokeDasharray());
        xml += "/>";
    }
    xml += "</svg>";
    return std::make_unique<const SvgParser>(QByteArrayView(xml), Svg::Unit::Px, budget);
}

std::unique_ptr<const SvgParser> KwmImporter::importPathsAsDom(const QJsonArray &paths,
                                                               SvgImportBudget &budget)
{
    // Text that XML cannot hold goes in as it is, through a DOM.
    QDomDocument document;
    QDomElement svg = document.createElement(QStringLiteral("svg"));
    document.appendChild(svg);
    for (const QJsonValue &value : paths) {
        const QJsonObject path = value.toObject();
        const QString data = pathData(path);
        const KwmPathCommon common(path.value(QLatin1String("Common")).toObject());
        QDomElement element = document.createElement(QStringLiteral("path"));
        element.setAttribute(QStringLiteral("d"), data);
        element.setAttribute(QStringLiteral("stroke"), common.strokeColor());
        element.setAttribute(QStringLiteral("fill"), common.fillColor());
        element.setAttribute(QStringLiteral("transform"), common.transform());
        element.setAttribute(QStringLiteral("stroke-dasharray"), common.strokeDasharray());
        svg.appendChild(element);
    }
    return std::make_unique<const SvgParser>(svg, Svg::Unit::Px, budget);
}

void KwmImporter::loadVectorImageObject(const QJsonObject &object)
{
    const QString name = symbolName(object);
    if (leftOutForItems(0, name))
        return;
    if (m_svgBudget->exhausted()) {
        warn(tr("Image %1 (%2) was left out: the artwork before it already reaches the import "
                "limits.")
                     .arg(m_imageNumber)
                     .arg(shownName(name)));
        return;
    }
    const QJsonArray paths = object.value(QLatin1String("ImageData"))
                                     .toObject()
                                     .value(QLatin1String("PathList"))
                                     .toArray();
    if (leftOutForPaths(paths.size(), name))
        return;
    const QList<KwmLaserParameter> entries = laserEntries(object);

    const std::unique_ptr<const SvgParser> parser = importPaths(paths, *m_svgBudget);
    for (const QString &sentence : parser->warnings)
        warn(tr("Image %1 (%2): %3").arg(m_imageNumber).arg(shownName(name), sentence));
    // The artwork of each group, made once: entries naming the same colour share it.
    QList<QSharedPointer<ImageData>> artworkOfGroup(parser->groups.size());
    QList<SymbolPtr> symbols;
    for (const KwmLaserParameter &entry : entries) {
        for (qsizetype i = 0; i < parser->groups.size(); ++i) {
            const ColorPathGroup &group = parser->groups.at(i);
            if (group.color() != entry.targetColor())
                continue;
            const bool fill = group.style() == Svg::PathStyle::Fill;
            if (!fill && group.style() != Svg::PathStyle::Stroke)
                continue;
            QSharedPointer<ImageData> &artwork = artworkOfGroup[i];
            if (!artwork) {
                if (fill)
                    artwork.reset(new VectorFillImageData(group.toPainterPaths(), group.color()));
                else
                    artwork.reset(new VectorStrokeImageData(group.toPainterPaths(), group.color()));
            }
            m_hasFill = m_hasFill || fill;
            symbols << SymbolPtr::create(artwork, createLaserParameter(entry), name);
        }
        if (leftOutForItems(symbols.size(), name))
            return;
    }
    if (symbols.isEmpty()) {
        warn(tr("Image %1 (%2) was left out: no laser setting names a colour of its artwork.")
                     .arg(m_imageNumber)
                     .arg(shownName(name)));
        return;
    }
    placeImage(symbols, object);
}

void KwmImporter::loadRasterImageObject(const QJsonObject &object)
{
    // Set even when the image yields nothing: the notice is about what the file holds.
    m_hasRaster = true;
    const QString name = symbolName(object);
    const QList<KwmLaserParameter> entries = laserEntries(object);

    // Told before the picture is decoded: a picture left out anyway spends none of the file's
    // picture budget.
    if (entries.isEmpty()) {
        warn(tr("Image %1 (%2) was left out: it has no laser setting.")
                     .arg(m_imageNumber)
                     .arg(shownName(name)));
        return;
    }
    if (leftOutForItems(entries.size(), name))
        return;
    const QByteArray base64 = object.value(QLatin1String("ImageData"))
                                      .toObject()
                                      .value(QLatin1String("ImageData"))
                                      .toString()
                                      .toLatin1();
    const RasterPicture picture
            = RasterPicture::fromData(QByteArray::fromBase64(base64), {}, &m_svgBudget->pictures());
    if (picture.isNull()) {
        warn(tr("Image %1 (%2) was left out. %3")
                     .arg(m_imageNumber)
                     .arg(shownName(name), picture.refusal()));
        return;
    }
    const QImage &image = picture.image;
    // One picture, converted once, for all entries.
    const QSharedPointer<ImageData> artwork(new RasterImageData(image));
    QList<SymbolPtr> symbols;
    for (const KwmLaserParameter &entry : entries)
        symbols << SymbolPtr::create(artwork, createLaserParameter(entry), name);
    placeImage(symbols, object);
}

void KwmImporter::placeImage(const QList<SymbolPtr> &symbols, const QJsonObject &object)
{
    const QPointF position(object.value(QLatin1String("PosX")).toDouble(),
                           object.value(QLatin1String("PosY")).toDouble());
    const QSizeF size(object.value(QLatin1String("Width")).toDouble(),
                      object.value(QLatin1String("Height")).toDouble());
    const double angle = object.value(QLatin1String("Rotation")).toDouble();
    const GraphicNodePtr node = createGraphicsItemInstances(symbols, position, size, angle);
    if (!node)
        return;
    m_symbols << symbols;
    m_nodes << node;
}

GraphicNodePtr KwmImporter::createGraphicsItemInstances(const QList<SymbolPtr> &symbols,
                                                        const QPointF &position, const QSizeF &size,
                                                        double angle)
{
    using LegacyPlacement::Outcome;
    const LegacyPlacement::Result result = LegacyPlacement::place(
            symbols, position, size, angle, LegacyPlacement::Pivot::BoxCentre);
    switch (result.outcome) {
    case Outcome::Placed:
        break;
    case Outcome::PlacedUniformly:
        warn(tr("Image %1 was scaled evenly: its box lacks a width or a height.")
                     .arg(m_imageNumber));
        break;
    case Outcome::PlacedUnscaled:
        warn(tr("Image %1 keeps its own size: its box has no width and no height.")
                     .arg(m_imageNumber));
        break;
    case Outcome::NoSymbols:
        break;
    case Outcome::NoExtent:
        warn(tr("Image %1 was left out: its artwork has no size.").arg(m_imageNumber));
        break;
    case Outcome::NotFinite:
        warn(tr("Image %1 was left out: its position, size or rotation is out of range.")
                     .arg(m_imageNumber));
        break;
    }
    return result.node;
}

LaserParameter *KwmImporter::createLaserParameter(const KwmLaserParameter &parameter)
{
    auto *laserParameter = new LaserParameter;
    laserParameter->setSpeed(parameter.speed());
    laserParameter->setPower(parameter.power());
    laserParameter->setTimes(parameter.times());
    // The earlier software filled with this pitch whatever its files say.
    laserParameter->setHatch(Hatch(Hatch::Horizontal, 0.5));
    return laserParameter;
}

void KwmImporter::refuseSize(qint64 bytes)
{
    constexpr double Megabyte = 1024.0 * 1024.0;
    const QString size = QString::number(double(bytes) / Megabyte, 'f', 1);
    // Rounded, a file just over the bound would read as the bound itself.
    if (size == QString::number(double(MaxFileSize) / Megabyte, 'f', 1)) {
        warn(tr("The file is too large to open: %1 bytes, where a KWM project may have at most "
                "%2 bytes.")
                     .arg(bytes)
                     .arg(MaxFileSize));
        return;
    }
    warn(tr("The file is too large to open: %1 MB, where a KWM project may have at most %2 MB.")
                 .arg(size)
                 .arg(double(MaxFileSize) / Megabyte, 0, 'f', 0));
}

bool KwmImporter::leftOutForItems(qsizetype more, const QString &name)
{
    // Counted from what is placed: an image left out for another reason makes no items.
    if (!m_itemsSpent && m_symbols.size() + std::max<qsizetype>(more, 1) <= MaxItems)
        return false;
    return leaveOut(m_itemsSpent,
                    tr("Image %1 (%2) was left out: the file makes more than %3 items, the most "
                       "one file may have."),
                    name, MaxItems);
}

bool KwmImporter::leftOutForPaths(qsizetype paths, const QString &name)
{
    if (!m_pathsSpent && m_paths + paths <= MaxPaths) {
        m_paths += paths;
        return false;
    }
    return leaveOut(m_pathsSpent,
                    tr("Image %1 (%2) was left out: the file holds more than %3 paths, the most "
                       "one file may have."),
                    name, MaxPaths);
}

bool KwmImporter::leaveOut(bool &spent, const QString &text, const QString &name, qsizetype most)
{
    spent = true;
    // In one pass: a name holding "%3" stays as it is.
    warn(text.arg(QString::number(m_imageNumber), shownName(name), QString::number(most)));
    return true;
}

void KwmImporter::warn(const QString &text)
{
    qDebug().noquote() << text;
    m_warnings << text;
}
