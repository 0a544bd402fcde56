#pragma once

#include "dxf/transform.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVector3D>

#include <memory>
#include <utility>

// The in-memory form of a DXF drawing: header values, layer and style tables, blocks and one
// plain record per entity. Records carry no virtual operations; code that holds an Entity looks
// at its kind number and treats it as the matching record class.
namespace dxf {

// One group code with its value, already typed by the code's range (see parseValue).
using Pair = std::pair<int, QVariant>;
using Pairs = QList<Pair>;

enum class EntityType {
    None = 0,
    Arc = 1,
    Circle = 2,
    Ellipse = 3,
    Insert = 4,
    Line = 5,
    LWPolyline = 6,
    MText = 7,
    Point = 8,
    Polyline = 9,
    Solid = 10,
    Spline = 11,
    ThreeDFace = 12,
    Vertex = 13,
};

class Entity;

// Records are shared, never owned by raw pointer: a tree, its copies, its blocks and the
// copies block expansion makes all keep the records they refer to alive, and the last holder
// frees them. The shared pointer deletes the record as the class it was made as, so the
// records need no virtual destructor.
using EntityPtr = std::shared_ptr<Entity>;
using EntityList = QList<EntityPtr>;

class Entity
{
public:
    Entity() = default;

    // The common group codes every record shares: 6 line type, 8 layer, 48 line type scale,
    // 60 visibility, 62 colour number and 210/220/230 extrusion. Other codes are ignored.
    void asignCommon(int code, const QVariant &value);

    // A new record for the caller. Kinds that are never drawn after block expansion (MTEXT,
    // SOLID, 3DFACE) and unknown kinds come back as a blank kind-0 record.
    static EntityPtr deepCopy(const Entity &source);

    EntityType entityType() const { return EntityType(type); }

    int type = int(EntityType::None);
    QString lineTypeName;
    QString layer = QStringLiteral("0");
    double lineTypeScale = 0;
    bool visible = false;
    int colorNumber = 256; // 256: by layer
    double extrusionX = 0;
    double extrusionY = 0;
    double extrusionZ = 0;
    // Code 67: the entity belongs to a paper-space layout, not to the model-space drawing.
    bool paperSpace = false;
    QList<Transform> transforms; // innermost INSERT first; filled by block expansion

protected:
    explicit Entity(EntityType kind)
        : type(int(kind))
    {}
};

class Point : public Entity
{
public:
    explicit Point(const Pairs &pairs = {});

    double x = 0;
    double y = 0;
    double z = 0;
    double thickness = 0;
};

class Vertex : public Entity
{
public:
    // A VERTEX takes only its coordinates and bulge from its pairs: layer, colour and line
    // type come from the polyline it belongs to.
    explicit Vertex(const Pairs &pairs = {});
    Vertex(double x, double y, double z);

    double x = 0;
    double y = 0;
    double z = 0;
    double bulge = 0;
};

class Line : public Entity
{
public:
    explicit Line(const Pairs &pairs = {});

    QVector3D start;
    QVector3D end;
    double thickness = 0;
};

class Circle : public Entity
{
public:
    explicit Circle(const Pairs &pairs = {});

    double x = 0;
    double y = 0;
    double z = 0;
    double r = 0;
};

class Arc : public Entity
{
public:
    explicit Arc(const Pairs &pairs = {});

    double x = 0;
    double y = 0;
    double z = 0;
    double r = 0;
    double thickness = 0;
    double startAngle = 0; // radians
    double endAngle = 0;   // radians
};

class Ellipse : public Entity
{
public:
    explicit Ellipse(const Pairs &pairs = {});

    double x = 0;
    double majorX = 0;
    double y = 0;
    double majorY = 0;
    double z = 0;
    double majorZ = 0;
    double axisRatio = 0;
    double startAngle = 0; // parameter, radians
    double endAngle = 0;
};

class Insert : public Entity
{
public:
    explicit Insert(const Pairs &pairs = {});

    QString block;
    double x = 0;
    double y = 0;
    double z = 0;
    double scaleX = 1;
    double scaleY = 1;
    double scaleZ = 1;
    double columnSpacing = 0;
    double rowSpacing = 0;
    double rotation = 0; // degrees
    int columnCount = 0;
    int rowCount = 0;
    // An INSERT keeps its own x and y extrusion (codes 210, 220); its z extrusion (230) is the
    // common one. The common x and y stay 0.
    double extrusionX = 0;
    double extrusionY = 0;
};

class MText : public Entity
{
public:
    explicit MText(const Pairs &pairs = {});

    QString text;
};

class Spline : public Entity
{
public:
    explicit Spline(const Pairs &pairs = {});

    QList<QVector3D> controlPoints;
    QList<double> knots;
    // Code 41, one per control point in a rational spline; none when every weight is 1.
    QList<double> weights;
    // Codes 11, 21, 31: the points a spline drawn through its fit points passes through, and
    // the tangents at its ends (12/22/32 and 13/23/33) where the file gives them.
    QList<QVector3D> fitPoints;
    QVector3D startTangent;
    QVector3D endTangent;
    bool hasStartTangent = false;
    bool hasEndTangent = false;
    double knotTolerance = 0;
    double controlPointTolerance = 0;
    double fitTolerance = 0;
    int flag = 0;
    bool closed = false;
    int degree = 0;
    // Counts as written in the file; they are never trusted for sizes or indexes.
    int numberOfKnots = 0;
    int numberOfControlPoints = 0;
    int numberOfFitPoints = 0;
};

class ThreeDFace : public Entity
{
public:
    explicit ThreeDFace(const Pairs &pairs = {});

    QList<Vertex> vertices; // always four corners
};

class Solid : public Entity
{
public:
    explicit Solid(const Pairs &pairs = {});

    QList<Vertex> vertices; // always four corners
    double thickness = 0;
};

class LWPolyline : public Entity
{
public:
    explicit LWPolyline(const Pairs &pairs = {});

    bool closed = false;
    double thickness = 0;
    QList<Vertex> vertices;
};

class Polyline : public LWPolyline
{
public:
    // The vertices arrive as separate VERTEX entities and are attached by the entities reader.
    explicit Polyline(const Pairs &pairs = {});

    bool polygonMesh = false;
    bool polyfaceMesh = false;
    // Bit 3 (8) of code 70: the vertices are world coordinates, which the extrusion does not
    // turn.
    bool polyline3d = false;
};

// MTEXT group codes mapped to property names; an MTEXT skips every code listed here.
extern const QMap<int, QString> simpleCodes;

// One row of the LAYER table.
struct Layer
{
    QString name;
    QString type = QStringLiteral("LAYER");
    QString lineTypeName;
    int colorNumber = 0; // negative: the layer is switched off
    int flags = 0;       // bit 1: frozen
    bool frozen() const { return (flags & 1) != 0; }
    bool plot = false;
    QString lineWeight;
};

// One row of the STYLE table.
struct Style
{
    QString name;
    QString type = QStringLiteral("STYLE");
    QString lineTypeName;
    double fixedTextHeight = 0;
    double widthFactor = 0;
    double obliqueAngle = 0;
    int textGenerationFlag = 0;
    double lastHeightUsed = 0;
    QString fontFileName;
    QString bigFontFileName;
};

// One block definition; copies share the entity records.
struct Block
{
    QString name;
    double x = 0;
    double y = 0;
    double z = 0;
    QString xrefPath;
    EntityList entities;
};

struct Header
{
    QVector3D extMin;
    QVector3D extMax;
    int measurement = 0;
    int insUnits = 0;
};

// The parsed drawing. Copies share the entity records and keep them alive.
struct DxfTree
{
    Header header;
    QMap<QString, Layer> layers;
    QMap<QString, Style> styles;
    QList<Block> blocks;
    EntityList entities;
};

// Axis-aligned box that the SVG writer grows point by point.
struct BoundingBox
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool valid = false;

    void expandByPoint(QPointF p);
};

} // namespace dxf
