// The installation: `cmake --install` into a temporary prefix lays out the program, its
// translation where the program looks for it, the desktop entry, the icon and the controller
// library, and the installed program starts.

#include <startup.h>
#include <translationfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUuid>

// Runs the install step once into a temporary prefix and then examines the result from outside:
// the expected files are there, the desktop entry matches the installed names, the translation
// search works from the installed bin folder, and the program stays up when launched.
// initTestCase() fills m_prefix and the other tests read it through installed(), so they depend on
// it; Qt Test calls it first and skips the tests if it fails. The prefix folder is removed when
// the test object is destroyed.
class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void desktopEntryNamesTheProgramAndIcon();
    void programFindsTheInstalledTranslation();
    void installedProgramStarts();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // Merged so that readAll() below also returns the error output, which becomes the failure
    // message.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(HC_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(HC_BUILD_DIR),
                   QStringLiteral("--prefix"), m_prefix.path()});
    // Also false when the command could not be started, so the exit code below belongs to a
    // process that really ran.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void tst_Install::layout_data()
{
    QTest::addColumn<QString>("file");
    // False means only that the executable bit is not checked, not that it must be missing.
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "bin/HalvanestCreator" << true;
    QTest::newRow("translation") << "share/HalvanestCreator/translations/translate_ja.qm" << false;
    QTest::newRow("desktop entry") << "share/applications/halvanestcreator.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/256x256/apps/halvanestcreator.png" << false;
    QTest::newRow("controller library") << "lib/libVexmo.so.2" << false;
}

void tst_Install::layout()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    const QFileInfo info(installed(file));
    QVERIFY2(info.isFile(), qPrintable(file));
    // isFile() alone would accept an empty file.
    QVERIFY(info.size() > 0);
    if (executable)
        QVERIFY(info.isExecutable());
}

void tst_Install::desktopEntryNamesTheProgramAndIcon()
{
    QFile entry(installed(QStringLiteral("share/applications/halvanestcreator.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    // Splitting into lines makes the checks below compare whole lines, so
    // "Icon=halvanestcreator.png" would not pass for the icon.
    const QList<QByteArray> lines = entry.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    // The one argument the program takes: a project to open.
    QVERIFY(lines.contains("Exec=HalvanestCreator %f"));
    QVERIFY(lines.contains("Icon=halvanestcreator"));
    QVERIFY(lines.contains("Name=Halvanest Creator"));
}

// The program's own search, from the installed program's folder, finds the installed file.
void tst_Install::programFindsTheInstalledTranslation()
{
    const QStringList candidates = Startup::translationCandidates(installed(QStringLiteral("bin")));
    QTranslator translator;
    const QString found = TranslationFile::loadFirst(translator, candidates);
    // The search may spell the path differently, for instance with "..", so both sides are reduced
    // to their canonical form.
    QCOMPARE(QFileInfo(found).canonicalFilePath(),
             QFileInfo(installed(QStringLiteral(
                               "share/HalvanestCreator/translations/translate_ja.qm")))
                     .canonicalFilePath());
    // Looking up a real string shows that the file was loaded into the translator, not merely
    // located.
    QCOMPARE(translator.translate("MainWindow", "New Project"), u"新規プロジェクト"_qs);
}

// It finds the controller library beside it, not in the build, and comes up.
void tst_Install::installedProgramStarts()
{
    // In a fresh home the settings file awaited below cannot exist yet, so its appearance proves
    // that this run wrote it.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HALVANESTCREATOR_INSTANCE_KEY"),
                       QStringLiteral("tst_app_install_") + QUuid::createUuid().toString());
    // An inherited path could lead the loader to another copy of the controller library and hide a
    // wrong installation.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(installed(QStringLiteral("bin/HalvanestCreator")), {});
    QVERIFY(program.waitForStarted());
    // Settings are written as the window builds its recent menu; a sanitizer build is slow.
    QTRY_VERIFY2_WITH_TIMEOUT(
            QFileInfo::exists(home.filePath(QStringLiteral("data/HalvanestCreator/settings.ini")))
                    || program.state() != QProcess::Running,
            "the program neither ran nor ended", 60000);
    // The wait above also ends when the program exits, which fails the test early; this line tells
    // the two outcomes apart and prints the program's output.
    QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

// The window lives in the child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
