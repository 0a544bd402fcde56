/*
 * Turns parsed DXF records into plain strings that tests can compare and print when a comparison
 * fails. Small helpers for numbers, vectors and common fields feed the entity dump, which the list
 * dump calls per record and the tree dump calls for blocks and top-level entities. Two further
 * helpers go the other way, from DXF text to a tree or to code/value pairs, so that a test can
 * write its input inline. The functions keep no state, and their output depends on the argument
 * alone.
 */
#pragma once

#include <dxf/entities.h>
#include <dxf/handlers.h>
#include <dxf/tokenizer.h>

#include <QStringList>

// Text forms of records and trees for the tests: every field, numbers with all their digits,
// so that two records dump alike only when they hold the same values.
namespace dumps {

// Seventeen significant digits are what a double needs to survive a round trip through text, so
// fewer could make neighbouring values print alike. 0.1 gives 0.10000000000000001, while 1 stays 1
// because the g format drops trailing zeros.
inline QString num(double v)
{
    return QString::number(v, 'g', 17);
}

inline QString vec(const QVector3D &v)
{
    return QStringLiteral("(%1 %2 %3)").arg(num(v.x()), num(v.y()), num(v.z()));
}

// Dumps the fields held in the Entity base. Vertices go through here as well, so a polyline dump
// repeats these fields once per vertex.
inline QString common(const dxf::Entity &e)
{
    QStringList transforms;
    // Transforms keep their list order, with commas inside one and semicolons between them, so a
    // different nesting order shows up as a different string.
    for (const dxf::Transform &t : e.transforms) {
        transforms.append(QStringList{num(t.x), num(t.y), num(t.scaleX), num(t.scaleY),
                                      num(t.scaleZ), num(t.extrusionX), num(t.extrusionY),
                                      num(t.extrusionZ), num(t.rotation)}
                                  .join(u','));
    }
    // One multi-argument arg() call takes at most nine strings here, so the joined transforms fill
    // %10 in a second call. The paper space mark is added only when the flag is set, which leaves
    // model space dumps without it.
    return QStringLiteral("type=%1 ltype='%2' layer='%3' ltscale=%4 visible=%5 color=%6 "
                          "extrusion=(%7 %8 %9) transforms=[%10]")
                   .arg(QString::number(e.type), e.lineTypeName, e.layer, num(e.lineTypeScale),
                        QString::number(e.visible), QString::number(e.colorNumber),
                        num(e.extrusionX), num(e.extrusionY), num(e.extrusionZ))
                   .arg(transforms.join(u';'))
           + (e.paperSpace ? u" paper"_qs : QString());
}

inline QString vertex(const dxf::Vertex &v)
{
    return QStringLiteral("<%1 %2 %3 b%4 | %5>")
            .arg(num(v.x), num(v.y), num(v.z), num(v.bulge), common(v));
}

inline QString vertices(const QList<dxf::Vertex> &list)
{
    QStringList parts;
    for (const dxf::Vertex &v : list)
        parts.append(vertex(v));
    return parts.join(u' ');
}

// Picks the concrete record by entityType() and prints its own fields in braces after the common
// ones. The static casts have no runtime check, so entityType() must agree with the real class of
// the object.
inline QString entity(const dxf::Entity &e)
{
    using dxf::EntityType;
    QString own;
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a type is added. Without a case, such a record would dump with empty braces, as
    // None does.
    switch (e.entityType()) {
    case EntityType::None:
        break;
    case EntityType::Arc: {
        const auto &a = static_cast<const dxf::Arc &>(e);
        own = QStringList{num(a.x),         num(a.y),          num(a.z),       num(a.r),
                          num(a.thickness), num(a.startAngle), num(a.endAngle)}
                      .join(u' ');
        break;
    }
    case EntityType::Circle: {
        const auto &c = static_cast<const dxf::Circle &>(e);
        own = QStringList{num(c.x), num(c.y), num(c.z), num(c.r)}.join(u' ');
        break;
    }
    case EntityType::Ellipse: {
        // Centre and major axis are interleaved by coordinate: x, majorX, y, majorY, z, majorZ.
        // Expected strings have to follow that order.
        const auto &l = static_cast<const dxf::Ellipse &>(e);
        own = QStringList{num(l.x),         num(l.majorX),     num(l.y),
                          num(l.majorY),    num(l.z),          num(l.majorZ),
                          num(l.axisRatio), num(l.startAngle), num(l.endAngle)}
                      .join(u' ');
        break;
    }
    case EntityType::Insert: {
        const auto &i = static_cast<const dxf::Insert &>(e);
        own = QStringList{i.block,
                          num(i.x),
                          num(i.y),
                          num(i.z),
                          num(i.scaleX),
                          num(i.scaleY),
                          num(i.scaleZ),
                          num(i.columnSpacing),
                          num(i.rowSpacing),
                          num(i.rotation),
                          QString::number(i.columnCount),
                          QString::number(i.rowCount),
                          num(i.extrusionX),
                          num(i.extrusionY)}
                      .join(u' ');
        break;
    }
    case EntityType::Line: {
        const auto &l = static_cast<const dxf::Line &>(e);
        own = vec(l.start) + u' ' + vec(l.end) + u' ' + num(l.thickness);
        break;
    }
    case EntityType::LWPolyline: {
        const auto &p = static_cast<const dxf::LWPolyline &>(e);
        // The vertices carry their bulge and common fields through vertex(), so a changed bulge is
        // visible here too.
        own = QStringLiteral("closed=%1 thickness=%2 [%3]")
                      .arg(QString::number(p.closed), num(p.thickness), vertices(p.vertices));
        break;
    }
    case EntityType::Polyline: {
        const auto &p = static_cast<const dxf::Polyline &>(e);
        own = QStringLiteral("closed=%1 mesh=%2 face=%3 3d=%4 thickness=%5 [%6]")
                      .arg(QString::number(p.closed), QString::number(p.polygonMesh),
                           QString::number(p.polyfaceMesh), QString::number(p.polyline3d),
                           num(p.thickness), vertices(p.vertices));
        break;
    }
    case EntityType::MText:
        own = static_cast<const dxf::MText &>(e).text;
        break;
    case EntityType::Point: {
        const auto &p = static_cast<const dxf::Point &>(e);
        own = QStringList{num(p.x), num(p.y), num(p.z), num(p.thickness)}.join(u' ');
        break;
    }
    case EntityType::Solid: {
        const auto &s = static_cast<const dxf::Solid &>(e);
        own = vertices(s.vertices) + u' ' + num(s.thickness);
        break;
    }
    case EntityType::Spline: {
        const auto &s = static_cast<const dxf::Spline &>(e);
        QStringList points;
        for (const QVector3D &p : s.controlPoints)
            points.append(vec(p));
        QStringList knots;
        for (double k : s.knots)
            knots.append(num(k));
        QStringList weights;
        for (double w : s.weights)
            weights.append(num(w));
        QStringList fit;
        for (const QVector3D &p : s.fitPoints)
            fit.append(vec(p));
        // Weights, fit points and tangents are appended to the control point list, so they appear
        // inside the points=[...] brackets and the template below stays within nine placeholders.
        // A dash marks a tangent whose flag is unset, which keeps it distinct from a stored zero
        // vector, printed as (0 0 0).
        points.append(u"weights=["_qs + weights.join(u' ') + u"] fit=["_qs + fit.join(u' ')
                      + u"] tangents="_qs + (s.hasStartTangent ? vec(s.startTangent) : u"-"_qs)
                      + u',' + (s.hasEndTangent ? vec(s.endTangent) : u"-"_qs));
        own = QStringLiteral("points=[%1] knots=[%2] tol=%3,%4,%5 flag=%6 closed=%7 degree=%8 "
                             "counts=%9")
                      .arg(points.join(u' '), knots.join(u' '), num(s.knotTolerance),
                           num(s.controlPointTolerance), num(s.fitTolerance),
                           QString::number(s.flag), QString::number(s.closed),
                           QString::number(s.degree))
                      .arg(QStringLiteral("%1,%2,%3")
                                   .arg(s.numberOfKnots)
                                   .arg(s.numberOfControlPoints)
                                   .arg(s.numberOfFitPoints));
        break;
    }
    case EntityType::ThreeDFace:
        own = vertices(static_cast<const dxf::ThreeDFace &>(e).vertices);
        break;
    case EntityType::Vertex:
        // vertex() already includes the common fields, so returning here avoids printing them
        // twice.
        return vertex(static_cast<const dxf::Vertex &>(e));
    }
    return common(e) + QStringLiteral(" {") + own + u'}';
}

// Gives one line per entity in list order. The pointers are dereferenced unchecked, so the list
// must not hold null; an empty list gives no lines.
inline QStringList entities(const dxf::EntityList &list, const QString &indent = QString())
{
    QStringList lines;
    for (const dxf::EntityPtr &e : list)
        lines.append(indent + entity(*e));
    return lines;
}

// Lists the header, layers, styles, blocks and top-level entities in that fixed order. An empty
// container adds no line, whereas the header line is present for an empty tree too.
inline QStringList tree(const dxf::DxfTree &t)
{
    QStringList lines;
    lines.append(QStringLiteral("header %1 %2 %3 %4")
                         .arg(vec(t.header.extMin), vec(t.header.extMax))
                         .arg(t.header.measurement)
                         .arg(t.header.insUnits));
    for (auto it = t.layers.cbegin(); it != t.layers.cend(); ++it) {
        const dxf::Layer &l = it.value();
        // The map key is printed beside the record's own name, so a record filed under a different
        // key shows up.
        lines.append(QStringLiteral("layer %1: %2 %3 '%4' color=%5 flags=%6 plot=%7 weight='%8'")
                             .arg(it.key(), l.name, l.type, l.lineTypeName)
                             .arg(l.colorNumber)
                             .arg(l.flags)
                             .arg(l.plot)
                             .arg(l.lineWeight));
    }
    for (auto it = t.styles.cbegin(); it != t.styles.cend(); ++it) {
        const dxf::Style &s = it.value();
        // The nine strings use up one arg() call, so the two font names go through a second
        // template.
        lines.append(QStringLiteral("style %1: %2 %3 '%4' %5 %6 %7 %8 %9")
                             .arg(it.key(), s.name, s.type, s.lineTypeName, num(s.fixedTextHeight),
                                  num(s.widthFactor), num(s.obliqueAngle),
                                  QString::number(s.textGenerationFlag), num(s.lastHeightUsed))
                     + QStringLiteral(" '%1' '%2'").arg(s.fontFileName, s.bigFontFileName));
    }
    for (const dxf::Block &b : t.blocks) {
        lines.append(QStringLiteral("block '%1' (%2 %3 %4) xref='%5'")
                             .arg(b.name, num(b.x), num(b.y), num(b.z), b.xrefPath));
        // The indent tells a block's entities from the top-level ones, which start at the left
        // margin. They are listed as stored; an insert shows only the block's name and its own
        // placement.
        lines += entities(b.entities, QStringLiteral("  "));
    }
    lines += entities(t.entities);
    return lines;
}

// The pipeline stage by stage, through the list-based interfaces.
inline dxf::DxfTree parseInStages(const QString &text)
{
    dxf::DxfTree t;
    // The calls run from the inside out: text to lines, lines to code/value pairs, pairs to
    // sections.
    const dxf::Sections sections
            = dxf::separateSections(dxf::convertToTypesAndValues(dxf::splitLines(text)));
    // The sections are reduced in order into the same tree, so it is complete only after the last
    // one.
    for (const dxf::Pairs &section : sections)
        dxf::reduceSection(t, section);
    return t;
}

// Pairs of a DXF snippet written code line, value line, ...
inline dxf::Pairs pairs(const QString &text)
{
    return dxf::convertToTypesAndValues(dxf::splitLines(text));
}

} // namespace dumps
