#include "job.h"

#include "machinedebug.h"
#include "timeestimator.h"

#include <QRegularExpression>

#include <algorithm>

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

    m_estimates->received.calculate(m_gcode);
    m_totalTime = m_estimates->received.timeSec();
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
    return m_totalTime - m_estimates->received.timeSec();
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
