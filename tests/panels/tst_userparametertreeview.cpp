// The library tree: reading and writing its file format, check states, adding and deleting.

#include "libraryhome.h"

#include <modalanswer.h>

#include <panels/userparametertreeview.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Follows the row numbers down from the invisible root, so {1, 1, 0} is the first child of the
// second child of the second top-level row. A missing row gives null; an empty list gives the root
// itself.
QStandardItem *at(UserParameterTreeView &tree, std::initializer_list<int> rows)
{
    QStandardItem *item = tree.model()->invisibleRootItem();
    for (int row : rows)
        item = item ? item->child(row) : nullptr;
    return item;
}

// The tree as text: "name" for a parameter, "[name: ...]" for a folder.
QString outline(QStandardItem *item)
{
    // The item passed in is not printed, only what is below it, so the invisible root can be
    // given. An empty folder E becomes "[E: ]", because joining no parts gives an empty text.
    QStringList parts;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        // The view decides what is a parameter, so an empty folder is not mistaken for one just
        // because it has no children.
        if (UserParameterTreeView::isParameter(child->index()))
            parts << child->text();
        else
            parts << QStringLiteral("[%1: %2]").arg(child->text(), outline(child));
    }
    return parts.join(QLatin1String(", "));
}

// Folders nested `depth` deep around `inner`, as library text.
QByteArray nested(int depth, const QByteArray &inner)
{
    // Built from the inside out: each round wraps the text so far in one more folder. Depth 1
    // around X gives [{"folder":"L","parameters":[X]}]. `inner` may hold several elements
    // separated by commas.
    QByteArray text = inner;
    for (int level = 0; level < depth; ++level)
        text = R"({"folder":"L","parameters":[)" + text + "]}";
    return '[' + text + ']';
}

} // namespace

// Tests the tree without the dialogs around it. Reading and writing are tested with files in a
// temporary home, where load() reads a plain file and loadLibrary() also keeps a backup and
// reports what it could not read. Check states, deleting and adding start from entries given in
// memory. The results are compared as JSON or as the short text made by outline(), and signals are
// counted with spies created after the setup.
class TestUserParameterTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_home.setUp()); }
    void init() { m_home.reset(); }

    void reads_data();
    void reads();
    void libraryKeepsAsideWhatItCannotRead_data();
    void libraryKeepsAsideWhatItCannotRead();
    void roundTripKeepsWhatItDoesNotKnow();
    void derivesCheckStates_data();
    void derivesCheckStates();
    void coupling();
    void writesTheCheckedPart_data();
    void writesTheCheckedPart();
    void deletesCheckedContentBeforeItsFolder();
    void deletingTheSelectedEntry_data();
    void deletingTheSelectedEntry();
    void addsNewParametersAtTheTop();
    void reloadSelectsTheSameRow();

private:
    // Shared by all tests and reset before each, data rows included, so reports and backups are
    // counted from zero.
    LibraryHome m_home;
};

void TestUserParameterTreeView::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    // The status travels as an int, a type that a data column takes without any declaration for
    // the enum.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outline");

    const int read = int(UserParameterLibrary::ReadStatus::Read);
    const int damaged = int(UserParameterLibrary::ReadStatus::Damaged);
    QTest::newRow("empty array") << QByteArray("[]") << read << "";
    // A file without content is damaged, while an empty array is a library without entries.
    QTest::newRow("empty file") << QByteArray() << damaged << "";
    QTest::newRow("object instead of array") << QByteArray(R"({"name":"a"})") << damaged << "";
    QTest::newRow("not json") << QByteArray("[{") << damaged << "";
    // The text "-" is a sign for reads() to write no file at all.
    QTest::newRow("missing file") << QByteArray("-")
                                  << int(UserParameterLibrary::ReadStatus::Missing) << "";
    // An element that is no object is skipped, yet the file as a whole still counts as read.
    QTest::newRow("number is left out") << QByteArray("[7]") << read << "";
    QTest::newRow("nested folders")
            << QByteArray(R"([{"name":"a"},{"folder":"F","parameters":[{"folder":"G",
               "parameters":[{"name":"b"}]},{"name":"c"}]}])")
            << read << "a, [F: [G: b], c]";
    // A missing "parameters" key means an empty folder, not an error.
    QTest::newRow("folder without parameters")
            << QByteArray(R"([{"folder":"E"}])") << read << "[E: ]";
    // The key "folder" alone makes the element a folder. Its value 3 is no text, so the name is
    // empty, and the "name" beside it is ignored.
    QTest::newRow("folder key decides, whatever its value")
            << QByteArray(R"([{"folder":3,"name":"x"}])") << read << "[: ]";
}

void TestUserParameterTreeView::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QString, outline);

    const QString path = m_home.path(QStringLiteral("read.json"));
    // The rows share one path, and the "-" row must find no file there.
    QFile::remove(path);
    if (text != "-")
        QVERIFY(LibraryHome::writeText(path, text));
    UserParameterTreeView tree;
    QCOMPARE(int(tree.load(path)), status);
    // The `::` is needed because the fetched variable hides the function of the same name. A
    // single parameter with an empty name would print as an empty text too, so the "[7]" row also
    // has its rows counted below.
    QCOMPARE(::outline(tree.model()->invisibleRootItem()), outline);
    // No nameless parameter stands for what could not be read.
    if (text == "[7]")
        QCOMPARE(tree.model()->rowCount(), 0);
}

// Each row pairs a library with what can be read of it. `unreadable` says whether anything was
// lost, which is when a backup and a report are due.
void TestUserParameterTreeView::libraryKeepsAsideWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("readable"); // what the library holds after its next write
    QTest::addColumn<bool>("unreadable");

    // Five elements are dropped here: the number, the text, null, true and the inner array. The
    // parameter inside that array goes with it.
    QTest::newRow("elements that are no object")
            << QByteArray(R"([{"name":"a"},5,"x",null,true,[{"name":"in a list"}]])")
            << QByteArray(R"([{"name":"a"}])") << true;
    // Only the name is lost: the folder stays with an empty name and keeps b.
    QTest::newRow("folder name that is no text")
            << QByteArray(R"([{"folder":7,"parameters":[{"name":"b"}]}])")
            << QByteArray(R"([{"folder":"","parameters":[{"name":"b"}]}])") << true;
    // An object is not searched for parameters. The folder stays, but empty.
    QTest::newRow("folder content that is no array")
            << QByteArray(R"([{"folder":"F","parameters":{"name":"c"}}])")
            << QByteArray(R"([{"folder":"F","parameters":[]}])") << true;
    // The stray 42 lies below 200 folders, so the search for unreadable pieces must reach every
    // level and not just the top.
    QTest::newRow("deep inside") << nested(200, R"({"name":"d"},42)")
                                 << nested(200, R"({"name":"d"})") << true;
    // A speed given as text is kept as it is, and a folder without content simply gains an empty
    // array. Neither counts as unreadable.
    QTest::newRow("everything readable")
            << QByteArray(R"([{"name":"a","speed":"fast"},{"folder":"E"}])")
            << QByteArray(R"([{"name":"a","speed":"fast"},{"folder":"E","parameters":[]}])")
            << false;
}

void TestUserParameterTreeView::libraryKeepsAsideWhatItCannotRead()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, readable);
    QFETCH(bool, unreadable);

    QVERIFY(LibraryHome::writeLibrary(text));
    UserParameterTreeView tree;
    tree.loadLibrary(LibraryHome::libraryPath());
    const QJsonArray expected = QJsonDocument::fromJson(readable).array();
    // With false, entries() returns the whole tree whatever is ticked.
    QCOMPARE(tree.entries(false), expected);

    // The file as it was is kept beside the library, and the user is told.
    const QStringList backups = LibraryHome::backups();
    // Exactly one backup and one report however many pieces were dropped: the first row loses five
    // elements and still gives 1.
    QCOMPARE(backups.size(), unreadable ? 1 : 0);
    QCOMPARE(m_home.reports.size(), unreadable ? 1 : 0);
    if (unreadable)
        QCOMPARE(LibraryHome::readText(LibraryHome::folder() + '/' + backups.first()), text);

    // The library leaves the pieces out with its next write, and is not told of again.
    if (unreadable)
        QVERIFY(tree.saveLibrary(LibraryHome::libraryPath()));
    // A new view, so nothing remembered by the first one can hide a second report. It has only the
    // file to go by.
    UserParameterTreeView again;
    again.loadLibrary(LibraryHome::libraryPath());
    QCOMPARE(again.entries(false), expected);
    // Still 1 and not 2: the saved file no longer holds the unreadable pieces, so loading it again
    // finds nothing to report.
    QCOMPARE(m_home.reports.size(), unreadable ? 1 : 0);
    QCOMPARE(LibraryHome::backups().size(), unreadable ? 1 : 0);
    if (unreadable)
        QCOMPARE(LibraryHome::readArray(LibraryHome::libraryPath()), expected);
}

void TestUserParameterTreeView::roundTripKeepsWhatItDoesNotKnow()
{
    // The literal needs its own delimiter because the hatch value ends in a bracket followed by a
    // quote, which would end a plain raw string.
    const QByteArray text = R"json([
        {"name": "birch", "speed": 600, "power": 80, "times": 2, "dpi": 254,
         "hatch": "horizontal(0.10)", "blow": "High", "enable": true,
         "material": {"thickness": 3.5, "tags": ["wood", 4]}, "rating": 4.25},
        {"folder": "acrylic", "colour": "red", "parameters": [
            {"name": "cut", "future": null},
            {"folder": "empty"}
        ]},
        "odd"
    ])json";
    const QString in = m_home.path(QStringLiteral("in.json"));
    const QString out = m_home.path(QStringLiteral("out.json"));
    QVERIFY(LibraryHome::writeText(in, text));

    UserParameterTreeView tree;
    // The plain load() is used here, which leaves the file alone even though "odd" is dropped from
    // the tree.
    tree.load(in);
    QVERIFY(tree.save(out, false));

    const QJsonArray written = LibraryHome::readArray(out);
    // The element that was no object is no entry: not written back as an empty parameter.
    QCOMPARE(written.size(), 2);
    // A parameter is written back as it was read, keys unknown here included.
    QCOMPARE(written.at(0), QJsonDocument::fromJson(text).array().at(0));
    // A folder keeps only its name and content; the empty folder gains its empty content.
    const QJsonObject folder = written.at(1).toObject();
    // The "colour" key of the folder is gone, unlike the unknown keys of parameters, which are
    // kept.
    QCOMPARE(folder.keys(), (QStringList{"folder", "parameters"}));
    // A null value is kept as a key with null and is not taken for a missing key.
    QCOMPARE(folder.value("parameters").toArray().at(0),
             QJsonValue(QJsonObject{{"name", "cut"}, {"future", QJsonValue::Null}}));
    QCOMPARE(folder.value("parameters").toArray().at(1),
             QJsonValue(QJsonObject{{"folder", "empty"}, {"parameters", QJsonArray()}}));

    // The indented form: four spaces a level, keys in order.
    const QByteArray saved = LibraryHome::readText(out);
    // QJsonObject keeps its keys sorted, so "blow" comes first although the text read began with
    // "name".
    QVERIFY(saved.startsWith("[\n    {\n        \"blow\": \"High\",\n"));
    // Writing what was read gives the same file again.
    tree.load(out);
    // The same view was loaded again. Had load() added to the old entries instead of replacing
    // them, this file would hold everything twice and differ from the first one.
    QVERIFY(tree.save(in, false));
    QCOMPARE(LibraryHome::readText(in), saved);
}

void TestUserParameterTreeView::derivesCheckStates_data()
{
    QTest::addColumn<QByteArray>("text");
    // One number for each child of the first folder, in row order, with the values of
    // Qt::CheckState: 0 unchecked, 1 partial, 2 checked.
    QTest::addColumn<QList<int>>("states");
    // -1 stands for a tree that has no folder to check.
    QTest::addColumn<int>("folder");
    QTest::addColumn<int>("root");

    const QByteArray three
            = R"([{"folder":"F","parameters":[{"name":"a"},{"name":"b"},{"name":"c"}]}])";
    QTest::newRow("three checked")
            << three << QList<int>{2, 2, 2} << int(Qt::Checked) << int(Qt::Checked);
    // One ticked child of three makes F partial, and the partial F makes the root partial in turn.
    QTest::newRow("one of three") << three << QList<int>{2, 0, 0} << int(Qt::PartiallyChecked)
                                  << int(Qt::PartiallyChecked);
    QTest::newRow("none") << three << QList<int>{0, 0, 0} << int(Qt::Unchecked)
                          << int(Qt::Unchecked);
    // The empty folder E has no children to derive a state from, so its own unchecked state counts
    // and is passed up through F to the root.
    QTest::newRow("only an unchecked empty folder")
            << QByteArray(R"([{"folder":"F","parameters":[{"folder":"E"}]}])") << QList<int>{0}
            << int(Qt::Unchecked) << int(Qt::Unchecked);
    // With nothing unticked in it, an empty tree counts as checked.
    QTest::newRow("empty tree") << QByteArray("[]") << QList<int>{} << -1 << int(Qt::Checked);
}

void TestUserParameterTreeView::derivesCheckStates()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, states);
    QFETCH(int, folder);
    QFETCH(int, root);

    UserParameterTreeView tree;
    tree.setCheckable(true);
    tree.loadEntries(QJsonDocument::fromJson(text).array());
    for (int i = 0; i < states.size(); ++i)
        at(tree, {0, i})->setCheckState(Qt::CheckState(states.at(i)));
    // Nothing is connected to the model's changes here, so the states set above affected only
    // their own items. This call alone works out the folders and the root.
    tree.updateCheckStateRecursive();
    if (folder >= 0)
        QCOMPARE(int(at(tree, {0})->checkState()), folder);
    // The invisible root is never drawn; its check state stands for the whole tree.
    QCOMPARE(int(tree.model()->invisibleRootItem()->checkState()), root);
}

void TestUserParameterTreeView::coupling()
{
    UserParameterTreeView tree;
    tree.setCheckable(true);
    tree.loadEntries(QJsonDocument::fromJson(R"([{"name":"x"},{"folder":"F","parameters":[
        {"name":"a"},{"folder":"G","parameters":[{"name":"b"}]}]}])")
                             .array());
    // Connected after loading, so that building the items does not set off the coupling. From here
    // on, one changed item updates the entries below and above it.
    connect(tree.model(), &QStandardItemModel::itemChanged, &tree,
            &UserParameterTreeView::coupleCheckStates);

    // A ticked folder ticks everything inside it, however deep.
    at(tree, {1})->setCheckState(Qt::Checked);
    // b lies two folders down, in G inside F, and is ticked although only F was set.
    QCOMPARE(at(tree, {1, 1, 0})->checkState(), Qt::Checked);
    // Partial because x, beside F, is still unticked.
    QCOMPARE(tree.model()->invisibleRootItem()->checkState(), Qt::PartiallyChecked);
    // Unticking one parameter deep inside makes every folder above it partial.
    at(tree, {1, 1, 0})->setCheckState(Qt::Unchecked);
    // b is all that G holds, so G becomes unchecked and not partial. F is partial because a is
    // still ticked.
    QCOMPARE(at(tree, {1, 1})->checkState(), Qt::Unchecked);
    QCOMPARE(at(tree, {1})->checkState(), Qt::PartiallyChecked);
    // The change went up from b through G to F and must not come down again on a.
    QCOMPARE(at(tree, {1, 0})->checkState(), Qt::Checked);

    // Starts from a mixed tree, so x and b have to be ticked anew while a already is.
    tree.checkAll(Qt::Checked);
    QCOMPARE(tree.model()->invisibleRootItem()->checkState(), Qt::Checked);
    QCOMPARE(at(tree, {1, 1, 0})->checkState(), Qt::Checked);
}

void TestUserParameterTreeView::writesTheCheckedPart_data()
{
    // 0 is unchecked, 1 partial and 2 checked. Some rows combine states that do not fit together,
    // to show which one decides.
    QTest::addColumn<QList<int>>("states"); // x, F, a, G, b
    QTest::addColumn<QString>("written");

    // F is partial and so is written, but of its content only a is ticked. G is unchecked and
    // takes b with it.
    QTest::newRow("partial folder keeps its checked rows")
            << QList<int>{0, 1, 2, 0, 0} << R"([{"folder":"F","parameters":[{"name":"a"}]}])";
    // F is unchecked, so its content is not looked at, although a, G and b are all ticked.
    QTest::newRow("unchecked folder left out, checked rows inside too")
            << QList<int>{2, 0, 2, 2, 2} << R"([{"name":"x"}])";
    // A partial folder is written even when nothing inside it is, and then has an empty array.
    QTest::newRow("partial folder whose rows are all left out")
            << QList<int>{0, 1, 0, 0, 0} << R"([{"folder":"F","parameters":[]}])";
}

void TestUserParameterTreeView::writesTheCheckedPart()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, written);

    UserParameterTreeView tree;
    tree.setCheckable(true);
    tree.loadEntries(QJsonDocument::fromJson(R"([{"name":"x"},{"folder":"F","parameters":[
        {"name":"a"},{"folder":"G","parameters":[{"name":"b"}]}]}])")
                             .array());
    // In the order of the states column, so that both lists can be walked with one index. No
    // coupling is connected, so every state stays as it is set.
    const QList<QStandardItem *> items{at(tree, {0}), at(tree, {1}), at(tree, {1, 0}),
                                       at(tree, {1, 1}), at(tree, {1, 1, 0})};
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setCheckState(Qt::CheckState(states.at(i)));
    // Only entries(true) goes by the ticks. The same tree asked with false still gives both
    // top-level entries, x and F.
    QCOMPARE(tree.entries(true), QJsonDocument::fromJson(written.toUtf8()).array());
    QCOMPARE(tree.entries(false).size(), 2);
}

void TestUserParameterTreeView::deletesCheckedContentBeforeItsFolder()
{
    UserParameterTreeView tree;
    tree.setCheckable(true);
    tree.loadEntries(QJsonDocument::fromJson(R"([{"name":"x"},{"folder":"F","parameters":[
        {"name":"a"},{"name":"b"}]},{"name":"y"}])")
                             .array());
    tree.checkAll(Qt::Checked);
    // Leaves F, a, b and y ticked. x is the entry that has to survive.
    at(tree, {0})->setCheckState(Qt::Unchecked);
    // Created after the setup, so that it counts only what the deletion emits.
    QSignalSpy changed(&tree, &UserParameterTreeView::parametersChanged);

    QStringList seen;
    answerNextModal(this, [&seen](QWidget *box) {
        auto *message = qobject_cast<QMessageBox *>(box);
        seen << (message ? message->text() : QString());
        if (message)
            message->button(QMessageBox::Yes)->click();
    });
    // Removing a folder's row from the model deletes the items inside it too. Ticked content
    // therefore has to go before its folder, or it would be reached after it was deleted.
    tree.deleteAllCheckdItem();
    QCOMPARE(seen, QStringList{"Do you want to delete the checked parameter?"});
    QCOMPARE(outline(tree.model()->invisibleRootItem()), QStringLiteral("x"));
    // One signal for the whole deletion, although four entries went.
    QCOMPARE(changed.count(), 1);
}

// `left` is the tree as text after the answer, and `changes` counts how often parametersChanged is
// emitted.
void TestUserParameterTreeView::deletingTheSelectedEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("changes");

    QTest::newRow("parameter, yes") << 0 << "&Yes"
                                    << "Do you want to delete 'x'?"
                                    << "[F: a], [E: ]" << 1;
    QTest::newRow("parameter, cancel") << 0 << "Cancel"
                                       << "Do you want to delete 'x'?"
                                       << "x, [F: a], [E: ]" << 0;
    // A folder with content is refused with a notice that has nothing to confirm, so the tree
    // stays as it was and no change is signalled.
    QTest::newRow("folder with content")
            << 1 << "OK"
            << "To delete a folder, delete or move the parameters in the folder."
            << "x, [F: a], [E: ]" << 0;
    // An empty folder is asked about and deleted like a parameter.
    QTest::newRow("empty folder") << 2 << "&Yes"
                                  << "Do you want to delete 'E'?"
                                  << "x, [F: a]" << 1;
}

void TestUserParameterTreeView::deletingTheSelectedEntry()
{
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, left);
    QFETCH(int, changes);

    UserParameterTreeView tree;
    tree.loadEntries(QJsonDocument::fromJson(
                             R"([{"name":"x"},{"folder":"F","parameters":[{"name":"a"}]},
                                 {"folder":"E","parameters":[]}])")
                             .array());
    // Clicking makes the entry the selected one, which is what deleteSelectedItem() works on. No
    // entry needs to be ticked.
    tree.onItemClicked(tree.model()->index(row, 0));
    QSignalSpy changed(&tree, &UserParameterTreeView::parametersChanged);
    QSignalSpy closed(&tree, &UserParameterTreeView::externalDialogClosed);

    QString seen;
    answerNextModal(this, [&](QWidget *box) {
        auto *messageBox = qobject_cast<QMessageBox *>(box);
        QVERIFY(messageBox);
        seen = messageBox->text();
        for (QAbstractButton *button : messageBox->buttons()) {
            // The mark is taken out of both texts, so "&Yes" matches with or without it. remove()
            // changes the string it is called on, hence the copy of `answer`.
            if (button->text().remove('&') == QString(answer).remove('&'))
                button->click();
        }
    });
    tree.deleteSelectedItem();
    QCOMPARE(seen, message);
    QCOMPARE(outline(tree.model()->invisibleRootItem()), left);
    QCOMPARE(changed.count(), changes);
    // Emitted once however the box ends: after a deletion, a cancelled question or the notice.
    QCOMPARE(closed.count(), 1);
}

void TestUserParameterTreeView::addsNewParametersAtTheTop()
{
    UserParameterTreeView tree;
    tree.loadEntries(QJsonDocument::fromJson(R"([{"name":"x"}])").array());
    QSignalSpy selected(&tree, &UserParameterTreeView::selectedItemChanged);
    QSignalSpy changed(&tree, &UserParameterTreeView::parametersChanged);

    // A parameter whose name is null or missing is turned away without a signal. Both calls give a
    // speed, so it is the name that decides.
    tree.addNewParameter(QJsonObject{{"name", QJsonValue::Null}, {"speed", 100}});
    tree.addNewParameter(QJsonObject{{"speed", 100}});
    QCOMPARE(changed.count(), 0);

    const QJsonObject added{{"name", "new"}, {"speed", 100}};
    tree.addNewParameter(added);
    // The new entry goes in above x rather than at the end.
    QCOMPARE(outline(tree.model()->invisibleRootItem()), QStringLiteral("new, x"));
    QCOMPARE(tree.selectedObject(), added);
    // The spy has been there since before the two refused calls, so 1 also shows that those
    // selected nothing.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(changed.count(), 1);
}

void TestUserParameterTreeView::reloadSelectsTheSameRow()
{
    const QString path = m_home.path(QStringLiteral("reload.json"));
    QVERIFY(LibraryHome::writeText(path, R"([{"name":"a"},{"name":"b"}])"));
    UserParameterTreeView tree;
    tree.load(path);
    // Selects b in the second row. The reloads below go by this row number.
    tree.onItemClicked(tree.model()->index(1, 0));

    QVERIFY(LibraryHome::writeText(path, R"([{"name":"c"},{"name":"d"},{"name":"e"}])"));
    QSignalSpy selected(&tree, &UserParameterTreeView::selectedItemChanged);
    tree.load(path);
    // The selection is restored by row and not by name: the second row was b and is now d.
    QCOMPARE(tree.selectedObject().value("name").toString(), QStringLiteral("d"));
    QCOMPARE(selected.count(), 1);

    QVERIFY(LibraryHome::writeText(path, R"([{"name":"f"}])"));
    tree.load(path);
    // The new file has a single row, so the second one is gone and nothing is selected.
    QVERIFY(tree.selectedObject().isEmpty());
    // Still 1 from the reload before: losing the selection in this way is not signalled.
    QCOMPARE(selected.count(), 1);
}

QTEST_MAIN(TestUserParameterTreeView)
#include "tst_userparametertreeview.moc"
