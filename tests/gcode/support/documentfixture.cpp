/*
 * Assembles laser jobs in memory and turns them into GCode for tests. addItem wraps artwork and
 * its settings in a symbol and stores it in the builder's project; place then puts that symbol on
 * the sheet through a transform, as often as wanted. generate hands the accumulated project to
 * GCodeCreator under a given config, so one document can be written with several configs. The free
 * functions make configs, paths and dot images, and mixedDocument combines artwork and placements
 * into one larger document.
 */
#include "documentfixture.h"

#include <gcode/gcodecreator.h>

#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

namespace fixture {

SymbolPtr DocumentBuilder::addItem(ImageData *artwork, int speed, int power, int times, Hatch hatch,
                                   int dpi)
{
    auto *parameter = new LaserParameter(speed, power, times, dpi, hatch, Blow::High);
    auto symbol = SymbolPtr::create(artwork, parameter, QStringLiteral("item"));
    project.addSymbol(symbol);
    return symbol;
}

GraphicDataPtr DocumentBuilder::place(const SymbolPtr &symbol, const QTransform &transform,
                                      GraphicGroup *group)
{
    auto placement = GraphicDataPtr::create(symbol, transform);
    project.addGraphicData(placement, group);
    return placement;
}

GCode DocumentBuilder::generate(const GCodeConfig &config) const
{
    return GCodeCreator::create(config, &project);
}

GCodeConfig configFor(GCode::Version version)
{
    GCodeConfig config;
    config.setVersion(version);
    return config;
}

GCodeConfig corrected(GCodeConfig config)
{
    // Maps x to 1.02x + 0.01y + 0.3 and y to 0.97y - 0.2, so the point (10, 10) lands on (10.6,
    // 9.5).
    config.setRemediationTransform(QTransform(1.02, 0.0, 0.01, 0.97, 0.3, -0.2));
    return config;
}

GCodeConfig withScanOffset(GCodeConfig config, int speed, double offset)
{
    ScanCorrectionValue correction;
    correction.setEnabled(true);
    correction.x().insert(speed, offset);
    config.setScanCorrectionValue(correction);
    return config;
}

QPainterPath rect(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

QPainterPath square()
{
    QPainterPath path(QPointF(0, 0));
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.lineTo(0, 10);
    path.lineTo(0, 0);
    return path;
}

QImage dots(const QStringList &rows)
{
    // The first row sets the width, so the list must not be empty and no later row may be shorter
    // than the first.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           rows.at(y).at(x) == QLatin1Char('1') ? qRgba(0, 0, 0, 255)
                                                                : qRgba(0, 0, 0, 0));
    return image;
}

DocumentBuilder &mixedDocument(DocumentBuilder &doc)
{
    const SymbolPtr photo = doc.addItem(new RasterImageData(dots({"0110", "1111", "1001"})), 3000,
                                        40, 1, Hatch(), 127);
    QPainterPath ring;
    ring.addEllipse(QPointF(5, 5), 4, 3);
    // The rectangle lies wholly inside the ellipse, which gives the fill one outline nested in
    // another.
    ring.addRect(3, 4, 4, 2);
    const SymbolPtr fill = doc.addItem(new VectorFillImageData({ring}, Qt::red), 2000, 60, 1,
                                       Hatch(Hatch::Grid, 1.5));
    QPainterPath zigzag(QPointF(0, 0));
    zigzag.lineTo(4, 3);
    zigzag.lineTo(8, 0);
    zigzag.cubicTo(9, 2, 11, 2, 12, 0);
    const SymbolPtr stroke = doc.addItem(
            new VectorStrokeImageData({zigzag, rect(0, 5, 6, 2)}, Qt::blue), 800, 90, 2);
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(6);
    const SymbolPtr text = doc.addItem(
            new TextImageData(QStringLiteral("Hi\nL"), layout, ProcessType::FillAndStroke), 1500,
            35, 1, Hatch(Hatch::Horizontal, 0.8));

    // At 127 dpi a dot is 0.2 mm, while this placement makes a pixel 0.5 mm wide, so one pixel
    // spans two and a half dots.
    doc.place(photo, QTransform(0.5, 0, 0, 0.5, 100, 40));
    doc.place(fill, QTransform::fromTranslate(40, 10));
    // The rotation acts first and the shift second: the local point (10, 0) turns to about (8.66,
    // 5) and lands on (68.66, 65).
    doc.place(stroke, QTransform().translate(60, 60).rotate(30));
    doc.place(text, QTransform::fromTranslate(20, 80));

    auto group = GraphicGroup::createGroup(nullptr, {});
    doc.project.addGraphicData(group);
    doc.place(fill, QTransform::fromTranslate(5, 5), group.data());
    doc.place(stroke, QTransform().translate(10, 30).scale(1.5, 1.5), group.data());
    doc.place(photo, QTransform(0.25, 0, 0, 0.25, 150, 10), group.data());
    return doc;
}

} // namespace fixture
