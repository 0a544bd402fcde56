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
#include <QSet>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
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

// One closed contour of an outline of straight lines, its first point that of its move, and
// the box of its points.
struct Contour
{
    std::vector<QPointF> points;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Boxes that touch count as meeting: contours that share an edge are merged by a union.
bool boxesMeet(const Contour &a, const Contour &b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// An outline united so far. One of straight lines only, none ending in a move, is held contour
// by contour with their exact boxes, as boundingRect() takes them; others are held whole.
//
// A simplified outline fills by odd and even, and no two of its contours cross. When two such
// outlines are united, a contour of either whose box meets no box of the other's contours has
// an inside no contour of the other reaches: on that inside the union is the outline the
// contour belongs to, and the contour can be carried over as it is, the rest being united
// alone. A chain of glyphs that meet costs a union of the few contours about each seam instead
// of one of the whole chain, which Qt's clipper pays for with the square of its edges.
struct Outline
{
    std::vector<Contour> contours;
    QPainterPath curved;
    Qt::FillRule rule = Qt::OddEvenFill;
    qsizetype elements = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool straight = false;

    static Outline of(QPainterPath path)
    {
        Outline outline;
        outline.rule = path.fillRule();
        outline.elements = path.elementCount();
        outline.straight
                = !path.isEmpty()
                  && path.elementAt(path.elementCount() - 1).type != QPainterPath::MoveToElement;
        for (int i = 0; i < path.elementCount() && outline.straight; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type != QPainterPath::MoveToElement && e.type != QPainterPath::LineToElement)
                outline.straight = false;
            else if (i == 0 && !e.isMoveTo())
                outline.straight = false;
        }
        if (!outline.straight) {
            outline.curved = std::move(path);
            return outline;
        }
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                outline.contours.emplace_back();
                outline.contours.back().left = outline.contours.back().right = e.x;
                outline.contours.back().top = outline.contours.back().bottom = e.y;
            }
            Contour &contour = outline.contours.back();
            contour.points.emplace_back(e.x, e.y);
            contour.left = std::min(contour.left, e.x);
            contour.right = std::max(contour.right, e.x);
            contour.top = std::min(contour.top, e.y);
            contour.bottom = std::max(contour.bottom, e.y);
        }
        outline.fitBox();
        return outline;
    }

    void fitBox()
    {
        for (std::size_t i = 0; i < contours.size(); ++i) {
            const Contour &c = contours[i];
            left = i == 0 ? c.left : std::min(left, c.left);
            top = i == 0 ? c.top : std::min(top, c.top);
            right = i == 0 ? c.right : std::max(right, c.right);
            bottom = i == 0 ? c.bottom : std::max(bottom, c.bottom);
        }
    }

    static QPainterPath pathOf(const std::vector<const Contour *> &contours, Qt::FillRule rule,
                               qsizetype elements)
    {
        QPainterPath path;
        path.setFillRule(rule);
        path.reserve(int(std::min<qsizetype>(elements, INT_MAX)));
        for (const Contour *contour : contours) {
            path.moveTo(contour->points.front());
            for (std::size_t i = 1; i < contour->points.size(); ++i)
                path.lineTo(contour->points[i]);
        }
        return path;
    }

    QPainterPath whole() const
    {
        if (!straight)
            return curved;
        std::vector<const Contour *> all;
        all.reserve(contours.size());
        for (const Contour &contour : contours)
            all.push_back(&contour);
        return pathOf(all, rule, elements);
    }

    QRectF bounds() const { return QRectF(left, top, right - left, bottom - top); }

    // Which contours of each meet a contour of the other, by their boxes.
    static void markMeeting(const Outline &a, const Outline &b, std::vector<char> &meetsA,
                            std::vector<char> &meetsB)
    {
        struct Entry
        {
            const Contour *contour;
            std::size_t index;
            int side;
        };
        std::vector<Entry> entries;
        const auto within = [](const Contour &c, const Outline &o) {
            return c.left <= o.right && o.left <= c.right && c.top <= o.bottom && o.top <= c.bottom;
        };
        for (std::size_t i = 0; i < a.contours.size(); ++i) {
            if (within(a.contours[i], b))
                entries.push_back({&a.contours[i], i, 0});
        }
        for (std::size_t i = 0; i < b.contours.size(); ++i) {
            if (within(b.contours[i], a))
                entries.push_back({&b.contours[i], i, 1});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry &x, const Entry &y) { return x.contour->left < y.contour->left; });
        // Those met so far whose right side a later left side may still reach, for each side.
        std::vector<const Entry *> open[2];
        for (const Entry &entry : entries) {
            std::vector<const Entry *> &others = open[1 - entry.side];
            std::erase_if(others, [&](const Entry *other) {
                return other->contour->right < entry.contour->left;
            });
            for (const Entry *other : others) {
                if (boxesMeet(*entry.contour, *other->contour)) {
                    (entry.side == 0 ? meetsA : meetsB)[entry.index] = 1;
                    (other->side == 0 ? meetsA : meetsB)[other->index] = 1;
                }
            }
            open[entry.side].push_back(&entry);
        }
    }

    void unite(Outline &other)
    {
        const bool bothStraight = straight && other.straight && rule == other.rule;
        if (bothStraight && !bounds().intersects(other.bounds())
            && (elements != other.elements || whole() != other.whole())) {
            takeContoursOf(other);
            other = Outline();
            return;
        }
        if (bothStraight) {
            std::vector<char> meets(contours.size());
            std::vector<char> otherMeets(other.contours.size());
            markMeeting(*this, other, meets, otherMeets);
            std::vector<const Contour *> near;
            std::vector<const Contour *> otherNear;
            qsizetype nearElements = 0;
            qsizetype otherNearElements = 0;
            for (std::size_t i = 0; i < contours.size(); ++i) {
                if (meets[i]) {
                    near.push_back(&contours[i]);
                    nearElements += qsizetype(contours[i].points.size());
                }
            }
            for (std::size_t i = 0; i < other.contours.size(); ++i) {
                if (otherMeets[i]) {
                    otherNear.push_back(&other.contours[i]);
                    otherNearElements += qsizetype(other.contours[i].points.size());
                }
            }
            if (near.empty()) {
                // Nothing of one reaches into the other: the union is both, as it stands.
                takeContoursOf(other);
                other = Outline();
                return;
            }
            // Qt's clipper merges nothing of outlines whose boxes only touch and every edge of
            // outlines whose boxes overlap: where the contours that meet have boxes that only
            // touch while the whole outlines' boxes overlap, the whole are united, as before.
            const auto boxOf = [](const std::vector<const Contour *> &of) {
                Outline box;
                for (const Contour *contour : of)
                    box.contours.push_back(
                            {{}, contour->left, contour->top, contour->right, contour->bottom});
                box.fitBox();
                return box.bounds();
            };
            if (near.size() < contours.size() || otherNear.size() < other.contours.size()) {
                if (boxOf(near).intersects(boxOf(otherNear))) {
                    const QPainterPath merged
                            = pathOf(near, rule, nearElements)
                                      .united(pathOf(otherNear, other.rule, otherNearElements));
                    Outline result = of(merged);
                    if (result.straight || merged.isEmpty()) {
                        Outline united;
                        united.straight = true;
                        united.rule = merged.isEmpty() ? rule : merged.fillRule();
                        united.contours.reserve(contours.size() - near.size()
                                                + result.contours.size() + other.contours.size()
                                                - otherNear.size());
                        for (std::size_t i = 0; i < contours.size(); ++i) {
                            if (!meets[i])
                                united.contours.push_back(std::move(contours[i]));
                        }
                        for (Contour &contour : result.contours)
                            united.contours.push_back(std::move(contour));
                        for (std::size_t i = 0; i < other.contours.size(); ++i) {
                            if (!otherMeets[i])
                                united.contours.push_back(std::move(other.contours[i]));
                        }
                        for (const Contour &contour : united.contours)
                            united.elements += qsizetype(contour.points.size());
                        united.fitBox();
                        *this = std::move(united);
                        other = Outline();
                        return;
                    }
                }
            }
        }
        QPainterPath path = whole();
        ::unite(path, other.whole());
        *this = of(std::move(path));
        other = Outline();
    }

    void takeContoursOf(Outline &other)
    {
        contours.reserve(contours.size() + other.contours.size());
        for (Contour &contour : other.contours)
            contours.push_back(std::move(contour));
        elements += other.elements;
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

// Simplifying at 16 times the size keeps the merge of overlapping glyph contours from
// collapsing small details.
constexpr double Up = 16;

// Unites the outlines, those near each other first: they are split in two halves across the
// longer side of their boxes, each half is united on its own, then the two, so that a union
// meets the other half only along the line between them. Each half keeps the outlines' order,
// and the half that holds the first outline comes first. The first outline is the union of all.
void uniteNearestFirst(std::vector<Outline> &outlines)
{
    struct Part
    {
        qsizetype index;
        QPointF centre;
    };
    const std::function<void(std::vector<Part> &)> uniteParts = [&](std::vector<Part> &parts) {
        if (parts.size() < 2)
            return;
        if (parts.size() == 2) {
            outlines[std::size_t(parts[0].index)].unite(outlines[std::size_t(parts[1].index)]);
            return;
        }
        double left = parts.front().centre.x();
        double right = left;
        double top = parts.front().centre.y();
        double bottom = top;
        for (const Part &part : parts) {
            left = std::min(left, part.centre.x());
            right = std::max(right, part.centre.x());
            top = std::min(top, part.centre.y());
            bottom = std::max(bottom, part.centre.y());
        }
        const bool across = right - left >= bottom - top;
        const auto key = [across](const Part &part) {
            return std::pair(across ? part.centre.x() : part.centre.y(), part.index);
        };
        std::vector<Part> sorted = parts;
        const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end(),
                         [&](const Part &a, const Part &b) { return key(a) < key(b); });
        const auto split = key(*middle);
        std::vector<Part> halves[2];
        for (const Part &part : parts)
            halves[key(part) < split ? 0 : 1].push_back(part);
        if (halves[1].front().index < halves[0].front().index)
            std::swap(halves[0], halves[1]);
        if (parts.size() >= 64) {
            Svg::forEachIndex(2, [&](qsizetype h) { uniteParts(halves[h]); });
        } else {
            uniteParts(halves[0]);
            uniteParts(halves[1]);
        }
        outlines[std::size_t(halves[0].front().index)].unite(
                outlines[std::size_t(halves[1].front().index)]);
    };
    std::vector<Part> parts;
    parts.reserve(outlines.size());
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const Outline &outline = outlines[i];
        const QRectF box = outline.straight ? outline.bounds() : outline.curved.boundingRect();
        parts.push_back({qsizetype(i), box.center()});
    }
    uniteParts(parts);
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

// Each line's own outline, simplified, united with the others: what a line's decorations need,
// where they cannot be told from the glyphs.
QPainterPath outlineOfWholeLines(const QList<PositionedText> &lines, const QFont &font)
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
    uniteNearestFirst(outlines);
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
    // A glyph set over a copy of itself, as where a file piles lines on one baseline, adds
    // nothing to its copy.
    {
        QSet<std::pair<qsizetype, std::pair<double, double>>> seen;
        std::erase_if(placed, [&](const PlacedGlyph &glyph) {
            const auto key = std::pair(glyph.outline,
                                       std::pair(glyph.origin.x() + 0.0, glyph.origin.y() + 0.0));
            if (seen.contains(key))
                return true;
            seen.insert(key);
            return false;
        });
    }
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
        uniteNearestFirst(parts);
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

// The rules a line's decorations add, as QPainterPath::addText draws them: what the decorated
// line holds beyond the plain one, each a rectangle of its own, a move and four lines back to
// its start. False where the two do not differ by rectangles alone.
bool rulesOf(const QPainterPath &decorated, const QPainterPath &plain, std::vector<QRectF> &rules)
{
    const int count = decorated.elementCount();
    int j = 0;
    for (int i = 0; i < count;) {
        if (j < plain.elementCount()) {
            const QPainterPath::Element d = decorated.elementAt(i);
            const QPainterPath::Element p = plain.elementAt(j);
            if (d.type == p.type && d.x == p.x && d.y == p.y) {
                ++i;
                ++j;
                continue;
            }
        }
        if (i + 5 > count || (i + 5 < count && !decorated.elementAt(i + 5).isMoveTo()))
            return false;
        QPainterPath::Element e[5];
        for (int k = 0; k < 5; ++k)
            e[k] = decorated.elementAt(i + k);
        if (!e[0].isMoveTo() || !e[1].isLineTo() || !e[2].isLineTo() || !e[3].isLineTo()
            || !e[4].isLineTo() || e[1].y != e[0].y || e[2].x != e[1].x || e[3].y != e[2].y
            || e[3].x != e[0].x || e[4].x != e[0].x || e[4].y != e[0].y || e[0].x == e[1].x
            || e[0].y == e[2].y) {
            return false;
        }
        rules.emplace_back(QPointF(std::min(e[0].x, e[1].x), std::min(e[0].y, e[2].y)),
                           QPointF(std::max(e[0].x, e[1].x), std::max(e[0].y, e[2].y)));
        i += 5;
    }
    return j == plain.elementCount();
}

// Rules of one height that overlap or touch make one rule.
std::vector<QRectF> joinedRules(std::vector<QRectF> rules)
{
    std::sort(rules.begin(), rules.end(), [](const QRectF &a, const QRectF &b) {
        return std::tuple(a.top(), a.bottom(), a.left())
               < std::tuple(b.top(), b.bottom(), b.left());
    });
    std::vector<QRectF> joined;
    for (const QRectF &rule : rules) {
        if (!joined.empty() && joined.back().top() == rule.top()
            && joined.back().bottom() == rule.bottom() && rule.left() <= joined.back().right()) {
            joined.back().setRight(std::max(joined.back().right(), rule.right()));
        } else {
            joined.push_back(rule);
        }
    }
    return joined;
}

// A contour of an outline cut from a rule at `from` and `to` and united with what meets that
// piece only: where it crosses the cuts, and which way.
struct RulePiece
{
    std::vector<QPointF> cycle;
    std::ptrdiff_t left = -1;
    std::ptrdiff_t right = -1;
    std::vector<Contour> others;
};

// The edge of a cycle from one of the points to the other, by the index of its start.
std::ptrdiff_t edgeBetween(const std::vector<QPointF> &cycle, QPointF a, QPointF b)
{
    const auto n = std::ptrdiff_t(cycle.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const QPointF &from = cycle[std::size_t(i)];
        const QPointF &to = cycle[std::size_t((i + 1) % n)];
        if ((from == a && to == b) || (from == b && to == a))
            return i;
    }
    return -1;
}

// The outline united with a rule, which meets the glyphs of its line and maybe others. The rule
// is cut in the gaps between the groups of contours it meets, each piece is united with its
// group alone, and the pieces are joined again along their cuts, which nothing but the rule
// reaches: a rule under a long line costs the unions of its glyphs, not one of the line. False,
// with the outline as it was, where the pieces do not join as a rule's pieces do.
bool uniteRule(Outline &outline, const QRectF &rule)
{
    Contour box;
    box.left = rule.left();
    box.right = rule.right();
    box.top = rule.top();
    box.bottom = rule.bottom();
    std::vector<std::size_t> meeting;
    for (std::size_t i = 0; i < outline.contours.size(); ++i) {
        if (boxesMeet(outline.contours[i], box))
            meeting.push_back(i);
    }
    std::sort(meeting.begin(), meeting.end(), [&](std::size_t a, std::size_t b) {
        return outline.contours[a].left < outline.contours[b].left;
    });
    // Groups of contours whose spans across overlap or touch, and the cuts between them.
    std::vector<std::vector<std::size_t>> groups;
    std::vector<double> cuts;
    double reach = 0;
    for (const std::size_t i : meeting) {
        const Contour &contour = outline.contours[i];
        if (!groups.empty()) {
            const double cut = reach + (contour.left - reach) / 2;
            if (contour.left > reach && cut > reach && cut < contour.left) {
                cuts.push_back(cut);
                groups.emplace_back();
            }
        } else {
            groups.emplace_back();
        }
        groups.back().push_back(i);
        reach = groups.back().size() == 1 ? contour.right : std::max(reach, contour.right);
    }
    if (groups.empty())
        groups.emplace_back();

    const auto pieces = qsizetype(groups.size());
    std::vector<RulePiece> made(static_cast<std::size_t>(pieces));
    std::atomic<bool> joins = true;
    std::atomic<bool> closed = false;
    Svg::forEachIndex(pieces, [&](qsizetype k) {
        const double from = k == 0 ? rule.left() : cuts[std::size_t(k - 1)];
        const double to = k + 1 == pieces ? rule.right() : cuts[std::size_t(k)];
        QPainterPath piece;
        piece.addRect(QRectF(QPointF(from, rule.top()), QPointF(to, rule.bottom())));
        std::vector<const Contour *> near;
        qsizetype elements = 0;
        for (const std::size_t i : groups[std::size_t(k)]) {
            near.push_back(&outline.contours[i]);
            elements += qsizetype(outline.contours[i].points.size());
        }
        const QPainterPath united
                = near.empty() ? piece
                               : Outline::pathOf(near, outline.rule, elements).united(piece);
        Outline result = Outline::of(united);
        RulePiece &own = made[std::size_t(k)];
        for (Contour &contour : result.contours) {
            std::vector<QPointF> cycle = contour.points;
            if (cycle.size() > 1 && cycle.front() == cycle.back()) {
                cycle.pop_back();
                closed = true;
            }
            const std::ptrdiff_t left = k == 0 ? -1
                                               : edgeBetween(cycle, QPointF(from, rule.top()),
                                                             QPointF(from, rule.bottom()));
            const std::ptrdiff_t right = k + 1 == pieces
                                                 ? -1
                                                 : edgeBetween(cycle, QPointF(to, rule.top()),
                                                               QPointF(to, rule.bottom()));
            if (left >= 0 || right >= 0) {
                if (!own.cycle.empty() || (k > 0 && left < 0) || (k + 1 < pieces && right < 0))
                    joins = false;
                own.cycle = std::move(cycle);
                own.left = left;
                own.right = right;
            } else {
                own.others.push_back(std::move(contour));
            }
        }
        if (!result.straight || (pieces > 1 && own.cycle.empty()))
            joins = false;
    });
    if (!joins)
        return false;

    // With one piece, the rule is whole and nothing is joined.
    std::vector<QPointF> joined;
    if (pieces > 1) {
        const auto at = [&](qsizetype k, std::ptrdiff_t i) {
            const std::vector<QPointF> &cycle = made[std::size_t(k)].cycle;
            const auto n = std::ptrdiff_t(cycle.size());
            return cycle[std::size_t(((i % n) + n) % n)];
        };
        // Points of piece k from index `from` forward to index `to`, both included.
        const auto arc = [&](qsizetype k, std::ptrdiff_t from, std::ptrdiff_t to, bool skipFirst) {
            const auto n = std::ptrdiff_t(made[std::size_t(k)].cycle.size());
            std::ptrdiff_t length = ((to - from) % n + n) % n;
            for (std::ptrdiff_t i = skipFirst ? 1 : 0; i <= length; ++i)
                joined.push_back(at(k, from + i));
        };
        // Each cut is crossed one way by the piece before and the other way by the one after.
        for (qsizetype k = 0; k + 1 < pieces; ++k) {
            const RulePiece &before = made[std::size_t(k)];
            const RulePiece &after = made[std::size_t(k + 1)];
            if (at(k, before.right) != at(k + 1, after.left + 1)
                || at(k, before.right + 1) != at(k + 1, after.left))
                return false;
        }
        const RulePiece &first = made.front();
        arc(0, first.right + 1, first.right, false);
        for (qsizetype k = 1; k + 1 < pieces; ++k)
            arc(k, made[std::size_t(k)].left + 1, made[std::size_t(k)].right, true);
        const RulePiece &last = made.back();
        arc(pieces - 1, last.left + 1, last.left, true);
        for (qsizetype k = pieces - 2; k >= 1; --k)
            arc(k, made[std::size_t(k)].right + 1, made[std::size_t(k)].left, true);
        joined.pop_back();
        // The rule's edges run straight through the cuts, as one edge each.
        std::vector<QPointF> kept;
        kept.reserve(joined.size());
        const auto n = joined.size();
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF &p = joined[i];
            const QPointF &previous = joined[(i + n - 1) % n];
            const QPointF &next = joined[(i + 1) % n];
            if (previous.y() == p.y() && next.y() == p.y()
                && std::binary_search(cuts.begin(), cuts.end(), p.x())) {
                continue;
            }
            kept.push_back(p);
        }
        joined = std::move(kept);
    }

    Outline result;
    result.straight = true;
    result.rule = outline.rule;
    std::vector<char> used(outline.contours.size());
    for (const std::size_t i : meeting)
        used[i] = 1;
    for (std::size_t i = 0; i < outline.contours.size(); ++i) {
        if (!used[i])
            result.contours.push_back(std::move(outline.contours[i]));
    }
    for (RulePiece &piece : made) {
        for (Contour &contour : piece.others)
            result.contours.push_back(std::move(contour));
    }
    if (!joined.empty()) {
        Contour contour;
        contour.points = std::move(joined);
        // Closed as the clipper closes its contours.
        if (closed)
            contour.points.push_back(contour.points.front());
        contour.left = contour.right = contour.points.front().x();
        contour.top = contour.bottom = contour.points.front().y();
        for (const QPointF &p : contour.points) {
            contour.left = std::min(contour.left, p.x());
            contour.right = std::max(contour.right, p.x());
            contour.top = std::min(contour.top, p.y());
            contour.bottom = std::max(contour.bottom, p.y());
        }
        result.contours.push_back(std::move(contour));
    }
    for (const Contour &contour : result.contours)
        result.elements += qsizetype(contour.points.size());
    result.fitBox();
    outline = std::move(result);
    return true;
}

// The outline of the lines with the rules their decorations draw: the glyphs as for plain text,
// then each rule united with what it meets.
QPainterPath outlineOfLines(const QList<PositionedText> &lines, const QFont &font)
{
    QFont plain = font;
    plain.setUnderline(false);
    plain.setOverline(false);
    plain.setStrikeOut(false);
    std::vector<QRectF> rules;
    bool apart = true;
    withFonts([&] {
        for (const PositionedText &line : lines) {
            QPainterPath decorated;
            decorated.addText(line.position, font, line.text);
            QPainterPath bare;
            bare.addText(line.position, plain, line.text);
            if (!rulesOf(decorated, bare, rules)) {
                apart = false;
                return;
            }
        }
    });
    if (!apart)
        return outlineOfWholeLines(lines, font);

    const QTransform up = QTransform::fromScale(Up, Up);
    const QTransform down = QTransform::fromScale(1 / Up, 1 / Up);
    const QPainterPath glyphs = outlineOfGlyphs(lines, plain);
    Outline outline = Outline::of(up.map(glyphs));
    if (glyphs.isEmpty()) {
        outline.straight = true;
        outline.rule = glyphs.fillRule();
    }
    if (!outline.straight)
        return outlineOfWholeLines(lines, font);
    for (const QRectF &rule : joinedRules(std::move(rules))) {
        const QRectF enlarged = up.mapRect(rule);
        if (!uniteRule(outline, enlarged)) {
            QPainterPath path;
            path.setFillRule(outline.rule);
            path.addRect(enlarged);
            Outline piece = Outline::of(path);
            outline.unite(piece);
        }
    }
    if (outline.straight && outline.contours.empty())
        return QPainterPath();
    return down.map(outline.whole());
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
// A thumbnail is at most this many times as long as it is thick. A line of text many metres
// long, shown whole, would be thinner than a pixel in the item list and show nothing; it shows
// its start instead, large enough to see.
constexpr qreal MaxThumbnailAspect = 12.0;

QImage drawTextThumbnail(const QPainterPath &outline, const QBrush &brush, const QPen &pen,
                         bool penDraws, int size)
{
    const QRectF rect = outline.boundingRect();
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = std::min(rect.width(), rect.height() * MaxThumbnailAspect);
    const qreal h = std::min(rect.height(), rect.width() * MaxThumbnailAspect);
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
