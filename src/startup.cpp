#include "startup.h"

#include "mainwindow.h"
#include "myapplication.h"
#include "runguard.h"
#include "translationfile.h"

#include <setting/filepaths.h>
#include <setting/usersetting.h>
#include <svg/processheap.h>
#include <svg/rasterpicture.h>
#include <widgets/messagedialog.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QSemaphore>
#include <QThreadPool>
#include <QTranslator>

#include <csignal>
#include <memory>

namespace {

// The translation is not part of the program; the first folder that holds one that passes its
// check wins. A damaged file counts as a missing one.
bool installTranslation(QTranslator &translator, const QStringList &candidates)
{
    if (TranslationFile::loadFirst(translator, candidates).isEmpty())
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

} // namespace

namespace Startup {

int keepPoolThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Each task holds its thread until all have begun, so that every one gets a thread of its
    // own. Shared: a task whose thread came late still finds them.
    const auto begun = std::make_shared<QSemaphore>();
    const auto gate = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i) {
        pool->start([begun, gate] {
            begun->release();
            gate->acquire();
        });
    }
    // A thread that could not be made never begins; start-up goes on without it.
    int made = 0;
    while (made < count && begun->tryAcquire(1, 2000))
        ++made;
    gate->release(count);
    return made;
}

void prepareProcess()
{
#ifdef Q_OS_UNIX
    // The default action ends the process, and with it the unsaved document being saved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    RasterPicture::applyAllocationLimit();
}

void prepareLook()
{
#ifdef Q_OS_WIN
    // The windows platform would follow the system's dark mode, which the forms are not drawn
    // for. A value the user set is left alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:darkmode=0");
#endif
    QApplication::setStyle(QStringLiteral("Fusion"));

    QPalette palette(QColor(0xE2, 0xE2, 0xE2));
    const QColor window(0xE2, 0xE2, 0xE2);
    const QColor frame(0xCC, 0xCC, 0xCC);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Window, QBrush(window));
        for (const QPalette::ColorRole role :
             {QPalette::Shadow, QPalette::Mid, QPalette::Dark, QPalette::Midlight, QPalette::Light})
            palette.setBrush(group, role, QBrush(frame));
    }
    QApplication::setPalette(palette);
}

QStringList translationCandidates(const QString &applicationFolder)
{
    const QString name = QStringLiteral("translate_ja");
    const QString folder = applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                       : applicationFolder;
    return {
            folder + QStringLiteral("/translations/") + name,
            folder + QStringLiteral("/../share/HalvanestCreator/translations/") + name,
            QStringLiteral(HC_TRANSLATION_BUILD_DIR "/") + name,
    };
}

bool applyDisplayLanguage(QTranslator &translator)
{
    return applyDisplayLanguage(translator, translationCandidates());
}

bool applyDisplayLanguage(QTranslator &translator, const QStringList &candidates)
{
    if (!UserSetting::instance
        || UserSetting::instance->displayLocale().language() != QLocale::Japanese)
        return false;
    return installTranslation(translator, candidates);
}

QString projectPathFromArguments(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return {};
    QString path = arguments.at(1);
    path.remove(QLatin1Char('"'));
    return path;
}

int run(QApplication &application, const QStringList &arguments, const Options &options)
{
    // Installed before the settings are read: the store is the first to ask for the data folder.
    FilePaths::setFolderCreateErrorHandler([](const QString &folder) {
        // The per-user folders are made one level at a time, below a system folder; on a fresh
        // Linux account that folder (~/.local/share) may not exist yet, which is no error.
        if (QDir().mkpath(folder))
            return;
        MessageDialog::showCaution(FilePaths::folderCreateErrorTitle(),
                                   FilePaths::folderCreateErrorDescription(folder));
    });
    std::unique_ptr<UserSetting> ownSettings;
    if (!UserSetting::instance) {
        ownSettings = std::make_unique<UserSetting>();
        UserSetting::instance = ownSettings.get();
        UserSetting::instance->load();
    }

    QTranslator translator;
    applyDisplayLanguage(translator,
                         options.translationCandidates.value_or(translationCandidates()));

    RunGuard guard(options.instanceKey.isEmpty() ? QString(RunGuard::DefaultKey)
                                                 : options.instanceKey);
    if (!guard.tryToRun()) {
        QMessageBox box;
        box.setText(QObject::tr("Application is already open."));
        box.exec();
        // Never saved: the running instance owns the settings file.
        if (ownSettings)
            UserSetting::instance = nullptr;
        QCoreApplication::removeTranslator(&translator);
        return 0;
    }

    // Only the instance that runs: the first import then costs no more than the next ones, and
    // a second instance that only says the program is open makes no readers and warms no heap.
    Svg::prepareImports();
    keepPoolThreads();

    QFont font(QStringLiteral("Meiryo"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    int exitCode = 0;
    {
        // The window deletes the settings object as it goes.
        ownSettings.release();
        MainWindow window;
        auto *ownApplication = dynamic_cast<MyApplication *>(&application);
        if (ownApplication)
            ownApplication->mainWindow = &window;

        window.show();
        window.onUserSettingDidUpdate();

        const QString path = projectPathFromArguments(arguments);
        if (!path.isEmpty())
            window.loadProject(path);

        window.onboardDialogRequest();
        window.autoVersionUpCheck();

        exitCode = QApplication::exec();
        if (ownApplication)
            ownApplication->mainWindow = nullptr;
    }
    QCoreApplication::removeTranslator(&translator);
    return exitCode;
}

} // namespace Startup
