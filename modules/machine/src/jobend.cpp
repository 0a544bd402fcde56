/*
 * Turns the reason a job ended into a value and then into words for the user. The factories here
 * store the reason together with the fields that text() reads for it, so a detail added to one
 * side needs its counterpart on the other. dialectOf() works on the job text instead and yields
 * the kind of word that wrongDialect() keeps.
 */
#include "jobend.h"

JobEnd JobEnd::alarm(int code)
{
    JobEnd end(Alarm);
    end.m_code = code;
    return end;
}

JobEnd JobEnd::linesRefused(int count, const QString &reply, int firstLine)
{
    JobEnd end(LinesRefused);
    end.m_refusedLineCount = count;
    end.m_firstRefusal = reply;
    end.m_firstRefusedLine = firstLine;
    return end;
}

JobEnd JobEnd::machineLocked(int code)
{
    JobEnd end(MachineLocked);
    end.m_code = code;
    return end;
}

JobEnd JobEnd::wrongDialect(const QString &jobDialect)
{
    JobEnd end(WrongDialect);
    end.m_jobDialect = jobDialect;
    return end;
}

// Looks at the first line alone, or at the whole text if it has no newline. The search is
// case-sensitive, and a line with none of the words gives an empty string.
QString JobEnd::dialectOf(const QString &gcode)
{
    const QString firstLine = gcode.section(QLatin1Char('\n'), 0, 0);
    // The controller board's dialect names its own version "Gen1" too ("# Kestro GCode
    // Gen1.0"): its word decides first.
    for (const QLatin1String word :
         {QLatin1String("Kestro"), QLatin1String("Gen1"), QLatin1String("Gen2")}) {
        if (firstLine.contains(word))
            return word;
    }
    return QString();
}

QString JobEnd::text() const
{
    switch (m_reason) {
    case StoppedByMachine:
        return QStringLiteral("stopped by the machine");
    case Alarm:
        // A code of zero or less counts as unknown and is left out of the text.
        return m_code > 0 ? QStringLiteral("alarm %1").arg(m_code) : QStringLiteral("alarm");
    case LineTooLong:
        return QStringLiteral("line too long for the machine");
    case ConnectionLost:
        return QStringLiteral("connection lost");
    case LinesRefused:
        return QStringLiteral("%1 %2 refused by the machine; first: %3 at line %4")
                .arg(m_refusedLineCount)
                .arg(m_refusedLineCount == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                .arg(m_firstRefusal)
                .arg(m_firstRefusedLine);
    case MachineLocked:
        return m_code > 0 ? QStringLiteral("not started: the machine is in alarm %1; home or "
                                           "unlock it first")
                                    .arg(m_code)
                          : QStringLiteral("not started: the machine is in an alarm; home or "
                                           "unlock it first");
    case WrongDialect:
        return m_jobDialect.isEmpty()
                       ? QStringLiteral("not started: the job was made for another machine")
                       : QStringLiteral("not started: the job was made for another machine (%1)")
                                 .arg(m_jobDialect);
    }
    // Reached only for a reason that has no case above.
    return QString();
}
