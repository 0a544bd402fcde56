#pragma once

#include <QByteArray>
#include <QList>
#include <QStringEncoder>
#include <QXmlStreamReader>

// An XML document written so that a reader of its own beside Qt's stream reader would take it
// otherwise: the stream reader reads each form as the plain one.
namespace DisguisedXml {

struct Form
{
    const char *name;
    // The declaration's encoding, or null for a processing instruction holding a quote.
    const char *encoding;
};

inline QList<Form> forms()
{
    return {{"instruction-with-a-quote", nullptr},
            {"utf-16le-after-its-declaration", "UTF-16LE"},
            {"utf-16be-after-its-declaration", "UTF-16BE"},
            {"utf-16-after-its-declaration", "UTF-16"},
            {"utf-32-after-its-declaration", "UTF-32"}};
}

// The document (UTF-8, without a declaration) in the given form. A declaration in ASCII that
// names another encoding has the stream reader decode the text again from its start in that
// encoding and go on at as many characters as it read: the rest starts where that lands, which
// depends on what the declaration's bytes decode to (in UTF-32, two characters a unit), and
// what lies between is skipped. There a comment opener, which a reader decoding the whole text
// from its first byte meets and never sees closed. Found by the stream reader itself; empty
// where none reads it.
inline QByteArray disguised(const QByteArray &document, const Form &form)
{
    if (!form.encoding)
        return "<?x \"?>\n" + document;
    const QByteArray declaration
            = QByteArray("<?xml version=\"1.0\" encoding=\"") + form.encoding + "\"?>";
    const QByteArray rest = QStringEncoder(form.encoding)(QString::fromUtf8(document));
    const QByteArray opener = QStringEncoder(form.encoding)(u"<!--");
    const qsizetype unit = opener.size() / 4;
    const qsizetype aligned = (unit - declaration.size() % unit) % unit;
    for (qsizetype pad = aligned + opener.size(); pad <= 8 * declaration.size(); ++pad) {
        QByteArray padding(pad, '\0');
        padding.replace(aligned, opener.size(), opener);
        const QByteArray text = declaration + padding + rest;
        QXmlStreamReader reader(text);
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd())
            reader.readNext();
        if (!reader.hasError())
            return text;
    }
    return {};
}

} // namespace DisguisedXml
