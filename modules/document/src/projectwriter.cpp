// Writing a document as a project file: the root element with its metadata, one "symbol" per
// item inside "defs", and the placement tree as "use" and "g" elements.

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

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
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

// Path data and transforms: six significant digits, the %.6g form.
QString shortReal(double value)
{
    // Qt drops the sign of a negative zero, which the %.6g form keeps.
    if (value == 0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', 6);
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
    QString data;
    data.reserve(path.elementCount() * 16);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            data += QLatin1Char('M');
            break;
        case QPainterPath::LineToElement:
            data += QLatin1Char('L');
            break;
        case QPainterPath::CurveToElement:
            data += QLatin1Char('C');
            break;
        case QPainterPath::CurveToDataElement:
            data += QLatin1Char(',');
            break;
        }
        data += shortReal(e.x);
        data += QLatin1Char(',');
        data += shortReal(e.y);
    }
    return data;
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

} // namespace

QString transformToSvgString(const QTransform &transform)
{
    if (transform.type() == QTransform::TxNone)
        return {};
    return QStringLiteral("matrix(%1,%2,%3,%4,%5,%6)")
            .arg(shortReal(transform.m11()), shortReal(transform.m12()), shortReal(transform.m21()),
                 shortReal(transform.m22()), shortReal(transform.dx()), shortReal(transform.dy()));
}

QDomElement GraphicNode::toSvgElement(QDomDocument &document) const
{
    Q_UNUSED(document)
    return {};
}

QDomElement GraphicData::toSvgElement(QDomDocument &document) const
{
    QDomElement use = document.createElement(QStringLiteral("use"));
    use.setAttribute(QStringLiteral("transform"), transformToSvgString(sceneTransform()));
    use.setAttribute(QStringLiteral("rotatedAngle"), real(rotatedAngle()));
    use.setAttribute(QStringLiteral("xlink:href"),
                     QStringLiteral("#%1").arg(m_symbol ? m_symbol->id() : QString()));
    const ImageData *artwork = m_symbol ? m_symbol->imageData() : nullptr;
    if (artwork && artwork->type() == ImageData::Text) {
        const QRectF rect = sceneBoundingRect();
        use.setAttribute(QStringLiteral("data-rect-x"), real(rect.x()));
        use.setAttribute(QStringLiteral("data-rect-y"), real(rect.y()));
        use.setAttribute(QStringLiteral("data-rect-width"), real(rect.width()));
        use.setAttribute(QStringLiteral("data-rect-height"), real(rect.height()));
    }
    return use;
}

QDomElement GraphicGroup::toSvgElement(QDomDocument &document) const
{
    QDomElement g = document.createElement(QStringLiteral("g"));
    g.setAttribute(QStringLiteral("rotatedAngle"), real(rotatedAngle()));
    for (const GraphicNodePtr &child : m_children) {
        const QDomElement element = child->toSvgElement(document);
        if (!element.isNull())
            g.appendChild(element);
    }
    return g;
}

QDomElement RasterImageData::toElement(QDomDocument document) const
{
    // The grey picture is made straight in 8 bits (grey = 255 - darkness), so no colour
    // conversion can shift a level; BMP stores it with a grey palette, one byte per pixel.
    const QImage source = m_image.format() == QImage::Format_ARGB32
                                  ? m_image
                                  : m_image.convertToFormat(QImage::Format_ARGB32);
    const int width = source.width();
    const int height = source.height();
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
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "BMP");
        writer.write(grey);
    }
    QDomElement g = document.createElement(QStringLiteral("g"));
    QDomElement image = document.createElement(QStringLiteral("image"));
    image.setAttribute(QStringLiteral("width"), width);
    image.setAttribute(QStringLiteral("height"), height);
    image.setAttribute(QStringLiteral("xlink:href"),
                       QStringLiteral("data:image/bmp;base64,")
                               + QString::fromLatin1(bytes.toBase64()));
    g.appendChild(image);
    return g;
}

QDomElement VectorImageData::toElement(QDomDocument document) const
{
    QDomElement g = document.createElement(QStringLiteral("g"));
    for (const QPainterPath &path : m_painterPaths) {
        QDomElement element = document.createElement(QStringLiteral("path"));
        if (m_style == StrokeStyle) {
            element.setAttribute(QStringLiteral("stroke"), m_color.name());
            element.setAttribute(QStringLiteral("fill"), QStringLiteral("none"));
        } else if (m_style == FillStyle) {
            element.setAttribute(QStringLiteral("stroke"), QStringLiteral("none"));
            element.setAttribute(QStringLiteral("fill"), m_color.name());
            element.setAttribute(QStringLiteral("fill-rule"), path.fillRule() == Qt::WindingFill
                                                                      ? QStringLiteral("nonzero")
                                                                      : QStringLiteral("evenodd"));
        }
        element.setAttribute(QStringLiteral("d"), pathData(path));
        g.appendChild(element);
    }
    return g;
}

QDomElement TextImageData::toElement(QDomDocument document) const
{
    QDomElement g = document.createElement(QStringLiteral("g"));
    QDomElement text = document.createElement(QStringLiteral("text"));
    const QFont font = m_textLayout.font;
    const double lineHeight = m_textLayout.lineHeight;
    const Qt::Alignment alignment = m_textLayout.alignment;

    for (const PositionedText &line : layoutText()) {
        QDomElement tspan = document.createElement(QStringLiteral("tspan"));
        tspan.setAttribute(QStringLiteral("x"), real(line.position.x()));
        tspan.setAttribute(QStringLiteral("y"), real(line.position.y()));
        tspan.appendChild(document.createTextNode(line.text));
        text.appendChild(tspan);
    }
    g.appendChild(text);

    text.setAttribute(QStringLiteral("font-family"), font.family());
    text.setAttribute(QStringLiteral("font-size"), font.pixelSize());
    text.setAttribute(QStringLiteral("font-style"), font.styleName());
    if (m_processType == ProcessType::Fill || m_processType == ProcessType::FillAndStroke)
        text.setAttribute(QStringLiteral("fill"), m_brush.color().name());
    if (m_processType == ProcessType::Stroke || m_processType == ProcessType::FillAndStroke)
        text.setAttribute(QStringLiteral("stroke"), m_pen.color().name());
    text.setAttribute(QStringLiteral("line-height"), real(lineHeight));
    text.setAttribute(QStringLiteral("text-align"), alignmentText(alignment));
    text.setAttribute(QStringLiteral("font-weight"), font.styleName());
    return g;
}

QDomElement Symbol::toElement(QDomDocument document) const
{
    QDomElement element = document.createElement(QStringLiteral("symbol"));
    element.setAttribute(QStringLiteral("id"), m_id);
    element.setAttribute(QStringLiteral("name"), m_name);
    if (const LaserParameter *settings = m_laserParameter.get()) {
        element.setAttribute(QStringLiteral("laserPower"), settings->power());
        element.setAttribute(QStringLiteral("headSpeed"), settings->speed());
        element.setAttribute(QStringLiteral("times"), settings->times());
        element.setAttribute(QStringLiteral("rasterDpi"), settings->dpi());
        element.setAttribute(QStringLiteral("hatch"), settings->hatch().toString());
        element.setAttribute(QStringLiteral("blower"), settings->blow().toString());
        element.setAttribute(QStringLiteral("enable"), boolText(settings->enable()));
    }
    element.setAttribute(QStringLiteral("overflow"), QStringLiteral("visible"));
    if (!m_imageData)
        return element;
    const QString type = imageDataTypeText(m_imageData->type());
    if (!type.isEmpty())
        element.setAttribute(QStringLiteral("imagedata-type"), type);
    const QDomElement artwork = m_imageData->toElement(document);
    if (!artwork.isNull())
        element.appendChild(artwork);
    return element;
}

QDomDocument Project::toDocument() const
{
    QDomDocument document;
    QDomElement project = document.createElement(QStringLiteral("project"));
    project.setAttribute(QStringLiteral("name"), m_name);
    project.setAttribute(QStringLiteral("created"), m_createdTime.toString(DateTimeFormat));
    project.setAttribute(QStringLiteral("updated"),
                         QDateTime::currentDateTime().toString(DateTimeFormat));
    project.setAttribute(QStringLiteral("version"), CurrentVersion.toString());
    document.appendChild(project);
    document.insertBefore(
            document.createProcessingInstruction(
                    QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")),
            document.firstChild());

    QDomElement machine = document.createElement(QStringLiteral("machine"));
    machine.setAttribute(QStringLiteral("type"), m_metaData.machineType);
    machine.setAttribute(QStringLiteral("laser"), m_metaData.laser);
    project.appendChild(machine);
    QDomElement settings = document.createElement(QStringLiteral("settings"));
    project.appendChild(settings);
    QDomElement workArea = document.createElement(QStringLiteral("workarea"));
    workArea.setAttribute(QStringLiteral("width"), m_metaData.workAreaWidth);
    workArea.setAttribute(QStringLiteral("height"), m_metaData.workAreaHeight);
    settings.appendChild(workArea);
    QDomElement driverPower = document.createElement(QStringLiteral("driverPower"));
    driverPower.setAttribute(QStringLiteral("x"), m_metaData.driverPowerX);
    driverPower.setAttribute(QStringLiteral("y"), m_metaData.driverPowerY);
    settings.appendChild(driverPower);

    QDomElement svg = document.createElement(QStringLiteral("svg"));
    svg.setAttribute(QStringLiteral("version"), real(1.2));
    svg.setAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
    svg.setAttribute(QStringLiteral("xmlns:xlink"), QStringLiteral("http://www.w3.org/1999/xlink"));
    svg.setAttribute(QStringLiteral("x"), QStringLiteral("0px"));
    svg.setAttribute(QStringLiteral("y"), QStringLiteral("0px"));
    svg.setAttribute(QStringLiteral("viewBox"),
                     QStringLiteral("0 0 %1 %2")
                             .arg(std::max(m_metaData.workAreaWidth, 300))
                             .arg(std::max(m_metaData.workAreaHeight, 230)));
    svg.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    project.appendChild(svg);

    QDomElement defs = document.createElement(QStringLiteral("defs"));
    for (const SymbolPtr &symbol : m_symbols) {
        if (symbol)
            defs.appendChild(symbol->toElement(document));
    }
    svg.appendChild(defs);

    if (m_rootGroup) {
        for (const GraphicNodePtr &child : m_rootGroup->children()) {
            const QDomElement element = child->toSvgElement(document);
            if (!element.isNull())
                svg.appendChild(element);
        }
    }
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

    // The old file is replaced only by commit(), once the whole new text is on disk. Unbuffered,
    // so that a failing write reaches the disk while its errno still says why.
    QSaveFile file(path);
    const auto cannotWrite = [&](int error) {
        return tr("Cannot write %1: %2").arg(path, writeFailure(error, file.errorString()));
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        const int error = errno;
        return fail(cannotWrite(error));
    }
    // The file carries the name the document takes from it.
    const QString oldName = m_name;
    m_name = QFileInfo(path).baseName();
    const QByteArray bytes = toDocument().toByteArray(1);
    m_name = oldName;
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const QString reason = cannotWrite(errno);
        file.cancelWriting();
        return fail(reason);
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
