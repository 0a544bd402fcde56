#include "dxf/utils.h"

#include <QDebug>
#include <QRectF>

#include <algorithm>
#include <cstring>

namespace dxf {

// Opaque colours, 0xAARRGGBB.
// clang-format off
const std::array<QRgb, 256> Colors::IndexOf = {
    0xFF000000, 0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFFFFFF,
    0xFF414141, 0xFF808080, 0xFFFF0000, 0xFFFFAAAA, 0xFFBD0000, 0xFFBD7E7E, 0xFF810000, 0xFF815656,
    0xFF680000, 0xFF684545, 0xFF4F0000, 0xFF4F3535, 0xFFFF3F00, 0xFFFFBFAA, 0xFFBD2E00, 0xFFBD8D7E,
    0xFF811F00, 0xFF816056, 0xFF681900, 0xFF684E45, 0xFF4F1300, 0xFF4F3B35, 0xFFFF7F00, 0xFFFFD4AA,
    0xFFBD5E00, 0xFFBD9D7E, 0xFF814000, 0xFF816B56, 0xFF683400, 0xFF685645, 0xFF4F2700, 0xFF4F4235,
    0xFFFFBF00, 0xFFFFEAAA, 0xFFBD8D00, 0xFFBDAD7E, 0xFF816000, 0xFF817656, 0xFF684E00, 0xFF685F45,
    0xFF4F3B00, 0xFF4F4935, 0xFFFFFF00, 0xFFFFFFAA, 0xFFBDBD00, 0xFFBDBD7E, 0xFF818100, 0xFF818156,
    0xFF686800, 0xFF686845, 0xFF4F4F00, 0xFF4F4F35, 0xFFBFFF00, 0xFFEAFFAA, 0xFF8DBD00, 0xFFADBD7E,
    0xFF608100, 0xFF768156, 0xFF4E6800, 0xFF5F6845, 0xFF3B4F00, 0xFF494F35, 0xFF7FFF00, 0xFFD4FFAA,
    0xFF5EBD00, 0xFF9DBD7E, 0xFF408100, 0xFF6B8156, 0xFF346800, 0xFF566845, 0xFF274F00, 0xFF424F35,
    0xFF3FFF00, 0xFFBFFFAA, 0xFF2EBD00, 0xFF8DBD7E, 0xFF1F8100, 0xFF608156, 0xFF196800, 0xFF4E6845,
    0xFF134F00, 0xFF3B4F35, 0xFF00FF00, 0xFFAAFFAA, 0xFF00BD00, 0xFF7EBD7E, 0xFF008100, 0xFF568156,
    0xFF006800, 0xFF456845, 0xFF004F00, 0xFF354F35, 0xFF00FF3F, 0xFFAAFFBF, 0xFF00BD2E, 0xFF7EBD8D,
    0xFF00811F, 0xFF568160, 0xFF006819, 0xFF45684E, 0xFF004F13, 0xFF354F3B, 0xFF00FF7F, 0xFFAAFFD4,
    0xFF00BD5E, 0xFF7EBD9D, 0xFF008140, 0xFF56816B, 0xFF006834, 0xFF456856, 0xFF004F27, 0xFF354F42,
    0xFF00FFBF, 0xFFAAFFEA, 0xFF00BD8D, 0xFF7EBDAD, 0xFF008160, 0xFF568176, 0xFF00684E, 0xFF45685F,
    0xFF004F3B, 0xFF354F49, 0xFF00FFFF, 0xFFAAFFFF, 0xFF00BDBD, 0xFF7EBDBD, 0xFF008181, 0xFF568181,
    0xFF006868, 0xFF456868, 0xFF004F4F, 0xFF354F4F, 0xFF00BFFF, 0xFFAAEAFF, 0xFF008DBD, 0xFF7EADBD,
    0xFF006081, 0xFF567681, 0xFF004E68, 0xFF455F68, 0xFF003B4F, 0xFF35494F, 0xFF007FFF, 0xFFAAD4FF,
    0xFF005EBD, 0xFF7E9DBD, 0xFF004081, 0xFF566B81, 0xFF003468, 0xFF455668, 0xFF00274F, 0xFF35424F,
    0xFF003FFF, 0xFFAABFFF, 0xFF002EBD, 0xFF7E8DBD, 0xFF001F81, 0xFF566081, 0xFF001968, 0xFF454E68,
    0xFF00134F, 0xFF353B4F, 0xFF0000FF, 0xFFAAAAFF, 0xFF0000BD, 0xFF7E7EBD, 0xFF000081, 0xFF565681,
    0xFF000068, 0xFF454568, 0xFF00004F, 0xFF35354F, 0xFF3F00FF, 0xFFBFAAFF, 0xFF2E00BD, 0xFF8D7EBD,
    0xFF1F0081, 0xFF605681, 0xFF190068, 0xFF4E4568, 0xFF13004F, 0xFF3B354F, 0xFF7F00FF, 0xFFD4AAFF,
    0xFF5E00BD, 0xFF9D7EBD, 0xFF400081, 0xFF6B5681, 0xFF340068, 0xFF564568, 0xFF27004F, 0xFF42354F,
    0xFFBF00FF, 0xFFEAAAFF, 0xFF8D00BD, 0xFFAD7EBD, 0xFF600081, 0xFF765681, 0xFF4E0068, 0xFF5F4568,
    0xFF3B004F, 0xFF49354F, 0xFFFF00FF, 0xFFFFAAFF, 0xFFBD00BD, 0xFFBD7EBD, 0xFF810081, 0xFF815681,
    0xFF680068, 0xFF684568, 0xFF4F004F, 0xFF4F354F, 0xFFFF00BF, 0xFFFFAAEA, 0xFFBD008D, 0xFFBD7EAD,
    0xFF810060, 0xFF815676, 0xFF68004E, 0xFF68455F, 0xFF4F003B, 0xFF4F3549, 0xFFFF007F, 0xFFFFAAD4,
    0xFFBD005E, 0xFFBD7E9D, 0xFF810040, 0xFF81566B, 0xFF680034, 0xFF684556, 0xFF4F0027, 0xFF4F3542,
    0xFFFF003F, 0xFFFFAABF, 0xFFBD002E, 0xFFBD7E8D, 0xFF81001F, 0xFF815660, 0xFF680019, 0xFF68454E,
    0xFF4F0013, 0xFF4F353B, 0xFF333333, 0xFF505050, 0xFF696969, 0xFF828282, 0xFFBEBEBE, 0xFFFFFFFF,
};
// clang-format on

namespace {

BoundsAndElement splineElement(const Entity *e, qsizetype maxBytes)
{
    const auto *s = static_cast<const Spline *>(e);
    if (s->controlPoints.isEmpty() && !s->fitPoints.isEmpty())
        return fitPointSpline(s);
    // Bézier segments cannot carry weights; a rational spline is sampled with them.
    if ((s->degree == 2 || s->degree == 3) && !isRational(s)) {
        try {
            return bezier(s);
        } catch (const QString &message) {
            qDebug() << "Error!!" << message;
        }
    }
    try {
        return polyline(e, maxBytes);
    } catch (const QString &message) {
        // A spline that cannot even be sampled is left out of the drawing.
        qDebug() << "Error!!" << message;
    }
    return {};
}

// A layer switched off keeps its colour as a negative number; what lies on it is hidden, like
// what lies on a frozen layer, and on a laser a hidden construction line must not be cut.
bool onHiddenLayer(const QMap<QString, Layer> &layers, const Entity *e)
{
    const auto layer = layers.constFind(e->layer);
    return layer != layers.cend() && (layer->colorNumber < 0 || layer->frozen());
}

// The longest text numberText gives for a finite number: sign, 309 digits, point, 7 decimals.
constexpr qsizetype MaxNumberText = 318;

// The ten lines before the items, each ended by a line feed.
QString headText(const QRectF &drawing)
{
    const QString viewBox
            = QStringLiteral("viewBox=\"%1 %2 %3 %4\"")
                      .arg(numberText(drawing.x()), numberText(-(drawing.y() + drawing.height())),
                           numberText(drawing.width()), numberText(drawing.height()));
    const QStringList lines{
            QStringLiteral("<?xml version=\"1.0\"?>"),
            QStringLiteral("<!-- Generator: TolvarDxfToSvg -->"),
            QStringLiteral("<svg"),
            QStringLiteral("xmlns=\"http://www.w3.org/2000/svg\""),
            QStringLiteral("xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\""),
            QStringLiteral("preserveAspectRatio=\"xMinYMin meet\" "),
            viewBox,
            QStringLiteral("width=\"100%\" height=\"100%\""),
            QStringLiteral(">"),
            QStringLiteral("<g stroke=\"#000000\" stroke-width=\"0.1%\" fill=\"none\" "
                           "transform=\"matrix(1,0,0,-1,0,0)\">"),
    };
    return lines.join(u'\n') + u'\n';
}

} // namespace

qsizetype svgBudget(qsizetype textSize)
{
    return std::clamp(8 * std::max<qsizetype>(textSize, 0), MinSvgBytes, MaxSvgBytes);
}

QByteArray toSVGUtf8(const DxfTree &tree, qsizetype sizeHint, qsizetype maxBytes, bool *complete)
{
    // The view box comes first but is known only after the last entity. The items are written
    // behind room for the longest head there can be and the head is put in front of them at
    // the end, so a large drawing's document is made in one buffer, not assembled from copies.
    const qsizetype headRoom = headText(QRectF()).size() + 4 * MaxNumberText;
    QByteArray out(headRoom, Qt::Uninitialized);
    // Growing a large buffer step by step can copy it several times over; room that is
    // reserved but never written costs no memory.
    out.reserve(headRoom + std::clamp<qsizetype>(sizeHint, 0, std::max<qsizetype>(maxBytes, 0)));
    QRectF drawing;
    bool firstItem = true;
    bool bounded = false;
    const bool expandedWhole = forEachDenormalized(tree, [&](EntityPtr e) {
        if (onHiddenLayer(tree.layers, e.get()))
            return true;
        const QColor color = getRGBForEntity(tree.layers, e.get());
        const qsizetype room = maxBytes - (out.size() - headRoom);
        BoundsAndElement drawn;
        try {
            drawn = entityToBoundsAndElement(e.get(), std::max<qsizetype>(room, 0));
        } catch (const OutputLimitReached &) {
            bounded = true;
            return false;
        }
        if (drawn.element.isEmpty())
            return true;
        const QByteArray item = (QStringLiteral("<g stroke=\"") + rgbToColorAttribute(color)
                                 + QStringLiteral("\">") + drawn.element + QStringLiteral("</g>"))
                                        .toUtf8();
        if (item.size() + 1 > room) {
            bounded = true;
            return false;
        }
        if (drawn.box.width != 0 || drawn.box.height != 0)
            drawing = drawing | QRectF(drawn.box.x, drawn.box.y, drawn.box.width, drawn.box.height);
        // Appending to a buffer once reserved grows it only by what is appended, copying the
        // whole document each time; it grows by doubling instead.
        const qsizetype needed = out.size() + item.size() + 1;
        if (needed > out.capacity())
            out.reserve(std::max(needed, 2 * out.capacity()));
        if (!firstItem)
            out += '\n';
        firstItem = false;
        out += item;
        return true;
    });
    if (bounded) {
        qWarning() << "SVG output stopped at" << maxBytes
                   << "bytes; the rest of the drawing is left out";
    }
    if (complete)
        *complete = expandedWhole && !bounded;

    const QByteArray head = headText(drawing).toUtf8();
    const qsizetype itemsSize = out.size() - headRoom;
    if (head.size() <= headRoom) {
        char *data = out.data();
        std::memmove(data + head.size(), data + headRoom, size_t(itemsSize));
        std::memcpy(data, head.constData(), size_t(head.size()));
        out.truncate(head.size() + itemsSize);
    } else {
        out.replace(0, headRoom, head);
    }
    out += "\n</g>\n</svg>";
    return out;
}

QString toSVG(const DxfTree &tree)
{
    return QString::fromUtf8(toSVGUtf8(tree));
}

BoundsAndElement entityToBoundsAndElement(const Entity *e, qsizetype maxBytes)
{
    switch (e->entityType()) {
    case EntityType::Arc:
        return arc(e);
    case EntityType::Circle:
        return circle(e);
    case EntityType::Ellipse:
        return ellipse(e);
    case EntityType::Spline:
        return splineElement(e, maxBytes);
    case EntityType::Line:
    case EntityType::LWPolyline:
    case EntityType::Polyline:
        return polyline(e, maxBytes);
    default:
        return {};
    }
}

QColor getRGBForEntity(const QMap<QString, Layer> &layers, const Entity *e)
{
    int n = e->colorNumber;
    if (n == 256 || n == 267) {
        const auto layer = layers.constFind(e->layer);
        if (layer != layers.cend())
            n = layer->colorNumber;
    }
    if (n >= 0 && n <= 255)
        return QColor::fromRgb(Colors::IndexOf[n]);
    qWarning() << "Color index" << n << "invalid, defaulting to black";
    return QColor(Qt::black);
}

QString rgbToColorAttribute(const QColor &color)
{
    if (color == QColor(Qt::white))
        return QStringLiteral("rgb(0, 0, 0)");
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

QMap<QString, EntityList> groupEntitiesByLayer(const EntityList &list)
{
    QMap<QString, EntityList> groups;
    for (const EntityPtr &e : list)
        groups[e->layer].append(e);
    return groups;
}

} // namespace dxf
