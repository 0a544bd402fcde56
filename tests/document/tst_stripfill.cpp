#include <document/stripfill.h>
#include <document/textimagedata.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Many small rings and a large one around them all, under rule: contours that reach across
// many bands of rows, inside one another and overlapping.
QPainterPath rings(Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    path.addEllipse(QPointF(50, 40), 48, 38);
    for (int i = 0; i < 1500; ++i) {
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

QPainterPath text()
{
    TextLayout layout;
    layout.font = QFont(u"DejaVu Sans"_s);
    layout.font.setPixelSize(12);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << u"Line %1 of an engraved plate"_s.arg(i);
    return TextImageData(lines.join(u'\n'), layout, ProcessType::Fill).painterPath();
}

} // namespace

class tst_StripFill : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneFill_data();
    void sameAsOneFill();
};

void tst_StripFill::sameAsOneFill_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("clipped");

    const QTransform scaled = QTransform::fromScale(2.3, 2.3) * QTransform::fromTranslate(3.4, 7.7);
    QTest::newRow("text") << text()
                          << QTransform::fromScale(0.8, 0.8) * QTransform::fromTranslate(2.25, 11.6)
                          << 1.0 << false;
    QTest::newRow("rings, odd-even") << rings(Qt::OddEvenFill) << scaled << 1.0 << false;
    QTest::newRow("rings, winding") << rings(Qt::WindingFill) << scaled << 1.0 << false;
    QTest::newRow("rings turned") << rings(Qt::OddEvenFill)
                                  << QTransform().translate(120, -30).rotate(33).scale(1.7, 2.1)
                                  << 1.0 << false;
    QTest::newRow("text, double density")
            << text() << QTransform::fromTranslate(1.3, 10.2) << 2.0 << false;
    QTest::newRow("rings within a clip") << rings(Qt::WindingFill) << scaled << 1.0 << true;
}

void tst_StripFill::sameAsOneFill()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    QFETCH(double, ratio);
    QFETCH(bool, clipped);
    QVERIFY(path.elementCount() >= 50000);

    const QSize logical(240, 200);
    const auto paint = [&](bool strips) {
        QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (clipped)
            painter.setClipRect(QRect(17, 23, 150, 90));
        painter.setTransform(transform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(50, 50, 50));
        if (strips)
            StripFill::fill(&painter, path, image.rect());
        else
            painter.drawPath(path);
        return image;
    };
    const QImage expected = paint(false);
    const QImage actual = paint(true);
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            inked += qAlpha(expected.pixel(x, y)) > 0;
    }
    QVERIFY(inked > 1000);
    QCOMPARE(actual, expected);
}

QTEST_MAIN(tst_StripFill)
#include "tst_stripfill.moc"
