#include "imagedataloader.h"

#include "contentmemory.h"
#include "graphicdata.h"
#include "graphicgroup.h"
#include "pathintegrator.h"
#include "rasterimagedata.h"
#include "symbol.h"
#include "vectorimagedata.h"

#include <dxf/dxfparser.h>
#include <svg/rasterpicture.h>
#include <svg/regularfile.h>
#include <svg/svgparser.h>

#include <QDebug>
#include <QFileInfo>
#include <QImage>

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

const QStringList ImageDataLoader::LoadableVectorExtensions
        = QStringLiteral("svg,dxf").split(QLatin1Char(','));
const QStringList ImageDataLoader::LoadableRasterExtensions
        = QStringLiteral("jpg,jpeg,png,gif,tif,tiff,bmp").split(QLatin1Char(','));

QString ImageLoadError::message() const
{
    switch (type) {
    case FileNotExist:
        return QStringLiteral("File does not exist.");
    case ImageCannotLoad:
        return QStringLiteral("Image can not load.");
    case ExtensionNotSupported:
        return QStringLiteral("This extension not suppoert.");
    case FileCannotOpen:
        break;
    }
    return QStringLiteral("Unknown error");
}

QString ImageDataLoader::loadableFileExtensionsListWithFormat()
{
    QStringList patterns;
    for (const QString &suffix : LoadableRasterExtensions + LoadableVectorExtensions)
        patterns.append(QLatin1Char('*') + suffix);
    return QStringLiteral("images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

namespace {

QByteArray readOrRaise(const QString &path)
{
    std::optional<QByteArray> bytes = RegularFile::read(path, nullptr);
    if (!bytes)
        ImageLoadError(ImageLoadError::FileCannotOpen).raise();
    return std::move(*bytes);
}

} // namespace

ImageLoadResult ImageDataLoader::loadAndInstantiate(const QString &path, ImageLoadConfig config)
{
    return load(path, std::nullopt, config);
}

ImageLoadResult ImageDataLoader::loadAndInstantiate(const QString &path, QByteArray bytes,
                                                    ImageLoadConfig config)
{
    return load(path, std::move(bytes), config);
}

ImageLoadResult ImageDataLoader::load(const QString &path, std::optional<QByteArray> bytes,
                                      ImageLoadConfig config)
{
    try {
        const QString suffix = QFileInfo(path).suffix().toLower();
        const bool vector = LoadableVectorExtensions.contains(suffix);
        if (!vector && !LoadableRasterExtensions.contains(suffix)) {
            qDebug().noquote() << "Unsupported extension:" << suffix;
            return {};
        }
        if (!bytes) {
            if (!QFileInfo::exists(path))
                ImageLoadError(ImageLoadError::FileNotExist).raise();
            bytes = readOrRaise(path);
        }
        if (vector)
            return loadVectorFile(path, std::move(*bytes), config);
        return loadRasterFile(path, *bytes, config);
    } catch (const ImageLoadError &error) {
        qDebug().noquote() << error.message();
    } catch (const std::runtime_error &error) {
        qDebug().noquote() << QString::fromUtf8(error.what());
    } catch (const std::bad_alloc &) {
        // Memory running out on a huge drawing ends this import, not the program; what it had
        // made is gone with the stack. Nothing here allocates: the caller says what happened.
        ImageLoadResult failed;
        failed.outOfMemory = true;
        return failed;
    } catch (const std::exception &error) {
        // Whatever else a reader throws ends this import, not the program.
        qDebug().noquote() << "Import failed:" << QString::fromUtf8(error.what());
    }
    return {};
}

ImageLoadResult ImageDataLoader::loadRasterFile(const QString &path, ImageLoadConfig config)
{
    return loadRasterFile(path, readOrRaise(path), config);
}

ImageLoadResult ImageDataLoader::loadVectorFile(const QString &path, ImageLoadConfig config)
{
    return loadVectorFile(path, readOrRaise(path), config);
}

ImageLoadResult ImageDataLoader::loadRasterFile(const QString &path, const QByteArray &bytes,
                                                ImageLoadConfig config)
{
    Q_UNUSED(config)
    const RasterPicture picture = RasterPicture::fromFileBytes(bytes, path);
    if (picture.isNull())
        ImageLoadError(ImageLoadError::ImageCannotLoad).raise();

    auto symbol = SymbolPtr::create(new RasterImageData(picture.image), QFileInfo(path).fileName());
    auto node = GraphicDataPtr::create(symbol, RasterImageData::defaultScale);
    return {{symbol}, node, {}};
}

ImageLoadResult ImageDataLoader::loadVectorFile(const QString &path, QByteArray bytes,
                                                ImageLoadConfig config)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString suffix = info.suffix().toLower();
    const bool isDxf = suffix == QLatin1String("dxf");

    QStringList warnings;
    if (isDxf) {
        // The converter's tree goes before the document is read.
        {
            DxfParser converter;
            QByteArray svg;
            converter.convert(std::exchange(bytes, QByteArray()), svg);
            bytes = std::move(svg);
            warnings = converter.warnings();
        }
        // Blocks inserting others can make a document far beyond what the drawing's text
        // told: held against the memory the machine has once more, before it is built.
        const ContentMemory::Check memory
                = ContentMemory::checkAvailable([&] { return ContentMemory::ofDrawing(bytes); });
        if (!memory.fits()) {
            ImageLoadResult refused;
            refused.neededBytes = memory.needed;
            refused.availableBytes = memory.available;
            return refused;
        }
    }
    // The importer's document tree and the file's bytes go before the outlines are united, and
    // each group as soon as its item holds it: a drawing of many elements takes as much for
    // its tree as for its outlines.
    QList<ColorPathGroup> groups;
    QList<SvgImageElement> images;
    {
        SvgParser parser(bytes);
        warnings += parser.warnings;
        groups = std::move(parser.colorPathGroups);
        images = std::move(parser.images);
    }
    bytes = QByteArray();

    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
    for (ColorPathGroup &drawn : groups) {
        const ColorPathGroup group = std::exchange(drawn, ColorPathGroup());
        ImageData *artwork = nullptr;
        if (group.style() == Svg::PathStyle::Fill) {
            const QList<QPainterPath> paths = group.toPainterPaths();
            if (!paths.isEmpty())
                artwork = new VectorFillImageData(paths, group.color());
        } else if (group.style() == Svg::PathStyle::Stroke) {
            QList<QPainterPath> paths = group.toPainterPaths();
            if (config.integratePath)
                paths = PathIntegrator::integrate(paths, config.integrateTolerance);
            if (!paths.isEmpty())
                artwork = new VectorStrokeImageData(paths, group.color());
        }
        // Unset groups, and groups whose outlines are all empty (runs of blank text), make
        // no item.
        if (!artwork)
            continue;
        auto symbol = SymbolPtr::create(artwork, name);
        auto node = GraphicDataPtr::create(symbol, QTransform());
        if (isDxf)
            node->setSceneTransform(node->sceneTransform()
                                    * QTransform::fromScale(config.scale, config.scale));
        symbols.append(symbol);
        nodes.append(node);
    }
    for (const SvgImageElement &image : std::as_const(images)) {
        auto symbol = SymbolPtr::create(new RasterImageData(image.image), name);
        symbols.append(symbol);
        nodes.append(GraphicDataPtr::create(symbol, image.transform));
    }

    if (symbols.size() == 1)
        return {symbols, nodes.first(), warnings};
    auto group = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    for (const GraphicNodePtr &node : std::as_const(nodes))
        group->addChild(node);
    return {symbols, group, warnings};
}
