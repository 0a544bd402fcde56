#include "job.h"

#include "machinedebug.h"
#include "timeestimator.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

struct Job::Estimates
{
    // Fed with every acknowledged line; after construction it starts from zero.
    TimeEstimator received;
    // Fed with every line handed out for sending.
    TimeEstimator sent;
};

namespace {

const QRegularExpression &multiNewlines()
{
    static const QRegularExpression pattern(QStringLiteral("(\n){2,}"));
    return pattern;
}

bool isCommentLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';')
           || trimmed.startsWith(u'(');
}

QString joinedLines(const QStringList &lines, qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count && i < lines.size(); ++i) {
        text += lines.at(i);
        text += QLatin1Char('\n');
    }
    return text;
}

// The estimated seconds done once each line has run. totals holds the estimate's running
// total after each line, -1 for a line that gives no point; finalTotal the whole job's. The
// estimate times a move only when the point after it is read, so the time it adds at one
// point belongs to the move that ends at the point before, and is spread evenly over that
// move's lines, those without a point (feeds, raster data and runs) included.
std::vector<float> doneAfterEachLine(const std::vector<float> &totals, float finalTotal)
{
    std::vector<qsizetype> points;
    for (qsizetype i = 0; i < qsizetype(totals.size()); ++i) {
        if (totals[size_t(i)] >= 0.0f)
            points.push_back(i);
    }
    std::vector<float> done(totals.size(), 0.0f);
    qsizetype previous = -1;
    float previousDone = 0.0f;
    for (size_t k = 0; k < points.size(); ++k) {
        const qsizetype point = points[k];
        const float doneHere = k + 1 < points.size() ? totals[size_t(points[k + 1])] : finalTotal;
        const float span = float(point - previous);
        for (qsizetype j = previous + 1; j <= point; ++j)
            done[size_t(j)] = previousDone + (doneHere - previousDone) * float(j - previous) / span;
        previous = point;
        previousDone = doneHere;
    }
    for (qsizetype j = previous + 1; j < qsizetype(done.size()); ++j)
        done[size_t(j)] = previousDone;
    return done;
}

} // namespace

Job::Job(const QString &gcode, Type type)
    : m_type(type)
    , m_estimates(std::make_shared<Estimates>())
{
    QString text = gcode;
    text.replace(multiNewlines(), QStringLiteral("\n"));
    text = text.trimmed();
    if (text.isEmpty())
        MachineDebug::error(QStringLiteral("[ERROR] Empty!"));
    if (text.startsWith(QLatin1Char('%'))) {
        MachineDebug::error(QStringLiteral("[ERROR] % is contained"));
        text.clear();
    }
    if (text.contains(QLatin1Char('!'))) {
        MachineDebug::error(QStringLiteral("[ERROR] ! is contained"));
        text.clear();
    }
    m_gcode = text + QLatin1Char('\n');
    m_totalNewLineCount = int(m_gcode.count(QLatin1Char('\n')));
    m_lines = m_gcode.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : std::as_const(m_lines)) {
        if (isCommentLine(line))
            continue;
        const QStringView trimmed = QStringView(line).trimmed();
        m_beginsWithUnlock = trimmed.startsWith(u"$H") || trimmed.startsWith(u"$X");
        break;
    }

    std::vector<float> lineTotals;
    lineTotals.reserve(size_t(m_lines.size()));
    m_estimates->received.calculate(m_gcode, &lineTotals);
    m_totalTime = m_estimates->received.timeSec();
    m_totalSeconds = m_estimates->received.totalSeconds();
    m_doneAfterLine = std::make_shared<const std::vector<float>>(
            doneAfterEachLine(lineTotals, float(m_estimates->received.totalSeconds())));
    m_estimates->received.reset();
}

Job::~Job() = default;
Job::Job(const Job &other) = default;
Job &Job::operator=(const Job &other) = default;
Job::Job(Job &&other) noexcept = default;
Job &Job::operator=(Job &&other) noexcept = default;

int Job::longestLineLength() const
{
    qsizetype longest = 0;
    for (const QString &line : m_lines)
        longest = std::max(longest, line.size());
    for (const QString &line : m_sended)
        longest = std::max(longest, line.size());
    return int(longest);
}

QString Job::takeFirstLine()
{
    detachEstimates();
    ++m_sendNewLineCount;
    const QString line = m_lines.takeFirst();
    m_sended.append(line);
    m_sendedCharCount += int(line.size()) + 1;
    m_estimates->sent.addGCode(line + QLatin1Char('\n'));
    return line;
}

void Job::recieveNewLine(int n)
{
    m_recievedNewLineCount += n;
    if (n <= 0 || m_sended.isEmpty())
        return;
    detachEstimates();
    for (int i = 0; i < n && !m_sended.isEmpty(); ++i) {
        const QString line = m_sended.takeFirst();
        m_sendedCharCount -= int(line.size()) + 1;
        ++m_retiredLineCount;
        m_estimates->received.addGCode(line + QLatin1Char('\n'));
    }
}

void Job::recordRefusal(const QString &reply)
{
    // A refused comment (a locked machine refuses even the job's first line, its dialect
    // comment) skips nothing of the job.
    if (!m_sended.isEmpty() && isCommentLine(m_sended.first()))
        return;
    if (m_refusedLineCount++ > 0)
        return;
    m_firstRefusal = reply.trimmed();
    m_firstRefusedLine = m_recievedNewLineCount + 1;
}

bool Job::isFinished() const
{
    return m_lines.isEmpty() && m_sendNewLineCount <= m_recievedNewLineCount;
}

double Job::sendingRate() const
{
    const double x = double(m_sendNewLineCount) / double(m_totalNewLineCount);
    return x > 0.0 ? std::min(x, 1.0) : 0.0;
}

double Job::processRate() const
{
    const double x = double(m_recievedNewLineCount) / double(m_totalNewLineCount);
    return x > 0.0 ? std::min(x, 0.99) : 0.0;
}

int Job::remainingTime() const
{
    // The estimate credits a move only once the line after it is read, and lines it cannot
    // read not at all: by the acknowledged estimate alone the countdown would stand still
    // through a raster row and then jump.
    double done = 0.0;
    if (m_retiredLineCount <= 0 || m_doneAfterLine->empty()) {
        done = m_estimates->received.totalSeconds();
    } else {
        const size_t line = std::min(size_t(m_retiredLineCount), m_doneAfterLine->size()) - 1;
        done = double((*m_doneAfterLine)[line]);
    }
    const qint64 ranMs = m_ranMs + (m_runningSince.isValid() ? m_runningSince.elapsed() : 0);
    if (ranMs <= 0)
        return std::max(0, m_totalTime - int(done));
    // In seconds as the model gives them: a whole job of two seconds has a fraction left for
    // most of its lines.
    const double left = std::max(0.0, m_totalSeconds - done);
    // The motion model knows nothing of a machine that plans short segments slower, or of
    // a homing cycle or a dwell: taken alone, its countdown stands still for minutes and
    // drops to zero at the end. The pace the machine has shown so far scales what is left,
    // eased in over the first stretch of the job (lenience seconds on both sides), so that
    // the few lines a machine takes into its buffer at once do not sway it.
    const double lenience = std::clamp(0.1 * m_totalSeconds, 0.05, 30.0);
    const double pace = (double(ranMs) / 1000.0 + lenience) / (done + lenience);
    const double scaled = left * pace;
    return scaled < double(INT_MAX) ? int(std::lround(scaled)) : INT_MAX;
}

void Job::setRunning(bool running)
{
    if (running == m_runningSince.isValid())
        return;
    if (running) {
        m_runningSince.start();
        return;
    }
    m_ranMs += m_runningSince.elapsed();
    m_runningSince.invalidate();
}

int Job::sendProcessTime() const
{
    return m_estimates->sent.timeSec();
}

void Job::detachEstimates()
{
    if (m_estimates.use_count() == 1)
        return;
    // An estimator cannot be copied; this job's own estimates are rebuilt from its text and the
    // lines it has handed out and retired so far, which gives the same state.
    auto own = std::make_shared<Estimates>();
    const QStringList all = m_gcode.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    own->received.calculate(m_gcode);
    own->received.reset();
    own->received.addGCode(joinedLines(all, m_retiredLineCount));
    own->sent.addGCode(joinedLines(all, m_sendNewLineCount));
    m_estimates = std::move(own);
}
