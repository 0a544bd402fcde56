#include "svgparser_p.h"

#include <system_error>

namespace {

// Outlines handed to a helper at a time: few enough that the traversal rarely finds one a helper
// holds but has not begun, many enough that the lock is rarely taken.
constexpr size_t BatchSize = 16;

} // namespace

SvgParser::PathDataAhead::PathDataAhead(const SvgParser &parser)
    : m_parser(parser)
    , m_budget(parser.m_limits.pathDataCharacters)
{}

SvgParser::PathDataAhead::~PathDataAhead()
{
    // What the traversal has not taken is no longer needed: the helpers finish the outline they
    // are on and stop.
    m_cancelled.store(true, std::memory_order_relaxed);
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    m_ready.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

bool SvgParser::PathDataAhead::start(qsizetype helpers)
{
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            m_helpers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break; // Fewer hands, the same result.
        }
    }
    return !m_helpers.empty();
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
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(m_batch));
    }
    m_batch = {};
    m_ready.notify_one();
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
    if (entry.state.compare_exchange_strong(state, Entry::Reading, std::memory_order_acquire)
        || state != Entry::Read) {
        // Not begun, or a helper is on it: waiting could take a whole time slice of a busy
        // machine, so the outline is read here, to the same result; a helper's copy is dropped.
        read = m_parser.readPathData(d, path, failure);
        return true;
    }
    // Taken rather than copied, so the outline in user units goes as soon as it is filed; a
    // clone that comes to the same text later reads it again.
    path = std::move(entry.path);
    failure = std::move(entry.failure);
    read = entry.read;
    return true;
}

void SvgParser::PathDataAhead::readEntry(Entry &entry)
{
    entry.read = m_parser.readPathData(entry.text, entry.path, entry.failure);
}

void SvgParser::PathDataAhead::work()
{
    for (;;) {
        std::vector<Entry *> batch;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_closed || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        for (Entry *entry : batch) {
            if (m_cancelled.load(std::memory_order_relaxed))
                return;
            int state = Entry::Waiting;
            if (!entry->state.compare_exchange_strong(state, Entry::Reading,
                                                      std::memory_order_acquire))
                continue;
            readEntry(*entry);
            entry->state.store(Entry::Read, std::memory_order_release);
            entry->state.notify_one();
        }
    }
}
