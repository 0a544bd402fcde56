#pragma once

#include <QByteArrayView>
#include <QXmlStreamReader>

#include <initializer_list>
#include <vector>

// The one way drawings and project files are read as XML when they are not plain enough for
// XmlScanner: Qt's stream reader, fed a piece at a time, held to one bound on what a document
// type makes of a few bytes. The reader expands the entities a document type declares wherever
// they are named, and adds the default attributes it declares to every element, but bounds only
// what one reference expands to, never their sum. So every character it yields (names, text,
// attribute values, defaults among them) is counted as it yields it, and once the count passes
// ExpansionThreshold and is more than ExpansionFactor times the bytes fed, the document is read
// no further: next() answers Invalid and expandsBeyondBound() says why. Within one token, where
// the reader hands nothing on, the bytes fed since its last token are held at what their
// references could make, and the pieces are cut short where that would pass a bound of its own.
class BoundedXmlReader
{
public:
    // As a mature XML parser bounds amplification: files of a few entities for namespaces pass
    // whatever their size, only a document type that multiplies is refused.
    static constexpr qint64 ExpansionFactor = 100;
    static constexpr qint64 ExpansionThreshold = 8 * 1024 * 1024;

    // The parts are read as one text, and must outlive the reader.
    explicit BoundedXmlReader(std::initializer_list<QByteArrayView> parts);
    explicit BoundedXmlReader(QByteArrayView text)
        : BoundedXmlReader({text})
    {}

    // The next token; Invalid where the text is not readable or expands beyond the bound,
    // EndDocument where it ended.
    QXmlStreamReader::TokenType next();
    // What follows the document element arrives in one piece: the reader sees content after it
    // as it would in the whole text.
    void feedRest();

    QXmlStreamReader &reader() { return m_reader; }
    const QXmlStreamReader &reader() const { return m_reader; }
    bool expandsBeyondBound() const { return m_beyondBound; }
    // Characters of the tokens yielded so far, and the bytes fed.
    qint64 yielded() const { return m_yielded; }
    qint64 fed() const { return m_fed; }
    // The most the reader has made of the bytes fed, what it holds of a token it never yielded
    // (cut short by an error) among it.
    qint64 held() const { return m_yielded + m_pending; }

private:
    void feed(qsizetype size);
    void measure(QXmlStreamReader::TokenType token);
    bool withinBound() const;
    qint64 extraPerReference() const;

    QXmlStreamReader m_reader;
    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_partFed = 0;
    qint64 m_total = 0;
    qint64 m_fed = 0;
    qint64 m_yielded = 0;
    // At most what the reader holds and has not yielded: the last piece fed, its references
    // expanded to the most each can make.
    qint64 m_pending = 0;
    qint64 m_lastPiece = 0;
    // The most characters one reference can add beyond its own, from the declarations once the
    // document type is read (before it, from the reader's bound on one reference).
    qint64 m_extraPerReference = -1;
    // Whether '&' and '%' are written with their ASCII bytes, as in every encoding the reader
    // finds by itself; otherwise every third byte may start a reference.
    bool m_asciiReferences = true;
    bool m_encodingChecked = false;
    bool m_beyondBound = false;
};
