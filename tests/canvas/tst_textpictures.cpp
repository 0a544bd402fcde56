// A text's picture tiles, made on the workers from the contours near each tile, against the
// engine's fill and stroke of the whole outline at the same place.
#include <canvas/textpictures.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <memory>

namespace {

// Small rings in rows of thirty under a large one around them all: contours inside and
// overlapping one another, many of them (41 elements each).
QPainterPath rings(int count)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(50, 40), 48, 38);
    for (int i = 0; i < count; ++i) {
        const QPointF centre(4 + (i % 30) * 3.1, 4 + (i / 30) * 1.45);
        QPainterPath ring;
        ring.moveTo(centre + QPointF(2, 0));
        for (int k = 1; k < 40; ++k) {
            const double angle = k * 2 * M_PI / 40;
            ring.lineTo(centre + QPointF(2 * std::cos(angle), 1.6 * std::sin(angle)));
        }
        ring.closeSubpath();
        path.addPath(ring);
    }
    return path;
}

} // namespace

class tst_TextPictures : public QObject
{
    Q_OBJECT

private slots:
    void tileIsTheEnginesPictureOfItsOutline_data();
    void tileIsTheEnginesPictureOfItsOutline();
    void tileAskedForAgainIsMade_data();
    void tileAskedForAgainIsMade();
};

void tst_TextPictures::tileIsTheEnginesPictureOfItsOutline_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("linear");
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<int>("drawn"); // 0: filled, 1: outlined, 2: filled and outlined

    const QRect first(0, 0, 512, 512);
    QTest::newRow("many contours")
            << rings(1500) << QTransform::fromScale(5, 5) << QPointF(0.3, 0.7) << first << 0;
    QTest::newRow("many contours, the second square")
            << rings(1500) << QTransform::fromScale(8, 8) << QPointF(0.55, 0.1)
            << QRect(512, 0, 512, 512) << 0;
    QTest::newRow("many contours, turned") << rings(1500) << QTransform().rotate(20).scale(4, 4)
                                           << QPointF(0.9, 0.4) << QRect(-100, 0, 512, 512) << 0;
    QTest::newRow("few contours") << rings(200) << QTransform::fromScale(5, 5) << QPointF(0.25, 0.5)
                                  << first << 0;
    QTest::newRow("outlined") << rings(1500) << QTransform::fromScale(5, 5) << QPointF(0.3, 0.7)
                              << first << 1;
    // Contours that reach the square only with their line, across its edges.
    QTest::newRow("outlined, the second square, turned")
            << rings(1500) << QTransform().rotate(20).scale(8, 8) << QPointF(0.55, 0.1)
            << QRect(512, 0, 512, 512) << 1;
    QTest::newRow("filled and outlined") << rings(1500) << QTransform::fromScale(5, 5)
                                         << QPointF(0.9, 0.4) << QRect(0, 200, 512, 512) << 2;
    // A point on the point before it, which a copy of the contour leaves out.
    QPainterPath repeated = rings(1500);
    const QPainterPath::Element before = repeated.elementAt(1000);
    repeated.setElementPositionAt(1001, before.x, before.y);
    QTest::newRow("a point repeated")
            << repeated << QTransform::fromScale(5, 5) << QPointF(0.3, 0.7) << first << 0;
}

void tst_TextPictures::tileIsTheEnginesPictureOfItsOutline()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, linear);
    QFETCH(QPointF, fraction);
    QFETCH(QRect, pixels);
    QFETCH(int, drawn);
    const QBrush brush = drawn == 1 ? QBrush(Qt::NoBrush) : QBrush(QColor(40, 60, 80));
    QPen pen(drawn == 0 ? Qt::NoPen : Qt::SolidLine);
    pen.setColor(QColor(200, 30, 30));
    pen.setCosmetic(true);
    TextTileKey key;
    key.content = QString::fromLatin1(QTest::currentDataTag());
    key.m11 = linear.m11();
    key.m12 = linear.m12();
    key.m21 = linear.m21();
    key.m22 = linear.m22();
    key.colour = drawn == 1 ? 0 : brush.color().rgba();
    key.stroke = drawn == 0 ? 0 : pen.color().rgba();
    key.square = pixels.topLeft() / TextPictures::TileSide;
    const QSharedPointer<TextTile> tile
            = TextPictures::instance()->tile(key, path, brush, pen, linear, fraction, pixels);
    QTRY_VERIFY(tile->ready);

    QImage expected(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.setTransform(
            linear
            * QTransform::fromTranslate(fraction.x() - pixels.left(), fraction.y() - pixels.top()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(path);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            inked += qAlpha(expected.pixel(x, y)) > 0;
    }
    QVERIFY(inked > (drawn == 1 ? 2000 : 10000));
    QCOMPARE(tile->image, expected);
}

void tst_TextPictures::tileAskedForAgainIsMade_data()
{
    QTest::addColumn<int>("lettingGo"); // times the tile is let go and asked for again
    QTest::newRow("once") << 1;
    QTest::newRow("twice") << 2;
}

void tst_TextPictures::tileAskedForAgainIsMade()
{
    // A tile let go before its worker starts (the zoom moved on and came back, the view panned
    // away and back) and asked for again before that worker's empty answer comes is made all
    // the same, and nothing is left being made.
    QFETCH(int, lettingGo);
    TextPictures *pictures = TextPictures::instance();
    QTRY_COMPARE(pictures->beingMade(), 0);
    const QPainterPath path = rings(300);
    const QBrush brush(QColor(40, 60, 80));
    const QTransform linear = QTransform::fromScale(5, 5);
    const QRect pixels(0, 0, 512, 512);
    TextTileKey key;
    key.content = QStringLiteral("asked for again ") + QString::fromLatin1(QTest::currentDataTag());
    key.m11 = linear.m11();
    key.m22 = linear.m22();
    key.colour = brush.color().rgba();

    // Every worker held until the tile has been let go and asked for again.
    QThreadPool &pool = pictures->poolForTests();
    const int workers = pool.maxThreadCount();
    const auto holding = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < workers; ++i) {
        pool.start([holding, release] {
            holding->release();
            release->acquire();
        });
    }
    holding->acquire(workers);
    QSharedPointer<TextTile> tile
            = pictures->tile(key, path, brush, QPen(Qt::NoPen), linear, QPointF(0.25, 0.5), pixels);
    for (int i = 0; i < lettingGo; ++i) {
        tile.reset();
        tile = pictures->tile(key, path, brush, QPen(Qt::NoPen), linear, QPointF(0.25, 0.5),
                              pixels);
    }
    release->release(workers);
    QTRY_COMPARE(pictures->beingMade(), 0);
    QVERIFY(tile->ready);
    QVERIFY(!tile->image.isNull());
}

QTEST_MAIN(tst_TextPictures)
#include "tst_textpictures.moc"
