#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Where a writer puts the lines of a job as it makes them, so that a job need never stand
// whole in memory: a fill of millions of scan lines goes line by line to whoever reads it.
class GCodeSink
{
public:
    virtual ~GCodeSink();

    // One line of the job, without a terminator. A line may hold a line feed of its own, as a
    // few fixed commands of the first-generation dialect do.
    virtual void write(const QString &line) = 0;

    void writeLines(const QList<QString> &lines)
    {
        for (const QString &line : lines)
            write(line);
    }

    // True once the reader wants no more lines: the writer leaves off soon after, and what it
    // wrote until then is not a whole job.
    virtual bool stopped() const { return false; }

    // A straight move as a reader of its line reads it: "G0" (rapid) or "G1", then X, Y or both,
    // the numbers with the value the line's text gives them (two decimals), and nothing after
    // them that names a feed.
    struct Move
    {
        bool rapid = false;
        bool hasX = false;
        bool hasY = false;
        double x = 0.0;
        double y = 0.0;
    };

    // True for a reader that follows the moves and never their text (the time estimate): the
    // hatch, millions of lines on a large fill, then hands it the numbers of its moves through
    // writeMove() instead of writing them out for the reader to read back.
    virtual bool takesMoves() const { return false; }
    // A line of the job given as its move; called only where takesMoves() is true.
    virtual void writeMove(const Move &move) { Q_UNUSED(move) }

    // False for a reader that only follows the moves (the time estimate): the controller-board
    // dialect then leaves out its header and layer lines, which move nothing and can only be
    // written once the whole job is known, and so writes its moves at once instead of holding
    // them.
    virtual bool wantsWholeJob() const { return true; }
};

// Keeps every line: the job as one list.
class GCodeLineCollector : public GCodeSink
{
public:
    void write(const QString &line) override { lines.append(line); }

    QList<QString> lines;
};
