#include "boundedxmlreader.h"

#include <QCoreApplication>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Given the whole text at once, the reader decodes all of it into one buffer twice the size of
// the file, which alone costs as much as the rest of the reading.
constexpr qsizetype PieceSize = 64 * 1024;
// The most characters the references of one piece may make before the reader yields again: a
// piece is cut short before it could make more.
constexpr qint64 PieceExpansion = 1024 * 1024;

} // namespace

BoundedXmlReader::BoundedXmlReader(std::initializer_list<QByteArrayView> parts)
    : m_parts(parts)
{
    for (const QByteArrayView part : m_parts)
        m_total += part.size();
    m_reader.setNamespaceProcessing(false);
    feed(PieceSize);
}

QXmlStreamReader::TokenType BoundedXmlReader::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        const bool starved = token == QXmlStreamReader::Invalid
                             && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
                             && m_fed < m_total;
        if (starved)
            feed(PieceSize);
        else if (token != QXmlStreamReader::Invalid)
            measure(token);
        if (!m_beyondBound && !withinBound()) {
            m_beyondBound = true;
            m_reader.raiseError(QCoreApplication::translate(
                                        "BoundedXmlReader",
                                        "The document expands to more than %1 times its size.")
                                        .arg(ExpansionFactor));
            return QXmlStreamReader::Invalid;
        }
        if (!starved)
            return token;
    }
}

void BoundedXmlReader::feedRest()
{
    feed(m_total - m_fed);
}

bool BoundedXmlReader::withinBound() const
{
    return held() <= ExpansionThreshold || held() / ExpansionFactor <= m_fed;
}

qint64 BoundedXmlReader::extraPerReference() const
{
    // Before the document type is read, a parameter entity within it may make as much as the
    // reader lets one reference make.
    return m_extraPerReference < 0 ? m_reader.entityExpansionLimit() : m_extraPerReference;
}

void BoundedXmlReader::measure(QXmlStreamReader::TokenType token)
{
    qint64 characters = 0;
    switch (token) {
    case QXmlStreamReader::StartElement:
        characters = m_reader.qualifiedName().size();
        for (const QXmlStreamAttribute &attribute : m_reader.attributes())
            characters += attribute.qualifiedName().size() + attribute.value().size();
        break;
    case QXmlStreamReader::EndElement:
        characters = m_reader.qualifiedName().size();
        break;
    case QXmlStreamReader::ProcessingInstruction:
        characters = m_reader.processingInstructionTarget().size()
                     + m_reader.processingInstructionData().size();
        break;
    case QXmlStreamReader::EntityReference:
        characters = m_reader.name().size() + m_reader.text().size();
        break;
    default:
        characters = m_reader.text().size();
        break;
    }
    m_yielded += characters;
    // What the reader may hold unyielded is now only of the piece it reads in.
    m_pending = m_lastPiece;
    if (m_extraPerReference < 0
        && (token == QXmlStreamReader::DTD || token == QXmlStreamReader::StartElement)) {
        // A reference adds at most its entity's text beyond its own; one whose text names others
        // at most what the reader lets one reference make.
        qint64 extra = 0;
        for (const QXmlStreamEntityDeclaration &entity : m_reader.entityDeclarations()) {
            const QStringView value = entity.value();
            extra = std::max(extra, value.contains(u'&') || value.contains(u'%')
                                            ? qint64(m_reader.entityExpansionLimit())
                                            : value.size() - entity.name().size() - 2);
        }
        m_extraPerReference = extra;
    }
}

void BoundedXmlReader::feed(qsizetype size)
{
    if (!m_encodingChecked && !m_reader.documentEncoding().isEmpty()) {
        // The encodings the reader finds by itself write '&' and '%' with their ASCII bytes; a
        // declared one may not.
        m_encodingChecked = true;
        const QByteArray name = m_reader.documentEncoding().toLatin1();
        QStringEncoder encoder(name.constData());
        const QByteArray written = encoder.isValid() ? encoder.encode(u"&") : QByteArray();
        const QByteArray percent = encoder.isValid() ? encoder.encode(u"%") : QByteArray();
        m_asciiReferences = written.contains('&') && percent.contains('%');
    }
    const qint64 extra = extraPerReference();
    qint64 piece = 0;
    qint64 references = 0;
    bool cut = false;
    while (size > 0 && !cut && m_part < m_parts.size()) {
        const QByteArrayView part = m_parts[m_part];
        qsizetype take = std::min<qsizetype>(size, part.size() - m_partFed);
        const char *from = part.data() + m_partFed;
        if (extra > 0) {
            for (qsizetype i = 0; i < take; ++i) {
                const bool starts = m_asciiReferences ? from[i] == '&' || from[i] == '%'
                                                      : (m_fed + piece + i) % 3 == 0;
                if (!starts)
                    continue;
                if ((references + 1) * extra > PieceExpansion && piece + i > 0) {
                    take = i;
                    cut = true;
                    break;
                }
                ++references;
            }
        }
        if (take > 0)
            m_reader.addData(QByteArray::fromRawData(from, take));
        piece += take;
        size -= take;
        m_partFed += take;
        if (m_partFed == part.size()) {
            ++m_part;
            m_partFed = 0;
        }
    }
    m_fed += piece;
    m_lastPiece = piece + references * extra;
    m_pending += m_lastPiece;
}
