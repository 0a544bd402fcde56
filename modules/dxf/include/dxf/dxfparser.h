#pragma once

#include "dxf/entities.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace dxf {

// The text of one DXF file and the stages of its conversion, each made on demand and kept:
// the tree, the expanded entity list and its grouping by layer. Copies share what was made;
// the records live as long as any helper, tree or list that refers to them.
class Helper
{
public:
    explicit Helper(const QString &text = QString());

    // Parses the text now and keeps the tree.
    DxfTree parse();
    // The kept tree; a tree without blocks counts as not yet made and is parsed again.
    DxfTree parsed();
    // Expands the blocks of parsed() now and keeps the list.
    EntityList denormalise();
    // The kept expanded list, made when it is empty.
    EntityList denormalised();
    // Groups denormalised() by layer now and keeps the map.
    QMap<QString, EntityList> group();
    // The kept grouping, made when it is empty.
    QMap<QString, EntityList> groups();
    // The SVG document of parsed(); neither reads nor fills the expanded list or the grouping.
    QString toSvg();
    // toSvg() as UTF-8 bytes, at most svgBudget() of the text; complete, when given, is set to
    // false when a limit of the conversion left part of the drawing out.
    QByteArray toSvgUtf8(bool *complete = nullptr);

private:
    QString m_text;
    DxfTree m_tree;
    EntityList m_denormalisedEntities;
    QMap<QString, EntityList> m_layerGroups;
};

} // namespace dxf

// Converts a DXF file into the SVG document the SVG importer reads at one drawing unit per
// millimetre.
class DxfParser
{
public:
    DxfParser();

    dxf::Helper helper() const { return m_helper; }

    // Reads the file at path (UTF-8 text, CR LF or LF) and replaces svg by the UTF-8 bytes of
    // its SVG document. Returns false, leaving svg and this parser as they were, only when the
    // file cannot be opened; any text, also an empty or non-DXF one, gives a document.
    // The file is read once, no further than the size it had when opened.
    bool dxfToSvg(const QString &path, QByteArray &svg);
    // The same for the bytes of a drawing already read (those the memory check counted), so
    // that what is converted is what was checked.
    void convert(const QByteArray &dxf, QByteArray &svg);

    // Sentences for the user about what the last conversion left out (a drawing that asks
    // for more than the converter's limits); empty when the drawing was converted whole.
    QStringList warnings() const { return m_warnings; }

private:
    dxf::Helper m_helper;
    QStringList m_warnings;
};
