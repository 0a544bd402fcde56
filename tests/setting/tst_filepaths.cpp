/*
 * Runs FilePaths against a real file system: the paths it hands out, the folders it creates on the
 * way, how it reports a folder it cannot create, and its test for a path lying inside a folder.
 * init() gives each test a new temporary home, checks that the data folder falls below it and
 * installs a handler that collects failed folders in m_errors. cleanup() takes that handler away
 * before the home is deleted. How much of the data folder's parent chain exists is left to the
 * tests, because the outcome of creation depends on it.
 */
#include <setting/filepaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Qt Test runs init() and cleanup() around every data row, not just around every test function, so
// the rows of one table do not see each other's files.
class tst_FilePaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filesShareTheDataFolder();
    void dataFolderCreated();
    void dataFolderNotCreatable_data();
    void dataFolderNotCreatable();
    void errorWithoutHandlerIsLogged();
    void defaultFolders();
    void insideDirectory_data();
    void insideDirectory();
    void insideInstallDirectory();

private:
    // Asked afresh at each call because HOME changes with every test; a stored value would point
    // into a home that is already deleted.
    QString dataFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }

    // Held by pointer so that init() can replace it; resetting it deletes the folder from disk.
    std::unique_ptr<QTemporaryDir> m_home;
    QStringList m_errors;
};

void tst_FilePaths::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_FilePaths::init()
{
    // A fresh home for every test, so that each starts without the data folder's parents.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    // Stops the test where the platform does not derive the data folder from HOME. Otherwise the
    // tests would create folders and change permissions outside the temporary home.
    QVERIFY(dataFolder().startsWith(m_home->path()));
    m_errors.clear();
    FilePaths::setFolderCreateErrorHandler([this](const QString &path) { m_errors.append(path); });
}

void tst_FilePaths::cleanup()
{
    FilePaths::setFolderCreateErrorHandler({});
    // A read-only folder must become writable again for the temporary folder to go.
    const QString parent = QFileInfo(dataFolder()).path();
    // The result is ignored on purpose: tests that never created the parent have nothing to change
    // here.
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_home.reset();
}

void tst_FilePaths::filesShareTheDataFolder()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    const QString folder = dataFolder();
    QCOMPARE(FilePaths::userSettingFilePath(), folder + "/settings.ini");
    QCOMPARE(FilePaths::cameraParameterFilePath(), folder + "/cameraParameter.json");
    QCOMPARE(FilePaths::userParameterFilePath(), folder + "/LaserParameter/userDefines.json");
    QCOMPARE(m_errors, QStringList());
}

void tst_FilePaths::dataFolderCreated()
{
    const QString folder = dataFolder();
    // Just the parent is made. FilePaths adds the last level itself but does not build a missing
    // chain, as the "parent missing" row below shows.
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QVERIFY(!QDir(folder).exists());

    // Called for its side effect: asking for the path creates the folder. The LaserParameter
    // sub-folder has to wait until its own file is asked for.
    FilePaths::userSettingFilePath();
    QVERIFY(QDir(folder).exists());
    QVERIFY(!QDir(folder + "/LaserParameter").exists());

    FilePaths::userParameterFilePath();
    QVERIFY(QDir(folder + "/LaserParameter").exists());
    QCOMPARE(m_errors, QStringList());
}

void tst_FilePaths::dataFolderNotCreatable_data()
{
    QTest::addColumn<QString>("parentKind");
    // Needs no branch in the test, since the new home from init() already lacks the parent.
    QTest::newRow("parent missing") << "missing";
    QTest::newRow("parent is a file") << "file";
    QTest::newRow("parent read-only") << "read-only";
}

void tst_FilePaths::dataFolderNotCreatable()
{
    QFETCH(QString, parentKind);
    const QString folder = dataFolder();
    const QString parent = QFileInfo(folder).path();
    if (parentKind == QLatin1String("file")) {
        QVERIFY(QDir().mkpath(QFileInfo(parent).path()));
        QFile file(parent);
        // Opening for writing creates an ordinary file under the parent's name, so no folder can
        // be made below it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (parentKind == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(parent));
        QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));
        // Permission bits do not stop every account, root for example. If the probe folder can be
        // made, the failure this row waits for cannot happen.
        if (QDir().mkdir(parent + "/probe"))
            QSKIP("this user writes into read-only folders");
    }

    // The path is returned even though its folder could not be created; the failure reaches the
    // caller through the handler alone.
    QCOMPARE(FilePaths::userSettingFilePath(), folder + "/settings.ini");
    QCOMPARE(m_errors, QStringList{folder});
    QCOMPARE(FilePaths::cameraParameterFilePath(), folder + "/cameraParameter.json");
    // A failure is not remembered: the second call tries again and reports the same folder again,
    // hence two entries.
    QCOMPARE(m_errors, (QStringList{folder, folder}));

    // The library's folder is tried on its own after the data folder failed.
    m_errors.clear();
    QCOMPARE(FilePaths::userParameterFilePath(), folder + "/LaserParameter/userDefines.json");
    QCOMPARE(m_errors, (QStringList{folder, folder + "/LaserParameter"}));
    QVERIFY(!QDir(folder).exists());
}

void tst_FilePaths::errorWithoutHandlerIsLogged()
{
    FilePaths::setFolderCreateErrorHandler({});
    const QString folder = dataFolder();
    // Has to be registered before the call. The test fails if the message does not arrive, so this
    // is the actual check of the log text, which is title, space, description and folder.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("System Error Failed to create data folder. "
                                                   "Some data may not be saved.\n'")
                                    + folder));
    FilePaths::cameraParameterFilePath();

    QCOMPARE(FilePaths::folderCreateErrorTitle(), QStringLiteral("System Error"));
    QCOMPARE(FilePaths::folderCreateErrorDescription(QStringLiteral("/x")),
             QStringLiteral("Failed to create data folder. Some data may not be saved.\n'/x"));
}

void tst_FilePaths::defaultFolders()
{
    QCOMPARE(FilePaths::defaultImageDirectoryPath(), m_home->path());
    QCOMPARE(FilePaths::defaultProjectDirectoryPath(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(FilePaths::installDirectory(), QCoreApplication::applicationDirPath());
    // Nothing is created for them.
    QVERIFY(QDir(m_home->path()).isEmpty());
}

void tst_FilePaths::insideDirectory_data()
{
    QTest::addColumn<QString>("path"); // "{app}" is the program's folder, "{home}" the home
    QTest::addColumn<bool>("inside");

    QTest::newRow("the folder itself") << "{app}" << true;
    QTest::newRow("the folder with a slash") << "{app}/" << true;
    QTest::newRow("a file in it") << "{app}/project.hvpj" << true;
    QTest::newRow("a file in a sub-folder") << "{app}/sub/deeper/project.hvpj" << true;
    // On a case-sensitive file system the upper-cased path names nothing that exists, so the
    // comparison itself has to ignore case.
    QTest::newRow("other letter case") << "{APP}/Project.hvpj" << true;
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << "{app}\\sub\\project.hvpj" << true;
#endif
    QTest::newRow("dot segments") << "{app}/sub/../././project.hvpj" << true;
    QTest::newRow("through a link") << "{home}/link/project.hvpj" << true;
    QTest::newRow("tilde") << "~/Program/project.hvpj" << true;
    QTest::newRow("relative") << "Program/project.hvpj" << true;
    // Guards against a bare prefix comparison, which would find "/Program" at the start of
    // "/ProgramX/project.hvpj".
    QTest::newRow("sibling with a longer name") << "{app}X/project.hvpj" << false;
    QTest::newRow("parent") << "{home}/project.hvpj" << false;
    QTest::newRow("leaving by dot-dot") << "{app}/../project.hvpj" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("tilde elsewhere") << "~/Other/project.hvpj" << false;
}

void tst_FilePaths::insideDirectory()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);

    const QString home = m_home->path();
    const QString app = home + "/Program";
    QVERIFY(QDir().mkpath(app + "/sub"));
    QVERIFY(QFile::link(app, home + "/link"));
    // Links are resolved for places that exist.
    QFile existing(app + "/project.hvpj");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // The "relative" row is resolved against the current folder, which therefore must be the home
    // that holds Program.
    QVERIFY(QDir::setCurrent(home));

    path.replace("{app}", app).replace("{APP}", app.toUpper()).replace("{home}", home);
    QCOMPARE(FilePaths::isInsideDirectory(path, app), inside);
    // The folder may be named in any of the same spellings.
    QCOMPARE(FilePaths::isInsideDirectory(path, home + "/link/"), inside);
}

void tst_FilePaths::insideInstallDirectory()
{
    const QString app = QCoreApplication::applicationDirPath();
    QVERIFY(FilePaths::isInsideInstallDirectory(app));
    QVERIFY(FilePaths::isInsideInstallDirectory(app + "/file.hvpj"));
    QVERIFY(!FilePaths::isInsideInstallDirectory(app + "X/file.hvpj"));
    QVERIFY(!FilePaths::isInsideInstallDirectory(m_home->path()));
    // An empty folder name contains nothing, not even the program's own folder.
    QVERIFY(!FilePaths::isInsideDirectory(app, QString()));
}

QTEST_GUILESS_MAIN(tst_FilePaths)
#include "tst_filepaths.moc"
