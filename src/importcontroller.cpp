#include "importcontroller.h"

#include "additionguard.h"
#include "projectfilecontroller.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/projectcontroller.h>
#include <document/contentmemory.h>
#include <document/graphicdata.h>
#include <document/imagedataloader.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <imageedit/imageeditdialog.h>
#include <setting/usersetting.h>
#include <svg/rasterpicture.h>
#include <svg/regularfile.h>
#include <widgets/messagedialog.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainterPath>

#include <new>
#include <optional>
#include <utility>

ImportController::ImportController(ProjectFileController *projectFiles, QObject *parent)
    : QObject(parent)
    , m_projectFiles(projectFiles)
{
    m_chooser = [](const QString &caption, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileNames(nullptr, caption, folder, filter);
    };
    m_editor = [](const QImage &picture, int *editType, QImage *edited, QPainterPath *traced) {
        ImageEditDialog dialog(picture);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *editType = dialog.editType();
        *edited = dialog.editedImage;
        *traced = dialog.tracedPath;
        return true;
    };
}

Project *ImportController::project() const
{
    return m_projectFiles ? m_projectFiles->project() : nullptr;
}

void ImportController::loadImageFileWithDialog()
{
    UserSetting &settings = *UserSetting::instance;
    const QStringList paths = m_chooser(tr("Open Image Files"), settings.imageDirectory(),
                                        ImageDataLoader::loadableFileExtensionsListWithFormat());
    if (paths.isEmpty())
        return;
    settings.setImageDirectory(QFileInfo(paths.first()).dir().path());
    for (const QString &path : paths)
        loadImageFile(path);
}

void ImportController::refuse(const QString &path, const QString &reason)
{
    QString description = path;
    if (!reason.isEmpty())
        description += QLatin1Char('\n') + reason;
    MessageDialog::showCaution(tr("The file could not be imported."), description);
}

void ImportController::loadImageFile(const QString &path)
{
    if (!project())
        return;
    const UserSetting &settings = *UserSetting::instance;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool isRaster = ImageDataLoader::LoadableRasterExtensions.contains(suffix);
    const bool throughEditor = settings.openEditorOnRasterImport() && isRaster;
    const bool isDrawing = suffix == u"svg" || suffix == u"dxf";

    // The file is read once, here, no further than the size it had when opened, and what is
    // checked is what is built: read again, it could have been replaced or have grown. A pipe,
    // a device or a file of /proc is refused at once, whichever road named it. A drawing is held
    // against the memory the machine has before anything of it is built, and a picture by what
    // its header says it decodes to: past it, the system would end the program somewhere in the
    // building.
    QString refused;
    std::optional<QByteArray> bytes;
    ContentMemory fileBytes;
    qint64 availableAtOpen = -1;
    ContentMemory::Check memory;
    try {
        memory = ContentMemory::checkAvailable([&] {
            // The file's own bytes are held against the memory before they are read; where
            // the memory is not known, they are read and whatever they ask is still held to
            // the importer's bounds.
            bytes = RegularFile::read(path, &refused, [&](qint64 size) {
                fileBytes.fileBytes = size;
                availableAtOpen = SystemMemory::availableBytes();
                return availableAtOpen < 0 || fileBytes.bytes() <= availableAtOpen;
            });
            if (bytes && isRaster)
                return ContentMemory::ofPicture(*bytes);
            if (!bytes || !isDrawing)
                return fileBytes;
            return suffix == u"svg" ? ContentMemory::ofDrawing(*bytes)
                                    : ContentMemory::ofDxf(*bytes);
        });
    } catch (const std::bad_alloc &) {
        refuse(path, ProjectFileController::notEnoughMemoryText());
        return;
    }
    if (!bytes && !refused.isEmpty()) {
        refuse(path, refused);
        return;
    }
    if (!memory.fits() || !bytes) {
        refuse(path, memory.fits() ? ContentMemory::refusal(QFileInfo(path).fileName(),
                                                            fileBytes.bytes(), availableAtOpen)
                                   : memory.refusal(QFileInfo(path).fileName()));
        return;
    }

    // A file can ask for more memory than there is: the reading ends, not the program, and what
    // it had made goes with it before anything of it reaches the document.
    ImageLoadResult result;
    QImage grey;
    QString refusal;
    bool outOfMemory = false;
    try {
        if (throughEditor) {
            const RasterPicture picture = RasterPicture::fromFileBytes(*bytes, path);
            if (picture.isNull())
                refusal = picture.refusal();
            else
                grey = RasterImageData::alphaToGrayscale(picture.image);
        } else {
            // A drawing's bytes go to the loader, which lets them go once its importer has read
            // them; a picture's are kept to say why it did not come in.
            result = ImageDataLoader::loadAndInstantiate(
                    path, isRaster ? *bytes : std::exchange(*bytes, QByteArray()),
                    settings.createImageLoadConfig());
            outOfMemory = result.outOfMemory;
            // The loader gives no reason; a picture is decoded again only to find it, and one
            // too large is told from its header alone.
            if (!outOfMemory && result.symbols.isEmpty() && isRaster)
                refusal = RasterPicture::fromFileBytes(*bytes, path).refusal();
        }
        if (m_readProbe && !outOfMemory && refusal.isEmpty())
            m_readProbe();
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
    }
    if (result.neededBytes > 0) {
        refuse(path, ContentMemory::refusal(QFileInfo(path).fileName(), result.neededBytes,
                                            result.availableBytes));
        return;
    }
    if (outOfMemory) {
        result = ImageLoadResult();
        grey = QImage();
        refuse(path, ProjectFileController::notEnoughMemoryText());
        return;
    }

    if (throughEditor) {
        if (grey.isNull()) {
            refuse(path, refusal);
            return;
        }
        importEdited(grey, QFileInfo(path).baseName(), RasterImageData::defaultScale, path);
        return;
    }
    bool added = false;
    if (!guarded([&] {
            added = m_projectController
                    && m_projectController->addImage(result, path,
                                                     settings.defaultParameterValue());
        })) {
        refuse(path, ProjectFileController::notEnoughMemoryText());
        return;
    }
    if (!added) {
        // A drawing that came to nothing says what it asked for and did not get, or that
        // nothing in it could be read.
        if (refusal.isEmpty() && !isRaster) {
            refusal = result.warnings.isEmpty()
                              ? tr("Nothing in it could be read as a drawing: the file is "
                                   "damaged, is no drawing, or draws nothing.")
                              : result.warnings.mid(0, MaxReasonLines).join(QLatin1Char('\n'));
        }
        refuse(path, refusal);
    }
}

bool ImportController::guarded(const std::function<void()> &addition)
{
    if (m_guard)
        return m_guard->run(addition);
    addition();
    return true;
}

void ImportController::onFilesDropedToGraphicsView(const QList<QUrl> &urls)
{
    if (urls.isEmpty() || !m_projectFiles)
        return;
    if (urls.size() == 1 && ProjectFileController::isProjectFile(urls.first().toString())) {
        // The project commands ask the save question and refuse a path that names nothing
        // before the open project is closed.
        m_projectFiles->loadProject(QDir::toNativeSeparators(urls.first().toLocalFile()));
        return;
    }
    loadImageFile(QDir::toNativeSeparators(urls.first().toLocalFile()));
}

void ImportController::importImageWithImageEditor(const QImage &image, const QString &name,
                                                  const QTransform &transform)
{
    importEdited(image, name, transform, name);
}

void ImportController::importEdited(const QImage &image, const QString &name,
                                    const QTransform &transform, const QString &source)
{
    if (!project())
        return;
    // The editor makes several pictures of the one it opens, and the item one more: held
    // against the memory there is before it opens, as a file is.
    const ContentMemory::Check memory = ContentMemory::checkAvailable(
            [&] { return ContentMemory::ofEditedPicture(image.width(), image.height()); });
    if (!memory.fits()) {
        refuse(source, memory.refusal(name));
        return;
    }
    int editType = -1;
    QImage edited;
    QPainterPath traced;
    if (!m_editor(image, &editType, &edited, &traced))
        return;

    const LaserParameterValue values = UserSetting::instance->defaultParameterValue();
    SymbolPtr symbol;
    GraphicNodePtr node;
    switch (editType) {
    case 0:
        symbol = SymbolPtr::create(new RasterImageData(edited), name);
        node = GraphicDataPtr::create(symbol, transform);
        break;
    case 1:
    case 2: {
        // A trace that found no outline makes no item: an item with nothing to engrave cannot
        // be kept in a project file, and the opening would leave it out.
        if (traced.isEmpty()) {
            MessageDialog::showCaution(nothingTracedText(), source);
            return;
        }
        // A traced outline carries the transform in its points; its placement is the identity.
        const QPainterPath path = transform.map(traced);
        ImageData *artwork = nullptr;
        if (editType == 1)
            artwork = new VectorStrokeImageData({path}, ImageEditDialog::vectorDrawCollor);
        else
            artwork = new VectorFillImageData({path}, ImageEditDialog::vectorDrawCollor);
        symbol = SymbolPtr::create(artwork, name);
        node = GraphicDataPtr::create(symbol, QTransform());
        break;
    }
    default:
        return;
    }
    symbol->laserParameter()->setValues(values);
    if (m_projectController && !guarded([&] {
            m_projectController->loadImage(QList<SymbolPtr>{symbol}, QList<GraphicNodePtr>{node});
        }))
        refuse(source, ProjectFileController::notEnoughMemoryText());
}

QString ImportController::nothingTracedText()
{
    return tr("Nothing was traced, so no item was made.");
}

void ImportController::editImageOfItem(Symbol *item)
{
    const auto *raster = item ? dynamic_cast<const RasterImageData *>(item->imageData()) : nullptr;
    if (!raster)
        return;
    importImageWithImageEditor(RasterImageData::alphaToGrayscale(raster->image()), item->name(),
                               RasterImageData::defaultScale);
}

void ImportController::onSymbolsDropedToGraphicsView(int index, const QPointF &viewPoint)
{
    Project *target = project();
    if (!target || !m_scene || !m_view || index < 0 || index >= target->symbols().size())
        return;
    const SymbolPtr symbol = target->symbols().at(index);
    const QPointF point = m_view->mapToScene(viewPoint.toPoint());
    if (!guarded([&] { m_scene->instantiateGraphicsItem(symbol, point); }))
        MessageDialog::showCaution(ProjectFileController::notEnoughMemoryText(), QString());
}
