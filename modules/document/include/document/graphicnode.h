#pragma once

#include "documentptr.h"

#include <QDomDocument>
#include <QDomElement>
#include <QEnableSharedFromThis>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

class QXmlStreamWriter;

// A node of the placement tree: a placement of one item (GraphicData) or a group of nodes
// (GraphicGroup). A group holds its children; the parent link is a plain back pointer that the
// group clears when it lets a child go or is deleted itself. Nodes must live in a
// QSharedPointer from birth (QSharedPointer<GraphicData>::create(...)), since the tree and its
// users share them.
class GraphicNode : public QEnableSharedFromThis<GraphicNode>
{
public:
    virtual ~GraphicNode();

    GraphicNode(const GraphicNode &) = delete;
    GraphicNode &operator=(const GraphicNode &) = delete;

    // The group whose child list holds this node; null for the root and for a detached node.
    GraphicGroup *parent() const { return m_parent; }
    // Sets the link only; the child lists are the groups' business.
    void setParent(GraphicGroup *parent) { m_parent = parent; }

    // True when node lies on the way from this node up to the top, this node included.
    bool isDescendantOf(const GraphicNode *node) const;
    // True when the parent is the root group, or when there is no parent and this is no root.
    bool isPrimaryNode() const;
    // The top-level placement that holds this node: the first node, going up from this one,
    // whose parent is the root group; a detached chain gives its topmost node. Null on a root.
    GraphicNodePtr getPrimaryNode();

    // The leaves below this node, depth first (recursive), or only the direct children that
    // are leaves. A leaf lists itself.
    QList<GraphicDataPtr> childrenGraphicDatas(bool recursive) const;
    // The leaves below this node (recursive), or all direct children, groups included.
    QList<GraphicNodePtr> childrenGraphicNodes(bool recursive) const;
    static QList<GraphicDataPtr> getChildrenGraphicDatas(const GraphicNode *node);

    virtual bool isRootNode() const;
    virtual bool isGroup() const = 0;
    // A new, detached node that the caller holds.
    virtual GraphicNodePtr copy() const = 0;
    // The absolute placement in work-area millimetres, not relative to the parent.
    virtual QTransform sceneTransform() const;
    virtual void setSceneTransform(const QTransform &transform);
    // The rotation the canvas shows, in degrees; accumulated, never normalised.
    virtual double rotatedAngle() const;
    virtual void addRotateAngle(double angle);
    virtual QRectF sceneBoundingRect() const;
    // The bounds the canvas aligns, distributes and selects by.
    virtual QRectF confrontationBoundingRect() const;
    // The node's element in a project file, read back from writeSvgElement(); the base gives a
    // null element.
    QDomElement toSvgElement(QDomDocument &document) const;
    // Streams the node's element of a project file; the base writes nothing.
    virtual void writeSvgElement(QXmlStreamWriter &writer) const;

protected:
    explicit GraphicNode(const QTransform &transform);

private:
    GraphicGroup *m_parent = nullptr;
    double m_rotatedAngle = 0.0;
    QTransform m_sceneTransform;
};

// The "transform" text of a placement in a project file: empty for the identity, otherwise
// "matrix(m11,m12,m21,m22,dx,dy)" with six significant digits per number.
QString transformToSvgString(const QTransform &transform);
