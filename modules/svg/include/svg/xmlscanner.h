#pragma once

#include <QByteArrayView>

#include <span>

// A strict reader of the XML that drawings and project files are written in: UTF-8 text with
// elements, attributes, character data, CDATA sections, comments, processing instructions, the
// five predefined entities, character references and a document type without internal subset.
// QXmlStreamReader widens the whole text to UTF-16 and then appends attribute values a character
// at a time, which is most of the time a large file takes to read; this one hands its handler
// views of the bytes as written, and the handler decodes only what it keeps. It answers only for
// documents it reads whole and sure: whatever else it meets (another encoding, a DTD subset, a
// name outside ASCII, and every fault in the text) ends the scan, and the caller leaves the
// document to the stream reader, which then reads it from the start and has the last word on
// what is well-formed.
class XmlScanner
{
public:
    // What kind of text a run is, for the decoder: character data, an attribute value (whose
    // line breaks and tabs read as spaces) or the literal text of a comment, CDATA section or
    // processing instruction (where '&', '<' and '>' are plain characters).
    enum class TextKind { Content, Attribute, Literal };

    struct Attribute
    {
        QByteArrayView name;
        // As written between its quotes.
        QByteArrayView value;
    };

    // Sees the document as it is scanned. Every text it is given (attribute values, character
    // data, literal text) comes as written and has not been checked yet: the handler decodes or
    // checks each with decode() or check(), and a fault there must end the scan, so that the
    // scan answers for every byte. Each call returns false to end the scan.
    class Handler
    {
    public:
        // The XML declaration, when there is one: always version 1.0, of UTF-8 if it names an
        // encoding.
        virtual bool declaration(QByteArrayView encoding, bool standalone) = 0;
        // A document type without internal subset.
        virtual bool doctype(QByteArrayView name, QByteArrayView publicId, QByteArrayView systemId)
                = 0;
        // A start tag, or an empty-element tag (endElement() follows at once), from its '<'.
        // Names are ASCII, and no name is given twice.
        virtual bool startElement(const char *tag, QByteArrayView name,
                                  std::span<const Attribute> attributes)
                = 0;
        // The end of the element last started and not yet ended: just after its last '>'.
        virtual bool endElement(const char *end) = 0;
        // Character data in an element that is not spacing alone as written.
        virtual bool characters(QByteArrayView text) = 0;
        virtual bool comment(QByteArrayView text) = 0;
        virtual bool processingInstruction(QByteArrayView target, QByteArrayView data) = 0;
        virtual bool cdata(QByteArrayView text) = 0;

    protected:
        ~Handler() = default;
    };

    // Whether the document was read whole and sure.
    static bool scan(QByteArrayView document, Handler &handler);

    // Writes the UTF-16 of the text to out, which has room for text.size() units, and gives the
    // units written; -1 on anything the stream reader would refuse or read differently.
    static qsizetype decode(QByteArrayView text, TextKind kind, char16_t *out);
    // Whether decode() would read the text.
    static bool check(QByteArrayView text, TextKind kind);
};
