#pragma once

#include "svgparser.h"

#include <QHash>
#include <QPainterPath>
#include <QStringView>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Path data read on helper threads, by the text it was read from. Reading path data is most of
// the work of a large drawing and needs nothing but the text and the units, so it can go on
// while the main thread still reads the document. A node whose "d" is still that text (a style
// declaration may replace it; clones of uses share it) takes its outline from here.
class SvgParser::PathDataAhead
{
public:
    struct Entry
    {
        QStringView text;
        QPainterPath path;
        std::string failure;
        bool read = false;
        bool taken = false;
    };

    explicit PathDataAhead(const SvgParser &parser);
    ~PathDataAhead();
    PathDataAhead(const PathDataAhead &) = delete;
    PathDataAhead &operator=(const PathDataAhead &) = delete;

    // Starts up to `helpers` threads; false when none could be started.
    bool start(qsizetype helpers);
    bool started() const { return !m_helpers.empty(); }
    // Main thread only. The text must outlive this object.
    void submit(QStringView d);
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Reads, on the calling thread too, what the helpers have not read yet and waits for them.
    void finish();
    // An entry read for exactly this text and not taken yet, or nullptr.
    Entry *find(QStringView d);

private:
    void handOver();
    void work();

    const SvgParser &m_parser;
    std::deque<Entry> m_entries;
    QHash<const QChar *, Entry *> m_byText;
    std::vector<Entry *> m_batch;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<Entry *>> m_queue;
    bool m_closed = false;
    std::vector<std::thread> m_helpers;
};
