#include "svgparser_p.h"

#include "svgtree_p.h"

#include <system_error>

namespace {

// Paths handed to a helper at a time: few enough to share the work out evenly, many enough that
// the lock is rarely taken.
constexpr size_t BatchSize = 64;

} // namespace

SvgParser::PathDataAhead::PathDataAhead(const SvgParser &parser)
    : m_parser(parser)
{}

SvgParser::PathDataAhead::~PathDataAhead()
{
    // Only reached with helpers still running when the import failed half way.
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
    if (d.isEmpty() || m_byText.contains(d.data()))
        return;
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

void SvgParser::PathDataAhead::finish()
{
    handOver();
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_all();
    work();
    for (std::thread &helper : m_helpers)
        helper.join();
    m_helpers.clear();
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
        for (Entry *entry : batch)
            entry->read = m_parser.readPathData(entry->text, entry->path, entry->failure);
    }
}

SvgParser::PathDataAhead::Entry *SvgParser::PathDataAhead::find(QStringView d)
{
    const auto found = m_byText.constFind(d.data());
    if (found == m_byText.cend() || found.value()->text.size() != d.size() || found.value()->taken)
        return nullptr;
    return found.value();
}
