#pragma once

#include "svgparser.h"

#include <QHash>
#include <QPainterPath>
#include <QStringView>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Path data read on helper threads, by the text it was read from. Reading path data is most of
// the work of a large drawing and needs nothing but the text and the units, so it goes on while
// the main thread still reads the document and then files outlines in document order. A node
// whose "d" is still that text (a style declaration may replace it; clones of uses share it)
// takes its outline from here; an outline no helper has begun yet is read by the main thread
// itself, so the helpers never hold the traversal up for more than the outline they are on.
class SvgParser::PathDataAhead
{
public:
    struct Entry
    {
        enum State : int { Waiting, Reading, Read };

        QStringView text;
        QPainterPath path;
        std::string failure;
        bool read = false;
        // Main thread only.
        bool taken = false;
        std::atomic<int> state = Waiting;
    };

    explicit PathDataAhead(const SvgParser &parser);
    ~PathDataAhead();
    PathDataAhead(const PathDataAhead &) = delete;
    PathDataAhead &operator=(const PathDataAhead &) = delete;

    // Starts up to `helpers` threads; false when none could be started.
    bool start(qsizetype helpers);
    // Main thread only. The text must outlive this object; texts beyond `budget` characters in
    // all are left to the traversal, which stops the import at its own budget before them.
    void submit(QStringView d);
    // Hands what was submitted so far to the helpers.
    void handOver();
    // Main thread only: the outline read from exactly this text, read here if no helper has
    // begun it, or false when this text was never submitted or its outline is taken.
    bool take(QStringView d, QPainterPath &path, std::string &failure, bool &read);

private:
    void work();
    void readEntry(Entry &entry);

    const SvgParser &m_parser;
    qint64 m_budget;
    std::deque<Entry> m_entries;
    QHash<const QChar *, Entry *> m_byText;
    std::vector<Entry *> m_batch;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<Entry *>> m_queue;
    bool m_closed = false;
    std::atomic<bool> m_cancelled = false;
    std::vector<std::thread> m_helpers;
};
