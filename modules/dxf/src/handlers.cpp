/*
 * Groups the flat pairs of a drawing's sections into header values, tables, blocks and entity
 * records. Entities and blocks go through readers that take one pair at a time: a record is built
 * only when the next code 0 pair, or take(), shows that it has ended. BlocksReader passes the
 * pairs inside a block to an EntitiesReader of its own, so both sections build entities by the
 * same rules. VERTEX records join the polyline that is open, and those without one are counted and
 * reported after reading. Header and tables are instead split by name from a complete list.
 */
#include "dxf/handlers.h"

#include "sectionreaders_p.h"

#include <QDebug>

namespace dxf {

using detail::isText;

namespace detail {

void reportStrayVertices(int count)
{
    for (int i = 0; i < count; ++i)
        qCritical("ignoring invalid VERTEX entity");
}

// A code 0 pair both ends the open entity and names the next one. With (0 LINE), (10 1), (0
// CIRCLE), the Line is built when the third pair arrives, from the body (10 1). Pairs ahead of the
// first code 0 are dropped.
void EntitiesReader::add(const Pair &pair)
{
    if (pair.first == 0) {
        finishEntity();
        m_inEntity = true;
        m_name = pair.second.toString();
        return;
    }
    if (m_inEntity)
        m_body.append(pair);
}

EntitiesRead EntitiesReader::take()
{
    // The last entity has no code 0 after it, so it is built here. This must come before the count
    // is read below, because that entity may itself be a stray vertex.
    finishEntity();
    EntitiesRead read{std::move(m_records), m_strayVertices};
    *this = EntitiesReader();
    return read;
}

void EntitiesReader::finishEntity()
{
    // Nothing is open at the first code 0 pair, or when take() is called on a fresh reader.
    if (!m_inEntity)
        return;
    const Pairs body = std::move(m_body);
    // Reset explicitly, so that the next entity's pairs start from an empty list whatever the move
    // above left behind.
    m_body = Pairs();
    m_inEntity = false;

    EntityPtr record;
    if (m_name == QLatin1StringView("LINE")) {
        record = std::make_shared<Line>(body);
    } else if (m_name == QLatin1StringView("LWPOLYLINE")) {
        record = std::make_shared<LWPolyline>(body);
    } else if (m_name == QLatin1StringView("VERTEX")) {
        // The open polyline already sits in m_records, and the shared pointer lets vertices reach
        // it there. Only SEQEND closes it or another POLYLINE replaces it, so an entity of a
        // different kind in between does not detach later vertices.
        if (m_polyline)
            m_polyline->vertices.append(Vertex(body));
        else
            ++m_strayVertices;
    } else if (m_name == QLatin1StringView("POLYLINE")) {
        m_polyline = std::make_shared<Polyline>(body);
        record = m_polyline;
    } else if (m_name == QLatin1StringView("SEQEND")) {
        m_polyline.reset();
    } else if (m_name == QLatin1StringView("ARC")) {
        record = std::make_shared<Arc>(body);
    } else if (m_name == QLatin1StringView("CIRCLE")) {
        record = std::make_shared<Circle>(body);
    } else if (m_name == QLatin1StringView("POINT")) {
        record = std::make_shared<Point>(body);
    } else if (m_name == QLatin1StringView("ELLIPSE")) {
        record = std::make_shared<Ellipse>(body);
    } else if (m_name == QLatin1StringView("SPLINE")) {
        record = std::make_shared<Spline>(body);
    } else if (m_name == QLatin1StringView("SOLID")) {
        record = std::make_shared<Solid>(body);
    } else if (m_name == QLatin1StringView("MTEXT")) {
        record = std::make_shared<MText>(body);
    } else if (m_name == QLatin1StringView("INSERT")) {
        record = std::make_shared<Insert>(body);
    } else if (m_name == QLatin1StringView("3DFACE")) {
        record = std::make_shared<ThreeDFace>(body);
    }
    // VERTEX, SEQEND and unknown names leave the pointer null and add nothing, so the result holds
    // no null records.
    if (record)
        m_records.append(std::move(record));
}

void BlocksReader::add(const Pair &pair)
{
    const auto &[code, value] = pair;
    // The markers are entity names, which only code 0 carries: a block or layer may well be
    // named "BLOCK".
    if (code == 0 && isText(value, QLatin1StringView("BLOCK"))) {
        m_blocks.append(Block());
        // Discards whatever a preceding block without ENDBLK had gathered, so its entities cannot
        // end up in the new block.
        m_entities = EntitiesReader();
        m_state = State::BlockHeader;
        return;
    }
    if (code == 0 && isText(value, QLatin1StringView("ENDBLK"))) {
        if (!m_blocks.isEmpty()) {
            if (m_state == State::BlockEntities) {
                // ENDBLK is not passed on to the inner reader, so take() is what completes the
                // last entity of the block.
                EntitiesRead read = m_entities.take();
                m_blocks.last().entities = std::move(read.records);
                m_strayVertices += read.strayVertices;
            } else {
                m_blocks.last().entities.clear();
            }
        }
        m_entities = EntitiesReader();
        m_state = State::NoBlock;
        return;
    }
    switch (m_state) {
    case State::BlockHeader: {
        // This state is entered only right after a block has been appended, so the list cannot be
        // empty here.
        Block &block = m_blocks.last();
        switch (code) {
        case 0:
            // This pair names the block's first entity and has to be forwarded, or that entity
            // would be lost. From here on a code 10 belongs to an entity and no longer moves the
            // block's base point.
            m_entities.add(pair);
            m_state = State::BlockEntities;
            break;
        case 1:
            block.xrefPath = value.toString();
            break;
        case 2:
            block.name = value.toString();
            break;
        case 10:
            block.x = value.toDouble();
            break;
        case 20:
            block.y = value.toDouble();
            break;
        case 30:
            block.z = value.toDouble();
            break;
        default:
            break;
        }
        break;
    }
    case State::BlockEntities:
        m_entities.add(pair);
        break;
    // Pairs between ENDBLK and the next BLOCK belong to no block and are skipped.
    case State::NoBlock:
        break;
    }
}

BlocksRead BlocksReader::take()
{
    // A block still open at the end keeps no entities: they are only handed over at ENDBLK.
    BlocksRead read{std::move(m_blocks), m_strayVertices};
    *this = BlocksReader();
    return read;
}

} // namespace detail

namespace {

enum class HeaderVariable { None, ExtMin, ExtMax, Measurement, InsUnits };

HeaderVariable headerVariable(const QVariant &value)
{
    // Only text can name a variable; testing the type first also spares numeric values the
    // conversion to a string.
    if (value.typeId() != QMetaType::QString)
        return HeaderVariable::None;
    const QString name = value.toString();
    if (name == QLatin1StringView("$EXTMIN"))
        return HeaderVariable::ExtMin;
    if (name == QLatin1StringView("$EXTMAX"))
        return HeaderVariable::ExtMax;
    if (name == QLatin1StringView("$MEASUREMENT"))
        return HeaderVariable::Measurement;
    if (name == QLatin1StringView("$INSUNITS"))
        return HeaderVariable::InsUnits;
    return HeaderVariable::None;
}

// Sets one coordinate of a point variable; true once its z has arrived.
bool setCoordinate(QVector3D &point, int code, const QVariant &value)
{
    switch (code) {
    case 10:
        point.setX(value.toFloat());
        break;
    case 20:
        point.setY(value.toFloat());
        break;
    case 30:
        point.setZ(value.toFloat());
        return true;
    default:
        break;
    }
    return false;
}

// Rows of a LAYER or STYLE table: each pair with code 0 or 2 whose value is the table's name
// starts a row, so the table's own header pairs form a first row without a name.
QList<Pairs> tableRows(const Pairs &table, QLatin1StringView marker)
{
    // The marker pair itself is not kept. For a layer table, (2 LAYER), (70 1), (0 LAYER), (2
    // Walls) gives the two rows (70 1) and (2 Walls).
    QList<Pairs> rows;
    for (const Pair &pair : table) {
        if ((pair.first == 0 || pair.first == 2) && isText(pair.second, marker))
            rows.append(Pairs());
        else if (!rows.isEmpty())
            rows.last().append(pair);
    }
    return rows;
}

// Builds one record per row through rowHandler and indexes it by name. Record needs a name member
// whose default is empty, since that is how a nameless row is recognised.
template<typename Record, typename RowHandler>
QMap<QString, Record> tableHandler(const Pairs &table, QLatin1StringView marker,
                                   RowHandler rowHandler)
{
    QMap<QString, Record> records;
    for (const Pairs &row : tableRows(table, marker)) {
        Record record = rowHandler(row);
        // The table's own header row normally lands here too, so the warning can appear for a
        // well-formed table.
        if (record.name.isEmpty()) {
            qWarning("table row without name:");
            continue;
        }
        // A later row with the same name replaces the earlier one.
        records.insert(record.name, std::move(record));
    }
    return records;
}

} // namespace

Header headerHandler(const Pairs &pairs)
{
    Header header;
    HeaderVariable current = HeaderVariable::None;
    for (const auto &[code, value] : pairs) {
        // The name is recognised under whatever code it carries, and it takes over even if the
        // previous variable is still incomplete.
        if (const HeaderVariable named = headerVariable(value); named != HeaderVariable::None) {
            current = named;
            continue;
        }
        switch (current) {
        // The variable stays current through x and y and is released by z, so that pairs of
        // unrecognised variables after it are ignored instead of changing this point.
        case HeaderVariable::ExtMin:
            if (setCoordinate(header.extMin, code, value))
                current = HeaderVariable::None;
            break;
        case HeaderVariable::ExtMax:
            if (setCoordinate(header.extMax, code, value))
                current = HeaderVariable::None;
            break;
        case HeaderVariable::Measurement:
            if (code == 70) {
                header.measurement = value.toInt();
                current = HeaderVariable::None;
            }
            break;
        case HeaderVariable::InsUnits:
            if (code == 70) {
                header.insUnits = value.toInt();
                current = HeaderVariable::None;
            }
            break;
        case HeaderVariable::None:
            break;
        }
    }
    return header;
}

Tables tablesHandler(const Pairs &pairs)
{
    // Starts with one empty list so that last() is valid even when pairs come before the first
    // TABLE.
    QList<Pairs> tables{Pairs()};
    for (const Pair &pair : pairs) {
        // Only code 0 starts or ends a table; other codes may carry these words as names.
        if (pair.first == 0
            && (isText(pair.second, QLatin1StringView("TABLE"))
                || isText(pair.second, QLatin1StringView("ENDTAB"))))
            tables.append(Pairs());
        else
            tables.last().append(pair);
    }

    Pairs layerTable;
    Pairs styleTable;
    // Lists are also opened at ENDTAB, which keeps pairs between two tables out of the earlier
    // one; the empty lists this leaves are skipped. as_const prevents the loop from detaching the
    // shared list.
    for (const Pairs &table : std::as_const(tables)) {
        if (table.isEmpty())
            continue;
        // The TABLE pair was dropped during the split, so the first remaining pair is expected to
        // hold the table's name. If a name occurs twice, the later table replaces the earlier one;
        // they are not merged.
        const QVariant &name = table.first().second;
        if (isText(name, QLatin1StringView("STYLE")))
            styleTable = table;
        else if (isText(name, QLatin1StringView("LTYPE")))
            qWarning("LTYPE in tables not supported");
        else if (isText(name, QLatin1StringView("LAYER")))
            layerTable = table;
    }

    // A table that was not found is still an empty list here and gives an empty map.
    Tables result;
    result.layers = tableHandlerLayer(layerTable);
    result.styles = tableHandlerStyle(styleTable);
    return result;
}

QMap<QString, Layer> tableHandlerLayer(const Pairs &pairs)
{
    return tableHandler<Layer>(pairs, QLatin1StringView("LAYER"), layerHandler);
}

QMap<QString, Style> tableHandlerStyle(const Pairs &pairs)
{
    return tableHandler<Style>(pairs, QLatin1StringView("STYLE"), styleHandler);
}

// Codes missing from the row leave the defaults of Layer in place; a missing 2 leaves the name
// empty, and tableHandler then drops the row.
Layer layerHandler(const Pairs &row)
{
    Layer layer;
    for (const auto &[code, value] : row) {
        switch (code) {
        case 2:
            layer.name = value.toString();
            break;
        case 6:
            layer.lineTypeName = value.toString();
            break;
        // The sign is kept: DXF marks a layer that is switched off with a negative colour number,
        // so take the absolute value before looking up a colour.
        case 62:
            layer.colorNumber = value.toInt();
            break;
        case 70:
            layer.flags = value.toInt();
            break;
        case 290:
            layer.plot = value.toInt() != 0;
            break;
        // Kept as text, unlike the numeric fields around it.
        case 370:
            layer.lineWeight = value.toString();
            break;
        default:
            break;
        }
    }
    return layer;
}

// Codes mean something else here than in a layer row: 3 and 4 name font files, and 40 to 42 are
// text measures. The oblique angle is stored as read, without conversion to radians.
Style styleHandler(const Pairs &row)
{
    Style style;
    for (const auto &[code, value] : row) {
        switch (code) {
        case 2:
            style.name = value.toString();
            break;
        case 3:
            style.fontFileName = value.toString();
            break;
        case 4:
            style.bigFontFileName = value.toString();
            break;
        case 6:
            style.lineTypeName = value.toString();
            break;
        case 40:
            style.fixedTextHeight = value.toDouble();
            break;
        case 41:
            style.widthFactor = value.toDouble();
            break;
        case 42:
            style.lastHeightUsed = value.toDouble();
            break;
        case 50:
            style.obliqueAngle = value.toDouble();
            break;
        case 71:
            style.textGenerationFlag = value.toInt();
            break;
        default:
            break;
        }
    }
    return style;
}

QList<Block> blocksHandler(const Pairs &pairs)
{
    detail::BlocksReader reader;
    for (const Pair &pair : pairs)
        reader.add(pair);
    detail::BlocksRead read = reader.take();
    // Counts only strays from blocks that were closed by ENDBLK, as the others are discarded along
    // with their reader.
    detail::reportStrayVertices(read.strayVertices);
    // A member of a local object is not moved implicitly on return, so the move is spelled out.
    return std::move(read.blocks);
}

// Records come back in file order. Vertices are found inside their polylines and do not appear as
// entries of their own.
EntityList entitiesHandler(const Pairs &pairs)
{
    detail::EntitiesReader reader;
    for (const Pair &pair : pairs)
        reader.add(pair);
    detail::EntitiesRead read = reader.take();
    detail::reportStrayVertices(read.strayVertices);
    return std::move(read.records);
}

} // namespace dxf
