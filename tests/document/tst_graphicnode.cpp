/*
 * Exercises the tree of graphic nodes, in which groups own an ordered list of children and leaves
 * carry a symbol and a scene transform. Tests that need a full tree build a fresh Tree, act on it
 * through the node interface, and compare the result as lists of short names, so order and
 * membership are checked together. The data-driven tests keep their cases in a matching _data
 * function, which Qt Test runs first. Two rules recur: a child's parent link agrees with the list
 * that holds it, and ownership runs downwards only, from group to child.
 */
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QPainterPath>
#include <QTest>

#include <functional>

namespace {

// The name becomes the symbol's name, which lets detachedChildOutlivesFormerGroup() recognise a
// leaf after the Tree and its name table are gone.
SymbolPtr strokeSymbol(const QString &name, const QPainterPath &path)
{
    return SymbolPtr::create(new VectorStrokeImageData({path}, Qt::black), name);
}

SymbolPtr squareSymbol(const QString &name)
{
    // The square runs from (0, 0) to (10, 10), so under a plain translation the expected bounds
    // are just this square moved: translate(20, 5) gives (20, 5) to (30, 15).
    QPainterPath path;
    path.addRect(0, 0, 10, 10);
    return strokeSymbol(name, path);
}

// root: A, G(B, H(C)), E(empty), D
struct Tree
{
    Tree()
    {
        // Marks the top group as the root; primaryNode() counts on this when it expects the root
        // itself to be refused with a warning.
        root->setIsRoot(true);
        for (const QString &name : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}) {
            leaves[name] = GraphicDataPtr::create(squareSymbol(name), QTransform());
            names[leaves[name].data()] = name;
        }
        // H has to exist before G, because G takes H as a child at construction. Passing nullptr
        // leaves the groups without a parent until root->addChild() below links G and E.
        H = GraphicGroup::createGroup(nullptr, {leaves["C"]});
        G = GraphicGroup::createGroup(nullptr, {leaves["B"], H});
        E = GraphicGroup::createGroup(nullptr, {});
        names[G.data()] = "G";
        names[H.data()] = "H";
        names[E.data()] = "E";
        // The explicit GraphicNodePtr conversions give the braced list a single element type,
        // without which the loop would not compile. Its order fixes the root's child order A, G,
        // E, D that the expected lists rely on.
        for (const GraphicNodePtr &node : {GraphicNodePtr(leaves["A"]), GraphicNodePtr(G),
                                           GraphicNodePtr(E), GraphicNodePtr(leaves["D"])})
            root->addChild(node);
    }

    const GraphicNode *node(const QString &name) const
    {
        // The root has no entry in names, so it is answered separately here, and namesOf() would
        // show it as "?".
        if (name == "root")
            return root.data();
        // A reverse lookup by value, which scans the hash. An unknown name gives a null pointer,
        // which childLists() checks before using the node.
        return names.key(name);
    }

    // Works for lists of leaf pointers and of node pointers alike, since data() converts to the
    // const GraphicNode pointer used as key. A node that was never registered shows up as "?", so
    // an unexpected one makes the comparison fail instead of being dropped.
    template<typename T>
    QStringList namesOf(const QList<T> &nodes) const
    {
        QStringList result;
        for (const auto &node : nodes)
            result.append(names.value(node.data(), "?"));
        return result;
    }

    // Initialised before the constructor body runs, so the body can already mark it and add
    // children to it.
    GraphicGroupPtr root = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    // These members and the leaves hash hold strong references of their own. A node taken out of
    // its group therefore stays alive as long as the Tree does, and tests can still ask for its
    // parent().
    GraphicGroupPtr G;
    GraphicGroupPtr H;
    GraphicGroupPtr E;
    QHash<QString, GraphicDataPtr> leaves;
    // The keys are raw pointers and own nothing, so this table cannot keep a node alive in the
    // tests that check for release.
    QHash<const GraphicNode *, QString> names;
};

using TreeOperation = std::function<bool(Tree &)>;

} // namespace

// The macro specialises a Qt template and must stand at global scope, outside the unnamed
// namespace. It lets these types be used as column types in addColumn() and QFETCH.
Q_DECLARE_METATYPE(TreeOperation)
Q_DECLARE_METATYPE(GraphicNodePtr)

static bool fuzzyEqual(const QTransform &a, const QTransform &b)
{
    // The difference of each of the nine entries is held against an absolute limit. A relative
    // comparison would be of little use here, since many entries of a transform are zero and
    // rotations leave tiny residues in them.
    const double m[] = {a.m11() - b.m11(), a.m12() - b.m12(), a.m13() - b.m13(),
                        a.m21() - b.m21(), a.m22() - b.m22(), a.m23() - b.m23(),
                        a.m31() - b.m31(), a.m32() - b.m32(), a.m33() - b.m33()};
    for (double d : m) {
        if (std::abs(d) > 1e-9)
            return false;
    }
    return true;
}

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself but supplies the rows for the slot of the same name, which then runs once per row.
class tst_GraphicNode : public QObject
{
    Q_OBJECT

private slots:
    void childLists_data();
    void childLists();
    void childMoves_data();
    void childMoves();
    void removeListedChildren_data();
    void removeListedChildren();
    void removeChildOfForeignParentKeepsLink();
    void newGroupTakesChildrenFromFormerParents();

    void groupMoveRebasesChildren_data();
    void groupMoveRebasesChildren();

    void leafCopy();
    void groupCopyIsDeep();

    void primaryNode();
    void descendants();

    void bounds_data();
    void bounds();

    void detachedChildOutlivesFormerGroup();
    void treeReleasedWithRoot();
};

void tst_GraphicNode::childLists_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("leavesOnly");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("root-leaves-recursive")
            << "root" << true << true << QStringList{"A", "B", "C", "D"};
    QTest::newRow("root-leaves-direct") << "root" << true << false << QStringList{"A", "D"};
    // A recursive node list holds leaves and no groups: G is replaced by B and C, and the empty E
    // adds nothing. So it equals the recursive leaf list, whereas the direct node list below does
    // show G and E.
    QTest::newRow("root-nodes-recursive")
            << "root" << false << true << QStringList{"A", "B", "C", "D"};
    QTest::newRow("root-nodes-direct")
            << "root" << false << false << QStringList{"A", "G", "E", "D"};
    QTest::newRow("group-leaves-recursive") << "G" << true << true << QStringList{"B", "C"};
    QTest::newRow("group-leaves-direct") << "G" << true << false << QStringList{"B"};
    QTest::newRow("group-nodes-direct") << "G" << false << false << QStringList{"B", "H"};
    QTest::newRow("empty-group-leaves") << "E" << true << true << QStringList{};
    QTest::newRow("empty-group-nodes") << "E" << false << false << QStringList{};
    // A leaf answers with itself whatever the flags are, so callers can treat a single leaf and a
    // group in the same way.
    QTest::newRow("leaf-lists-itself-leaves") << "B" << true << false << QStringList{"B"};
    QTest::newRow("leaf-lists-itself-nodes") << "C" << false << true << QStringList{"C"};
}

void tst_GraphicNode::childLists()
{
    QFETCH(QString, start);
    QFETCH(bool, leavesOnly);
    QFETCH(bool, recursive);
    QFETCH(QStringList, expected);

    Tree tree;
    const GraphicNode *node = tree.node(start);
    QVERIFY(node);
    if (leavesOnly) {
        QCOMPARE(tree.namesOf(node->childrenGraphicDatas(recursive)), expected);
        // The static function has no depth argument and must agree with the recursive member call,
        // so it is compared only for the recursive rows.
        if (recursive)
            QCOMPARE(tree.namesOf(GraphicNode::getChildrenGraphicDatas(node)), expected);
    } else {
        QCOMPARE(tree.namesOf(node->childrenGraphicNodes(recursive)), expected);
    }
}

void tst_GraphicNode::childMoves_data()
{
    // The operation is stored as a function taking the tree, because the rows are built before the
    // test runs and each row must act on its own fresh Tree. "placed" is the value the operation
    // has to return.
    QTest::addColumn<TreeOperation>("operation");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QStringList>("rootChildren");
    QTest::addColumn<QStringList>("groupChildren");

    // Adding a node to the group that already holds it returns false and leaves it in place; A
    // stays first and does not go to the end.
    QTest::newRow("add-existing-child-keeps-order")
            << TreeOperation([](Tree &t) { return t.root->addChild(t.leaves["A"]); }) << false
            << QStringList{"A", "G", "E", "D"} << QStringList{"B", "H"};
    QTest::newRow("add-child-of-other-group-moves-it")
            << TreeOperation([](Tree &t) { return t.root->addChild(t.leaves["B"]); }) << true
            << QStringList{"A", "G", "E", "D", "B"} << QStringList{"H"};
    QTest::newRow("insert-moves-to-index")
            << TreeOperation([](Tree &t) { return t.G->insertChild(1, t.leaves["D"]); }) << true
            << QStringList{"A", "G", "E"} << QStringList{"B", "D", "H"};
    QTest::newRow("insert-index-beyond-end-appends")
            << TreeOperation([](Tree &t) { return t.G->insertChild(42, t.leaves["A"]); }) << true
            << QStringList{"G", "E", "D"} << QStringList{"B", "H", "A"};
    QTest::newRow("insert-negative-index-prepends")
            << TreeOperation([](Tree &t) { return t.G->insertChild(-3, t.leaves["A"]); }) << true
            << QStringList{"G", "E", "D"} << QStringList{"A", "B", "H"};
    QTest::newRow("group-into-itself-refused")
            << TreeOperation([](Tree &t) { return t.G->addChild(t.G); }) << false
            << QStringList{"A", "G", "E", "D"} << QStringList{"B", "H"};
    // Accepting this would close a loop, G holding H and H holding G, cut off from the root. The
    // call must return false and leave both lists as they were.
    QTest::newRow("group-into-own-descendant-refused")
            << TreeOperation([](Tree &t) { return t.H->addChild(t.G); }) << false
            << QStringList{"A", "G", "E", "D"} << QStringList{"B", "H"};
    QTest::newRow("remove-several-in-one-pass") << TreeOperation([](Tree &t) {
        // C is listed although it is a child of H and not of the root, so it must be passed over
        // with its parent link intact. The lambda returns its own parent checks, so "placed" here
        // means that those checks held.
        t.root->removeChildren({t.leaves["A"].data(), t.leaves["D"].data(), t.leaves["C"].data()});
        return t.leaves["A"]->parent() == nullptr && t.leaves["C"]->parent() == t.H.data();
    }) << true << QStringList{"G", "E"} << QStringList{"B", "H"};
    QTest::newRow("insert-several-merges") << TreeOperation([](Tree &t) {
        // Each index counts in the list as it stands after the earlier insertions. From B, H: A at
        // 0 gives A, B, H, then D at 2 gives A, B, D, H.
        t.G->insertChildren({{0, t.leaves["A"]}, {2, t.leaves["D"]}});
        return true;
    }) << true << QStringList{"G", "E"} << QStringList{"A", "B", "D", "H"};
    QTest::newRow("insert-several-at-one-index-in-turn") << TreeOperation([](Tree &t) {
        // The later entry pushes the earlier one back: A at 1 gives B, A, H, then D at 1 gives B,
        // D, A, H.
        t.G->insertChildren({{1, t.leaves["A"]}, {1, t.leaves["D"]}});
        return true;
    }) << true << QStringList{"G", "E"} << QStringList{"B", "D", "A", "H"};
    QTest::newRow("insert-several-beyond-end-appends") << TreeOperation([](Tree &t) {
        t.G->insertChildren({{5, t.leaves["A"]}, {9, t.leaves["D"]}});
        return true;
    }) << true << QStringList{"G", "E"} << QStringList{"B", "H", "A", "D"};
    QTest::newRow("insert-several-skips-refused") << TreeOperation([](Tree &t) {
        // B is already a child of G, and G cannot enter itself, so both are skipped without
        // stopping the rest. B keeps position 0, and A lands at 1 as requested.
        t.G->insertChildren({{0, t.leaves["B"]}, {1, t.leaves["A"]}, {2, t.G}});
        return true;
    }) << true << QStringList{"G", "E", "D"} << QStringList{"B", "A", "H"};
    QTest::newRow("null-refused") << TreeOperation([](Tree &t) {
        return t.G->addChild(GraphicNodePtr());
    }) << false << QStringList{"A", "G", "E", "D"}
                                  << QStringList{"B", "H"};
}

void tst_GraphicNode::childMoves()
{
    QFETCH(TreeOperation, operation);
    QFETCH(bool, placed);
    QFETCH(QStringList, rootChildren);
    QFETCH(QStringList, groupChildren);

    Tree tree;
    QCOMPARE(operation(tree), placed);
    QCOMPARE(tree.namesOf(tree.root->children()), rootChildren);
    QCOMPARE(tree.namesOf(tree.G->children()), groupChildren);
    // Whether the operation was accepted or refused, each child listed in a group must name that
    // same group as its parent. Comparing names alone would miss a child moved in the list but
    // still linked to its old group.
    for (const GraphicGroupPtr &group : {tree.root, tree.G, tree.H, tree.E}) {
        for (const GraphicNodePtr &child : group->children())
            QCOMPARE(child->parent(), group.data());
    }
}

// However the list is ordered, each listed child leaves once and the others keep their order.
void tst_GraphicNode::removeListedChildren_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("rootChildren");

    QTest::newRow("in-order") << QStringList{"A", "E", "D"} << QStringList{"G"};
    QTest::newRow("reversed") << QStringList{"D", "E", "A"} << QStringList{"G"};
    QTest::newRow("shuffled") << QStringList{"E", "A", "D"} << QStringList{"G"};
    QTest::newRow("all-reversed") << QStringList{"D", "E", "G", "A"} << QStringList{};
    QTest::newRow("one") << QStringList{"E"} << QStringList{"A", "G", "D"};
    QTest::newRow("listed-twice") << QStringList{"A", "E", "E"} << QStringList{"G", "D"};
    // A repeated entry must not take a neighbour with it: after D has gone, the second D may not
    // remove E, which then stands last.
    QTest::newRow("listed-twice-reversed") << QStringList{"D", "D", "A"} << QStringList{"G", "E"};
    // B lives in G: the root keeps all of its own but those listed.
    QTest::newRow("not-a-child-in-order") << QStringList{"A", "B", "D"} << QStringList{"G", "E"};
    QTest::newRow("not-a-child-alone") << QStringList{"B"} << QStringList{"A", "G", "E", "D"};
}

void tst_GraphicNode::removeListedChildren()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, rootChildren);

    Tree tree;
    QList<const GraphicNode *> nodes;
    for (const QString &name : std::as_const(listed))
        nodes.append(tree.node(name));
    // Only raw pointers are passed, so removal may drop the root's reference. The nodes remain
    // valid for the parent checks below because the Tree still holds them.
    tree.root->removeListedChildren(nodes);
    QCOMPARE(tree.namesOf(tree.root->children()), rootChildren);
    for (const QString &name : std::as_const(listed)) {
        const GraphicNode *node = tree.node(name);
        // B is the listed node that stays where it is: it belongs to G, so removing it from the
        // root must neither clear its link nor touch G's list. The other listed nodes must end
        // with no parent.
        const bool kept = rootChildren.contains(name) || name == "B";
        QCOMPARE(node->parent(), kept ? (name == "B" ? tree.G.data() : tree.root.data()) : nullptr);
    }
    QCOMPARE(tree.namesOf(tree.G->children()), QStringList({"B", "H"}));
}

void tst_GraphicNode::removeChildOfForeignParentKeepsLink()
{
    Tree tree;
    GraphicDataPtr b = tree.leaves["B"];
    // A stale entry: another list holds B while B's parent link points to G.
    auto other = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    // addChild() moves B out of G and links it to the other group. Setting the parent by hand
    // afterwards changes the link alone, which yields a list entry and a parent link that
    // disagree.
    QVERIFY(other->addChild(b));
    b->setParent(tree.G.data());

    // The entry leaves the list and is handed back, but the parent link is cleared only if it
    // points to the group doing the removal. B's link to G must therefore survive. Removing B a
    // second time finds nothing and returns null.
    QCOMPARE(other->removeChild(b.data()), GraphicNodePtr(b));
    QVERIFY(other->children().isEmpty());
    QCOMPARE(b->parent(), tree.G.data());
    QVERIFY(!other->removeChild(b.data()));
}

void tst_GraphicNode::newGroupTakesChildrenFromFormerParents()
{
    Tree tree;
    // Constructing a group with children moves them out of their old groups, here out of two
    // different ones. The new group keeps the given transform but joins no parent by itself.
    auto group = GraphicGroupPtr::create(QList<GraphicNodePtr>{tree.leaves["A"], tree.leaves["B"]},
                                         QTransform::fromTranslate(3, 4));
    tree.names[group.data()] = "N";
    QCOMPARE(tree.namesOf(group->children()), (QStringList{"A", "B"}));
    QCOMPARE(tree.namesOf(tree.root->children()), (QStringList{"G", "E", "D"}));
    QCOMPARE(tree.namesOf(tree.G->children()), QStringList{"H"});
    QCOMPARE(tree.leaves["A"]->parent(), group.data());
    QVERIFY(!group->parent());
    QCOMPARE(group->sceneTransform(), QTransform::fromTranslate(3, 4));

    // createGroup appends the new group at the end of its parent.
    auto created = GraphicGroup::createGroup(tree.root.data(), {tree.leaves["D"]});
    QCOMPARE(created->parent(), tree.root.data());
    QCOMPARE(tree.root->children().last(), GraphicNodePtr(created));
    QVERIFY(created->sceneTransform().isIdentity());
}

void tst_GraphicNode::groupMoveRebasesChildren_data()
{
    QTest::addColumn<QTransform>("move");
    QTest::newRow("translate") << QTransform::fromTranslate(10, 0);
    QTest::newRow("rotate") << QTransform().rotate(30);
    // In Qt the call made last is applied to a point first, so the shift is scaled too: the origin
    // goes to (-4, 7) and then to (-8, 3.5).
    QTest::newRow("scale-and-translate") << QTransform::fromScale(2, 0.5).translate(-4, 7);
}

void tst_GraphicNode::groupMoveRebasesChildren()
{
    QFETCH(QTransform, move);

    Tree tree;
    tree.leaves["B"]->setSceneTransform(QTransform::fromTranslate(5, 5));
    tree.leaves["C"]->setSceneTransform(QTransform().rotate(45).translate(1, 2));
    // The starting transforms are saved so that the expected positions are computed from them and
    // not from values the group move has already changed.
    const QTransform b0 = tree.leaves["B"]->sceneTransform();
    const QTransform c0 = tree.leaves["C"]->sceneTransform();
    const QTransform a0 = tree.leaves["A"]->sceneTransform();

    // Moving twice to the same place moves the children once; a third move goes from there.
    for (int round = 0; round < 2; ++round) {
        tree.G->setSceneTransform(move);
        QCOMPARE(tree.G->sceneTransform(), move);
        // In Qt's product the left factor is applied first, so the child's own placement comes
        // before the group's move. For the translate row B goes from (5, 5) to (15, 5). In the
        // second round the group is already at its target, so the change passed on is the identity
        // and B stays at (15, 5).
        QVERIFY(fuzzyEqual(tree.leaves["B"]->sceneTransform(), b0 * move));
        QVERIFY(fuzzyEqual(tree.leaves["C"]->sceneTransform(), c0 * move));
        QVERIFY(fuzzyEqual(tree.H->sceneTransform(), move));
        QCOMPARE(tree.leaves["A"]->sceneTransform(), a0);
    }
    // Going back to the identity has to undo the move in the children. The result passes through
    // an inverse, hence the comparison with a tolerance.
    tree.G->setSceneTransform(QTransform());
    QVERIFY(fuzzyEqual(tree.leaves["B"]->sceneTransform(), b0));
    QVERIFY(fuzzyEqual(tree.leaves["C"]->sceneTransform(), c0));
}

void tst_GraphicNode::leafCopy()
{
    const SymbolPtr symbol = squareSymbol("A");
    auto leaf = GraphicDataPtr::create(symbol, QTransform().rotate(30));
    leaf->addRotateAngle(30);
    // Keeping the group in a variable keeps it alive, so the leaf really has a parent when it is
    // copied and the copy's missing parent means something.
    auto group = GraphicGroup::createGroup(nullptr, {leaf});

    const auto copy = qSharedPointerCast<GraphicData>(leaf->copy());
    QVERIFY(copy && copy != leaf);
    QCOMPARE(copy->symbol(), symbol);
    // The accumulated angle is kept apart from the transform: the copy takes over the 30 degree
    // rotation as its placement but starts counting its own angle from 0. The symbol is shared,
    // not duplicated.
    QCOMPARE(copy->sceneTransform(), QTransform().rotate(30));
    QCOMPARE(copy->rotatedAngle(), 0.0);
    QCOMPARE(leaf->rotatedAngle(), 30.0);
    QVERIFY(!copy->parent());
    QCOMPARE(copy->childrenGraphicDatas(true), QList<GraphicDataPtr>{copy});
}

void tst_GraphicNode::groupCopyIsDeep()
{
    Tree tree;
    // Moves B and C to (7, 0) along with the group, so that the group's transform and those of its
    // leaves are not the identity when the copy is made.
    tree.G->setSceneTransform(QTransform::fromTranslate(7, 0));
    tree.G->addRotateAngle(15);

    const GraphicNodePtr copy = tree.G->copy();
    QVERIFY(copy->isGroup());
    QVERIFY(!copy->parent());
    // The copied group starts at the identity although its leaves keep their scene positions. A
    // later move of the copy is thus measured from the identity, and the leaves are carried on
    // from where they are.
    QVERIFY(copy->sceneTransform().isIdentity());
    QCOMPARE(copy->rotatedAngle(), 0.0);
    QVERIFY(!copy->isRootNode());

    const auto original = tree.G->childrenGraphicDatas(true);
    const auto copied = copy->childrenGraphicDatas(true);
    QCOMPARE(copied.size(), original.size());
    for (int i = 0; i < copied.size(); ++i) {
        QVERIFY(copied[i] != original[i]);
        QCOMPARE(copied[i]->symbol(), original[i]->symbol());
        QCOMPARE(copied[i]->sceneTransform(), original[i]->sceneTransform());
        // Checked by descent and not by parent, because C's copy sits one level deeper, inside the
        // copy of H.
        QVERIFY(copied[i]->isDescendantOf(copy.data()));
    }
    // The copy moves on its own.
    copy->setSceneTransform(QTransform::fromTranslate(0, 9));
    QCOMPARE(tree.leaves["B"]->sceneTransform(), QTransform::fromTranslate(7, 0));
}

void tst_GraphicNode::primaryNode()
{
    Tree tree;
    GraphicData *c = tree.leaves["C"].data();
    QVERIFY(!c->isPrimaryNode());
    // The primary node is the ancestor directly below the root. C climbs through H to G, while A,
    // already a child of the root, is its own primary node.
    QCOMPARE(c->getPrimaryNode(), GraphicNodePtr(tree.G));
    QVERIFY(tree.G->isPrimaryNode());
    QCOMPARE(tree.leaves["A"]->getPrimaryNode(), GraphicNodePtr(tree.leaves["A"]));

    // A detached chain answers with its topmost node.
    tree.root->removeChild(tree.G.data());
    QVERIFY(tree.G->isPrimaryNode());
    QCOMPARE(c->getPrimaryNode(), GraphicNodePtr(tree.G));

    // The expected warning has to be announced before the call that emits it, and each
    // announcement covers one message. The second one names isPrimaryNode() too, which shows that
    // getPrimaryNode() asks it.
    QTest::ignoreMessage(QtWarningMsg, "GraphicNode::isPrimaryNode() called by root node");
    QVERIFY(!tree.root->isPrimaryNode());
    QTest::ignoreMessage(QtWarningMsg, "GraphicNode::isPrimaryNode() called by root node");
    QVERIFY(!tree.root->getPrimaryNode());
}

void tst_GraphicNode::descendants()
{
    Tree tree;
    // The relation includes the node itself, so code that needs a strict descendant has to rule
    // out equality separately.
    QVERIFY(tree.leaves["C"]->isDescendantOf(tree.leaves["C"].data()));
    QVERIFY(tree.leaves["C"]->isDescendantOf(tree.G.data()));
    QVERIFY(tree.leaves["C"]->isDescendantOf(tree.root.data()));
    QVERIFY(!tree.leaves["C"]->isDescendantOf(tree.E.data()));
    QVERIFY(!tree.G->isDescendantOf(tree.leaves["C"].data()));
    QVERIFY(!tree.G->isDescendantOf(nullptr));
}

void tst_GraphicNode::bounds_data()
{
    QTest::addColumn<GraphicNodePtr>("node");
    QTest::addColumn<QRectF>("scene");
    QTest::addColumn<QRectF>("confrontation");

    auto emptyGroup = GraphicGroup::createGroup(nullptr, {});
    QTest::newRow("empty-group") << GraphicNodePtr(emptyGroup) << QRectF() << QRectF();
    // A copy is nested because putting emptyGroup itself into another group would give it a
    // parent, and the row above uses that very node.
    QTest::newRow("group-of-empty-group")
            << GraphicNodePtr(GraphicGroup::createGroup(nullptr, {emptyGroup->copy()})) << QRectF()
            << QRectF();

    auto raster = SymbolPtr::create(new RasterImageData(QImage(100, 50, QImage::Format_ARGB32)),
                                    "picture");
    // The scale is applied before the shift, so the 100 by 50 image shrinks to 10 by 5 and its
    // corner lands at (20, 30) unscaled.
    const QTransform placed = QTransform::fromTranslate(20, 30).scale(0.1, 0.1);
    QTest::newRow("raster-placed") << GraphicNodePtr(GraphicDataPtr::create(raster, placed))
                                   << QRectF(20, 30, 10, 5) << QRectF(20, 30, 10, 5);

    // A circle keeps its tight bounds under rotation; its bounding square does not.
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 5, 5);
    // The scene bounds come from turning the enclosing 10 by 10 square. At 45 degrees its corners
    // lie on the axes at 5 times the root of 2, about 7.07, so the box is about 14.14 wide,
    // whereas the confrontation bounds follow the turned outline and stay 10 wide.
    const double half = 5 * std::sqrt(2.0);
    auto rotated = GraphicDataPtr::create(strokeSymbol("circle", circle), QTransform().rotate(45));
    QTest::newRow("stroke-rotated")
            << GraphicNodePtr(rotated) << QRectF(-half, -half, 2 * half, 2 * half)
            << QRectF(-5, -5, 10, 10);

    auto left = GraphicDataPtr::create(squareSymbol("left"), QTransform());
    auto right = GraphicDataPtr::create(squareSymbol("right"), QTransform::fromTranslate(20, 5));
    // The squares cover x from 0 to 10 and 20 to 30, and y from 0 to 10 and 5 to 15, which unite
    // to 30 by 15. The empty group adds nothing.
    QTest::newRow("group-union") << GraphicNodePtr(
            GraphicGroup::createGroup(nullptr, {left, right, emptyGroup->copy()}))
                                 << QRectF(0, 0, 30, 15) << QRectF(0, 0, 30, 15);

    // A leaf may exist with a null symbol; both bounds are then null rectangles, even though its
    // transform shifts by (3, 3).
    auto orphan = GraphicDataPtr::create(SymbolPtr(), QTransform::fromTranslate(3, 3));
    QTest::newRow("leaf-without-item") << GraphicNodePtr(orphan) << QRectF() << QRectF();
}

static bool roughlyEqual(const QRectF &a, const QRectF &b)
{
    // Absolute, so that expected values of zero can be compared, and wide enough for the rounding
    // left by rotation and by the square root in the expected values.
    const double tolerance = 1e-5;
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance
           && std::abs(a.width() - b.width()) < tolerance
           && std::abs(a.height() - b.height()) < tolerance;
}

void tst_GraphicNode::bounds()
{
    QFETCH(GraphicNodePtr, node);
    QFETCH(QRectF, scene);
    QFETCH(QRectF, confrontation);

    // The message prints the rectangle actually computed, since a failed QVERIFY2 would otherwise
    // report only the expression.
    QVERIFY2(roughlyEqual(node->sceneBoundingRect(), scene),
             qPrintable(QDebug::toString(node->sceneBoundingRect())));
    QVERIFY2(roughlyEqual(node->confrontationBoundingRect(), confrontation),
             qPrintable(QDebug::toString(node->confrontationBoundingRect())));
}

void tst_GraphicNode::detachedChildOutlivesFormerGroup()
{
    GraphicNodePtr kept;
    QWeakPointer<GraphicNode> dropped;
    {
        Tree tree;
        // The returned pointer becomes the only owner of G once the block ends. A is watched by a
        // weak pointer alone, so it has to die with the tree.
        kept = tree.root->removeChild(tree.G.data());
        QVERIFY(kept);
        QVERIFY(!kept->parent());
        dropped = tree.leaves["A"].toWeakRef();
    }
    // The tree is gone; the detached group and everything below it still stand.
    QVERIFY(dropped.isNull());
    QCOMPARE(kept->childrenGraphicDatas(true).size(), 2);
    QCOMPARE(kept->childrenGraphicDatas(true).first()->symbol()->name(), u"B"_qs);

    // A child whose group dies while someone else holds it loses its parent link.
    GraphicNodePtr leaf = kept->childrenGraphicDatas(false).first();
    // Drops the last reference to G while B is still held by leaf. parent() is a raw pointer, so
    // without being cleared it would point to a destroyed group.
    kept.reset();
    QVERIFY(!leaf->parent());
}

void tst_GraphicNode::treeReleasedWithRoot()
{
    QList<QWeakPointer<GraphicNode>> watched;
    QWeakPointer<Symbol> symbol;
    {
        Tree tree;
        // The lists returned here hold strong references but last only for their loops; just the
        // weak pointers are kept beyond the block. A strong link from child to parent would form a
        // cycle with the group's list and keep these nodes alive after the Tree is gone.
        for (const GraphicNodePtr &node : tree.root->childrenGraphicNodes(false))
            watched.append(node.toWeakRef());
        for (const GraphicDataPtr &leaf : tree.root->childrenGraphicDatas(true))
            watched.append(leaf.toWeakRef());
        symbol = tree.leaves["C"]->symbol().toWeakRef();
    }
    for (const auto &node : std::as_const(watched))
        QVERIFY(node.isNull());
    QVERIFY(symbol.isNull());
}

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file, and it has to come after the class definition.
QTEST_MAIN(tst_GraphicNode)
#include "tst_graphicnode.moc"
