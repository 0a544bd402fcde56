// Writing a document as a project file: the root element with its metadata, one "symbol" per
// item inside "defs", and the placement tree as "use" and "g" elements.
//
// The file is streamed: each element is written as it is reached, so that saving costs the
// text of one element at a time instead of a tree of the whole document beside it. The DOM
// forms (toDocument, toElement, toSvgElement) are read back from that same text.

#include "graphicdata.h"
#include "graphicgroup.h"
#include "graphicnode.h"
#include "imagedata.h"
#include "laserparameter.h"
#include "project.h"
#include "rasterimagedata.h"
#include "symbol.h"
#include "textimagedata.h"
#include "vectorimagedata.h"
#include "xmltext_p.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

namespace {

// The reason in words a user can act on; the system's own text for anything else. Only
// meaningful right after the failed call, before anything else touches errno.
QString writeFailure(int error, const QString &fallback)
{
#ifdef Q_OS_UNIX
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Project::tr("the disk is full");
    case EACCES:
    case EPERM:
        return Project::tr("you have no permission to write there");
    case EROFS:
        return Project::tr("the disk is read-only");
    case EFBIG:
        return Project::tr("the file would be larger than the system allows");
    default:
        break;
    }
#else
    Q_UNUSED(error)
#endif
    return fallback;
}

// Gathers the writer's many small pieces and hands them to the file in large blocks. The file
// is unbuffered, so that a failing write still has its errno; a system call for every
// attribute would cost more than the rest of the save.
class BlockOutput : public QIODevice
{
public:
    explicit BlockOutput(QFileDevice *file)
        : m_file(file)
    {
        m_block.reserve(BlockSize + BlockSize / 4);
        open(QIODevice::WriteOnly);
    }

    // Writes what is still gathered; false once any write has failed.
    bool finish() { return writeBlock(); }
    // errno of the failed write; 0 while nothing failed.
    int error() const { return m_error; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failed)
            return -1;
        m_block.append(data, size);
        if (m_block.size() >= BlockSize && !writeBlock())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype BlockSize = 256 * 1024;

    bool writeBlock()
    {
        if (m_failed)
            return false;
        if (m_block.isEmpty())
            return true;
        errno = 0;
        if (m_file->write(m_block) != m_block.size()) {
            m_error = errno;
            m_failed = true;
            return false;
        }
        m_block.truncate(0);
        return true;
    }

    QFileDevice *m_file;
    QByteArray m_block;
    int m_error = 0;
    bool m_failed = false;
};

// Text made only of blanks of any kind (the no-break and the ideographic space among them),
// which XML readers, the document's own included, take for layout and drop.
bool isSpacing(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// Path data and transforms: six significant digits, the %.6g form (negative zero included),
// whatever the locale.
void appendShortReal(QByteArray &text, double value)
{
    char digits[32];
    const auto end
            = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6)
                      .ptr;
    text.append(digits, end - digits);
}

// Every other real: the shortest text that reads back as the same double.
QString real(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString imageDataTypeText(int type)
{
    switch (type) {
    case ImageData::Raster:
        return QStringLiteral("raster");
    case ImageData::VectorFill:
        return QStringLiteral("vectorFill");
    case ImageData::VectorStroke:
        return QStringLiteral("vectorStroke");
    case ImageData::Text:
        return QStringLiteral("text");
    }
    return {};
}

QString pathData(const QPainterPath &path)
{
    QByteArray data;
    data.reserve(path.elementCount() * 16);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            data += 'M';
            break;
        case QPainterPath::LineToElement:
            data += 'L';
            break;
        case QPainterPath::CurveToElement:
            data += 'C';
            break;
        case QPainterPath::CurveToDataElement:
            data += ',';
            break;
        }
        appendShortReal(data, e.x);
        data += ',';
        appendShortReal(data, e.y);
    }
    return QString::fromLatin1(data);
}

QString alignmentText(Qt::Alignment alignment)
{
    const int flags = int(alignment);
    if (flags & Qt::AlignLeft)
        return QStringLiteral("left");
    if ((flags & int(Qt::AlignCenter)) == int(Qt::AlignCenter))
        return QStringLiteral("center");
    if (flags & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("Unknown");
}

// One blank per level, one element per line, text inline, as the file has always been laid
// out. The declaration is written as the file has always had it, in lower case.
void startFile(QXmlStreamWriter &writer)
{
    writer.writeProcessingInstruction(QStringLiteral("xml"),
                                      QStringLiteral("version=\"1.0\" encoding=\"utf-8\""));
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
}

// An element of a DOM document, read back from what write() streams.
template<typename Write>
QDomElement domElement(QDomDocument &document, Write write)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter writer(&buffer);
        write(writer);
    }
    QDomDocument part;
    if (bytes.isEmpty() || !part.setContent(bytes))
        return {};
    return document.importNode(part.documentElement(), true).toElement();
}

} // namespace

QString transformToSvgString(const QTransform &transform)
{
    if (transform.type() == QTransform::TxNone)
        return {};
    QByteArray text("matrix(");
    const double entries[] = {transform.m11(), transform.m12(), transform.m21(),
                              transform.m22(), transform.dx(),  transform.dy()};
    for (const double entry : entries) {
        appendShortReal(text, entry);
        text += ',';
    }
    text.back() = ')';
    return QString::fromLatin1(text);
}

QDomElement GraphicNode::toSvgElement(QDomDocument &document) const
{
    return domElement(document, [this](QXmlStreamWriter &writer) { writeSvgElement(writer); });
}

void GraphicNode::writeSvgElement(QXmlStreamWriter &writer) const
{
    Q_UNUSED(writer)
}

void GraphicData::writeSvgElement(QXmlStreamWriter &writer) const
{
    writer.writeEmptyElement(QStringLiteral("use"));
    writer.writeAttribute(QStringLiteral("transform"), transformToSvgString(sceneTransform()));
    writer.writeAttribute(QStringLiteral("rotatedAngle"), real(rotatedAngle()));
    writer.writeAttribute(QStringLiteral("xlink:href"),
                          QLatin1Char('#') + (m_symbol ? xmlText(m_symbol->id()) : QString()));
    const ImageData *artwork = m_symbol ? m_symbol->imageData() : nullptr;
    if (artwork && artwork->type() == ImageData::Text) {
        const QRectF rect = sceneBoundingRect();
        writer.writeAttribute(QStringLiteral("data-rect-x"), real(rect.x()));
        writer.writeAttribute(QStringLiteral("data-rect-y"), real(rect.y()));
        writer.writeAttribute(QStringLiteral("data-rect-width"), real(rect.width()));
        writer.writeAttribute(QStringLiteral("data-rect-height"), real(rect.height()));
    }
}

void GraphicGroup::writeSvgElement(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("g"));
    writer.writeAttribute(QStringLiteral("rotatedAngle"), real(rotatedAngle()));
    for (const GraphicNodePtr &child : m_children)
        child->writeSvgElement(writer);
    writer.writeEndElement();
}

QDomElement ImageData::toElement(QDomDocument document) const
{
    return domElement(document, [this](QXmlStreamWriter &writer) { writeElement(writer); });
}

void ImageData::writeElement(QXmlStreamWriter &writer) const
{
    Q_UNUSED(writer)
}

void RasterImageData::writeElement(QXmlStreamWriter &writer) const
{
    const int width = m_image.width();
    const int height = m_image.height();
    // Only the data URL outlives this block: a large picture's copies are gone before the
    // writer makes its own of the text.
    QString href;
    {
        // The grey picture is made straight in 8 bits (grey = 255 - darkness), so no colour
        // conversion can shift a level; BMP stores it with a grey palette, one byte per pixel.
        const QImage source = m_image.format() == QImage::Format_ARGB32
                                      ? m_image
                                      : m_image.convertToFormat(QImage::Format_ARGB32);
        QImage grey(width, height, QImage::Format_Indexed8);
        QList<QRgb> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = qRgb(i, i, i);
        grey.setColorTable(palette);
        for (int y = 0; y < height; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            uchar *out = grey.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = uchar(255 - qAlpha(in[x]));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter imageWriter(&buffer, "BMP");
        imageWriter.write(grey);
        href = QLatin1String("data:image/bmp;base64,") + QLatin1String(bytes.toBase64());
    }
    writer.writeStartElement(QStringLiteral("g"));
    writer.writeEmptyElement(QStringLiteral("image"));
    writer.writeAttribute(QStringLiteral("width"), QString::number(width));
    writer.writeAttribute(QStringLiteral("height"), QString::number(height));
    writer.writeAttribute(QStringLiteral("xlink:href"), href);
    writer.writeEndElement();
}

void VectorImageData::writeElement(QXmlStreamWriter &writer) const
{
    const QString color = m_color.name();
    writer.writeStartElement(QStringLiteral("g"));
    for (const QPainterPath &path : m_painterPaths) {
        writer.writeEmptyElement(QStringLiteral("path"));
        if (m_style == StrokeStyle) {
            writer.writeAttribute(QStringLiteral("stroke"), color);
            writer.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
        } else if (m_style == FillStyle) {
            writer.writeAttribute(QStringLiteral("stroke"), QStringLiteral("none"));
            writer.writeAttribute(QStringLiteral("fill"), color);
            writer.writeAttribute(QStringLiteral("fill-rule"), path.fillRule() == Qt::WindingFill
                                                                       ? QStringLiteral("nonzero")
                                                                       : QStringLiteral("evenodd"));
        }
        writer.writeAttribute(QStringLiteral("d"), pathData(path));
    }
    writer.writeEndElement();
}

void TextImageData::writeElement(QXmlStreamWriter &writer) const
{
    const QFont font = m_textLayout.font;
    writer.writeStartElement(QStringLiteral("g"));
    writer.writeStartElement(QStringLiteral("text"));
    writer.writeAttribute(QStringLiteral("font-family"), xmlText(font.family()));
    writer.writeAttribute(QStringLiteral("font-size"), QString::number(font.pixelSize()));
    writer.writeAttribute(QStringLiteral("font-style"), xmlText(font.styleName()));
    if (m_processType == ProcessType::Fill || m_processType == ProcessType::FillAndStroke)
        writer.writeAttribute(QStringLiteral("fill"), m_brush.color().name());
    if (m_processType == ProcessType::Stroke || m_processType == ProcessType::FillAndStroke)
        writer.writeAttribute(QStringLiteral("stroke"), m_pen.color().name());
    writer.writeAttribute(QStringLiteral("line-height"), real(m_textLayout.lineHeight));
    writer.writeAttribute(QStringLiteral("text-align"), alignmentText(m_textLayout.alignment));
    writer.writeAttribute(QStringLiteral("font-weight"), xmlText(font.styleName()));
    // Empty lines are written, and marked as written, only where they are: a text without them
    // is written as files of earlier versions hold it, and a reader of those versions still
    // reads the empty lines after the first text.
    QList<PositionedText> lines = layoutEveryLine();
    const bool emptyLines = lines.size() > 1
                            && std::any_of(lines.cbegin(), lines.cend(),
                                           [](const auto &line) { return line.text.isEmpty(); });
    if (emptyLines)
        writer.writeAttribute(EmptyLinesAttribute, boolText(true));
    else
        lines = layoutText();
    for (const PositionedText &line : std::as_const(lines)) {
        writer.writeStartElement(QStringLiteral("tspan"));
        writer.writeAttribute(QStringLiteral("x"), real(line.position.x()));
        writer.writeAttribute(QStringLiteral("y"), real(line.position.y()));
        // Readers drop text made only of blanks, unless it stands in a CDATA section.
        const QString text = xmlText(line.text);
        if (!text.isEmpty() && isSpacing(text))
            writer.writeCDATA(text);
        else
            writer.writeCharacters(text);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
}

QDomElement Symbol::toElement(QDomDocument document) const
{
    return domElement(document, [this](QXmlStreamWriter &writer) { writeElement(writer); });
}

void Symbol::writeElement(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("symbol"));
    writer.writeAttribute(QStringLiteral("id"), xmlText(m_id));
    writer.writeAttribute(QStringLiteral("name"), xmlText(m_name));
    if (const LaserParameter *settings = m_laserParameter.get()) {
        writer.writeAttribute(QStringLiteral("laserPower"), QString::number(settings->power()));
        writer.writeAttribute(QStringLiteral("headSpeed"), QString::number(settings->speed()));
        writer.writeAttribute(QStringLiteral("times"), QString::number(settings->times()));
        writer.writeAttribute(QStringLiteral("rasterDpi"), QString::number(settings->dpi()));
        writer.writeAttribute(QStringLiteral("hatch"), settings->hatch().toString());
        writer.writeAttribute(QStringLiteral("blower"), settings->blow().toString());
        writer.writeAttribute(QStringLiteral("enable"), boolText(settings->enable()));
    }
    writer.writeAttribute(QStringLiteral("overflow"), QStringLiteral("visible"));
    if (m_imageData) {
        const QString type = imageDataTypeText(m_imageData->type());
        if (!type.isEmpty())
            writer.writeAttribute(QStringLiteral("imagedata-type"), type);
        m_imageData->writeElement(writer);
    }
    writer.writeEndElement();
}

void Project::writeFile(QXmlStreamWriter &writer, const QString &name) const
{
    startFile(writer);
    writer.writeStartElement(QStringLiteral("project"));
    writer.writeAttribute(QStringLiteral("name"), xmlText(name));
    writer.writeAttribute(QStringLiteral("created"), m_createdTime.toString(DateTimeFormat));
    writer.writeAttribute(QStringLiteral("updated"),
                          QDateTime::currentDateTime().toString(DateTimeFormat));
    writer.writeAttribute(QStringLiteral("version"), CurrentVersion.toString());

    writer.writeEmptyElement(QStringLiteral("machine"));
    writer.writeAttribute(QStringLiteral("type"), xmlText(m_metaData.machineType));
    writer.writeAttribute(QStringLiteral("laser"), xmlText(m_metaData.laser));
    writer.writeStartElement(QStringLiteral("settings"));
    writer.writeEmptyElement(QStringLiteral("workarea"));
    writer.writeAttribute(QStringLiteral("width"), QString::number(m_metaData.workAreaWidth));
    writer.writeAttribute(QStringLiteral("height"), QString::number(m_metaData.workAreaHeight));
    writer.writeEmptyElement(QStringLiteral("driverPower"));
    writer.writeAttribute(QStringLiteral("x"), QString::number(m_metaData.driverPowerX));
    writer.writeAttribute(QStringLiteral("y"), QString::number(m_metaData.driverPowerY));
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("svg"));
    writer.writeAttribute(QStringLiteral("version"), real(1.2));
    writer.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
    writer.writeAttribute(QStringLiteral("xmlns:xlink"),
                          QStringLiteral("http://www.w3.org/1999/xlink"));
    writer.writeAttribute(QStringLiteral("x"), QStringLiteral("0px"));
    writer.writeAttribute(QStringLiteral("y"), QStringLiteral("0px"));
    writer.writeAttribute(QStringLiteral("viewBox"),
                          QStringLiteral("0 0 %1 %2")
                                  .arg(std::max(m_metaData.workAreaWidth, 300))
                                  .arg(std::max(m_metaData.workAreaHeight, 230)));
    writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));

    writer.writeStartElement(QStringLiteral("defs"));
    for (const SymbolPtr &symbol : m_symbols) {
        if (symbol)
            symbol->writeElement(writer);
        // Once the disk has refused a write, the rest would only be thrown away.
        if (writer.hasError())
            return;
    }
    writer.writeEndElement();

    if (m_rootGroup) {
        for (const GraphicNodePtr &child : m_rootGroup->children()) {
            child->writeSvgElement(writer);
            if (writer.hasError())
                return;
        }
    }
    writer.writeEndDocument();
}

QDomDocument Project::toDocument() const
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter writer(&buffer);
        writeFile(writer, m_name);
    }
    QDomDocument document;
    document.setContent(bytes);
    return document;
}

bool Project::save(const QString &path, QString *errorString)
{
    const auto fail = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return false;
    };
    if (path.isEmpty())
        return fail(tr("No file name was given."));

    // The old file is replaced only by commit(), once the whole new text is on disk.
    QSaveFile file(path);
    const auto cannotWrite = [&](int error) {
        return tr("Cannot write %1: %2").arg(path, writeFailure(error, file.errorString()));
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        const int error = errno;
        return fail(cannotWrite(error));
    }
    {
        BlockOutput output(&file);
        QXmlStreamWriter writer(&output);
        // The file carries the name the document takes from it.
        writeFile(writer, QFileInfo(path).baseName());
        if (!output.finish() || writer.hasError()) {
            const QString reason = cannotWrite(output.error());
            file.cancelWriting();
            return fail(reason);
        }
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        return fail(cannotWrite(error));
    }

    m_path = path;
    m_name = QFileInfo(path).baseName();
    if (errorString)
        errorString->clear();
    return true;
}
