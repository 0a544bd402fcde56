#include "contentmemory.h"

#include "dashcount_p.h"
#include "kpzimporter.h"
#include "kwmimporter.h"
#include "projectloader.h"

#include <svg/boundedxmlreader.h>
#include <svg/rasterpicture.h>
#include <svg/svgparser.h>

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isCommand(char c)
{
    return c != '\0' && std::strchr("MmLlHhVvCcSsQqTtAaZz", c) != nullptr;
}

// Path data read piece by piece: the elements a QPainterPath makes of it, where a curve is
// three, an arc up to four curves and every other command or pair of coordinates one.
struct PathData
{
    qint64 numbers = 0;
    qint64 commands = 0;
    qint64 curves = 0;
    qint64 arcs = 0;
    qint64 moves = 0;

    // One piece of path data, or of a point list (no commands); a number does not run on
    // from one piece into the next.
    void add(QByteArrayView data, bool points)
    {
        bool inNumber = false;
        char previous = ' ';
        for (const char c : data) {
            if (isDigit(c) || c == '.') {
                numbers += !inNumber;
                inNumber = true;
            } else if ((c == '-' || c == '+') && (previous == 'e' || previous == 'E')) {
                // The sign of an exponent: still the same number.
            } else if (c == 'e' || c == 'E') {
                // An exponent only within a number; no command is called so.
            } else {
                inNumber = false;
                if (!points && isCommand(c)) {
                    ++commands;
                    arcs += c == 'A' || c == 'a';
                    moves += c == 'M' || c == 'm';
                    curves += std::strchr("CcSsQqTt", c) != nullptr;
                }
            }
            previous = c;
        }
    }

    qint64 pointElements() const { return numbers / 2; }
    // An arc's seven numbers make up to twelve elements. withCurves: a curve command counts
    // its three elements even where it carries fewer numbers (T, S, Q).
    qint64 elements(bool withCurves) const
    {
        return std::max(commands + (withCurves ? 2 * curves : 0), numbers / 2) + arcs * 12;
    }
};

// The elements a QPainterPath makes of path data or a point list. moves: the subpaths path
// data starts.
qint64 elementsOf(QByteArrayView data, bool points, qint64 *moves = nullptr,
                  qint64 *curves = nullptr)
{
    PathData counted;
    counted.add(data, points);
    if (moves)
        *moves += counted.moves;
    // An arc is up to four curves.
    if (curves)
        *curves += counted.curves + 4 * counted.arcs;
    return points ? counted.pointElements() : counted.elements(false);
}

// The decoded bytes of a Base64 picture, from its header. The data is decoded whole as the
// readers decode it, skipping what is no Base64 (blanks may come first), and the header read
// wherever it lies: a TIFF's directory may sit at its end, a JPEG's frame after any number of
// segments. A raster picture whose header tells no size may take all the image reader allows;
// bytes of no raster format are not decoded further.
qint64 pictureBytesOf(QByteArrayView base64)
{
    const QByteArray bytes
            = QByteArray::fromBase64(QByteArray::fromRawData(base64.data(), base64.size()));
    // Through the gate the importers use: a reader left to choose the format would take an
    // embedded SVG drawing and open whatever files that drawing names.
    const QSize size = RasterPicture::headerSize(bytes);
    if (size.isValid())
        return qint64(size.width()) * size.height() * 4;
    if (!RasterPicture::formatOfContent(bytes).isEmpty())
        return qint64(RasterPicture::AllocationLimitMiB) * 1024 * 1024;
    return bytes.size();
}

// An element's or attribute's name without its prefix: the importer reads the content of text
// so, and a prefix only makes the count larger than what the importer draws.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// What an element holds of what costs, counted in the pass over the text: what a clone of it
// made by "use" holds as well. Sums stop at Saturated, so that reuse of reuse never overflows.
struct Held
{
    static constexpr qint64 Saturated = qint64(1) << 50;
    qint64 elements = 0;
    qint64 subpaths = 0;
    qint64 shapes = 0;
    qint64 curveShapes = 0;
    qint64 curves = 0;
    qint64 texts = 0;
    qint64 glyphs = 0;
    qint64 glyphBytes = 0;
    qint64 pictureBytes = 0;
    // Elements of the document tree, which the importer's bound on clones counts.
    qint64 nodes = 0;

    static Held of(const ContentMemory &content, qint64 nodes)
    {
        return {content.pathElements, content.subpaths,
                content.shapes,       content.curveShapes,
                content.curves,       content.drawnTexts,
                content.drawnGlyphs,  content.glyphBytes,
                content.pictureBytes, nodes};
    }
    template<class Apply>
    void each(const Held &other, Apply apply)
    {
        apply(elements, other.elements);
        apply(subpaths, other.subpaths);
        apply(shapes, other.shapes);
        apply(curveShapes, other.curveShapes);
        apply(curves, other.curves);
        apply(texts, other.texts);
        apply(glyphs, other.glyphs);
        apply(glyphBytes, other.glyphBytes);
        apply(pictureBytes, other.pictureBytes);
        apply(nodes, other.nodes);
    }
    void add(const Held &other)
    {
        each(other, [](qint64 &mine, qint64 theirs) { mine = std::min(mine + theirs, Saturated); });
    }
    void subtract(const Held &other)
    {
        each(other, [](qint64 &mine, qint64 theirs) { mine = std::max<qint64>(mine - theirs, 0); });
    }
};

// The elements a document names (by their id) and the uses that clone them, read in one pass:
// a use makes again all that its element holds, the uses inside it included, as the importer
// expands them. Each element with an id counts what it holds itself; what its uses make is
// worked out once the whole text is read, since a use may name an element further on.
class Reuse
{
public:
    // An element with an id opens at a depth of the document: its holdings so far, and the
    // scope its id is known in (a project's item, whose drawing is read alone).
    void open(QByteArrayView id, qint64 scope, const Held &before, qsizetype depth)
    {
        Element element;
        element.parent = m_open.empty() ? -1 : m_open.back();
        element.before = before;
        element.depth = depth;
        m_elements.push_back(element);
        const qsizetype at = qsizetype(m_elements.size()) - 1;
        // The last element of a name is the one the importer finds.
        m_named.insert(keyOf(scope, id), at);
        m_open.push_back(at);
    }
    // Closes the innermost open element if it was opened at this depth.
    void close(qsizetype depth, const Held &after)
    {
        if (m_open.empty() || m_elements[size_t(m_open.back())].depth != depth)
            return;
        Element &element = m_elements[size_t(m_open.back())];
        element.own = after;
        element.own.subtract(element.before);
        m_open.pop_back();
    }
    void use(QByteArrayView id, qint64 scope)
    {
        m_uses.push_back({m_open.empty() ? -1 : m_open.back(), keyOf(scope, id)});
    }
    bool any() const { return !m_uses.empty(); }

    // What every use in the document makes, its elements' own uses included. A use inside
    // what it names, directly or through others, is not expanded by the importer: it makes
    // nothing.
    Held made(const Held &end)
    {
        // Elements left open at the end of the text hold what follows them.
        while (!m_open.empty())
            close(m_elements[size_t(m_open.back())].depth, end);
        const qsizetype count = qsizetype(m_elements.size());
        // Edges from each element to those inside it, then to what its own uses name.
        std::vector<qsizetype> first(size_t(count) + 2, 0);
        std::vector<qsizetype> targets;
        std::vector<std::pair<qsizetype, qsizetype>> edges;
        edges.reserve(m_elements.size() + m_uses.size());
        for (qsizetype i = 0; i < count; ++i)
            edges.emplace_back(m_elements[size_t(i)].parent, ~i);
        for (const auto &[in, key] : m_uses) {
            const auto found = m_named.constFind(key);
            if (found != m_named.cend())
                edges.emplace_back(in, found.value());
        }
        // By their source, the document's root (-1) first: a counting sort, linear.
        for (const auto &edge : edges)
            ++first[size_t(edge.first + 2)];
        for (size_t i = 1; i < first.size(); ++i)
            first[i] += first[i - 1];
        targets.resize(edges.size());
        std::vector<qsizetype> fill(first.begin(), first.end() - 1);
        for (const auto &edge : edges)
            targets[size_t(fill[size_t(edge.first + 1)]++)] = edge.second;

        // What each element makes beyond its own holdings, children before parents; without
        // recursion, for a chain of a million uses.
        enum State : quint8 { Unseen, Open, Done };
        std::vector<State> state(size_t(count), Unseen);
        std::vector<Held> extra(static_cast<size_t>(count));
        const auto expanded = [&](qsizetype i) {
            if (state[size_t(i)] != Done)
                return Held();
            Held whole = m_elements[size_t(i)].own;
            whole.add(extra[size_t(i)]);
            return whole;
        };
        const auto edgesOf = [&](qsizetype node) {
            return std::make_pair(first[size_t(node + 1)], first[size_t(node + 2)]);
        };
        Held root;
        struct Step
        {
            qsizetype node;
            qsizetype next;
        };
        std::vector<Step> stack;
        stack.push_back({-1, edgesOf(-1).first});
        while (!stack.empty()) {
            Step &step = stack.back();
            const qsizetype end = edgesOf(step.node).second;
            if (step.next == end) {
                if (step.node >= 0)
                    state[size_t(step.node)] = Done;
                stack.pop_back();
                continue;
            }
            const qsizetype edge = targets[size_t(step.next)];
            const qsizetype to = edge < 0 ? ~edge : edge;
            if (state[size_t(to)] == Unseen) {
                state[size_t(to)] = Open;
                stack.push_back({to, edgesOf(to).first});
                continue;
            }
            // Done (or open: a use inside what it names, which makes nothing).
            Held &into = step.node < 0 ? root : extra[size_t(step.node)];
            into.add(edge < 0 ? extra[size_t(to)] : expanded(to));
            ++step.next;
        }
        return root;
    }

private:
    static QByteArray keyOf(qint64 scope, QByteArrayView id)
    {
        return QByteArray::number(scope) + ' ' + id.toByteArray();
    }
    struct Element
    {
        qsizetype parent = -1;
        qsizetype depth = 0;
        Held before;
        Held own;
    };
    std::vector<Element> m_elements;
    std::vector<qsizetype> m_open;
    QHash<QByteArray, qsizetype> m_named;
    std::vector<std::pair<qsizetype, QByteArray>> m_uses;
};

} // namespace

bool ContentMemory::declaresDocumentType(QByteArrayView text)
{
    // The reader's own tokens, in whatever encoding it finds. A parameter entity is expanded
    // within the declaration, before the reader gives it: stopped at the first, which only a
    // subset may hold, so that no declaration takes more than its text to read. Where the
    // reader gives up before the root, it is read again as the project's reader reads it: a
    // text that reader cannot read either is refused as damaged, not for its document type.
    for (const bool expanding : {false, true}) {
        BoundedXmlReader tokens(text);
        if (!expanding)
            tokens.reader().setEntityExpansionLimit(0);
        for (;;) {
            const QXmlStreamReader::TokenType token = tokens.next();
            if (token == QXmlStreamReader::DTD) {
                // The subset starts at the first bracket outside the external identifier's
                // quotes.
                QChar quote;
                for (const QChar c : tokens.reader().text()) {
                    if (!quote.isNull())
                        quote = c == quote ? QChar() : quote;
                    else if (c == u'"' || c == u'\'')
                        quote = c;
                    else if (c == u'[')
                        return true;
                }
                return false;
            }
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndDocument)
                return false;
            // Only what a subset declares expands.
            if (token == QXmlStreamReader::Invalid && tokens.expandsBeyondBound())
                return true;
            if (token == QXmlStreamReader::Invalid)
                break;
        }
    }
    return false;
}

ContentMemory ContentMemory::of(QByteArrayView text)
{
    ContentMemory content;
    content.fileBytes = text.size();
    // Counted on the readers' own tokens: whatever they take as markup, text or encoding, the
    // count takes alike, character references, entities and default attributes read as they
    // read them, and held to the same bound on what a document type makes of a few bytes.
    BoundedXmlReader tokens(text);
    const QXmlStreamReader &reader = tokens.reader();
    bool declared = false;

    // The dashes: the stretch of every open element (its transforms and its parents'), the
    // document's unit and whether content is repeated by "use" or drawn as text.
    DashCount dashes;
    std::vector<double> stretches;
    Svg::Unit rootUnit = Svg::Unit::Px;
    bool rootSeen = false;
    bool project = false;
    qsizetype symbolDepth = -1;
    bool repeats = false;
    // Text: glyphs where it is in a text element (at textDepth), and the declarations of style
    // sheets.
    qsizetype textDepth = -1;
    // The size of the glyphs of the text open, in its own units: SVG's medium where none is
    // given.
    constexpr double DefaultTextSize = 16;
    qint64 glyphCost = 0;
    // What the pictures of a glyph take once more where its text is placed again, and those of
    // every glyph so far.
    qint64 placedGlyphCost = 0;
    qint64 placedBytes = 0;
    // The project's text items, by the id of their symbol: the glyphs each draws and what their
    // pictures take for a placement, and the placements counted so far.
    struct TextOfItem
    {
        qint64 glyphs = 0;
        qint64 placedBytes = 0;
        qint64 placements = 0;
    };
    QByteArray textSymbol;
    bool inTextSymbol = false;
    qint64 glyphsBefore = 0;
    qint64 placedBytesBefore = 0;
    QHash<QByteArray, TextOfItem> textGlyphs;
    const auto characters = [&](QStringView run) {
        content.readCharacters += run.size();
        dashes.addSheetStretch(dashes.addDeclarations(run.toUtf8()));
        if (textDepth < 0)
            return;
        // Characters that draw something: not blanks, not the second half of a pair.
        for (const QChar c : run) {
            const char16_t u = c.unicode();
            if ((u >= 0x80 || !std::isspace(int(u))) && !c.isLowSurrogate()) {
                ++content.drawnGlyphs;
                content.glyphBytes += glyphCost;
                placedBytes += placedGlyphCost;
            }
        }
    };
    // The elements uses name, and the elements of the document so far.
    Reuse reuse;
    qint64 nodes = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = tokens.next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::DTD) {
            declared = true;
            continue;
        }
        if (token == QXmlStreamReader::Characters) {
            characters(reader.text());
            continue;
        }
        const qsizetype depth = qsizetype(stretches.size());
        if (token == QXmlStreamReader::EndElement) {
            const Held heldBefore = Held::of(content, nodes);
            if (!stretches.empty())
                stretches.pop_back();
            const qsizetype closed = qsizetype(stretches.size());
            if (closed == textDepth)
                textDepth = -1;
            reuse.close(closed, heldBefore);
            if (closed == symbolDepth) {
                symbolDepth = -1;
                if (inTextSymbol)
                    textGlyphs.insert(textSymbol, {content.drawnGlyphs - glyphsBefore,
                                                   placedBytes - placedBytesBefore});
                inTextSymbol = false;
            }
            if (closed == 0)
                tokens.feedRest();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;

        const QStringView name = localName(reader.qualifiedName());
        const Held heldBefore = Held::of(content, nodes);
        ++nodes;
        ++content.readElements;
        enum class Shape { None, Path, Polygon, Polyline, Rect, Line, Circle, Ellipse };
        Shape shape = Shape::None;
        bool root = false;
        const bool textTag = name == u"text";
        const bool symbol = name == u"symbol";
        const bool use = name == u"use";
        if (textTag) {
            if (textDepth < 0)
                textDepth = depth;
            content.drawnTexts += !project;
        } else if (name == u"circle" || name == u"ellipse") {
            ++content.shapes;
            ++content.subpaths;
            ++content.curveShapes;
            content.pathElements += CurveShapeElements;
            shape = name == u"circle" ? Shape::Circle : Shape::Ellipse;
        } else if (name == u"path" || name == u"polygon" || name == u"polyline" || name == u"rect"
                   || name == u"line") {
            ++content.shapes;
            shape = name == u"path"       ? Shape::Path
                    : name == u"polygon"  ? Shape::Polygon
                    : name == u"polyline" ? Shape::Polyline
                    : name == u"rect"     ? Shape::Rect
                                          : Shape::Line;
        } else if (name == u"project") {
            project = true;
            rootUnit = Svg::Unit::Mm;
        } else if (symbol) {
            if (symbolDepth < 0) {
                symbolDepth = depth;
                content.items += project;
            }
        } else if (use) {
            // A project places its items with "use"; in a drawing, "use" repeats content.
            repeats = repeats || !project || symbolDepth >= 0;
        } else if (name == u"svg" && !rootSeen && !project) {
            root = rootSeen = true;
        }
        // The attributes that hold what costs, as the reader read them (its defaults from a
        // document type among them).
        double stretch = 1;
        double styleStretch = 1;
        double rootStretch = 1;
        double textSize = DefaultTextSize;
        DashCount::Outline outline;
        QByteArray lengths[9];
        enum Length { X1, Y1, X2, Y2, Width, Height, R, Rx, Ry };
        static constexpr QStringView LengthNames[]
                = {u"x1", u"y1", u"x2", u"y2", u"width", u"height", u"r", u"rx", u"ry"};
        QByteArray viewBox;
        QByteArray id;
        QByteArray reference;
        QByteArray artworkType;
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringView attributeName = localName(attribute.qualifiedName());
            const QStringView written = attribute.value();
            content.readCharacters += written.size();
            const auto value = [&] {
                return written.toUtf8();
            };
            if (attributeName == u"d") {
                const QByteArray data = value();
                const qint64 elements = elementsOf(data, false, &content.subpaths, &content.curves);
                content.pathElements += elements;
                content.largestPathElements = std::max(content.largestPathElements, elements);
                if (shape == Shape::Path)
                    outline = DashCount::measurePathData(data);
            } else if (attributeName == u"points") {
                const QByteArray data = value();
                const qint64 elements = elementsOf(data, true);
                content.pathElements += elements;
                content.largestPathElements = std::max(content.largestPathElements, elements);
                if (shape == Shape::Polygon || shape == Shape::Polyline)
                    outline = DashCount::measurePoints(data, shape == Shape::Polygon);
            } else if (written.startsWith(u"data:image/")) {
                const qsizetype comma = written.indexOf(u',');
                if (comma > 0)
                    content.addPicture(pictureBytesOf(written.sliced(comma + 1).toUtf8()));
            } else if (attributeName == u"transform") {
                stretch = DashCount::stretchOf(value());
            } else if (attributeName == u"style") {
                styleStretch = dashes.addDeclarations(value());
            } else if (attributeName == u"stroke-dasharray") {
                dashes.addPattern(value());
            } else if (textTag && attributeName == u"font-size") {
                const QStringView trimmed = written.trimmed();
                bool ok = false;
                double size = trimmed.toDouble(&ok);
                if (!ok) {
                    // A unit after the number: the number is what grows the glyph.
                    qsizetype digits = 0;
                    while (digits < trimmed.size()
                           && (trimmed[digits].isDigit() || trimmed[digits] == u'.'))
                        ++digits;
                    size = trimmed.first(digits).toDouble(&ok);
                }
                if (ok && std::isfinite(size) && size > 0)
                    textSize = std::min(size, 1e6);
            } else if (attribute.qualifiedName() == u"id") {
                // Named as the importers look them up, prefix and all.
                id = value();
            } else if (attribute.qualifiedName() == u"xlink:href") {
                reference = value();
            } else if (attributeName == u"imagedata-type") {
                artworkType = value();
            } else if (attributeName == u"viewBox") {
                viewBox = value();
            } else {
                for (int l = X1; l <= Ry; ++l) {
                    if (attributeName == LengthNames[l])
                        lengths[l] = value();
                }
            }
        }
        if (textTag) {
            // A project's text is an item of its own; in a drawing, text becomes outlines.
            const qint64 grown
                    = project ? BytesPerItemGlyph + qint64(BytesPerItemGlyphUnit * textSize)
                              : BytesPerDrawnGlyph + qint64(BytesPerDrawnGlyphUnit * textSize);
            glyphCost = std::min(grown, MaxBytesPerGlyph);
            placedGlyphCost
                    = std::min(qint64(BytesPerPlacedGlyphUnit * textSize), MaxBytesPerPlacedGlyph);
        }
        if (project && symbol && symbolDepth == depth && !inTextSymbol && artworkType == "text") {
            textSymbol = id;
            inTextSymbol = true;
            glyphsBefore = content.drawnGlyphs;
            placedBytesBefore = placedBytes;
        }
        // The first placement of a text shows the item's own pictures; the others share those
        // of at most as many fractions of a pixel as the canvas keeps apart for a text placed
        // many times.
        if (project && use && reference.startsWith('#') && symbolDepth < 0) {
            const auto text = textGlyphs.find(reference.sliced(1));
            if (text != textGlyphs.end() && ++text->placements > 1
                && text->placements <= CountedPlacements + 1) {
                content.placedGlyphs += text->glyphs;
                content.placedGlyphBytes += BytesPerPlacedText + text->placedBytes;
            }
        }
        // What "use" clones: in a project, only within an item, whose drawing is read alone
        // (the uses outside place the items).
        if (!project || symbolDepth >= 0) {
            const qint64 scope = project ? content.items : 0;
            if (!id.isEmpty())
                reuse.open(id, scope, heldBefore, depth);
            if (use && reference.startsWith('#'))
                reuse.use(QByteArrayView(reference).sliced(1), scope);
        }

        if (root) {
            // Plain numbers are in the unit of the root's width, else its height's.
            rootUnit = DashCount::unitOf(lengths[Width], Svg::Unit::Px);
            if (rootUnit == Svg::Unit::Px || rootUnit == Svg::Unit::Percent)
                rootUnit = DashCount::unitOf(lengths[Height], Svg::Unit::Px);
            if (rootUnit == Svg::Unit::Percent)
                rootUnit = Svg::Unit::Px;
            // The view box fits the drawing into the root's width and height.
            const std::vector<double> box = DashCount::lengthsIn(viewBox, rootUnit, false);
            if (box.size() == 4 && !lengths[Width].contains('%') && !lengths[Height].contains('%')
                && box[2] > 0 && box[3] > 0) {
                const double sx = DashCount::lengthIn(lengths[Width], rootUnit) / box[2];
                const double sy = DashCount::lengthIn(lengths[Height], rootUnit) / box[3];
                rootStretch = std::max({1.0, sx, sy});
            }
        }
        const auto length = [&](int l) {
            return DashCount::lengthIn(lengths[l], rootUnit);
        };
        switch (shape) {
        case Shape::Line:
            outline.length = std::hypot(length(X1) + length(X2), length(Y1) + length(Y2));
            outline.corners = outline.subpaths = 1;
            break;
        case Shape::Rect:
            outline.length = 2 * (length(Width) + length(Height));
            if (!lengths[Rx].isNull() || !lengths[Ry].isNull())
                outline.curved = outline.length;
            outline.corners = 4;
            outline.subpaths = 1;
            break;
        case Shape::Circle:
            outline.length = outline.curved = 7 * length(R);
            outline.corners = outline.subpaths = 1;
            break;
        case Shape::Ellipse:
            outline.length = outline.curved = 7 * std::max(length(Rx), length(Ry));
            outline.corners = outline.subpaths = 1;
            break;
        default:
            break;
        }
        const double parent = stretches.empty() ? 1.0 : stretches.back();
        // A style's transform takes the place of the attribute's.
        const double own = parent * std::max(stretch, styleStretch) * rootStretch;
        if (shape != Shape::None)
            dashes.addOutline(outline, own, depth);
        stretches.push_back(own);
    }

    // The reader holds the text it decoded beside the file's bytes where that is not UTF-8.
    const QByteArray named = reader.documentEncoding().toLatin1();
    if (QStringConverter::encodingForData(text, u'<').value_or(QStringConverter::Utf8)
                != QStringConverter::Utf8
        || (!named.isEmpty()
            && QStringConverter::encodingForName(named.constData()).value_or(QStringConverter::Utf8)
                       != QStringConverter::Utf8))
        content.fileBytes += reader.characterOffset();
    // Beyond the bytes it was fed, what a document type declares made the characters it yielded,
    // and those of a token an error cut short, which the reader made all the same.
    if (declared)
        content.fileBytes += std::max<qint64>(tokens.held() - tokens.fed(), 0);
    content.expandsBeyondBound = tokens.expandsBeyondBound();

    if (reuse.any()) {
        const Held made = reuse.made(Held::of(content, nodes));
        // A project's reader files no more path elements than its bound, clones included.
        const qint64 elementBound
                = project ? ProjectLoader::importLimits(text.size()).segments : Held::Saturated;
        content.pathElements += std::min(made.elements,
                                         std::max<qint64>(elementBound - content.pathElements, 0));
        content.subpaths += made.subpaths;
        content.shapes += made.shapes;
        content.curveShapes += made.curveShapes;
        content.curves += made.curves;
        content.drawnTexts += made.texts;
        content.drawnGlyphs += made.glyphs;
        content.glyphBytes += made.glyphBytes;
        content.pictureBytes += made.pictureBytes;
        content.clonedNodes = made.nodes;
    }

    if (dashes.anyPattern()) {
        if (repeats || content.drawnGlyphs > 0)
            dashes.setUnfollowed();
        dashes.setMillimetresPerUnit(DashCount::millimetresPer(rootUnit));
        content.dashElements = dashes.elements();
    }
    return content;
}

ContentMemory ContentMemory::ofDrawing(QByteArrayView text)
{
    ContentMemory content = of(text);
    const qint64 shapeElements = content.curveShapes * CurveShapeElements;
    const qint64 filed = std::min(content.pathElements - shapeElements, SvgImportLimits().segments);
    content.pathElements = filed + shapeElements;
    // A curve is three elements at least.
    content.curves = std::min(content.curves, filed / 3);
    return content;
}

namespace {

// What a place in a legacy project's JSON stands for, as far as its cost goes.
enum class Role : quint8 {
    Other,
    // KWM: the elements of one path, each an object; an arc's list of curves.
    ElementList,
    Element,
    ArcList,
    // KWM and KPZ: the list of paths of a drawing, each a shape.
    PathList,
    Path,
    // KPZ: a path's commands, arrays of a letter and its numbers.
    PathData,
    // KWM: the numbered points of a curve.
    PointList,
};

// The points of a KWM element or path, for an upper bound on the length between them.
struct Box
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;

    void add(double x, double y)
    {
        left = empty ? x : std::min(left, x);
        top = empty ? y : std::min(top, y);
        right = empty ? x : std::max(right, x);
        bottom = empty ? y : std::max(bottom, y);
        empty = false;
    }
    void add(const Box &other)
    {
        if (!other.empty) {
            add(other.left, other.top);
            add(other.right, other.bottom);
        }
    }
    double diagonal() const { return empty ? 0 : std::hypot(right - left, bottom - top); }
};

struct Frame
{
    Role role = Role::Other;
    // Of an element: its type (a move when it has none) and the curves of its arc.
    int type = 0;
    qint64 arcCurves = 0;
    // Of an arc's list: its curves; of a list of paths, its paths.
    qint64 children = 0;
    // Of a path: the elements counted before it, so that a path without any costs no shape.
    // Of a KWM list of paths: the counts before it, taken back when its image is left out.
    qint64 elementsBefore = 0;
    qint64 subpathsBefore = 0;
    qint64 shapesBefore = 0;
    // A KWM list of paths, held to the reader's bound on paths; a KPZ object's, to the
    // reader's bound on items (a path an item at least).
    bool bounded = false;
    bool kpzBounded = false;

    // KWM outlines. Of a point: its coordinates and number (0 where missing, as the reader
    // takes them). Of a list of numbered points: the numbers it holds. Of an element: its
    // points, and whether a point it needs is missing (the reader takes the origin).
    double x = 0, y = 0;
    int number = 0;
    bool point = false;
    int numbers = 0;
    Box points;
    bool origin = false;
    // Of an element: whether its own point (a move's or a line's) and how many lists of numbered
    // points it had. Of an object: whether it is an element's own point.
    bool ownPoint = false;
    qint64 pointLists = 0;
    bool isOwnPoint = false;
    // Of a path: the points of its element before, of its subpath, and its outline; the four
    // numbers of its transform's matrix, each at its largest.
    Box before;
    Box subpath;
    DashCount::Outline outline;
    double matrix[4] = {0, 0, 0, 0};
    // The element and path this frame is inside, as the frames were before it.
    qsizetype outerElement = -1;
    qsizetype outerPath = -1;
};

// The numbered points of a curve the KWM reader writes: a quadratic its 2 and 3, a smooth one
// its 3, a cubic (and each curve of an arc) its 2, 3 and 4, a smooth one its 3 and 4.
int pointsNeeded(int type)
{
    switch (type) {
    case 5:
        return 0b1100;
    case 6:
        return 0b1000;
    case 7:
    case 9:
        return 0b11100;
    case 8:
        return 0b11000;
    default:
        return 0;
    }
}

// A KWM element's part of its path's outline, as its reader writes it for the SVG importer: a
// segment no longer than the span of its points and those of the element before it (where it
// starts), a curve's control polygon no more than four such spans, a close back within its
// subpath; an unknown type writes nothing.
void measureElement(Frame &path, const Frame &element)
{
    Box own = element.points;
    const int type = element.type;
    if (type < 0 || type > 10)
        return;
    // A point the reader does not find is the origin.
    const bool missing = type <= 4 ? !element.ownPoint
                                   : (type == 9 ? element.pointLists < element.arcCurves
                                                : element.pointLists == 0);
    if (own.empty || element.origin || (type != 10 && missing))
        own.add(0, 0);
    Box span = path.before;
    span.add(own);
    DashCount::Outline &outline = path.outline;
    switch (type) {
    case 0:
    case 1:
        ++outline.subpaths;
        path.subpath = own;
        path.before = own;
        return;
    case 2:
    case 3:
    case 4:
        outline.length += span.diagonal();
        break;
    case 10:
        span.add(path.subpath);
        outline.length += span.diagonal();
        break;
    case 9:
        if (element.arcCurves == 0)
            return;
        outline.length += 3 * double(element.arcCurves) * span.diagonal();
        outline.curved += 3 * double(element.arcCurves) * span.diagonal();
        break;
    default:
        outline.length += 4 * span.diagonal();
        outline.curved += 4 * span.diagonal();
        break;
    }
    ++outline.corners;
    path.subpath.add(own);
    path.before = own;
}

// The elements and subpaths a KWM path element makes of its type, as its reader writes it for
// the SVG importer: a move or any type it does not know (read as a move) one element and a
// subpath, a line or close one element, a curve three, an arc three a curve.
void addElement(ContentMemory &content, const Frame &element)
{
    switch (element.type) {
    case 2:
    case 3:
    case 4:
    case 10:
        content.pathElements += 1;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        content.pathElements += 3;
        break;
    case 9:
        content.pathElements += 3 * element.arcCurves;
        break;
    default:
        content.pathElements += 1;
        content.subpaths += 1;
        break;
    }
}

// A JSON number's text as the reader's toInt() takes it: a whole number within 32 bits, else 0.
int integerOf(QByteArrayView text)
{
    bool ok = false;
    const double value = QByteArray::fromRawData(text.data(), text.size()).toDouble(&ok);
    if (!ok || value != std::floor(value) || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// A JSON number's value as the reader's toDouble() takes it.
double doubleOf(QByteArrayView text)
{
    bool ok = false;
    const double value = QByteArray::fromRawData(text.data(), text.size()).toDouble(&ok);
    return ok ? value : 0;
}

// A coordinate or number of a KWM point object.
void readPoint(Frame &point, QByteArrayView key, QByteArrayView number)
{
    if (key == "Point_X") {
        point.x = doubleOf(number);
        point.point = true;
    } else if (key == "Point_Y") {
        point.y = doubleOf(number);
        point.point = true;
    } else if (key == "Point_No") {
        point.number = integerOf(number);
        point.point = true;
    }
}

// A JSON string's text with its escapes read by the JSON reader itself, in UTF-8; null when it
// has none. A string the reader cannot read makes it refuse the whole file: nothing.
QByteArray jsonUnescaped(QByteArrayView written)
{
    if (!written.contains('\\'))
        return {};
    QByteArray wrapped;
    wrapped.reserve(written.size() + 4);
    wrapped.append("[\"").append(written).append("\"]");
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(wrapped, &error);
    QByteArray text = read.array().at(0).toString().toUtf8();
    if (text.isNull())
        text = QByteArray(0, '\0');
    return text;
}

// Beyond this nesting the JSON reader refuses the file; the count only goes on to its end.
constexpr qsizetype MaxJsonDepth = 1100;

} // namespace

ContentMemory ContentMemory::ofLegacyProject(QByteArrayView json)
{
    ContentMemory content;
    content.fileBytes = json.size();
    const char *const text = json.data();
    const qsizetype size = json.size();
    std::vector<Frame> frames;
    frames.reserve(64);
    qsizetype untracked = 0;
    // The key of the value that comes next, while it is one that matters.
    QByteArrayView key;
    bool keyed = false;
    // The KPZ path whose commands are being read: its place in frames, and its data so far.
    qsizetype pathDataAt = -1;
    PathData pathData;
    // The dashes of KWM paths, and the element and path being read.
    DashCount dashes;
    qsizetype elementAt = -1;
    qsizetype pathAt = -1;

    const auto parent = [&]() -> Frame * {
        return untracked == 0 && !frames.empty() ? &frames.back() : nullptr;
    };
    // The KWM paths of images so far, and whether an image was left out for the bound.
    qint64 kwmPaths = 0;
    bool kwmPathsSpent = false;
    // The same for the items of KPZ objects.
    qint64 kpzItems = 0;
    bool kpzItemsSpent = false;
    // A value starts where the parent frame is: it may be a curve of an arc or a path. A
    // container counts apart from the values.
    const auto valueStarts = [&](Frame *in, bool container = false) {
        content.jsonValues += !container;
        if (in)
            ++in->children;
    };
    // The unescaped text of the key being read, and of a value after a key, where they had
    // escapes: the key is looked at until its value is read.
    QByteArray keyText;
    QByteArray valueText;
    const auto takeKey = [&](const char *wanted) {
        return keyed && key == QByteArrayView(wanted);
    };

    qsizetype i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            Frame *in = parent();
            valueStarts(in, true);
            ++content.jsonContainers;
            const bool array = c == '[';
            Frame frame;
            const Role around = in ? in->role : Role::Other;
            if (array && takeKey("PathElementList"))
                frame.role = Role::ElementList;
            else if (array && around == Role::Element && takeKey("PathElement_Arc"))
                frame.role = Role::ArcList;
            else if (array && (takeKey("PathList") || takeKey("paths")))
                frame.role = Role::PathList;
            else if (array && pathDataAt < 0 && takeKey("path"))
                frame.role = Role::PathData;
            else if (array
                     && ((around == Role::Element && takeKey("PathElement_Quadratic"))
                         || around == Role::ArcList))
                frame.role = Role::PointList;
            else if (!array && around == Role::ElementList)
                frame.role = Role::Element;
            else if (!array && around == Role::PathList)
                frame.role = Role::Path;
            frame.bounded = frame.role == Role::PathList && takeKey("PathList");
            frame.kpzBounded = frame.role == Role::PathList && takeKey("paths");
            frame.isOwnPoint = !array && around == Role::Element && takeKey("PathElement_Point");
            keyed = false;
            if (untracked > 0 || qsizetype(frames.size()) >= MaxJsonDepth) {
                ++untracked;
            } else {
                frame.elementsBefore = content.pathElements;
                frame.subpathsBefore = content.subpaths;
                frame.shapesBefore = content.shapes;
                if (frame.role == Role::PathData)
                    pathDataAt = qsizetype(frames.size());
                frame.outerElement = elementAt;
                frame.outerPath = pathAt;
                if (frame.role == Role::Element)
                    elementAt = qsizetype(frames.size());
                if (frame.role == Role::Path) {
                    pathAt = qsizetype(frames.size());
                    // A path without a move starts at the origin.
                    frame.before.add(0, 0);
                    frame.subpath.add(0, 0);
                }
                frames.push_back(frame);
            }
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            keyed = false;
            if (untracked > 0) {
                --untracked;
            } else if (!frames.empty()) {
                const Frame closed = frames.back();
                frames.pop_back();
                elementAt = closed.outerElement;
                pathAt = closed.outerPath;
                if (closed.isOwnPoint && elementAt >= 0)
                    frames[size_t(elementAt)].ownPoint = true;
                if (closed.point && elementAt >= 0) {
                    frames[size_t(elementAt)].points.add(closed.x, closed.y);
                    if (!frames.empty() && frames.back().role == Role::PointList
                        && closed.number >= 0 && closed.number < 8)
                        frames.back().numbers |= 1 << closed.number;
                }
                if (closed.role == Role::PointList && elementAt >= 0) {
                    Frame &element = frames[size_t(elementAt)];
                    const int needed = pointsNeeded(element.type);
                    element.origin = element.origin || (closed.numbers & needed) != needed;
                    ++element.pointLists;
                }
                if (closed.role == Role::Element) {
                    addElement(content, closed);
                    if (pathAt >= 0)
                        measureElement(frames[size_t(pathAt)], closed);
                }
                if (closed.role == Role::Path) {
                    double squares = 0;
                    for (double m : closed.matrix)
                        squares += m * m;
                    dashes.addOutline(closed.outline, std::sqrt(squares));
                }
                if (closed.role == Role::ArcList && !frames.empty())
                    frames.back().arcCurves += closed.children;
                if (qsizetype(frames.size()) == pathDataAt) {
                    content.pathElements += pathData.elements(true);
                    content.subpaths += pathData.moves;
                    pathData = PathData();
                    pathDataAt = -1;
                }
                if (closed.role == Role::Path && content.pathElements > closed.elementsBefore) {
                    ++content.shapes;
                    content.largestPathElements
                            = std::max(content.largestPathElements,
                                       content.pathElements - closed.elementsBefore);
                }
                // The KWM reader leaves out whole an image whose paths take the file beyond
                // its bound, and every vector image after it.
                if (closed.bounded) {
                    if (!kwmPathsSpent && kwmPaths + closed.children <= KwmImporter::MaxPaths) {
                        kwmPaths += closed.children;
                    } else {
                        kwmPathsSpent = true;
                        content.pathElements = closed.elementsBefore;
                        content.subpaths = closed.subpathsBefore;
                        content.shapes = closed.shapesBefore;
                    }
                }
                if (closed.kpzBounded) {
                    const qint64 more = std::max<qint64>(closed.children, 1);
                    if (!kpzItemsSpent && kpzItems + more <= KpzImporter::MaxItems) {
                        kpzItems += more;
                    } else {
                        kpzItemsSpent = true;
                        content.pathElements = closed.elementsBefore;
                        content.subpaths = closed.subpathsBefore;
                        content.shapes = closed.shapesBefore;
                    }
                }
            }
            ++i;
            continue;
        }
        if (c == '"') {
            // Through the string, over its escapes.
            qsizetype end = i + 1;
            while (end < size && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end, size);
            const QByteArrayView written(text + i + 1, end - i - 1);
            i = end + 1;
            qsizetype next = i;
            while (next < size && std::isspace(uchar(text[next])))
                ++next;
            const bool isKey = next < size && text[next] == ':';
            // Read as the JSON reader reads it: a key or a picture may be written with escapes.
            // A key is kept apart from the values, which it is looked at beside, whatever came
            // before it (in a malformed file, a value's place).
            QByteArray &unescaped = isKey ? keyText : valueText;
            unescaped = jsonUnescaped(written);
            const QByteArrayView value = unescaped.isNull() ? written : QByteArrayView(unescaped);
            if (isKey) {
                // Keys are held beside their values.
                ++content.jsonValues;
                content.jsonTextBytes += written.size();
                key = value;
                keyed = true;
                i = next + 1;
                continue;
            }
            valueStarts(parent());
            content.jsonTextBytes += written.size();
            if (takeKey("Common_StrokeDash"))
                dashes.addPattern(value);
            if (pathDataAt >= 0) {
                pathData.add(value, false);
            } else if (value.startsWith("data:image/")) {
                const qsizetype comma = value.indexOf(',');
                if (comma > 0)
                    content.addPicture(pictureBytesOf(value.sliced(comma + 1)));
            } else if (takeKey("ImageData")) {
                content.addPicture(pictureBytesOf(value));
            }
            keyed = false;
            continue;
        }
        if (c == '-' || isDigit(c)) {
            qsizetype end = i + 1;
            while (end < size && (isDigit(text[end]) || std::strchr(".eE+-", text[end]) != nullptr))
                ++end;
            Frame *in = parent();
            valueStarts(in);
            const QByteArrayView number(text + i, end - i);
            if (pathDataAt >= 0)
                ++pathData.numbers;
            else if (in && in->role == Role::Element && takeKey("PathElement_Type"))
                in->type = integerOf(number);
            else if (in && keyed && key.startsWith("Point_"))
                readPoint(*in, key, number);
            else if (keyed && pathAt >= 0 && key.size() == 11 && key.startsWith("Transform_")
                     && key[10] >= '0' && key[10] <= '3') {
                double &m = frames[size_t(pathAt)].matrix[key[10] - '0'];
                m = std::max(m, std::abs(doubleOf(number)));
            }
            keyed = false;
            i = end;
            continue;
        }
        if (std::isalpha(uchar(c))) {
            // true, false, null
            while (i < size && std::isalpha(uchar(text[i])))
                ++i;
            valueStarts(parent());
            keyed = false;
            continue;
        }
        ++i;
    }
    content.dashElements = dashes.elements();
    return content;
}

ContentMemory ContentMemory::ofDxf(QByteArrayView text)
{
    ContentMemory content;
    content.fileBytes = text.size();
    qsizetype lines = 0;
    qint64 entityStart = 0;
    bool codeLine = true;
    int code = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text[i] != '\n' && text[i] != '\r')
            continue;
        const QByteArrayView line = text.sliced(start, i - start).trimmed();
        ++lines;
        if (codeLine) {
            bool ok = false;
            code = QByteArray::fromRawData(line.data(), line.size()).toInt(&ok);
            if (!ok)
                code = -1;
        } else if (code == 0) {
            content.largestPathElements
                    = std::max(content.largestPathElements, content.pathElements - entityStart);
            entityStart = content.pathElements;
            // An entity: a shape of its own, however few its points.
            ++content.shapes;
            ++content.subpaths;
            if (line == "CIRCLE" || line == "ARC" || line == "ELLIPSE") {
                content.pathElements += CurveShapeElements;
                ++content.curveShapes;
            }
        } else if (code == 10) {
            // A point: a vertex, a control or fit point, a corner.
            ++content.pathElements;
        } else if (code == 42) {
            // A bulge turns a polyline's segment into an arc, up to nearly a full turn.
            content.pathElements += CurveShapeElements;
        }
        codeLine = !codeLine;
        // LF after CR ends one line, not two.
        if (i + 1 < size && text[i] == '\r' && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    content.dxfPairs = lines / 2;
    content.largestPathElements
            = std::max(content.largestPathElements, content.pathElements - entityStart);
    // The drawing becomes a document the SVG importer reads, which files no more path
    // elements than its bound; circles and arcs, which cost more than their number, count whole.
    const qint64 shapeElements = content.curveShapes * CurveShapeElements;
    content.pathElements
            = std::min(content.pathElements - shapeElements, SvgImportLimits().segments)
              + shapeElements;
    return content;
}

ContentMemory ContentMemory::ofJson(QByteArrayView json)
{
    ContentMemory content;
    content.fileBytes = json.size();
    const qsizetype size = json.size();
    const auto separates = [](char c) {
        return c == '{' || c == '[' || c == '}' || c == ']' || c == ',' || c == ':' || c == '"'
               || std::isspace(uchar(c));
    };
    qsizetype i = 0;
    while (i < size) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < size && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            ++content.jsonValues;
            content.jsonTextBytes += std::min(end, size) - i - 1;
            i = end + 1;
        } else if (c == '{' || c == '[') {
            ++content.jsonContainers;
            ++i;
        } else if (separates(c)) {
            ++i;
        } else {
            // A number, true, false or null, or what the reader will refuse.
            ++content.jsonValues;
            while (i < size && !separates(json[i]))
                ++i;
        }
    }
    return content;
}

ContentMemory ContentMemory::ofPicture(QByteArrayView bytes)
{
    ContentMemory content;
    content.fileBytes = bytes.size();
    content.addedPictureBytes = RasterPicture::decodedPixels(bytes) * 4;
    return content;
}

ContentMemory ContentMemory::ofEditedPicture(qint64 width, qint64 height)
{
    ContentMemory content;
    content.editedPictureBytes = std::max<qint64>(0, width) * std::max<qint64>(0, height) * 4;
    return content;
}

qint64 ContentMemory::bytes() const
{
    return pathElements * BytesPerPathElement + largestPathElements * BytesPerLargestPathElement
           + curves * BytesPerCurve + drawnTexts * BytesPerDrawnText + subpaths * BytesPerSubpath
           + items * BytesPerItem + dashElements * BytesPerDashElement + shapes * BytesPerShape
           + pictureBytes * PictureCostPercent / 100
           + largestPictureBytes * LargestPictureCostPercent / 100 + glyphBytes + placedGlyphBytes
           + addedPictureBytes * AddedPictureCostPercent / 100
           + editedPictureBytes * EditedPictureCostPercent / 100 + fileBytes * BytesPerFileByte
           + jsonValues * BytesPerJsonValue + jsonContainers * BytesPerJsonContainer
           + jsonTextBytes * BytesPerJsonTextByte + dxfPairs * BytesPerDxfPair + BytesPerOpen;
}

bool ContentMemory::reusesBeyondBound() const
{
    return clonedNodes > SvgImportLimits().useClonedNodes;
}

ContentMemory::Check ContentMemory::checkAvailable(const std::function<ContentMemory()> &count)
{
    Check check;
    check.available = SystemMemory::availableBytes();
    const ContentMemory content = count();
    check.needed = content.bytes();
    check.reusesBeyondBound = content.reusesBeyondBound();
    check.expandsBeyondBound = content.expandsBeyondBound;
    return check;
}

QString ContentMemory::Check::refusal(const QString &path) const
{
    if (expandsBeyondBound)
        return ContentMemory::expansionRefusal(path);
    return reusesBeyondBound ? ContentMemory::reuseRefusal(path)
                             : ContentMemory::refusal(path, needed, available);
}

QString ContentMemory::expansionRefusal(const QString &path)
{
    return QCoreApplication::translate("ContentMemory",
                                       "%1 was not opened: the entities and default attributes "
                                       "its document type declares make it expand to more than "
                                       "%2 times its size.")
            .arg(path)
            .arg(BoundedXmlReader::ExpansionFactor);
}

QString ContentMemory::reuseRefusal(const QString &path)
{
    return QCoreApplication::translate("ContentMemory",
                                       "%1 was not opened: the elements it reuses (\"use\") "
                                       "expand to more than %L2 elements, more than the program "
                                       "draws of one file.")
            .arg(path)
            .arg(SvgImportLimits().useClonedNodes);
}

QString ContentMemory::refusal(const QString &path, qint64 needed, qint64 available)
{
    constexpr qint64 MB = 1000 * 1000;
    return QCoreApplication::translate("ContentMemory",
                                       "%1 was not opened: what it holds needs about %2 MB of "
                                       "memory, and this computer has %3 MB available. Close "
                                       "other programs and try again, or open it on a computer "
                                       "with more memory.")
            .arg(path)
            .arg((needed + MB - 1) / MB)
            .arg(available / MB);
}
