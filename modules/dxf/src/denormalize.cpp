#include "dxf/logics.h"

#include <QDebug>
#include <QHash>

#include <cmath>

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
    case EntityType::Spline:
        for (QVector3D &p : static_cast<Spline &>(e).controlPoints) {
            p.setX(shifted(p.x(), baseX));
            p.setY(shifted(p.y(), baseY));
        }
        break;
    default:
        break;
    }
}

// One expansion: the blocks of one drawing, the path of blocks being expanded and the count
// of copies made, which together bound the work a drawing can ask for.
class Expansion
{
public:
    Expansion(const DxfTree &tree, const std::function<void(EntityPtr)> &recordMade)
        : m_recordMade(recordMade)
    {
        for (const Block &block : tree.blocks)
            m_blocks.insert(block.name, &block);
    }

    // ownCopies: the records are copies made by this expansion, which can be handed out
    // as they are instead of being copied once more.
    void expand(const EntityList &entities, bool ownCopies)
    {
        for (const EntityPtr &e : entities) {
            if (e->entityType() != EntityType::Insert) {
                EntityPtr record = ownCopies ? e : Entity::deepCopy(*e);
                record->transforms = QList<Transform>(m_stack.crbegin(), m_stack.crend());
                m_recordMade(std::move(record));
                continue;
            }
            expandInsert(static_cast<const Insert &>(*e));
        }
    }

private:
    void expandInsert(const Insert &insert)
    {
        if (m_stopped)
            return;
        const Block *block = m_blocks.value(insert.block);
        if (!block) {
            qCritical() << "no block found for insert. block:" << insert.block;
            return;
        }
        if (m_path.contains(insert.block)) {
            qCritical() << "skipping insert of a block into itself. block:" << insert.block;
            return;
        }
        if (m_stack.size() >= MaxInsertNesting) {
            qCritical() << "skipping insert nested deeper than" << MaxInsertNesting
                        << "levels. block:" << insert.block;
            return;
        }

        EntityList copies;
        copies.reserve(block->entities.size());
        for (const EntityPtr &e : block->entities) {
            if (!countCopy())
                break;
            EntityPtr copy = Entity::deepCopy(*e);
            copy->layer = insert.layer;
            shiftByBasePoint(*copy, block->x, block->y);
            copies.append(std::move(copy));
        }

        m_stack.append(transformOf(insert));
        m_path.append(insert.block);
        expand(copies, true);
        m_path.removeLast();
        m_stack.removeLast();
    }

    bool countCopy()
    {
        if (m_copies >= MaxExpandedRecords) {
            if (!m_stopped)
                qCritical() << "block expansion stopped after" << m_copies << "records";
            m_stopped = true;
            return false;
        }
        ++m_copies;
        return true;
    }

    const std::function<void(EntityPtr)> &m_recordMade;
    QHash<QString, const Block *> m_blocks;
    QList<Transform> m_stack; // outermost INSERT first
    QStringList m_path;       // blocks being expanded, outermost first
    qsizetype m_copies = 0;
    bool m_stopped = false;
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

void forEachDenormalized(const DxfTree &tree, const std::function<void(EntityPtr)> &recordMade)
{
    Expansion expansion(tree, recordMade);
    expansion.expand(tree.entities, false);
}

EntityList denormalize(const DxfTree &tree)
{
    EntityList records;
    forEachDenormalized(tree, [&records](EntityPtr record) { records.append(std::move(record)); });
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
