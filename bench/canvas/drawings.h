#pragma once

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QPainterPath>

#include <algorithm>

// Placements of 16 small drawings spread over the 300 x 230 mm work area. Each drawing is
// `outlines` filled ellipses in two rows, so the benchmarks choose how much a drawing weighs.
inline void fillWithDrawings(Project &project, int placements, int outlines)
{
    const int columns = std::max(outlines / 2, 1);
    QList<SymbolPtr> symbols;
    for (int i = 0; i < 16; ++i) {
        QList<QPainterPath> paths;
        for (int p = 0; p < outlines; ++p) {
            QPainterPath path;
            path.addEllipse(QPointF(p % columns, p / columns), 0.4 + i * 0.01, 0.3);
            paths.append(path);
        }
        symbols.append(SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), "d"));
    }
    project.addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    nodes.reserve(placements);
    for (int i = 0; i < placements; ++i) {
        const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
        nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
    }
    project.addGraphicData(nodes);
}
