#pragma once

#include <QByteArray>
#include <QList>

// Drawings whose document type makes the XML reader yield far more than their bytes, written
// small: a few kilobytes that the bound on expansion refuses, and the drawings beside them that
// real exporters write and that must come in. Shared by the tests, the bench and the fuzz seeds.
namespace ExpandingXml {

enum class Outcome {
    // Refused for what its document type makes of it.
    Expands,
    // Refused for the elements its uses clone, as the importer expands them.
    Reuses,
    // Read and drawn.
    Admitted,
};

struct Case
{
    const char *name;
    QByteArray text;
    Outcome outcome;
};

inline QByteArray svg(const QByteArray &subset, const QByteArray &content)
{
    return (subset.isEmpty() ? QByteArray() : "<!DOCTYPE svg [" + subset + "]>\n")
           + R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
             R"(width="100mm" height="100mm" viewBox="0 0 100 100">)"
           + content + "</svg>";
}

// One entity of 4,000 characters of path data named `uses` times in one path.
inline QByteArray entityInPathData(int uses)
{
    return svg("<!ENTITY e \"" + QByteArray(" l0.001 0").repeated(444) + "\">",
               R"(<path stroke="#000" fill="none" d="M0 0)" + QByteArray("&e;").repeated(uses)
                       + "\"/>");
}

// An entity holding texts, named over and over between elements.
inline QByteArray entityOfTexts(int uses)
{
    return svg("<!ENTITY t \"" + QByteArray("<text y='5'>A</text>").repeated(200) + "\">",
               QByteArray("<g>&t;</g>").repeated(uses));
}

// A default for every path's data, of 4,000 characters, and `paths` empty paths.
inline QByteArray defaultAttributes(int paths)
{
    return svg("<!ATTLIST path d CDATA \"M0 0" + QByteArray(" l0.001 0").repeated(444)
                       + "\" stroke CDATA \"#000\">",
               QByteArray("<path/>").repeated(paths));
}

// Entities in a polygon's points.
inline QByteArray entityInPoints(int uses)
{
    return svg("<!ENTITY p \"" + QByteArray(" 1 1 2 2").repeated(500) + "\">",
               R"(<polygon stroke="#000" fill="none" points="0 0)"
                       + QByteArray("&p;").repeated(uses) + "\"/>");
}

// `count` small paths under `declarations` entities they never name, as some exporters write a
// table of names.
inline QByteArray unusedDeclarations(int declarations, int count)
{
    QByteArray subset;
    for (int i = 0; i < declarations; ++i)
        subset += "<!ENTITY name" + QByteArray::number(i) + " \"http://example.com/names/"
                  + QByteArray::number(i) + "\">\n";
    QByteArray paths;
    for (int i = 0; i < count; ++i)
        paths += R"(<path stroke="#000" fill="none" d="M)" + QByteArray::number(i % 100)
                 + " 1h2v3h-2z\"/>";
    return svg(subset, paths);
}

// Namespaces declared as entities, as an illustration program writes them.
inline QByteArray namespaceEntities()
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
	<!ENTITY ns_extend "http://ns.adobe.com/Extensibility/1.0/">
	<!ENTITY ns_ai "http://ns.adobe.com/AdobeIllustrator/10.0/">
	<!ENTITY ns_graphs "http://ns.adobe.com/Graphs/1.0/">
	<!ENTITY ns_svg "http://www.w3.org/2000/svg">
	<!ENTITY ns_xlink "http://www.w3.org/1999/xlink">
]>
<svg version="1.1" xmlns:x="&ns_extend;" xmlns:i="&ns_ai;" xmlns:graph="&ns_graphs;"
	 xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" width="100mm" height="100mm" viewBox="0 0 100 100">
<g i:extraneous="self"><path fill="none" stroke="#000000" d="M10 10h20v20h-20z"/>
<rect x="40" y="40" fill="none" stroke="#000000" width="10" height="10"/></g>
</svg>)";
}

// Groups each cloning the one below twice, `levels` deep: the importer follows xlink:href and
// files an element by its id, whatever other attributes of a like name stand beside them.
inline QByteArray usesBeside(int levels, const QByteArray &useExtra, const QByteArray &idExtra)
{
    QByteArray content = R"(<defs><path id="l0" stroke="#000" fill="none" d="M0 0h1"/>)";
    for (int level = 1; level <= levels; ++level) {
        const QByteArray below = "#l" + QByteArray::number(level - 1);
        content += "<g id=\"l" + QByteArray::number(level) + "\" " + idExtra + "><use xlink:href=\""
                   + below + "\" " + useExtra + "/><use xlink:href=\"" + below + "\" y=\"0.01\" "
                   + useExtra + "/></g>";
    }
    content += "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/>";
    return svg({}, content);
}

inline QList<Case> cases()
{
    return {
            {"entities-in-path-data", entityInPathData(3000), Outcome::Expands},
            {"entities-of-texts", entityOfTexts(6000), Outcome::Expands},
            {"default-attributes", defaultAttributes(3000), Outcome::Expands},
            {"entities-in-points", entityInPoints(3000), Outcome::Expands},
            {"seventy-unused-declarations", unusedDeclarations(70, 2000), Outcome::Admitted},
            {"namespace-entities", namespaceEntities(), Outcome::Admitted},
            {"second-href", usesBeside(40, R"(href="#none")", {}), Outcome::Reuses},
            {"prefixed-id", usesBeside(40, {}, R"(x:id="other" xmlns:x="urn:x")"), Outcome::Reuses},
    };
}

} // namespace ExpandingXml
