/*
 * Drives the project controller from the outside: artwork files, assets, ready-made symbols and
 * text go in, and the tests look at what lands in the project, where it lies, which questions were
 * put and how many undo steps were pushed. The fixture replaces the message boxes by an asker that
 * answers from a list and records what it was asked. Tests that need a real dialog arm a handler
 * with answerNextModal first, because the controller call does not return until the dialog has
 * closed.
 */
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/projectcontroller.h>
#include <canvas/texteditdialog.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <modalanswer.h>

#include <QClipboard>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUndoStack>

#include <cmath>

using Questions = QList<int>;
using Answers = QList<bool>;

namespace {

// Position and size are compared separately, so an error in the width cannot be hidden by a
// matching right edge.
bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
           && std::abs(a.width() - b.width()) <= tolerance
           && std::abs(a.height() - b.height()) <= tolerance;
}

// Used in failure messages, where the actual rectangle says more than a failed comparison.
QString text(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Kept out of line: inlined beside the conversion to a node pointer, GCC 12 reports a use after
// free in QSharedPointer's shared-from-this set-up that is not there.
Q_NEVER_INLINE GraphicNodePtr placementOf(const SymbolPtr &symbol, const QTransform &transform)
{
    return GraphicDataPtr::create(symbol, transform);
}

Q_NEVER_INLINE SymbolPtr squareSymbol()
{
    QPainterPath path;
    path.addRect(0, 0, 10, 10);
    return SymbolPtr::create(new VectorFillImageData({path}, Qt::red), QString());
}

// Speed comes first, then power; both are plain integers, so swapping them would go unnoticed by
// the compiler.
LaserParameterValue settings(int speed, int power)
{
    LaserParameterValue value;
    value.setSpeed(speed);
    value.setPower(power);
    return value;
}

// The canvas as the main window puts it together: one stack, the scene on its view, the
// controller, and a project bound to both. Questions are answered from a list and recorded.
struct ControllerFixture
{
    QTemporaryDir folder;
    // Declared before the scene and the controller, which take its address in their initialisers.
    // Members are destroyed in reverse, so it also outlives both of them.
    QUndoStack stack;
    GraphicsScene scene{&stack};
    QGraphicsView view;
    Project project;
    ProjectController controller{&scene, &stack};
    // asked, texts and informative grow together, one entry per question, so the same index in
    // each belongs to the same question.
    QList<int> asked;
    QStringList texts;
    QStringList informative;
    // Used up from the front. When the list is empty the answer is no, so a question a test did
    // not expect changes nothing but is still recorded.
    QList<bool> answers;

    ControllerFixture()
    {
        view.setScene(&scene);
        // A fixed size gives the view a defined centre for the tests that place something there.
        view.resize(400, 300);
        scene.setProject(&project);
        controller.setProject(&project);
        // The lambda captures this, so the fixture must stay where it was built; the controller is
        // a member and does not outlive it.
        controller.setAsker(
                [this](ProjectController::Question question, const QString &t, const QString &i) {
                    asked.append(int(question));
                    texts.append(t);
                    informative.append(i);
                    return answers.isEmpty() ? false : answers.takeFirst();
                });
    }

    ~ControllerFixture()
    {
        // The project is destroyed before the scene and the stack. The scene is therefore detached
        // first, and the commands, which refer to the project, are deleted while it still exists.
        scene.removeProject();
        stack.clear();
    }

    // Returns an empty path if the file cannot be opened. The file is closed when the QFile leaves
    // scope, so the caller reads complete contents.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    // A drawing in millimetres with one filled rectangle per given rectangle, each in a colour
    // of its own, so that each becomes an item of its own.
    QString svgOf(const QList<QRectF> &rects)
    {
        QString body;
        int colour = 0;
        for (const QRectF &r : rects) {
            // Twelve significant digits keep edges such as 250.004 exact. The colours are
            // multiples of 0x100000, so the first rectangle is #100000 and the second #200000; a
            // sixteenth would need seven digits and no longer be a valid colour.
            body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                   "fill=\"#%5\"/>")
                            .arg(r.x(), 0, 'g', 12)
                            .arg(r.y(), 0, 'g', 12)
                            .arg(r.width(), 0, 'g', 12)
                            .arg(r.height(), 0, 'g', 12)
                            .arg(0x100000 * ++colour, 6, 16, QLatin1Char('0'));
        }
        // 1000 mm across a view box of 1000 makes one unit one millimetre, so the rectangles given
        // can be compared directly with scene bounds.
        const QString svg = QStringLiteral("<?xml version=\"1.0\"?>\n<svg "
                                           "xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" "
                                           "height=\"1000mm\" viewBox=\"0 0 1000 1000\">%1</svg>\n")
                                    .arg(body);
        // The counter gives each drawing a file of its own, so a second call in one test does not
        // overwrite the first.
        return write(QStringLiteral("drawing%1.svg").arg(++m_files), svg.toUtf8());
    }

    // Sizes are in pixels. An empty path is returned when the picture cannot be saved.
    QString pngOf(int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const QString path = folder.filePath(QStringLiteral("picture%1.png").arg(++m_files));
        return picture.save(path) ? path : QString();
    }

    GraphicNodePtr top() const
    {
        const QList<GraphicNodePtr> children = project.rootGroup()->children();
        // The first child is the topmost, and a null pointer stands for an empty project, so tests
        // check it before use where nothing may have been added.
        return children.isEmpty() ? GraphicNodePtr() : children.constFirst();
    }

private:
    int m_files = 0;
};

} // namespace

// Each slot builds its own ControllerFixture, so projects, files and recorded questions are not
// shared between tests.
class TestProjectController : public QObject
{
    Q_OBJECT

private slots:
    void workAreaQuestions_data();
    void workAreaQuestions();
    void outsideMessageTellsWhereAndHowLarge();
    void messageBoxAsksWithNoAsDefault();
    void straightLineIsNeverInside();
    void partlyImportedFileIsTold();
    void unreadableFileAddsNothing_data();
    void unreadableFileAddsNothing();
    void importTakesTheLaserSettingsAndIsOneStep();
    void assetGoesToTheOriginUnderItsTitle();
    void pictureAssetKeepsItsScale();
    void readyMadeItems();
    void readyMadeItemsWithPlacements();
    void nothingWithoutAProject();
    void newTextLandsInTheViewCentre();
    void rejectedTextDialogAddsNothing();
    void textThatDrawsNothingIsRefused_data();
    void textThatDrawsNothingIsRefused();
    void pasteTooLongIsRefusedAsItComes();
    void acceptedEditWithoutChangeIsAStep();
};

void TestProjectController::workAreaQuestions_data()
{
    QTest::addColumn<QRectF>("artwork");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<Questions>("questions");
    // The bounds expected after all questions have been answered, in scene coordinates.
    QTest::addColumn<QRectF>("result");

    const int move = int(ProjectController::Question::MoveToOrigin);
    const int fit = int(ProjectController::Question::FitToCanvas);
    // The work area is 300 by 230. This artwork lies well inside, so it is neither asked about nor
    // moved.
    QTest::newRow("inside") << QRectF(10, 10, 50, 30) << Answers{} << Questions{}
                            << QRectF(10, 10, 50, 30);
    // The right edge is at 250.004 + 50 = 300.004, over by 0.004, and that still counts as inside.
    QTest::newRow("edge-overlap-0.004") << QRectF(250.004, 10, 50, 30) << Answers{} << Questions{}
                                        << QRectF(250.004, 10, 50, 30);
    // Here the edge is at 300.006 and the question comes, so the tolerance lies between 0.004 and
    // 0.006. Declining leaves the artwork where it was.
    QTest::newRow("edge-overlap-0.006-declined") << QRectF(250.006, 10, 50, 30) << Answers{false}
                                                 << Questions{move} << QRectF(250.006, 10, 50, 30);
    // Artwork already at the origin has nowhere to be moved to, so no question is asked even
    // though 400 exceeds the width of 300.
    QTest::newRow("at-origin-larger")
            << QRectF(0, 0, 400, 100) << Answers{} << Questions{} << QRectF(0, 0, 400, 100);
    // Once moved, 50 by 30 fits, so the second question is not asked.
    QTest::newRow("moved-and-fits")
            << QRectF(-10, 20, 50, 30) << Answers{true} << Questions{move} << QRectF(0, 0, 50, 30);
    // The width decides: 300 / 400 = 0.75, and 100 * 0.75 = 75.
    QTest::newRow("moved-and-fitted-wide") << QRectF(5, 5, 400, 100) << Answers{true, true}
                                           << Questions{move, fit} << QRectF(0, 0, 300, 75);
    // The height decides: 230 / 400 = 0.575, and 100 * 0.575 = 57.5.
    QTest::newRow("moved-and-fitted-tall") << QRectF(5, 5, 100, 400) << Answers{true, true}
                                           << Questions{move, fit} << QRectF(0, 0, 57.5, 230);
    // Declining the fit keeps the move: the artwork stays at the origin in its full size.
    QTest::newRow("moved-not-fitted") << QRectF(5, 5, 400, 100) << Answers{true, false}
                                      << Questions{move, fit} << QRectF(0, 0, 400, 100);
}

void TestProjectController::workAreaQuestions()
{
    QFETCH(QRectF, artwork);
    QFETCH(Answers, answers);
    QFETCH(Questions, questions);
    QFETCH(QRectF, result);
    ControllerFixture f;
    // The rows are worked out for this work area; if the default changed, this line would fail
    // first and say why.
    QCOMPARE(f.scene.canvasGrid()->rect(), QRectF(0, 0, 300, 230));
    f.answers = answers;

    f.controller.loadImage(f.svgOf({artwork}), ImageLoadConfig(), LaserParameterValue());
    QCOMPARE(f.asked, questions);
    // Moving and fitting are part of the import, so one undo takes back everything.
    QCOMPARE(f.stack.count(), 1);
    QVERIFY(f.top());
    QVERIFY2(near(f.top()->sceneBoundingRect(), result),
             qPrintable(text(f.top()->sceneBoundingRect())));
}

void TestProjectController::outsideMessageTellsWhereAndHowLarge()
{
    ControllerFixture f;
    // The move has to be accepted, since the question about the size is put only after it.
    f.answers = {true, false};
    f.controller.loadImage(f.svgOf({QRectF(12.5, -3, 400, 20)}), ImageLoadConfig(),
                           LaserParameterValue());
    QCOMPARE(f.texts, (QStringList{QStringLiteral("Move the image to the origin?"),
                                   QStringLiteral("Do you fit the image to the canvas size?")}));
    // Numbers are shown with two decimals. The first message gives position and size as drawn; the
    // second gives the size alone, because the artwork is at the origin by then.
    QCOMPARE(f.informative.value(0), QStringLiteral("The image is outside the canvas area.\n"
                                                    "X:12.50 Y:-3.00\nW:400.00 H:20.00"));
    QCOMPARE(f.informative.value(1), QStringLiteral("The image is too large.\nW:400.00 H:20.00"));
}

void TestProjectController::messageBoxAsksWithNoAsDefault()
{
    ControllerFixture f;
    // An empty asker makes the controller fall back to its own message box.
    f.controller.setAsker({});
    QString shown;
    QString details;
    bool noIsDefault = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answerNextModal(&f.view, [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // The texts are copied out here because the box is gone once loadImage returns.
        shown = box->text();
        details = box->informativeText();
        icon = box->icon();
        // With No as the default button, pressing Enter by habit does not move the artwork.
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    f.controller.loadImage(f.svgOf({QRectF(-10, 20, 50, 30)}), ImageLoadConfig(),
                           LaserParameterValue());
    QCOMPARE(shown, QStringLiteral("Move the image to the origin?"));
    QVERIFY(details.startsWith(QStringLiteral("The image is outside the canvas area.\n")));
    QCOMPARE(icon, QMessageBox::Question);
    QVERIFY(noIsDefault);
    // The click on Yes must have the same effect as an answer of true from the asker: the artwork
    // goes to the origin.
    QVERIFY(near(f.top()->sceneBoundingRect(), QRectF(0, 0, 50, 30)));
}

void TestProjectController::straightLineIsNeverInside()
{
    ControllerFixture f;
    // A horizontal line from (10, 10) to (60, 10), without fill, so its bounds have a width but no
    // height.
    const QString path = f.write(
            QStringLiteral("line.svg"),
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" "
            "height=\"1000mm\" viewBox=\"0 0 1000 1000\"><path d=\"M 10 10 H 60\" fill=\"none\" "
            "stroke=\"black\"/></svg>\n");
    f.controller.loadImage(path, ImageLoadConfig(), LaserParameterValue());
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(f.top()->sceneBoundingRect().height(), 0.0);
    // The line lies within the work area, yet the move is offered, because bounds without height
    // do not count as inside. The empty answer list declines it.
    QCOMPARE(f.asked, Questions{int(ProjectController::Question::MoveToOrigin)});
}

void TestProjectController::partlyImportedFileIsTold()
{
    ControllerFixture f;
    // Nesting far beyond what the importer reads: the deep rectangle is left out.
    QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "width=\"1000mm\" height=\"1000mm\" viewBox=\"0 0 1000 1000\">"
                     "<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\" fill=\"red\"/>";
    // The groups are closed again below, so the file is well-formed XML and it is the depth alone
    // that stops the importer.
    for (int i = 0; i < 400; ++i)
        svg += "<g>";
    svg += "<rect x=\"30\" y=\"10\" width=\"5\" height=\"5\" fill=\"blue\"/>";
    for (int i = 0; i < 400; ++i)
        svg += "</g>";
    svg += "</svg>\n";
    f.controller.loadImage(f.write(QStringLiteral("deep.svg"), svg), ImageLoadConfig(),
                           LaserParameterValue());
    // The shallow rectangle is imported all the same; leaving out a part does not cancel the
    // whole.
    QCOMPARE(f.stack.count(), 1);
    // The notice goes through the same asker as the questions. The rectangle that was read lies
    // inside the work area, so no other question follows.
    QCOMPARE(f.asked, Questions{int(ProjectController::Question::PartlyImported)});
    QVERIFY(!f.informative.constFirst().isEmpty());
}

void TestProjectController::unreadableFileAddsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Empty bytes mean that the file is not written at all, which makes this row a path to
    // nothing.
    QTest::newRow("missing") << QStringLiteral("missing.svg") << QByteArray();
    QTest::newRow("not-a-picture") << QStringLiteral("broken.png") << QByteArray("not a png");
    QTest::newRow("unsupported-suffix") << QStringLiteral("notes.txt") << QByteArray("text");
}

void TestProjectController::unreadableFileAddsNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    ControllerFixture f;
    const QString path = bytes.isEmpty() ? f.folder.filePath(name) : f.write(name, bytes);
    // Both ways in are tried with the same path, and neither may leave a step, a symbol or a
    // question behind.
    f.controller.loadImage(path, ImageLoadConfig(), LaserParameterValue());
    f.controller.loadAsset(path, QStringLiteral("Star"), LaserParameterValue());
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(f.asked.isEmpty());
    QVERIFY(f.project.symbols().isEmpty());
}

void TestProjectController::importTakesTheLaserSettingsAndIsOneStep()
{
    ControllerFixture f;
    f.controller.loadImage(f.svgOf({QRectF(10, 10, 5, 5)}), ImageLoadConfig(),
                           LaserParameterValue());
    // Two rectangles in colours of their own become two symbols under one group, still pushed as a
    // single step.
    f.controller.loadImage(f.svgOf({QRectF(20, 20, 5, 5), QRectF(40, 20, 5, 5)}), ImageLoadConfig(),
                           settings(1234, 56));
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.project.symbols().size(), 3);
    QVERIFY(f.top()->isGroup());
    // mid(1) skips the symbol of the first import, which was loaded with default settings.
    for (const SymbolPtr &symbol : f.project.symbols().mid(1)) {
        QCOMPARE(symbol->laserParameter()->value().speed, 1234);
        QCOMPARE(symbol->laserParameter()->value().power, 56);
    }
    // One undo has to remove the group and both of its symbols, leaving the first import alone.
    f.stack.undo();
    QCOMPARE(f.project.symbols().size(), 1);
    QCOMPARE(f.project.rootGroup()->childCount(), 1);
}

void TestProjectController::assetGoesToTheOriginUnderItsTitle()
{
    ControllerFixture f;
    // Together the squares reach from (100, 120) to (510, 610), which is 410 by 490. That is
    // larger than the work area, but an asset is moved to the origin without asking and is not
    // scaled down.
    f.controller.loadAsset(f.svgOf({QRectF(100, 120, 10, 10), QRectF(500, 600, 10, 10)}),
                           QStringLiteral("Star"), settings(900, 30));
    QVERIFY(f.asked.isEmpty());
    QCOMPARE(f.stack.count(), 1);
    QVERIFY(near(f.top()->sceneBoundingRect(), QRectF(0, 0, 410, 490)));
    QCOMPARE(f.project.symbols().size(), 2);
    // Title and laser settings go to every symbol of the asset, not just to the first.
    for (const SymbolPtr &symbol : f.project.symbols()) {
        QCOMPARE(symbol->name(), QStringLiteral("Star"));
        QCOMPARE(symbol->laserParameter()->value().power, 30);
    }
}

void TestProjectController::pictureAssetKeepsItsScale()
{
    ControllerFixture f;
    f.controller.loadAsset(f.pngOf(300, 200), QStringLiteral("Photo"), LaserParameterValue());
    QCOMPARE(f.stack.count(), 1);
    // 300 by 200 pixels come out as 30 by 20, a tenth in each direction, so moving to the origin
    // must not reset the scale.
    QVERIFY2(near(f.top()->sceneBoundingRect(), QRectF(0, 0, 30, 20)),
             qPrintable(text(f.top()->sceneBoundingRect())));
}

void TestProjectController::readyMadeItems()
{
    ControllerFixture f;
    QList<SymbolPtr> three;
    for (int i = 0; i < 3; ++i) {
        QPainterPath path;
        path.addRect(i * 20, 0, 10, 10);
        three.append(SymbolPtr::create(new VectorFillImageData({path}, Qt::red), QString()));
    }
    // A single symbol is placed directly; a group around one item would only be in the way.
    f.controller.loadImage(three.mid(0, 1));
    QVERIFY(!f.top()->isGroup());
    QCOMPARE(f.top().staticCast<GraphicData>()->symbol(), three.at(0));

    f.controller.loadImage(three);
    QVERIFY(f.top()->isGroup());
    const QList<GraphicDataPtr> leaves = f.top()->childrenGraphicDatas(true);
    QCOMPARE(leaves.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The leaves follow the order of the symbols passed in.
        QCOMPARE(leaves.at(i)->symbol(), three.at(i));
        // The rectangles differ by the coordinates inside their paths, so each placement keeps the
        // identity transform.
        QCOMPARE(leaves.at(i)->sceneTransform(), QTransform());
    }
    QCOMPARE(f.stack.count(), 2);
    // An empty list pushes nothing, otherwise the user would find an undo step without effect.
    f.controller.loadImage(QList<SymbolPtr>{});
    QCOMPARE(f.stack.count(), 2);
}

void TestProjectController::readyMadeItemsWithPlacements()
{
    ControllerFixture f;
    QPainterPath path;
    path.addRect(0, 0, 10, 10);
    const SymbolPtr symbol = SymbolPtr::create(new VectorFillImageData({path}, Qt::red), QString());
    const GraphicNodePtr one = placementOf(symbol, QTransform::fromTranslate(5, 5));
    f.controller.loadImage({symbol}, {one});
    // The placement passed in is used itself rather than a copy, so the caller's pointer stays
    // valid for the node in the project.
    QCOMPARE(f.top(), one);

    const GraphicNodePtr a = placementOf(symbol, QTransform::fromTranslate(50, 5));
    const GraphicNodePtr b = placementOf(symbol, QTransform::fromTranslate(80, 5));
    // Several placements are wrapped in a group that keeps their order, even when they share one
    // symbol.
    f.controller.loadImage({symbol}, {a, b});
    QVERIFY(f.top()->isGroup());
    QCOMPARE(f.top().staticCast<GraphicGroup>()->children(), (QList<GraphicNodePtr>{a, b}));
    // Symbols without a placement add no step, so the count stays at the two loads above.
    f.controller.loadImage({symbol}, {});
    QCOMPARE(f.stack.count(), 2);
}

void TestProjectController::nothingWithoutAProject()
{
    ControllerFixture f;
    // The scene still has its project, so this tests the controller's own check.
    f.controller.setProject(nullptr);
    bool dialogShown = false;
    // If a dialog did open it is closed at once, so a failure shows in the flag instead of
    // blocking the test.
    answerNextModal(&f.view, [&](QWidget *modal) {
        dialogShown = true;
        modal->close();
    });
    // Artwork outside the work area would normally raise a question, so the empty list below shows
    // that the controller stopped before that.
    f.controller.loadImage(f.svgOf({QRectF(-10, -10, 5, 5)}), ImageLoadConfig(),
                           LaserParameterValue());
    f.controller.loadAsset(f.svgOf({QRectF(10, 10, 5, 5)}), QStringLiteral("A"),
                           LaserParameterValue());
    QList<SymbolPtr> symbols;
    symbols.append(squareSymbol());
    f.controller.loadImage(symbols);
    f.controller.createTextItem(LaserParameterValue());
    // Runs the event loop for a moment, so that a dialog opened with a delay would be noticed.
    QTest::qWait(50);
    QVERIFY(!dialogShown);
    QVERIFY(f.asked.isEmpty());
    QCOMPARE(f.stack.count(), 0);
}

void TestProjectController::newTextLandsInTheViewCentre()
{
    ControllerFixture f;
    answerNextModal(&f.view, [](QWidget *modal) {
        auto *dialog = qobject_cast<TextEditDialog *>(modal);
        if (!dialog)
            return;
        // The field and the button are found by object name, so renaming them in the dialog breaks
        // these tests.
        QTest::keyClicks(dialog->findChild<QTextEdit *>(QStringLiteral("textEdit")),
                         QStringLiteral("Hello"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
    });
    f.controller.createTextItem(settings(800, 25));
    QCOMPARE(f.stack.count(), 1);
    // The centre is taken from the viewport and not from the view, whose frame would shift it.
    const QPointF centre = f.view.mapToScene(f.view.viewport()->rect().center());
    const GraphicNodePtr placed = f.project.rootGroup()->children().constLast();
    const QPointF middle = placed->sceneBoundingRect().center();
    QVERIFY(std::abs(middle.x() - centre.x()) < 1e-6 && std::abs(middle.y() - centre.y()) < 1e-6);
    const SymbolPtr symbol = f.project.symbols().constLast();
    auto *text = qobject_cast<TextImageData *>(symbol->imageData());
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Hello"));
    // The dialog's format controls were not touched, so 12 pixels and Fill are the defaults for
    // new text.
    QCOMPARE(text->textLayout().font.pixelSize(), 12);
    QCOMPARE(text->processType(), ProcessType::Fill);
    QCOMPARE(symbol->laserParameter()->value().power, 25);
}

void TestProjectController::rejectedTextDialogAddsNothing()
{
    ControllerFixture f;
    answerNextModal(&f.view, [](QWidget *modal) {
        QTest::keyClicks(modal->findChild<QTextEdit *>(QStringLiteral("textEdit")),
                         QStringLiteral("Gone"));
        // Text has been typed before the dialog is rejected, so an empty field cannot be why
        // nothing is added.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    f.controller.createTextItem(LaserParameterValue());
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(f.project.symbols().isEmpty());
}

void TestProjectController::textThatDrawsNothingIsRefused_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("blanks") << QStringLiteral("   ");
    // Built from the code point, because U+00A0 cannot be told from a normal blank in the source.
    QTest::newRow("no-break spaces") << QString(3, QChar(0x00a0));
    QTest::newRow("empty lines") << QStringLiteral("\n\n ");
}

// An item of only blanks could be neither seen nor selected nor burnt: the dialog says so and
// opens again with the text, and nothing is added.
void TestProjectController::textThatDrawsNothingIsRefused()
{
    QFETCH(QString, typed);
    ControllerFixture f;
    QString shownAgain;
    answerNextModal(&f.view, [&](QWidget *modal) {
        auto *field = modal->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        for (const QChar c : typed) {
            // A newline has to be sent as the Return key; the other characters are typed one by
            // one.
            if (c == u'\n')
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::keyClicks(field, QString(c));
        }
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
        // Armed inside the first handler, so that it is in place when createTextItem opens the
        // dialog the second time. Without it the second dialog would wait for input forever.
        answerNextModal(&f.view, [&](QWidget *again) {
            shownAgain = static_cast<TextEditDialog *>(again)->text();
            QTest::keyClick(again, Qt::Key_Escape);
        });
    });
    f.controller.createTextItem(LaserParameterValue());
    // The second dialog is cancelled, so the notice appears once.
    QCOMPARE(f.asked, QList<int>{int(ProjectController::Question::TextDrawsNothing)});
    QCOMPARE(f.texts, QStringList{QStringLiteral("The text draws nothing.")});
    // The text must return unchanged. QTextEdit::toPlainText turns no-break spaces into normal
    // ones, so that row would fail if the dialog relied on it alone.
    QCOMPARE(shownAgain, typed);
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(f.project.symbols().isEmpty());
}

// A paste beyond the text a document holds is refused in the open dialog, with the sentence OK
// would give, before the dialog lays it out; the field keeps what it had.
void TestProjectController::pasteTooLongIsRefusedAsItComes()
{
    ControllerFixture f;
    // One character over the limit, so the paste would be refused even in an empty field.
    const QString pasted(TextCost::MaxDrawnCharacters + 1, u'x');
    QList<int> askedWhileOpen;
    QString leftInTheField;
    answerNextModal(&f.view, [&](QWidget *modal) {
        auto *field = modal->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        // The two characters show that the field is left as it was, and they count towards the
        // length in the message.
        QTest::keyClicks(field, QStringLiteral("ab"));
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Both values are read while the dialog is still open, which proves that the refusal comes
        // with the paste and not on accepting.
        askedWhileOpen = f.asked;
        leftInTheField = field->toPlainText();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    f.controller.createTextItem(LaserParameterValue());
    QCOMPARE(askedWhileOpen, QList<int>{int(ProjectController::Question::TextTooLong)});
    QCOMPARE(f.texts, QStringList{QStringLiteral("The text is too long.")});
    // The number is the length the text would have had: 10,001 pasted and 2 typed make 10,003,
    // written with a thousands separator.
    QVERIFY2(f.informative.constFirst().contains(QStringLiteral("10,003")),
             qPrintable(f.informative.constFirst()));
    QCOMPARE(leftInTheField, QStringLiteral("ab"));
    QCOMPARE(f.stack.count(), 0);
}

void TestProjectController::acceptedEditWithoutChangeIsAStep()
{
    ControllerFixture f;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    // 20 pixels and Stroke differ from the 12 pixels and Fill of new text, so the checks at the
    // end would catch an edit that fell back to the defaults.
    layout.font.setPixelSize(20);
    auto *artwork = new TextImageData(QStringLiteral("AB"), layout, ProcessType::Stroke);
    const SymbolPtr symbol = SymbolPtr::create(artwork, QString());
    f.controller.loadImage({symbol});
    // Something has to be selected first, or the check that editing empties the selection would
    // pass by itself.
    f.scene.selectAll();
    QVERIFY(f.scene.itemController()->hasItem());

    bool selectionEmptied = false;
    QString shownText;
    answerNextModal(&f.view, [&](QWidget *modal) {
        // Read while the dialog is open, so the selection has to be dropped before editing and not
        // after it.
        selectionEmptied = !f.scene.itemController()->hasItem();
        shownText = modal->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
    });
    f.controller.editTextImageData(artwork);
    QVERIFY(selectionEmptied);
    QCOMPARE(shownText, QStringLiteral("AB"));
    // The load is the first step and the accepted edit the second, although it changed nothing.
    QCOMPARE(f.stack.count(), 2);
    // The pointer from before the edit is still used: text, process type and font are read from
    // the same object.
    QCOMPARE(artwork->text(), QStringLiteral("AB"));
    QCOMPARE(artwork->processType(), ProcessType::Stroke);
    QCOMPARE(artwork->textLayout().font.pixelSize(), 20);
}

// Supplies main with an application object, which the view, the dialogs and the clipboard need
// before a slot runs.
QTEST_MAIN(TestProjectController)
#include "tst_projectcontroller.moc"
