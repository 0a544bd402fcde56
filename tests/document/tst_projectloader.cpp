/*
 * Tests the reading of project files: XML put together from symbol and placement fragments goes
 * into a temporary directory, ProjectLoader::load reads it, and the report, the questions asked
 * and the resulting document are checked. Some tests skip the file and hand one element to
 * Symbol::fromElement. Where two ways of reading must agree, the describe functions turn both
 * results into text and the strings are compared. Expected log messages are announced before the
 * call that causes them, because QTest fails a test whose announced message does not arrive.
 */
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/imagedataloader.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>
#include <svg/rasterpicture.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <hostilepictures.h>
#include <projecttext_p.h>

#include <algorithm>
#include <cmath>
#include <memory>

using Questions = QList<ProjectLoader::Question>;
// Lets a QTest column and QFETCH carry the list of questions, as the table of versions() does.
Q_DECLARE_METATYPE(Questions)

namespace {

// The family is written out again inside TextSymbol. The two must stay the same, because
// textBounds() measures with this one and the loader lays out with the one in the XML.
const QString PinnedFamily = QStringLiteral("DejaVu Sans");
// Compared word for word with what the asker receives, and expected once per affected placement
// with a line break between, so a change of the loader's wording has to be made here too.
const QString MigrationWarning = QStringLiteral(
        "This project contains text items. Because the text size may change, we recommend "
        "saving the project in Halvanest Creator ver1.6.2 before loading it.");

// The id S, the name "line" and the power 40 are relied on elsewhere: placements refer to #S,
// placements() checks the name and the power, and some rows of splitPassesAgree_data() find the
// name by text replacement.
const QString StrokeSymbol = QStringLiteral(
        R"x(<symbol id="S" name="line" laserPower="40" imagedata-type="vectorStroke">)x"
        R"x(<g><path stroke="#000000" fill="none" d="M0,0L10,0"/></g></symbol>)x");
// The name says "ignored" because a text item takes its name from its own text, which
// textArtwork() checks. Font, size 20, line height 1.2 and the text "Hi" must match textBounds(),
// or the heights the migration tests write would not belong to this item.
const QString TextSymbol = QStringLiteral(
        R"x(<symbol id="T" name="ignored" imagedata-type="text"><g>)x"
        R"x(<text font-family="DejaVu Sans" font-size="20" fill="#323232" line-height="1.2">)x"
        R"x(<tspan x="0" y="0">Hi</tspan></text></g></symbol>)x");

// A project file around the given items and placements; a null version leaves the attribute
// out.
QString projectXml(const QString &version, const QString &defs, const QString &placements)
{
    // Null and empty lead to different files: a null version gives no attribute, which the loader
    // treats as the first version, while an empty one writes version="" and counts as no version
    // at all. The table of versions() has a row for each.
    const QString versionAttribute
            = version.isNull() ? QString() : QStringLiteral(" version=\"%1\"").arg(version);
    // The name "inside" differs from the file names used, so a test can tell that a document is
    // named after its file. Tests that add a document type insert it after the first line break,
    // which therefore has to stay right behind the XML declaration. The three-argument arg()
    // replaces its places in one pass, so a "%1" inside defs or placements would be left as it is.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<project name=\"inside\" created=\"2020/01/02 03:04:05\"%1>\n"
                          " <machine type=\"x\" laser=\"y\"/>\n"
                          " <svg version=\"1.2\">\n  <defs>%2</defs>\n  %3\n </svg>\n"
                          "</project>\n")
            .arg(versionAttribute, defs, placements);
}

// The pixel layout the text symbol above gets, for the migration's expected scale.
QRectF textBounds()
{
    // Repeats by hand the layout that TextSymbol describes. A change to either one without the
    // other would shift the ratio between the written rect:height and the real height, and the
    // scale expected in textMigration() would be wrong.
    TextLayout layout;
    layout.font = QFont(PinnedFamily);
    layout.font.setPixelSize(20);
    layout.lineHeight = 1.2;
    return TextImageData(u"Hi"_qs, layout, ProcessType::Fill).boundingRect();
}

// A BMP header that claims 60000 x 60000 pixels of 8 bits, with no pixels behind it.
QString hugeBmpDataUrl()
{
    // The header is complete and consistent, so a reader gets as far as the picture's dimensions.
    // At one byte a pixel, 60000 x 60000 asks for 3,600,000,000 bytes, while the data here is 14 +
    // 40 + 1024 = 1078 bytes long.
    QByteArray bytes;
    // BMP fields are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine: 60000 is 0xEA60 and is written as 60 EA 00 00.
    const auto put32 = [&bytes](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&bytes](quint16 v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    bytes.append("BM");
    // The product 3,600,000,000 still fits an unsigned 32-bit number; the remainder keeps the sum
    // below the signed limit as well. It comes to 1,452,516,353, and with the 1078 bytes of
    // headers and palette the size field holds 1,452,517,431.
    put32(14 + 40 + 1024 + 60000u * 60000u % 0x7fffffff);
    put32(0);
    put32(14 + 40 + 1024);
    put32(40);
    put32(60000);
    put32(60000);
    put16(1);
    put16(8);
    put32(0);
    put32(0);
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    // The palette has to be there in full: 256 entries of four bytes, as many as the header
    // announces. The pixel data would begin right behind it.
    bytes.append(QByteArray(1024, '\0'));
    return u"data:image/bmp;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

// Parses without namespace processing, so the fragments may use xlink: and rect: without declaring
// them. A parse error is not reported: the result is then a null element, and a typing mistake in
// a fragment looks like an item that could not be read.
QDomElement element(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document.documentElement();
}

// Owns the loaded document, which makes a Load movable but not copyable. The lists asked and texts
// grow together in the asker, so the same index in both belongs to one question.
struct Load
{
    std::unique_ptr<Project> project;
    ProjectLoader::Report report;
    Questions asked;
    QStringList texts;
};

// The directory is deleted with the fixture, so a path it gave out is good for as long as the
// fixture lives. A Load does not depend on it and may outlast it. Tests that need two files of the
// same name use two fixtures.
class Fixture
{
public:
    // The text is stored as UTF-8, which suits files that declare utf-8 or nothing. Tests of other
    // encodings or of exact bytes write their file themselves. The local QFile is closed on
    // return, so the content is on disk before the caller loads it; a file of the same name is
    // replaced.
    QString write(const QString &fileName, const QString &content)
    {
        const QString path = m_dir.filePath(fileName);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content.toUtf8());
        return path;
    }

    // Loads path, answering every question with answer.
    static Load load(const QString &path, bool answer = true)
    {
        Load result;
        // The asker holds a reference to result, so it may be called only while the load below
        // runs. It records the question before it answers, which lets a test see what was asked
        // even where the answer was no.
        const ProjectLoader::Asker asker
                = [&result, answer](ProjectLoader::Question question, const QString &text) {
                      result.asked.append(question);
                      result.texts.append(text);
                      return answer;
                  };
        // The loader hands over a document the caller has to delete, and the unique_ptr takes it
        // here. The tests expect a document after failures too, an empty one, so they can look
        // into it without a null check.
        result.project.reset(ProjectLoader::load(path, asker, &result.report));
        return result;
    }

    // Needed where a path shows up in compared text, such as a report's error string:
    // describeProject() replaces this directory by DIR.
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Everything of an item's artwork that reading can change, as text to compare.
QString describeArtwork(const Symbol *symbol)
{
    // A failed reading is given a word of its own, so it can be stored and compared like a result.
    // artworkReadFromItsText() uses it at the end: what is left over from the DOM reading has to
    // be "none".
    if (!symbol)
        return u"none"_qs;
    const ImageData *artwork = symbol->imageData();
    QString text = QString::number(artwork->type()) + u' ' + symbol->name();
    if (const auto *vector = qobject_cast<const VectorImageData *>(artwork)) {
        text += u' ' + vector->color().name();
        for (const QPainterPath &path : vector->painterPaths()) {
            text += u"\n" + QString::number(path.fillRule());
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                // Seventeen significant digits bring back a double exactly, so two paths with the
                // same text have the same coordinates to the last bit. For M0,0L10,0 the part
                // after the fill rule reads " 0:0,0 1:10,0", with 0 for a move and 1 for a line.
                text += QStringLiteral(" %1:%2,%3")
                                .arg(e.type)
                                .arg(e.x, 0, 'g', 17)
                                .arg(e.y, 0, 'g', 17);
            }
        }
    } else if (const auto *raster = qobject_cast<const RasterImageData *>(artwork)) {
        // Equal pixels may be stored in different formats. After the conversion they have the same
        // bytes, and with four bytes a pixel a row has no padding whose content could differ. The
        // hash keeps the text short; two sizes with the same bytes are told apart by the width and
        // height in front.
        const QImage image = raster->image().convertToFormat(QImage::Format_ARGB32);
        text += QStringLiteral(" %1x%2 ").arg(image.width()).arg(image.height())
                + QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(image.constBits(),
                                                                              image.sizeInBytes()),
                                                               QCryptographicHash::Sha1)
                                              .toHex());
    }
    return text;
}

// The items of a project file read one by one from a DOM of the whole file, by id.
QHash<QString, QString> itemsReadFromDom(const QByteArray &file)
{
    // The bytes are passed undecoded, so the XML reader applies the declared encoding or the byte
    // order mark itself. That matters for the Latin-1 rows.
    QDomDocument document;
    document.setContent(file);
    const QDomNodeList nodes = document.elementsByTagName(u"symbol"_qs);
    // A QDomNodeList is live and looks at the document again when it is used, so the elements are
    // copied into a plain list before the items are read.
    QList<QDomElement> elements;
    for (int i = 0; i < nodes.size(); ++i)
        elements.append(nodes.at(i).toElement());
    QHash<QString, QString> items;
    // An item that cannot be read stays in the table as "none" rather than being dropped. Of two
    // items with the same id the later one replaces the earlier.
    for (const QDomElement &element : std::as_const(elements))
        items.insert(element.attribute(u"id"_qs),
                     describeArtwork(Symbol::fromElement(element).data()));
    return items;
}

// Everything of a loaded document the reading gives, as text to compare: items with their
// settings and artwork, the placement tree with its transforms, and the document's own fields.
void describeNode(const GraphicNode *node, int level, QString &text)
{
    // For a leaf the transform is the one that counts in the scene, so anything a parent group
    // contributed would show in the six numbers. For a group only the angle is written; its
    // children stand on the following lines, indented one blank further, which makes a difference
    // in nesting visible.
    const QTransform t = node->sceneTransform();
    text += QString(level, u' ');
    if (node->isGroup()) {
        const auto *group = static_cast<const GraphicGroup *>(node);
        text += QStringLiteral("g %1\n").arg(node->rotatedAngle(), 0, 'g', 17);
        for (const GraphicNodePtr &child : group->children())
            describeNode(child.data(), level + 1, text);
        return;
    }
    // The cast relies on isGroup() having been false. A leaf is told by the id of its item, so a
    // placement bound to the wrong item shows up even where its transform is right.
    const auto *leaf = static_cast<const GraphicData *>(node);
    text += QStringLiteral("use %1 %2 [%3 %4 %5 %6 %7 %8]\n")
                    .arg(leaf->symbol()->id())
                    .arg(node->rotatedAngle(), 0, 'g', 17)
                    .arg(t.m11(), 0, 'g', 17)
                    .arg(t.m12(), 0, 'g', 17)
                    .arg(t.m21(), 0, 'g', 17)
                    .arg(t.m22(), 0, 'g', 17)
                    .arg(t.dx(), 0, 'g', 17)
                    .arg(t.dy(), 0, 'g', 17);
}

// The load must hold a document, because the project pointer is used unchecked. The status and
// questions come first, then the document's own fields, the items and the placement tree, so that
// two loads which differ early also differ early in the text.
QString describeProject(const Load &load, const QString &dir)
{
    QString text = QStringLiteral("status %1: %2\n")
                           .arg(int(load.report.status))
                           .arg(QString(load.report.errorString).replace(dir, u"DIR"_qs));
    // The two lists run in step, so the number of the question and the text shown with it end up
    // on one line.
    for (qsizetype i = 0; i < load.asked.size(); ++i)
        text += QStringLiteral("asked %1: %2\n").arg(int(load.asked.at(i))).arg(load.texts.at(i));
    const Project *project = load.project.get();
    // A file without a creation time leaves the document's own, the time it was made.
    const QDateTime created = project->createdTime();
    // Two loads made one after the other would otherwise differ in this field by the time between
    // them. Ten minutes either way count as now; a date from a file, such as 2021/03/04, lies far
    // outside and is compared to the millisecond.
    const bool madeNow = std::abs(created.secsTo(QDateTime::currentDateTime())) < 600;
    text += QStringLiteral("%1 %2 %3\n")
                    .arg(project->name(), QString(project->path()).replace(dir, u"DIR"_qs),
                         madeNow ? u"now"_qs : created.toString(Qt::ISODateWithMs));
    for (const SymbolPtr &symbol : project->symbols()) {
        const LaserParameter *settings = symbol->laserParameter();
        text += QStringLiteral("item %1 #%2 %3 %4 %5 %6 %7 %8 %9 ")
                        .arg(symbol->id())
                        .arg(symbol->processOrder())
                        .arg(settings->power())
                        .arg(settings->speed())
                        .arg(settings->times())
                        .arg(settings->dpi())
                        .arg(settings->hatch().toString())
                        .arg(settings->blow().toString())
                        .arg(int(settings->enable()));
        // The pitch is written a second time with all its digits, so that the comparison does not
        // rest on how the hatch's text form writes it. A y-pitch of 0.25 read slightly off would
        // be seen here.
        text += QStringLiteral("%1\n").arg(settings->hatch().pitch(), 0, 'g', 17);
        text += describeArtwork(symbol.data()) + u'\n';
        // describeArtwork() gives only type and name for text, so the content and the layout are
        // added here: text, family, pixel size, line height, alignment and process type.
        if (const auto *artwork = qobject_cast<const TextImageData *>(symbol->imageData())) {
            const TextLayout layout = artwork->textLayout();
            text += QStringLiteral("text %1|%2 %3 %4 %5 %6\n")
                            .arg(artwork->text(), layout.font.family())
                            .arg(layout.font.pixelSize())
                            .arg(layout.lineHeight, 0, 'g', 17)
                            .arg(int(layout.alignment))
                            .arg(int(artwork->processType()));
        }
    }
    describeNode(project->rootGroup(), 0, text);
    return text;
}

// Everything a split of the file gives the loader, positions as byte offsets into the file, so
// that two splits compare field by field.
QString describeSplit(const ProjectText &text, const QByteArray &file)
{
    // A null view and an empty one are different answers: null says that the part was not taken
    // from the text, while an empty part at offset 120 reads "120+0".
    const auto span = [&](QByteArrayView view) {
        if (view.isNull())
            return u"null"_qs;
        return QStringLiteral("%1+%2").arg(view.data() - file.constData()).arg(view.size());
    };
    // The xml is compared with the file first, so an unchanged document costs one word, and a
    // reduced one is written out in full where a difference can be read.
    QString out = QStringLiteral("tooDeep %1 xml %2\n")
                          .arg(int(text.tooDeep))
                          .arg(text.xml == file ? u"whole"_qs : QString::fromUtf8(text.xml));
    out += u"artwork"_qs;
    for (const QByteArrayView view : text.artwork)
        out += u' ' + span(view);
    out += u'\n';
    // Without an outline there are no root, items or placements to compare, and the xml and the
    // artwork views written above are the whole answer.
    if (!text.outline)
        return out + u"no outline\n"_qs;
    const ProjectOutline &outline = *text.outline;
    const auto element = [&](const ProjectOutline::Element &element) {
        QString attributes = QStringLiteral("(%1)").arg(element.attributeCount);
        for (const QStringView name : ProjectOutline::attributeNames()) {
            // Presence is asked first, so the fallback should not turn up in the output; if it
            // does, the outline contradicts itself. A value that is present but null is marked,
            // because an empty and a null string would otherwise look the same between the
            // brackets.
            if (outline.hasAttribute(element, name)) {
                const QString value = outline.attribute(element, name, u"fallback"_qs);
                attributes += QStringLiteral(" %1=[%2]%3")
                                      .arg(name, value, value.isNull() ? u"null"_qs : QString());
            }
        }
        return attributes;
    };
    out += u"root "_qs + element(outline.root) + u'\n';
    for (const ProjectOutline::Item &item : outline.items) {
        out += QStringLiteral("item %1 group-first %2 artwork %3 text %4\n")
                       .arg(element(item.element))
                       .arg(int(item.groupFirst))
                       .arg(span(item.artwork), span(item.text));
    }
    // Depth and end carry the tree of the placements, which the outline keeps as a flat list. Two
    // splits with the same elements but different nesting differ in these numbers.
    for (const ProjectOutline::Placement &placement : outline.placements) {
        out += QStringLiteral("placement %1 tag %2 depth %3 end %4\n")
                       .arg(element(placement.element))
                       .arg(int(placement.tag))
                       .arg(placement.depth)
                       .arg(placement.end);
    }
    return out;
}

QString pngDataUrl()
{
    // The half-transparent colour lets a loss of the alpha channel show. The one white pixel sits
    // at column 1 of the lower row, so a picture read upside down gets another hash. PNG keeps
    // pixels exactly, so the hash may be compared at all.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 200));
    picture.setPixelColor(1, 1, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}
} // namespace

// QTest calls a slot named x_data() first and then x() once for each row of its table. The columns
// are fetched by name, so the strings in QFETCH and addColumn have to agree. A slot without a
// table runs once.
class tst_ProjectLoader : public QObject
{
    Q_OBJECT

private slots:
    void versions_data();
    void versions();
    void newerVersionDeclined();
    void fileFailures_data();
    void fileFailures();
    void textMigration_data();
    void textMigration();
    void warningsShownOncePerPlacement();
    void warningsDeclinedClearsDocument();
    void laserAttributes_data();
    void laserAttributes();
    void unreadableArtwork_data();
    void unreadableArtwork();
    void embeddedSvgPictureOpensNothing();
    void textArtwork_data();
    void textArtwork();
    void placements();
    void unreadableItemsAreSkipped();
    void deepGroupsAreBounded_data();
    void deepGroupsAreBounded();
    void lineHeightFromFile_data();
    void lineHeightFromFile();
    void textBeyondBudgetIsLeftOut_data();
    void textBeyondBudgetIsLeftOut();
    void filesOfEarlierRoadsReopenWhole_data();
    void filesOfEarlierRoadsReopenWhole();
    void savedDocumentsReopenWhole_data();
    void dashesOfALargeFileStayBounded();
    void savedDocumentsReopenWhole();
    void artworkReadFromItsText_data();
    void artworkReadFromItsText();
    void placementsReadAsDomReadsThem_data();
    void placementsReadAsDomReadsThem();
    void pictureBudgetHoldsForTheWholeFile_data();
    void pictureBudgetHoldsForTheWholeFile();
    void importLimitsHoldForTheWholeFile_data();
    void importLimitsHoldForTheWholeFile();
    void splitPassesAgree_data();
    void splitPassesAgree();
    void splitPassesAgreeOnEveryCorpusFile();
};

// Versions are compared part by part: 2.1 and 3 are newer than 2.0, and with equal leading parts
// the longer one wins, so 2.0.0 is newer and plain 2 is older. The expected name shows the outcome
// as well: where a question was asked, the document is a copy named plan_copy.
void tst_ProjectLoader::versions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<Questions>("asked");
    QTest::addColumn<QString>("name");
    const Questions none;
    const Questions newer{ProjectLoader::Question::NewerVersion};
    const Questions migrated{ProjectLoader::Question::MigrationWarnings};
    QTest::newRow("current") << u"2.0"_qs << none << u"plan"_qs;
    QTest::newRow("newer-minor") << u"2.1"_qs << newer << u"plan_copy"_qs;
    QTest::newRow("newer-major") << u"3"_qs << newer << u"plan_copy"_qs;
    QTest::newRow("newer-patch") << u"2.0.1"_qs << newer << u"plan_copy"_qs;
    QTest::newRow("more-parts-is-newer") << u"2.0.0"_qs << newer << u"plan_copy"_qs;
    QTest::newRow("fewer-parts-is-older") << u"2"_qs << none << u"plan"_qs;
    QTest::newRow("older") << u"1.5"_qs << none << u"plan"_qs;
    QTest::newRow("first-version-migrates") << u"1.0"_qs << migrated << u"plan_copy"_qs;
    // QString() is null here and drops the attribute, whereas the next row's u""_qs is empty but
    // not null and writes one. Swapping the two would test the same file twice.
    QTest::newRow("absent-counts-as-first") << QString() << migrated << u"plan_copy"_qs;
    QTest::newRow("empty-is-no-version") << u""_qs << none << u"plan"_qs;
    QTest::newRow("text-is-no-version") << u"abc"_qs << none << u"plan"_qs;
}

void tst_ProjectLoader::versions()
{
    QFETCH(QString, version);
    QFETCH(Questions, asked);
    QFETCH(QString, name);
    Fixture fixture;
    const QString path = fixture.write(
            u"plan.hvpj"_qs,
            projectXml(
                    version, StrokeSymbol + TextSymbol,
                    uR"x(<use xlink:href="#S"/><use transform="matrix(1,0,0,1,5,6)" xlink:href="#T"/>)x"_qs));
    // The text placement below has no rect:height, which the migration of a first-version file
    // reports in the log. The row with such a version must announce the line, and the other rows
    // must not, since it would then be missed.
    if (asked.contains(ProjectLoader::Question::MigrationWarnings))
        QTest::ignoreMessage(QtDebugMsg, "Cannot find rect:height attribute.");
    const Load load = Fixture::load(path);
    QVERIFY(load.report.ok());
    QCOMPARE(load.asked, asked);
    QCOMPARE(load.project->name(), name);
    // A document that was opened after a question has no path, so a plain save cannot write over
    // the original file. Rows without a question keep both the name and the path.
    QCOMPARE(load.project->path(), name == u"plan"_qs ? path : QString());
    QCOMPARE(load.project->createdTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(load.project->symbols().size(), 2);
    QCOMPARE(load.project->rootGroup()->childCount(), 2);
}

// A refusal has to give the same picture through three doors: an asker that says no, no asker at
// all, and the short Project::load() without a report. The error string stays empty because
// declining is the user's choice and not a failure.
void tst_ProjectLoader::newerVersionDeclined()
{
    Fixture fixture;
    const QString path
            = fixture.write(u"plan.hvpj"_qs,
                            projectXml(u"2.1"_qs, StrokeSymbol, uR"x(<use xlink:href="#S"/>)x"_qs));
    const Load load = Fixture::load(path, false);
    QCOMPARE(load.asked, Questions{ProjectLoader::Question::NewerVersion});
    QVERIFY(load.texts.first().startsWith(
            u"This project file was generated by a newer version"_qs));
    QCOMPARE(load.report.status, ProjectLoader::Status::Declined);
    QVERIFY(load.report.errorString.isEmpty());
    // A fresh document, not the half-loaded one.
    QCOMPARE(load.project->name(), u"untitled"_qs);
    QVERIFY(load.project->symbols().isEmpty());

    // Without an asker the default button answers: Cancel.
    ProjectLoader::Report report;
    std::unique_ptr<Project> unasked(ProjectLoader::load(path, {}, &report));
    QCOMPARE(report.status, ProjectLoader::Status::Declined);
    std::unique_ptr<Project> plain(Project::load(path));
    QVERIFY(plain->symbols().isEmpty());
}

// A null content means that no file is written, so fileName names something missing; an empty
// fileName stands for an empty path. The debugLine is null where no log line is demanded.
void tst_ProjectLoader::fileFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("debugLine");
    const QString twoSvg = u"Invalid SVG: Expected exactly one <svg> element"_qs;
    QTest::newRow("empty-path") << QString() << QString() << int(ProjectLoader::Status::EmptyPath)
                                << QString();
    QTest::newRow("missing-file") << u"missing.hvpj"_qs << QString()
                                  << int(ProjectLoader::Status::CannotOpen) << QString();
    QTest::newRow("not-xml") << u"plan.hvpj"_qs << u"<project><svg></project>"_qs
                             << int(ProjectLoader::Status::NotXml) << QString();
    QTest::newRow("no-svg") << u"plan.hvpj"_qs << u"<project version=\"2.0\"/>"_qs
                            << int(ProjectLoader::Status::InvalidDrawing) << twoSvg;
    // The drawing itself is the first svg element, and the one inside the group is the second. It
    // shows that the count covers the whole document and not just the children of the root.
    QTest::newRow("nested-second-svg")
            << u"plan.hvpj"_qs
            << projectXml(u"2.0"_qs, StrokeSymbol, uR"x(<g><svg/></g><use xlink:href="#S"/>)x"_qs)
            << int(ProjectLoader::Status::InvalidDrawing) << twoSvg;
}

void tst_ProjectLoader::fileFailures()
{
    QFETCH(QString, fileName);
    QFETCH(QString, content);
    QFETCH(int, status);
    QFETCH(QString, debugLine);
    Fixture fixture;
    QString path;
    // The missing file gets a path inside the fixture's directory, so the case does not depend on
    // what exists elsewhere on the machine.
    if (!fileName.isEmpty())
        path = content.isNull() ? fixture.dir() + u"/"_qs + fileName
                                : fixture.write(fileName, content);
    // One announcement covers one message. The file is loaded twice in this test, so the line is
    // announced again before the second load.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debugLine));

    const Load load = Fixture::load(path);
    QCOMPARE(int(load.report.status), status);
    QVERIFY(!load.report.errorString.isEmpty());
    QVERIFY(load.asked.isEmpty());
    QVERIFY(load.project);
    QVERIFY(load.project->symbols().isEmpty());
    QCOMPARE(load.project->rootGroup()->childCount(), 0);

    // Loading into a document: a file that cannot be read leaves it untouched.
    Project kept;
    kept.setName(u"kept"_qs);
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debugLine));
    // This form of load fills a document the caller owns and reports with its return value. No
    // asker is needed, because these files fail before a question comes up.
    QVERIFY(!ProjectLoader::load(&kept, path));
    // For a file that parses as XML but is no valid drawing, the test makes no statement about the
    // name. For the other failures the document must not have been touched.
    if (status != int(ProjectLoader::Status::InvalidDrawing))
        QCOMPARE(kept.name(), u"kept"_qs);
}

// The expected scale is the written rect:height divided by the height the text has now. A
// deviation up to one percent is left alone: 1.009 times the height gives 1.0, twice the height
// gives 2.0. The heights are written with 17 digits, so the ratio in the first row is not
// disturbed by rounding.
void tst_ProjectLoader::textMigration_data()
{
    const QRectF r = textBounds();
    QTest::addColumn<QString>("rectHeight");
    QTest::addColumn<double>("scale");
    QTest::newRow("same-height-unchanged") << QString::number(r.height(), 'g', 17) << 1.0;
    QTest::newRow("within-one-percent-unchanged")
            << QString::number(r.height() * 1.009, 'g', 17) << 1.0;
    QTest::newRow("twice-the-height") << QString::number(r.height() * 2, 'g', 17) << 2.0;
    QTest::newRow("not-a-number-unchanged") << u"abc"_qs << 1.0;
    QTest::newRow("zero-unchanged") << u"0"_qs << 1.0;
}

void tst_ProjectLoader::textMigration()
{
    QFETCH(QString, rectHeight);
    QFETCH(double, scale);
    Fixture fixture;
    const QString use
            = QStringLiteral(
                      R"x(<use transform="matrix(1,0,0,1,5,6)" rect:height="%1" xlink:href="#T"/>)x")
                      .arg(rectHeight);
    const QString path = fixture.write(u"plan.hvpj"_qs, projectXml(u"1.0"_qs, TextSymbol, use));
    // In these rows there is an attribute but no ratio can be formed from it, which gives a log
    // line and no question. That differs from a missing attribute, which leads to the migration
    // warning.
    if (rectHeight == u"abc"_qs || rectHeight == u"0"_qs) {
        QTest::ignoreMessage(QtDebugMsg,
                             "Text placement left unscaled: no usable rect:height ratio.");
    }
    const Load load = Fixture::load(path);
    QVERIFY(load.report.ok());
    QVERIFY(load.asked.isEmpty());

    const QRectF r = load.project->symbols().first()->imageData()->boundingRect();
    const double b = r.y() + r.height();
    // QTransform products apply the left factor first: the text's bottom edge b is moved to zero,
    // scaled there and moved back, and then the file's own translation follows. With scale 2, a
    // point 10 above the bottom goes from b - 10 to -10, -20, b - 20 and ends at b - 14.
    const QTransform expected = QTransform::fromTranslate(0, -b)
                                * QTransform::fromScale(scale, scale)
                                * QTransform::fromTranslate(0, b) * QTransform::fromTranslate(5, 6);
    const QTransform got
            = load.project->rootGroup()->childrenGraphicDatas(true).first()->sceneTransform();
    QVERIFY2(qFuzzyCompare(got, expected), qPrintable(transformToSvgString(got)));
    // The bottom-left point of the text keeps its place.
    QCOMPARE(got.map(QPointF(0, b)), QPointF(5, b + 6));
}

// One question is asked for the whole file, but its text has a line for each affected placement,
// also for one inside a group. Two placements of the same item thus give two warnings, since the
// warning belongs to the placement and not to the item.
void tst_ProjectLoader::warningsShownOncePerPlacement()
{
    Fixture fixture;
    const QString path = fixture.write(
            u"plan.hvpj"_qs,
            projectXml(
                    u"1.0"_qs, TextSymbol,
                    uR"x(<use xlink:href="#T"/><g><use transform="matrix(2,0,0,2,0,0)" xlink:href="#T"/></g>)x"_qs));
    // Announced twice, because the line is logged once for each of the two placements.
    QTest::ignoreMessage(QtDebugMsg, "Cannot find rect:height attribute.");
    QTest::ignoreMessage(QtDebugMsg, "Cannot find rect:height attribute.");
    const Load load = Fixture::load(path);
    QVERIFY(load.report.ok());
    QCOMPARE(load.asked, Questions{ProjectLoader::Question::MigrationWarnings});
    QCOMPARE(load.texts.first(), MigrationWarning + u"\n"_qs + MigrationWarning);

    const QList<GraphicDataPtr> leaves = load.project->rootGroup()->childrenGraphicDatas(true);
    const QRectF r = load.project->symbols().first()->imageData()->boundingRect();
    const double b = r.y() + r.height();
    // The factor the test expects for a placement that does not say how high its text was. The
    // scaling is again about the bottom edge b, as for a known ratio.
    const double c = 4.0 / 3.0;
    // Traced for the first placement: (10, b - 3) is moved to (10, -3), scaled to (10c, -3c) and
    // moved back to (10c, b - 3c), which is (13.33, b - 4). A scaling about the origin would give
    // another y.
    const QPointF mapped = leaves.at(0)->sceneTransform().map(QPointF(10, b - 3));
    QVERIFY(qFuzzyCompare(mapped.x(), 10 * c));
    QVERIFY(qFuzzyCompare(mapped.y(), b - 3 * c));
    // The second placement already doubles its item, and the migration multiplies that instead of
    // replacing it: 2 x 4/3 is 2.67.
    QVERIFY(qFuzzyCompare(leaves.at(1)->sceneTransform().m11(), 2 * c));
}

// Here the question comes after items and placements have been read, so declining has to empty the
// document again. The version is absent, which counts as the first one and brings the migration
// about.
void tst_ProjectLoader::warningsDeclinedClearsDocument()
{
    Fixture fixture;
    const QString path = fixture.write(
            u"plan.hvpj"_qs, projectXml(QString(), TextSymbol, uR"x(<use xlink:href="#T"/>)x"_qs));
    QTest::ignoreMessage(QtDebugMsg, "Cannot find rect:height attribute.");
    Project project;
    const ProjectLoader::Asker no = [](ProjectLoader::Question, const QString &) {
        return false;
    };
    ProjectLoader::Report report;
    QVERIFY(!ProjectLoader::load(&project, path, no, &report));
    QCOMPARE(report.status, ProjectLoader::Status::Declined);
    QVERIFY(project.symbols().isEmpty());
    QCOMPARE(project.rootGroup()->childCount(), 0);
}

// The values are given in the order speed, power, times, dpi, hatch, blow, enable, which is not
// the order in which the attributes are written. An attribute that is missing takes its default
// and is then brought into range, which is why a speed of 50 stands in rows that give none.
void tst_ProjectLoader::laserAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<LaserParameterValue>("expected");
    const Hatch defaultHatch(Hatch::Horizontal, 0.5);
    QTest::newRow("none-take-defaults-then-clamps")
            << QString() << LaserParameterValue(50, 0, 0, 72, defaultHatch, Blow::High, true);
    QTest::newRow("all-written")
            << uR"x(laserPower="45" headSpeed="1200" times="3" rasterDpi="300" hatch="grid(0.26)" blower="Low" enable="1")x"_qs
            << LaserParameterValue(1200, 45, 3, 300, Hatch(Hatch::Grid, 0.26), Blow::Low, true);
    // The y-pitch replaces the number in the hatch and leaves its pattern: vertical(0.30) with 0.8
    // becomes vertical at 0.8. Whatever the y-pitch says ends between 0.05 and 3.0; a word counts
    // as too small and infinity as too large.
    QTest::newRow("y-pitch-replaces-pitch")
            << uR"x(hatch="vertical(0.30)" y-pitch="0.8")x"_qs
            << LaserParameterValue(50, 0, 0, 72, Hatch(Hatch::Vertical, 0.8), Blow::High, true);
    QTest::newRow("y-pitch-not-a-number-clamped")
            << uR"x(y-pitch="wide")x"_qs
            << LaserParameterValue(50, 0, 0, 72, Hatch(Hatch::Horizontal, 0.05), Blow::High, true);
    // The number reader takes "nan", which no clamp would catch: the item would lose its fill.
    QTest::newRow("y-pitch-nan-clamped")
            << uR"x(hatch="grid(0.3)" y-pitch="nan")x"_qs
            << LaserParameterValue(50, 0, 0, 72, Hatch(Hatch::Grid, 0.05), Blow::High, true);
    QTest::newRow("y-pitch-infinite-clamped")
            << uR"x(y-pitch="inf")x"_qs
            << LaserParameterValue(50, 0, 0, 72, Hatch(Hatch::Horizontal, 3.0), Blow::High, true);
    // A hatch that gives no usable pattern or pitch falls back to the default as a whole,
    // horizontal at 0.5. It is not clamped to 0.05 as a bad y-pitch would be.
    QTest::newRow("hatch-nan-takes-fallback")
            << uR"x(hatch="nan")x"_qs
            << LaserParameterValue(50, 0, 0, 72, Hatch(Hatch::Horizontal, 0.5), Blow::High, true);
    QTest::newRow("enable-zero") << uR"x(enable="0")x"_qs
                                 << LaserParameterValue(50, 0, 0, 72, defaultHatch, Blow::High,
                                                        false);
    // The attribute is read as an integer. "true" is none and counts as 0, so the item is switched
    // off, although an item without the attribute is switched on.
    QTest::newRow("enable-true-is-no-int")
            << uR"x(enable="true")x"_qs
            << LaserParameterValue(50, 0, 0, 72, defaultHatch, Blow::High, false);
    QTest::newRow("fractional-power-is-zero")
            << uR"x(laserPower="30.5")x"_qs
            << LaserParameterValue(50, 0, 0, 72, defaultHatch, Blow::High, true);
    // A number too large for an int reads as 0 and is then raised to the lowest speed, 50. The row
    // below shows the contrast: 99999 fits an int and is lowered to the highest speed.
    QTest::newRow("beyond-int-range-is-zero")
            << uR"x(headSpeed="99999999999")x"_qs
            << LaserParameterValue(50, 0, 0, 72, defaultHatch, Blow::High, true);
    // The limits can be read off the expected values: 150 becomes a power of 100, -4 becomes 0
    // times and 5000 becomes 600 dpi.
    QTest::newRow("out-of-range-clamped")
            << uR"x(laserPower="150" headSpeed="99999" times="-4" rasterDpi="5000")x"_qs
            << LaserParameterValue(LaserParameter::MaxSpeed, 100, 0, 600, defaultHatch, Blow::High,
                                   true);
}

// The settings are compared one by one, so a failure names the one that is wrong. The artwork is a
// small triangle that does not matter here, but it has to be readable, because an item without
// artwork is not made at all.
void tst_ProjectLoader::laserAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(LaserParameterValue, expected);
    const SymbolPtr symbol = Symbol::fromElement(
            element(QStringLiteral(R"x(<symbol id="x" name="n" imagedata-type="vectorFill" %1>)x"
                                   R"x(<g><path fill="#ff0000" d="M0,0L1,0L1,1Z"/></g></symbol>)x")
                            .arg(attributes)));
    QVERIFY(symbol);
    QCOMPARE(symbol->id(), u"x"_qs);
    QCOMPARE(symbol->name(), u"n"_qs);
    const LaserParameterValue value = symbol->laserParameter()->value();
    QCOMPARE(value.speed, expected.speed);
    QCOMPARE(value.power, expected.power);
    QCOMPARE(value.times, expected.times);
    QCOMPARE(value.dpi, expected.dpi);
    QCOMPARE(value.hatch.pattern(), expected.hatch.pattern());
    QCOMPARE(value.hatch.pitch(), expected.hatch.pitch());
    QCOMPARE(value.blow, expected.blow);
    QCOMPARE(value.enable, expected.enable);
}

// In each row something about the artwork is wrong or missing, and the whole item has to be
// refused rather than made with empty artwork. The first child of the item must be a g element,
// the type must be one the reader knows, and the content must fit the type.
void tst_ProjectLoader::unreadableArtwork_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("no-g-first")
            << uR"x(<symbol imagedata-type="vectorFill"><path fill="#000" d="M0,0L1,1"/></symbol>)x"_qs;
    QTest::newRow("unknown-type")
            << uR"x(<symbol imagedata-type="bitmap"><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"_qs;
    QTest::newRow("missing-type")
            << uR"x(<symbol><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"_qs;
    // A vector item has to yield at least one path. The row below does the same with a text that
    // is a single blank and so has no outline.
    QTest::newRow("vector-without-paths")
            << uR"x(<symbol imagedata-type="vectorStroke"><g/></symbol>)x"_qs;
    QTest::newRow("vector-blank-text-only")
            << uR"x(<symbol imagedata-type="vectorFill"><g><text fill="#000"> </text></g></symbol>)x"_qs;
    QTest::newRow("raster-broken-data-url")
            << uR"x(<symbol imagedata-type="raster"><g><image xlink:href="data:image/bmp;base64,QUJD"/></g></symbol>)x"_qs;
    QTest::newRow("raster-without-comma")
            << uR"x(<symbol imagedata-type="raster"><g><image xlink:href="data:image/bmp;base64"/></g></symbol>)x"_qs;
    // The width written in the XML is as far out of range as the size in the picture's own header.
    // The refusal has to come from what the picture claims, before memory for its pixels is taken.
    QTest::newRow("raster-huge-picture")
            << QStringLiteral(
                       R"x(<symbol imagedata-type="raster"><g><image width="1e12" xlink:href="%1"/></g></symbol>)x")
                       .arg(hugeBmpDataUrl());
    // A reference must be a data URL; a path on the disk is not followed. The named file exists on
    // common Unix systems, so the refusal does not merely come from a missing file.
    QTest::newRow("raster-file-reference")
            << uR"x(<symbol imagedata-type="raster"><g><image xlink:href="/etc/passwd"/></g></symbol>)x"_qs;
    QTest::newRow("text-without-text-element")
            << uR"x(<symbol imagedata-type="text"><g><tspan>A</tspan></g></symbol>)x"_qs;
}

void tst_ProjectLoader::unreadableArtwork()
{
    QFETCH(QString, xml);
    // Two rows are picked out by a piece of their content. They reach the picture decoder, and its
    // warning has to appear.
    if (xml.contains(u"QUJD"_qs) || xml.contains(u"1e12"_qs))
        QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    QVERIFY(!Symbol::fromElement(element(xml)));
}

// A project's picture that is an SVG document is never rendered: that would read the local
// files it names into the document's pixels.
void tst_ProjectLoader::embeddedSvgPictureOpensNothing()
{
    // The watch counts accesses to the named file. Its validity is checked first, because a watch
    // that does not work would report zero accesses whatever the reader did.
    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());

    const QString url
            = u"data:image/svg+xml;base64,"_qs
              + QString::fromLatin1(HostilePictures::svgNamingFile(secret.path).toBase64());
    QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    QVERIFY(!Symbol::fromElement(element(
            uR"x(<symbol imagedata-type="raster"><g><image width="4" height="4" xlink:href="%1"/></g></symbol>)x"_qs
                    .arg(url))));
    // Refusing the item is not enough, since the file might have been opened before the refusal.
    // The count has to be zero as well.
    QCOMPARE(secret.watch.takeEvents(), 0);
}

// A row gives the text element and what becomes of it. The process type follows from which of fill
// and stroke are present: fill alone or neither gives Fill, stroke alone gives Stroke, both give
// FillAndStroke.
void tst_ProjectLoader::textArtwork_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("processType");
    QTest::addColumn<int>("pixelSize");
    const int left = Qt::AlignLeft;
    const int fill = int(ProcessType::Fill);
    // A default font may be sized in points, and QFont then reports -1 as its pixel size. The rows
    // that expect the default carry that -1 along, and textArtwork() skips the size check for it.
    const int defaultSize = QFont().pixelSize() > 0 ? QFont().pixelSize() : -1;
    QTest::newRow("tspans-joined")
            << uR"x(<text font-size="30" text-align="center" fill="#1"><tspan>A</tspan><tspan>B</tspan></text>)x"_qs
            << u"A\nB"_qs << int(Qt::AlignCenter) << fill << 30;
    // Without the mark, a line break is put in only once there is text before it. An empty first
    // tspan therefore leaves nothing, while an empty last one still gives a break: the same three
    // tspans give "B\n" unmarked and "\nB\n" with data-empty-lines="1".
    QTest::newRow("leading-empty-tspan-lost")
            << uR"x(<text font-size="30" stroke="#1"><tspan></tspan><tspan>B</tspan></text>)x"_qs
            << u"B"_qs << left << int(ProcessType::Stroke) << 30;
    QTest::newRow("marked-empty-tspans-are-lines")
            << uR"x(<text font-size="30" data-empty-lines="1"><tspan></tspan><tspan>B</tspan><tspan/></text>)x"_qs
            << u"\nB\n"_qs << left << fill << 30;
    QTest::newRow("marked-0-is-the-older-form")
            << uR"x(<text font-size="30" data-empty-lines="0"><tspan></tspan><tspan>B</tspan><tspan/></text>)x"_qs
            << u"B\n"_qs << left << fill << 30;
    QTest::newRow("no-tspan-crlf")
            << u"<text font-size=\"30\" fill=\"#1\" stroke=\"#2\">A\r\nB</text>"_qs << u"A\nB"_qs
            << left << int(ProcessType::FillAndStroke) << 30;
    QTest::newRow("unknown-alignment-is-left")
            << uR"x(<text font-size="30" text-align=" Unknown "><tspan>A</tspan></text>)x"_qs
            << u"A"_qs << left << fill << 30;
    QTest::newRow("right-trimmed")
            << uR"x(<text font-size="30" text-align=" RIGHT "><tspan>A</tspan></text>)x"_qs
            << u"A"_qs << int(Qt::AlignRight) << fill << 30;
    // The size fits an int but is beyond what the reader accepts, so it is dropped and logged. The
    // text itself is kept.
    QTest::newRow("huge-font-size-not-applied")
            << uR"x(<text font-size="2000000000"><tspan>A</tspan></text>)x"_qs << u"A"_qs << left
            << fill << defaultSize;
    QTest::newRow("bad-font-size-not-applied")
            << uR"x(<text font-size="big"><tspan>A</tspan></text>)x"_qs << u"A"_qs << left << fill
            << defaultSize;
}

void tst_ProjectLoader::textArtwork()
{
    QFETCH(QString, xml);
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, processType);
    QFETCH(int, pixelSize);
    if (xml.contains(u"2000000000"_qs))
        QTest::ignoreMessage(QtDebugMsg,
                             "Text font size out of range, default size used: 2000000000");
    // The item carries a name in the file, and the check below expects the text on a single line
    // instead. A text item is thus named after its content even where the file says something
    // else.
    const SymbolPtr symbol = Symbol::fromElement(
            element(uR"x(<symbol name="ignored" imagedata-type="text"><g>)x"_qs + xml
                    + u"</g></symbol>"_qs));
    QVERIFY(symbol);
    const auto *artwork = qobject_cast<TextImageData *>(symbol->imageData());
    QVERIFY(artwork);
    QCOMPARE(artwork->text(), text);
    QCOMPARE(symbol->name(), artwork->singleLineText());
    QCOMPARE(int(artwork->textLayout().alignment), alignment);
    QCOMPARE(int(artwork->processType()), processType);
    if (pixelSize > 0)
        QCOMPARE(artwork->textLayout().font.pixelSize(), pixelSize);
}

// Several odd placements in one drawing: a reference without #, an angle that is no number, an
// empty group, an element that is no placement and a transform without its closing bracket. Of
// these only the rect is passed over, so four nodes remain at the top.
void tst_ProjectLoader::placements()
{
    Fixture fixture;
    const QString path = fixture.write(
            u"plan.hvpj"_qs,
            projectXml(
                    u"2.0"_qs, StrokeSymbol,
                    uR"x(<use xlink:href="S" rotatedAngle="30"/>)x"
                    uR"x(<g transform="translate(100,100)" rotatedAngle="oops"><use transform="translate(1,2)" xlink:href="#S"/></g>)x"
                    uR"x(<g/><rect width="5" height="5"/><use xlink:href="#S" transform="matrix(1,0,0,1"/>)x"_qs));
    const Load load = Fixture::load(path);
    QVERIFY(load.report.ok());
    const QList<GraphicNodePtr> top = load.project->rootGroup()->children();
    QCOMPARE(top.size(), 4);
    QVERIFY(!top.at(0)->isGroup());
    QCOMPARE(top.at(0)->rotatedAngle(), 30.0);
    // A group's transform is not read; its children keep theirs.
    QVERIFY(top.at(1)->isGroup());
    QVERIFY(top.at(1)->sceneTransform().isIdentity());
    QCOMPARE(top.at(1)->rotatedAngle(), 0.0);
    // The child stays at (1, 2) and does not move to (101, 102), which is where it would be if the
    // group's translation counted.
    QCOMPARE(top.at(1)->childrenGraphicDatas(true).first()->sceneTransform(),
             QTransform::fromTranslate(1, 2));
    QVERIFY(top.at(2)->isGroup());
    QCOMPARE(static_cast<GraphicGroup *>(top.at(2).data())->childCount(), 0);
    QVERIFY(!top.at(3)->isGroup());
    QCOMPARE(load.project->symbols().first()->laserParameter()->power(), 40);
    QCOMPARE(load.project->symbols().first()->name(), u"line"_qs);
}

// One item cannot be read and one placement names an item that is not in the file. The placement
// of the unreadable item is dropped with it but not counted again, so the report speaks of one
// item and one placement and not of two placements.
void tst_ProjectLoader::unreadableItemsAreSkipped()
{
    Fixture fixture;
    const QString broken
            = uR"x(<symbol id="B" imagedata-type="raster"><g><image xlink:href="data:image/png;base64,!!"/></g></symbol>)x"_qs;
    const QString path = fixture.write(
            u"plan.hvpj"_qs,
            projectXml(
                    u"2.0"_qs, broken + StrokeSymbol,
                    uR"x(<use xlink:href="#B"/><use xlink:href="#S"/><use xlink:href="#Z"/>)x"_qs));
    QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    // Items are numbered from 0 here, in the order of the file; the broken one stands first.
    QTest::ignoreMessage(QtDebugMsg, "Failed to create Symbol from <symbol> element at index 0");
    QTest::ignoreMessage(QtDebugMsg, "symbol not found. B");
    QTest::ignoreMessage(QtDebugMsg, "symbol not found. Z");
    const Load load = Fixture::load(path);
    QCOMPARE(load.project->symbols().size(), 1);
    QCOMPARE(load.project->rootGroup()->childCount(), 1);
    // The caller keeps the document but learns that it is not all the file holds.
    QVERIFY(load.report.ok());
    QVERIFY(load.report.partial());
    QCOMPARE(load.report.status, ProjectLoader::Status::PartlyLoaded);
    QCOMPARE(load.report.errorString,
             path
                     + u" was opened, but not all of it: 1 item(s) could not be read; 1 "
                       u"placement(s) name an item the file does not hold."_qs);
    // Saved over its file, the document would take from it what was left out: it is a copy
    // without a file, as after a question.
    QCOMPARE(load.project->name(), u"plan_copy"_qs);
    QVERIFY(load.project->path().isEmpty());

    // A file of which nothing came in does not say it was opened.
    const QString nothing = fixture.write(
            u"nothing.hvpj"_qs, projectXml(u"2.0"_qs, broken, uR"x(<use xlink:href="#B"/>)x"_qs));
    QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    QTest::ignoreMessage(QtDebugMsg, "Failed to create Symbol from <symbol> element at index 0");
    QTest::ignoreMessage(QtDebugMsg, "symbol not found. B");
    const Load nothingLoad = Fixture::load(nothing);
    QCOMPARE(nothingLoad.project->symbols().size(), 0);
    QCOMPARE(nothingLoad.report.errorString,
             u"Nothing of "_qs + nothing + u" could be opened: 1 item(s) could not be read."_qs);

    // A newer file read in part is named a copy once.
    const QString newer
            = fixture.write(u"newer.hvpj"_qs,
                            projectXml(u"2.1"_qs, StrokeSymbol, uR"x(<use xlink:href="#Z"/>)x"_qs));
    QTest::ignoreMessage(QtDebugMsg, "symbol not found. Z");
    // Two reasons for a copy meet in this file: a newer version and a part left out. The name must
    // still get a single "_copy".
    const Load newerLoad = Fixture::load(newer);
    QVERIFY(newerLoad.report.partial());
    QCOMPARE(newerLoad.asked, Questions{ProjectLoader::Question::NewerVersion});
    QCOMPARE(newerLoad.project->name(), u"newer_copy"_qs);
    QVERIFY(newerLoad.project->path().isEmpty());

    // The same file without its faults loads clean, and keeps its file.
    const QString clean
            = fixture.write(u"clean.hvpj"_qs,
                            projectXml(u"2.0"_qs, StrokeSymbol, uR"x(<use xlink:href="#S"/>)x"_qs));
    const Load whole = Fixture::load(clean);
    QCOMPARE(whole.report.status, ProjectLoader::Status::Loaded);
    QVERIFY(!whole.report.partial());
    QVERIFY(whole.report.errorString.isEmpty());
    QCOMPARE(whole.project->name(), u"clean"_qs);
    QCOMPARE(whole.project->path(), clean);
}

// With the project, the svg and the use, a drawing of n groups is n + 3 elements deep.
// MaxElementDepth - 3 groups thus reach that bound exactly and are still read in part, while one
// more refuses the file. Beyond MaxGroupDepth the expected leaves are 0, because the one use sits
// in the innermost group.
void tst_ProjectLoader::deepGroupsAreBounded_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("leaves");

    const int partly = int(ProjectLoader::Status::PartlyLoaded);
    const int refused = int(ProjectLoader::Status::NestedTooDeeply);
    QTest::newRow("at-the-bound") << ProjectLoader::MaxGroupDepth
                                  << int(ProjectLoader::Status::Loaded) << 1;
    QTest::newRow("one-beyond") << ProjectLoader::MaxGroupDepth + 1 << partly << 0;
    // The deepest the reader still builds a tree for.
    QTest::newRow("beyond-groups-within-elements")
            << ProjectLoader::MaxElementDepth - 3 << partly << 0;
    QTest::newRow("beyond-elements") << ProjectLoader::MaxElementDepth - 2 << refused << 0;
    // 1.4 MB of nesting: refused after reading a few hundred levels, before any tree is built.
    QTest::newRow("hostile-200000-levels") << 200000 << refused << 0;
}

void tst_ProjectLoader::deepGroupsAreBounded()
{
    QFETCH(int, depth);
    QFETCH(int, status);
    QFETCH(int, leaves);

    Fixture fixture;
    const QString nested = u"<g>"_qs.repeated(depth) + uR"x(<use xlink:href="#S"/>)x"_qs
                           + u"</g>"_qs.repeated(depth);
    const QString path
            = fixture.write(u"plan.hvpj"_qs, projectXml(u"2.0"_qs, StrokeSymbol, nested));
    if (status == int(ProjectLoader::Status::PartlyLoaded))
        QTest::ignoreMessage(QtDebugMsg,
                             "Placement groups nested too deeply; the rest is skipped.");
    const Load load = Fixture::load(path);
    QCOMPARE(int(load.report.status), status);
    QVERIFY(!load.report.errorString.isEmpty() || status == int(ProjectLoader::Status::Loaded));
    QCOMPARE(load.project->rootGroup()->childrenGraphicDatas(true).size(), leaves);
    if (status == int(ProjectLoader::Status::NestedTooDeeply)) {
        QVERIFY(!load.report.ok());
        QVERIFY(load.project->symbols().isEmpty());
        QVERIFY(load.report.errorString.contains(
                u"nested more than %1 levels"_qs.arg(ProjectLoader::MaxElementDepth)));
    } else {
        QVERIFY(load.report.ok());
        // The outermost group is kept even where the use at the bottom was skipped, so the top
        // level has one child in both the whole and the partial case.
        QCOMPARE(load.project->rootGroup()->childCount(), 1);
    }
    if (status == int(ProjectLoader::Status::PartlyLoaded))
        QVERIFY(load.report.errorString.contains(
                u"groups nested more than %1 levels deep"_qs.arg(ProjectLoader::MaxGroupDepth)));
}

// A missing line height takes the default 1.2, but one that is there and no number becomes 0, as
// "nan" does. Numbers too large in either direction stop at MaxLineHeight with their sign kept.
void tst_ProjectLoader::lineHeightFromFile_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<double>("lineHeight");

    QTest::newRow("plain") << u"1.5"_qs << 1.5;
    QTest::newRow("absent-is-1.2") << QString() << 1.2;
    QTest::newRow("not-a-number-is-0") << u"tall"_qs << 0.0;
    QTest::newRow("nan-is-0") << u"nan"_qs << 0.0;
    QTest::newRow("infinite-limited") << u"inf"_qs << TextLayout::MaxLineHeight;
    QTest::newRow("huge-limited") << u"1e300"_qs << TextLayout::MaxLineHeight;
    QTest::newRow("huge-negative-limited") << u"-1e300"_qs << -TextLayout::MaxLineHeight;
}

void tst_ProjectLoader::lineHeightFromFile()
{
    QFETCH(QString, attribute);
    QFETCH(double, lineHeight);

    const QString height
            = attribute.isNull() ? QString() : QStringLiteral(" line-height=\"%1\"").arg(attribute);
    const SymbolPtr symbol = Symbol::fromElement(
            element(QStringLiteral(R"x(<symbol imagedata-type="text"><g><text font-size="10"%1>)x"
                                   R"x(<tspan>A</tspan><tspan>B</tspan></text></g></symbol>)x")
                            .arg(height)));
    QVERIFY(symbol);
    const auto *artwork = qobject_cast<TextImageData *>(symbol->imageData());
    QVERIFY(artwork);
    QCOMPARE(artwork->textLayout().lineHeight, lineHeight);
    // The second baseline stays within reach of the first.
    const QList<PositionedText> lines = artwork->layoutText();
    QCOMPARE(lines.size(), 2);
    // With a font of 10 pixels the second line starts at ten times the line height, cut to a whole
    // number: 15 for 1.5 and 12 for the default. At the largest values this has to stay a finite
    // number that layout can use.
    QCOMPARE(lines.at(1).position.y(), std::trunc(10 * lineHeight));
    QVERIFY(std::isfinite(artwork->boundingRect().height()));
}

// A small file could ask for more text than can be laid out in reasonable time through the
// entities of its document type: it is refused before any text is laid out.
void tst_ProjectLoader::textBeyondBudgetIsLeftOut_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    // Each glyph drawn costs its outline; 10,000 of them may be laid out.
    QTest::newRow("characters that draw")
            << QString(1000, u'B') << u"A"_qs << u"&e;"_qs.repeated(10) + u"B"_qs;
    // Blanks draw nothing but are shaped all the same: 200,000 characters in all.
    QTest::newRow("characters in all")
            << QString(4000, u' ') << u"A"_qs + QString(1000, QChar(0x00a0))
            << u"&e;"_qs.repeated(50) + u"B"_qs;
}

void tst_ProjectLoader::textBeyondBudgetIsLeftOut()
{
    QFETCH(QString, entity);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const auto textSymbol = [](const QString &id, const QString &text) {
        return QStringLiteral(R"x(<symbol id="%1" imagedata-type="text"><g><text font-size="10">)x"
                              R"x(<tspan>%2</tspan></text></g></symbol>)x")
                .arg(id, text);
    };
    Fixture fixture;
    QString xml = projectXml(
            u"2.0"_qs,
            textSymbol(u"T1"_qs, first) + textSymbol(u"T2"_qs, second)
                    + textSymbol(u"T3"_qs, u"C"_qs),
            uR"x(<use xlink:href="#T1"/><use xlink:href="#T2"/><use xlink:href="#T3"/>)x"_qs);
    // The document type has to stand between the XML declaration and the root element, so it is
    // inserted right before <project.
    xml.insert(xml.indexOf(u"<project"_qs),
               uR"x(<!DOCTYPE project [<!ENTITY e "%1">]>)x"_qs.arg(entity) + u'\n');
    const QString path = fixture.write(u"plan.hvpj"_qs, xml);
    // Keeps the case honest: the file has fewer than 10,000 bytes, so a budget that grew with the
    // size of the file would not explain the refusal.
    QVERIFY(QFileInfo(path).size() < 10000);
    const Load refused = Fixture::load(path);
    // The declared entity is what leads to this status. A bare document type is accepted, as the
    // rows that read through a DOM in pictureBudgetHoldsForTheWholeFile_data() show.
    QCOMPARE(refused.report.status, ProjectLoader::Status::DeclaresDocumentType);
    QVERIFY(refused.project->symbols().isEmpty());
}

// Texts beyond what the program now lets a document hold, as earlier versions saved them (Paste
// brought back deleted texts unchecked, and the vertical tab and the form feed, written as
// U+FFFD, counted as blanks), and groups as deep as they grouped: their files open whole. A
// file's own bytes bound the text it holds.
void tst_ProjectLoader::filesOfEarlierRoadsReopenWhole_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("groupings");

    // A text of 6,000 letters copied and deleted, one of 5,000 made, the first pasted back.
    QTest::newRow("texts a paste brought back")
            << QStringList{QString(6000, u'l'), QString(5000, u'i')} << 0;
    // 9,000 letters with a form feed after every third, which earlier versions wrote as
    // U+FFFD.
    QTest::newRow("form feeds") << QStringList{u"il.\ufffd"_qs.repeated(3000)} << 0;
    // 5,000 and 4,000 letters with a vertical tab after every second, written so too.
    QTest::newRow("vertical tabs in two items")
            << QStringList{u"il\ufffd"_qs.repeated(2500), u"l.\ufffd"_qs.repeated(2000)} << 0;
    // A new placement grouped with what is there, again and again.
    QTest::newRow("grouped 258 times") << QStringList() << 258;
}

// The documents are built through Project and saved by it, so what is read back is what the writer
// produces and not a file made up for the test.
void tst_ProjectLoader::filesOfEarlierRoadsReopenWhole()
{
    QFETCH(QStringList, texts);
    QFETCH(int, groupings);
    Fixture fixture;
    Project project;
    TextLayout layout;
    layout.font = QFont(PinnedFamily);
    layout.font.setPixelSize(10);
    for (const QString &text : std::as_const(texts)) {
        const SymbolPtr symbol
                = SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill), QString());
        project.addSymbol(symbol);
        project.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    }
    if (groupings > 0) {
        QPainterPath square;
        square.addRect(0, 0, 1, 1);
        const SymbolPtr symbol
                = SymbolPtr::create(new VectorStrokeImageData({square}, Qt::black), QString());
        project.addSymbol(symbol);
        GraphicNodePtr tree = GraphicDataPtr::create(symbol, QTransform());
        // Each turn puts the tree so far and one new placement into a new group, so the tree gets
        // one level deeper and one leaf richer: after 258 turns there are 258 levels and 259
        // leaves. Lowering MaxGroupDepth below 258 would break this row.
        for (int i = 0; i < groupings; ++i) {
            tree = GraphicGroup::createGroup(
                    nullptr,
                    {tree, GraphicDataPtr::create(symbol, QTransform::fromTranslate(i, 0))});
        }
        project.addGraphicData(tree);
    }
    const QString saved = fixture.dir() + u"/work.hvpj"_qs;
    QVERIFY(project.save(saved));

    const Load load = Fixture::load(saved);
    QCOMPARE(load.report.errorString, QString());
    QCOMPARE(load.report.status, ProjectLoader::Status::Loaded);
    QCOMPARE(load.project->symbols().size(), project.symbols().size());
    QCOMPARE(load.project->rootGroup()->childrenGraphicDatas(true).size(),
             project.rootGroup()->childrenGraphicDatas(true).size());
    // The items come back in the order they were added, so they can be compared by index. U+FFFD
    // in the text has to survive as the character it is.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QCOMPARE(qobject_cast<const TextImageData *>(load.project->symbols().at(i)->imageData())
                         ->text(),
                 texts.at(i));
    }
    if (groupings > 0)
        QCOMPARE(GraphicGroup::levelsBelow(*load.project->rootGroup()->children().constFirst()),
                 groupings);
}

// What the program lets a user build, through the roads that add content, saves and reopens
// whole: the bounds a file is read with grow with what the file holds, and text is counted by
// what it draws.
void tst_ProjectLoader::savedDocumentsReopenWhole_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("drawings");
    QTest::addColumn<QStringList>("texts");
    // Rows of hundreds of megabytes, which CTest runs as tests of their own (with
    // HC_TEST_AT_SCALE set) so that the suite does not hold that memory for all of its time.
    QTest::addColumn<bool>("atScale");

    // A photo imported as the import of a picture file does it: 28.6 megapixels, beyond what
    // the pictures of a file once had together.
    QTest::newRow("photo of 6,500 x 4,400")
            << QStringList{u"6500x4400"_qs} << QStringList() << QStringList() << false;
    // What a user keeps of photos in one project: six of 12 megapixels, or two of 48.
    QTest::newRow("six photos of 4,000 x 3,000")
            << QStringList(6, u"4000x3000"_qs) << QStringList() << QStringList() << true;
    QTest::newRow("two photos of 8,000 x 6,000")
            << QStringList(2, u"8000x6000"_qs) << QStringList() << QStringList() << true;
    // Two drawings each imported whole, together beyond what one import may draw.
    QTest::newRow("two drawings of 600,000 path elements")
            << QStringList() << QStringList{u"600000"_qs, u"600000"_qs} << QStringList() << false;
    // Blanks and line breaks draw nothing: a line of 10,000 blanks, and a page of text on
    // 5,000 lines with lines of blanks between.
    QString page;
    for (int line = 0; line < 5000; ++line)
        page += (line % 2 ? QString(line % 7, u' ') : u"ab"_qs) + u'\n';
    QTest::newRow("texts of many blanks")
            << QStringList() << QStringList()
            << QStringList{u"AB"_qs + QString(10000, u' ') + u"CD"_qs, page} << false;
}

void tst_ProjectLoader::savedDocumentsReopenWhole()
{
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, drawings);
    QFETCH(QStringList, texts);
    QFETCH(bool, atScale);
    // The two sides have to be equal for a row to run. A run without the variable skips the large
    // rows, and a run with it skips the small ones, so a row is run in one of the two and not in
    // both.
    if (atScale != qEnvironmentVariableIsSet("HC_TEST_AT_SCALE"))
        QSKIP("run by CTest as a test of its own");
    // The image reader's limit the program sets at start, for the photo files imported here.
    const int readerLimit = QImageReader::allocationLimit();
    // The limit belongs to the whole process and would carry over into the tests that follow. A
    // guard restores it, because a failed QVERIFY leaves the function early.
    const auto restoreReaderLimit
            = qScopeGuard([readerLimit] { QImageReader::setAllocationLimit(readerLimit); });
    RasterPicture::applyAllocationLimit();
    Fixture fixture;
    Project project;
    // An import with warnings is refused too: a document that was already cut short on the way in
    // would reopen without a difference and prove nothing. QVERIFY2 returns from the lambda alone,
    // so after a failed import the test is marked as failed but the function goes on.
    const auto import = [&](const QString &file) {
        const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(file, {});
        QVERIFY2(!result.symbols.isEmpty() && result.warnings.isEmpty(), qPrintable(file));
        project.addSymbol(result.symbols);
        project.rootGroup()->addChild(result.node);
    };
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // Content that compresses, so that the file written for the import stays small and
        // quick to write; each photo its own.
        const QStringList sides = pictures.at(i).split(u'x');
        QImage photo(sides.at(0).toInt(), sides.at(1).toInt(), QImage::Format_RGB32);
        photo.fill(Qt::white);
        // The black rectangle moves 20 pixels to the right from one photo to the next, from 10 to
        // 30 to 50, so the pictures differ and a mix-up on reopening would be noticed.
        QPainter(&photo).fillRect(10 + int(i) * 20, 10, 100, 50, Qt::black);
        const QString file = fixture.dir() + u"/photo%1.png"_qs.arg(i);
        QVERIFY(photo.save(file));
        // Gives the pixels back before the import decodes the file. At four bytes a pixel, 8,000 x
        // 6,000 take 192 MB, which would otherwise be held twice.
        photo = QImage();
        import(file);
    }
    for (qsizetype i = 0; i < drawings.size(); ++i) {
        // One outline of so many path elements, a zigzag within 60 x 60 mm.
        const int elements = drawings.at(i).toInt();
        QByteArray d = "M0,0";
        // The move at the start is the first element, so the loop adds one less than asked:
        // 599,999 lines make 600,000 elements. The x runs from 0 to 59.99 and starts over, y jumps
        // between i and i + 1, and the second drawing thus lies one unit lower.
        for (int e = 1; e < elements; ++e) {
            d += 'L';
            d += QByteArray::number((e % 6000) / 100.0) + ',' + QByteArray::number(e % 2 + i);
        }
        const QString file = fixture.dir() + u"/drawing%1.svg"_qs.arg(i);
        QFile svg(file);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        // A view box of 100 units on 100 mm makes one unit a millimetre.
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                  "viewBox=\"0 0 100 100\"><path fill=\"none\" stroke=\"#000000\" d=\"");
        svg.write(d);
        svg.write("\"/></svg>");
        svg.close();
        import(file);
    }
    for (const QString &text : std::as_const(texts)) {
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(text, TextLayout(), ProcessType::Fill), QString());
        project.addSymbol(symbol);
        project.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    }
    const QString saved = fixture.dir() + u"/work.hvpj"_qs;
    QVERIFY(project.save(saved));

    const Load load = Fixture::load(saved);
    QCOMPARE(load.report.errorString, QString());
    QCOMPARE(load.report.status, ProjectLoader::Status::Loaded);
    QCOMPARE(load.project->symbols().size(), project.symbols().size());
    for (qsizetype i = 0; i < project.symbols().size(); ++i) {
        const ImageData *before = project.symbols().at(i)->imageData();
        const ImageData *after = load.project->symbols().at(i)->imageData();
        QCOMPARE(after->type(), before->type());
        // Pictures are compared pixel by pixel. For vector artwork the number of path elements is
        // compared, which shows whether something was cut off, and for text the content.
        if (const auto *raster = qobject_cast<const RasterImageData *>(before)) {
            QCOMPARE(qobject_cast<const RasterImageData *>(after)->image().size(),
                     raster->image().size());
            QVERIFY(qobject_cast<const RasterImageData *>(after)->image() == raster->image());
        } else if (const auto *vector = qobject_cast<const VectorImageData *>(before)) {
            const auto count = [](const VectorImageData *artwork) {
                qsizetype elements = 0;
                for (const QPainterPath &path : artwork->painterPaths())
                    elements += path.elementCount();
                return elements;
            };
            QCOMPARE(count(qobject_cast<const VectorImageData *>(after)), count(vector));
        } else {
            QCOMPARE(qobject_cast<const TextImageData *>(after)->text(),
                     qobject_cast<const TextImageData *>(before)->text());
        }
    }
}

// The artwork of vector and raster items is read from the file's text rather than a DOM of it:
// every item must come out as the DOM reading gives it, and the text is only taken where it
// can be without changing what the DOM reader sees.
// The limits of a large file grow with its bytes, but not what a few bytes of dash pattern draw
// out: the writer draws dashes out and never writes a pattern.
void tst_ProjectLoader::dashesOfALargeFileStayBounded()
{
    // Each item about 1.5 million dash steps and samples; the file's bytes alone would allow
    // two million path elements.
    const QString path = uR"x(<path stroke="#000000" fill="none" stroke-dasharray="0.001 0.001" )x"
                         uR"x(d="M0,0L1000,0L1000,10"/>)x"_qs;
    QString defs;
    QString placements;
    for (int i = 1; i <= 3; ++i) {
        defs += uR"x(<symbol id="D%1" imagedata-type="vectorStroke"><g>%2</g></symbol>)x"_qs.arg(
                QString::number(i), path);
        placements += uR"x(<use xlink:href="#D%1"/>)x"_qs.arg(i);
    }
    const QString padding = u"<!--"_qs + QString(8 * 1000 * 1000, u'x') + u"-->"_qs;
    Fixture fixture;
    const QString file
            = fixture.write(u"dashes.hvpj"_qs, projectXml(u"2.0"_qs, defs, placements + padding));
    const Load load = Fixture::load(file);

    qint64 elements = 0;
    for (const SymbolPtr &symbol : load.project->symbols()) {
        for (const QPainterPath &outline :
             qobject_cast<const VectorImageData *>(symbol->imageData())->painterPaths())
            elements += outline.elementCount();
    }
    // The lower bound shows that a good part was read and the items were not simply dropped; the
    // upper one is the limit itself.
    QVERIFY2(elements > 500000 && elements <= 1000000, qPrintable(QString::number(elements)));
    QCOMPARE(load.report.status, ProjectLoader::Status::PartlyLoaded);
    QVERIFY2(load.report.errorString.endsWith(
                     u"The drawing expands to more than 1,000,000 path segments; only part of it "
                     "was imported."_qs),
             qPrintable(load.report.errorString));
}

// The column taken says whether the split is expected to hand at least one item's artwork over as
// text. Where it is false, the artwork must still read the same, only by the other way.
void tst_ProjectLoader::artworkReadFromItsText_data()
{
    QTest::addColumn<QByteArray>("prolog");
    QTest::addColumn<QString>("defs");
    QTest::addColumn<bool>("taken");

    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const auto fill = [](const QString &content) -> QString {
        return uR"x(<symbol id="A" name="fill" imagedata-type="vectorFill"><g>)x"_qs + content
               + uR"x(</g></symbol>)x"_qs;
    };
    // The outer g carries a translation, which fill() lacks, so a reader that drops the transform
    // of an item's first g would be noticed here.
    const auto stroke = [](const QString &content) -> QString {
        return uR"x(<symbol id="B" name="stroke" imagedata-type="vectorStroke">)x"
               uR"x(<g transform="translate(3,4)">)x"_qs
               + content + uR"x(</g></symbol>)x"_qs;
    };
    // Items of other kinds and non-ASCII text around the artwork, whose bytes and characters
    // differ in number.
    const QString others
            = uR"x(<symbol id="N" name="線é😀" laserPower="20" imagedata-type="vectorStroke">)x"
              uR"x(<g><path id="路😀" stroke="#00ff00" fill="none" d="M0,0L10,5"/></g></symbol>)x"_qs
              + TextSymbol;

    QTest::newRow("paths of both rules")
            << utf8
            << fill(uR"x(<path fill="#0000ff" fill-rule="evenodd" d="M0,0L10,0L10,10L0,10L0,0"/>)x"
                    uR"x(<path fill="#0000ff" fill-rule="nonzero" d="M1,1L2,1L2,2L1,1"/>)x"
                    uR"x(<path fill="#ff0000" d="M5,5L6,5L6,6"/>)x"_qs)
                       + others
            << true;
    QTest::newRow("relative compact path data, arcs, curves")
            << utf8
            << fill(uR"x(<path fill="#000000" d="m1.5.5l.5-.25.25.5z M0,0A5,5 0 0 1 10,0C12,2,14,4,16,6Q1,2,3,4Z"/>)x"_qs)
                       + others + stroke(uR"x(<path stroke="#000" d="M0 0h5v5H0zm1-1l.5.5"/>)x"_qs)
            << true;
    QTest::newRow("shapes, styles, groups")
            << utf8
            << others
                       + stroke(
                               uR"x(<style><![CDATA[.c{stroke:#ff0000}]]></style>)x"
                               uR"x(<g transform="rotate(30) scale(2)"><rect class="c" x="1" y="1" width="4" height="2" rx="1"/>)x"
                               uR"x(<circle style="stroke:#ff0000;fill:none" cx="5" cy="5" r="2"/>)x"
                               uR"x(<ellipse stroke="#ff0000" cx="1" cy="1" rx="2" ry="1"/></g>)x"
                               uR"x(<polygon stroke="#ff0000" points="0,0 5,0 5,5"/><polyline stroke="#ff0000" points="1 1 2 2 3 1"/>)x"
                               uR"x(<line stroke="#ff0000" x1="0" y1="0" x2="3" y2="4"/>)x"_qs)
            << true;
    // The path data begins with a character reference that stands for M, and holds a CR LF and an
    // escaped ampersand. A reading that takes the raw bytes without resolving references or line
    // ends would get another path than the DOM.
    QTest::newRow("references, comments, instructions, line breaks")
            << utf8
            << fill(uR"x(<!-- kept --><?note ignored?><defs><path id="p" d="M0,0L2,0L2,2"/></defs>)x"
                    uR"x(<use xlink:href="#p" x="5" fill="#123456"/>)x"
                    "<path fill=\"#123456\" d=\"&#x4D;0,0\r\nL3,0&#10;L3,3 &amp;\"/>\r\n<path/>"_qs)
                       + others
            << true;
    QTest::newRow("text inside vector artwork")
            << utf8
            << fill(uR"x(<text fill="#000000" font-family="DejaVu Sans" font-size="5" x="1" y="9">H&amp;ü</text>)x"_qs)
            << true;
    QTest::newRow("pictures")
            << utf8
            << QStringLiteral(
                       R"x(<symbol id="R" name="picture" imagedata-type="raster"><g><image width="3" height="2" xlink:href="%1"/></g></symbol>)x")
                               .arg(pngDataUrl())
                       + others
            << true;
    // An empty g, an item with spacing before its g and a picture that does not decode: the text
    // may be taken, and the result still has to be what the DOM gives, including the failure.
    QTest::newRow("empty and unreadable artwork")
            << utf8
            << uR"x(<symbol id="E" imagedata-type="vectorFill"><g/></symbol>)x"
               uR"x(<symbol id="F" imagedata-type="vectorFill"> <g><path d="M0,0L1,1"/></g></symbol>)x"
               uR"x(<symbol id="G" imagedata-type="raster"><g><image xlink:href="data:image/bmp;base64,QUJD"/></g></symbol>)x"_qs
                       + others
            << true;
    QTest::newRow("no declaration, line ends of Windows")
            << QByteArray()
            << others + u"\r\n"_qs + fill(u"\r\n<path fill=\"#0000ff\" d=\"M0,0L1,0L1,1\"/>\r\n"_qs)
            << true;

    // The DOM reader sees these differently from a stand-in, or the text is not plain UTF-8.
    QTest::newRow("comment before the artwork")
            << utf8
            << uR"x(<symbol id="A" imagedata-type="vectorFill"><!-- c --><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"_qs
            << false;
    QTest::newRow("item inside artwork")
            << utf8
            << fill(uR"x(<path fill="#000" d="M0,0L1,0L1,1"/><symbol id="I" imagedata-type="vectorFill">)x"
                    uR"x(<g><path fill="#f00" d="M0,0L2,0L2,2"/></g></symbol><use xlink:href="#I"/>)x"_qs)
            << false;
    QTest::newRow("document type declaring entities")
            << QByteArray(utf8 + "<!DOCTYPE project [<!ENTITY d \"M0,0L5,0L5,5z\">]>\n")
            << fill(uR"x(<path fill="#000" d="&d;"/>)x"_qs) << false;
    QTest::newRow("declared Latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n")
            << fill(uR"x(<path fill="#000" d="M0,0L1,0L1,1"/>)x"_qs) << false;
    QTest::newRow("byte order mark")
            << QByteArray("\xef\xbb\xbf" + utf8)
            << fill(uR"x(<path fill="#000" d="M0,0L1,0L1,1"/>)x"_qs) << false;
}

void tst_ProjectLoader::artworkReadFromItsText()
{
    QFETCH(QByteArray, prolog);
    QFETCH(QString, defs);
    QFETCH(bool, taken);

    const QString body = QStringLiteral("<project version=\"2.0\">\n <svg version=\"1.2\">\n  "
                                        "<defs>%1</defs>\n  <use xlink:href=\"#A\"/>\n </svg>\n"
                                        "</project>\n")
                                 .arg(defs);
    QByteArray file = prolog;
    // In Latin-1 the letter é is the single byte E9, which is not valid UTF-8 on its own. Putting
    // it into a name makes a difference between honouring the declared encoding and ignoring it.
    if (prolog.contains("iso-8859-1"))
        file += body.toLatin1().replace("name=\"fill\"", "name=\"f\xe9\"");
    else
        file += body.toUtf8();
    Fixture fixture;
    // The bytes are written as they are, since Fixture::write() would encode them as UTF-8. The
    // inner block ends the life of the QFile, so its content is on disk before the file is loaded.
    const QString path = fixture.dir() + u"/artwork.hvpj"_qs;
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }

    const ProjectText text = ProjectText::split(file, ProjectLoader::MaxElementDepth);
    // A split gives the artwork views in one of two places: in its own list or, where there is an
    // outline, with the outline's items. Both are searched, and a null view counts as not taken.
    bool anyTaken = std::any_of(text.artwork.begin(), text.artwork.end(),
                                [](QByteArrayView view) { return !view.isNull(); });
    if (text.outline) {
        for (const ProjectOutline::Item &item : text.outline->items)
            anyTaken = anyTaken || !item.artwork.isNull();
    }
    QCOMPARE(anyTaken, taken);

    // The broken picture is refused by both readings.
    for (int i = 0; i < (defs.contains(u"QUJD"_qs) ? 2 : 0); ++i)
        QTest::ignoreMessage(QtWarningMsg, "Failed to load embedded image");
    // The reference reads each item alone from a DOM of the whole file, before the loader runs.
    // That is why the warning for the broken picture was announced twice.
    QHash<QString, QString> expected = itemsReadFromDom(file);
    const Load load = Fixture::load(path);
    // Entities a document type declares could stand for anything: such a file is refused
    // before anything is built, whichever reading it would take.
    if (prolog.contains("<!ENTITY")) {
        QCOMPARE(load.report.status, ProjectLoader::Status::DeclaresDocumentType);
        QVERIFY(load.project->symbols().isEmpty());
        return;
    }
    QVERIFY(load.report.ok());
    for (const SymbolPtr &symbol : load.project->symbols()) {
        QVERIFY2(expected.contains(symbol->id()), qPrintable(symbol->id()));
        // take() removes the entry that was matched, so after the loop the table holds what the
        // loaded document lacks. An item lost by the loader alone would be left there with a
        // description other than "none".
        QCOMPARE(describeArtwork(symbol.data()), expected.take(symbol->id()));
    }
    // What the DOM reading could not read is missing from the document too.
    for (const QString &left : std::as_const(expected))
        QCOMPARE(left, u"none"_qs);
}

// A row is a prolog, the start tag of the root and the content of the svg element. The column
// outlined says whether the split is expected to give an outline; the loaded document must be the
// same in either case.
void tst_ProjectLoader::placementsReadAsDomReadsThem_data()
{
    QTest::addColumn<QByteArray>("prolog");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<bool>("outlined");

    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const QString current
            = uR"x(<project name="p" created="2021/03/04 05:06:07" version="2.0">)x"_qs;
    const QString first = uR"x(<project created="2019/12/31 23:59:59">)x"_qs;
    // Items as the writer puts them down.
    const QString written
            = uR"x(<defs>)x"
              uR"x(<symbol id="a1" name="frame" laserPower="55" headSpeed="1200" times="2" rasterDpi="300" hatch="V0.3" blower="Low" enable="1" overflow="visible" imagedata-type="vectorStroke">)x"
              uR"x(<g><path stroke="#ff0000" fill="none" d="M0,0L20,0L20,10"/></g></symbol>)x"
              uR"x(<symbol id="b2" name="fill" laserPower="80" headSpeed="300" times="1" rasterDpi="254" hatch="H0.1" y-pitch="0.25" blower="Off" enable="0" overflow="visible" imagedata-type="vectorFill">)x"
              uR"x(<g><path fill="#0000ff" fill-rule="evenodd" d="M0,0L5,0L5,5Z"/></g></symbol>)x"_qs
              + TextSymbol + uR"x(</defs>)x"_qs;
    // The places are filled with x, y, angle and item id. The matrix is written with blanks
    // between its numbers, while other fixtures use commas, so both forms are covered.
    const QString use
            = uR"x(<use transform="matrix(1 0 0 1 %1 %2)" rotatedAngle="%3" xlink:href="#%4"/>)x"_qs;

    QTest::newRow("as written: placements and groups")
            << utf8 << current
            << written + use.arg(u"10"_qs, u"20.5"_qs, u"0"_qs, u"a1"_qs)
                       + uR"x(<g rotatedAngle="30"><g rotatedAngle="-12.25">)x"_qs
                       + use.arg(u"-3"_qs, u"4"_qs, u"45"_qs, u"b2"_qs) + uR"x(</g>)x"_qs
                       + use.arg(u"0"_qs, u"0"_qs, u"0"_qs, u"T"_qs)
                       + uR"x(<use transform="matrix(0.86602540378443871 0.5 -0.5 0.86602540378443871 1 2)" rotatedAngle="30" xlink:href="#a1" data-rect-x="0" data-rect-y="0" data-rect-width="20" data-rect-height="10"/></g>)x"_qs
            << true;
    // Missing and empty are kept apart here: the first item has none of the settings and the
    // second has them all as empty strings. One group has a transform, and its use has x and y,
    // and both readings must treat these alike.
    QTest::newRow("attributes missing, empty or extra")
            << utf8 << uR"x(<project>)x"_qs
            << uR"x(<defs><symbol id="m" imagedata-type="vectorFill"><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"
               uR"x(<symbol id="e" name="" laserPower="" headSpeed="" times="" rasterDpi="" hatch="" y-pitch="" blower="" enable="" imagedata-type="vectorFill" colour="red" data-x="1">)x"
               uR"x(<g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol></defs>)x"
               uR"x(<use xlink:href="#m"/><use transform="" rotatedAngle="" xlink:href="#e"/><use/><use xlink:href=""/>)x"
               uR"x(<g/><g transform="translate(5,5)" class="x"><use xlink:href="#m" x="3" y="4" width="9"/></g>)x"_qs
            << true;
    // Numbers with leading blanks, a plus sign, an exponent, hexadecimal digits, values beyond
    // int, and a few character references. What they come to is not stated here; the test only
    // demands that the outline and the DOM agree.
    QTest::newRow("numbers in odd forms")
            << utf8 << current
            << uR"x(<defs><symbol id="n" laserPower=" 40" headSpeed="40.5" times="+3" rasterDpi="0x20" hatch="H1e-1" y-pitch="nan" blower="high" enable="false" imagedata-type="vectorFill">)x"
               uR"x(<g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"
               uR"x(<symbol id="o" laserPower="99999999999" headSpeed="-5" times="1e2" rasterDpi="&#x33;00" y-pitch="1E-1" enable="00" imagedata-type="vectorStroke">)x"
               uR"x(<g><path stroke="#000" d="M0,0L1,1"/></g></symbol></defs>)x"
               uR"x(<use transform="matrix(1e0,0,0,1,.5,-3E1)" rotatedAngle=" 12.5 " xlink:href="#n"/>)x"
               uR"x(<use transform="translate(5) rotate(30 1 2) scale(2,-1)" rotatedAngle="1e2" xlink:href="#o"/>)x"
               uR"x(<use transform="  matrix( 1 0 0 1 5 6 )  " rotatedAngle="inf" xlink:href="#n"/>)x"
               uR"x(<use transform="skewX(10)matrix(2,0,0,2,1,1)" rotatedAngle="0x10" xlink:href="#o"/>)x"
               uR"x(<use transform="matrix(1 0 0 1 nan 2)" rotatedAngle="nan" xlink:href="#n"/>)x"
               uR"x(<use transform="bogus(1)" rotatedAngle="abc" xlink:href="#o"/>)x"
               "<use transform=\"matrix(1&#10;0\t0\r\n1 7 8)\" rotatedAngle=\"&#x32;5\" xlink:href=\"&#x23;n\"/>"_qs
            << true;
    QTest::newRow("settings through references, letters beyond ASCII, both fill rules")
            << utf8 << current
            << uR"x(<defs><symbol id="&#x69;d" name="a&amp;b é" laserPower="&#x34;0" headSpeed="&#32;900" times="2&#10;" hatch="grid(0.2)" blower="ﬂow" enable="&#x31;" imagedata-type="vectorFill">)x"
               uR"x(<g><path fill="#000" fill-rule="evenodd" d="M0,0L4,0L4,4Z"/><path fill="#000" d="M1,1L2,1L2,2Z"/></g></symbol>)x"
               uR"x(<symbol id="ö" name="" hatch="Ｖ0.3" blower="lÖw LOW" enable="" imagedata-type="vectorStroke">)x"
               uR"x(<g><path stroke="#00f" fill="#0f0" fill-rule="evenodd" d="M0,0L1,1"/></g></symbol></defs>)x"
               uR"x(<use xlink:href="#id" transform="matrix(2,0,0,2,&#x31;,0)"/><use xlink:href="#ö" rotatedAngle="&#45;7"/>)x"_qs
            << true;
    // Three groups more than the limit, with the use innermost. The angles count the levels, so a
    // group lost or added in between shifts the numbers. The second use stands after the nest at
    // the top level and shows that reading goes on behind the part that was skipped.
    QString deep;
    for (int i = 0; i < ProjectLoader::MaxGroupDepth + 3; ++i)
        deep += QStringLiteral("<g rotatedAngle=\"%1\">").arg(i);
    deep += use.arg(u"1"_qs, u"1"_qs, u"0"_qs, u"S"_qs);
    for (int i = 0; i < ProjectLoader::MaxGroupDepth + 3; ++i)
        deep += u"</g>"_qs;
    QTest::newRow("groups nested beyond the limit")
            << utf8 << current
            << u"<defs>"_qs + StrokeSymbol + u"</defs>"_qs + deep
                       + use.arg(u"2"_qs, u"2"_qs, u"0"_qs, u"S"_qs)
            << true;
    QTest::newRow("other elements, text and comments among placements")
            << utf8 << current
            << uR"x(<use xlink:href="#S" transform="translate(1,2)"/>hello<!-- c --><?pi x?>)x"
               uR"x(<rect width="3"/><defs><use xlink:href="#S"/><g><use xlink:href="#S"/></g></defs>)x"
               uR"x(<use xlink:href="#S"><use xlink:href="#S"/></use><svg:use xlink:href="#S"/><use href="#S"/>)x"
               uR"x(<g><![CDATA[x]]><symbol id="inner" imagedata-type="vectorStroke"><g><path stroke="#0f0" d="M0,0L3,3"/></g></symbol>)x"
               uR"x(<use xlink:href="#inner" rotatedAngle="5"/></g>)x"_qs
                       + StrokeSymbol
            << true;
    // Two items share the id d, and the placements refer to it with no, one and two # signs and
    // with one at the end. Whatever an id resolves to, both readings have to choose the same item.
    QTest::newRow("identifiers: twice, unknown, unread, odd references")
            << utf8 << current
            << uR"x(<defs><symbol id="d" name="first" imagedata-type="vectorStroke"><g><path stroke="#000" d="M0,0L1,1"/></g></symbol>)x"
               uR"x(<symbol id="d" name="second" imagedata-type="vectorFill"><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"
               uR"x(<symbol id="u1" imagedata-type="unknown"><g/></symbol><symbol id="u2" imagedata-type="vectorFill"><path d="M0,0"/></symbol>)x"
               uR"x(<symbol id="u3" imagedata-type="vectorFill"/><symbol id="u4"><g/></symbol><symbol imagedata-type="text"/></defs>)x"
               uR"x(<use xlink:href="#d"/><use xlink:href="d"/><use xlink:href="##d#"/><use xlink:href="#missing"/>)x"
               uR"x(<use xlink:href="#u1"/><use xlink:href="#u2"/><use xlink:href="#u3"/><use xlink:href="#u4"/><use xlink:href="#"/>)x"_qs
            << true;
    // The root has no version, so the migration runs. The placements give a usable height, zero, a
    // word, an empty value and none at all, which covers the scaled, the logged and the warned
    // cases in one file.
    QTest::newRow("text items of a first-version file")
            << utf8 << first
            << u"<defs>"_qs + TextSymbol
                       + uR"x(<symbol id="U" name="x" imagedata-type="text"><g>)x"
                         uR"x(<text font-family="DejaVu Sans" font-size="12" fill="#000" stroke="#f00" text-align=" Center " line-height="abc">)x"
                         uR"x(Zwei&#10;Zeilen &amp; ü</text></g></symbol></defs>)x"_qs
                       + uR"x(<use rect:height="40" transform="translate(1,2)" xlink:href="#T"/>)x"
                         uR"x(<use rect:height="0" xlink:href="#T"/><use rect:height="abc" xlink:href="#U"/>)x"
                         uR"x(<use rect:height="" xlink:href="#U"/><use xlink:href="#U"/>)x"_qs
            << true;
    const QString longText = QString(6000, u'x');
    QTest::newRow("text beyond the budget, non-ASCII around it")
            << utf8 << current
            << uR"x(<defs><symbol id="ä1" name="線é😀" imagedata-type="text"><g><text font-family="DejaVu Sans" font-size="8">)x"_qs
                       + longText + uR"x(😀</text></g></symbol>)x"_qs
                       + uR"x(<symbol id="ä2" imagedata-type="text"><g><text font-family="DejaVu Sans" font-size="8">)x"_qs
                       + longText
                       + uR"x(</text></g></symbol><symbol id="ä3" name="→" imagedata-type="vectorStroke"><g><path stroke="#000" d="M0,0L1,1"/></g></symbol></defs>)x"
                         uR"x(<use xlink:href="#ä1"/><use xlink:href="#ä2"/><use xlink:href="#ä3" rotatedAngle="−1"/>)x"_qs
            << true;
    QTest::newRow("no declaration, namespaces, line ends of Windows")
            << QByteArray()
            << uR"x(<project xmlns="urn:x" xmlns:xlink="http://www.w3.org/1999/xlink" version="2.0">)x"_qs
            << u"<defs>\r\n"_qs + StrokeSymbol + u"\r\n"_qs + TextSymbol + u"</defs>\r\n"_qs
                       + u"<use\r\n transform=\"matrix(1 0 0 1\r\n3 4)\"\r\n xlink:href=\"#S\"/>\r\n"_qs
                       + uR"x(<g rotatedAngle="9"></g><use xlink:href="#T" xmlns:xlink="urn:other"/>)x"_qs
            << true;
    // An empty root makes the svg element itself the root of the document, with no project around
    // it.
    QTest::newRow("drawing as the root, nothing in it") << utf8 << QString() << QString() << true;

    // A DOM would read these differently from an outline; they are read through one.
    QTest::newRow("comment before an item's artwork")
            << utf8 << current
            << uR"x(<defs><symbol id="c" imagedata-type="vectorFill"><!-- c --><g><path fill="#000" d="M0,0L1,0L1,1"/></g></symbol>)x"_qs
                       + StrokeSymbol
                       + uR"x(</defs><use xlink:href="#c"/><use xlink:href="#S"/>)x"_qs
            << false;
    QTest::newRow("text before an item's artwork")
            << utf8 << current
            << uR"x(<defs><symbol id="c" imagedata-type="text">x<g><text font-size="9">a</text></g></symbol>)x"_qs
                       + StrokeSymbol
                       + uR"x(</defs><use xlink:href="#c"/><use xlink:href="#S"/>)x"_qs
            << false;
    QTest::newRow("item inside an item")
            << utf8 << current
            << uR"x(<defs><symbol id="o" imagedata-type="text"><g><text font-size="9">a</text><symbol id="i" imagedata-type="vectorStroke">)x"
               uR"x(<g><path stroke="#000" d="M0,0L1,1"/></g></symbol></g></symbol></defs><use xlink:href="#o"/><use xlink:href="#i"/>)x"_qs
            << false;
    QTest::newRow("second drawing")
            << utf8 << current
            << u"<defs>"_qs + StrokeSymbol + uR"x(</defs><g><svg/></g><use xlink:href="#S"/>)x"_qs
            << false;
    QTest::newRow("document type declaring entities")
            << QByteArray(utf8 + "<!DOCTYPE project [<!ENTITY t \"translate(3,3)\">]>\n") << current
            << u"<defs>"_qs + StrokeSymbol
                       + uR"x(</defs><use transform="&t;" xlink:href="#S"/>)x"_qs
            << false;
    QTest::newRow("declared Latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n") << current
            << u"<defs>"_qs + StrokeSymbol + uR"x(</defs><use xlink:href="#S"/>)x"_qs << false;
    QTest::newRow("byte order mark")
            << QByteArray("\xef\xbb\xbf" + utf8) << current
            << u"<defs>"_qs + StrokeSymbol + uR"x(</defs><use xlink:href="#S"/>)x"_qs << false;
}

void tst_ProjectLoader::placementsReadAsDomReadsThem()
{
    QFETCH(QByteArray, prolog);
    QFETCH(QString, root);
    QFETCH(QString, drawing);
    QFETCH(bool, outlined);

    QString body = uR"x(<svg version="1.2">)x"_qs + drawing + u"</svg>\n"_qs;
    // The wrapper is left out as a whole when root is empty, because a lone end tag would make the
    // file ill-formed.
    if (!root.isEmpty())
        body = root + u"\n <machine type=\"x\"/>\n "_qs + body + u"</project>\n"_qs;
    const auto encode = [&](const QString &text) {
        return prolog.contains("iso-8859-1") ? text.toLatin1() : text.toUtf8();
    };
    // A document type without declarations changes nothing a DOM reads, but hands the file to
    // one whole: the reference.
    const QByteArray file = prolog + encode(body);
    // An XML document may have one document type, so a prolog that brings its own is not given a
    // second. In that row the file and its reference are the same bytes, and both loads have to be
    // refused alike.
    const QByteArray reference
            = prolog + (prolog.contains("DOCTYPE") ? "" : "<!DOCTYPE x>\n") + encode(body);
    QCOMPARE(ProjectText::split(file, ProjectLoader::MaxElementDepth).outline.has_value(),
             outlined);
    const ProjectText whole = ProjectText::split(reference, ProjectLoader::MaxElementDepth);
    // Makes sure that the reference really takes the other way. If it had an outline too, the two
    // loads below would run the same code and their agreement would mean nothing.
    QVERIFY(!whole.outline);
    QCOMPARE(whole.xml, reference);

    // Both files have to be called plan.hvpj, because the document takes its name from the file,
    // so they live in two directories. The directory names are replaced before the texts are
    // compared.
    Fixture read;
    Fixture dom;
    // A short write counts as a failure and gives an empty path, which is checked before the
    // loads. The file is closed when the lambda returns.
    const auto put = [](const Fixture &fixture, const QByteArray &bytes) {
        const QString path = fixture.dir() + u"/plan.hvpj"_qs;
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? path
                                                                                  : QString();
    };
    const QString readPath = put(read, file);
    const QString domPath = put(dom, reference);
    QVERIFY(!readPath.isEmpty() && !domPath.isEmpty());
    const QString expected = describeProject(Fixture::load(domPath), dom.dir());
    const QString actual = describeProject(Fixture::load(readPath), read.dir());
    QCOMPARE(actual, expected);
}

void tst_ProjectLoader::pictureBudgetHoldsForTheWholeFile_data()
{
    QTest::addColumn<QString>("prolog");
    // An item's picture element, %1 its data URL.
    QTest::addColumn<QString>("picture");

    // Four items with a plain picture of 40 % of the file's picture budget each, far within the
    // limit of a picture alone: two come in, the other two are left out by name. Each once came
    // in: twelve pictures of 7,900 x 7,900 pixels, a megabyte of file, took 6 GB and half a
    // minute.
    const QString image = uR"x(<image width="10" height="10" xlink:href="%1"/>)x"_qs;
    // The three ways to a picture have to draw on one budget: from the item's text, through a DOM,
    // which the document type brings about, and from inside nested groups.
    QTest::newRow("read-from-its-text") << QString() << image;
    QTest::newRow("read-through-a-dom") << u"<!DOCTYPE project>\n"_qs << image;
    QTest::newRow("nested-in-groups") << QString() << u"<g><g>%1</g></g>"_qs.arg(image);
}

void tst_ProjectLoader::pictureBudgetHoldsForTheWholeFile()
{
    QFETCH(QString, prolog);
    QFETCH(QString, picture);
    // Two pictures take 80 percent of the budget and fit; a third would make 120 percent. The
    // budget is not given back, so the fourth, just as large, is left out as well.
    const int side = HostilePictures::sideForBudgetShare(0.4);
    const QString url = u"data:image/png;base64,"_qs
                        + QString::fromLatin1(HostilePictures::plainPng(side).toBase64());

    // The second of the pictures left out has no name, and is told by its number.
    QString defs;
    QString placements;
    for (int i = 1; i <= 4; ++i) {
        // A null name leaves the attribute out for the fourth item, and the report then calls it
        // "item 4", counted from 1. The unreadable item in the log line of another test is counted
        // from 0.
        const QString name = i == 4 ? QString() : u" name=\"picture%1.png\""_qs.arg(i);
        defs += uR"x(<symbol id="P%1"%2 imagedata-type="raster"><g>%3</g></symbol>)x"_qs.arg(
                QString::number(i), name, picture.arg(url));
        placements += uR"x(<use xlink:href="#P%1"/>)x"_qs.arg(i);
    }
    QString xml = projectXml(u"2.0"_qs, defs, placements);
    if (!prolog.isEmpty())
        xml.insert(xml.indexOf(u'\n') + 1, prolog);
    Fixture fixture;
    const QString path = fixture.write(u"pictures.hvpj"_qs, xml);
    const Load load = Fixture::load(path);

    QCOMPARE(load.report.status, ProjectLoader::Status::PartlyLoaded);
    // The placements of the items left out go without a word of their own.
    QCOMPARE(load.report.errorString,
             u"%1 was opened, but not all of it: 2 picture item(s) beyond the %2 MB of memory "
             "that the pictures of one file may take were left out: picture3.png, item 4."_qs
                     .arg(path)
                     .arg(PictureBudget::DefaultBytes / (1024 * 1024)));
    QStringList kept;
    for (const SymbolPtr &symbol : load.project->symbols()) {
        kept << symbol->id();
        const auto *raster = qobject_cast<const RasterImageData *>(symbol->imageData());
        QVERIFY(raster);
        QCOMPARE(raster->image().width(), side);
    }
    QCOMPARE(kept, (QStringList{u"P1"_qs, u"P2"_qs}));
    // The placements of P3 and P4 are gone with their items, and two remain.
    QCOMPARE(load.project->rootGroup()->childCount(), 2);
}

void tst_ProjectLoader::importLimitsHoldForTheWholeFile_data()
{
    QTest::addColumn<QString>("prolog");
    QTest::addColumn<QString>("item");
    // Items in the file, those inside others included.
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("saveBack");

    // Each item is a line of about a metre dashed every micrometre: about 1.5 million dash
    // steps and samples, beyond the SVG importer's 1 million alone. Each item once had a budget
    // of its own: ten such items took 10 to 15 s and were saved back as 337 MB.
    const QString path = uR"x(<path stroke="#000000" fill="none" stroke-dasharray="0.001 0.001" )x"
                         uR"x(d="M0,0L1000,0L1000,10"/>)x"_qs;
    // This row alone is saved back, since saving and loading again takes time and the other rows
    // end in the same kind of document.
    QTest::newRow("read-from-its-text") << QString() << path << 10 << true;
    QTest::newRow("read-through-a-dom") << u"<!DOCTYPE project>\n"_qs << path << 10 << false;
    // The items' limits hold wherever the content is: inside a use, or in an item inside an
    // item (which sends the file through a DOM).
    QTest::newRow("drawn-through-a-use")
            << QString()
            << uR"x(<defs><g id="line">%1</g></defs><use xlink:href="#line"/>)x"_qs.arg(path) << 10
            << false;
    // There are 10 outer items with one inside each, so 20 in all, and both the outer line and the
    // inner one draw on the limit.
    QTest::newRow("item-inside-an-item")
            << QString()
            << path
                       + uR"x(<symbol id="inner" imagedata-type="vectorStroke"><g>%1</g></symbol>)x"_qs
                                 .arg(path)
            << 20 << false;
}

void tst_ProjectLoader::importLimitsHoldForTheWholeFile()
{
    QFETCH(QString, prolog);
    QFETCH(QString, item);
    QFETCH(int, items);
    QFETCH(bool, saveBack);
    constexpr int Outer = 10;
    // What the SVG importer files for a whole document.
    constexpr qint64 MaxElements = 1000000;

    QString defs;
    QString placements;
    for (int i = 1; i <= Outer; ++i) {
        defs += uR"x(<symbol id="D%1" imagedata-type="vectorStroke"><g>%2</g></symbol>)x"_qs.arg(
                QString::number(i), item);
        placements += uR"x(<use xlink:href="#D%1"/>)x"_qs.arg(i);
    }
    QString xml = projectXml(u"2.0"_qs, defs, placements);
    if (!prolog.isEmpty())
        xml.insert(xml.indexOf(u'\n') + 1, prolog);
    Fixture fixture;
    const QString path = fixture.write(u"dashes.hvpj"_qs, xml);
    const Load load = Fixture::load(path);

    const auto elementCount = [](const Project &project) {
        qint64 count = 0;
        for (const SymbolPtr &symbol : project.symbols()) {
            for (const QPainterPath &outline :
                 qobject_cast<const VectorImageData *>(symbol->imageData())->painterPaths())
                count += outline.elementCount();
        }
        return count;
    };
    const QList<SymbolPtr> symbols = load.project->symbols();
    // At least one item must have come in and at least one must have been left out, or the limit
    // was not what stopped the reading.
    QVERIFY2(symbols.size() >= 1 && symbols.size() < Outer,
             qPrintable(QString::number(symbols.size())));
    const qint64 elements = elementCount(*load.project);
    QVERIFY2(elements > MaxElements / 2 && elements <= MaxElements,
             qPrintable(QString::number(elements)));
    // The inner items have ids that do not begin with D and no placement of their own, so they are
    // left out of the count that is compared with the root's children.
    const qsizetype placed = std::count_if(symbols.cbegin(), symbols.cend(),
                                           [](const auto &s) { return s->id().startsWith(u'D'); });
    QCOMPARE(load.project->rootGroup()->childCount(), placed);
    // The last item read was cut short; the rest were left out, and their placements with them
    // without a word of their own.
    QCOMPARE(load.report.status, ProjectLoader::Status::PartlyLoaded);
    // Items left out and the one that was cut short are counted together. If two of ten were
    // loaded, eight are missing and the second was read in part, which makes 10 - 2 + 1 = 9.
    const qsizetype overLimits = items - symbols.size() + 1;
    QCOMPARE(load.report.errorString,
             u"%1 was opened, but not all of it: the artwork of %2 item(s) reaches the import "
             "limits and was read only in part or not at all. The drawing expands to more than "
             "1,000,000 path segments; only part of it was imported."_qs.arg(path)
                     .arg(overLimits));

    // Saved back, the file holds what was loaded, and reads back whole (but for moves after the
    // last dash, which draw nothing).
    if (!saveBack)
        return;
    const QString saved = fixture.dir() + u"/saved.hvpj"_qs;
    QVERIFY(load.project->save(saved));
    // About eight bytes a path element: a file at the limits saves as a file the program opens
    // at once (4 million elements were saved as 33.7 MB and took 8 s to open again).
    QVERIFY2(QFileInfo(saved).size() < 12 * 1024 * 1024,
             qPrintable(QString::number(QFileInfo(saved).size())));
    const Load again = Fixture::load(saved);
    QCOMPARE(again.report.status, ProjectLoader::Status::Loaded);
    QCOMPARE(again.project->symbols().size(), symbols.size());
    const qint64 readBack = elementCount(*again.project);
    // An item may lose the one move behind its last dash when it is written, so the count may
    // shrink by one for each item and must not grow.
    QVERIFY2(readBack <= elements && readBack >= elements - symbols.size(),
             qPrintable(QString::number(readBack)));
}

// A row is a file and whether the quick scanner answers it. True does not mean that the file is
// valid as a project: a file with two drawings or none is still scanned. False means that the
// scanner steps back and the stream reader decides.
void tst_ProjectLoader::splitPassesAgree_data()
{
    QTest::addColumn<QByteArray>("file");
    // Whether the scanner's pass answers, or leaves the file to the stream reader's.
    QTest::addColumn<bool>("fast");

    const QByteArray prolog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const auto project = [&](const QByteArray &defs, const QByteArray &placements) -> QByteArray {
        return prolog
               + "<project name=\"p\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
                 " <machine type=\"x\" laser=\"y\"/>\n"
                 " <svg version=\"1.2\" xmlns=\"http://www.w3.org/2000/svg\" "
                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n  <defs>\n"
               + defs + "  </defs>\n" + placements + " </svg>\n</project>\n";
    };
    const QByteArray stroke = StrokeSymbol.toUtf8() + '\n';
    const QByteArray text = TextSymbol.toUtf8() + '\n';
    const QByteArray useS = "  <use xlink:href=\"#S\" transform=\"matrix(1,0,0,1,2,3)\" "
                            "rotatedAngle=\"0\"/>\n";
    const auto item = [](const QByteArray &attributes, const QByteArray &content) -> QByteArray {
        return "<symbol id=\"A\" name=\"a\" laserPower=\"40\" imagedata-type=\"vectorFill\""
               + attributes + ">" + content + "</symbol>\n";
    };
    const QByteArray artwork = "<g><path fill=\"#000\" d=\"M0,0L1,0L1,1\"/></g>";

    {
        QFile file(QStringLiteral(TEST_DATA_DIR "/every-kind.hvpj"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow("saved by the program") << file.readAll() << true;
    }
    QByteArray many;
    QByteArray uses;
    for (int i = 0; i < 40; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        many += "<symbol laserPower=\"30\" hatch=\"horizontal(0.10)\" blower=\"High\" times=\"1\" "
                "id=\""
                + id
                + "\" rasterDpi=\"254\" headSpeed=\"6000\" enable=\"1\" "
                  "imagedata-type=\"vectorStroke\" name=\"line\"><g><path fill=\"none\" d=\"M0,0L"
                + QByteArray::number(i) + ",1\" stroke=\"#000000\"/></g></symbol>\n";
        uses += "<use xlink:href=\"#" + id + "\" transform=\"matrix(1,0,0,1,"
                + QByteArray::number(i) + ",0)\" rotatedAngle=\"0\"/>\n";
    }
    QTest::newRow("many simple items") << project(many, uses) << true;
    QTest::newRow("stroke and text")
            << project(stroke + text, useS + "<use xlink:href=\"#T\"/>") << true;
    // sliced() cuts off exactly the declaration, which is the prolog project() puts in front.
    QTest::newRow("no declaration") << project(stroke, useS).sliced(prolog.size()) << true;
    QTest::newRow("standalone declaration")
            << project(stroke, useS).replace("encoding=\"utf-8\"", "standalone='yes'") << true;
    QTest::newRow("CRLF") << project(stroke + text, useS).replace("\n", "\r\n") << true;
    QTest::newRow("CR alone") << project(stroke + text, useS).replace("\n", "\r") << true;
    QTest::newRow("tabs and line breaks in values")
            << project(item(" hatch=\"grid(\t0.2)\" transform=\"a\r\nb\rc\nd\"", artwork),
                       "  <use xlink:href=\"#A\"\ttransform=\"matrix(1,0,0,1,\r\n0,0)\"/>\n")
            << true;
    QTest::newRow("entities and character references") << project(
            item(" hatch=\"&lt;&amp;&gt;&quot;&apos;&#9;&#x9;&#10;&#13;&#x1F642;\"", artwork),
            "  <use xlink:href=\"&#x23;A\" rotatedAngle='&#51;&#48;'/>\n")
                                                       << true;
    QTest::newRow("values outside ASCII")
            << project(item(" hatch=\"é 🙂 日本語\u00a0\u3000\"", artwork),
                       "  <use xlink:href=\"#A\" transform=\"ü\"/>\n")
            << true;
    // Values the scanner's pass keeps as written, and ones it decodes, side by side.
    QTest::newRow("values as written and decoded") << project(
            item(" hatch=\"\x7f~ \xf4\x8f\xbf\xbd\" y-pitch=\"\xc2\xa0&amp;\xe2\x82\xac\" "
                 "blower=\"\xef\xbf\xbd\t\" times=\"&#x10FFFF;\"",
                 artwork),
            "  <use xlink:href=\"#A\" transform=\"\xe6\x97\xa5\" rotatedAngle=\"\"/>\n")
                                                   << true;
    {
        // Short values, whose bytes are read in words, with a character only the decoder reads
        // at every place.
        QByteArray placements;
        for (const QByteArray &special :
             {QByteArray("&amp;"), QByteArray("\t"), QByteArray("\xc3\xa9"), QByteArray("\x7f"),
              QByteArray(">"), QByteArray("\xe3\x80\x80")}) {
            // For six special characters and filler lengths from 0 to 17, the character is put at
            // every place. That is 1 + 2 + ... + 18 = 171 values a character and 1,026 in the one
            // file, so the start, the end and the border between two words are all met.
            for (int length = 0; length <= 17; ++length) {
                for (int at = 0; at <= length; ++at) {
                    placements += "<use xlink:href=\"#S\" transform=\"" + QByteArray(at, 'x')
                                  + special + QByteArray(length - at, 'y') + "\"/>\n";
                }
            }
        }
        QTest::newRow("special characters at every place of short values")
                << project(stroke, placements) << true;
    }
    // A character the stream reader refuses, at the first and the last place of short values.
    for (const char *refused : {"<", "\x01", "\x80"}) {
        for (int length = 1; length <= 17; ++length) {
            // First and last place are the same for a value of one byte, so the loop stops after
            // the first to avoid a second row of the same name. Each byte gives 1 + 16 x 2 = 33
            // rows, 99 for the three.
            for (const int at : {0, length - 1}) {
                QByteArray value(length, 'v');
                value.replace(at, 1, refused);
                // The conversion to uchar matters where char is signed: the byte 80 would
                // otherwise be widened to a negative int and printed as ffffff80.
                QTest::addRow("byte %02x at %d of %d", uchar(*refused), at, length)
                        << project(stroke, "<use xlink:href=\"#S\" transform=\"" + value + "\"/>\n")
                        << false;
                if (length == 1)
                    break;
            }
        }
    }
    // The copies are needed because replace() changes the array it is called on. The types are the
    // known ones spelled with references, except that the last has a blank at its end, which makes
    // it another word.
    QTest::newRow("item kinds given by references") << project(
            QByteArray(stroke).replace("\"vectorStroke\"", "\"vector&#x53;troke\"")
                    + QByteArray(text).replace("\"text\"", "'&#116;ext'")
                    + item(" blower=\"Low\"", artwork).replace("\"vectorFill\"", "\"raster&#32;\""),
            useS + "<use xlink:href=\"#T\"/><use xlink:href=\"#A\"/>")
                                                    << true;
    // One letter too few, another last letter and a blank too many: a comparison that looks at a
    // prefix or at a part of the bytes would take these for known types.
    QTest::newRow("item kinds near the known ones")
            << project(QByteArray(stroke).replace("\"vectorStroke\"", "\"vectorStrok\"")
                               + QByteArray(text).replace("\"text\"", "\"tex\xc3\xbc\"")
                               + item({}, artwork).replace("\"vectorFill\"", "\"vectorFill \""),
                       useS + "<use xlink:href=\"#T\"/><use xlink:href=\"#A\"/>")
            << true;
    QTest::newRow("single quotes and markup in values")
            << project(item(" hatch='a\"b>c' y-pitch=\"it's\"", artwork), useS) << true;
    QTest::newRow("comment before the artwork")
            << project(item({}, "<!-- c -->" + artwork), useS) << true;
    QTest::newRow("comment after the artwork")
            << project(item({}, artwork + "<!-- c -->"), useS) << true;
    QTest::newRow("comments everywhere") << project(item({}, artwork), "<!---->" + useS)
                                                            .replace("?>\n", "?>\n<!-- a -->")
                                                            .replace("<defs>", "<defs><!-- <g> -->")
                                                    + "<!-- z -->"
                                         << true;
    QTest::newRow("processing instruction before the artwork")
            << project(item({}, "<?pi data?>" + artwork), useS) << true;
    QTest::newRow("processing instruction without data")
            << project(item({}, "<?pi?>" + artwork), "<?pi x y?>" + useS) << true;
    QTest::newRow("CDATA before the artwork")
            << project(item({}, "<![CDATA[ <x> ]]>" + artwork), useS) << true;
    QTest::newRow("spacing CDATA before the artwork")
            << project(item({}, "<![CDATA[ ]]>" + artwork), useS) << true;
    // Before the artwork an empty CDATA section leaves the file to the stream reader, while the
    // next row shows that the quick pass takes it elsewhere. Spacing written as references,
    // further down, is left to the stream reader in the same way.
    QTest::newRow("empty CDATA before the artwork")
            << project(item({}, "<![CDATA[]]>" + artwork), useS) << false;
    QTest::newRow("empty CDATA elsewhere")
            << project(item({}, artwork + "<![CDATA[]]>"), useS) << true;
    QTest::newRow("text before the artwork") << project(item({}, "x" + artwork), useS) << true;
    QTest::newRow("entity before the artwork")
            << project(item({}, " &amp; " + artwork), useS) << true;
    QTest::newRow("spacing before the artwork")
            << project(item({}, " \t\r\n" + artwork), useS) << true;
    QTest::newRow("no-break spaces before the artwork")
            << project(item({}, "\u00a0\u3000" + artwork), useS) << true;
    QTest::newRow("spacing reference before the artwork")
            << project(item({}, " &#32;&#x9; " + artwork), useS) << false;
    QTest::newRow("empty artwork") << project(item({}, "<g/>"), useS) << true;
    QTest::newRow("no artwork") << project(item({}, {}), useS) << true;
    QTest::newRow("path first") << project(item({}, "<path d=\"M0,0\"/>" + artwork), useS) << true;
    QTest::newRow("raster item") << project(
            "<symbol id=\"R\" imagedata-type=\"raster\"><g><image width=\"2\" "
            "height=\"2\" xlink:href=\""
                    + pngDataUrl().toUtf8() + "\"/></g></symbol>\n",
            "<use xlink:href=\"#R\"/>")
                                 << true;
    QTest::newRow("item in an item's artwork")
            << project(item({}, "<g>" + stroke + "</g>"), useS) << true;
    QTest::newRow("svg in an item's artwork") << project(item({}, "<g><svg/></g>"), useS) << true;
    QTest::newRow("item in a text item") << project(
            QByteArray(text).replace("</g></symbol>", QByteArray("</g>" + stroke + "</symbol>")),
            useS) << true;
    QTest::newRow("text item with line breaks")
            << project(QByteArray(text).replace(">Hi<", ">H\r\ni &amp; &#x3042;<"), useS) << true;
    QTest::newRow("groups of placements")
            << project(stroke, "<g transform=\"rotate(3)\" id=\"g1\"><g>" + useS
                                       + "</g><rect rect:height=\"3\"/>" + useS + "</g>" + useS)
            << true;
    QTest::newRow("two drawings") << project(stroke, useS + "<svg/>") << true;
    QTest::newRow("no drawing") << prolog + "<project version=\"2.0\"><defs/></project>" << true;
    QTest::newRow("spacing around the root")
            << project(stroke, useS).replace("?>\n", "?>\n \t\r\n") + "\n\n"
            << true;
    QTest::newRow("many attributes")
            << project(item(" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" "
                            "a8=\"8\" a9=\"9\" a10=\"\" a11=\"\" a12=\"\" a13=\"\" a14=\"\" "
                            "a15=\"\" a16=\"\" a17=\"\" hatch=\"\"",
                            artwork),
                       useS)
            << true;

    // Nesting at the bound and beyond it.
    const auto nested = [&](int depth) -> QByteArray {
        // The project, the drawing and a use take three levels.
        QByteArray groups;
        // The loop starts at 3 for the levels that are there anyway, so nested(10) writes seven
        // groups. The count must follow project(): another wrapper there would shift the bound by
        // one.
        for (int i = 3; i < depth; ++i)
            groups += "<g>";
        groups += useS;
        for (int i = 3; i < depth; ++i)
            groups += "</g>";
        return project(stroke, groups);
    };
    QTest::newRow("nested to the bound") << nested(ProjectLoader::MaxElementDepth) << true;
    QTest::newRow("nested beyond the bound") << nested(ProjectLoader::MaxElementDepth + 1) << false;
    // The end of the file is cut off behind the point where the depth is exceeded. Both ways still
    // have to give the same answer, whichever of the two troubles they meet first.
    QTest::newRow("nested beyond the bound, then broken")
            << nested(ProjectLoader::MaxElementDepth + 1).chopped(30) << false;

    // What only the stream reader reads, or nobody does.
    QTest::newRow("document type")
            << project(stroke, useS).replace("?>\n", "?>\n<!DOCTYPE p>\n") << false;
    QTest::newRow("declared entity")
            << project(stroke, useS)
                       .replace("?>\n", "?>\n<!DOCTYPE p [<!ENTITY e \"x\">]>\n")
                       .replace("name=\"line\"", "name=\"&e;\"")
            << false;
    QTest::newRow("undeclared entity") << project(item(" hatch=\"&e;\"", artwork), useS) << false;
    QTest::newRow("Latin-1") << project(stroke, useS)
                                        .replace("utf-8", "iso-8859-1")
                                        .replace("name=\"line\"", "name=\"\xe9\"")
                             << false;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + project(stroke, useS) << false;
    QTest::newRow("spacing before the declaration") << " " + project(stroke, useS) << false;
    QTest::newRow("name outside ASCII") << project(stroke, "<g><gé/></g>" + useS) << false;
    QTest::newRow("invalid UTF-8") << project(item(" hatch=\"\xc3\"", artwork), useS) << false;
    QTest::newRow("surrogate in UTF-8")
            << project(item(" hatch=\"\xed\xa0\x80\"", artwork), useS) << false;
    QTest::newRow("control character") << project(item(" hatch=\"\x01\"", artwork), useS) << false;
    QTest::newRow("noncharacter in a kept value")
            << project(item(" hatch=\"a\xef\xbf\xbe\"", artwork), useS) << false;
    QTest::newRow("overlong UTF-8 in a kept value")
            << project(item(" hatch=\"\xc0\xaf\"", artwork), useS) << false;
    QTest::newRow("invalid UTF-8 in another value")
            << project(item(" other=\"\xff\"", artwork), useS) << false;
    QTest::newRow("control character in another value")
            << project(item(" other=\"a\x1f\"", artwork), useS) << false;
    QTest::newRow("truncated") << project(stroke, useS).chopped(10) << false;
    QTest::newRow("mismatched end tag") << project(item({}, "<g></h>"), useS) << false;
    QTest::newRow("duplicate attribute") << project(item(" name=\"b\"", artwork), useS) << false;
    QTest::newRow("'<' in a value") << project(item(" hatch=\"<\"", artwork), useS) << false;
    QTest::newRow("']]>' in text") << project(item({}, "]]>" + artwork), useS) << false;
    QTest::newRow("text after the root") << project(stroke, useS) + "x" << false;
    QTest::newRow("two roots") << project(stroke, useS) + "<p/>" << false;
    QTest::newRow("comment before the declaration")
            << "<!-- a -->" + project(stroke, useS) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("nothing but spacing") << QByteArray(" \n") << false;
}

// Three calls are compared for the same bytes: the scanner, the stream reader and split(), which
// chooses between them. The stream reader is the standard; where the scanner answers, it has to
// say the same, and split() has to match in either case.
void tst_ProjectLoader::splitPassesAgree()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fast);

    const int limit = ProjectLoader::MaxElementDepth;
    const std::optional<ProjectText> scanned = ProjectText::splitFast(file, limit);
    // Without this check a scanner that gave up on everything would pass, because the comparison
    // below would then be skipped.
    QCOMPARE(scanned.has_value(), fast);
    const ProjectText streamed = ProjectText::splitByStreamReader(file, limit);
    if (scanned)
        QCOMPARE(describeSplit(*scanned, file), describeSplit(streamed, file));
    QCOMPARE(describeSplit(ProjectText::split(file, limit), file), describeSplit(streamed, file));
}

// Here no expectation is written down for a file: the scanner may decline it, but if it answers,
// it must agree with the stream reader. That lets new files be added to the folders without
// touching the test.
void tst_ProjectLoader::splitPassesAgreeOnEveryCorpusFile()
{
    // The fuzzer's corpus of project files, and the files the tests read.
    const QStringList folders{QStringLiteral(TEST_SOURCE_DIR "/../../fuzz/corpus/project"),
                              QStringLiteral(TEST_SOURCE_DIR "/../../fuzz/crashes/project"),
                              QStringLiteral(TEST_DATA_DIR)};
    int answered = 0;
    int files = 0;
    for (const QString &folder : folders) {
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
            QFile in(info.filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray file = in.readAll();
            ++files;
            const std::optional<ProjectText> scanned
                    = ProjectText::splitFast(file, ProjectLoader::MaxElementDepth);
            if (!scanned)
                continue;
            ++answered;
            const ProjectText streamed
                    = ProjectText::splitByStreamReader(file, ProjectLoader::MaxElementDepth);
            // QVERIFY2 is used instead of QCOMPARE so that a failure names the file.
            QVERIFY2(describeSplit(*scanned, file) == describeSplit(streamed, file),
                     qPrintable(info.filePath()));
        }
    }
    // A folder that does not exist lists no files and raises no error. The two counts keep the
    // test from passing when the paths are wrong or when the scanner declined every file.
    QVERIFY(files > 100);
    QVERIFY(answered > 0);
}

// Brings the main function and the application object, which fonts and text layout need. The class
// with Q_OBJECT is defined in this source file, so the output of moc has to be included behind it.
QTEST_MAIN(tst_ProjectLoader)
#include "tst_projectloader.moc"
