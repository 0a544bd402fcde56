#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The lines of one generated job in one dialect, with the bounds and layer count that the
// controller-board writer records for the checks before a job starts.
class GCode
{
public:
    enum Version { Gen1 = 0, Gen2 = 1, Kestro = 2, Unknown = 3 };

    // The first line of every job; version() and the machine drivers recognise a dialect by it.
    static const QString VersionCommentGen1;
    static const QString VersionCommentGen2;
    static const QString VersionCommentKestro;

    static constexpr int DefaultSeekSpeed = 5500; // mm/min
    static constexpr int Gen1RasterMaxWidth = 1023;
    static constexpr int ChunkSize = 64;

    explicit GCode(QList<QString> lines);
    // A job kept as its text alone, the lines joined with "\n": a job to be sent or saved is
    // held once, not as lines and again as text.
    static GCode fromText(QString text);
    // Keeps the job as its text alone from now on, letting the lines go.
    void joinLines();

    void setBounds(QRectF seek, QRectF feed);
    QRectF seekBounds() const { return m_seekBounds; }
    QRectF feedBounds() const { return m_feedBounds; }

    void setTotalLayerNumber(int count) { m_totalLayerNumber = count; }
    int totalLayerNumber() const { return m_totalLayerNumber; }

    // The lines; of a job kept as text, the text split at its line feeds.
    QList<QString> lines() const;

    // The lines joined with "\n", without a terminator after the last one.
    QString data() const;

    // The dialect named by the exact first line; Unknown for anything else, a job without
    // lines included.
    Version version() const;

private:
    QList<QString> m_lines;
    QString m_text;
    bool m_isText = false;
    QRectF m_seekBounds;
    QRectF m_feedBounds;
    int m_totalLayerNumber = -1;
};
