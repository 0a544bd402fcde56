#pragma once

#include "graphicnode.h"

#include <QSet>

#include <utility>

// An ordered group of placement nodes, in drawing and file order.
class GraphicGroup : public GraphicNode
{
public:
    // Takes the nodes, in order, out of any group that still holds them.
    GraphicGroup(const QList<GraphicNodePtr> &children, const QTransform &transform);
    // Clears the parent link of every child that still points here; a child that someone
    // else holds lives on, detached.
    ~GraphicGroup() override;

    // How deep groups may nest: no placement has more groups above it. The program makes no
    // deeper group and the project file reader reads none deeper, so that whatever one makes
    // the other gives back. The tree is drawn, copied, saved and freed a call a level; this
    // many levels fit in the megabyte of stack the GUI thread has on Windows.
    static constexpr int MaxDepth = 1024;
    // The levels of groups from node down to its deepest member: 0 for a placement and for an
    // empty group, 1 for a group of placements.
    static int levelsBelow(const GraphicNode &node);
    // Whether a new group of nodes would keep within MaxDepth, placed in the root group.
    static bool canGroup(const QList<GraphicNodePtr> &nodes);

    // A new group with the identity transform holding the nodes, appended to parent when one
    // is given. The nodes leave their former groups.
    static GraphicGroupPtr createGroup(GraphicGroup *parent, const QList<GraphicNodePtr> &nodes);

    QList<GraphicNodePtr> children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    // The position of node among the children, or -1.
    int indexOf(const GraphicNode *node) const;

    // Appends node after taking it from its former group. Nothing happens when it is already
    // a child here, when it is null, or when it is this group or holds this group (that would
    // make the tree a cycle); the result says whether the node was placed.
    bool addChild(const GraphicNodePtr &node);
    // The same at index, which is bounded to [0, child count].
    bool insertChild(int index, const GraphicNodePtr &node);
    // Takes the first occurrence of node out of the children and hands this group's hold on it
    // to the caller (null when it was not a child). The parent link is cleared only when it
    // pointed here.
    GraphicNodePtr removeChild(const GraphicNode *node);
    // removeChild for each of nodes, in one pass over the children. The set is spent on the
    // way: hand it over with std::move where it is not needed afterwards.
    void removeChildren(QSet<const GraphicNode *> nodes);
    // The same for a list, with no set to fill when the list names the children in their
    // order, either way round, as a selection in stacking order does.
    void removeListedChildren(const QList<const GraphicNode *> &nodes);
    // insertChild for each entry in turn, the entries ordered by index.
    void insertChildren(const QList<std::pair<int, GraphicNodePtr>> &entries);

    void setIsRoot(bool isRoot) { m_isRoot = isRoot; }
    bool isRootNode() const override { return m_isRoot; }
    bool isGroup() const override { return true; }
    // A detached deep copy with the identity transform.
    GraphicNodePtr copy() const override;
    // Moves the children along so that they keep their place relative to the group.
    void setSceneTransform(const QTransform &transform) override;
    // Both give the union of the children's confrontation bounds.
    QRectF sceneBoundingRect() const override;
    QRectF confrontationBoundingRect() const override;
    // A "g" element with the children's elements; the group's own transform is not written.
    void writeSvgElement(QXmlStreamWriter &writer) const override;

private:
    bool place(int index, const GraphicNodePtr &node);
    bool canPlace(const GraphicNodePtr &node) const;

    QList<GraphicNodePtr> m_children;
    bool m_isRoot = false;
};
