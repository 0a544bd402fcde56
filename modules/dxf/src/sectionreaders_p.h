#pragma once

#include "dxf/entities.h"

#include <QLatin1StringView>

// Incremental forms of the entities and blocks readers: they take one pair at a time, so that
// the tokenizer can feed a large ENTITIES or BLOCKS section straight through without holding
// the section's pairs. entitiesHandler and blocksHandler are these readers fed from a list.
namespace dxf::detail {

// True when the value is text (not a number) equal to marker.
inline bool isText(const QVariant &value, QLatin1StringView marker)
{
    return value.typeId() == QMetaType::QString
           && *static_cast<const QString *>(value.constData()) == marker;
}

// Logs the message for VERTEX entities that came without a POLYLINE. The readers only count
// them, so that a block or section that is never closed reports nothing, as when its pairs are
// read as a whole.
void reportStrayVertices(int count);

struct EntitiesRead
{
    EntityList records;
    int strayVertices = 0;
};

struct BlocksRead
{
    QList<Block> blocks;
    int strayVertices = 0;
};

class EntitiesReader
{
public:
    void add(const Pair &pair);
    // What was read so far, records in file order; the reader starts over afterwards.
    EntitiesRead take();

private:
    void finishEntity();

    bool m_inEntity = false;
    QString m_name;
    Pairs m_body;
    std::shared_ptr<Polyline> m_polyline;
    EntityList m_records;
    int m_strayVertices = 0;
};

class BlocksReader
{
public:
    void add(const Pair &pair);
    BlocksRead take();

private:
    enum class State { NoBlock, BlockHeader, BlockEntities };

    State m_state = State::NoBlock;
    QList<Block> m_blocks;
    EntitiesReader m_entities;
    int m_strayVertices = 0; // of the blocks closed so far
};

} // namespace dxf::detail
