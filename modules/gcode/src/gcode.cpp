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

void GCode::setBounds(QRectF seek, QRectF feed)
{
    m_seekBounds = seek;
    m_feedBounds = feed;
}

QString GCode::data() const
{
    // As QStringList::join writes it, which goes through the general append for each line and
    // each separator: a job of many small items has millions of short lines.
    qsizetype size = m_lines.size() - 1;
    for (const QString &line : m_lines)
        size += line.size();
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
    if (!m_lines.isEmpty()) {
        const QString &first = m_lines.constFirst();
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
