#include "job.h"

#include "machinedebug.h"
#include "timeestimator.h"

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

bool isCommentLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';')
           || trimmed.startsWith(u'(');
}

// The normalised job text: runs of line feeds collapsed into one, the white space around the
// text trimmed, one line feed at the end; an empty text, one that begins with "%" and one that
// holds a "!" become "\n". A text that is normal already is shared, not copied: a job of
// hundreds of megabytes is then held once, by the caller and the job together.
QString normalisedText(const QString &gcode)
{
    const QChar *const in = gcode.constData();
    qsizetype begin = 0;
    qsizetype end = gcode.size();
    while (begin < end && in[begin].isSpace())
        ++begin;
    while (end > begin && in[end - 1].isSpace())
        --end;
    const QStringView trimmed = QStringView(gcode).sliced(begin, end - begin);
    if (trimmed.isEmpty())
        MachineDebug::error(QStringLiteral("[ERROR] Empty!"));
    if (trimmed.startsWith(u'%')) {
        MachineDebug::error(QStringLiteral("[ERROR] % is contained"));
        return QStringLiteral("\n");
    }
    if (trimmed.contains(u'!')) {
        MachineDebug::error(QStringLiteral("[ERROR] ! is contained"));
        return QStringLiteral("\n");
    }
    const bool blankLines = trimmed.contains(u"\n\n");
    if (!blankLines && begin == 0 && end + 1 == gcode.size() && in[end] == u'\n')
        return gcode;
    QString text(trimmed.size() + 1, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = begin; i < end; ++i) {
        if (in[i] == u'\n' && in[i - 1] == u'\n')
            continue;
        *out++ = in[i];
    }
    *out++ = u'\n';
    text.truncate(out - text.constData());
    return text;
}

// The estimated seconds done once each line has run, in place of totals, which holds the
// estimate's running total after each line, -1 for a line that gives no point; finalTotal is
// the whole job's. The estimate times a move only when the point after it is read, so the time
// it adds at one point belongs to the move that ends at the point before, and is spread evenly
// over that move's lines, those without a point (feeds, raster data and runs) included. Each
// stretch is written only once the next point's total has been read.
std::vector<float> doneAfterEachLine(std::vector<float> totals, float finalTotal)
{
    const qsizetype count = qsizetype(totals.size());
    const auto nextPoint = [&](qsizetype from) {
        while (from < count && totals[size_t(from)] < 0.0f)
            ++from;
        return from;
    };
    qsizetype previous = -1;
    float previousDone = 0.0f;
    for (qsizetype point = nextPoint(0); point < count;) {
        const qsizetype next = nextPoint(point + 1);
        const float doneHere = next < count ? totals[size_t(next)] : finalTotal;
        const float span = float(point - previous);
        for (qsizetype j = previous + 1; j <= point; ++j)
            totals[size_t(j)]
                    = previousDone + (doneHere - previousDone) * float(j - previous) / span;
        previous = point;
        previousDone = doneHere;
        point = next;
    }
    for (qsizetype j = previous + 1; j < count; ++j)
        totals[size_t(j)] = previousDone;
    return totals;
}

} // namespace

Job::Job(const QString &gcode, Type type)
    : m_type(type)
    , m_gcode(normalisedText(gcode))
    , m_estimates(std::make_shared<Estimates>())
{
    m_totalNewLineCount = int(m_gcode.count(QLatin1Char('\n')));
    findNextLine(0);
    for (qsizetype at = m_next; at < m_gcode.size();) {
        const qsizetype end = m_gcode.indexOf(QLatin1Char('\n'), at);
        const QStringView line = QStringView(m_gcode).sliced(at, end - at);
        at = end + 1;
        if (line.isEmpty() || isCommentLine(line))
            continue;
        const QStringView trimmed = line.trimmed();
        m_beginsWithUnlock = trimmed.startsWith(u"$H") || trimmed.startsWith(u"$X");
        break;
    }

    std::vector<float> lineTotals;
    lineTotals.reserve(size_t(m_totalNewLineCount));
    m_estimates->received.calculate(m_gcode, &lineTotals);
    m_totalTime = m_estimates->received.timeSec();
    m_totalSeconds = m_estimates->received.totalSeconds();
    m_doneAfterLine = std::make_shared<const std::vector<float>>(
            doneAfterEachLine(std::move(lineTotals), float(m_estimates->received.totalSeconds())));
    m_estimates->received.reset();
}

Job::~Job() = default;
Job::Job(const Job &other) = default;
Job &Job::operator=(const Job &other) = default;
Job::Job(Job &&other) noexcept = default;
Job &Job::operator=(Job &&other) noexcept = default;

QStringList Job::lines() const
{
    return m_gcode.sliced(m_next).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int Job::longestLineLength() const
{
    qsizetype longest = 0;
    for (qsizetype at = m_next; at < m_gcode.size();) {
        const qsizetype end = m_gcode.indexOf(QLatin1Char('\n'), at);
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    for (const QString &line : m_sended)
        longest = std::max(longest, line.size());
    return int(longest);
}

QString Job::takeFirstLine()
{
    detachEstimates();
    ++m_sendNewLineCount;
    const QString line = m_gcode.sliced(m_next, m_nextEnd - m_next);
    findNextLine(m_nextEnd + 1);
    m_sended.append(line);
    m_sendedCharCount += int(line.size()) + 1;
    m_estimates->sent.addLine(line);
    return line;
}

void Job::findNextLine(qsizetype from)
{
    // Only an empty job's text has an empty line: the text is normalised.
    while (from < m_gcode.size() && m_gcode.at(from) == QLatin1Char('\n'))
        ++from;
    m_next = from;
    m_nextEnd = from < m_gcode.size() ? m_gcode.indexOf(QLatin1Char('\n'), from) : from;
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
        m_estimates->received.addLine(line);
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
    return !hasLines() && m_sendNewLineCount <= m_recievedNewLineCount;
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
    // lines it has handed out and retired so far, which gives the same state. The first lines
    // are read where they stand in the text.
    const auto firstLines = [this](int count) {
        qsizetype end = 0;
        for (int i = 0; i < count; ++i)
            end = m_gcode.indexOf(QLatin1Char('\n'), end) + 1;
        return QStringView(m_gcode).first(std::max<qsizetype>(end - 1, 0));
    };
    auto own = std::make_shared<Estimates>();
    own->received.calculate(m_gcode);
    own->received.reset();
    if (m_retiredLineCount > 0)
        own->received.addLine(firstLines(m_retiredLineCount));
    if (m_sendNewLineCount > 0)
        own->sent.addLine(firstLines(m_sendNewLineCount));
    m_estimates = std::move(own);
}
