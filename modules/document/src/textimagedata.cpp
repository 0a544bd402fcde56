#include "textimagedata.h"

#include "project.h"
#include "stripfill.h"
#include "symbol.h"
#include "xmltext_p.h"

#include <svg/sharedwork.h>

#include <QAbstractEventDispatcher>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Qt's font engines share one FreeType face per font file and thread, and the outline a glyph
// gets from that face depends on what the thread has drawn with it before: a glyph painted at an
// offset within a pixel, at another size, comes back as an outline a sixty-fourth of a pixel
// apart. The thread that paints the windows (the text dialog's field, the item list) would lay
// out texts with faces in whatever state that painting left, and a text would come back from
// its file moved after other texts had been shown. Texts are shaped and outlined on a thread of
// their own that paints nothing, so that a text's outline depends on the text and its settings
// only.
class FontThread
{
public:
    // The thread lives as long as the process. It is never joined: its fonts stay with it to the
    // end, as the main thread's do, instead of being left behind by a thread that has ended.
    static FontThread &instance()
    {
        static auto *thread = new FontThread;
        return *thread;
    }

    FontThread(const FontThread &) = delete;
    FontThread &operator=(const FontThread &) = delete;

    // Runs work on the thread and returns once it has ended, rethrowing what it threw. Callers
    // take turns. Where no thread could be started, and on the thread itself, work runs here.
    void run(const std::function<void()> &work)
    {
        if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id()) {
            work();
            return;
        }
        const std::lock_guard turn(m_turn);
        std::exception_ptr failure;
        {
            std::unique_lock lock(m_mutex);
            m_work = &work;
            m_failure = &failure;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_work == nullptr; });
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    FontThread()
    {
        try {
            m_thread = std::thread([this] { serve(); });
        } catch (const std::system_error &) {
            // Texts are then laid out on the calling thread, as before.
        }
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_work != nullptr; });
            try {
                (*m_work)();
            } catch (...) {
                *m_failure = std::current_exception();
            }
            m_work = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_turn;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()> *m_work = nullptr;
    std::exception_ptr *m_failure = nullptr;
    std::thread m_thread;
};

// Runs work, which shapes or outlines glyphs, where no painting changes the fonts' faces.
void withFonts(const std::function<void()> &work)
{
    FontThread::instance().run(work);
}

const QRegularExpression &newLineReg()
{
    static const QRegularExpression reg(QStringLiteral("\r\n|\n|\r"));
    return reg;
}

// path.united(other) into path. Outlines whose boxes stand apart are united by putting the
// second after the first, which is what united() gives them too; here the first is extended in
// place instead of copied.
void unite(QPainterPath &path, const QPainterPath &other)
{
    if (!path.isEmpty() && !other.isEmpty() && path.fillRule() == other.fillRule() && path != other
        && !path.boundingRect().intersects(other.boundingRect())) {
        path.addPath(other);
    } else {
        path = path.united(other);
    }
}

// The lines united so far. Where united() would put outlines one after the other, they are
// kept as pieces and put together once at the end, so that a page of lines is not copied again
// at every level of the pairing. Pieces of straight lines only, none ending in a move, have
// their exact box from their points, as boundingRect() takes it; the union of others is made
// whole at once.
struct Outline
{
    QList<QPainterPath> pieces;
    qsizetype elements = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool straight = false;

    static Outline of(QPainterPath path)
    {
        Outline outline;
        outline.elements = path.elementCount();
        outline.straight
                = !path.isEmpty()
                  && path.elementAt(path.elementCount() - 1).type != QPainterPath::MoveToElement;
        for (int i = 0; i < path.elementCount() && outline.straight; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type != QPainterPath::MoveToElement && e.type != QPainterPath::LineToElement) {
                outline.straight = false;
            } else if (i == 0) {
                outline.left = outline.right = e.x;
                outline.top = outline.bottom = e.y;
            } else {
                outline.left = std::min(outline.left, e.x);
                outline.right = std::max(outline.right, e.x);
                outline.top = std::min(outline.top, e.y);
                outline.bottom = std::max(outline.bottom, e.y);
            }
        }
        outline.pieces.append(std::move(path));
        return outline;
    }

    QPainterPath whole() const
    {
        QPainterPath path = pieces.first();
        if (pieces.size() > 1) {
            path.reserve(int(elements));
            for (qsizetype i = 1; i < pieces.size(); ++i)
                path.addPath(pieces.at(i));
        }
        return path;
    }

    QRectF bounds() const { return QRectF(left, top, right - left, bottom - top); }

    void unite(Outline &other)
    {
        if (straight && other.straight
            && pieces.first().fillRule() == other.pieces.first().fillRule()
            && !bounds().intersects(other.bounds())
            && (elements != other.elements || whole() != other.whole())) {
            pieces += other.pieces;
            elements += other.elements;
            left = std::min(left, other.left);
            right = std::max(right, other.right);
            top = std::min(top, other.top);
            bottom = std::max(bottom, other.bottom);
        } else {
            QPainterPath path = whole();
            ::unite(path, other.whole());
            *this = of(std::move(path));
        }
        other = Outline();
    }
};

// Simplifying at 16 times the size keeps the merge of overlapping glyph contours from
// collapsing small details.
constexpr double Up = 16;

// Pairs neighbours, then pairs of pairs, so that each outline takes part in about log n unions
// instead of each being united with all before it; up to three the order is the one-by-one
// order. The first outline is the union of all.
void uniteInPairs(std::vector<Outline> &outlines, bool inParallel)
{
    const auto count = qsizetype(outlines.size());
    for (qsizetype step = 1; step < count; step *= 2) {
        const qsizetype pairs = (count - step + 2 * step - 1) / (2 * step);
        const auto unitePair = [&, step](qsizetype pair) {
            const auto i = std::size_t(pair * 2 * step);
            outlines[i].unite(outlines[i + std::size_t(step)]);
        };
        if (inParallel) {
            Svg::forEachIndex(pairs, unitePair);
        } else {
            for (qsizetype pair = 0; pair < pairs; ++pair)
                unitePair(pair);
        }
    }
}

// The lines cut at their tabs, each piece where the line's layout sets it: an outline made from
// a line's text gives a tab no width, and its stops are the item's own (tabStopDistance).
QList<PositionedText> piecesBetweenTabs(const QList<PositionedText> &lines, const QFont &font)
{
    QList<PositionedText> pieces;
    pieces.reserve(lines.size());
    withFonts([&] {
        for (const PositionedText &line : lines) {
            if (!line.text.contains(QLatin1Char('\t'))) {
                pieces.append(line);
                continue;
            }
            QTextLayout layout(line.text, font);
            QTextOption option = layout.textOption();
            option.setUseDesignMetrics(true);
            option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
            option.setTabStopDistance(TextImageData::tabStopDistance(font));
            layout.setTextOption(option);
            layout.beginLayout();
            const QTextLine textLine = layout.createLine();
            layout.endLayout();
            if (!textLine.isValid())
                continue;
            const double start = textLine.cursorToX(0);
            for (qsizetype from = 0; from < line.text.size();) {
                qsizetype tab = line.text.indexOf(QLatin1Char('\t'), from);
                if (tab < 0)
                    tab = line.text.size();
                if (tab > from) {
                    const double x = textLine.cursorToX(int(from)) - start;
                    pieces.append({line.position + QPointF(x, 0), line.text.mid(from, tab - from)});
                }
                from = tab + 1;
            }
        }
    });
    return pieces;
}

// Each line's own outline, simplified, united with the others: what a line's decorations need.
QPainterPath outlineOfLines(const QList<PositionedText> &lines, const QFont &font)
{
    const QTransform up = QTransform::fromScale(Up, Up);
    const QTransform down = up.inverted();
    std::vector<QPainterPath> paths(std::size_t(lines.size()));
    withFonts([&] {
        for (qsizetype i = 0; i < lines.size(); ++i)
            paths[std::size_t(i)].addText(lines.at(i).position, font, lines.at(i).text);
    });
    std::vector<Outline> outlines(std::size_t(lines.size()));
    Svg::forEachIndex(lines.size(), [&](qsizetype i) {
        QPainterPath &path = paths[std::size_t(i)];
        path.setFillRule(Qt::WindingFill);
        outlines[std::size_t(i)] = Outline::of(down.map(up.map(path).simplified()));
        path = QPainterPath();
    });
    uniteInPairs(outlines, true);
    return outlines.empty() ? QPainterPath() : outlines.front().whole();
}

// One glyph of one font, simplified on its own at the enlarged size, with its origin at 0.
struct GlyphOutline
{
    QPainterPath path;
    QRectF bounds;
};

// A glyph set on the page: which outline, and where its origin stands (enlarged).
struct PlacedGlyph
{
    qsizetype outline = 0;
    QPointF origin;
    QRectF bounds;
};

// Glyphs whose boxes meet, each with the others it meets through any chain of them.
class Clusters
{
public:
    explicit Clusters(qsizetype count)
        : m_parent(std::size_t(count))
    {
        for (qsizetype i = 0; i < count; ++i)
            m_parent[std::size_t(i)] = i;
    }

    qsizetype root(qsizetype i)
    {
        while (m_parent[std::size_t(i)] != i) {
            m_parent[std::size_t(i)] = m_parent[std::size_t(m_parent[std::size_t(i)])];
            i = m_parent[std::size_t(i)];
        }
        return i;
    }

    void join(qsizetype a, qsizetype b)
    {
        a = root(a);
        b = root(b);
        // The earlier glyph stays the root, so that a cluster is named by its first glyph.
        if (a != b)
            m_parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<qsizetype> m_parent;
};

// Boxes that touch count as meeting: glyphs that share an edge are merged into one contour.
bool meet(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
           && b.top() <= a.bottom();
}

// The straight edges of an outline of lines, moved by offset, that reach into area.
void edgesIn(const QPainterPath &path, QPointF offset, const QRectF &area,
             std::vector<QLineF> &edges)
{
    edges.clear();
    const auto add = [&](QPointF from, QPointF to) {
        if (std::max(from.x(), to.x()) >= area.left() && std::min(from.x(), to.x()) <= area.right()
            && std::max(from.y(), to.y()) >= area.top()
            && std::min(from.y(), to.y()) <= area.bottom()) {
            edges.emplace_back(from, to);
        }
    };
    QPointF first;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF point(e.x + offset.x(), e.y + offset.y());
        if (e.isMoveTo()) {
            if (i > 0 && last != first)
                add(last, first);
            first = point;
        } else {
            add(last, point);
        }
        last = point;
    }
    if (path.elementCount() > 0 && last != first)
        add(last, first);
}

double turn(QPointF a, QPointF b, QPointF c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// Whether two edges share a point, their ends and edges lying on each other included.
bool edgesMeet(const QLineF &a, const QLineF &b)
{
    const double t1 = turn(a.p1(), a.p2(), b.p1());
    const double t2 = turn(a.p1(), a.p2(), b.p2());
    const double t3 = turn(b.p1(), b.p2(), a.p1());
    const double t4 = turn(b.p1(), b.p2(), a.p2());
    if (t1 == 0 && t2 == 0) {
        return std::max(a.x1(), a.x2()) >= std::min(b.x1(), b.x2())
               && std::max(b.x1(), b.x2()) >= std::min(a.x1(), a.x2())
               && std::max(a.y1(), a.y2()) >= std::min(b.y1(), b.y2())
               && std::max(b.y1(), b.y2()) >= std::min(a.y1(), a.y2());
    }
    return ((t1 <= 0 && t2 >= 0) || (t1 >= 0 && t2 <= 0))
           && ((t3 <= 0 && t4 >= 0) || (t3 >= 0 && t4 <= 0));
}

// Whether two placed glyph outlines touch, cross or hold one another: only those a union
// changes. Only the edges within the overlap of their boxes can meet.
bool outlinesMeet(const QPainterPath &a, QPointF originA, const QRectF &boxA, const QPainterPath &b,
                  QPointF originB, const QRectF &boxB)
{
    const QRectF area(
            QPointF(std::max(boxA.left(), boxB.left()), std::max(boxA.top(), boxB.top())),
            QPointF(std::min(boxA.right(), boxB.right()), std::min(boxA.bottom(), boxB.bottom())));
    thread_local std::vector<QLineF> edgesA;
    thread_local std::vector<QLineF> edgesB;
    edgesIn(a, originA, area, edgesA);
    edgesIn(b, originB, area, edgesB);
    for (const QLineF &edgeA : edgesA) {
        for (const QLineF &edgeB : edgesB) {
            if (edgesMeet(edgeA, edgeB))
                return true;
        }
    }
    // No edges meet: one holds the other only if its box does, and then holds all of it.
    const auto holds = [](const QPainterPath &outer, QPointF outerOrigin, const QRectF &outerBox,
                          const QPainterPath &inner, QPointF innerOrigin, const QRectF &innerBox) {
        if (!outerBox.contains(innerBox) || inner.elementCount() == 0)
            return false;
        const QPainterPath::Element e = inner.elementAt(0);
        return outer.contains(QPointF(e.x, e.y) + innerOrigin - outerOrigin);
    };
    return holds(a, originA, boxA, b, originB, boxB) || holds(b, originB, boxB, a, originA, boxA);
}

// The outline of every glyph of the lines, merged where glyphs overlap. Each distinct glyph is
// shaped and simplified once; the page is made by placing copies of those outlines where the
// lines' shaping puts them, and only glyphs whose boxes meet are united, so the time follows
// the number of glyphs. Glyphs are placed exactly where QPainterPath::addText would place
// them on the same lines.
QPainterPath outlineOfGlyphs(const QList<PositionedText> &lines, const QFont &font)
{
    std::vector<QPainterPath> shapes;
    std::vector<PlacedGlyph> placed;
    withFonts([&] {
        QList<QRawFont> fonts;
        QList<QHash<quint32, qsizetype>> indexOfGlyph;
        for (const PositionedText &line : lines) {
            QTextLayout layout(line.text, font);
            layout.setCacheEnabled(true);
            QTextOption option = layout.textOption();
            option.setUseDesignMetrics(true);
            // addText starts every line at its position, whichever way the text runs.
            option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine textLine = layout.createLine();
            layout.endLayout();
            if (!textLine.isValid())
                continue;
            const QPointF origin
                    = line.position - QPointF(textLine.x(), textLine.y() + textLine.ascent());
            for (const QGlyphRun &run : textLine.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                qsizetype f = fonts.indexOf(raw);
                if (f < 0) {
                    f = fonts.size();
                    fonts.append(raw);
                    indexOfGlyph.append(QHash<quint32, qsizetype>());
                }
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    auto found = indexOfGlyph[f].constFind(glyphs.at(g));
                    if (found == indexOfGlyph[f].cend()) {
                        found = indexOfGlyph[f].insert(glyphs.at(g), qsizetype(shapes.size()));
                        shapes.push_back(raw.pathForGlyph(glyphs.at(g)));
                    }
                    placed.push_back({*found, origin + positions.at(g), {}});
                }
            }
        }
    });

    // Each glyph's outline on its own, as the page's simplification would make it. Scaling by
    // a power of two is exact, so a copy moved at this size has the very points of one moved
    // at the enlarged size and scaled back.
    const QTransform up = QTransform::fromScale(Up, Up);
    const QTransform down = QTransform::fromScale(1 / Up, 1 / Up);
    std::vector<GlyphOutline> outlines(shapes.size());
    Svg::forEachIndex(qsizetype(shapes.size()), [&](qsizetype i) {
        QPainterPath path = up.map(shapes[std::size_t(i)]);
        path.setFillRule(Qt::WindingFill);
        GlyphOutline &outline = outlines[std::size_t(i)];
        outline.path = down.map(path.simplified());
        outline.bounds = outline.path.boundingRect();
    });
    shapes.clear();

    // Blanks draw nothing and meet nothing.
    std::erase_if(placed, [&](const PlacedGlyph &glyph) {
        return outlines[std::size_t(glyph.outline)].path.isEmpty();
    });
    for (PlacedGlyph &glyph : placed)
        glyph.bounds = outlines[std::size_t(glyph.outline)].bounds.translated(glyph.origin);

    // Glyphs whose outlines meet. Boxes are sorted into square cells as large as the largest
    // box, so each glyph is held against those of at most four cells; a pair is looked at in
    // the one cell that holds the top-left corner of where their boxes overlap.
    const auto count = qsizetype(placed.size());
    double cell = 1;
    for (const PlacedGlyph &glyph : placed)
        cell = std::max({cell, glyph.bounds.width(), glyph.bounds.height()});
    const auto cellOf = [cell](double x, double y) {
        return std::pair<qint64, qint64>(qint64(std::floor(x / cell)),
                                         qint64(std::floor(y / cell)));
    };
    QHash<std::pair<qint64, qint64>, std::vector<qsizetype>> cells;
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF &box = placed[std::size_t(i)].bounds;
        const auto [left, top] = cellOf(box.left(), box.top());
        const auto [right, bottom] = cellOf(box.right(), box.bottom());
        for (qint64 y = top; y <= bottom; ++y) {
            for (qint64 x = left; x <= right; ++x)
                cells[{x, y}].push_back(i);
        }
    }
    Clusters clusters(count);
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const std::vector<qsizetype> &held = it.value();
        for (std::size_t i = 0; i < held.size(); ++i) {
            const PlacedGlyph &a = placed[std::size_t(held[i])];
            for (std::size_t j = i + 1; j < held.size(); ++j) {
                const PlacedGlyph &b = placed[std::size_t(held[j])];
                // Glyphs already merged are not looked at again: a stack of glyphs over one
                // another, as a hostile file may hold, costs one outline test per glyph.
                if (!meet(a.bounds, b.bounds) || clusters.root(held[i]) == clusters.root(held[j])
                    || cellOf(std::max(a.bounds.left(), b.bounds.left()),
                              std::max(a.bounds.top(), b.bounds.top()))
                               != it.key()) {
                    continue;
                }
                if (outlinesMeet(outlines[std::size_t(a.outline)].path, a.origin, a.bounds,
                                 outlines[std::size_t(b.outline)].path, b.origin, b.bounds)) {
                    clusters.join(held[i], held[j]);
                }
            }
        }
    }

    // The glyphs of each cluster in page order; a cluster stands where its first glyph does.
    std::vector<qsizetype> clusterOf(placed.size(), -1);
    std::vector<std::vector<qsizetype>> members;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype root = clusters.root(i);
        if (clusterOf[std::size_t(root)] < 0) {
            clusterOf[std::size_t(root)] = qsizetype(members.size());
            members.emplace_back();
        }
        members[std::size_t(clusterOf[std::size_t(root)])].push_back(i);
    }
    const auto glyphAt = [&](qsizetype i) {
        const PlacedGlyph &glyph = placed[std::size_t(i)];
        return outlines[std::size_t(glyph.outline)].path.translated(glyph.origin);
    };
    std::vector<QPainterPath> merged(members.size());
    Svg::forEachIndex(qsizetype(members.size()), [&](qsizetype c) {
        const std::vector<qsizetype> &glyphs = members[std::size_t(c)];
        if (glyphs.size() == 1)
            return;
        std::vector<Outline> parts;
        parts.reserve(glyphs.size());
        for (const qsizetype g : glyphs)
            parts.push_back(Outline::of(up.map(glyphAt(g))));
        uniteInPairs(parts, false);
        merged[std::size_t(c)] = down.map(parts.front().whole());
    });

    qsizetype elements = 0;
    for (std::size_t c = 0; c < members.size(); ++c) {
        elements += members[c].size() == 1
                            ? outlines[std::size_t(placed[std::size_t(members[c].front())].outline)]
                                      .path.elementCount()
                            : merged[c].elementCount();
    }
    QPainterPath page;
    // The rule of the simplified outlines, which stand apart.
    page.setFillRule(Qt::OddEvenFill);
    page.reserve(int(std::min<qsizetype>(elements, INT_MAX)));
    for (std::size_t c = 0; c < members.size(); ++c)
        page.addPath(members[c].size() == 1 ? glyphAt(members[c].front()) : merged[c]);
    return page;
}

constexpr QRgb ProcessGrey = qRgb(50, 50, 50);
constexpr QRgb FillAndStrokeGrey = qRgb(150, 150, 150);

} // namespace

namespace {

// The lines of text under layout, each where its baseline starts; the empty ones too where
// emptyLines. Runs on any thread.
QList<PositionedText> linesOf(const QString &text, const TextLayout &textLayout, bool emptyLines)
{
    const QFont &font = textLayout.font;
    const double step = font.pixelSize() * textLayout.lineHeight;
    const int alignment = int(textLayout.alignment);
    const bool aligned = alignment == Qt::AlignRight || alignment == int(Qt::AlignCenter);

    QList<PositionedText> lines;
    const QStringList parts = text.split(newLineReg());
    std::vector<double> widths(aligned ? std::size_t(parts.size()) : 0);
    if (aligned) {
        withFonts([&] {
            const QFontMetricsF metrics(font);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (!parts.at(i).isEmpty())
                    widths[std::size_t(i)] = metrics.horizontalAdvance(parts.at(i));
            }
        });
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &line = parts.at(i);
        if (line.isEmpty() && !emptyLines)
            continue;
        // An empty line stands at 0 whatever the alignment (not at minus zero).
        double x = 0;
        if (!line.isEmpty()) {
            const double width = aligned ? widths[std::size_t(i)] : 0;
            if (alignment == Qt::AlignRight)
                x = -width;
            else if (alignment == int(Qt::AlignCenter))
                x = -width * 0.5;
        }
        const double y = double(i) * step;
        lines.append({QPointF(std::trunc(x), std::trunc(y)), line});
    }
    return lines;
}

// The outline of text under layout, its bounds filled. Runs on any thread: glyphs are shaped
// and outlined on the font thread, and nothing else is shared.
QPainterPath outlineOf(const QString &text, const TextLayout &textLayout)
{
    const QFont &font = textLayout.font;
    const QList<PositionedText> lines = piecesBetweenTabs(linesOf(text, textLayout, false), font);
    // Lines drawn through a glyph add rules of their own, which only a line's own outline has.
    const bool byLines = font.underline() || font.overline() || font.strikeOut();
    QPainterPath path = byLines ? outlineOfLines(lines, font) : outlineOfGlyphs(lines, font);
    if (path.isEmpty())
        path.setFillRule(Qt::WindingFill);
    // Both bounds the outline caches, filled before any other thread reads it.
    static_cast<void>(path.boundingRect());
    static_cast<void>(path.controlPointRect());
    return path;
}

struct TextToLayOut
{
    QString text;
    TextLayout layout;
    QPainterPath outline;
    std::exception_ptr failure;
};

thread_local bool onLayoutThread = false;

// Lays out every text at once and waits for them, rethrowing what the first that failed threw.
void layOutAll(std::vector<TextToLayOut> &texts)
{
    const auto layOut = [](TextToLayOut &text) {
        try {
            text.outline = outlineOf(text.text, text.layout);
        } catch (...) {
            text.failure = std::current_exception();
        }
    };
    if (onLayoutThread) {
        for (TextToLayOut &text : texts)
            layOut(text);
    } else {
        QSemaphore done;
        for (TextToLayOut &text : texts) {
            TextImageData::layoutThreads().start([&text, &done, layOut] {
                onLayoutThread = true;
                layOut(text);
                onLayoutThread = false;
                done.release();
            });
        }
        done.acquire(int(texts.size()));
    }
    for (const TextToLayOut &text : texts) {
        if (text.failure)
            std::rethrow_exception(text.failure);
    }
}

} // namespace

// The threads texts are laid out on, one a text. The thread that asks only waits, or goes on
// (finishBehind): the window's thread spends nothing on the outlines of the texts it opens or
// adds.
QThreadPool &TextImageData::layoutThreads()
{
    // Lives as long as the process, as the font thread does.
    static auto *threads = [] {
        auto *pool = new QThreadPool;
        pool->setObjectName(QStringLiteral("TextLayout"));
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return pool;
    }();
    return *threads;
}

// An outline being laid out behind: made once, then only read.
struct TextImageData::Behind
{
    const QPainterPath &outline()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return done; });
        return path;
    }
    void end(QPainterPath laidOut)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            path = std::move(laidOut);
            done = true;
        }
        ended.notify_all();
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QPainterPath path;
};

TextImageData::~TextImageData()
{
    // A frozen copy (an estimate's, a job's) lets its layout run on: the text it came from
    // still waits for it.
    if (m_pending && !m_frozen)
        m_pending->outline();
}

QPainterPath TextImageData::painterPath() const
{
    return m_pending ? m_pending->outline() : m_path;
}

QRectF TextImageData::boundingRect() const
{
    // Filled as the outline was made: reading it changes nothing in the shared path.
    return m_pending ? m_pending->outline().boundingRect() : m_boundingRect;
}

TextImageData *TextImageData::frozenCopy() const
{
    auto *copy = new TextImageData(Unlaid{});
    copy->m_type = m_type;
    copy->m_boundingRect = m_boundingRect;
    copy->m_text = m_text;
    copy->m_textLayout = m_textLayout;
    copy->m_processType = m_processType;
    copy->m_pen = m_pen;
    copy->m_brush = m_brush;
    // Shared, not copied: a page of glyphs has millions of points. Reading a path fills
    // caches in its shared data; its bounds were filled as it was made (updateTextPath), so
    // another thread only reads them, and the paint engine's converted form, kept apart from
    // the points, is made only by painting, which only the GUI thread does.
    copy->m_path = m_path;
    copy->m_pending = m_pending;
    copy->m_frozen = true;
    return copy;
}

TextLayout::TextLayout()
{
    font.setPixelSize(12);
}

TextImageData::TextImageData(const QString &text, const TextLayout &layout, ProcessType type)
    : m_text(storedText(text))
{
    m_type = Text;
    setTextLayout(layout);
    setProcessType(type);
}

QString TextImageData::storedText(const QString &text)
{
    QString stored = text;
    for (QChar &c : stored) {
        if (c == u'\v' || c == u'\f')
            c = u'\n';
    }
    return xmlText(stored);
}

void TextImageData::setText(const QString &text)
{
    m_text = storedText(text);
    updateTextPath();
}

void TextImageData::setTextLayout(const TextLayout &layout)
{
    m_textLayout = layout;
    QFont &font = m_textLayout.font;
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF()))));
    double &lineHeight = m_textLayout.lineHeight;
    if (std::isnan(lineHeight))
        lineHeight = 1.0;
    lineHeight = std::clamp(lineHeight, -TextLayout::MaxLineHeight, TextLayout::MaxLineHeight);
    updateTextPath();
}

void TextImageData::setProcessType(ProcessType type)
{
    m_processType = type;
    switch (type) {
    case ProcessType::Fill:
        m_pen.setColor(Qt::transparent);
        m_brush.setColor(ProcessGrey);
        break;
    case ProcessType::Stroke:
        m_pen.setColor(ProcessGrey);
        m_brush.setColor(Qt::transparent);
        break;
    case ProcessType::FillAndStroke:
        m_pen.setColor(ProcessGrey);
        m_brush.setColor(FillAndStrokeGrey);
        break;
    }
    m_pen.setCosmetic(true);
    emit dataChanged();
}

QList<PositionedText> TextImageData::layoutText() const
{
    return linesOf(m_text, m_textLayout, false);
}

QList<PositionedText> TextImageData::layoutEveryLine() const
{
    return linesOf(m_text, m_textLayout, true);
}

namespace {

// The innermost LayoutTogether living on this thread: its texts wait to be laid out.
thread_local TextImageData::LayoutTogether *waitingTogether = nullptr;

} // namespace

void TextImageData::updateTextPath()
{
    if (LayoutTogether *together = waitingTogether) {
        if (!together->m_texts.contains(this))
            together->m_texts.append(this);
        return;
    }
    std::vector<TextToLayOut> texts(1);
    texts.front().text = m_text;
    texts.front().layout = m_textLayout;
    layOutAll(texts);
    setOutline(std::move(texts.front().outline));
}

void TextImageData::setOutline(QPainterPath outline)
{
    // A layout still running behind is of the text as it was.
    m_pending.reset();
    m_path = std::move(outline);
    // The bounds were filled as the outline was made, before any snapshot shares it.
    m_boundingRect = m_path.boundingRect();
    emit dataChanged();
}

TextImageData::LayoutTogether::LayoutTogether()
    : m_outer(waitingTogether)
    , m_exceptions(std::uncaught_exceptions())
{
    waitingTogether = this;
}

TextImageData::LayoutTogether::~LayoutTogether()
{
    // A destructor throws nothing: whoever needs to hear of a failure finishes first.
    if (!m_finished && std::uncaught_exceptions() == m_exceptions) {
        try {
            finish();
        } catch (...) {
        }
    }
    if (waitingTogether == this)
        waitingTogether = m_outer;
}

void TextImageData::LayoutTogether::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    waitingTogether = m_outer;
    QList<TextImageData *> texts;
    texts.reserve(m_texts.size());
    for (const QPointer<TextImageData> &text : std::as_const(m_texts)) {
        if (text)
            texts.append(text.data());
    }
    m_texts.clear();
    std::vector<TextToLayOut> work(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        work[std::size_t(i)].text = texts.at(i)->m_text;
        work[std::size_t(i)].layout = texts.at(i)->m_textLayout;
    }
    layOutAll(work);
    // A text that went while the others were laid out takes nothing.
    QList<QPointer<TextImageData>> kept(texts.cbegin(), texts.cend());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept.at(i))
            kept.at(i)->setOutline(std::move(work[std::size_t(i)].outline));
    }
}

void TextImageData::LayoutTogether::finishBehind()
{
    if (m_finished)
        return;
    if (onLayoutThread) {
        finish();
        return;
    }
    m_finished = true;
    waitingTogether = m_outer;
    for (const QPointer<TextImageData> &text : std::as_const(m_texts)) {
        if (!text)
            continue;
        auto behind = std::make_shared<Behind>();
        text->m_pending = behind;
        // Told on the text's own thread, where it lives and may go meanwhile; a thread without
        // an event loop reads the outline through painterPath() alone.
        QAbstractEventDispatcher *home = QAbstractEventDispatcher::instance(text->thread());
        layoutThreads().start(
                [behind, text, home, words = text->m_text, layout = text->m_textLayout] {
                    QPainterPath outline;
                    onLayoutThread = true;
                    try {
                        outline = outlineOf(words, layout);
                    } catch (...) {
                        qWarning("A text could not be laid out; it is left without outline.");
                        outline = QPainterPath();
                        outline.setFillRule(Qt::WindingFill);
                    }
                    onLayoutThread = false;
                    // Told before it ends: a text that waits for the end as it goes (its
                    // destructor) leaves nothing that could still reach for the event loop of its
                    // thread.
                    if (home) {
                        QMetaObject::invokeMethod(
                                home,
                                [behind, text] {
                                    if (text)
                                        text->takeOutline(behind);
                                },
                                Qt::QueuedConnection);
                    }
                    behind->end(std::move(outline));
                });
    }
    m_texts.clear();
}

void TextImageData::takeOutline(const std::shared_ptr<Behind> &behind)
{
    if (m_pending != behind)
        return;
    setOutline(behind->outline());
}

double TextImageData::tabStopDistance(const QFont &font)
{
    return 2.0 * std::max(1, font.pixelSize());
}

TextCost TextCost::of(QStringView text)
{
    TextCost cost;
    cost.characters = text.size();
    // The blanks the writer keeps: below U+0020 XML holds only the tab and the line breaks.
    const auto blank = [](QChar c) {
        return c.isSpace() && (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r');
    };
    cost.drawn = text.size() - std::count_if(text.begin(), text.end(), blank);
    return cost;
}

TextCost TextCost::ofSymbols(const QList<SymbolPtr> &symbols, const ImageData *except)
{
    TextCost cost;
    for (const SymbolPtr &symbol : symbols) {
        const auto *text
                = qobject_cast<const TextImageData *>(symbol ? symbol->imageData() : nullptr);
        if (text && text != except)
            cost += of(text->text());
    }
    return cost;
}

TextCost TextCost::ofProject(const Project &project, const ImageData *except)
{
    return ofSymbols(project.symbols(), except);
}

TextCost TextCost::fileLimit(qint64 fileBytes)
{
    const qint64 bytes = std::max<qint64>(fileBytes, 0);
    return {std::max<qsizetype>(MaxDrawnCharacters, bytes),
            std::max<qsizetype>(MaxCharacters, bytes)};
}

QString TextImageData::singleLineText() const
{
    QString single = m_text;
    return single.remove(newLineReg());
}

bool TextImageData::penDraws() const
{
    return m_pen.style() != Qt::NoPen
           && !(m_pen.brush().style() == Qt::SolidPattern && m_pen.color().alpha() == 0);
}

namespace {

// From this many outline points on, a text's thumbnail is drawn beside the window's thread.
constexpr int CostlyThumbnailPoints = 20000;

QImage drawTextThumbnail(const QPainterPath &outline, const QBrush &brush, const QPen &pen,
                         bool penDraws, int size)
{
    const QRectF rect = outline.boundingRect();
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();
    if (!(std::max(w, h) > 0))
        return QImage();

    const qreal k = w / h > 1.0 ? 256 / w : 256 / h;
    // Whole zoom steps keep small text crisp; text too large for a zoom of 1 is scaled down
    // instead of vanishing at zoom 0.
    const qreal zoom = size * k;
    const qreal s = zoom >= 1 ? std::trunc(zoom) : zoom;
    if (!(s > 0))
        return QImage();

    QImage image(int(w * s + 2), int(h * s + 2), QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));

    QTransform transform;
    transform.translate(1 - x * s, 1 - y * s);
    transform.scale(s, s);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = transform.map(outline);
    // The fill, then the outline over it, as one drawPath() draws them.
    painter.setBrush(brush);
    StripFill::fill(&painter, path, image.rect());
    if (penDraws) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    return image;
}

} // namespace

QImage TextImageData::createThumbnail(int size) const
{
    const QImage image = drawTextThumbnail(painterPath(), m_brush, m_pen, penDraws(), size);
    return image.isNull() ? emptyThumbnail() : image;
}

std::function<QImage()> TextImageData::costlyThumbnail(int size) const
{
    // A blank stands in until the text has its outline, and dataChanged() has the picture made
    // again.
    if (m_pending)
        return [] {
            return emptyThumbnail();
        };
    if (m_path.elementCount() < CostlyThumbnailPoints)
        return {};
    // The outline is shared, never changed in place, and its bounds were filled as it was made
    // (updateTextPath): the drawing only reads it and draws a mapped copy.
    return [outline = m_path, brush = m_brush, pen = m_pen, penDraws = penDraws(), size] {
        const QImage image = drawTextThumbnail(outline, brush, pen, penDraws, size);
        return image.isNull() ? emptyThumbnail() : image;
    };
}
