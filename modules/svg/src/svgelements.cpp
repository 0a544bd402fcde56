// The handlers that turn drawable elements into outlines and pictures, and the filing of
// outlines into colour path groups.

#include "svgparser.h"

#include "rasterpicture.h"

#include "svgparser_p.h"
#include "svgpathparser.h"
#include "svgtree_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Handler = void (SvgParser::*)(const SvgTree::Node &, const SvgProperties &);

// Passes a view to the readers that take text, without a copy.
QString raw(QStringView view)
{
    // The string borrows the view's memory, so it must not outlive the text behind the view.
    // parsePointsString() splits it at once and readPathData() parses it before returning.
    return QString::fromRawData(view.data(), view.size());
}

// What QTransform::map() does to a path, done on the path itself: map() copies every element
// before it maps them, and for long outlines that copy costs as much as the mapping. The
// arithmetic is map()'s for each kind of transform, so the points come out the same.
void mapInPlace(QPainterPath &path, const QTransform &transform)
{
    const QTransform::TransformationType type = transform.type();
    const int count = path.elementCount();
    if (type == QTransform::TxNone || count == 0)
        return;
    if (type == QTransform::TxTranslate) {
        path.translate(transform.dx(), transform.dy());
        return;
    }
    // Qt numbers the transform kinds in rising order: none, translate, scale, rotate, shear,
    // project. A projection divides a point by a factor that depends on the point itself, so the
    // sums below would be wrong for it and map() builds a new path.
    if (type >= QTransform::TxProject) {
        path = transform.map(path);
        return;
    }
    const double m11 = transform.m11();
    const double m12 = transform.m12();
    const double m21 = transform.m21();
    const double m22 = transform.m22();
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (type == QTransform::TxScale) {
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            path.setElementPositionAt(i, m11 * e.x + dx, m22 * e.y + dy);
        }
        return;
    }
    // Rotation and shear mix both coordinates. A quarter turn has m11 = 0, m12 = 1, m21 = -1, m22
    // = 0, which takes (10, 0) to (0, 10).
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        path.setElementPositionAt(i, m11 * e.x + m21 * e.y + dx, m12 * e.x + m22 * e.y + dy);
    }
}

} // namespace

void SvgParser::processSpecificElement(const Node &element, const SvgProperties &state)
{
    // The keys are views of string literals, which live as long as the program, so the static
    // table can hold them. Names that are absent, such as "g" or "svg", draw nothing themselves;
    // parseElement() has already walked their children by the time it calls this.
    static const QHash<QStringView, Handler> processors = {
            {u"line", &SvgParser::parseLine},         {u"rect", &SvgParser::parseRect},
            {u"ellipse", &SvgParser::parseEllipse},   {u"circle", &SvgParser::parseCircle},
            {u"path", &SvgParser::parsePath},         {u"polygon", &SvgParser::parsePolygon},
            {u"polyline", &SvgParser::parsePolyline}, {u"text", &SvgParser::parseText},
            {u"image", &SvgParser::parseImage},
    };
    const auto it = processors.constFind(element.name);
    if (it != processors.cend())
        (this->*it.value())(element, state);
}

// Maps the caller's path in place, so afterwards it holds transformed coordinates. Stroke and fill
// are filed and charged separately: a plain rectangle of 5 path elements that has both costs 10
// segments.
void SvgParser::addPainterPath(QPainterPath &path, const SvgProperties &state)
{
    if (m_stopped)
        return;
    mapInPlace(path, state.transform());
    const QPainterPath &mapped = path;
    const QColor transparent(Qt::transparent);
    const QPen pen = state.pen();
    // No stroke is meant by exactly Qt::transparent, black with alpha 0; the brush below is tested
    // the same way.
    if (pen.color() != transparent) {
        PathElement element(mapped, pen);
        if (pen.style() == Qt::CustomDashLine) {
            // The dashes are what the outline costs; a pattern cut short keeps the dashes
            // drawn so far, and the import ends there.
            qint64 &left = m_budget->m_left.segments;
            qint64 &dashesLeft = m_budget->m_left.dashSegments;
            // Dashes count against both the overall and the dash budget, so the smaller one bounds
            // them. With 1000 and 300 left the allowance is 300; if 120 of it goes, 880 and 180
            // remain.
            qint64 allowance = std::min(left, dashesLeft);
            const qint64 before = allowance;
            const bool whole = element.applyDashPattern(allowance);
            left -= before - allowance;
            dashesLeft -= before - allowance;
            if (!whole) {
                // Both budgets fell by the same amount, so the smaller one is the one that ran
                // out, and its limit is named in the warning. Asking spendSegments() for one more
                // than is left makes it refuse, which stops the import and warns. The shortened
                // outline is still appended below, while the fill is then refused.
                if (dashesLeft < left)
                    stopAtSegments(m_budget->m_limits.dashSegments);
                else
                    spendSegments(left + 1);
            }
        } else if (!spendSegments(mapped.elementCount())) {
            return;
        }
        groups[getOrCreateGroupIndex(pen.color(), Svg::PathStyle::Stroke)].append(element);
    }
    const QBrush brush = state.brush();
    if (brush.color() != transparent && spendSegments(mapped.elementCount()))
        groups[getOrCreateGroupIndex(brush.color(), Svg::PathStyle::Fill)].append(
                PathElement(mapped, brush, state.fillRule()));
}

// A group is identified by colour and style alone: strokes of one colour but different widths
// share a group, as each element is built with its own pen. The search runs from the newest group,
// since neighbouring elements often share a colour. An index is returned because appending to the
// list can move the groups.
int SvgParser::getOrCreateGroupIndex(const QColor &color, Svg::PathStyle style)
{
    for (qsizetype i = groups.size() - 1; i >= 0; --i) {
        if (groups.at(i).style() == style && groups.at(i).color() == color)
            return int(i);
    }
    groups.append(ColorPathGroup(color, style));
    return int(groups.size() - 1);
}

// A missing attribute counts as 0. A number without a unit is taken in the root unit, so "10" in a
// millimetre drawing and "10mm" give the same length, about 37.8 at 96 dpi.
double SvgParser::lengthAttribute(const Node &element, QStringView name) const
{
    return unitConvert(element.attribute(name, u"0"));
}

QList<QPointF> SvgParser::parsePointsString(QStringView text) const
{
    // Numbers are parted by a comma with optional spaces or by spaces alone: "10,20 30,40" gives
    // four parts and the points (10, 20) and (30, 40).
    static const QRegularExpression pointsRegex(u"\\s*,\\s*|\\s+"_s);
    const QStringList parts = raw(text).split(pointsRegex, Qt::SkipEmptyParts);
    QList<QPointF> points;
    // An odd count discards the whole list; the callers then find too few points and draw nothing.
    if (parts.size() % 2 != 0)
        return points;
    points.reserve(parts.size() / 2);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        points.append(QPointF(unitConvert(parts.at(i)), unitConvert(parts.at(i + 1))));
    return points;
}

void SvgParser::parseLine(const Node &element, const SvgProperties &state)
{
    QPainterPath path;
    path.moveTo(lengthAttribute(element, u"x1"), lengthAttribute(element, u"y1"));
    path.lineTo(lengthAttribute(element, u"x2"), lengthAttribute(element, u"y2"));
    addPainterPath(path, state);
}

void SvgParser::parseRect(const Node &element, const SvgProperties &state)
{
    const double x = lengthAttribute(element, u"x");
    const double y = lengthAttribute(element, u"y");
    const double width = lengthAttribute(element, u"width");
    const double height = lengthAttribute(element, u"height");
    double rx = lengthAttribute(element, u"rx");
    double ry = lengthAttribute(element, u"ry");
    const bool hasRx = element.hasAttribute(u"rx");
    const bool hasRy = element.hasAttribute(u"ry");
    // A single given radius serves both axes. This has to come before the clamping: with rx = 8 on
    // a 10 by 40 rectangle, ry becomes 8 and rx is then cut to 5, whereas clamping first would
    // make both 5.
    if (hasRx && !hasRy)
        ry = rx;
    else if (hasRy && !hasRx)
        rx = ry;
    rx = std::min(width / 2, rx);
    ry = std::min(height / 2, ry);

    QPainterPath path;
    if (rx <= 0 && ry <= 0)
        path.addRect(x, y, width, height);
    else
        path.addRoundedRect(x, y, width, height, rx, ry, Qt::AbsoluteSize);
    addPainterPath(path, state);
}

void SvgParser::parseCircle(const Node &element, const SvgProperties &state)
{
    const double cx = lengthAttribute(element, u"cx");
    const double cy = lengthAttribute(element, u"cy");
    const QStringView radius = element.attribute(u"r", u"0");
    if (radius.isEmpty())
        return;
    const double r = unitConvert(radius);
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (!(r > 0))
        return;
    QPainterPath path;
    // The ellipse is given by its bounding box: centre (50, 50) with r = 20 becomes a 40 by 40 box
    // at (30, 30).
    path.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
    addPainterPath(path, state);
}

void SvgParser::parseEllipse(const Node &element, const SvgProperties &state)
{
    const double cx = lengthAttribute(element, u"cx");
    const double cy = lengthAttribute(element, u"cy");
    const double rx = lengthAttribute(element, u"rx");
    const QStringView ryText = element.attribute(u"ry", u"0");
    if (ryText.isEmpty())
        return;
    const double ry = unitConvert(ryText);
    // Both radii must be positive; a missing one reads as 0, so nothing is drawn. NaN fails the
    // test too.
    if (!(rx > 0) || !(ry > 0))
        return;
    QPainterPath path;
    path.addEllipse(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
    addPainterPath(path, state);
}

void SvgParser::parsePolygon(const Node &element, const SvgProperties &state)
{
    const QStringView text = element.attribute(u"points");
    // The text is charged by its length before it is split, so a list beyond the budget costs no
    // parsing.
    if (text.isEmpty() || !spendPathData(text.size()))
        return;
    const QList<QPointF> points = parsePointsString(text);
    if (points.size() < 3)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Closing joins the last point to the first, so the stroke has a corner there instead of two
    // loose ends.
    path.closeSubpath();
    addPainterPath(path, state);
}

void SvgParser::parsePolyline(const Node &element, const SvgProperties &state)
{
    const QStringView text = element.attribute(u"points");
    if (text.isEmpty() || !spendPathData(text.size()))
        return;
    const QList<QPointF> points = parsePointsString(text);
    if (points.size() < 2)
        return;
    // The outline stays open: a stroke leaves a gap between the last and first points, unlike a
    // polygon's.
    QPainterPath path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    addPainterPath(path, state);
}

// Turns the parser's exceptions into a false result with the message in failure. The path is
// assigned after parsing has succeeded, so a failed read leaves it as it was. The parser gets both
// unitConvert() and its shortcut for plain numbers, and the two must agree.
bool SvgParser::readPathData(QStringView d, QPainterPath &path, std::string &failure) const
{
    try {
        SvgPathParser parser([this](QStringView text) { return unitConvert(text); },
                             plainNumberScale());
        path = parser.parse(raw(d));
        return true;
    } catch (const std::exception &error) {
        failure = error.what();
        return false;
    }
}

void SvgParser::parsePath(const Node &element, const SvgProperties &state)
{
    const QStringView d = element.attribute(u"d");
    if (d.isEmpty() || !spendPathData(d.size()))
        return;
    QPainterPath path;
    std::string failure;
    bool read = false;
    // take() tells whether a result was ready, and read whether that result is good. Data already
    // found faulty is therefore not parsed again; this thread reads it when there are no helpers
    // or take() has nothing to give.
    if (!m_pathDataAhead || !m_pathDataAhead->take(d, path, failure, read))
        read = readPathData(d, path, failure);
    if (!read) {
        qWarning() << "Path parsing failed:" << failure.c_str();
        return;
    }
    if (path.isEmpty())
        return;
    // An exception while the outline is filed is logged here, so the import goes on with the next
    // element.
    try {
        addPainterPath(path, state);
    } catch (const std::exception &error) {
        qWarning() << "Path parsing failed:" << error.what();
    }
}

namespace {

// Null counts as not text, so the end of a list of siblings gets the same line break as an element
// would.
bool isTextLike(const SvgTree::Node *node)
{
    return node
           && (node->kind == SvgTree::Node::Kind::Text || node->kind == SvgTree::Node::Kind::CData);
}

// "svg:tspan" gives "tspan"; a name without a colon is returned whole. The result is a view of the
// same characters.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

} // namespace

void SvgParser::parseText(const Node &element, const SvgProperties &state)
{
    // The content is walked as the DOM writes it out (without indentation) and an XML reader
    // reads it back: runs of characters are drawn as such a reader reports them, the line breaks
    // the writer puts between elements included. The walk keeps its own stack, as deep as the
    // nesting bound, so no document can exhaust the call stack.
    struct Level
    {
        const Node *element;
        SvgProperties state;
        // The child to visit next; null once the element's children are done.
        const Node *next;
    };
    std::vector<Level> levels;
    // Shared by all levels, so text after a nested element continues where that element's text
    // ended. It is kept in coordinates before the transform.
    QPointF position;
    QString run;
    // Draws the pending characters with the innermost level's state, so it must run before a level
    // is pushed or popped; otherwise they would take the wrong font or colour.
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        drawTextRun(run, levels.back().state, position);
        run.clear();
    };
    // Styles are applied to a copy with prefixes stripped from its names, so rules match by local
    // name and the source node stays unchanged. The outer state may be a reference into levels and
    // must not be used after the push below, which can move the vector's contents.
    const auto open = [&](const Node *source, const SvgProperties &outer) {
        Node *copy = m_tree->createElement(localName(source->name));
        for (quint32 i = 0; i < source->attributeCount; ++i)
            m_tree->setAttribute(copy, localName(source->attributes[i].name),
                                 source->attributes[i].value);
        // The state passed in already holds the text element's transform from parseElement();
        // keeping it would apply it twice, turning a shift of 10 into 20.
        if (copy->name == u"text")
            m_tree->removeAttribute(copy, u"transform");
        applyElementStyles(copy);
        SvgProperties inner = outer;
        inner.override(presentation(*copy));
        const QString missing = inner.missingFont();
        if (!missing.isEmpty() && !missingFonts.contains(missing))
            missingFonts.append(missing);

        // An absolute x or y replaces that coordinate, then dx and dy are added. From (30, 10),
        // x="5" with dx="2" leads to (7, 10).
        const QStringView x = copy->attribute(u"x");
        const QStringView y = copy->attribute(u"y");
        if (!x.isEmpty())
            position.setX(unitConvert(x));
        if (!y.isEmpty())
            position.setY(unitConvert(y));
        position += QPointF(unitConvert(copy->attribute(u"dx")),
                            unitConvert(copy->attribute(u"dy")));
        levels.push_back(Level{source, std::move(inner), source->firstChild});
        if (source->firstChild && !isTextLike(source->firstChild))
            run += u'\n';
    };

    levels.reserve(8);
    open(&element, state);
    while (!levels.empty() && !m_stopped) {
        Level &level = levels.back();
        const Node *node = level.next;
        if (!node) {
            // The characters left belong to the level that is ending, so they are drawn before it
            // is popped.
            flush();
            const Node *closed = level.element;
            levels.pop_back();
            if (!levels.empty() && !isTextLike(closed->next))
                run += u'\n';
            continue;
        }
        // Stepped on before the child is handled, because open() pushes a level and may leave this
        // reference dangling.
        level.next = node->next;
        switch (node->kind) {
        case Node::Kind::Text:
            run += node->text;
            break;
        case Node::Kind::CData:
            // Pending text goes first, so that the position has advanced past it before the CDATA
            // run is drawn.
            flush();
            drawTextRun(node->text.toString(), level.state, position);
            break;
        case Node::Kind::Comment:
            flush();
            if (!isTextLike(node->next))
                run += u'\n';
            break;
        case Node::Kind::ProcessingInstruction:
            flush();
            run += u'\n';
            break;
        case Node::Kind::Element:
            flush();
            // The handler depth is that of the text element, and the number of open levels is how
            // far below it this child lies: 3 with one open level puts the child at 4. A child
            // that is too deep is skipped with all its content, and the walk goes on with its next
            // sibling.
            if (m_handlerDepth + int(levels.size()) > MaxElementDepth) {
                warnTooDeep();
                if (!isTextLike(node->next))
                    run += u'\n';
            } else {
                open(node, level.state);
            }
            break;
        case Node::Kind::Document:
            break;
        }
    }
}

// Draws one run with its baseline starting at position. The advance comes from the font metrics,
// not from the path, because addPainterPath() has already mapped the path by then. A run without
// outlines, such as a lone line break, leaves the position where it was.
void SvgParser::drawTextRun(const QString &text, const SvgProperties &state, QPointF &position)
{
    QPainterPath path;
    path.addText(position, state.font(), text);
    addPainterPath(path, state);
    // The next run continues the line where this one's glyphs end.
    if (!path.isEmpty())
        position.rx() += QFontMetricsF(state.font()).horizontalAdvance(text);
}

void SvgParser::parseImage(const Node &element, const SvgProperties &state)
{
    // Only pictures inside the document are read; no reference makes the importer open a file
    // or a network address.
    const QStringView reference = element.attribute(u"xlink:href");
    if (!reference.startsWith(u"data:image/"))
        return;
    // Base64 text contains no comma, so a well-formed reference splits into exactly a header and
    // its data.
    const QList<QStringView> parts = reference.split(u',');
    if (parts.size() != 2 || !parts.first().contains(u"base64"))
        return;
    const RasterPicture picture = RasterPicture::fromDataUrl(reference, &m_budget->pictures());
    if (picture.isNull()) {
        qWarning() << "Failed to load embedded image";
        // Unreadable data is only logged; the other failures also give the user a reason.
        if (picture.outcome != RasterPicture::Outcome::Unreadable)
            warn(QCoreApplication::translate("SvgParser", "A picture was left out. %1")
                         .arg(picture.refusal()));
        return;
    }
    QImage image = picture.image;
    // The form a picture takes on the raster paint engine, so items see the same pixels as
    // from a pixmap.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    // A conversion that found no memory gives a null picture.
    if (image.isNull()) {
        // The size is computed in 64 bits from the decoded picture, as the converted one is null:
        // 30000 by 30000 pixels at 4 bytes is 3,600,000,000, too large for an int.
        const RasterPicture refused = RasterPicture::tooLargeForMemory(
                qint64(picture.image.width()) * picture.image.height() * 4, &m_budget->pictures());
        warn(QCoreApplication::translate("SvgParser", "A picture was left out. %1")
                     .arg(refused.refusal()));
        return;
    }

    const double x = lengthAttribute(element, u"x");
    const double y = lengthAttribute(element, u"y");
    const double width = lengthAttribute(element, u"width");
    const double height = lengthAttribute(element, u"height");
    // In Qt's products the left factor acts first, so the picture is scaled to its size, then
    // moved to x and y, then given the element's transform. A picture 200 pixels wide with width
    // 50 and x 10 is scaled by 0.25, and its right edge lands at 60. Without a positive width and
    // height it keeps one unit per pixel.
    QTransform transform = QTransform::fromTranslate(x, y) * state.transform();
    if (width > 0 && height > 0)
        transform
                = QTransform::fromScale(width / image.width(), height / image.height()) * transform;
    images.append(SvgImageElement{image, transform});
}
