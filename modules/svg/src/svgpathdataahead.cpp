#include "svgparser_p.h"

#include "pathreaderpool_p.h"

namespace {

// Outlines handed to a worker at a time: few enough that the traversal rarely finds one a worker
// holds but has not begun, many enough that the lock is rarely taken.
constexpr size_t BatchSize = 16;

} // namespace

SvgParser::PathDataAhead::PathDataAhead(const SvgParser &parser)
    : m_parser(parser)
    , m_budget(parser.m_budget->left().pathDataCharacters)
{}

SvgParser::PathDataAhead::~PathDataAhead()
{
    // What the traversal has not taken is no longer needed: the workers finish the outline they
    // are on and leave the rest.
    m_cancelled.store(true, std::memory_order_relaxed);
    Svg::PathReaderPool::instance().withdraw(this);
}

bool SvgParser::PathDataAhead::available()
{
    return Svg::PathReaderPool::instance().workers() > 0;
}

void SvgParser::PathDataAhead::submit(QStringView d)
{
    if (d.isEmpty() || d.size() > m_budget || m_byText.contains(d.data()))
        return;
    m_budget -= d.size();
    Entry &entry = m_entries.emplace_back();
    entry.text = d;
    m_byText.insert(d.data(), &entry);
    m_batch.push_back(&entry);
    if (m_batch.size() >= BatchSize)
        handOver();
}

void SvgParser::PathDataAhead::handOver()
{
    if (m_batch.empty())
        return;
    const std::vector<Entry *> *batch = &m_handedOver.emplace_back(std::move(m_batch));
    m_batch = {};
    Svg::PathReaderPool::instance().post(this, [this, batch] { readBatch(*batch); });
}

bool SvgParser::PathDataAhead::take(QStringView d, QPainterPath &path, std::string &failure,
                                    bool &read)
{
    const auto found = m_byText.constFind(d.data());
    if (found == m_byText.cend())
        return false;
    Entry &entry = *found.value();
    if (entry.text.size() != d.size() || entry.taken)
        return false;
    entry.taken = true;
    int state = Entry::Waiting;
    if (entry.state.compare_exchange_strong(state, Entry::Reading, std::memory_order_acquire)) {
        read = m_parser.readPathData(d, path, failure);
        return true;
    }
    // A worker is on it: its outline is ready sooner than one read here again.
    while (state != Entry::Read) {
        entry.state.wait(state, std::memory_order_acquire);
        state = entry.state.load(std::memory_order_acquire);
    }
    // Taken rather than copied, so the outline in user units goes as soon as it is filed; a
    // clone that comes to the same text later reads it again.
    path = std::move(entry.path);
    failure = std::move(entry.failure);
    read = entry.read;
    return true;
}

void SvgParser::PathDataAhead::readBatch(const std::vector<Entry *> &batch)
{
    for (Entry *entry : batch) {
        if (m_cancelled.load(std::memory_order_relaxed))
            return;
        int state = Entry::Waiting;
        if (!entry->state.compare_exchange_strong(state, Entry::Reading, std::memory_order_acquire))
            continue;
        entry->read = m_parser.readPathData(entry->text, entry->path, entry->failure);
        entry->state.store(Entry::Read, std::memory_order_release);
        entry->state.notify_one();
    }
}
