// The Japanese translation: its source is current with the program's texts, every message has
// a finished translation that keeps the arguments of its text, the compiled file lies where the
// program looks first and translates, and the Japanese twins of the built-in JSON resources use
// the same words as the program.

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One message element as readMessages() collects it. A translation source is compared and checked
// as a map of these, so a message is identified by its texts and not by its place in the file.
struct Message
{
    QString context;
    QString source;
    QString comment;
    QStringList translations; // one per numerus form
    bool finished = true;

    // The unit separator keeps the parts from running together: context "A" with source "BC" and
    // context "AB" with source "C" get different keys.
    QString key() const { return context + u'\x1f' + source + u'\x1f' + comment; }
    // For reports only. It leaves out the comment, so messages that differ just there look alike
    // in a failure.
    QString name() const { return context + QLatin1String(": ") + source; }
};

// The messages of a translation source, by context, text and comment.
QMap<QString, Message> readMessages(const QString &path, QString *error)
{
    // Sorted by key, so reports built from it are grouped by context. A second message with the
    // same key replaces the first.
    QMap<QString, Message> messages;
    QFile file(path);
    // The error is written only on failure, so the caller has to pass in an empty string and test
    // it afterwards.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Stored at the end tag because the key needs the source and comment, which are read after
        // the start tag.
        if (xml.isEndElement() && xml.name() == u"message") {
            messages.insert(message.key(), message);
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == u"name") {
            // Stays in force for the messages that follow, until the next name element replaces
            // it.
            context = xml.readElementText();
        } else if (name == u"message") {
            // Starts from a fresh value, so no comment or translation of the previous message
            // carries over.
            message = Message{context, {}, {}, {}, true};
            numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
        } else if (name == u"source") {
            message.source = xml.readElementText();
        } else if (name == u"comment") {
            message.comment = xml.readElementText();
        } else if (name == u"translation") {
            // Any type (unfinished, vanished, obsolete) means the translation is not in use.
            if (xml.attributes().hasAttribute(QLatin1String("type")))
                message.finished = false;
            // A numerus translation holds child elements, on which readElementText() would raise
            // an error. It is left unread here, and the loop reaches each numerusform by itself.
            if (!numerus)
                message.translations << xml.readElementText();
        } else if (name == u"numerusform") {
            message.translations << xml.readElementText();
        }
    }
    // A parse error also ends the loop above, so the map may then be incomplete and must not be
    // used without looking at the error.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// The arguments a text fills in, in any order.
QStringList placeholders(const QString &text)
{
    // Matches %1 to %9, their localized forms such as %L1, and the count %n. %1 and %L1 count as
    // different arguments.
    static const QRegularExpression argument(QStringLiteral("%(L?[1-9]|n)"));
    QStringList found;
    for (const QRegularExpressionMatch &match : argument.globalMatch(text))
        found << match.captured();
    // Sorting lets a translation reorder its arguments: "%2 / %1" equals "%1 / %2". Repeats are
    // kept, so using %1 twice differs from using it once.
    found.sort();
    return found;
}

QString listed(const QStringList &names)
{
    return QLatin1String("\n  ") + names.join(QLatin1String("\n  "));
}

} // namespace

// initTestCase() reads the translation source once for the tests that check messages. The other
// two tests, each fed by its _data slot, look at the compiled file and at the JSON resources
// instead.
class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sourceIsCurrentWithTheProgram();
    void everyMessageIsTranslated();
    void translationsKeepTheArguments();
    void compiledBesideTheProgram_data();
    void compiledBesideTheProgram();
    void resourceTwinsUseTheSameWords_data();
    void resourceTwinsUseTheSameWords();

private:
    // Filled by initTestCase(), which Qt Test runs before the tests, and only read after that.
    QMap<QString, Message> m_messages;
};

void tst_Translation::initTestCase()
{
    QString error;
    m_messages = readMessages(QStringLiteral(HC_TRANSLATION_SOURCE), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The later tests loop over this map and would pass without checking anything if it were empty
    // or nearly so.
    QVERIFY(m_messages.size() > 100);
}

void tst_Translation::sourceIsCurrentWithTheProgram()
{
    // The update script run over a copy: what it changes is what the committed file lacks.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("translate_ja.ts"));
    QVERIFY(QFile::copy(QStringLiteral(HC_TRANSLATION_SOURCE), copy));
    // QFile::copy() takes over the permissions of the original, so a read-only checkout would
    // leave a copy the script could not write.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess update;
    // Starts from the system environment because the process gets exactly what is set here; the
    // script would otherwise lose PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(HC_LUPDATE));
    update.setProcessEnvironment(environment);
    update.start(QStringLiteral("bash"),
                 {QStringLiteral(HC_SOURCE_ROOT "/scripts/update-translations.sh"), copy});
    // Also false when bash cannot be started, not only after the two minutes have run out.
    QVERIFY(update.waitForFinished(120000));
    QVERIFY2(update.exitStatus() == QProcess::NormalExit && update.exitCode() == 0,
             update.readAllStandardError().constData());

    QString error;
    const QMap<QString, Message> current = readMessages(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList added;
    // Compared in both directions by key. A changed source text or comment makes a new key, so an
    // edited text counts as new even if its context stayed the same.
    for (const Message &message : current) {
        if (!m_messages.contains(message.key()))
            added << message.name();
    }
    QStringList gone;
    for (const Message &message : std::as_const(m_messages)) {
        if (!current.contains(message.key()))
            gone << message.name();
    }
    QString report = QStringLiteral("run scripts/update-translations.sh and translate");
    if (!added.isEmpty())
        report += QLatin1String("\nnew texts") + listed(added);
    if (!gone.isEmpty())
        report += QLatin1String("\nno longer in the program") + listed(gone);
    QVERIFY2(added.isEmpty() && gone.isEmpty(), qPrintable(report));
}

void tst_Translation::everyMessageIsTranslated()
{
    QStringList open;
    for (const Message &message : std::as_const(m_messages)) {
        // A message counts as empty if it has no translation at all or if any one of its numerus
        // forms is blank.
        bool empty = message.translations.isEmpty();
        for (const QString &translation : message.translations)
            empty = empty || translation.trimmed().isEmpty();
        if (!message.finished || empty)
            open << message.name();
    }
    QVERIFY2(open.isEmpty(),
             qPrintable(QLatin1String("messages without a finished translation") + listed(open)));
}

void tst_Translation::translationsKeepTheArguments()
{
    QStringList wrong;
    for (const Message &message : std::as_const(m_messages)) {
        for (const QString &translation : message.translations) {
            // Each numerus form is compared on its own, so every form has to carry %n if the
            // source does. Empty ones are passed over here because everyMessageIsTranslated()
            // reports them.
            if (!translation.isEmpty() && placeholders(translation) != placeholders(message.source))
                wrong << message.name() + QLatin1String(" -> ") + translation;
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QLatin1String("arguments lost or added") + listed(wrong)));
}

void tst_Translation::compiledBesideTheProgram_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    // -1 marks a text without a count: translate() then picks no numerus form, and the test
    // replaces no %n.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("menu") << u"MainWindow"_qs << u"New Project"_qs << -1 << u"新規プロジェクト"_qs;
    // The asset catalogue's tab says engrave as the presets do.
    QTest::newRow("glossary") << u"AssetCollectionDialog"_qs << u"Engrave"_qs << -1 << u"刻印"_qs;
    QTest::newRow("form") << u"ParameterSettingPanel"_qs << u"Preset"_qs << -1 << u"プリセット"_qs;
    QTest::newRow("single-instance") << u"QObject"_qs << u"Application is already open."_qs << -1
                                     << u"アプリケーションはすでに起動しています。"_qs;
    // The computer at work, not the laser.
    QTest::newRow("loading dialog")
            << u"LoadingDialog"_qs << u"Processing"_qs << -1 << u"処理中"_qs;
    QTest::newRow("numerus") << u"ProjectLoader"_qs << u"%n item(s) could not be read"_qs << 3
                             << u"3 個のアイテムを読み込めませんでした"_qs;
}

void tst_Translation::compiledBesideTheProgram()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, japanese);

    // As the program loads it: the folder beside it, the name without suffix.
    QTranslator translator;
    // With the null suffix passed below, load() appends ".qm": for a program in /opt/app it tries
    // /opt/app/translations/translate_ja.qm first.
    const QString beside = QFileInfo(QStringLiteral(HC_PROGRAM)).absolutePath()
                           + QLatin1String("/translations/translate_ja");
    QVERIFY2(translator.load(beside, QString(), QString(), QString()), qPrintable(beside));
    // The language is stored in the compiled file, so this checks what was loaded and not just its
    // name.
    QCOMPARE(translator.language(), u"ja"_qs);
    QString translated = translator.translate(context.toUtf8().constData(),
                                              source.toUtf8().constData(), nullptr, count);
    // QTranslator returns the text with %n still in it; filling it in is normally the work of
    // QCoreApplication::translate(). With a count of 3, "%n 個" becomes "3 個".
    if (count >= 0)
        translated.replace(QLatin1String("%n"), QString::number(count));
    QCOMPARE(translated, japanese);
}

void tst_Translation::resourceTwinsUseTheSameWords_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("presets") << u"resource/data/presetParameters.json"_qs;
    QTest::newRow("assets") << u"resource/assets/assets.json"_qs;
}

void tst_Translation::resourceTwinsUseTheSameWords()
{
    QFETCH(QString, file);
    // The words of the glossary in docs/translation.md that the resources use.
    const QList<QPair<QString, QString>> glossary = {
            {u"engrave"_qs, u"刻印"_qs},
            {u"cut"_qs, u"切断"_qs},
    };
    QFile json(QStringLiteral(HC_SOURCE_ROOT "/") + file);
    QVERIFY(json.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.readAll(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

    int twins = 0;
    QStringList wrong;
    // A list of values still to visit takes the place of recursion, so twins are found at any
    // depth. The root may be an array or an object.
    QList<QJsonValue> pending
            = {document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())};
    while (!pending.isEmpty()) {
        const QJsonValue value = pending.takeLast();
        if (value.isArray()) {
            for (const QJsonValue &child : value.toArray())
                pending << child;
            continue;
        }
        // A string, number or other plain value gives an empty object here, so the loop below does
        // nothing for it.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            pending << it.value();
            if (!it.key().endsWith(QLatin1String("_ja")))
                continue;
            ++twins;
            // Dropping the three characters of "_ja" gives the key of the English text: "name_ja"
            // belongs to "name". If that key is missing the text is empty, which is reported
            // below.
            const QString english = object.value(it.key().chopped(3)).toString();
            const QString translated = it.value().toString();
            if (english.isEmpty() || translated.trimmed().isEmpty())
                wrong << it.key() + QLatin1String(" of ") + english;
            for (const auto &[word, japanese] : glossary) {
                // Whole words: "Papercutting" is 切り絵, a craft of its own.
                const QRegularExpression whole(QLatin1String("\\b") + word + QLatin1String("\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
                // Checked from English to Japanese only. "Cut lines" requires 切断 somewhere in the
                // twin, while "Engraving" does not match the whole word "engrave" and requires
                // nothing.
                if (english.contains(whole) && !translated.contains(japanese))
                    wrong << english + QLatin1String(" -> ") + translated;
            }
        }
    }
    // Without this, a resource that no longer has any "_ja" keys would pass with nothing compared.
    QVERIFY(twins > 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(QLatin1String("twins off the glossary") + listed(wrong)));
}

// Runs on a QCoreApplication, as nothing here needs a window or a display.
QTEST_GUILESS_MAIN(tst_Translation)
#include "tst_translation.moc"
