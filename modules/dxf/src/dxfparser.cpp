#include "dxf/dxfparser.h"

#include "dxf/tokenizer.h"
#include "dxf/utils.h"

#include <svg/regularfile.h>

#include <QCoreApplication>
#include <QTextStream>

namespace dxf {

Helper::Helper(const QString &text)
    : m_text(text)
{}

DxfTree Helper::parse()
{
    m_tree = parseString(m_text);
    return m_tree;
}

DxfTree Helper::parsed()
{
    if (m_tree.blocks.isEmpty())
        parse();
    return m_tree;
}

EntityList Helper::denormalise()
{
    m_denormalisedEntities = denormalize(parsed());
    return m_denormalisedEntities;
}

EntityList Helper::denormalised()
{
    if (m_denormalisedEntities.isEmpty())
        denormalise();
    return m_denormalisedEntities;
}

QMap<QString, EntityList> Helper::group()
{
    if (m_denormalisedEntities.isEmpty())
        denormalise();
    m_layerGroups = groupEntitiesByLayer(m_denormalisedEntities);
    return m_layerGroups;
}

QMap<QString, EntityList> Helper::groups()
{
    if (m_layerGroups.isEmpty())
        group();
    return m_layerGroups;
}

QString Helper::toSvg()
{
    return toSVG(parsed());
}

QByteArray Helper::toSvgUtf8(bool *complete)
{
    // A document is mostly one to three times the size of its drawing's text.
    return toSVGUtf8(parsed(), 3 * m_text.size(), svgBudget(m_text.size()), complete);
}

} // namespace dxf

DxfParser::DxfParser() = default;

bool DxfParser::dxfToSvg(const QString &path, QByteArray &svg)
{
    const std::optional<QByteArray> dxf = RegularFile::read(path, nullptr);
    if (!dxf)
        return false;
    convert(*dxf, svg);
    return true;
}

void DxfParser::convert(const QByteArray &dxf, QByteArray &svg)
{
    // Decoded as a text stream decodes a file: UTF-8, or what a byte order mark names.
    QTextStream stream(dxf);
    const QString text = stream.readAll();

    m_helper = dxf::Helper(text);
    // Straight to UTF-8: a large drawing's document would otherwise be held as text and bytes.
    bool complete = true;
    svg = m_helper.toSvgUtf8(&complete);
    m_warnings.clear();
    if (!complete) {
        m_warnings.append(QCoreApplication::translate(
                "DxfParser", "The drawing asks for more than can be imported; only part of it was "
                             "imported."));
    }
}
