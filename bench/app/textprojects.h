#pragma once

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QFont>
#include <QList>
#include <QString>
#include <QTransform>

#include "../prose.h"

// Projects of texts as the program's users make them, shared by the benches that open them.

// The layout the text dialog starts with.
inline TextLayout dialogLayout()
{
    TextLayout layout;
    layout.font = QFont();
    layout.font.setPixelSize(12);
    return layout;
}

// count texts engraved along their outline, of a few words each, of font sizes from 20 to
// 920 pixels and scattered over the work area: many texts of many sizes, outlined for cutting.
inline bool writeOutlinedTexts(const QString &path, int count)
{
    Project project;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placements;
    for (int i = 0; i < count; ++i) {
        TextLayout layout = dialogLayout();
        layout.font.setPixelSize(20 + (i * 37) % 901);
        const QString text = prose(i).left(8 + (i * 7) % 24).simplified();
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(text, layout, ProcessType::Stroke), QString());
        symbols.append(symbol);
        placements.append(GraphicDataPtr::create(
                symbol, QTransform::fromScale(0.05, 0.05)
                                * QTransform::fromTranslate(5 + (i * 53) % 360,
                                                            5 + (i * 31) % 370 + (i % 7) * 0.13)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(placements);
    return project.save(path);
}
