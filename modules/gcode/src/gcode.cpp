/*
 * Holds G-code either as a list of lines or as one text, with m_isText telling which form counts.
 * fromText starts in text form and joinLines switches to it; lines and data convert on request and
 * leave the stored form alone.
 */
#include "gcode.h"

#include "gcodesink.h"

#include <QDebug>

#include <algorithm>

const QString GCode::VersionCommentGen1 = QStringLiteral("# TOLVAR GCode Gen1.0");
const QString GCode::VersionCommentGen2 = QStringLiteral("# TOLVAR GCode Gen2.0");
const QString GCode::VersionCommentKestro = QStringLiteral("# Kestro GCode Gen1.0");

GCode::GCode(QList<QString> lines)
    : m_lines(std::move(lines))
{}

GCode GCode::fromText(QString text)
{
    GCode code({});
    code.m_text = std::move(text);
    code.m_isText = true;
    return code;
}

void GCode::joinLines()
{
    if (m_isText)
        return;
    // Runs before m_isText is set, as data() would otherwise return m_text instead of joining the
    // lines.
    m_text = data();
    m_lines = QList<QString>();
    m_isText = true;
}

QList<QString> GCode::lines() const
{
    // Splitting an empty text would give one empty line rather than none.
    if (m_isText)
        return m_text.isEmpty() ? QList<QString>() : m_text.split(QLatin1Char('\n'));
    return m_lines;
}

void GCode::setBounds(QRectF seek, QRectF feed)
{
    m_seekBounds = seek;
    m_feedBounds = feed;
}

QString GCode::data() const
{
    if (m_isText)
        return m_text;
    // As QStringList::join writes it, which goes through the general append for each line and
    // each separator: a job of many small items has millions of short lines.
    qsizetype size = m_lines.size() - 1;
    for (const QString &line : m_lines)
        size += line.size();
    // No lines give -1 and a single empty line gives 0; "G0" and "G1" give 1 + 2 + 2 = 5.
    if (size <= 0)
        return QString();
    QString text(size, Qt::Uninitialized);
    QChar *at = text.data();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            *at++ = QLatin1Char('\n');
        const QString &line = m_lines.at(i);
        std::copy(line.cbegin(), line.cend(), at);
        at += line.size();
    }
    return text;
}

GCode::Version GCode::version() const
{
    if (m_isText || !m_lines.isEmpty()) {
        // Only the first line is cut out, as a view, so a long text is neither split nor copied.
        const qsizetype feed = m_isText ? m_text.indexOf(u'\n') : -1;
        const QStringView first = !m_isText  ? QStringView(m_lines.constFirst())
                                  : feed < 0 ? QStringView(m_text)
                                             : QStringView(m_text).first(feed);
        if (first == VersionCommentGen1)
            return Gen1;
        if (first == VersionCommentGen2)
            return Gen2;
        if (first == VersionCommentKestro)
            return Kestro;
    }
    qDebug() << "[Caution] Unknown GCode version!";
    return Unknown;
}

GCodeSink::~GCodeSink() = default;
