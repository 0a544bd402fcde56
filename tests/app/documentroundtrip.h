#pragma once

// A document saved with File > Save As and opened again with File > Open, and what it holds
// written out line by line, so that a test compares what was made with what came back.

#include "apptest.h"

#include <canvas/canvasscene.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <projectfilecontroller.h>

#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/textimagedata.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

// The first line where two descriptions disagree, numbers within what a file keeps of them
// (six significant digits, lengths written to a hundredth); empty when they agree.
inline QString firstDifference(const QStringList &actual, const QStringList &expected)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    const auto numbers = [](const QString &line) {
        QList<double> values;
        for (const QRegularExpressionMatch &match : number.globalMatch(line))
            values.append(match.captured().toDouble());
        return values;
    };
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i);
        const QString e = expected.value(i);
        if (a == e)
            continue;
        QString aShape = a;
        QString eShape = e;
        aShape.replace(number, QStringLiteral("#"));
        eShape.replace(number, QStringLiteral("#"));
        const QList<double> aValues = numbers(a);
        const QList<double> eValues = numbers(e);
        bool same = aShape == eShape && aValues.size() == eValues.size();
        // A placement's bounds are its transform applied to its item: they inherit the error
        // of its largest number (a shift of 1,332,130.29 kept as 1,332,130 moves bounds at
        // -19,012 by as much), and of its factors times its size.
        const bool placement = eShape.trimmed().startsWith(u"placement of");
        const qsizetype boundsFrom = placement ? eShape.count(u'#') - 4 : eValues.size();
        double largest = 0;
        for (qsizetype k = 0; k < aValues.size() && k < eValues.size(); ++k)
            largest = std::max({largest, std::abs(aValues.at(k)), std::abs(eValues.at(k))});
        const auto sixthOf = [](double scale) {
            return scale > 0 ? std::pow(10.0, std::floor(std::log10(scale)) - 5) : 0;
        };
        for (qsizetype k = 0; same && k < aValues.size(); ++k) {
            // Half a unit of the sixth digit: 0.05 for 18,053.35, which may come back as
            // 18,053.3, and a hundredth for the two roundings of the description.
            const double scale = std::max(std::abs(aValues.at(k)), std::abs(eValues.at(k)));
            const double allowed = k >= boundsFrom ? sixthOf(largest) : sixthOf(scale) / 2;
            same = std::abs(aValues.at(k) - eValues.at(k)) <= 0.011 + allowed;
        }
        if (!same)
            return QStringLiteral("line %1:\n  actual:   %2\n  expected: %3").arg(i).arg(a, e);
    }
    return {};
}

// What a window shows of its document: its items and placements, its canvas items and list
// rows, and its undo steps; a failed addition must leave all of them as they were.
struct DocumentShown
{
    qsizetype symbols = 0;
    qsizetype placements = 0;
    qsizetype canvasItems = 0;
    int rows = 0;
    int steps = 0;
    int index = 0;
    bool operator==(const DocumentShown &) const = default;
};

inline DocumentShown documentShown(const MainWindow *window)
{
    const Project *project = window->currentProject();
    return {project->symbols().size(),
            project->rootGroup()->childCount(),
            window->findChild<GraphicsScene *>()->graphicsItems().size(),
            window->itemList()->model()->rowCount(),
            window->undoStackForTests()->count(),
            window->undoStackForTests()->index()};
}

// One line per item (name, kind, laser settings, artwork and its geometry) and one per
// placement (its item and transform, or a group and its size), in document order. Lengths are
// given to a hundredth of a millimetre: a file keeps six significant digits of a path's points.
inline QStringList describeDocument(const Project *project)
{
    const auto number = [](qreal value) {
        // No "-0.000": a coordinate that reads back as 0 from a tiny negative is the same place.
        const QString text = QString::number(value, 'f', 2);
        return text == u"-0.00" ? QStringLiteral("0.00") : text;
    };
    const auto rect = [&number](const QRectF &r) {
        return QStringLiteral("%1,%2 %3x%4")
                .arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
    };
    QStringList lines;
    const QList<SymbolPtr> symbols = project->symbols();
    for (const SymbolPtr &symbol : symbols) {
        const LaserParameterValue laser = symbol->laserParameter()->value();
        QString line = QStringLiteral("item \"%1\" kind %2 laser %3/%4/%5/%6/%7/%8/%9")
                               .arg(symbol->name())
                               .arg(symbol->imageData()->type())
                               .arg(laser.speed)
                               .arg(laser.power)
                               .arg(laser.times)
                               .arg(laser.dpi)
                               // The pitch in full: the document must hold what its file
                               // gives back, not only what the text form shows.
                               .arg(laser.hatch.toString() + u'='
                                            + QString::number(laser.hatch.pitch(), 'g', 17),
                                    laser.blow.toString())
                               .arg(laser.enable);
        line += u" bounds "_qs + rect(symbol->imageData()->boundingRect());
        if (const auto *raster = qobject_cast<const RasterImageData *>(symbol->imageData())) {
            const QImage image = raster->image().convertToFormat(QImage::Format_ARGB32);
            QCryptographicHash pixels(QCryptographicHash::Sha1);
            for (int y = 0; y < image.height(); ++y)
                pixels.addData(
                        QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)),
                                       qsizetype(image.width()) * 4));
            line += QStringLiteral(" picture %1x%2 %3")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(QString::fromLatin1(pixels.result().toHex().left(12)));
        } else if (const auto *vector
                   = qobject_cast<const VectorImageData *>(symbol->imageData())) {
            line += QStringLiteral(" colour %1").arg(vector->color().name());
            for (const QPainterPath &path : vector->painterPaths()) {
                line += QStringLiteral(" path %1 elements %2")
                                .arg(path.elementCount())
                                .arg(rect(path.boundingRect()));
            }
        } else if (const auto *text = qobject_cast<const TextImageData *>(symbol->imageData())) {
            // As the file holds the layout: family, style and pixel size, line height,
            // alignment and the processing kind.
            const TextLayout layout = text->textLayout();
            // The alignment as the text is drawn: exactly right, exactly centred, or left.
            const QString alignment = layout.alignment == Qt::AlignRight    ? u"right"_qs
                                      : layout.alignment == Qt::AlignCenter ? u"centre"_qs
                                                                            : u"left"_qs;
            line += QStringLiteral(" font \"%1\" \"%2\" %3 line %4 align %5 process %6")
                            .arg(layout.font.family(), layout.font.styleName())
                            .arg(layout.font.pixelSize())
                            .arg(number(layout.lineHeight), alignment)
                            .arg(int(text->processType()));
            line += u" text "_qs + text->text();
        }
        lines << line;
    }
    const std::function<void(const GraphicNodePtr &, int)> walk = [&](const GraphicNodePtr &node,
                                                                      int depth) {
        const QString indent(depth * 2, u' ');
        if (const auto group = node.dynamicCast<GraphicGroup>()) {
            lines << indent + QStringLiteral("group of %1").arg(group->childCount());
            for (const GraphicNodePtr &child : group->children())
                walk(child, depth + 1);
            return;
        }
        const auto data = node.dynamicCast<GraphicData>();
        if (!data) {
            lines << indent + u"unknown node"_qs;
            return;
        }
        const QTransform t = data->sceneTransform();
        lines << indent
                         + QStringLiteral("placement of item %1 at %2 %3 %4 %5 %6 %7 bounds %8")
                                   .arg(symbols.indexOf(data->symbol()))
                                   .arg(number(t.m11()), number(t.m12()), number(t.m21()),
                                        number(t.m22()), number(t.dx()), number(t.dy()))
                                   .arg(rect(data->sceneBoundingRect()));
    };
    for (const GraphicNodePtr &node : project->rootGroup()->children())
        walk(node, 0);
    return lines;
}

// Saves the window's document with File > Save As under path, then makes a new one with
// File > New and opens the file with File > Open, as the user another day. The texts of the
// boxes the opening showed, each rejected.
inline QStringList saveAndReopen(MainWindow *window, const QString &path)
{
    ProjectFileController *files = window->projectFiles();
    files->setSaveFileChooser(
            [path](const QString &, const QString &, const QString &) { return path; });
    window->findChild<QAction *>(QStringLiteral("actionSaveAs"))->trigger();
    if (!window->undoStackForTests()->isClean())
        return {u"not saved"_qs};
    window->findChild<QAction *>(QStringLiteral("actionNew"))->trigger();
    if (window->currentProject()->path() == path)
        return {u"still open"_qs};
    files->setOpenFileChooser(
            [path](const QString &, const QString &, const QString &) { return path; });
    ModalLog boxes([](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
    window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    if (window->currentProject()->path() != path)
        boxes.seen << u"not opened"_qs;
    return boxes.seen;
}
