#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QApplication;
class QTranslator;

// The steps of start-up around the application object, split so that tests can run the part
// after the application exists in their own process.
namespace Startup {

struct Options
{
    // The name of the single-instance mark; tests give one of their own.
    QString instanceKey;
    // Where the translation is looked for; unset: translationCandidates(). Tests give their own.
    std::optional<QStringList> translationCandidates = std::nullopt;
};

// First thing in the process: a write beyond the file size limit fails with an error instead of
// ending the program, and pictures may take up to RasterPicture::AllocationLimitMiB.
void prepareProcess();

// Makes the threads of the global thread pool now and keeps them for the whole run. Qt's raster
// engine splits a large fill over that pool and waits for every part; a pool thread that cannot
// be made once memory runs short never runs its part, and the painting would wait for good.
// Returns how many threads were made.
int keepPoolThreads();

// Before the application object exists: the platform's dark-mode option (Windows only), the
// widget style and the grey palette.
void prepareLook();

// With the application object in place: settings, translation, the single-instance guard, the
// main window and what it opens at start. Returns the exit code. arguments are the program's
// command line (the program first).
int run(QApplication &application, const QStringList &arguments, const Options &options);

// Where the translation is looked for, in this order: "translations" beside the program, the
// shared folder of an installation (<prefix>/share/HalvanestCreator/translations beside
// <prefix>/bin), then the folder the build compiles it into. Names without suffix, as
// QTranslator::load takes them. applicationFolder: the program's folder; empty: this program's.
QStringList translationCandidates(const QString &applicationFolder = QString());

// With the settings loaded: when their display language is Japanese, loads the translation from
// the first of translationCandidates() that holds one passing TranslationFile::check (a damaged
// file counts as missing) and installs it. The caller keeps the
// translator installed as long as the texts are shown and removes it. Without a translation the
// program stays in English; returns whether one was installed.
bool applyDisplayLanguage(QTranslator &translator);
// The same with the places to look given.
bool applyDisplayLanguage(QTranslator &translator, const QStringList &candidates);

// The file named by a command line of exactly one argument, double quotes taken out; empty
// otherwise.
QString projectPathFromArguments(const QStringList &arguments);

} // namespace Startup
