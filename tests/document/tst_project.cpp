#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QPainterPath>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// A document with items named by letter and placements named by the test.
struct Doc
{
    SymbolPtr item(const QString &name)
    {
        if (!items.contains(name)) {
            QPainterPath square;
            square.addRect(0, 0, 10, 10);
            items[name] = SymbolPtr::create(new VectorStrokeImageData({square}, Qt::black), name);
        }
        return items[name];
    }

    GraphicDataPtr leaf(const QString &itemName, const QString &name,
                        const QTransform &transform = QTransform())
    {
        auto node = GraphicDataPtr::create(item(itemName), transform);
        names[node.data()] = name;
        return node;
    }

    GraphicGroupPtr group(const QString &name, const QList<GraphicNodePtr> &children)
    {
        auto node = GraphicGroup::createGroup(nullptr, children);
        names[node.data()] = name;
        return node;
    }

    GraphicNodePtr node(const QString &name) const
    {
        for (const GraphicNodePtr &n : project.rootGroup()->childrenGraphicNodes(false)) {
            if (names.value(n.data()) == name)
                return n;
            if (n->isGroup()) {
                for (const GraphicNodePtr &c : n->childrenGraphicNodes(false)) {
                    if (names.value(c.data()) == name)
                        return c;
                }
            }
        }
        return {};
    }

    QStringList symbolNames() const { return namesOf(project.symbols()); }
    QList<int> processOrders() const
    {
        QList<int> orders;
        for (const SymbolPtr &s : project.symbols())
            orders.append(s->processOrder());
        return orders;
    }

    static QStringList namesOf(const QList<SymbolPtr> &symbols)
    {
        QStringList result;
        for (const SymbolPtr &s : symbols)
            result.append(s ? s->name() : u"null"_qs);
        return result;
    }

    QStringList namesOf(const QList<GraphicNodePtr> &nodes) const
    {
        QStringList result;
        for (const GraphicNodePtr &n : nodes)
            result.append(names.value(n.data(), "?"));
        return result;
    }

    QStringList childNames(const GraphicGroup *group) const { return namesOf(group->children()); }

    Project project;
    QHash<QString, SymbolPtr> items;
    QHash<const GraphicNode *, QString> names;
};

// Symbols A, B, C; root: a1 (A), g (c1 (C), a2 (A)).
void fillStandard(Doc &doc)
{
    doc.project.addSymbol({doc.item("A"), doc.item("B"), doc.item("C")});
    doc.project.addGraphicData(
            {doc.leaf("A", "a1"), doc.group("g", {doc.leaf("C", "c1"), doc.leaf("A", "a2")})});
}

using DocOperation = std::function<void(Doc &)>;

bool roughlyEqual(const QRectF &a, const QRectF &b)
{
    const double tolerance = 1e-5;
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance
           && std::abs(a.width() - b.width()) < tolerance
           && std::abs(a.height() - b.height()) < tolerance;
}

} // namespace

Q_DECLARE_METATYPE(DocOperation)

class tst_Project : public QObject
{
    Q_OBJECT

private slots:
    void newDocument();

    void events_data();
    void events();
    void eventsAreQueueable();

    void symbolOrderChange_data();
    void symbolOrderChange();
    void insertSymbolBoundsIndex_data();
    void insertSymbolBoundsIndex();
    void removeSymbolTakesEveryOccurrence();
    void removeUnusedSymbols();
    void getSymbolById();

    void insertGraphicDataBoundsIndex_data();
    void insertGraphicDataBoundsIndex();
    void removeGraphicDataOrder_data();
    void removeGraphicDataOrder();
    void restoreKeepsOrder_data();
    void restoreKeepsOrder();
    void restoreBoundsIndexes();

    void enabledItemsBounds_data();
    void enabledItemsBounds();

    void clearIsSilent();
    void detachedObjectsOutliveDocument();
    void everythingReleasedWithLastHolder();

    void snapshotMatchesDocument();
    void snapshotIgnoresLaterEdits();
    void snapshotReadOnWorker();
};

void tst_Project::newDocument()
{
    const QDateTime before = QDateTime::currentDateTime();
    Project project;
    QVERIFY(project.symbols().isEmpty());
    QVERIFY(project.rootGroup()->isRootNode());
    QVERIFY(project.rootGroup()->children().isEmpty());
    QVERIFY(project.rootGroup()->sceneTransform().isIdentity());
    QCOMPARE(project.name(), u"untitled"_qs);
    QVERIFY(project.path().isEmpty());
    QVERIFY(project.createdTime() >= before.addSecs(-1));
    QVERIFY(project.createdTime() <= QDateTime::currentDateTime());

    const Project::MetaData meta = project.metaData();
    QCOMPARE(meta.machineType, u"unknwon"_qs);
    QCOMPARE(meta.laser, u"unknown"_qs);
    QCOMPARE(meta.workAreaWidth, -1);
    QCOMPARE(meta.workAreaHeight, -1);
    QCOMPARE(meta.driverPowerX, -1);
    QCOMPARE(meta.driverPowerY, -1);

    QCOMPARE(Project::CurrentVersion, QVersionNumber(2, 0));
    QCOMPARE(QString(Project::FileSuffix), u"hvpj"_qs);
    QCOMPARE(QString(Project::DefaultName), u"untitled"_qs);
    QCOMPARE(QString(Project::DateTimeFormat), u"yyyy/MM/dd hh:mm:ss"_qs);
    QVERIFY(project.calcEnableItemsBoundingRect().isNull());
}

void tst_Project::events_data()
{
    QTest::addColumn<DocOperation>("operation");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QStringList>("nodes");

    const QStringList none;
    QTest::newRow("add-symbols") << DocOperation([](Doc &d) {
        d.project.addSymbol({d.item("D"), d.item("E")});
    }) << 1 << int(ProjectEvent::SymbolsAdded)
                                 << QStringList{"D", "E"} << none;
    QTest::newRow("add-no-symbols")
            << DocOperation([](Doc &d) { d.project.addSymbol(QList<SymbolPtr>()); }) << 1
            << int(ProjectEvent::SymbolsAdded) << none << none;
    QTest::newRow("insert-symbol")
            << DocOperation([](Doc &d) { d.project.insertSymbol(d.item("D"), 1); }) << 1
            << int(ProjectEvent::SymbolsAdded) << QStringList{"D"} << none;
    QTest::newRow("remove-symbols-named-even-if-absent") << DocOperation([](Doc &d) {
        d.project.removeSymbol({d.item("B"), d.item("D")});
    }) << 1 << int(ProjectEvent::SymbolsRemoved) << QStringList{"B", "D"}
                                                         << none;
    QTest::newRow("remove-unused-symbols")
            << DocOperation([](Doc &d) { d.project.removeUnusedSymbols(); }) << 1
            << int(ProjectEvent::SymbolsRemoved) << QStringList{"B"} << none;
    QTest::newRow("symbol-order-change")
            << DocOperation([](Doc &d) { d.project.symbolOrderChange(0, 1); }) << 1
            << int(ProjectEvent::SymbolOrderChanged) << none << none;
    QTest::newRow("symbol-order-change-from-beyond-count")
            << DocOperation([](Doc &d) { d.project.symbolOrderChange(5, 0); }) << 0 << -1 << none
            << none;
    QTest::newRow("add-placements") << DocOperation([](Doc &d) {
        d.project.addGraphicData({d.leaf("B", "b1"), d.leaf("B", "b2")});
    }) << 1 << int(ProjectEvent::GraphicDataAdded)
                                    << none << QStringList{"b1", "b2"};
    QTest::newRow("add-no-placements")
            << DocOperation([](Doc &d) { d.project.addGraphicData(QList<GraphicNodePtr>()); }) << 0
            << -1 << none << none;
    QTest::newRow("insert-placement-into-group") << DocOperation([](Doc &d) {
        auto g = qSharedPointerCast<GraphicGroup>(d.node("g"));
        d.project.insertGraphicData(0, d.leaf("B", "b1"), g.data());
    }) << 1 << int(ProjectEvent::GraphicDataAdded)
                                                 << none << QStringList{"b1"};
    QTest::newRow("insert-no-placements")
            << DocOperation([](Doc &d) { d.project.insertGraphicData(0, QList<GraphicNodePtr>()); })
            << 0 << -1 << none << none;
    QTest::newRow("remove-placements-named-even-if-outside") << DocOperation([](Doc &d) {
        d.project.removeGraphicData({d.node("a1"), d.leaf("B", "loose")});
    }) << 1 << int(ProjectEvent::GraphicDataRemoved) << none << QStringList{"a1", "loose"};
    QTest::newRow("restore-placement") << DocOperation([](Doc &d) {
        const GraphicNodePtr c1 = d.node("c1");
        auto g = qSharedPointerCast<GraphicGroup>(d.node("g"));
        d.project.removeGraphicData(c1);
        d.project.restoreGraphicData({c1}, {g}, {0});
    }) << 2 << int(ProjectEvent::GraphicDataAdded)
                                       << none << QStringList{"c1"};
    QTest::newRow("restore-nothing")
            << DocOperation([](Doc &d) { d.project.restoreGraphicData({}, {}, {}); }) << 0 << -1
            << none << none;
    QTest::newRow("clear-is-silent")
            << DocOperation([](Doc &d) { d.project.clear(); }) << 0 << -1 << none << none;
}

void tst_Project::events()
{
    QFETCH(DocOperation, operation);
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(QStringList, symbols);
    QFETCH(QStringList, nodes);

    Doc doc;
    fillStandard(doc);
    QSignalSpy spy(&doc.project, &Project::projectChanged);
    operation(doc);
    QCOMPARE(spy.count(), count);
    if (count == 0)
        return;
    const auto event = spy.last().first().value<ProjectEvent>();
    QCOMPARE(event.kind, kind);
    QCOMPARE(Doc::namesOf(event.symbols), symbols);
    QCOMPARE(doc.namesOf(event.nodes), nodes);
}

void tst_Project::eventsAreQueueable()
{
    // A queued receiver gets the removed node even when everyone else has let go of it.
    QObject receiver;
    ProjectEvent received;
    QWeakPointer<GraphicNode> watched;
    {
        Doc doc;
        fillStandard(doc);
        connect(
                &doc.project, &Project::projectChanged, &receiver,
                [&received](const ProjectEvent &event) { received = event; }, Qt::QueuedConnection);
        GraphicNodePtr a1 = doc.node("a1");
        watched = a1.toWeakRef();
        doc.project.removeGraphicData(a1);
    }
    QVERIFY(!watched.isNull());
    QTRY_COMPARE(received.nodes.size(), 1);
    QCOMPARE(received.kind, int(ProjectEvent::GraphicDataRemoved));
    QCOMPARE(received.nodes.first()->childrenGraphicDatas(true).first()->symbol()->name(), u"A"_qs);
    received = ProjectEvent();
    QVERIFY(watched.isNull());
}

void tst_Project::symbolOrderChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("undoable");

    QTest::newRow("first-to-last") << 0 << 2 << QStringList{"B", "C", "A"} << true << true;
    QTest::newRow("last-to-first") << 2 << 0 << QStringList{"C", "A", "B"} << true << true;
    QTest::newRow("middle-to-first") << 1 << 0 << QStringList{"B", "A", "C"} << true << true;
    QTest::newRow("onto-itself") << 1 << 1 << QStringList{"A", "B", "C"} << true << true;
    QTest::newRow("from-beyond-count") << 5 << 0 << QStringList{"A", "B", "C"} << false << false;
    QTest::newRow("from-count") << 3 << 0 << QStringList{"A", "B", "C"} << false << false;
    QTest::newRow("from-negative") << -1 << 0 << QStringList{"A", "B", "C"} << false << false;
    QTest::newRow("to-beyond-count-bounded")
            << 0 << 7 << QStringList{"B", "C", "A"} << true << false;
    QTest::newRow("to-negative-bounded") << 2 << -5 << QStringList{"C", "A", "B"} << true << false;
}

void tst_Project::symbolOrderChange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    QFETCH(bool, announced);
    QFETCH(bool, undoable);

    Doc doc;
    fillStandard(doc);
    QSignalSpy spy(&doc.project, &Project::projectChanged);
    doc.project.symbolOrderChange(from, to);
    QCOMPARE(doc.symbolNames(), order);
    QCOMPARE(doc.processOrders(), (QList<int>{0, 1, 2}));
    QCOMPARE(spy.count(), announced ? 1 : 0);
    if (undoable) {
        doc.project.symbolOrderChange(to, from);
        QCOMPARE(doc.symbolNames(), (QStringList{"A", "B", "C"}));
        QCOMPARE(doc.processOrders(), (QList<int>{0, 1, 2}));
    }
}

void tst_Project::insertSymbolBoundsIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("front") << 0 << QStringList{"D", "A", "B", "C"};
    QTest::newRow("middle") << 2 << QStringList{"A", "B", "D", "C"};
    QTest::newRow("end") << 3 << QStringList{"A", "B", "C", "D"};
    QTest::newRow("beyond-end-appends") << 9 << QStringList{"A", "B", "C", "D"};
    QTest::newRow("negative-prepends") << -2 << QStringList{"D", "A", "B", "C"};
}

void tst_Project::insertSymbolBoundsIndex()
{
    QFETCH(int, index);
    QFETCH(QStringList, order);
    Doc doc;
    fillStandard(doc);
    doc.project.insertSymbol(doc.item("D"), index);
    QCOMPARE(doc.symbolNames(), order);
    QCOMPARE(doc.processOrders(), (QList<int>{0, 1, 2, 3}));
}

void tst_Project::removeSymbolTakesEveryOccurrence()
{
    Doc doc;
    fillStandard(doc);
    doc.project.addSymbol(doc.item("B"));
    QCOMPARE(doc.symbolNames(), (QStringList{"A", "B", "C", "B"}));
    doc.project.removeSymbol(doc.item("B"));
    QCOMPARE(doc.symbolNames(), (QStringList{"A", "C"}));
    QCOMPARE(doc.processOrders(), (QList<int>{0, 1}));

    // Placements of a removed item are left alone and keep the item alive.
    doc.project.removeSymbol(doc.item("A"));
    QCOMPARE(doc.project.rootGroup()->childrenGraphicDatas(true).size(), 3);
    const auto a1 = qSharedPointerCast<GraphicData>(doc.node("a1"));
    doc.items.clear();
    QCOMPARE(a1->symbol()->name(), u"A"_qs);
}

void tst_Project::removeUnusedSymbols()
{
    Doc doc;
    fillStandard(doc);
    // C sits one group deeper than in the standard tree.
    auto g = qSharedPointerCast<GraphicGroup>(doc.node("g"));
    GraphicGroup::createGroup(g.data(), {doc.node("c1")});

    QSignalSpy spy(&doc.project, &Project::projectChanged);
    const QList<SymbolPtr> removed = doc.project.removeUnusedSymbols();
    QCOMPARE(Doc::namesOf(removed), QStringList{"B"});
    QCOMPARE(doc.symbolNames(), (QStringList{"A", "C"}));
    QCOMPARE(doc.processOrders(), (QList<int>{0, 1}));
    QCOMPARE(spy.count(), 1);

    // Nothing left to remove: still announced, with no symbols.
    QVERIFY(doc.project.removeUnusedSymbols().isEmpty());
    QCOMPARE(spy.count(), 2);
    QVERIFY(spy.last().first().value<ProjectEvent>().symbols.isEmpty());
}

void tst_Project::getSymbolById()
{
    Doc doc;
    fillStandard(doc);
    const SymbolPtr b = doc.item("B");
    QCOMPARE(doc.project.getSymbolById(b->id()), b);
    QVERIFY(!doc.project.getSymbolById(b->id().toUpper()));
    QVERIFY(!doc.project.getSymbolById(QString()));
}

void tst_Project::insertGraphicDataBoundsIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("beyond-end-appends") << 99 << QStringList{"p", "q", "new1", "new2"};
    QTest::newRow("negative-prepends") << -4 << QStringList{"new1", "new2", "p", "q"};
    QTest::newRow("between") << 1 << QStringList{"p", "new1", "new2", "q"};
}

void tst_Project::insertGraphicDataBoundsIndex()
{
    QFETCH(int, index);
    QFETCH(QStringList, order);
    Doc doc;
    doc.project.addGraphicData({doc.leaf("A", "p"), doc.leaf("A", "q")});
    doc.project.insertGraphicData(index, {doc.leaf("A", "new1"), doc.leaf("A", "new2")});
    QCOMPARE(doc.childNames(doc.project.rootGroup()), order);
}

void tst_Project::removeGraphicDataOrder_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("rootAfter");
    QTest::addColumn<QStringList>("groupAfter");
    QTest::newRow("group-then-its-leaf")
            << QStringList{"g", "c1"} << QStringList{"a1"} << QStringList{"c1", "a2"};
    QTest::newRow("leaf-then-its-group")
            << QStringList{"c1", "g"} << QStringList{"a1"} << QStringList{"a2"};
}

void tst_Project::removeGraphicDataOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, rootAfter);
    QFETCH(QStringList, groupAfter);

    Doc doc;
    fillStandard(doc);
    const auto g = qSharedPointerCast<GraphicGroup>(doc.node("g"));
    QList<GraphicNodePtr> nodes;
    for (const QString &name : given)
        nodes.append(doc.node(name));
    QSignalSpy spy(&doc.project, &Project::projectChanged);
    doc.project.removeGraphicData(nodes);
    QCOMPARE(doc.childNames(doc.project.rootGroup()), rootAfter);
    QCOMPARE(doc.childNames(g.data()), groupAfter);
    QVERIFY(!g->parent());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(doc.namesOf(spy.first().first().value<ProjectEvent>().nodes), given);
}

void tst_Project::restoreKeepsOrder_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QList<int>>("restoreOrder");

    QTest::newRow("root-1-and-3-in-order") << QStringList{"L1", "L3"} << QList<int>{0, 1};
    QTest::newRow("root-1-and-3-reversed") << QStringList{"L1", "L3"} << QList<int>{1, 0};
    QTest::newRow("root-0-2-4-shuffled") << QStringList{"L0", "L2", "L4"} << QList<int>{2, 0, 1};
    QTest::newRow("root-and-group-mixed")
            << QStringList{"L1", "g0", "g2", "L4"} << QList<int>{3, 1, 0, 2};
    QTest::newRow("group-itself-and-first-leaf") << QStringList{"L0", "G"} << QList<int>{1, 0};
    QTest::newRow("adjacent-run-reversed")
            << QStringList{"L2", "L3", "L4", "G"} << QList<int>{3, 2, 1, 0};
}

void tst_Project::restoreKeepsOrder()
{
    QFETCH(QStringList, removed);
    QFETCH(QList<int>, restoreOrder);

    Doc doc;
    for (int i = 0; i < 5; ++i)
        doc.project.addGraphicData(doc.leaf("A", QString("L%1").arg(i)));
    doc.project.addGraphicData(
            doc.group("G", {doc.leaf("B", "g0"), doc.leaf("B", "g1"), doc.leaf("B", "g2")}));
    GraphicGroup *root = doc.project.rootGroup();
    const auto group = qSharedPointerCast<GraphicGroup>(doc.node("G"));
    const QStringList rootBefore = doc.childNames(root);
    const QStringList groupBefore = doc.childNames(group.data());

    // What a delete command records before it removes anything; the root is recorded as null.
    QList<GraphicNodePtr> nodes;
    QList<GraphicGroupPtr> parents;
    QList<int> indexes;
    for (const QString &name : removed) {
        const GraphicNodePtr node = doc.node(name);
        GraphicGroup *parent = node->parent();
        nodes.append(node);
        parents.append(parent == root ? GraphicGroupPtr()
                                      : qSharedPointerCast<GraphicGroup>(parent->sharedFromThis()));
        indexes.append(parent->indexOf(node.data()));
    }
    doc.project.removeGraphicData(nodes);
    for (const GraphicNodePtr &node : std::as_const(nodes))
        QVERIFY(!node->parent());

    QList<GraphicNodePtr> shuffledNodes;
    QList<GraphicGroupPtr> shuffledParents;
    QList<int> shuffledIndexes;
    for (int i : restoreOrder) {
        shuffledNodes.append(nodes.at(i));
        shuffledParents.append(parents.at(i));
        shuffledIndexes.append(indexes.at(i));
    }
    QSignalSpy spy(&doc.project, &Project::projectChanged);
    doc.project.restoreGraphicData(shuffledNodes, shuffledParents, shuffledIndexes);
    QCOMPARE(doc.childNames(root), rootBefore);
    QCOMPARE(doc.childNames(group.data()), groupBefore);
    QCOMPARE(spy.count(), 1);
    QStringList announced = doc.namesOf(spy.first().first().value<ProjectEvent>().nodes);
    QStringList expected = removed;
    announced.sort();
    expected.sort();
    QCOMPARE(announced, expected);
}

void tst_Project::restoreBoundsIndexes()
{
    Doc doc;
    doc.project.addGraphicData({doc.leaf("A", "p"), doc.leaf("A", "q")});
    // Stale indexes and lists of unequal length must not reach past the child list.
    doc.project.restoreGraphicData(
            {doc.leaf("A", "far"), doc.leaf("A", "below"), doc.leaf("A", "unpaired")},
            {GraphicGroupPtr(), GraphicGroupPtr()}, {50, -7, 0});
    QCOMPARE(doc.childNames(doc.project.rootGroup()), (QStringList{"below", "p", "q", "far"}));
}

void tst_Project::enabledItemsBounds_data()
{
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("noPasses");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("all-enabled") << QStringList() << QStringList() << QRectF(0, 0, 30, 40);
    QTest::newRow("disabled-ignored") << QStringList{"Q"} << QStringList() << QRectF(0, 0, 10, 40);
    QTest::newRow("zero-passes-ignored")
            << QStringList() << QStringList{"R"} << QRectF(0, 0, 30, 10);
    QTest::newRow("nothing-qualifies") << QStringList{"P", "Q"} << QStringList{"R"} << QRectF();
}

void tst_Project::enabledItemsBounds()
{
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, noPasses);
    QFETCH(QRectF, expected);

    Doc doc;
    doc.project.addSymbol({doc.item("P"), doc.item("Q"), doc.item("R")});
    doc.project.addGraphicData(
            {doc.leaf("P", "p"), doc.leaf("Q", "q", QTransform::fromTranslate(20, 0)),
             doc.group("nest", {doc.leaf("R", "r", QTransform::fromTranslate(0, 30))})});
    for (const QString &name : disabled)
        doc.item(name)->laserParameter()->setEnable(false);
    for (const QString &name : noPasses)
        doc.item(name)->laserParameter()->setTimes(0);
    const QRectF bounds = doc.project.calcEnableItemsBoundingRect();
    QVERIFY2(expected.isNull() ? bounds.isNull() : roughlyEqual(bounds, expected),
             qPrintable(QDebug::toString(bounds)));
}

void tst_Project::clearIsSilent()
{
    Doc doc;
    fillStandard(doc);
    doc.project.setName("job");
    doc.project.setPath("/tmp/job.hvpj");
    GraphicGroup *oldRoot = doc.project.rootGroup();
    const GraphicNodePtr kept = doc.node("g");

    QSignalSpy spy(&doc.project, &Project::projectChanged);
    doc.project.clear();
    QCOMPARE(spy.count(), 0);
    QVERIFY(doc.project.rootGroup() != oldRoot);
    QVERIFY(doc.project.rootGroup()->isRootNode());
    QVERIFY(doc.project.rootGroup()->children().isEmpty());
    QVERIFY(doc.project.symbols().isEmpty());
    QCOMPARE(doc.project.name(), u"job"_qs);
    QCOMPARE(doc.project.path(), u"/tmp/job.hvpj"_qs);
    // A held node survives, detached from the released tree.
    QVERIFY(!kept->parent());
    QCOMPARE(kept->childrenGraphicDatas(true).size(), 2);
}

void tst_Project::detachedObjectsOutliveDocument()
{
    // What a delete command and the clipboard keep after the document is replaced.
    auto project = std::make_unique<Project>();
    auto picture = SymbolPtr::create(new RasterImageData(QImage(20, 10, QImage::Format_ARGB32)),
                                     "picture");
    project->addSymbol(picture);
    auto placement = GraphicDataPtr::create(picture, RasterImageData::defaultScale);
    auto group = GraphicGroup::createGroup(nullptr, {placement});
    project->addGraphicData(group);

    const GraphicNodePtr clipboard = group->copy();
    GraphicNodePtr deleted = project->rootGroup()->children().first();
    project->removeGraphicData(deleted);
    const QList<SymbolPtr> unused = project->removeUnusedSymbols();
    QCOMPARE(unused, QList<SymbolPtr>{picture});
    picture.reset();
    placement.reset();
    group.reset();
    project.reset();

    QCOMPARE(deleted->childrenGraphicDatas(true).first()->symbol()->name(), u"picture"_qs);
    const GraphicDataPtr pasted = clipboard->childrenGraphicDatas(true).first();
    QCOMPARE(pasted->symbol()->imageData()->boundingRect(), QRectF(0, 0, 20, 10));

    // Undo puts the same objects into a new document.
    Project next;
    next.addSymbol(unused);
    next.restoreGraphicData({deleted}, {GraphicGroupPtr()}, {0});
    next.addGraphicData(clipboard);
    QCOMPARE(next.rootGroup()->childrenGraphicDatas(true).size(), 2);
    QVERIFY(next.removeUnusedSymbols().isEmpty());
}

void tst_Project::everythingReleasedWithLastHolder()
{
    QPointer<ImageData> artwork;
    QPointer<LaserParameter> settings;
    QWeakPointer<GraphicNode> node;
    QWeakPointer<Symbol> symbol;
    GraphicNodePtr held;
    {
        Doc doc;
        fillStandard(doc);
        artwork = doc.item("C")->imageData();
        settings = doc.item("C")->laserParameter();
        symbol = doc.item("C").toWeakRef();
        node = doc.node("a1").toWeakRef();
        held = doc.node("c1");
        doc.project.removeGraphicData(held);
    }
    // The held placement keeps its item, and only that.
    QVERIFY(node.isNull());
    QVERIFY(!symbol.isNull());
    QVERIFY(!artwork.isNull());
    held.reset();
    QVERIFY(symbol.isNull());
    QVERIFY(artwork.isNull());
    QVERIFY(settings.isNull());
}

void tst_Project::snapshotMatchesDocument()
{
    Doc doc;
    fillStandard(doc);
    doc.node("a1")->setSceneTransform(QTransform::fromTranslate(3, 4));
    doc.node("g")->setSceneTransform(QTransform().rotate(90));
    doc.node("a1")->addRotateAngle(12);

    const PlacementSnapshot snapshot = doc.project.placementSnapshot();
    const QList<GraphicDataPtr> live = doc.project.rootGroup()->childrenGraphicDatas(true);
    const QList<GraphicData *> frozen = snapshot.placements();
    QCOMPARE(frozen.size(), live.size());
    for (int i = 0; i < frozen.size(); ++i) {
        QVERIFY(frozen[i] != live[i].data());
        QVERIFY(!frozen[i]->parent());
        QCOMPARE(frozen[i]->sceneTransform(), live[i]->sceneTransform());
        QCOMPARE(frozen[i]->rotatedAngle(), live[i]->rotatedAngle());
        QCOMPARE(frozen[i]->symbol()->id(), live[i]->symbol()->id());
        QCOMPARE(frozen[i]->symbol()->processOrder(), live[i]->symbol()->processOrder());
        QVERIFY(frozen[i]->symbol() != live[i]->symbol());
        QCOMPARE(frozen[i]->sceneBoundingRect(), live[i]->sceneBoundingRect());
    }
    // One frozen item per item: a1 and a2 place the same one.
    QCOMPARE(frozen[0]->symbol(), frozen[2]->symbol());
    QCOMPARE(snapshot.symbols().size(), 2);
    QVERIFY(PlacementSnapshot().isEmpty());
    QVERIFY(Project().placementSnapshot().isEmpty());
}

void tst_Project::snapshotIgnoresLaterEdits()
{
    auto doc = std::make_unique<Doc>();
    TextLayout layout;
    layout.font.setPixelSize(10);
    auto text = SymbolPtr::create(new TextImageData("Hi", layout, ProcessType::Stroke), "");
    doc->project.addSymbol({doc->item("A"), text});
    doc->project.addGraphicData({doc->leaf("A", "a1"), GraphicDataPtr::create(text, QTransform())});

    const PlacementSnapshot snapshot = doc->project.placementSnapshot();
    const QRectF textBounds = snapshot.placements().at(1)->confrontationBoundingRect();
    QVERIFY(!textBounds.isEmpty());

    doc->node("a1")->setSceneTransform(QTransform::fromTranslate(50, 50));
    doc->item("A")->laserParameter()->setPower(90);
    static_cast<TextImageData *>(text->imageData())->setText("A much longer line");
    doc->project.symbolOrderChange(0, 1);
    doc->project.removeGraphicData(doc->project.rootGroup()->children());
    doc.reset();
    text.reset();

    const QList<GraphicData *> frozen = snapshot.placements();
    QVERIFY(frozen.at(0)->sceneTransform().isIdentity());
    QCOMPARE(frozen.at(0)->symbol()->laserParameter()->power(), LaserParameter::DefaultPower);
    QCOMPARE(frozen.at(0)->symbol()->processOrder(), 0);
    QCOMPARE(frozen.at(1)->symbol()->processOrder(), 1);
    QCOMPARE(frozen.at(1)->symbol()->name(), u"Hi"_qs);
    QCOMPARE(frozen.at(1)->confrontationBoundingRect(), textBounds);
}

void tst_Project::snapshotReadOnWorker()
{
    Doc doc;
    doc.project.addSymbol({doc.item("A"), doc.item("B")});
    for (int i = 0; i < 50; ++i)
        doc.project.addGraphicData(
                doc.leaf(i % 2 ? "A" : "B", QString::number(i), QTransform::fromTranslate(i, 0)));
    doc.project.addSymbol(SymbolPtr::create(
            new RasterImageData(QImage(64, 64, QImage::Format_ARGB32)), "picture"));
    doc.project.addGraphicData(
            GraphicDataPtr::create(doc.project.symbols().last(), RasterImageData::defaultScale));

    PlacementSnapshot snapshot = doc.project.placementSnapshot();
    const QRectF expected = [&snapshot] {
        QRectF all;
        for (GraphicData *placement : snapshot.placements())
            all = all.united(placement->sceneBoundingRect());
        return all;
    }();

    // The worker holds the last copy, so the frozen objects are released on its thread.
    QRectF seen;
    int orders = 0;
    int speeds = 0;
    std::unique_ptr<QThread> worker(
            QThread::create([held = std::move(snapshot), &seen, &orders, &speeds]() mutable {
                for (int round = 0; round < 20; ++round) {
                    seen = QRectF();
                    orders = 0;
                    speeds = 0;
                    for (GraphicData *placement : held.placements()) {
                        seen = seen.united(placement->sceneBoundingRect());
                        orders += placement->symbol()->processOrder();
                        speeds += placement->symbol()->laserParameter()->speed();
                    }
                }
                held = PlacementSnapshot();
            }));
    worker->start();
    // Meanwhile the user edits and throws the document's contents away.
    for (int i = 0; i < 20; ++i) {
        doc.project.rootGroup()->children().first()->setSceneTransform(
                QTransform::fromTranslate(-i, i));
        doc.item("A")->laserParameter()->setSpeed(1000 + i);
        doc.project.symbolOrderChange(0, 1);
    }
    doc.project.clear();
    doc.items.clear();
    QVERIFY(worker->wait(30000));
    QVERIFY(roughlyEqual(seen, expected));
    // A (order 0) and B (order 1) are placed 25 times each, the picture (order 2) once.
    QCOMPARE(orders, 25 * 0 + 25 * 1 + 2);
    QCOMPARE(speeds, 51 * LaserParameter::DefaultSpeed);
}

QTEST_MAIN(tst_Project)
#include "tst_project.moc"
