#pragma once

#include "svgparser.h"

#include <QHash>
#include <QPainterPath>
#include <QStringView>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

// Path data read on the workers of Svg::PathReaderPool, by the text it was read from. Reading
// path data is most of the work of a large drawing and needs nothing but the text and the
// units, so it goes on while the main thread still reads the document and then files outlines
// in document order. A node whose "d" is still that text (a style declaration may replace it;
// clones of uses share it) takes its outline from here. Whoever comes to an outline first claims
// it, so each is read once: an outline no worker has begun is read by the main thread itself,
// and the traversal waits for no more than the outline a worker is on.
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

    // Whether the process has workers to read path data on.
    static bool available();
    // Main thread only. The text must outlive this object; texts beyond `budget` characters in
    // all are left to the traversal, which stops the import at its own budget before them.
    void submit(QStringView d);
    // Hands what was submitted so far to the helpers.
    void handOver();
    // Main thread only: the outline read from exactly this text, read here if no worker has
    // begun it, or false when this text was never submitted or its outline is taken.
    bool take(QStringView d, QPainterPath &path, std::string &failure, bool &read);

private:
    void readBatch(const std::vector<Entry *> &batch);

    const SvgParser &m_parser;
    qint64 m_budget;
    std::deque<Entry> m_entries;
    QHash<const QChar *, Entry *> m_byText;
    std::vector<Entry *> m_batch;
    // Batches handed over; a deque, so that the workers' references stay valid as it grows.
    std::deque<std::vector<Entry *>> m_handedOver;
    std::atomic<bool> m_cancelled = false;
};
