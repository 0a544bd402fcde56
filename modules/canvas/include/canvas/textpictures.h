#pragma once

#include <QBrush>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>
#include <QTransform>
#include <QWeakPointer>
#include <QWidget>

struct TextTile;

// What showed something else where a tile goes, and is told when the tile is ready.
class TextTileWaiter
{
public:
    // widget and shownAt say where the waiter last showed something else instead of the tile,
    // in the widget's coordinates; none where it was painted on another kind of device.
    virtual void tileReady(const TextTile &tile, QWidget *widget, const QRect &shownAt) = 0;

protected:
    ~TextTileWaiter() = default;
};

// A square of a filled text's picture at one zoom and turn and fraction of a pixel: `at` is
// where its top left pixel goes, counted from the whole device pixel the placement's origin
// falls in once `fraction` is taken from the origin. Seen in perspective, a picture is made for
// the whole transform, and `at` counts from the device's origin. Made on a worker thread; read
// and changed only on the window's thread.
struct TextTile
{
    QPointF fraction;
    QPoint at;
    QImage image;
    // The parts of image with ink, in its pixels: squares of 32 pixels, runs of them along a
    // row joined. A paint blends only these; an outline leaves most of its tile clear.
    QList<QRect> inked;
    bool ready = false;
    quint64 lastUse = 0;
    struct Waiting
    {
        TextTileWaiter *waiter = nullptr;
        QPointer<QWidget> widget;
        QRect shownAt;
    };
    // What showed something else where this tile goes, told when it is ready.
    QList<Waiting> waiting;
};

// Which tile: the text's content (the same words in the same font and layout give the same
// outline, wherever it is placed), the zoom and turn (the whole transform in perspective), the
// fraction of a pixel in 1/1024ths, the colours of the fill and the outline, and the square.
struct TextTileKey
{
    QString content;
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    // Only in perspective; the origin is then part of the transform.
    double m13 = 0, m23 = 0, m33 = 1, dx = 0, dy = 0;
    QPoint fraction;
    // 0 where the tile has no fill, or no outline.
    QRgb colour = 0;
    QRgb stroke = 0;
    double strokeWidth = 0;
    QPoint square;

    bool operator==(const TextTileKey &other) const = default;
};
size_t qHash(const TextTileKey &key, size_t seed = 0);

// Which outline under which view: a text's content and the transform its tiles are made under
// but for the fraction of a pixel (zoom, turn, perspective), so that placements share it.
struct TextOutlineKey
{
    QString content;
    double m11 = 0, m12 = 0, m13 = 0;
    double m21 = 0, m22 = 0, m23 = 0;
    double dx = 0, dy = 0, m33 = 1;

    bool operator==(const TextOutlineKey &other) const = default;
};
size_t qHash(const TextOutlineKey &key, size_t seed = 0);

class TextOutlineIndex;

// The pictures of the large filled texts and of the outlined texts on the canvas, made away from
// the window's thread and shared by every placement of the same text: the window only places
// finished pixels, so its work does not grow with the glyphs drawn. Finished tiles are kept up to a
// memory bound, the least recently shown going first; a tile being made lives only while an item
// wants it, and a result nobody waits for any more is dropped.
class TextPictures : public QObject
{
    Q_OBJECT

public:
    static constexpr int TileSide = 512;
    static constexpr qsizetype KeptBytes = qsizetype(192) * 1024 * 1024;

    static TextPictures *instance();
    ~TextPictures() override;

    // The tile for key, finished or being made. path is the text's outline, filled with brush
    // and then stroked with pen (cosmetic, solid; either may draw nothing) under linear, shifted
    // by fraction; pixels is the tile's square in the picture's pixels.
    QSharedPointer<TextTile> tile(const TextTileKey &key, const QPainterPath &path,
                                  const QBrush &brush, const QPen &pen, const QTransform &linear,
                                  const QPointF &fraction, const QRect &pixels);

    // The placements of each text that show its pictures, by content: beyond ManyPlacements
    // they share the tiles of a quarter of a pixel rather than each having its own.
    static constexpr int ManyPlacements = 8;
    void addPlacement(const QString &content) { ++m_placements[content]; }
    void removePlacement(const QString &content)
    {
        const auto it = m_placements.find(content);
        if (it != m_placements.end() && --*it <= 0)
            m_placements.erase(it);
    }
    int placements(const QString &content) const { return m_placements.value(content); }

    // Marks a tile as shown now: the least recently shown go first.
    void touch(TextTile &tile) { tile.lastUse = ++m_uses; }

    // Tiles asked for and not yet finished or dropped.
    int beingMade() const { return m_beingMade; }
    // Tiles whose making has started since the program started: a repaint that finds its
    // pictures starts none.
    quint64 started() const { return m_started; }
    qsizetype keptBytes() const { return m_keptBytes; }
    // Finished tiles kept for being shown again: a closed document's texts are not, and their
    // tiles would otherwise stay in memory up to the bound.
    void dropKept();
    // The workers' pool, for a test to hold its threads busy.
    QThreadPool &poolForTests() { return m_pool; }

signals:
    // Tiles have been finished or dropped; beingMade() tells whether any are left.
    void tilesFinished();

private:
    TextPictures();
    void finish(const TextTileKey &key, quint64 request, QImage image, QList<QRect> inked);
    void keepWithinBound();

    QThreadPool m_pool;
    QHash<TextTileKey, QSharedPointer<TextTile>> m_kept;
    // A tile being made and the request its worker answers: a tile let go and asked for again
    // before the first worker is done is made again, and only its own worker finishes it.
    struct Making
    {
        QWeakPointer<TextTile> tile;
        quint64 request = 0;
    };
    QHash<TextTileKey, Making> m_making;
    // The outlines the tiles being made are cut from, found by square: shared by the tiles of
    // every placement of a text at one zoom, gone with the last of them.
    QHash<TextOutlineKey, QWeakPointer<TextOutlineIndex>> m_outlines;
    QHash<QString, int> m_placements;
    qsizetype m_keptBytes = 0;
    quint64 m_uses = 0;
    quint64 m_started = 0;
    int m_beingMade = 0;
};
