/*
 * Checks the built-in drawings and the dialog that offers them, from the index in the resources to
 * the user's choice. The first tests read the index into an AssetDataSet, compare its groups and
 * titles with expected values and load every listed drawing through ImageDataLoader. The dialog
 * tests act as a user would: they find widgets by object name, click them and read back the
 * dialog's result and selected entry. Every test runs between init and cleanup, which install and
 * remove the UserSetting that holds the display language.
 */
#include <assets/assetcollectiondialog.h>
#include <assets/assetdata.h>
#include <document/graphicnode.h>
#include <document/imagedataloader.h>
#include <document/symbol.h>
#include <setting/usersetting.h>
#include <setting/urladdresses.h>

#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Takes the URLs handed to the system browser, so that no browser opens under the test.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Has to be a slot, because QDesktopServices calls it by the name given to setUrlHandler.
    void openUrl(const QUrl &url) { urls << url; }
};

// The helpers are static and take the dialog as an argument, so the settings object is the only
// state the tests share.
class tst_AssetCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupsHoldTheirEntries_data();
    void groupsHoldTheirEntries();
    void titlesFollowTheDisplayLocale_data();
    void titlesFollowTheDisplayLocale();
    void damagedIndexGivesEmptyGroups();
    void everyDrawingImports_data();
    void everyDrawingImports();
    void thumbnailStyleTouchesOnlyStrokesAndClasses();

    void opensOnShapesWithImportDisabled();
    void groupButtonsSwitchTheList();
    void clickThenImportSelectsTheEntry();
    void doubleClickImports();
    void importWithoutCurrentCellStaysOpen();
    void closeRejectsButKeepsTheLastChoice();
    void getMoreOpensTheCatalogPage();
    void wideProductGetsAWideThumbnail();

private:
    static AssetDataSet catalogue();
    static QListWidget *list(AssetCollectionDialog &dialog);
    static QPushButton *button(AssetCollectionDialog &dialog, const char *name);
    static void clickRow(AssetCollectionDialog &dialog, int row, bool twice = false);

    // Made by init and deleted by cleanup; UserSetting::instance points to the same object in
    // between.
    UserSetting *m_setting = nullptr;
};

// Runs before each test and each data row. English is set explicitly so that the expected titles
// do not depend on the language of the machine.
void tst_AssetCatalogue::init()
{
    m_setting = new UserSetting;
    m_setting->setDisplayLocale(QLocale(QLocale::English));
    UserSetting::instance = m_setting;
}

void tst_AssetCatalogue::cleanup()
{
    // Cleared before the object is deleted, so that the global pointer never refers to a deleted
    // object.
    UserSetting::instance = nullptr;
    delete m_setting;
    m_setting = nullptr;
}

// Reads the index anew at each call, so every test has a set of its own.
AssetDataSet tst_AssetCatalogue::catalogue()
{
    QFile index(QStringLiteral(":/assets/assets/assets.json"));
    // A missing index gives a set made from an empty document, and the tests then fail on their
    // counts or rows.
    if (!index.open(QIODevice::ReadOnly))
        return AssetDataSet(QJsonDocument());
    return AssetDataSet(QJsonDocument::fromJson(index.readAll()));
}

// The counts, file name prefixes and first titles are fixed here, so adding or removing a drawing
// in the index means changing these rows too.
void tst_AssetCatalogue::groupsHoldTheirEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("firstTitle");
    QTest::newRow("shapes") << int(AssetData::Shape) << 64 << "shapes_" << "Circle";
    QTest::newRow("engraves") << int(AssetData::Engrave) << 64 << "engraves_" << "Circle";
    QTest::newRow("products") << int(AssetData::Product) << 15 << "" << "Ruler";
    // A number that stands for none of the three groups has to give an empty list.
    QTest::newRow("no group") << 1 << 0 << "" << "";
}

void tst_AssetCatalogue::groupsHoldTheirEntries()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QString, prefix);
    QFETCH(QString, firstTitle);
    // Kept in a variable for as long as the entries are used, since the list holds bare pointers
    // obtained from the set.
    const AssetDataSet set = catalogue();
    const QList<AssetData *> entries = set.subset(AssetData::Type(type));
    QCOMPARE(entries.size(), count);
    for (const AssetData *entry : entries) {
        QVERIFY2(entry->filePath().startsWith(AssetData::ResourceFolder), qPrintable(entry->filePath()));
        // Products have no common prefix; their empty one matches any name.
        QVERIFY2(entry->fileName().startsWith(prefix), qPrintable(entry->fileName()));
        QCOMPARE(int(entry->type()), type);
        QVERIFY(!entry->title().isEmpty());
    }
    // Calling first() on an empty list is not allowed, and the "no group" row has one.
    if (count > 0)
        QCOMPARE(entries.first()->title(), firstTitle);
}

// Rows for the same entry in different languages expect the same file name, so only the title may
// change with the language.
void tst_AssetCatalogue::titlesFollowTheDisplayLocale_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("english shape") << int(QLocale::English) << int(AssetData::Shape) << 0 << "Circle"
                                   << "shapes_circle.svg";
    QTest::newRow("japanese shape") << int(QLocale::Japanese) << int(AssetData::Shape) << 0 << "円"
                                    << "shapes_circle.svg";
    // Row 63 is the last of the 64 engraves, which shows that the titles stay in step with the
    // files to the end of the list.
    QTest::newRow("japanese engrave") << int(QLocale::Japanese) << int(AssetData::Engrave) << 63
                                      << "サンタ帽" << "engraves_santaclaushat.svg";
    QTest::newRow("papercutting") << int(QLocale::English) << int(AssetData::Product) << 5
                                  << "Papercutting" << "butterfly.svg";
    QTest::newRow("japanese product") << int(QLocale::Japanese) << int(AssetData::Product) << 5
                                      << "切り絵" << "butterfly.svg";
    // A language without titles of its own falls back to the English ones.
    QTest::newRow("german keeps english") << int(QLocale::German) << int(AssetData::Shape) << 0
                                          << "Circle" << "shapes_circle.svg";
}

void tst_AssetCatalogue::titlesFollowTheDisplayLocale()
{
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    // Set before the index is read, and this replaces the English that init chose. The test says
    // nothing about changing the language while a set exists.
    m_setting->setDisplayLocale(QLocale(QLocale::Language(language)));
    const AssetDataSet set = catalogue();
    // value() gives a null pointer for a row past the end, so a short list fails the next check
    // instead of stopping the program.
    const AssetData *entry = set.subset(AssetData::Type(type)).value(row);
    QVERIFY(entry);
    QCOMPARE(entry->title(), title);
    QCOMPARE(entry->fileName(), fileName);
}

void tst_AssetCatalogue::damagedIndexGivesEmptyGroups()
{
    // The text breaks off in the middle of an entry, so the parser returns an empty document and
    // no group, not even the one begun, has entries.
    const AssetDataSet set(QJsonDocument::fromJson("{ \"Shapes\": [ {\"title\": "));
    QVERIFY(set.subset(AssetData::Shape).isEmpty());
    QVERIFY(set.subset(AssetData::Product).isEmpty());

    // An entry without a file names the folder only; a missing group is empty.
    const AssetDataSet partial(QJsonDocument::fromJson(R"({"Shapes": [{"title": "A"}, 3]})"));
    const QList<AssetData *> shapes = partial.subset(AssetData::Shape);
    // The bare number 3 is no object but still takes a place in the list, as an entry with an
    // empty title.
    QCOMPARE(shapes.size(), 2);
    QCOMPARE(shapes.at(0)->filePath(), AssetData::ResourceFolder);
    QCOMPARE(shapes.at(1)->title(), QString());
    QVERIFY(partial.subset(AssetData::Engrave).isEmpty());
}

// One row for each drawing in the index, so a new drawing is tested without any change here, and a
// failure names its file.
void tst_AssetCatalogue::everyDrawingImports_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    const AssetDataSet set = catalogue();
    for (int type : {AssetData::Shape, AssetData::Engrave, AssetData::Product}) {
        // The rows take the path as a string and not the entry itself, because the set is gone by
        // the time the test runs.
        for (const AssetData *entry : set.subset(AssetData::Type(type)))
            QTest::newRow(qPrintable(entry->fileName())) << entry->filePath() << type;
    }
}

// Each drawing comes in through the program's own importer as items with geometry, about the
// size it was drawn at (the shapes fill most of their 100 mm square).
void tst_AssetCatalogue::everyDrawingImports()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    // Checked first, so that an index entry pointing at a missing file is told apart from a
    // drawing that fails to load.
    QVERIFY(QFile::exists(path));
    ImageLoadConfig config;
    config.integratePath = false;
    config.integrateTolerance = 0.001;
    // Neither enlarged nor reduced, so that the limits below apply to the size as drawn.
    config.scale = 1.0;
    const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, config);
    QVERIFY(!result.symbols.isEmpty());
    QVERIFY(result.node);
    // A drawing that loads with a warning fails as well: built-in ones have to import without
    // complaint.
    QVERIFY(result.warnings.isEmpty());
    const QRectF bounds = result.node->sceneBoundingRect();
    QVERIFY2(bounds.width() <= 100.5 && bounds.height() <= 100.5,
             qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
    // The longer side is what counts, so a drawing of 100 by 30 passes as a shape. Products vary
    // more in size and only have to exceed 25.
    if (type != AssetData::Product)
        QVERIFY2(qMax(bounds.width(), bounds.height()) > 80,
                 qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
    else
        QVERIFY(qMax(bounds.width(), bounds.height()) > 25);
}

// One path for each case: a stroke, a class, and a fill alone. The first two get the thumbnail's
// outline and the third stays as it was.
void tst_AssetCatalogue::thumbnailStyleTouchesOnlyStrokesAndClasses()
{
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(
            "<svg><g><path id='stroked' stroke='red' d='M0 0L1 1'/>"
            "<path id='classed' class='cut' d='M0 0L1 1'/>"
            "<path id='filled' fill='black' d='M0 0L1 1Z'/></g></svg>")));
    // Given the root element while the paths lie two levels down, so the function has to work
    // through the children.
    AssetCollectionCell::applyNonScalingStrokeStyle(document.documentElement());
    // The elements come in document order and refer to the document's own nodes, so the indexes
    // match the text above and the new attributes show up here.
    const QDomNodeList paths = document.elementsByTagName(QStringLiteral("path"));
    QCOMPARE(paths.size(), 3);
    // The red stroke has to be replaced, and the path with a class has to gain a stroke it did not
    // have.
    for (int i = 0; i < 2; ++i) {
        const QDomElement element = paths.at(i).toElement();
        QCOMPARE(element.attribute("vector-effect"), QStringLiteral("non-scaling-stroke"));
        QCOMPARE(element.attribute("stroke"), QStringLiteral("#587499"));
        QCOMPARE(element.attribute("stroke-width"), QStringLiteral("1px"));
    }
    const QDomElement filled = paths.at(2).toElement();
    // A stroke here would put an outline around a drawing that is meant to be filled.
    QVERIFY(!filled.hasAttribute("stroke"));
    QVERIFY(!filled.hasAttribute("vector-effect"));
}

// The lookup goes by object name, so renaming the widget in the dialog gives a null pointer here
// and breaks the tests that use it.
QListWidget *tst_AssetCatalogue::list(AssetCollectionDialog &dialog)
{
    return dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
}

// The name is the button's object name, not the text it shows, so the lookup does not depend on
// the language.
QPushButton *tst_AssetCatalogue::button(AssetCollectionDialog &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Clicks the middle of a row as a user would, so the dialog learns of it through the view's own
// signals. The row has to exist, as its item is used unchecked.
void tst_AssetCatalogue::clickRow(AssetCollectionDialog &dialog, int row, bool twice)
{
    QListWidget *view = list(dialog);
    // Scrolling comes first: a row outside the visible part cannot be hit, and its rectangle
    // changes with the scroll position.
    view->scrollToItem(view->item(row));
    const QRect rect = view->visualItemRect(view->item(row));
    // Sent to the viewport, which is the widget that receives the mouse in an item view and whose
    // coordinates the rectangle uses.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // The double click follows a single one, so the row is already the current one when it
    // arrives.
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void tst_AssetCatalogue::opensOnShapesWithImportDisabled()
{
    AssetCollectionDialog dialog;
    dialog.show();
    // Waits until the window is really on screen before its contents are examined.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Asset"));
    QCOMPARE(list(dialog)->count(), 64);
    QVERIFY(button(dialog, "shapeButton")->isChecked());
    QVERIFY(!button(dialog, "engraveButton")->isChecked());
    QVERIFY(!button(dialog, "importButton")->isEnabled());
    // The cast is unchecked and relies on the dialog placing an AssetCollectionCell in each row;
    // the check after it only catches a row without a widget.
    auto *cell = static_cast<AssetCollectionCell *>(list(dialog)->itemWidget(list(dialog)->item(0)));
    QVERIFY(cell);
    QCOMPARE(cell->size(), QSize(180, 200));
    QCOMPARE(cell->findChild<QLabel *>("titleLabel")->text(), QStringLiteral("Circle"));
    const QPixmap thumbnail = cell->findChild<QLabel *>("iconLabel")->pixmap();
    // Measured in device-independent pixels, because on a screen with a ratio of 2 the same
    // thumbnail has 256 by 256 real ones.
    QCOMPARE(thumbnail.deviceIndependentSize().toSize(), QSize(128, 128));
    // Something is drawn: the outline in the program's blue.
    const QImage image = thumbnail.toImage();
    // Looks along the middle row for a pixel that is not fully transparent; a circle's outline has
    // to cross that row. The colour itself is not compared.
    bool drawn = false;
    for (int x = 0; x < image.width() && !drawn; ++x)
        drawn = qAlpha(image.pixel(x, image.height() / 2)) > 0;
    QVERIFY(drawn);

    // Import was disabled above; choosing a row is what enables it.
    clickRow(dialog, 3);
    QVERIFY(button(dialog, "importButton")->isEnabled());
}

void tst_AssetCatalogue::groupButtonsSwitchTheList()
{
    AssetCollectionDialog dialog;
    dialog.show();
    // The three groups share one list widget, so a click on a group button replaces its rows.
    QTest::mouseClick(button(dialog, "productButton"), Qt::LeftButton);
    QCOMPARE(list(dialog)->count(), 15);
    QVERIFY(button(dialog, "productButton")->isChecked());
    QVERIFY(!button(dialog, "shapeButton")->isChecked());
    auto *cell = static_cast<AssetCollectionCell *>(list(dialog)->itemWidget(list(dialog)->item(0)));
    QCOMPARE(cell->assetData()->title(), QStringLiteral("Ruler"));

    QTest::mouseClick(button(dialog, "engraveButton"), Qt::LeftButton);
    QCOMPARE(list(dialog)->count(), 64);
    QVERIFY(button(dialog, "engraveButton")->isChecked());
    QVERIFY(!button(dialog, "productButton")->isChecked());
    // Fetched again, because the cell from before belonged to the products that the list no longer
    // shows.
    cell = static_cast<AssetCollectionCell *>(list(dialog)->itemWidget(list(dialog)->item(0)));
    QCOMPARE(cell->assetData()->fileName(), QStringLiteral("engraves_circle.svg"));
}

void tst_AssetCatalogue::clickThenImportSelectsTheEntry()
{
    AssetCollectionDialog dialog;
    dialog.show();
    // Counts the signal, so that accepting twice for one click would be noticed.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    clickRow(dialog, 7);
    QTest::mouseClick(button(dialog, "importButton"), Qt::LeftButton);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.selectedAssetData());
    QCOMPARE(dialog.selectedAssetData()->title(), QStringLiteral("Star"));
}

void tst_AssetCatalogue::doubleClickImports()
{
    AssetCollectionDialog dialog;
    dialog.show();
    QTest::mouseClick(button(dialog, "productButton"), Qt::LeftButton);
    // No click on Import here: the double click alone has to accept the dialog and set the
    // selected entry.
    clickRow(dialog, 10, true);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedAssetData()->fileName(), QStringLiteral("cube.svg"));
}

void tst_AssetCatalogue::importWithoutCurrentCellStaysOpen()
{
    AssetCollectionDialog dialog;
    dialog.show();
    // Import has to be enabled by a row first, or the case of an enabled button without a current
    // row could not arise.
    clickRow(dialog, 2);
    QVERIFY(button(dialog, "importButton")->isEnabled());
    // Switching groups drops the current row; Import then only disables itself.
    QTest::mouseClick(button(dialog, "engraveButton"), Qt::LeftButton);
    QVERIFY(button(dialog, "importButton")->isEnabled());
    QTest::mouseClick(button(dialog, "importButton"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(!button(dialog, "importButton")->isEnabled());
    // The earlier click on row 2 must not count as a choice; only an import sets the selected
    // entry.
    QVERIFY(!dialog.selectedAssetData());
}

void tst_AssetCatalogue::closeRejectsButKeepsTheLastChoice()
{
    AssetCollectionDialog dialog;
    dialog.show();
    clickRow(dialog, 0, true);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    AssetData *chosen = dialog.selectedAssetData();
    QVERIFY(chosen);

    // The same dialog is shown a second time, which is what lets an earlier choice exist when it
    // is closed.
    dialog.show();
    QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Compares pointers, so the entry itself has to live on between two showings. A caller must
    // therefore look at the result, not just at whether an entry is set.
    QCOMPARE(dialog.selectedAssetData(), chosen);
}

void tst_AssetCatalogue::getMoreOpensTheCatalogPage()
{
    UrlCatcher catcher;
    // From here until it is unset, every https address opened through QDesktopServices goes to the
    // catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "openUrl");
    AssetCollectionDialog dialog;
    dialog.show();
    QTest::mouseClick(button(dialog, "webLinkButton"), Qt::LeftButton);
    // Removed before the checks, since a failed one returns at once and would leave the handler in
    // place for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Comparing whole lists also makes sure that the page is opened once and nothing else with it.
    QCOMPARE(catcher.urls, QList<QUrl>{UrlAddresses::webAssetCatalogUrl()});
    QCOMPARE(catcher.urls.first().scheme(), QStringLiteral("https"));
    QCOMPARE(catcher.urls.first().path(), QStringLiteral("/data-catalog-jp/"));
    // Going to the web page closes the dialog as a rejection, so the caller imports nothing.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.selectedAssetData());
}

void tst_AssetCatalogue::wideProductGetsAWideThumbnail()
{
    AssetCollectionDialog dialog;
    // The dialog is not shown in this test; the list is filled and the thumbnails are made all the
    // same.
    QTest::mouseClick(button(dialog, "productButton"), Qt::LeftButton);
    // The ruler is much wider than tall, the bookmark much taller than wide.
    auto size = [&](int row) {
        auto *cell = static_cast<AssetCollectionCell *>(
                list(dialog)->itemWidget(list(dialog)->item(row)));
        return cell->findChild<QLabel *>("iconLabel")->pixmap().deviceIndependentSize().toSize();
    };
    // The longer side takes the full 128 and the other falls short of it, so the drawing is
    // neither stretched to a square nor cut. Rows 0 and 4 are the ruler and the bookmark.
    QCOMPARE(size(0).width(), 128);
    QVERIFY(size(0).height() < 128);
    QCOMPARE(size(4).height(), 128);
    QVERIFY(size(4).width() < 128);
}

// The dialog and its pixmaps need a full GUI application, unlike tests that get by with a core
// one.
QTEST_MAIN(tst_AssetCatalogue)
#include "tst_assetcatalogue.moc"
