// Importing artwork through the main window: files from the dialog, drops on the canvas and the
// image editor road, each file one undo step, against real files in a temporary home.

#include "apptest.h"
#include "documentroundtrip.h"
#include <specialfiles.h>

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/projectcontroller.h>
#include <importcontroller.h>
#include <mainwindow.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>
#include <projectfilecontroller.h>

#include <document/contentmemory.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <dxf/dxfparser.h>
#include <svg/rasterpicture.h>

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QImageWriter>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStringEncoder>
#include <QUndoCommand>
#include <QUndoStack>

#include <addresslimit.h>
#include <disguisedxml.h>
#include <expandingxml.h>
#include <hostilepictures.h>

#include <atomic>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process as the program runs it (the image reader's limit it sets at start), and then,
// once asked, with the address space it holds and extra bytes more as all the memory there is:
// the memory the program itself reads, with nothing set for testing. Both as they were once it
// goes.
class LittleMemory
{
public:
    LittleMemory()
        : m_readerLimit(QImageReader::allocationLimit())
    {
        RasterPicture::applyAllocationLimit();
        m_saved = getrlimit(RLIMIT_AS, &m_addressSpace) == 0;
    }
    ~LittleMemory()
    {
        if (m_saved)
            setrlimit(RLIMIT_AS, &m_addressSpace);
        QImageReader::setAllocationLimit(m_readerLimit);
    }
    LittleMemory(const LittleMemory &) = delete;
    LittleMemory &operator=(const LittleMemory &) = delete;

    bool leave(rlim_t extraMiB)
    {
        return m_saved && limitAddressSpaceToCurrentPlus(extraMiB << 20);
    }

private:
    int m_readerLimit;
    rlimit m_addressSpace{};
    bool m_saved = false;
};

// Whether a refusal says that the file needs the given bytes, in MB as it tells them.
bool saysItNeeds(const QString &description, qint64 needed)
{
    return description.contains(
            QStringLiteral("needs about %1 MB of memory").arg((needed + 999999) / 1000000));
}

const QString SvgText = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"20mm\" "
        "viewBox=\"0 0 40 20\"><rect x=\"2\" y=\"2\" width=\"30\" height=\"10\" fill=\"#000\"/>"
        "<circle cx=\"30\" cy=\"12\" r=\"5\" fill=\"none\" stroke=\"#000\"/></svg>");

// Speeds and powers unlike the built-in defaults, to see that new items take the user's.
const LaserParameterValue UserDefaults(1234, 56, 2, 300, Hatch(Hatch::Horizontal, 0.2),
                                       Blow(Blow::Low), true);

// Drags a file onto the canvas as a file manager does: enter, and the drop only when the
// view accepts the file. Whether it accepted.
bool dropOnView(QWidget *viewport, const QString &path)
{
    const QPoint at = viewport->rect().center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return true;
}

} // namespace

class tst_Import : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void file_addsOneUndoStep_data();
    void file_addsOneUndoStep();
    void file_outsideTheWorkAreaIsOfferedTheOrigin();
    void file_unreadableAddsNothingAndSaysSo();
    void file_onlyRegularFilesAreRead_data();
    void file_onlyRegularFilesAreRead();
    void file_tooLargePictureSaysSo_data();
    void file_tooLargePictureSaysSo();
    void file_beyondTheMemoryAvailableSaysSo_data();
    void file_beyondTheMemoryAvailableSaysSo();
    void embeddedDrawingsOpenNothing_data();
    void embeddedDrawingsOpenNothing();
    void file_disguisedIsHeldAsItsPlainForm_data();
    void file_disguisedIsHeldAsItsPlainForm();
    void file_beyondTheMachinesMemoryWithNothingSet_data();
    void file_beyondTheMachinesMemoryWithNothingSet();
    void file_pictureWeighedByItsDecodedSize_data();
    void file_pictureWeighedByItsDecodedSize();
    void file_drawingRefusedSaysWhy_data();
    void file_drawingRefusedSaysWhy();
    void file_documentTypesHeldToOneBound_data();
    void file_documentTypesHeldToOneBound();
    void file_reusesBeyondTheBoundSaysSo_data();
    void file_reusesBeyondTheBoundSaysSo();
    void file_outOfMemoryKeepsTheDocument_data();
    void file_outOfMemoryKeepsTheDocument();
    void file_outOfMemoryWhileShowingKeepsTheDocument_data();
    void file_outOfMemoryWhileShowingKeepsTheDocument();
    void paste_outOfMemoryWhileShowingKeepsTheDocument_data();
    void paste_outOfMemoryWhileShowingKeepsTheDocument();
    void itemList_outOfMemoryWhileScrollingSaysSo();
    void dialog_loadsEveryFileInOrder();
    void drop_importsOnlyTheFirstFile();
    void drop_projectFileAsksTheSaveQuestion();
    void drop_projectFileWithAnotherGoesToTheLoader();
    void drop_missingProjectKeepsTheDocument();
    void drop_throughTheCanvasView();
    void editor_rasterFilesGoThroughIt_data();
    void editor_rasterFilesGoThroughIt();
    void editor_results_data();
    void editor_results();
    void editor_nothingTracedMakesNoItem_data();
    void editor_nothingTracedMakesNoItem();
    void editor_itemPictureBeyondTheMemoryIsRefused();
    void file_stackedStrokesJoinWhole_data();
    void file_stackedStrokesJoinWhole();
    void itemList_showsEveryItemAtOnce_data();
    void itemList_showsEveryItemAtOnce();
    void originQuestion_showsNoNegativeZero_data();
    void originQuestion_showsNoNegativeZero();

private:
    QString writePng(const QString &name);
    QString writeSvg(const QString &name);
    QString copyData(const QString &name);
    Project *project() const { return m_window->currentProject(); }
    QUndoStack *stack() const { return m_window->undoStackForTests(); }
    ImportController *imports() const { return m_window->importFlows(); }
    GraphicsScene *scene() const { return m_window->findChild<GraphicsScene *>(); }
    // Makes the first canvas item or item-list cell built from now on fail for want of
    // memory (stage "canvas" or "list"); calls counts the attempts. None: the probes go.
    void failFirstBuild(const QString &stage, int *calls);
    // Imports the file as the user does: dropped on the canvas, or chosen with File > Add Item.
    void importThroughTheWindow(const QString &path, bool dropped);
    // What the document shows: its items, canvas items and list rows, and its undo steps.
    using Shown = DocumentShown;
    Shown shown() const { return documentShown(m_window.get()); }

    AppTestHome m_home;
    std::unique_ptr<MainWindow> m_window;
    int m_editorCalls = 0;
    int m_editorType = 0;
    // The editor's trace found no outline.
    bool m_nothingTraced = false;
    QList<int> m_questions;
};

void tst_Import::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_Import::init()
{
    m_home.seedSettings();
    UserSetting::instance->setDefaultParameterValue(UserDefaults);
    m_window = std::make_unique<MainWindow>(nullptr, quietMachine());
    m_window->show();
    m_editorCalls = 0;
    m_editorType = 0;
    m_nothingTraced = false;
    // Drawings that reach outside the work area are offered a move and a fit; these tests keep
    // the artwork where it is and note what was asked.
    m_questions.clear();
    m_window->contentFlows()->setAsker(
            [this](ProjectController::Question question, const QString &, const QString &) {
                m_questions << int(question);
                return false;
            });
    imports()->setImageEditor(
            [this](const QImage &picture, int *type, QImage *edited, QPainterPath *traced) {
                ++m_editorCalls;
                if (m_editorType < 0)
                    return false;
                *type = m_editorType;
                *edited = picture;
                QPainterPath outline;
                if (!m_nothingTraced)
                    outline.addRect(0, 0, picture.width(), picture.height());
                *traced = outline;
                return true;
            });
}

void tst_Import::cleanup()
{
    SystemMemory::setAvailableBytesForTesting(-1);
    stack()->setClean();
    m_window.reset();
}

QString tst_Import::writePng(const QString &name)
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(5, 5, 20, 10, Qt::black);
    painter.end();
    const QString path = m_home.path(name);
    return picture.save(path, "PNG") ? path : QString();
}

QString tst_Import::writeSvg(const QString &name)
{
    const QString path = m_home.path(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(SvgText.toUtf8());
    return path;
}

QString tst_Import::copyData(const QString &name)
{
    const QString path = m_home.path(name);
    QFile::remove(path);
    return QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + name, path) ? path : QString();
}

void tst_Import::file_outsideTheWorkAreaIsOfferedTheOrigin()
{
    // A drawing placed 1 m to the right of the work area.
    const QString path = m_home.path(QStringLiteral("far.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1100mm\" height=\"50mm\" "
               "viewBox=\"0 0 1100 50\"><rect x=\"1000\" y=\"10\" width=\"40\" height=\"20\" "
               "fill=\"red\"/></svg>");
    file.close();

    m_window->contentFlows()->setAsker(
            [this](ProjectController::Question question, const QString &, const QString &) {
                m_questions << int(question);
                return question == ProjectController::Question::MoveToOrigin;
            });
    imports()->loadImageFile(path);
    QCOMPARE(stack()->count(), 1);
    QVERIFY(m_questions.contains(int(ProjectController::Question::MoveToOrigin)));
    const QRectF placed = project()->rootGroup()->children().first()->sceneBoundingRect();
    QVERIFY2(qAbs(placed.left()) < 0.01 && qAbs(placed.top()) < 0.01,
             qPrintable(QStringLiteral("%1, %2").arg(placed.left()).arg(placed.top())));
    stack()->undo();
    QCOMPARE(project()->rootGroup()->childCount(), 0);
}

void tst_Import::file_addsOneUndoStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("png") << "png";
    QTest::newRow("svg") << "svg";
    QTest::newRow("dxf") << "dxf";
}

void tst_Import::file_addsOneUndoStep()
{
    QFETCH(QString, kind);
    const QString path = kind == QLatin1String("png") ? writePng(QStringLiteral("art.png"))
                         : kind == QLatin1String("svg")
                                 ? writeSvg(QStringLiteral("art.svg"))
                                 : copyData(QStringLiteral("line-and-circle.dxf"));
    QVERIFY(!path.isEmpty());

    imports()->loadImageFile(path);
    QCOMPARE(stack()->count(), 1);
    QVERIFY(!stack()->isClean());
    const int items = int(project()->symbols().size());
    QVERIFY(items > 0);
    QCOMPARE(project()->rootGroup()->childCount(), 1);
    for (const SymbolPtr &symbol : project()->symbols()) {
        QCOMPARE(symbol->laserParameter()->speed(), UserDefaults.speed);
        QCOMPARE(symbol->laserParameter()->power(), UserDefaults.power);
    }
    QCOMPARE(m_editorCalls, 0);

    stack()->undo();
    QVERIFY(project()->symbols().isEmpty());
    QCOMPARE(project()->rootGroup()->childCount(), 0);
    stack()->redo();
    QCOMPARE(project()->symbols().size(), items);
    QCOMPARE(project()->rootGroup()->childCount(), 1);
    // The canvas shows what the document holds.
    const auto placedOnCanvas = [this] {
        const QList<QGraphicsItem *> items = m_window->canvasScene()->items();
        return std::count_if(items.begin(), items.end(), [](QGraphicsItem *item) {
            return item->type() == GraphicsItem::Type && !item->parentItem();
        });
    };
    QTRY_COMPARE(placedOnCanvas(), 1);
    stack()->undo();
    QTRY_COMPARE(placedOnCanvas(), 0);
}

void tst_Import::file_unreadableAddsNothingAndSaysSo()
{
    const QString path = m_home.path(QStringLiteral("broken.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is no picture");
    file.close();

    ModalScript answers({QStringLiteral("Accept")});
    imports()->loadImageFile(path);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_onlyRegularFilesAreRead_data()
{
    // The name, what it is (a FIFO, a link to /dev/zero, a folder), whether it is dropped on the
    // canvas or chosen with File > Add Item, with the editor on for pictures or not, and the box
    // and the sentence the user is shown.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("throughEditor");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("reason");
    const QString imported = u"The file could not be imported."_qs;
    const QString opened = u"The project could not be opened."_qs;
    const QString pipe = u"is a pipe, not a file"_qs;
    const QString device = u"is a device, not a file"_qs;
    // Regular, of size 0, and read on without end: as a drawing it filled the memory, as a
    // picture it was called damaged.
    const QString process = u"is a file of the system's process information, not a file to open"_qs;
    for (const bool dropped : {false, true}) {
        const char *road = dropped ? "dropped" : "chosen";
        for (const QString &name : {u"art.png"_qs, u"art.svg"_qs, u"art.dxf"_qs}) {
            QTest::addRow("fifo %s, %s", qPrintable(name), road)
                    << name << u"fifo"_qs << dropped << false << imported << pipe;
            QTest::addRow("link to /dev/zero %s, %s", qPrintable(name), road)
                    << name << u"zero"_qs << dropped << false << imported << device;
            QTest::addRow("link to /proc/self/pagemap %s, %s", qPrintable(name), road)
                    << name << u"pagemap"_qs << dropped << false << imported << process;
        }
        QTest::addRow("link to /proc/self/pagemap art.png through the editor, %s", road)
                << u"art.png"_qs << u"pagemap"_qs << dropped << true << imported << process;
        QTest::addRow("fifo art.png through the editor, %s", road)
                << u"art.png"_qs << u"fifo"_qs << dropped << true << imported << pipe;
        QTest::addRow("folder art.svg, %s", road)
                << u"art.svg"_qs << u"folder"_qs << dropped << false << imported
                << u"is a folder, not a file"_qs;
    }
    // A project dropped on the canvas goes to the project's reader.
    QTest::newRow("fifo plan.hvpj, dropped")
            << u"plan.hvpj"_qs << u"fifo"_qs << true << false << opened << pipe;
    QTest::newRow("link to /dev/zero plan.kwm, dropped")
            << u"plan.kwm"_qs << u"zero"_qs << true << false << opened << device;
    for (const QString &name : {u"plan.hvpj"_qs, u"plan.kwm"_qs, u"plan.kpz"_qs}) {
        QTest::addRow("link to /proc/self/pagemap %s, dropped", qPrintable(name))
                << name << u"pagemap"_qs << true << false << opened << process;
    }
}

// A FIFO given to an import held the window in its open for good, and a link to /dev/zero was
// read whole before the check of its memory ran: each is refused at once, with a sentence that
// says what it is, and nothing is added.
void tst_Import::file_onlyRegularFilesAreRead()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, dropped);
    QFETCH(bool, throughEditor);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    UserSetting::instance->setOpenEditorOnRasterImport(throughEditor);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    std::unique_ptr<ReadyFifo> fifo;
    QVERIFY(makeSpecialFile(kind, path, fifo));
    Project *before = project();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(boxes.seen, QStringList{box});
    QVERIFY2(boxes.description.contains(path + QLatin1Char(' ') + reason),
             qPrintable(boxes.description));
    if (fifo)
        QVERIFY(!fifo->wasOpened());
    QCOMPARE(m_editorCalls, 0);
    QCOMPARE(project(), before);
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_tooLargePictureSaysSo_data()
{
    QTest::addColumn<bool>("throughEditor");
    // Pixels a side the header claims, and what the user is told.
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("told");
    // Over half a gigabyte once decoded.
    const QString memory
            = u"it needs more than %1 MB of memory"_qs.arg(QImageReader::allocationLimit());
    QTest::newRow("straight") << false << 12000 << memory;
    QTest::newRow("through-the-editor") << true << 12000 << memory;
    // Beyond what Qt's reader takes whatever the memory: told as too large, not as unreadable.
    const QString sides = u"20000 x 20000 pixels, where a picture of its format may have at "
                          "most 16384 pixels a side"_qs;
    QTest::newRow("beyond-the-readers-sides-straight") << false << 20000 << sides;
    QTest::newRow("beyond-the-readers-sides-through-the-editor") << true << 20000 << sides;
}

// Qt refuses a picture beyond its memory limit with nothing but a log line; the user learns why.
void tst_Import::file_tooLargePictureSaysSo()
{
    QFETCH(bool, throughEditor);
    QFETCH(int, side);
    QFETCH(QString, told);
    UserSetting::instance->setOpenEditorOnRasterImport(throughEditor);
    const QByteArray bytes = HostilePictures::headerOnlyBmp(side, side);
    const QString path = m_home.path(QStringLiteral("huge.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    imports()->loadImageFile(path);
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(boxes.description.contains(QStringLiteral("The picture is too large: ") + told),
             qPrintable(boxes.description));
    QCOMPARE(m_editorCalls, 0);
    QCOMPARE(stack()->count(), 0);
}

void tst_Import::file_beyondTheMemoryAvailableSaysSo_data()
{
    QTest::addColumn<QString>("name");
    // Through File > Import, or dropped on the canvas.
    QTest::addColumn<bool>("dropped");
    // Whose count is held against the memory: the file's text, or the document a DXF drawing
    // turned into (where its blocks insert others); "outline": twice what the text needs with
    // its dash pattern left out.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<qint64>("spare"); // available beyond what that count needs
    QTest::addColumn<bool>("imported");

    QTest::newRow("fits") << u"art.svg"_qs << false << u"text"_qs << qint64(0) << true;
    QTest::newRow("a byte short") << u"art.svg"_qs << false << u"text"_qs << qint64(-1) << false;
    QTest::newRow("dxf-fits") << u"line-and-circle.dxf"_qs << false << u"text"_qs << qint64(0)
                              << true;
    QTest::newRow("dxf-a-byte-short")
            << u"line-and-circle.dxf"_qs << false << u"text"_qs << qint64(-1) << false;
    QTest::newRow("dxf-dropped-a-byte-short")
            << u"line-and-circle.dxf"_qs << true << u"text"_qs << qint64(-1) << false;
    // A dash pattern turns a few bytes into as many dashes as the importer draws.
    QTest::newRow("dashed-fits") << u"dashed.svg"_qs << false << u"text"_qs << qint64(0) << true;
    QTest::newRow("dashed-a-byte-short")
            << u"dashed.svg"_qs << false << u"text"_qs << qint64(-1) << false;
    QTest::newRow("dense-dashes-beyond-their-outline")
            << u"dense-dashes.svg"_qs << false << u"outline"_qs << qint64(0) << false;
    // The importer leaves out the paths beyond its bound on path elements: what it leaves out
    // needs nothing.
    QTest::newRow("beyond-the-importers-bound-fits")
            << u"beyond-the-bound.svg"_qs << false << u"text"_qs << qint64(0) << true;
    QTest::newRow("dxf-blocks-fit")
            << u"blocks.dxf"_qs << false << u"document"_qs << qint64(0) << true;
    QTest::newRow("dxf-blocks-a-byte-short")
            << u"blocks.dxf"_qs << false << u"document"_qs << qint64(-1) << false;
    QTest::newRow("dxf-blocks-dropped-a-byte-short")
            << u"blocks.dxf"_qs << true << u"document"_qs << qint64(-1) << false;
}

// A drawing that would take more memory than the machine has is refused with the reason before
// anything of it is built: the system would otherwise end the program. A DXF drawing is held
// against it by its text before it is converted, and by the document it became before that is
// read.
void tst_Import::file_beyondTheMemoryAvailableSaysSo()
{
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    QFETCH(QString, stage);
    QFETCH(qint64, spare);
    QFETCH(bool, imported);
    QString path;
    if (name == u"blocks.dxf") {
        // One line, inserted as a block of 100 by 100 copies.
        path = m_home.path(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nL\n10\n0\n20\n0\n0\nLINE\n8\n0\n"
                   "10\n0\n20\n0\n11\n0.5\n21\n0.5\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\n"
                   "ENTITIES\n0\nINSERT\n8\n0\n2\nL\n10\n0\n20\n0\n70\n100\n71\n100\n44\n1\n"
                   "45\n1\n0\nENDSEC\n0\nEOF\n");
    } else if (name == u"beyond-the-bound.svg") {
        // Two paths of 600,000 lines each: the importer files the first.
        path = m_home.path(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray lines = "<path stroke=\"#ff0000\" fill=\"none\" d=\"M0 0"
                                 + QByteArray("h1").repeated(600000) + "\"/>";
        file.write(QByteArray(R"(<svg width="100mm" height="10mm" viewBox="0 0 100 10">)" + lines
                              + lines + "</svg>"));
    } else if (name.endsWith(u"dashes.svg") || name == u"dashed.svg") {
        // A line of 100 mm in dashes of 1 mm, or of a thousandth of one.
        path = m_home.path(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"(<svg width="100mm" height="10mm" viewBox="0 0 100 10">)"
                              R"(<path stroke="#ff0000" fill="none" stroke-dasharray=")")
                   + (name == u"dashed.svg" ? "1 1" : "0.001") + R"(" d="M0 5H100"/></svg>)");
    } else {
        path = name.endsWith(u".svg") ? writeSvg(name) : copyData(name);
    }
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const bool dxf = name.endsWith(u".dxf");
    const qint64 textNeeded
            = dxf ? ContentMemory::ofDxf(text).bytes() : ContentMemory::ofDrawing(text).bytes();
    qint64 documentNeeded = 0;
    if (dxf) {
        QByteArray svg;
        DxfParser converter;
        QVERIFY(converter.dxfToSvg(path, svg));
        documentNeeded = ContentMemory::ofDrawing(svg).bytes();
    }
    const qint64 needed = stage == u"document" ? documentNeeded : textNeeded;
    qint64 available = needed + spare;
    if (stage == u"outline") {
        QByteArray outline = text;
        outline.replace("stroke-dasharray", "data-dasharray");
        available = 2 * ContentMemory::ofDrawing(outline).bytes();
        QVERIFY(available < needed);
    }
    if (imported)
        available = std::max(textNeeded, documentNeeded);
    else if (stage == u"document")
        QVERIFY2(textNeeded <= available, "the text alone must fit");
    SystemMemory::setAvailableBytesForTesting(available);
    const auto restore = qScopeGuard([] { SystemMemory::setAvailableBytesForTesting(-1); });

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    QCOMPARE(stack()->count(), imported ? 1 : 0);
    if (imported) {
        QVERIFY(!project()->symbols().isEmpty());
        return;
    }
    QVERIFY(project()->symbols().isEmpty());
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(
            boxes.description.contains(
                    QStringLiteral("needs about %1 MB of memory").arg((needed + 999999) / 1000000)),
            qPrintable(boxes.description));
}

void tst_Import::embeddedDrawingsOpenNothing_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("dropped");
    // Whether the memory check counts with the figure the machine gives, as the user's program
    // does, or with one set, so that it counts wherever that figure is not read.
    QTest::addColumn<bool>("memorySet");

    for (const QString &named : {u"path"_qs, u"file-address"_qs, u"fifo"_qs}) {
        for (const bool memorySet : {false, true}) {
            const char *memory = memorySet ? "memory-set" : "memory-as-given";
            QTest::addRow("imported-naming-a-%s-%s", qPrintable(named), memory)
                    << named << false << memorySet;
            QTest::addRow("dropped-naming-a-%s-%s", qPrintable(named), memory)
                    << named << true << memorySet;
        }
    }
}

// A drawing inside an imported SVG names other files: neither the check before the import nor
// the import opens one, nor waits on one that never ends.
void tst_Import::embeddedDrawingsOpenNothing()
{
    QFETCH(QString, named);
    QFETCH(bool, dropped);
    QFETCH(bool, memorySet);

    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());
    const QString fifo = secret.dir.filePath(u"pipe"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString reference = named == u"path" ? secret.path
                              : named == u"file-address"
                                      ? QUrl::fromLocalFile(secret.path).toString()
                                      : fifo;
    const QByteArray inner
            = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" "
                             "height=\"4\"><image width=\"4\" height=\"4\" "
                             "xlink:href=\"%1\"/></svg>")
                      .arg(reference.toHtmlEscaped())
                      .toUtf8();
    const QString path = m_home.path(u"hostile.svg"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
               R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="20mm" height="10mm" )"
               R"(viewBox="0 0 20 10"><path d="M1 1H19V9H1Z"/>)"
               R"(<image width="4" height="4" xlink:href="data:image/svg+xml;base64,)"
               + inner.toBase64() + R"("/></svg>)");
    file.close();
    if (memorySet)
        SystemMemory::setAvailableBytesForTesting(qint64(1) << 40);

    // Whatever opens the FIFO waits there for a writer: it is let go, and remembered.
    std::atomic<bool> importing = true;
    std::atomic<bool> waitedOnTheFifo = false;
    std::thread release([&] {
        while (importing) {
            const int fd = ::open(QFile::encodeName(fifo).constData(),
                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waitedOnTheFifo = true;
                ::close(fd);
            }
            std::this_thread::yield();
        }
    });
    const auto joined = qScopeGuard([&] {
        importing = false;
        release.join();
    });

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    QCOMPARE(stack()->count(), 1);
    QVERIFY(!project()->symbols().isEmpty());
    QVERIFY(!waitedOnTheFifo);
    QCOMPARE(secret.watch.takeEvents(), 0);
}

void tst_Import::file_disguisedIsHeldAsItsPlainForm_data()
{
    QTest::addColumn<int>("form");
    const QList<DisguisedXml::Form> forms = DisguisedXml::forms();
    for (int i = 0; i < forms.size(); ++i)
        QTest::addRow("%s", forms.at(i).name) << i;
}

// A drawing behind a processing instruction holding a quote, or in another encoding than its
// ASCII declaration's line, is read by the importer as its plain form: with a byte less than
// the plain form needs, it is refused with what the plain form needs, as File > Import reaches
// it.
void tst_Import::file_disguisedIsHeldAsItsPlainForm()
{
    QFETCH(int, form);
    QByteArray content;
    for (int i = 0; i < 300; ++i)
        content += "<path stroke=\"#ff0000\" fill=\"none\" d=\"M0 " + QByteArray::number(i % 100)
                   + "h10v1h-10z\"/><text x=\"1\" y=\"" + QByteArray::number(i % 100)
                   + "\" font-size=\"4\">letters</text>";
    const QByteArray plain = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" )"
                             R"(height="100mm" viewBox="0 0 100 100">)"
                             + content + "</svg>";
    const QByteArray disguised = DisguisedXml::disguised(plain, DisguisedXml::forms().at(form));
    QVERIFY(!disguised.isEmpty());
    const QString path = m_home.path(QStringLiteral("disguised.svg"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(disguised);
    out.close();

    const qint64 needed = ContentMemory::ofDrawing(plain).bytes();
    SystemMemory::setAvailableBytesForTesting(needed - 1);
    const auto restore = qScopeGuard([] { SystemMemory::setAvailableBytesForTesting(-1); });
    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, false);
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    // The reader holds the file's bytes as well, more of them in UTF-16 and UTF-32.
    const qint64 counted = ContentMemory::ofDrawing(disguised).bytes();
    QVERIFY(counted >= needed);
    QVERIFY2(boxes.description.contains(QStringLiteral("needs about %1 MB of memory")
                                                .arg((counted + 999999) / 1000000)),
             qPrintable(boxes.description));
}

void tst_Import::file_beyondTheMachinesMemoryWithNothingSet_data()
{
    QTest::addColumn<QByteArray>("file");
    // What the box says beside the file's name.
    QTest::addColumn<QString>("reason");

    // 200 pictures whose headers claim 16,384 pixels square: over 200 GB once decoded.
    QByteArray pictures;
    const QByteArray picture = HostilePictures::headerOnlyBmp(16384, 16384).toBase64();
    for (int i = 0; i < 200; ++i)
        pictures
                += R"(<image x="0" y="0" width="10" height="10" xlink:href="data:image/bmp;base64,)"
                   + picture + "\"/>";
    const QByteArray drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                               R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" )"
                               R"(height="100mm" viewBox="0 0 100 100">)"
                               + pictures + "</svg>";
    const QString memory = u"MB of memory"_qs;
    QTest::newRow("pictures") << drawing << memory;
    // The XML reader decodes it after its byte-order mark.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("pictures in utf-16") << QByteArray(utf16(QString::fromUtf8(drawing))) << memory;
    // Read as the plain form by the importer's reader, and so by the check.
    for (const DisguisedXml::Form &form : DisguisedXml::forms())
        QTest::addRow("pictures, %s", form.name)
                << DisguisedXml::disguised(drawing, form) << memory;

    // Ten levels of ten entities: the reader refuses a reference beyond its bound on what one
    // expands to, and reads none of it.
    QByteArray laughs = R"(<!DOCTYPE svg [<!ENTITY e0 "1 1 ">)";
    for (int level = 1; level <= 10; ++level) {
        laughs += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&e" + QByteArray::number(level - 1) + ';';
        laughs += "\">";
    }
    laughs += R"(]><svg width="100mm" height="100mm" viewBox="0 0 100 100">)"
              R"(<path stroke="#000" fill="none" d="M0 0L&e10;"/></svg>)";
    const QString unread = u"Nothing in it could be read as a drawing"_qs;
    QTest::newRow("entities beyond the reader's bound") << laughs << unread;
    QTest::newRow("entities beyond the reader's bound, utf-16")
            << QByteArray(utf16(QString::fromUtf8(laughs))) << unread;
}

// The check on the machine's own figure, with nothing set for testing: a drawing that needs far
// more than any machine has is refused with the reason, as File > Import reaches it, in
// whatever form the reader reads it.
void tst_Import::file_beyondTheMachinesMemoryWithNothingSet()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QVERIFY(!file.isEmpty());
    QVERIFY(SystemMemory::availableBytes() > 0);
    const QString path = m_home.path(QStringLiteral("vast.svg"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, false);
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(boxes.description.contains(reason), qPrintable(boxes.description));
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_pictureWeighedByItsDecodedSize_data()
{
    // "plain" (one colour of 24 bits), "progressive" (a progressive JPEG) or "grey" (8 bits a
    // pixel), of width x height pixels: a few hundred KB that decode to hundreds of MB.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("throughEditor");
    QTest::addColumn<bool>("imported");

    QTest::newRow("plain-png-imported") << u"plain"_qs << 8000 << 8000 << false << false << false;
    QTest::newRow("plain-png-dropped") << u"plain"_qs << 8000 << 8000 << true << false << false;
    QTest::newRow("plain-png-for-the-editor")
            << u"plain"_qs << 8000 << 8000 << false << true << false;
    QTest::newRow("progressive-jpeg")
            << u"progressive"_qs << 8000 << 8000 << false << false << false;
    QTest::newRow("grey-png") << u"grey"_qs << 16000 << 4000 << false << false << false;
    QTest::newRow("small-png-imported") << u"plain"_qs << 1000 << 1000 << false << false << true;
    QTest::newRow("small-png-for-the-editor")
            << u"plain"_qs << 1000 << 1000 << true << true << true;
}

// A picture is held against the memory by what its header says it decodes to, not by its
// file's bytes: with the address space the process may still take below that, it is refused
// before it is decoded, saying what it needs, as File > Add Item and a drop reach it with
// nothing set for testing; a small one comes in within the same memory.
void tst_Import::file_pictureWeighedByItsDecodedSize()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, dropped);
    QFETCH(bool, throughEditor);
    QFETCH(bool, imported);
    UserSetting::instance->setOpenEditorOnRasterImport(throughEditor);
    m_editorType = 0;
    LittleMemory memory;

    const bool jpeg = kind == u"progressive";
    const QString path = m_home.path(jpeg ? u"large.jpg"_qs : u"large.png"_qs);
    {
        QImage picture(width, height,
                       kind == u"grey" ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        picture.fill(QColor(90, 140, 200));
        QImageWriter writer(path, jpeg ? "jpeg" : "png");
        writer.setProgressiveScanWrite(jpeg);
        QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 needed = ContentMemory::ofPicture(file.readAll()).bytes();
    file.close();
    QVERIFY(needed > qint64(width) * height * 2);

    // 400 MB left: a picture of 8,000 pixels square decodes to 256 MB within it, but the copies
    // the program makes of it do not fit.
    QVERIFY(memory.leave(400));
    const qint64 available = SystemMemory::availableBytes();
    QVERIFY(available >= 0);
    QCOMPARE(needed <= available, imported);

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    if (imported) {
        QCOMPARE(stack()->count(), 1);
        QCOMPARE(project()->symbols().size(), 1);
        QCOMPARE(m_editorCalls, throughEditor ? 1 : 0);
        return;
    }
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(saysItNeeds(boxes.description, needed), qPrintable(boxes.description));
    QCOMPARE(m_editorCalls, 0);
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_drawingRefusedSaysWhy_data()
{
    QTest::addColumn<QByteArray>("text");
    // What the box says beside the file's name.
    QTest::addColumn<QString>("reason");

    // Seventeen levels, each using the one below twice: 1.4 KB asking for 131,072 paths.
    QByteArray chain = R"(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)"
                       R"(<path id="l0" stroke="#000" d="M0 0h1"/>)";
    for (int level = 1; level <= 17; ++level) {
        const QByteArray below = "#l" + QByteArray::number(level - 1);
        chain += "<g id=\"l" + QByteArray::number(level) + "\"><use xlink:href=\"" + below
                 + "\"/><use xlink:href=\"" + below + "\"/></g>";
    }
    chain += R"(</defs><use xlink:href="#l17"/></svg>)";
    QTest::newRow("uses doubling at each level") << chain << u"(\"use\") expand"_qs;
    const QString nothing = u"Nothing in it could be read as a drawing"_qs;
    QTest::newRow("not XML") << QByteArray("<svg><path d='M0 0h1'></svg>") << nothing;
    QTest::newRow("nothing drawn") << QByteArray("<svg><g/></svg>") << nothing;
}

// A drawing that comes to nothing is refused with the reason, as File > Import reaches it.
void tst_Import::file_drawingRefusedSaysWhy()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const QString path = m_home.path(QStringLiteral("refused.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, false);
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(boxes.description.contains(reason), qPrintable(boxes.description));
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_documentTypesHeldToOneBound_data()
{
    QTest::addColumn<QByteArray>("text");
    // Expands, reuses, admitted (ExpandingXml::Outcome).
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("dropped");

    for (const bool dropped : {false, true}) {
        const char *road = dropped ? "dropped" : "add-item";
        for (const ExpandingXml::Case &each : ExpandingXml::cases())
            QTest::addRow("%s, %s", each.name, road) << each.text << int(each.outcome) << dropped;
        for (const DisguisedXml::Form &form : DisguisedXml::forms())
            QTest::addRow("entities, %s, %s", form.name, road)
                    << DisguisedXml::disguised(ExpandingXml::entityInPathData(3000), form)
                    << int(ExpandingXml::Outcome::Expands) << dropped;
    }
}

// A drawing whose document type makes the reader yield a hundred times its size is refused for
// it, in whatever encoding it is read; uses are followed as the importer follows them; and real
// files with a few declarations come in: through Add Item > Select File and a drop on the canvas
// with nothing set for testing.
void tst_Import::file_documentTypesHeldToOneBound()
{
    QFETCH(QByteArray, text);
    QFETCH(int, outcome);
    QFETCH(bool, dropped);
    QVERIFY(!text.isEmpty());
    const QString path = m_home.path(QStringLiteral("declared.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    if (ExpandingXml::Outcome(outcome) == ExpandingXml::Outcome::Admitted) {
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(stack()->count(), 1);
        QVERIFY(!project()->symbols().isEmpty());
        return;
    }
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    const QString reason = ExpandingXml::Outcome(outcome) == ExpandingXml::Outcome::Expands
                                   ? u"expand to more than 100 times its size"_qs
                                   : u"(\"use\")"_qs;
    QVERIFY2(boxes.description.contains(u"declared.svg was not opened"_qs)
                     && boxes.description.contains(reason),
             qPrintable(boxes.description));
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_reusesBeyondTheBoundSaysSo_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("imported");
    // Whether the machine tells the memory it has, or tells none, as a kernel before 3.14 does
    // (its meminfo has no MemAvailable) or where /proc is not there to read.
    QTest::addColumn<bool>("memoryKnown");

    for (const bool memoryKnown : {true, false}) {
        const char *memory = memoryKnown ? "memory-known" : "memory-unknown";
        QTest::addRow("ten-levels-imported-%s", memory) << 10 << true << memoryKnown;
        QTest::addRow("forty-levels-refused-%s", memory) << 40 << false << memoryKnown;
    }
}

// A drawing whose groups each use the one below twice: a few hundred bytes make 2^levels
// paths. Beyond what the importer expands of one file it is refused with the reason, as File >
// Import reaches it with nothing set for testing, whether the memory is known or not; within
// it, it is drawn whole.
void tst_Import::file_reusesBeyondTheBoundSaysSo()
{
    QFETCH(int, levels);
    QFETCH(bool, imported);
    QFETCH(bool, memoryKnown);
    // The machine's figure is read from a system folder with nothing in it.
    QTemporaryDir system;
    QVERIFY(system.isValid());
    if (!memoryKnown)
        SystemMemory::setRootsForTesting(system.path(), system.path());
    const auto restore = qScopeGuard([] { SystemMemory::setRootsForTesting({}, {}); });
    QCOMPARE(SystemMemory::availableBytes() >= 0, memoryKnown);
    QByteArray text = R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                      R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" )"
                      R"(viewBox="0 0 100 100"><defs>)"
                      R"(<path id="l0" stroke="#000" fill="none" d="M0 0h1"/>)";
    for (int level = 1; level <= levels; ++level) {
        const QByteArray below = "#l" + QByteArray::number(level - 1);
        text += "<g id=\"l" + QByteArray::number(level) + "\"><use xlink:href=\"" + below
                + "\"/><use xlink:href=\"" + below + "\" y=\"0.01\"/></g>";
    }
    text += "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/></svg>";
    const QString path = m_home.path(QStringLiteral("chain.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, false);
    if (imported) {
        QCOMPARE(stack()->count(), 1);
        QVERIFY(!project()->symbols().isEmpty());
        return;
    }
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(boxes.description.contains(u"chain.svg was not opened"_qs)
                     && boxes.description.contains(u"(\"use\")"_qs),
             qPrintable(boxes.description));
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

void tst_Import::file_outOfMemoryKeepsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    // Through File > Import, or dropped on the canvas.
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("throughEditor");

    QTest::newRow("svg-imported") << u"art.svg"_qs << false << false;
    QTest::newRow("dxf-imported") << u"line-and-circle.dxf"_qs << false << false;
    QTest::newRow("svg-dropped") << u"art.svg"_qs << true << false;
    QTest::newRow("png-dropped") << u"art.png"_qs << true << false;
    QTest::newRow("png-dropped-for-the-editor") << u"art.png"_qs << true << true;
}

// A file can ask for more memory than there is. The import then says so, and the document and
// its undo steps stay as they were: once, the failed allocation ended the program.
void tst_Import::file_outOfMemoryKeepsTheDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    QFETCH(bool, throughEditor);
    UserSetting::instance->setOpenEditorOnRasterImport(throughEditor);

    imports()->loadImageFile(writeSvg(u"before.svg"_qs));
    QCOMPARE(stack()->count(), 1);
    const qsizetype items = project()->symbols().size();
    QVERIFY(items > 0);

    const QString path = name.endsWith(u".png")   ? writePng(name)
                         : name.endsWith(u".svg") ? writeSvg(name)
                                                  : copyData(name);
    QVERIFY(!path.isEmpty());
    // The file is read in full, then an allocation fails before anything of it is added.
    int probes = 0;
    imports()->setReadProbe([&probes] {
        ++probes;
        throw std::bad_alloc();
    });
    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    importThroughTheWindow(path, dropped);
    if (QTest::currentTestFailed())
        return;
    imports()->setReadProbe({});

    QCOMPARE(probes, 1);
    QCOMPARE(boxes.seen, QStringList{u"The file could not be imported."_qs});
    QCOMPARE(boxes.description, path + u"\nThere is not enough memory to open this file."_qs);
    QCOMPARE(m_editorCalls, 0);
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(stack()->index(), 1);
    QCOMPARE(project()->symbols().size(), items);
    QCOMPARE(project()->rootGroup()->childCount(), 1);
}

// Drawings holding the same strokes many times on one spot, as CAD drawings hold a line twice
// and placements by reference repeat a figure, imported with their strokes joined end to end:
// every curve comes in, joined into the outlines the join makes of them.
void tst_Import::file_stackedStrokesJoinWhole_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("curves");
    QTest::addColumn<int>("outlines");
    QTest::addColumn<bool>("dropped");

    const QByteArray curve = "<path id=\"C\" fill=\"none\" stroke=\"#000\" "
                             "d=\"M10 10c10 -10 20 10 30 0\"/>";
    QByteArray paths;
    for (int i = 0; i < 4000; ++i)
        paths += curve;
    // Copies of one curve lie end to end both ways round: one outline.
    QTest::newRow("coinciding-paths") << paths << 4000 << 1 << false;
    QTest::newRow("coinciding-paths-dropped") << paths << 4000 << 1 << true;

    // Ten curves end to end, each from its own start, placed 400 times at one spot.
    QByteArray chain = "<defs><path id=\"P\" fill=\"none\" stroke=\"#000\" d=\"";
    for (int i = 0; i < 10; ++i)
        chain += 'M' + QByteArray::number(10 + 3 * i) + " 10c1 -1 2 1 3 0";
    chain += "\"/></defs>";
    for (int i = 0; i < 400; ++i)
        chain += "<use xlink:href=\"#P\"/>";
    QTest::newRow("uses-at-one-spot") << chain << 4000 << 1 << false;

    // Four levels of ten placements of one curve.
    QByteArray nested = "<defs>" + curve;
    for (int level = 1; level <= 3; ++level) {
        nested += "<g id=\"L" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            nested += level == 1 ? QByteArray("<use xlink:href=\"#C\"/>")
                                 : "<use xlink:href=\"#L" + QByteArray::number(level - 1) + "\"/>";
        nested += "</g>";
    }
    nested += "</defs>";
    for (int i = 0; i < 10; ++i)
        nested += "<use xlink:href=\"#L3\"/>";
    QTest::newRow("nested-uses") << nested << 10000 << 1 << false;
}

void tst_Import::file_stackedStrokesJoinWhole()
{
    QFETCH(QByteArray, body);
    QFETCH(int, curves);
    QFETCH(int, outlines);
    QFETCH(bool, dropped);
    const QString path = m_home.path(QStringLiteral("stacked.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100mm\" height=\"100mm\" "
               "viewBox=\"0 0 100 100\">"
               + body + "</svg>");
    file.close();
    UserSetting::instance->setAutoPathJoin(true, UserSetting::MinAutoPathJoinDistance);

    importThroughTheWindow(path, dropped);
    QTRY_COMPARE(stack()->count(), 1);
    QCOMPARE(project()->symbols().size(), 1);
    const auto *artwork
            = dynamic_cast<VectorStrokeImageData *>(project()->symbols().first()->imageData());
    QVERIFY(artwork);
    int drawnCurves = 0;
    int drawnOutlines = 0;
    for (const QPainterPath &outline : artwork->painterPaths()) {
        for (int i = 0; i < outline.elementCount(); ++i) {
            drawnCurves += outline.elementAt(i).type == QPainterPath::CurveToElement;
            drawnOutlines += outline.elementAt(i).isMoveTo();
        }
    }
    QCOMPARE(drawnCurves, curves);
    QCOMPARE(drawnOutlines, outlines);
}

void tst_Import::importThroughTheWindow(const QString &path, bool dropped)
{
    if (dropped) {
        QVERIFY(dropOnView(m_window->canvasView()->viewport(), path));
    } else {
        imports()->setFilesChooser([path](const QString &, const QString &, const QString &) {
            return QStringList{path};
        });
        m_window->findChild<QAction *>(QStringLiteral("actionSelectFile"))->trigger();
    }
}

void tst_Import::failFirstBuild(const QString &stage, int *calls)
{
    const auto failFirst = [calls] {
        if (++*calls == 1)
            throw std::bad_alloc();
    };
    scene()->setBuildProbe(stage == u"canvas" ? std::function<void()>(failFirst) : nullptr);
    m_window->itemList()->setCellProbe(stage == u"list" ? std::function<void()>(failFirst)
                                                        : nullptr);
}

void tst_Import::file_outOfMemoryWhileShowingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("throughEditor");
    QTest::addColumn<QString>("stage");

    for (const QString &stage : {u"canvas"_qs, u"list"_qs}) {
        const QByteArray tag = stage.toLatin1();
        QTest::addRow("svg-imported, %s", tag.constData())
                << u"art.svg"_qs << false << false << stage;
        QTest::addRow("dxf-imported, %s", tag.constData())
                << u"line-and-circle.dxf"_qs << false << false << stage;
        QTest::addRow("png-imported, %s", tag.constData())
                << u"art.png"_qs << false << false << stage;
        QTest::addRow("png-imported-through-the-editor, %s", tag.constData())
                << u"art.png"_qs << false << true << stage;
        QTest::addRow("svg-dropped, %s", tag.constData())
                << u"art.svg"_qs << true << false << stage;
    }
}

// The file is read whole, and memory runs out while the canvas or the item list shows what it
// added: the import says so and is taken back whole. Once, the failure ended the program.
void tst_Import::file_outOfMemoryWhileShowingKeepsTheDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    QFETCH(bool, throughEditor);
    QFETCH(QString, stage);
    UserSetting::instance->setOpenEditorOnRasterImport(throughEditor);

    imports()->loadImageFile(writeSvg(u"before.svg"_qs));
    QCOMPARE(stack()->count(), 1);
    stack()->setClean();
    const Shown before = shown();
    QVERIFY(before.symbols > 0);
    const QList<SymbolPtr> symbols = project()->symbols();

    const QString path = name.endsWith(u".png")   ? writePng(name)
                         : name.endsWith(u".svg") ? writeSvg(name)
                                                  : copyData(name);
    QVERIFY(!path.isEmpty());
    int calls = 0;
    failFirstBuild(stage, &calls);
    QStringList seen;
    QString description;
    QObject context;
    answerNextModal(&context, [&](QWidget *box) {
        seen << modalText(box);
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("descriptionLabel")))
            description = label->text();
        clickButton(box, QStringLiteral("Accept"));
    });
    importThroughTheWindow(path, dropped);
    if (QTest::currentTestFailed())
        return;
    failFirstBuild(QString(), &calls);

    QVERIFY(calls >= 1);
    QCOMPARE(m_editorCalls, throughEditor ? 1 : 0);
    QCOMPARE(seen, QStringList{u"The file could not be imported."_qs});
    QCOMPARE(description, path + u"\nThere is not enough memory to open this file."_qs);
    QCOMPARE(shown(), before);
    QCOMPARE(project()->symbols(), symbols);
    QVERIFY(stack()->isClean());
    QVERIFY(m_window->itemList()->cellAt(0));

    // With the memory there, the same file comes in.
    imports()->loadImageFile(path);
    QCOMPARE(stack()->count(), 2);
    QCOMPARE(project()->rootGroup()->childCount(), 2);
    QVERIFY(scene()->graphicsItems().size() > before.canvasItems);
}

void tst_Import::paste_outOfMemoryWhileShowingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("stage");

    for (const QString &stage : {u"canvas"_qs, u"list"_qs}) {
        const QByteArray tag = stage.toLatin1();
        QTest::addRow("paste, %s", tag.constData()) << u"actionPaste"_qs << stage;
        QTest::addRow("paste-in-place, %s", tag.constData()) << u"actionPasteInPlace"_qs << stage;
    }
}

// Copies that the canvas or the item list cannot show for want of memory are taken back whole,
// with their undo step.
void tst_Import::paste_outOfMemoryWhileShowingKeepsTheDocument()
{
    QFETCH(QString, command);
    QFETCH(QString, stage);

    imports()->loadImageFile(writeSvg(u"before.svg"_qs));
    m_window->findChild<QAction *>(u"actionSelectAll"_qs)->trigger();
    m_window->findChild<QAction *>(u"actionCopy"_qs)->trigger();
    // Deleted, the items come back with the paste: the list makes their rows' cells too.
    m_window->findChild<QAction *>(u"actionDelete"_qs)->trigger();
    const qsizetype copied = scene()->clipboard().size();
    QVERIFY(copied > 0);
    stack()->setClean();
    const Shown before = shown();
    const QList<SymbolPtr> symbols = project()->symbols();

    int calls = 0;
    failFirstBuild(stage, &calls);
    {
        ModalScript script({u"Accept"_qs});
        m_window->findChild<QAction *>(command)->trigger();
        QCOMPARE(script.seen, QStringList{u"There is not enough memory to open this file."_qs});
    }
    failFirstBuild(QString(), &calls);
    QVERIFY(calls >= 1);
    QCOMPARE(shown(), before);
    QCOMPARE(project()->symbols(), symbols);
    QVERIFY(stack()->isClean());

    // With the memory there, the paste goes in as one step.
    m_window->findChild<QAction *>(command)->trigger();
    QCOMPARE(stack()->count(), before.steps + 1);
    QCOMPARE(project()->rootGroup()->childCount(), before.placements + copied);
}

// Cells are made as the list scrolls to them; one that memory does not suffice for is told and
// left empty, and the program goes on.
void tst_Import::itemList_outOfMemoryWhileScrollingSaysSo()
{
    const QString file = m_home.path(u"many.hvpj"_qs);
    QVERIFY(saveRings(file, 60, 3, 2));
    m_window->loadProject(file);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    SymbolListPanel *list = m_window->itemList();
    QScrollBar *bar = list->listView()->verticalScrollBar();
    QCOMPARE(list->model()->rowCount(), 60);
    QVERIFY(bar->maximum() > bar->minimum());
    const Shown before = shown();

    int calls = 0;
    list->setCellProbe([&calls] {
        ++calls;
        throw std::bad_alloc();
    });
    QStringList seen;
    QObject context;
    answerNextModal(&context, [&](QWidget *box) {
        seen << modalText(box);
        clickButton(box, QStringLiteral("Accept"));
    });
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE_WITH_TIMEOUT(
            seen, QStringList{u"There is not enough memory to open this file."_qs}, 60000);
    list->setCellProbe({});
    QVERIFY(calls >= 1);
    QCOMPARE(shown(), before);
    QVERIFY(stack()->isClean());

    // Scrolled to again with the memory there, the rows get their cells.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(list->listView()->indexWidget(list->model()->index(59, 0)));
}

void tst_Import::dialog_loadsEveryFileInOrder()
{
    QDir(m_home.path(QStringLiteral("pictures"))).mkpath(QStringLiteral("."));
    const QStringList paths
            = {writeSvg(QStringLiteral("pictures/first.svg")),
               writePng(QStringLiteral("second.png")), writeSvg(QStringLiteral("third.svg"))};
    QString filter;
    imports()->setFilesChooser([&](const QString &, const QString &, const QString &given) {
        filter = given;
        return paths;
    });

    imports()->loadImageFileWithDialog();
    QCOMPARE(filter, QStringLiteral("images (*jpg *jpeg *png *gif *tif *tiff *bmp *svg *dxf)"));
    QCOMPARE(stack()->count(), 3);
    QCOMPARE(UserSetting::instance->imageDirectory(), m_home.path(QStringLiteral("pictures")));
    // The newest placement goes in front.
    const QList<GraphicNodePtr> placed = project()->rootGroup()->children();
    QCOMPARE(placed.size(), 3);
    QVERIFY(placed.last()->isGroup() || placed.last().dynamicCast<GraphicData>());
    auto firstSymbolName = [](const GraphicNodePtr &node) {
        if (auto data = node.dynamicCast<GraphicData>())
            return data->symbol()->name();
        return node.dynamicCast<GraphicGroup>()
                ->children()
                .first()
                .dynamicCast<GraphicData>()
                ->symbol()
                ->name();
    };
    QVERIFY(firstSymbolName(placed.at(1)).startsWith(QStringLiteral("second")));

    // A cancelled dialog does nothing.
    imports()->setFilesChooser(
            [](const QString &, const QString &, const QString &) { return QStringList(); });
    imports()->loadImageFileWithDialog();
    QCOMPARE(stack()->count(), 3);
}

void tst_Import::drop_importsOnlyTheFirstFile()
{
    const QString first = writeSvg(QStringLiteral("drop-1.svg"));
    const QString second = writePng(QStringLiteral("drop-2.png"));
    imports()->onFilesDropedToGraphicsView(
            {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(project()->rootGroup()->childCount(), 1);
}

void tst_Import::drop_projectFileAsksTheSaveQuestion()
{
    Project saved;
    const QString path = m_home.path(QStringLiteral("dropped.hvpj"));
    QVERIFY(saved.save(path));
    imports()->loadImageFile(writeSvg(QStringLiteral("before.svg")));
    QVERIFY(!stack()->isClean());

    {
        ModalScript answers({QStringLiteral("Cancel")});
        imports()->onFilesDropedToGraphicsView({QUrl::fromLocalFile(path)});
        QCOMPARE(answers.seen, QStringList{QStringLiteral(
                                       "project has changes, do you want to save this project?")});
        QVERIFY(answers.missing.isEmpty());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled"));
        QCOMPARE(stack()->count(), 1);
    }
    ModalScript answers({QStringLiteral("Don't Save")});
    imports()->onFilesDropedToGraphicsView({QUrl::fromLocalFile(path)});
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("dropped"));
    QCOMPARE(stack()->count(), 0);
}

void tst_Import::drop_projectFileWithAnotherGoesToTheLoader()
{
    Project saved;
    const QString path = m_home.path(QStringLiteral("with-another.hvpj"));
    QVERIFY(saved.save(path));
    // Marked, since a new project may well reuse the old one's address.
    project()->setObjectName(QStringLiteral("before"));

    ModalScript answers({QStringLiteral("Accept")});
    imports()->onFilesDropedToGraphicsView(
            {QUrl::fromLocalFile(path), QUrl::fromLocalFile(writeSvg(QStringLiteral("x.svg")))});
    QCOMPARE(answers.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(project()->objectName(), QStringLiteral("before"));
    QCOMPARE(stack()->count(), 0);
}

void tst_Import::drop_missingProjectKeepsTheDocument()
{
    imports()->loadImageFile(writeSvg(QStringLiteral("kept.svg")));
    // Marked, since a new project may well reuse the old one's address.
    project()->setObjectName(QStringLiteral("before"));

    // Asked nothing: the file is not there, so nothing is closed.
    ModalScript answers({QStringLiteral("OK")});
    imports()->onFilesDropedToGraphicsView(
            {QUrl::fromLocalFile(m_home.path(QStringLiteral("gone.hvpj")))});
    QCOMPARE(answers.seen, QStringList{QStringLiteral("File not found.")});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(project()->objectName(), QStringLiteral("before"));
    QCOMPARE(stack()->count(), 1);
}

void tst_Import::drop_throughTheCanvasView()
{
    const QString path = writeSvg(QStringLiteral("view-drop.svg"));
    QWidget *viewport = m_window->canvasView()->viewport();
    QVERIFY(!dropOnView(viewport, m_home.path(QStringLiteral("notes.txt"))));
    QVERIFY(dropOnView(viewport, path));
    QCOMPARE(stack()->count(), 1);
}

void tst_Import::editor_rasterFilesGoThroughIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("throughEditor");

    QTest::newRow("png") << "edit.png" << true;
    // The suffix is lowered before the match.
    QTest::newRow("png in capitals") << "EDIT.PNG" << true;
    QTest::newRow("svg never") << "edit.svg" << false;
}

void tst_Import::editor_rasterFilesGoThroughIt()
{
    QFETCH(QString, name);
    QFETCH(bool, throughEditor);
    UserSetting::instance->setOpenEditorOnRasterImport(true);
    const QString path = name.endsWith(QLatin1String("svg"), Qt::CaseInsensitive) ? writeSvg(name)
                                                                                  : writePng(name);
    QVERIFY(!path.isEmpty());

    imports()->loadImageFile(path);
    QCOMPARE(m_editorCalls, throughEditor ? 1 : 0);
    QCOMPARE(stack()->count(), 1);
    if (throughEditor) {
        const SymbolPtr symbol = project()->symbols().first();
        QCOMPARE(symbol->name(), QFileInfo(path).baseName());
        QCOMPARE(symbol->imageData()->type(), int(ImageData::Raster));
        const auto data = project()->rootGroup()->children().first().dynamicCast<GraphicData>();
        QVERIFY(data);
        QCOMPARE(data->sceneTransform(), RasterImageData::defaultScale);
    }

    // Cancelled in the editor: nothing is added.
    if (throughEditor) {
        m_editorType = -1;
        imports()->loadImageFile(path);
        QCOMPARE(stack()->count(), 1);
    }
}

void tst_Import::editor_results_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<int>("artworkType");

    QTest::newRow("raster") << 0 << int(ImageData::Raster);
    QTest::newRow("outline") << 1 << int(ImageData::VectorStroke);
    QTest::newRow("fill") << 2 << int(ImageData::VectorFill);
}

void tst_Import::editor_results()
{
    QFETCH(int, editType);
    QFETCH(int, artworkType);
    m_editorType = editType;

    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QTransform scale = QTransform::fromScale(0.5, 0.5);
    imports()->importImageWithImageEditor(picture, QStringLiteral("Scan"), scale);

    QCOMPARE(stack()->count(), 1);
    const SymbolPtr symbol = project()->symbols().first();
    QCOMPARE(symbol->name(), QStringLiteral("Scan"));
    QCOMPARE(symbol->imageData()->type(), artworkType);
    QCOMPARE(symbol->laserParameter()->speed(), UserDefaults.speed);
    const auto data = project()->rootGroup()->children().first().dynamicCast<GraphicData>();
    QVERIFY(data);
    // A raster keeps the transform as its placement; a traced outline has it in its points.
    if (editType == 0) {
        QCOMPARE(data->sceneTransform(), scale);
    } else {
        QCOMPARE(data->sceneTransform(), QTransform());
        QCOMPARE(data->sceneBoundingRect().size().toSize(), QSize(20, 10));
    }
}

// A fill or an outline with nothing traced would be an item the project file cannot keep: it
// is not made, and the user is told why.
// The item list's image edit opens the editor on an item's picture, of which it makes several
// more: with less address space left than they take, the edit is refused before the editor
// opens, saying what it needs, with nothing set for testing.
void tst_Import::editor_itemPictureBeyondTheMemoryIsRefused()
{
    LittleMemory memory;
    UserSetting::instance->setOpenEditorOnRasterImport(false);
    const QString path = m_home.path(u"photo.png"_qs);
    {
        QImage picture(4000, 4000, QImage::Format_RGB888);
        picture.fill(QColor(90, 140, 200));
        QVERIFY(picture.save(path, "png"));
    }
    importThroughTheWindow(path, false);
    QCOMPARE(stack()->count(), 1);
    const qint64 needed = ContentMemory::ofEditedPicture(4000, 4000).bytes();

    // 250 MB left: less than the editor's pictures take.
    QVERIFY(memory.leave(250));
    QVERIFY(SystemMemory::availableBytes() < needed);

    SymbolListPanel *list = m_window->itemList();
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    QVERIFY(list->prepareContextMenu(row.center()));
    ModalLog boxes([](QWidget *box) { clickButton(box, QStringLiteral("Accept")); });
    list->imageEditAction()->trigger();
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The file could not be imported.")});
    QVERIFY2(saysItNeeds(boxes.description, needed), qPrintable(boxes.description));
    QCOMPARE(m_editorCalls, 0);
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(project()->symbols().size(), 1);
}

void tst_Import::editor_nothingTracedMakesNoItem_data()
{
    QTest::addColumn<int>("editType");
    QTest::newRow("outline") << 1;
    QTest::newRow("fill") << 2;
}

void tst_Import::editor_nothingTracedMakesNoItem()
{
    QFETCH(int, editType);
    m_editorType = editType;
    m_nothingTraced = true;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ModalScript answers({QStringLiteral("Accept")});
    imports()->importImageWithImageEditor(picture, QStringLiteral("Blank"), QTransform());
    QCOMPARE(m_editorCalls, 1);
    QCOMPARE(answers.seen, QStringList{ImportController::nothingTracedText()});
    QVERIFY(answers.missing.isEmpty());
    QCOMPARE(stack()->count(), 0);
    QVERIFY(project()->symbols().isEmpty());
}

namespace {

// The rows whose cells are not where the view puts their rows. The cells' places are read
// before the view is asked for the rows' places: asking lays the rows out, which moves them.
QList<int> misplacedRows(QListView *view)
{
    QList<QRect> places;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QWidget *cell = view->indexWidget(view->model()->index(row, 0));
        places << (cell ? cell->geometry() : QRect());
    }
    QList<int> rows;
    for (int row = 0; row < places.size(); ++row) {
        if (!places.at(row).isNull()
            && places.at(row) != view->visualRect(view->model()->index(row, 0)))
            rows << row;
    }
    return rows;
}

// The rows whose cells the window's painted pixels do not show: the screen's picture of the
// window, which is what was last drawn there, against each cell drawn on its own.
QList<int> unpaintedRows(QListView *view)
{
    QWidget *window = view->window();
    const QImage screen = window->screen()
                                  ->grabWindow(window->winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
    QList<int> rows;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        QWidget *cell = view->indexWidget(view->model()->index(row, 0));
        if (!cell || !cell->isVisible())
            continue;
        const QRect shown = cell->rect().intersected(cell->visibleRegion().boundingRect());
        if (shown.isEmpty())
            continue;
        const QImage own = cell->grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage onScreen
                = screen.copy(QRect(cell->mapTo(window, shown.topLeft()), shown.size()));
        if (own != onScreen)
            rows << row;
    }
    return rows;
}

} // namespace

void tst_Import::itemList_showsEveryItemAtOnce_data()
{
    // Steps through the real commands: "svg" and "png" import a file, the others trigger the
    // window's action of that name after selecting everything on the canvas.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("two imports") << QStringList{u"svg"_qs, u"svg"_qs};
    QTest::newRow("new project, two imports") << QStringList{u"actionNew"_qs, u"svg"_qs, u"svg"_qs};
    QTest::newRow("one item each") << QStringList{u"one.svg"_qs, u"one.svg"_qs, u"one.svg"_qs};
    QTest::newRow("three imports") << QStringList{u"svg"_qs, u"png"_qs, u"svg"_qs};
    QTest::newRow("undo") << QStringList{u"svg"_qs, u"svg"_qs, u"actionUndo"_qs};
    QTest::newRow("undo and redo")
            << QStringList{u"svg"_qs, u"svg"_qs, u"actionUndo"_qs, u"actionRedo"_qs};
    QTest::newRow("undo all and redo")
            << QStringList{u"svg"_qs,        u"svg"_qs,        u"actionUndo"_qs,
                           u"actionUndo"_qs, u"actionRedo"_qs, u"actionRedo"_qs};
    QTest::newRow("paste") << QStringList{u"svg"_qs, u"actionCopy"_qs, u"actionPaste"_qs};
    QTest::newRow("paste after a second import")
            << QStringList{u"svg"_qs,         u"svg"_qs,        u"actionCopy"_qs,
                           u"actionPaste"_qs, u"actionUndo"_qs, u"actionRedo"_qs};
}

void tst_Import::itemList_showsEveryItemAtOnce()
{
    QFETCH(QStringList, steps);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    SymbolListPanel *list = m_window->itemList();
    QListView *view = list->listView();
    // What the user sees: one shown cell per item, in process order, each on its own row.
    const auto shownItems = [view, list] {
        QList<Symbol *> shown;
        const QRect visible = view->viewport()->rect();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            QWidget *cell = view->indexWidget(index);
            const QRect place = view->visualRect(index);
            if (cell && cell->isVisible() && place.contains(cell->geometry().center())
                && visible.intersects(place))
                shown << list->symbolAt(row);
        }
        return shown;
    };
    int imported = 0;
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("one.svg")) {
            const QString path = m_home.path(QStringLiteral("one%1.svg").arg(++imported));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" "
                       "height=\"20mm\" viewBox=\"0 0 40 20\"><rect x=\"2\" y=\"2\" "
                       "width=\"30\" height=\"10\" fill=\"#000\"/></svg>");
            file.close();
            imports()->loadImageFile(path);
        } else if (step == QLatin1String("svg") || step == QLatin1String("png")) {
            const QString name = QStringLiteral("art%1.").arg(++imported) + step;
            const QString path = step == QLatin1String("svg") ? writeSvg(name) : writePng(name);
            QVERIFY(!path.isEmpty());
            imports()->loadImageFile(path);
        } else {
            if (step == QLatin1String("actionCopy") || step == QLatin1String("actionPaste"))
                m_window->findChild<QAction *>(u"actionSelectAll"_qs)->trigger();
            QAction *action = m_window->findChild<QAction *>(step);
            QVERIFY2(action && action->isEnabled(), qPrintable(step));
            action->trigger();
        }
        QList<Symbol *> items;
        for (const SymbolPtr &symbol : project()->symbols())
            items << symbol.data();
        QVERIFY2(!items.isEmpty() || step == QLatin1String("actionUndo")
                         || step == QLatin1String("actionNew"),
                 qPrintable(step));
        // At once: before the event loop runs again, and each cell already in its row's place.
        // A cell the view's pending layout moves there later is shifted on the screen as the
        // pixels it had, before it was ever drawn: the row shows empty.
        QCOMPARE(misplacedRows(view), QList<int>());
        QCOMPARE(shownItems(), items);
        // And still after it has.
        QCoreApplication::processEvents();
        QCOMPARE(shownItems(), items);
        // And on the screen, once the window has been painted: each cell as it draws itself.
        QTRY_COMPARE(unpaintedRows(view), QList<int>());
    }
}

void tst_Import::originQuestion_showsNoNegativeZero_data()
{
    // A DXF drawing whose left or top edge lies a hair beyond zero and whose other side lies
    // far outside the work area, so the move to the origin is offered with its place.
    QTest::addColumn<QByteArray>("entities");
    QTest::addColumn<QString>("place");
    QTest::newRow("x a hair left of zero")
            << QByteArray("  0\nLINE\n  8\n0\n 10\n-0.001\n 20\n0.0\n 30\n0.0\n"
                          " 11\n2000.0\n 21\n10.0\n 31\n0.0\n")
            << u"X:0.00 "_qs;
    QTest::newRow("x half a millimetre left of zero")
            << QByteArray("  0\nLINE\n  8\n0\n 10\n-0.5\n 20\n0.0\n 30\n0.0\n"
                          " 11\n2000.0\n 21\n10.0\n 31\n0.0\n")
            << u"X:-0.50 "_qs;
}

void tst_Import::originQuestion_showsNoNegativeZero()
{
    QFETCH(QByteArray, entities);
    QFETCH(QString, place);
    const QString path = m_home.path(QStringLiteral("edge.dxf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n");
    file.close();

    QStringList shown;
    m_window->contentFlows()->setAsker(
            [&shown](ProjectController::Question question, const QString &, const QString &where) {
                if (question == ProjectController::Question::MoveToOrigin)
                    shown << where;
                return false;
            });
    imports()->loadImageFile(path);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(place), qPrintable(shown.first()));
    QVERIFY2(!shown.first().contains(u"-0.00"_qs), qPrintable(shown.first()));
}

QTEST_MAIN(tst_Import)
#include "tst_import.moc"
