#include "dxf/logics.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace dxf {

namespace {

constexpr double Pi = 3.141592653589793;

Transform transformOf(const Insert &insert)
{
    Transform t;
    t.x = insert.x;
    t.y = insert.y;
    t.scaleX = insert.scaleX;
    t.scaleY = insert.scaleY;
    t.scaleZ = insert.scaleZ;
    t.extrusionX = insert.extrusionX;
    t.extrusionY = insert.extrusionY;
    t.extrusionZ = static_cast<const Entity &>(insert).extrusionZ;
    t.rotation = insert.rotation;
    return t;
}

float shifted(float value, double by)
{
    return float(double(value) - by);
}

// Moves a copy out of its block's frame: the block's base point goes to the origin.
void shiftByBasePoint(Entity &e, double baseX, double baseY)
{
    // Most blocks are based at the origin; shifting would only copy the records' point lists.
    if (baseX == 0 && baseY == 0)
        return;
    switch (e.entityType()) {
    case EntityType::Arc: {
        auto &a = static_cast<Arc &>(e);
        a.x -= baseX;
        a.y -= baseY;
        break;
    }
    case EntityType::Circle: {
        auto &c = static_cast<Circle &>(e);
        c.x -= baseX;
        c.y -= baseY;
        break;
    }
    case EntityType::Ellipse: {
        auto &l = static_cast<Ellipse &>(e);
        l.x -= baseX;
        l.y -= baseY;
        break;
    }
    case EntityType::Line: {
        auto &l = static_cast<Line &>(e);
        l.start.setX(shifted(l.start.x(), baseX));
        l.start.setY(shifted(l.start.y(), baseY));
        l.end.setX(shifted(l.end.x(), baseX));
        l.end.setY(shifted(l.end.y(), baseY));
        break;
    }
    case EntityType::LWPolyline:
    case EntityType::Polyline:
        for (Vertex &v : static_cast<LWPolyline &>(e).vertices) {
            v.x -= baseX;
            v.y -= baseY;
        }
        break;
    case EntityType::Spline: {
        auto &s = static_cast<Spline &>(e);
        for (QVector3D &p : s.controlPoints) {
            p.setX(shifted(p.x(), baseX));
            p.setY(shifted(p.y(), baseY));
        }
        for (QVector3D &p : s.fitPoints) {
            p.setX(shifted(p.x(), baseX));
            p.setY(shifted(p.y(), baseY));
        }
        break;
    }
    case EntityType::Insert: {
        // An INSERT inside a block is placed in that block's frame like any other entity.
        auto &i = static_cast<Insert &>(e);
        i.x -= baseX;
        i.y -= baseY;
        break;
    }
    default:
        break;
    }
}

// Block names are not case-sensitive in DXF: "Bolt" and "BOLT" are one block.
QString blockKey(const QString &name)
{
    return name.toCaseFolded();
}

bool byLayer(int colorNumber)
{
    return colorNumber == 256 || colorNumber == 267;
}

// One expansion: the blocks of one drawing, the path of blocks being expanded and the count
// of copies made, which together bound the work a drawing can ask for.
class Expansion
{
public:
    Expansion(const DxfTree &tree, const std::function<bool(EntityPtr)> &recordMade)
        : m_recordMade(recordMade)
        , m_layers(tree.layers)
    {
        for (const Block &block : tree.blocks)
            m_blocks.insert(blockKey(block.name), &block);
    }

    // ownCopies: the records are copies made by this expansion, which can be handed out
    // as they are instead of being copied once more.
    void expand(const EntityList &entities, bool ownCopies)
    {
        for (const EntityPtr &e : entities) {
            if (m_stopped)
                return;
            // Paper-space layouts are sheets around the model, not part of it. Inside a block
            // the flag means nothing: the block is drawn where its INSERT stands.
            if (m_stack.isEmpty() && e->paperSpace)
                continue;
            if (e->entityType() != EntityType::Insert) {
                EntityPtr record = ownCopies ? e : Entity::deepCopy(*e);
                record->transforms = QList<Transform>(m_stack.crbegin(), m_stack.crend());
                if (!m_recordMade(std::move(record)))
                    m_stopped = true;
                continue;
            }
            expandInsert(static_cast<const Insert &>(*e));
        }
    }

    bool complete() const { return !m_limited; }

private:
    void expandInsert(const Insert &insert)
    {
        // Freezing the layer of a block reference hides the whole reference, whatever the
        // layers of what the block holds; switching it off hides only what takes its layer.
        const auto layer = m_layers.constFind(insert.layer);
        if (layer != m_layers.cend() && layer->frozen())
            return;
        const QString key = blockKey(insert.block);
        const Block *block = m_blocks.value(key);
        if (!block) {
            qCritical() << "no block found for insert. block:" << insert.block;
            return;
        }
        if (m_path.contains(key)) {
            qCritical() << "skipping insert of a block into itself. block:" << insert.block;
            return;
        }
        if (m_stack.size() >= MaxInsertNesting) {
            qCritical() << "skipping insert nested deeper than" << MaxInsertNesting
                        << "levels. block:" << insert.block;
            m_limited = true;
            return;
        }

        // An array INSERT places its block columns x rows times, the places spaced along the
        // INSERT's turned axes; the spacing is not scaled. Counts of 0 or less mean one.
        const Transform base = transformOf(insert);
        const qint64 columns = std::max(insert.columnCount, 1);
        const qint64 rows = std::max(insert.rowCount, 1);
        const double r = insert.rotation / 180 * Pi;
        const double co = std::cos(r);
        const double si = std::sin(r);
        m_path.append(key);
        for (qint64 row = 0; row < rows && !m_stopped; ++row) {
            for (qint64 column = 0; column < columns && !m_stopped; ++column) {
                if ((rows > 1 || columns > 1) && !countCopy())
                    break;
                const double dx = double(column) * insert.columnSpacing;
                const double dy = double(row) * insert.rowSpacing;
                Transform placement = base;
                placement.x += dx * co - dy * si;
                placement.y += dx * si + dy * co;
                place(insert, *block, placement);
            }
        }
        m_path.removeLast();
    }

    // One copy of the block's entities under one placement.
    void place(const Insert &insert, const Block &block, const Transform &placement)
    {
        EntityList copies;
        copies.reserve(block.entities.size());
        for (const EntityPtr &e : block.entities) {
            if (!countCopy())
                break;
            EntityPtr copy = Entity::deepCopy(*e);
            // Layer "0" and the colour BYBLOCK stand for whatever the INSERT has; everything
            // else in a block keeps its own layer and colour.
            if (copy->layer == QLatin1StringView("0"))
                copy->layer = insert.layer;
            if (copy->colorNumber == 0)
                copy->colorNumber = colourOf(insert);
            shiftByBasePoint(*copy, block.x, block.y);
            copies.append(std::move(copy));
        }

        m_stack.append(placement);
        expand(copies, true);
        m_stack.removeLast();
    }

    // The INSERT's own colour number, a colour by layer taken from the INSERT's layer (its
    // entities may be on layers of their own). A layer switched off keeps its colour as a
    // negative number.
    int colourOf(const Insert &insert) const
    {
        if (!byLayer(insert.colorNumber))
            return insert.colorNumber;
        const auto layer = m_layers.constFind(insert.layer);
        if (layer == m_layers.cend())
            return insert.colorNumber;
        return layer->colorNumber == std::numeric_limits<int>::min() ? 0
                                                                     : std::abs(layer->colorNumber);
    }

    bool countCopy()
    {
        if (m_copies >= MaxExpandedRecords) {
            if (!m_stopped)
                qCritical() << "block expansion stopped after" << m_copies << "records";
            m_stopped = true;
            m_limited = true;
            return false;
        }
        ++m_copies;
        return true;
    }

    const std::function<bool(EntityPtr)> &m_recordMade;
    const QMap<QString, Layer> &m_layers;
    QHash<QString, const Block *> m_blocks; // by blockKey
    QList<Transform> m_stack;               // outermost INSERT first
    QStringList m_path;                     // keys of the blocks being expanded, outermost first
    qsizetype m_copies = 0;
    bool m_stopped = false;
    bool m_limited = false;
};

QString matrixGroup(double a, double b, double c, double d, double e, double f)
{
    return QStringLiteral("<g transform=\"matrix(%1 %2 %3 %4 %5 %6)\">")
            .arg(numberText(a), numberText(b), numberText(c), numberText(d), numberText(e),
                 numberText(f));
}

struct Matrix
{
    double a, b, c, d, e, f;

    QPointF map(const QPointF &p) const
    {
        return QPointF(a * p.x() + c * p.y() + e, b * p.x() + d * p.y() + f);
    }
};

Matrix matrixOf(const Transform &t)
{
    const double r = t.rotation / 180 * Pi;
    const double s = std::sin(r);
    const double co = std::cos(r);
    if (t.extrusionZ == -1)
        return {-t.scaleX * co, t.scaleX * s, t.scaleY * s, t.scaleY * co, -t.x, t.y};
    return {t.scaleX * co, t.scaleX * s, -t.scaleY * s, t.scaleY * co, t.x, t.y};
}

} // namespace

QString numberText(double value)
{
    return QString::number(value, 'f', 7);
}

bool forEachDenormalized(const DxfTree &tree, const std::function<bool(EntityPtr)> &recordMade)
{
    Expansion expansion(tree, recordMade);
    expansion.expand(tree.entities, false);
    return expansion.complete();
}

EntityList denormalize(const DxfTree &tree)
{
    EntityList records;
    forEachDenormalized(tree, [&records](EntityPtr record) {
        records.append(std::move(record));
        return true;
    });
    return records;
}

BoundsAndElement transformBoundingBoxAndElement(const BoundingBox &box, const QString &element,
                                                const QList<Transform> &transforms)
{
    QList<Matrix> matrices;
    matrices.reserve(transforms.size());
    for (const Transform &t : transforms)
        matrices.append(matrixOf(t));

    BoundsAndElement result;
    if (box.width != 0 || box.height != 0) {
        const QPointF corners[] = {{box.x, box.y},
                                   {box.x + box.width, box.y},
                                   {box.x + box.width, box.y + box.height},
                                   {box.x, box.y + box.height}};
        for (QPointF p : corners) {
            for (const Matrix &m : std::as_const(matrices))
                p = m.map(p);
            result.box.expandByPoint(p);
        }
    }

    if (matrices.isEmpty()) {
        result.element = element;
        return result;
    }
    for (auto it = matrices.crbegin(); it != matrices.crend(); ++it)
        result.element += matrixGroup(it->a, it->b, it->c, it->d, it->e, it->f);
    result.element += element;
    for (qsizetype i = 0; i < matrices.size(); ++i)
        result.element += QLatin1StringView("</g>");
    return result;
}

BoundsAndElement addFlipXIfApplicable(const Entity *e, BoundingBox box, QString element)
{
    if (e->extrusionZ != -1)
        return {box, element};
    BoundingBox mirrored;
    mirrored.expandByPoint(QPointF(-box.x, box.y));
    mirrored.expandByPoint(QPointF(-(box.x + box.width), box.y + box.height));
    return {mirrored, QStringLiteral("<g transform=\"matrix(-1 0 0 1 0 0)\">") + element
                              + QLatin1StringView("</g>")};
}

} // namespace dxf
