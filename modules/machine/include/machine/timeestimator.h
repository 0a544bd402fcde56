#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// One target point read from a job line: where the move ends and the feed it runs at (mm/min).
struct ProcessPoint
{
    double x = 0.0;
    double y = 0.0;
    double feed = 0.0;
};

// Estimates how long a job runs, from its text in any of the three dialects: straight moves at
// their feed plus a start-and-stop allowance at 500 mm/s² wherever the path turns.
//
// Used from scratch (calculate) after every edit, and incrementally (addGCode) by a running job,
// which feeds it the lines it sends or that the machine acknowledges. One owner, one thread at a
// time; never copied.
//
// The lines are read by a small hand-written scanner, not by regular expressions: the estimate
// reruns after every edit on texts of many megabytes.
class TimeEstimator
{
public:
    // Acceleration of the motion model, mm/s².
    static constexpr double Acceleration = 500.0;
    // Feed of the moves met before any F word of their kind, and of moves whose feed is 0:
    // the machines' default travel speed, mm/min.
    static constexpr int DefaultFeed = 5500;

    TimeEstimator();
    TimeEstimator(const TimeEstimator &) = delete;
    TimeEstimator &operator=(const TimeEstimator &) = delete;

    // Back to the start state: no pending text, at the origin, no time. The G0 and G1 feeds keep
    // their values.
    void reset();

    // Estimates a whole job from the start state, returning the head to the origin at the end so
    // that the last move of the job counts.
    // lineTotals, when given, receives the running total after each line of text that is not
    // empty, in seconds, or -1 for a line that gives no point (a feed, a raster run "X12S300",
    // raster data).
    void calculate(const QString &text, std::vector<float> *lineTotals = nullptr);

    // A job read as it is made, line by line, without its text ever standing whole: begin()
    // does what calculate() does before it reads, addLine() reads one line (a line feed within
    // it separates lines, as in the text), end() returns the head to the origin. The estimate
    // equals that of calculate() over the lines joined by line feeds.
    void begin();
    void addLine(QStringView line);
    // A straight move line given by its numbers rather than its text: "G0" when rapid, else
    // "G1", then X, Y or both as the text would give them, and no feed word. Equals addLine()
    // of that line, without reading it.
    void addMove(bool rapid, const double *x, const double *y);
    void end();

    // Reads the complete lines of text (with any incomplete line left pending from before) and
    // adds the time of the moves they finish. A move is timed once the point after it arrives.
    void addGCode(const QString &text);

    // The estimate in whole seconds, truncated; a total beyond the int range reads INT_MAX.
    int timeSec() const;
    // The estimate in seconds, unrounded.
    double totalSeconds() const { return m_totalTime; }

private:
    void process();
    void processLines(QStringView text, std::vector<float> *lineTotals = nullptr);
    void processLine(QStringView line);
    void parseNextPoint(QStringView line, QList<ProcessPoint> &points);
    void parseRasterLine(QStringView line, QList<ProcessPoint> &points);
    void parseMoveLine(QStringView line, QList<ProcessPoint> &points);
    void applyPoint(const ProcessPoint &point);

    QString m_pendingText;
    double m_totalTime = 0.0;
    int m_g0Feed = DefaultFeed;
    int m_g1Feed = DefaultFeed;
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    double m_currentFeed = DefaultFeed;
    double m_previousX = 0.0;
    double m_previousY = 0.0;
    // The direction of the last move, as atan2 of its dy and dx once it is worked out.
    double m_previousAngle = 0.0;
    double m_previousDx = 0.0;
    double m_previousDy = 0.0;
    bool m_previousAngleKnown = true;
    int m_previousXClass = 0;
    int m_previousYClass = 0;
    double m_rasterPitch = 0.0;
    double m_rasterAnchorX = 0.0;
    double m_rasterStartY = 0.0;
    double m_rasterY = 0.0;
    // Only the length of a first-generation row's data matters, so the characters are counted,
    // not kept.
    qint64 m_rasterDataLength = 0;
    // Reused for every line so that reading a line allocates nothing.
    QList<ProcessPoint> m_points;
};
