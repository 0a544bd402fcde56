#include "gcode.h"

#include <QDebug>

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
    return m_lines.join(QLatin1Char('\n'));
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
