// Start-up: the single-instance guard, the command line, the file-open event and the window the
// program comes up with.

#include "apptest.h"
#include <specialfiles.h>

#include <importcontroller.h>
#include <mainwindow.h>
#include <myapplication.h>
#include <projectfilecontroller.h>
#include <runguard.h>
#include <startup.h>

#include <document/project.h>
#include <panels/symbollistpanel.h>
#include <setting/filepaths.h>
#include <svg/rasterpicture.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUuid>

#include <functional>
#include <optional>

#include <addresslimit.h>
#include <hostilepictures.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runGuard_secondClaimFails();
    void runGuard_releasedMarkCanBeTakenAgain();
    void runGuard_otherLoginSessionRuns();
    void runGuard_otherUserRuns();
    void runGuard_markOfAKilledProgramIsCleared();
    void prepareProcess_saveBeyondTheFileSizeLimitFails();
    void prepareProcess_picturesMayTakeTheirLimit();
    void keepPoolThreads_paintingNeedsNoNewThread();
    void projectPathFromArguments_data();
    void projectPathFromArguments();

    void run_comesUpUntitled();
    void run_showsTheStoredItemListMode_data();
    void run_showsTheStoredItemListMode();
    void run_newUserSeesEveryImportedItem_data();
    void run_newUserSeesEveryImportedItem();
    void run_japaneseWithoutTranslationStaysEnglish();
    void run_japaneseFindsTheBuiltTranslation();
    void run_japaneseDamagedTranslationIsPassedOver_data();
    void run_japaneseDamagedTranslationIsPassedOver();
    void run_secondInstanceExitsWithZero();
    void run_opensTheProjectOfTheCommandLine();
    void run_refusesAnArgumentThatIsNoFile_data();
    void run_refusesAnArgumentThatIsNoFile();
    void run_reportsADataFolderItCannotMake();
    void run_keepsAnUnreadableCameraCalibrationAside_data();
    void run_keepsAnUnreadableCameraCalibrationAside();
    void fileOpenEvent_beforeWindowOpensNothing();
    void fileOpenEvent_opensTheProject();
    void program_startsAndRuns();
    void program_opensItsArgumentHowEverStarted_data();
    void program_opensItsArgumentHowEverStarted();
    void program_listsTheArgumentByItsAbsolutePath_data();
    void program_listsTheArgumentByItsAbsolutePath();

private:
    // A key of its own for each test: marks of other test runs never meet ours.
    static QString freshKey()
    {
        return QStringLiteral("tst_app_") + QUuid::createUuid().toString();
    }
    // Runs start-up and, once the window is up, hands it to inspect and closes it. The
    // translation is looked for in translationCandidates when given.
    int runAndClose(const QStringList &arguments, const std::function<void(MainWindow *)> &inspect,
                    const std::optional<QStringList> &translationCandidates = std::nullopt);
    // The program's environment for a run in a home of its own under its own mark.
    static QProcessEnvironment programEnvironment(const QTemporaryDir &home, const QString &key)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HALVANESTCREATOR_INSTANCE_KEY"), key);
        return environment;
    }
    // The exit code of body run in a child process, or -1 for a child killed by a signal.
    static int exitCodeInChild(const std::function<int()> &body);
    QString savedProject(const QString &name);

    AppTestHome m_home;
};

void tst_Startup::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void tst_Startup::init()
{
    m_home.seedSettings();
}

void tst_Startup::cleanup()
{
    // The window saves its store: the next test's, read from that file, is not Japanese.
    {
        UserSetting stored;
        stored.load();
        if (stored.displayLocale().language() == QLocale::Japanese) {
            stored.setDisplayLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            stored.save();
        }
    }
    // A run that made no window leaves the test's store behind.
    delete UserSetting::instance;
    UserSetting::instance = nullptr;
}

QString tst_Startup::savedProject(const QString &name)
{
    Project project;
    const QString path = m_home.path(name);
    return project.save(path) ? path : QString();
}

int tst_Startup::runAndClose(const QStringList &arguments,
                             const std::function<void(MainWindow *)> &inspect,
                             const std::optional<QStringList> &translationCandidates)
{
    QObject context;
    auto *timer = new QTimer(&context);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, &context, [timer, inspect] {
        auto *app = static_cast<MyApplication *>(QCoreApplication::instance());
        if (!app->mainWindow || !app->mainWindow->isVisible())
            return;
        timer->stop();
        inspect(app->mainWindow);
        app->mainWindow->close();
    });
    timer->start();
    return Startup::run(*qApp, arguments, {freshKey(), translationCandidates});
}

void tst_Startup::runGuard_secondClaimFails()
{
    const QString key = freshKey();
    RunGuard first(key);
    QVERIFY(!first.isAnotherRunning());
    QVERIFY(first.tryToRun());
    // The holder itself is not "another".
    QVERIFY(!first.isAnotherRunning());

    RunGuard second(key);
    QVERIFY(second.isAnotherRunning());
    QVERIFY(!second.tryToRun());
    // Constructing and failing did not take the first one's mark away.
    RunGuard third(key);
    QVERIFY(third.isAnotherRunning());
}

void tst_Startup::runGuard_releasedMarkCanBeTakenAgain()
{
    const QString key = freshKey();
    {
        RunGuard first(key);
        QVERIFY(first.tryToRun());
    } // the destructor releases
    RunGuard second(key);
    QVERIFY(!second.isAnotherRunning());
    QVERIFY(second.tryToRun());
    second.release();
    RunGuard third(key);
    QVERIFY(third.tryToRun());
}

int tst_Startup::exitCodeInChild(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same user in two login sessions (a second seat, a remote login) runs two programs.
void tst_Startup::runGuard_otherLoginSessionRuns()
{
    const QByteArray oldSession = qgetenv("XDG_SESSION_ID");
    const auto restore = qScopeGuard([&oldSession] {
        if (oldSession.isNull())
            qunsetenv("XDG_SESSION_ID");
        else
            qputenv("XDG_SESSION_ID", oldSession);
    });
    const QString key = freshKey();
    qputenv("XDG_SESSION_ID", "first");
    RunGuard first(key);
    QVERIFY(first.tryToRun());
    qputenv("XDG_SESSION_ID", "second");
    RunGuard second(key);
    QVERIFY(!second.isAnotherRunning());
    QVERIFY(second.tryToRun());
    qputenv("XDG_SESSION_ID", "first");
    RunGuard third(key);
    QVERIFY(!third.tryToRun());
}

// Another user's program neither keeps this user's out nor is kept out by it.
void tst_Startup::runGuard_otherUserRuns()
{
    if (geteuid() != 0)
        QSKIP("Only root can become another user here.");
    const QString key = freshKey();
    RunGuard mine(key);
    QVERIFY(mine.tryToRun());
    const int code = exitCodeInChild([&key] {
        // The nobody account; its marks live beside root's in the shared temporary folder.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 3;
        RunGuard theirs(key);
        return theirs.tryToRun() ? 0 : 1;
    });
    QCOMPARE(code, 0);
    RunGuard again(key);
    QVERIFY(!again.tryToRun());
}

// A program that ends without clean-up leaves its mark behind; the next start clears it.
void tst_Startup::runGuard_markOfAKilledProgramIsCleared()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString key = freshKey();
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home, key));
    program.start(QStringLiteral(HC_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    // The window comes up after the mark is taken.
    QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.filePath(QStringLiteral("data/HalvanestCreator/settings.ini"))),
            60000);
    QVERIFY(RunGuard(key).isAnotherRunning());
    program.kill();
    QVERIFY(program.waitForFinished(10000));

    RunGuard next(key);
    QVERIFY(!next.isAnotherRunning());
    QVERIFY(next.tryToRun());
}

// A save beyond the file size limit fails with a reason instead of ending the program.
void tst_Startup::prepareProcess_saveBeyondTheFileSizeLimitFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plan.hvpj"));
    const int code = exitCodeInChild([&path] {
        Startup::prepareProcess();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        Project project;
        QString error;
        if (project.save(path, &error))
            return 1;
        return error.contains(QStringLiteral("larger than the system allows")) ? 0 : 2;
    });
    QCOMPARE(code, 0);
}

// Qt's own limit refuses pictures of 128 MB and more; the program allows 256 MB.
void tst_Startup::prepareProcess_picturesMayTakeTheirLimit()
{
    const int code = exitCodeInChild([] {
        Startup::prepareProcess();
        // 8,000 x 7,000 pixels, about 214 MB once decoded; only its header is there.
        const QByteArray bytes = HostilePictures::headerOnlyBmp(8000, 7000);
        const RasterPicture picture = RasterPicture::fromData(bytes, "bmp");
        return picture.outcome == RasterPicture::Outcome::TooLarge ? 1 : 0;
    });
    QCOMPARE(code, 0);
}

namespace {

// The argument that makes this program the child of keepPoolThreads_paintingNeedsNoNewThread.
constexpr char StarvedPaintingArgument[] = "--starved-painting";

// A thumbnail painted as the item list paints one (ARGB32, an antialiased pen of 1.2 pixels)
// once no thread stack can be mapped any more. Qt's raster engine hands the parts of such a
// fill to the global thread pool and waits for all of them. Exit code 0 when it painted; the
// caller sees a hang as a child that does not end.
int paintWithoutNewThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (Startup::keepPoolThreads() != pool->maxThreadCount())
        return 2;
    QImage image(130, 130, QImage::Format_ARGB32);
    image.fill(Qt::transparent);

    // The address space the process holds now, plus less than one thread stack.
    if (!limitAddressSpaceToCurrentPlus(4 * 1024 * 1024))
        return 3;
    // Without this the child would prove nothing.
    pthread_t thread{};
    if (pthread_create(
                &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr)
        == 0) {
        pthread_join(thread, nullptr);
        return 4;
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2));
    QPainterPath zigzag(QPointF(1, 1));
    for (int row = 1; row <= 128; ++row)
        zigzag.lineTo(row % 2 ? 128 : 1, row);
    painter.drawPath(zigzag);
    painter.end();
    return qAlpha(image.pixel(64, 64)) > 0 ? 0 : 5;
}

} // namespace

// The item list paints its thumbnails while a large project opens, when memory may have run
// short: kept pool threads do the raster engine's parts, so the painting ends.
void tst_Startup::keepPoolThreads_paintingNeedsNoNewThread()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(StarvedPaintingArgument)});
    QVERIFY(child.waitForStarted());
    // A painting that waits for good never ends; a sanitizer build on a busy machine takes its
    // time to start.
    const bool ended = child.waitForFinished(180000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QVERIFY2(ended, "the painting waits for a pool thread that could not be made");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void tst_Startup::projectPathFromArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");

    QTest::newRow("no argument") << QStringList{"prog"} << QString();
    QTest::newRow("plain") << QStringList{"prog", "/tmp/a.hvpj"} << "/tmp/a.hvpj";
    QTest::newRow("quoted with spaces")
            << QStringList{"prog", "\"/tmp/my work/a b.hvpj\""} << "/tmp/my work/a b.hvpj";
    QTest::newRow("quote inside") << QStringList{"prog", "/tmp/a\"b.hvpj"} << "/tmp/ab.hvpj";
    QTest::newRow("two arguments")
            << QStringList{"prog", "/tmp/a.hvpj", "/tmp/b.hvpj"} << QString();
}

void tst_Startup::projectPathFromArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QCOMPARE(Startup::projectPathFromArguments(arguments), path);
}

void tst_Startup::run_comesUpUntitled()
{
    QString title;
    bool hasProject = false;
    bool clean = false;
    const int code = runAndClose({"prog"}, [&](MainWindow *window) {
        title = window->windowTitle();
        hasProject = window->currentProject() != nullptr;
        clean = window->undoStackForTests()->isClean();
    });
    QCOMPARE(code, 0);
    QCOMPARE(title, QStringLiteral("untitled"));
    QVERIFY(hasProject);
    QVERIFY(clean);
    // The window took the store with it.
    QVERIFY(!UserSetting::instance);
}

void tst_Startup::run_showsTheStoredItemListMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pane");
    QTest::newRow("default") << int(SymbolListPanel::Default) << SymbolListPanel::DefaultPaneWidth;
    QTest::newRow("detailed") << int(SymbolListPanel::Detailed)
                              << SymbolListPanel::DetailedPaneWidth;
}

// The stored mode is applied while the window is built, before it has its size: the side pane
// still comes up at the mode's width.
void tst_Startup::run_showsTheStoredItemListMode()
{
    QFETCH(int, mode);
    QFETCH(int, pane);
    UserSetting::instance->setSymbolListDisplayMode(mode);
    UserSetting::instance->save();
    // The next test's store is read from the saved file: the default mode goes back there.
    const auto restore = qScopeGuard([] {
        UserSetting stored;
        stored.load();
        stored.setSymbolListDisplayMode(SymbolListPanel::Default);
        stored.save();
    });
    int shownMode = -1;
    int shownPane = 0;
    const int code = runAndClose({"prog"}, [&](MainWindow *window) {
        shownMode = window->itemList()->displayMode();
        if (auto *splitter = window->findChild<QSplitter *>(QStringLiteral("splitter")))
            shownPane = splitter->sizes().constLast();
    });
    QCOMPARE(code, 0);
    QCOMPARE(shownMode, mode);
    QCOMPARE(shownPane, pane);
}

void tst_Startup::run_newUserSeesEveryImportedItem_data()
{
    // Whether the first-run guide comes up first; the user closes it before working, since it
    // keeps the window from mouse and keys while it shows.
    QTest::addColumn<bool>("onboarded");
    QTest::newRow("first run") << false;
    QTest::newRow("guide done before") << true;
}

// A new user on a fresh home: the window as the program opens it, File > New, then one drawing
// after another; each item has its cell in the list, shown and of full size, at once.
void tst_Startup::run_newUserSeesEveryImportedItem()
{
    QFETCH(bool, onboarded);
    UserSetting::instance->setOnboardingFinished(onboarded);
    UserSetting::instance->save();
    const auto restore = qScopeGuard([] {
        UserSetting stored;
        stored.load();
        stored.setOnboardingFinished(true);
        stored.save();
    });
    const QString svg = m_home.path(QStringLiteral("drawing.svg"));
    {
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"20mm\" "
                   "viewBox=\"0 0 40 20\"><rect x=\"2\" y=\"2\" width=\"30\" height=\"10\" "
                   "fill=\"#000\"/></svg>");
    }
    QStringList faults;
    const auto work = [&](MainWindow *window) {
        QListView *view = window->itemList()->listView();
        const auto check = [&](const QString &when) {
            const int items = int(window->currentProject()->symbols().size());
            if (view->model()->rowCount() != items)
                faults << when
                                  + QStringLiteral(": %1 rows for %2 items")
                                            .arg(view->model()->rowCount())
                                            .arg(items);
            const QRect shown = view->viewport()->rect();
            // Each cell must already be in its row's place: one the view's pending layout moves
            // there is shifted on the screen as the pixels it had, and its row shows empty. The
            // places are read first, because asking the view for a row's place runs that layout.
            QList<QRect> places;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QWidget *cell = view->indexWidget(view->model()->index(row, 0));
                places << (cell ? cell->geometry() : QRect());
            }
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                QWidget *cell = view->indexWidget(index);
                if (!cell || !cell->isVisible() || places.at(row).isEmpty()
                    || !places.at(row).intersects(shown)
                    || places.at(row) != view->visualRect(index))
                    faults << when
                                      + QStringLiteral(": row %1 cell %2 visible %3 at %4,%5 %6x%7 "
                                                       "in a viewport of %8x%9")
                                                .arg(row)
                                                .arg(cell ? 1 : 0)
                                                .arg(cell && cell->isVisible())
                                                .arg(places.at(row).x())
                                                .arg(places.at(row).y())
                                                .arg(places.at(row).width())
                                                .arg(places.at(row).height())
                                                .arg(shown.width())
                                                .arg(shown.height());
            }
        };
        window->importFlows()->setFilesChooser(
                [&svg](const QString &, const QString &, const QString &) {
                    return QStringList{svg};
                });
        window->findChild<QAction *>(QStringLiteral("actionNew"))->trigger();
        for (int import = 1; import <= 3; ++import) {
            // File > Select File; the chooser stands for the file dialog, which the window's
            // test covers.
            window->findChild<QAction *>(QStringLiteral("actionSelectFile"))->trigger();
            const QString when = QStringLiteral("import %1").arg(import);
            check(when + QStringLiteral(" at once"));
            QCoreApplication::processEvents();
            check(when);
            // And once pictures drawn on the thread pool and pending layouts have come in, as
            // they have by a user's next click.
            QTest::qWait(150);
            check(when + QStringLiteral(" later"));
        }
        if (window->currentProject()->symbols().size() != 3)
            faults << QStringLiteral("%1 items after three imports")
                              .arg(window->currentProject()->symbols().size());
        window->undoStackForTests()->setClean();
    };
    // Each step from the event loop, as a user's would come: the guide is answered from its own
    // loop, the window closed from the program's.
    QObject context;
    bool worked = false;
    bool done = false;
    auto *timer = new QTimer(&context);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, &context, [&] {
        MainWindow *window = static_cast<MyApplication *>(QCoreApplication::instance())->mainWindow;
        if (!window || !window->isVisible() || (worked && !done))
            return;
        if (auto *guide = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            guide->reject();
            return;
        }
        if (!worked) {
            worked = true;
            work(window);
            done = true;
            return;
        }
        timer->stop();
        window->close();
    });
    timer->start();
    const int code = Startup::run(*qApp, {"prog"}, {freshKey()});
    QVERIFY(done);
    QCOMPARE(code, 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_Startup::run_japaneseWithoutTranslationStaysEnglish()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    UserSetting::instance->setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    QString newText;
    const int code = runAndClose(
            {"prog"},
            [&](MainWindow *window) {
                newText = window->findChild<QAction *>(QStringLiteral("actionNew"))->text();
            },
            QStringList{empty.filePath(QStringLiteral("translate_ja"))});
    QCOMPARE(code, 0);
    QCOMPARE(newText, QStringLiteral("New Project"));
}

void tst_Startup::run_japaneseFindsTheBuiltTranslation()
{
    // Wherever the program runs from, the build's own translation is the last place looked.
    const QStringList candidates = Startup::translationCandidates();
    QCOMPARE(candidates.size(), 3);
    QCOMPARE(QFileInfo(candidates.last() + QLatin1String(".qm")).canonicalFilePath(),
             QFileInfo(QStringLiteral(HC_TRANSLATION_FILE)).canonicalFilePath());
    UserSetting::instance->setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    QString newText;
    const int code = runAndClose({"prog"}, [&](MainWindow *window) {
        newText = window->findChild<QAction *>(QStringLiteral("actionNew"))->text();
    });
    QCOMPARE(code, 0);
    QCOMPARE(newText, u"新規プロジェクト"_qs);
}

void tst_Startup::run_japaneseDamagedTranslationIsPassedOver_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("nextFolderHasOne");
    QFile built(QStringLiteral(HC_TRANSLATION_FILE));
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray sound = built.readAll();
    // 56 bytes: a language and a dependency on "translate_ja", that is, on itself.
    const QByteArray self = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd"
                                                "a7000000026a61"
                                                "960000001c00000018")
                            + QByteArray::fromRawData("\0t\0r\0a\0n\0s\0l\0a\0t\0e\0_\0j\0a", 24);
    QCOMPARE(self.size(), 56);
    QTest::newRow("depends on itself") << self << true;
    QTest::newRow("depends on itself, alone") << self << false;
    QTest::newRow("cut short") << sound.left(sound.size() / 2) << true;
}

// A damaged file beside the program is passed over as a missing one: the next folder's
// translation, or English.
void tst_Startup::run_japaneseDamagedTranslationIsPassedOver()
{
    QFETCH(QByteArray, damaged);
    QFETCH(bool, nextFolderHasOne);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("beside"))));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("shared"))));
    {
        QFile file(folder.filePath(QStringLiteral("beside/translate_ja.qm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    if (nextFolderHasOne) {
        QVERIFY(QFile::copy(QStringLiteral(HC_TRANSLATION_FILE),
                            folder.filePath(QStringLiteral("shared/translate_ja.qm"))));
    }
    UserSetting::instance->setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    QString newText;
    const int code = runAndClose(
            {"prog"},
            [&](MainWindow *window) {
                newText = window->findChild<QAction *>(QStringLiteral("actionNew"))->text();
            },
            QStringList{folder.filePath(QStringLiteral("beside/translate_ja")),
                        folder.filePath(QStringLiteral("shared/translate_ja"))});
    QCOMPARE(code, 0);
    QCOMPARE(newText, nextFolderHasOne ? u"新規プロジェクト"_qs : u"New Project"_qs);
}

void tst_Startup::run_secondInstanceExitsWithZero()
{
    const QString key = freshKey();
    RunGuard running(key);
    QVERIFY(running.tryToRun());

    ModalScript answers({QStringLiteral("OK")});
    const int code = Startup::run(*qApp, {"prog"}, {key});
    QCOMPARE(code, 0);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("Application is already open.")});
    QVERIFY(answers.missing.isEmpty());
    QVERIFY(!static_cast<MyApplication *>(qApp)->mainWindow);
    // The running instance keeps its mark.
    QVERIFY(RunGuard(key).isAnotherRunning());
}

void tst_Startup::run_opensTheProjectOfTheCommandLine()
{
    const QString path = savedProject(QStringLiteral("from command line.hvpj"));
    QVERIFY(!path.isEmpty());

    QString title;
    const int code = runAndClose({"prog", QLatin1Char('"') + path + QLatin1Char('"')},
                                 [&](MainWindow *window) { title = window->windowTitle(); });
    QCOMPARE(code, 0);
    QCOMPARE(title, QStringLiteral("from command line"));
}

void tst_Startup::run_refusesAnArgumentThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << u"fifo"_qs << u"is a pipe, not a file"_qs;
    QTest::newRow("link to /dev/zero") << u"zero"_qs << u"is a device, not a file"_qs;
    // Regular, of size 0, and read on without end.
    QTest::newRow("link to /proc/self/pagemap")
            << u"pagemap"_qs << u"is a file of the system's process information"_qs;
}

// A FIFO named on the command line held the window's thread in its open for good, and a link to
// /dev/zero filled the memory: the window comes up untitled and says what the name is.
void tst_Startup::run_refusesAnArgumentThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"pipe.hvpj"_qs);
    std::unique_ptr<ReadyFifo> fifo;
    if (kind == u"fifo") {
        fifo = std::make_unique<ReadyFifo>(path);
        QVERIFY(fifo->isValid());
    } else {
        QVERIFY(QFile::link(kind == u"zero" ? u"/dev/zero"_qs : u"/proc/self/pagemap"_qs, path));
    }

    // The box comes while the argument is opened, before the window's event loop runs: the
    // window is closed once the box is gone and that loop runs.
    bool boxGone = false;
    ModalLog boxes([&boxGone](QWidget *box) {
        connect(box, &QObject::destroyed, [&boxGone] { boxGone = true; });
        acknowledge(box);
    });
    QString title;
    QObject context;
    auto *timer = new QTimer(&context);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, &context, [&] {
        auto *app = static_cast<MyApplication *>(QCoreApplication::instance());
        if (!app->mainWindow || !app->mainWindow->isVisible() || !boxGone)
            return;
        timer->stop();
        title = app->mainWindow->windowTitle();
        app->mainWindow->close();
    });
    timer->start();
    const int code = Startup::run(*qApp, {"prog", path}, {freshKey()});
    QCOMPARE(code, 0);
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("The project could not be opened.")});
    QVERIFY2(boxes.description.contains(path + QLatin1Char(' ') + reason),
             qPrintable(boxes.description));
    QCOMPARE(title, QStringLiteral("untitled"));
    if (fifo)
        QVERIFY(!fifo->wasOpened());
}

void tst_Startup::run_reportsADataFolderItCannotMake()
{
    // The data folder gone, and a file where its parent folder was: not even the superuser can
    // make it again.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString parent = QFileInfo(data).absolutePath();
    const QString keptParent = parent + QStringLiteral(".kept");
    QVERIFY(QDir().rename(parent, keptParent));
    {
        QFile blocker(parent);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const auto restore = qScopeGuard([&] {
        QFile::remove(parent);
        QDir().rename(keptParent, parent);
    });

    ModalScript answers({QStringLiteral("Accept")}, true);
    const int code = runAndClose({"prog"}, [](MainWindow *) {});
    QCOMPARE(code, 0);
    QVERIFY(!answers.seen.isEmpty());
    QCOMPARE(answers.seen.first(), QStringLiteral("System Error"));
}

void tst_Startup::run_keepsAnUnreadableCameraCalibrationAside_data()
{
    QTest::addColumn<QByteArray>("deep");
    QTest::addColumn<QString>("title");
    const QString unreadable = QStringLiteral("The camera calibration could not be read.");
    const QByteArray nested = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
    QTest::newRow("nested arrays") << "{\"ver\": " + nested + "}" << unreadable;
    // The camera reader ends a key at the first quote: it knows no escapes there.
    QTest::newRow("nested arrays after a backslash in a key")
            << "{\"a\\\": " + nested + "}" << unreadable;
    // Valid, but far larger than any calibration: every start took seconds to read it.
    QByteArray large = R"({"ver": 1.1, "crop_data_list": [)";
    const QByteArray entry = R"({"title": ")" + QByteArray(900, 'x') + R"(", "height": 1.5})";
    large += entry;
    while (large.size() <= 2 * 1024 * 1024)
        large += "," + entry;
    large += "]}";
    QTest::newRow("valid and too large")
            << large << QStringLiteral("The camera calibration file is too large.");
}

// A calibration file nested far deeper than the camera reader's stack holds ended the program
// at every start; a valid one of megabytes took seconds at every start. Each is kept aside with
// a word to the user that names why, and the program comes up.
void tst_Startup::run_keepsAnUnreadableCameraCalibrationAside()
{
    QFETCH(QByteArray, deep);
    QFETCH(QString, title);
    const QString path = FilePaths::cameraParameterFilePath();
    const QDir folder = QFileInfo(path).dir();
    const auto cleanUp = qScopeGuard([&folder] {
        for (const QString &name :
             folder.entryList({QStringLiteral("cameraParameter*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    });
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(deep), qint64(deep.size()));
    }

    ModalScript answers({QStringLiteral("Accept")});
    bool answeredWithWindowUp = false;
    const int code = runAndClose({"prog"}, [&](MainWindow *) {
        answeredWithWindowUp = QTest::qWaitFor([&answers] { return !answers.seen.isEmpty(); });
    });
    QCOMPARE(code, 0);
    QVERIFY(answeredWithWindowUp);
    QCOMPARE(answers.seen, QStringList{title});
    QVERIFY(answers.missing.isEmpty());

    QVERIFY(!QFileInfo::exists(path));
    const QStringList kept
            = folder.entryList({QStringLiteral("cameraParameter-damaged-*.json")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile keptFile(folder.filePath(kept.first()));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), deep);
}

void tst_Startup::fileOpenEvent_beforeWindowOpensNothing()
{
    auto *app = static_cast<MyApplication *>(qApp);
    QVERIFY(!app->mainWindow);
    QFileOpenEvent event(savedProject(QStringLiteral("early.hvpj")));
    // Passed on to Qt, and nothing to open it with: no crash, no box.
    QCoreApplication::sendEvent(app, &event);
    QVERIFY(!app->mainWindow);
}

void tst_Startup::fileOpenEvent_opensTheProject()
{
    const QString path = savedProject(QStringLiteral("opened by the system.hvpj"));
    QString title;
    const int code = runAndClose({"prog"}, [&](MainWindow *window) {
        QFileOpenEvent event(path);
        QCoreApplication::sendEvent(qApp, &event);
        title = window->windowTitle();
    });
    QCOMPARE(code, 0);
    QCOMPARE(title, QStringLiteral("opened by the system"));
}

void tst_Startup::program_startsAndRuns()
{
    // The program itself, in a home of its own: it comes up and stays up until told to end.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home, freshKey()));
    program.start(QStringLiteral(HC_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QVERIFY(!program.waitForFinished(2000));
    QCOMPARE(program.state(), QProcess::Running);
    // Settings are written as the window builds its recent menu: a sanitizer build on a busy
    // machine takes well over QTRY's default five seconds to get there.
    QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.filePath(QStringLiteral("data/HalvanestCreator/settings.ini"))),
            60000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

void tst_Startup::program_opensItsArgumentHowEverStarted_data()
{
    // Whether the program is handed to the dynamic loader that runs it, and the name of a
    // symbolic link it is started through, as packagers install it (none: started by its own).
    QTest::addColumn<bool>("throughTheLoader");
    QTest::addColumn<QString>("linkName");
    QTest::newRow("directly") << false << QString();
    if (QFileInfo::exists(QStringLiteral("/lib64/ld-linux-x86-64.so.2")))
        QTest::newRow("through the loader") << true << QString();
    QTest::newRow("through a link named otherwise") << false << QStringLiteral("halvanest");
}

// However the user starts the program, it runs with the arguments given, opens the file named,
// keeps its settings in its own data folder whatever name it was started by, and holds no
// descriptor that start-up opened for itself.
void tst_Startup::program_opensItsArgumentHowEverStarted()
{
    QFETCH(bool, throughTheLoader);
    QFETCH(QString, linkName);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral("my drawing.hvpj"));
    QVERIFY(Project().save(path));
    QString program = QStringLiteral(HC_PROGRAM);
    if (!linkName.isEmpty()) {
        const QString link = home.filePath(QStringLiteral("bin/") + linkName);
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(program, link));
        program = link;
    }
    QProcess running;
    running.setProcessEnvironment(programEnvironment(home, freshKey()));
    if (throughTheLoader)
        running.start(QStringLiteral("/lib64/ld-linux-x86-64.so.2"), {program, path});
    else
        running.start(program, {path});
    QVERIFY(running.waitForStarted());
    const auto end = qScopeGuard([&running] {
        running.terminate();
        running.waitForFinished(10000);
    });
    // The file is named in the recent list once it is open, in the settings of whichever data
    // folder the program took.
    QString settingsFolder;
    const auto opened = [&] {
        const QDir data(home.filePath(QStringLiteral("data")));
        for (const QString &folder : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QSettings stored(data.filePath(folder + QStringLiteral("/settings.ini")),
                                   QSettings::IniFormat);
            for (const QString &key : stored.allKeys()) {
                if (key.endsWith(QStringLiteral("RecentProjectPaths"))
                    && stored.value(key).toString().split(QLatin1Char('\n')).contains(path)) {
                    settingsFolder = folder;
                    return true;
                }
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(opened() || running.state() != QProcess::Running, 60000);
    QVERIFY2(running.state() == QProcess::Running, running.readAllStandardError().constData());
    QCOMPARE(settingsFolder, QStringLiteral("HalvanestCreator"));

    const QString process = QStringLiteral("/proc/%1/").arg(running.processId());
    QFile commandLine(process + QStringLiteral("cmdline"));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    QList<QByteArray> arguments = commandLine.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.constLast().isEmpty())
        arguments.removeLast();
    QVERIFY(!arguments.isEmpty());
    QCOMPARE(QString::fromLocal8Bit(arguments.constLast()), path);
    // Descriptors the program keeps for its own work are pipes, sockets and the like; a system
    // file read at start-up and still open was handed on by the start.
    const QDir descriptors(process + QStringLiteral("fd"));
    for (const QFileInfo &descriptor : descriptors.entryInfoList(
                 QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The link as the kernel gives it: "pipe:[…]" is no path below /proc.
        char link[4096] = {};
        const ssize_t length = readlink(QFile::encodeName(descriptor.filePath()).constData(), link,
                                        sizeof link - 1);
        const QString target = length > 0 ? QString::fromLocal8Bit(link, length) : QString();
        QVERIFY2(!target.startsWith(QStringLiteral("/sys/"))
                         && !target.startsWith(QStringLiteral("/proc/")),
                 qPrintable(descriptor.fileName() + QStringLiteral(" -> ") + target));
    }
}

void tst_Startup::program_listsTheArgumentByItsAbsolutePath_data()
{
    // The argument as typed in the home; the recent list stored before the start, and as it is
    // once the file is open ("~" stands for the home).
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("listed");
    const QString job = QStringLiteral("~/files/job3.hvpj");
    QTest::newRow("relative") << u"files/job3.hvpj"_qs << QStringList() << QStringList{job};
    QTest::newRow("with dots") << u"./files/../files//job3.hvpj"_qs << QStringList()
                               << QStringList{job};
    QTest::newRow("listed before, relative and absolute")
            << u"files/job3.hvpj"_qs << QStringList{u"files/job3.hvpj"_qs, job, u"~/old.hvpj"_qs}
            << QStringList{job, u"~/old.hvpj"_qs};
    // A relative entry of an earlier version named a file from its own working folder: kept
    // when it names one from here, with its twins; left out when it names nothing.
    QTest::newRow("stored list mended") << u"files/job3.hvpj"_qs
                                        << QStringList{u"old.hvpj"_qs, u"gone/x.hvpj"_qs,
                                                       u"~/./old.hvpj"_qs, u"~/gone/../old.hvpj"_qs}
                                        << QStringList{job, u"~/old.hvpj"_qs};
    QTest::newRow("through a link to a listed file")
            << u"link/job3.hvpj"_qs << QStringList{job, u"~/old.hvpj"_qs}
            << QStringList{u"~/link/job3.hvpj"_qs, u"~/old.hvpj"_qs};
}

// Started from the folder of a project named relative to it, the program lists the project by
// its absolute path, once, so that the list still leads to it when started elsewhere; a list an
// earlier version stored with relative names and twins is mended as it is read.
void tst_Startup::program_listsTheArgumentByItsAbsolutePath()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, listed);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString root = QDir(home.path()).canonicalPath();
    const auto inHome = [&root](QStringList paths) {
        for (QString &path : paths) {
            if (path.startsWith(QLatin1Char('~')))
                path = root + path.mid(1);
        }
        return paths;
    };
    QVERIFY(QDir(root).mkpath(QStringLiteral("files")));
    QVERIFY(Project().save(root + QStringLiteral("/files/job3.hvpj")));
    QVERIFY(Project().save(root + QStringLiteral("/old.hvpj")));
    QVERIFY(QFile::link(root + QStringLiteral("/files"), root + QStringLiteral("/link")));
    const QString settingsFile = root + QStringLiteral("/data/HalvanestCreator/settings.ini");
    if (!stored.isEmpty()) {
        QSettings seed(settingsFile, QSettings::IniFormat);
        seed.setValue(QStringLiteral("Settings/RecentProjectPaths"),
                      inHome(stored).join(QLatin1Char('\n')));
    }

    QProcess running;
    running.setProcessEnvironment(programEnvironment(home, freshKey()));
    running.setWorkingDirectory(root);
    running.start(QStringLiteral(HC_PROGRAM), {argument});
    QVERIFY(running.waitForStarted());
    const auto end = qScopeGuard([&running] {
        running.terminate();
        running.waitForFinished(10000);
    });
    // The list is saved at start and again once the file is open; a list that never comes out
    // as expected is shown once the wait is over.
    const auto recent = [&settingsFile] {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        return settings.value(QStringLiteral("Settings/RecentProjectPaths"))
                .toString()
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList expected = inHome(listed);
    // The comparison below tells what came instead.
    (void)QTest::qWaitFor(
            [&] { return recent() == expected || running.state() != QProcess::Running; }, 20000);
    QVERIFY2(running.state() == QProcess::Running, running.readAllStandardError().constData());
    QCOMPARE(recent(), expected);
}

// The program's own application object, so that the file-open event takes its road.
int main(int argc, char *argv[])
{
    MyApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], StarvedPaintingArgument) == 0)
        return paintWithoutNewThreads();
    tst_Startup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
