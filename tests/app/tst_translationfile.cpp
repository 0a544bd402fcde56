// The compiled translation's check before start-up hands a file to Qt's translator: damaged
// files (a dependency on itself, sections cut short, a wrong magic number, random damage to the
// built file) are passed over for the next folder's, and sound ones, Qt's own among them, load.

#include <translationfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtEndian>

namespace {

// Sixteen bytes, so the first section's header starts at offset 16 and its data at 21. The walk in
// sections() skips them without comparing them.
const QByteArray Magic = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");

// The format stores its numbers with the high byte first, whatever the machine's own order: 56
// becomes 00 00 00 38.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A section is one tag byte, four bytes of length and then the data. The length leaves out the
// five header bytes, which is why the tests find the length field at the data's start minus 4.
QByteArray section(uchar tag, const QByteArray &data)
{
    return char(tag) + be32(quint32(data.size())) + data;
}

// Names as Qt's data stream writes strings.
QByteArray dependencies(const QStringList &names)
{
    // There is no count in front of the names; the block ends where its section does.
    QByteArray block;
    for (const QString &name : names) {
        QByteArray utf16(name.size() * 2, Qt::Uninitialized);
        qToBigEndian<char16_t>(name.utf16(), name.size(), utf16.data());
        // The length in front of a name counts bytes, not characters: "translate_ja" has 12
        // characters and is written as length 24.
        block += be32(quint32(utf16.size())) + utf16;
    }
    return block;
}

// A file of a language and nothing but dependencies, like Qt's qt_ja.qm.
QByteArray dependingOn(const QStringList &names)
{
    return Magic + section(0xa7, "ja") + section(0x96, dependencies(names));
}

// Where one section's data lies in a file. The defaults, with size 0, also stand for a section
// that was not found.
struct Section
{
    uchar tag = 0;
    qsizetype start = 0; // of the data
    quint32 size = 0;
};

// Lists the sections by hopping from header to header, without checking that the data a header
// promises is there. It is therefore meant for the sound built file, from which the damaged ones
// are made.
QList<Section> sections(const QByteArray &file)
{
    QList<Section> found;
    qsizetype at = Magic.size();
    // A header takes five bytes; with fewer left, reading the length would run past the end.
    while (at + 5 <= file.size()) {
        const uchar tag = uchar(file.at(at));
        const quint32 size = qFromBigEndian<quint32>(file.constData() + at + 1);
        found.append({tag, at + 5, size});
        at += 5 + size;
    }
    return found;
}

// Gives the first section with the tag, or an empty one, so a caller has to check the size before
// it uses the start as an offset.
Section sectionOf(const QByteArray &file, uchar tag)
{
    for (const Section &found : sections(file)) {
        if (found.tag == tag)
            return found;
    }
    return {};
}

// Overwrites four bytes in place, so later offsets stay valid. Calling data() on the non-const
// array detaches it first, which keeps m_built unchanged when a copy of it is edited.
void put32(QByteArray &file, qsizetype at, quint32 value)
{
    qToBigEndian(value, file.data() + at);
}

// Further files beside the one under test: name and bytes.
using Files = QList<QPair<QString, QByteArray>>;

// Kept as UTF-8 bytes because QTranslator::translate takes plain char pointers.
struct Key
{
    QByteArray context;
    QByteArray source;
    QByteArray comment;
};

// Every text of the program's translation source, as the program asks for them.
QList<Key> programTexts()
{
    QList<Key> keys;
    QFile file(QStringLiteral(HC_TRANSLATION_SOURCE));
    // A source that cannot be opened gives an empty list, which the count in initTestCase turns
    // into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QXmlStreamReader xml(&file);
    QByteArray context;
    Key key;
    while (!xml.atEnd()) {
        xml.readNext();
        // A message is complete only at its end tag, after its source and comment have been read.
        // This has to come before the filter below, which drops everything but start tags.
        if (xml.isEndElement() && xml.name() == u"message") {
            keys << key;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // The context's name is kept for all messages that follow it, while the key starts afresh
        // with each message, so that a comment cannot carry over to a message without one.
        if (xml.name() == u"name")
            context = xml.readElementText().toUtf8();
        else if (xml.name() == u"message")
            key = Key{context, {}, {}};
        else if (xml.name() == u"source")
            key.source = xml.readElementText().toUtf8();
        else if (xml.name() == u"comment")
            key.comment = xml.readElementText().toUtf8();
    }
    return keys;
}

// False if the file cannot be opened or is written only in part. Truncating matters where a path
// is used again, since a shorter file would otherwise keep the tail of the longer one. The file is
// closed on return, so the bytes are there for the next reader.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace

// Each test lays out translation files in two folders, first and second, and asks TranslationFile
// which one it accepts. The built translation and the program's texts are read once in
// initTestCase and shared; damaged files are made from copies. The folders are new for every test
// and every data row, so no file is left over from the one before.
class tst_TranslationFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtFileLoads();
    void damagedFileIsPassedOver_data();
    void damagedFileIsPassedOver();
    void dependencyBesideTheFileLoads();
    void randomDamageNeverCrashes();
    void qtsOwnTranslationsPass();
    void resolveSearchesAsQtDoes_data();
    void resolveSearchesAsQtDoes();

private:
    QString first() const { return m_folder->filePath(QStringLiteral("first")); }
    QString second() const { return m_folder->filePath(QStringLiteral("second")); }
    // In order of preference and without the suffix; loadFirst answers with the full name, ".qm"
    // included.
    QStringList candidates() const
    {
        return {first() + QLatin1String("/translate_ja"),
                second() + QLatin1String("/translate_ja")};
    }

    // The sound file, as built. Tests copy it before changing it, as later tests load it again.
    QByteArray m_built;
    QList<Key> m_texts;
    // Replaced by init. A _data function runs before init is called for its rows, so it must not
    // build paths from this folder.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Lives for the whole run, outside both search folders. It is created in the system's
    // temporary folder just as m_folder is, and the "up and out" row counts on the two being
    // neighbours.
    QTemporaryDir m_elsewhere;
};

// A failure here stops the whole run, as the other tests build on what is read here.
void tst_TranslationFile::initTestCase()
{
    QFile built(QStringLiteral(HC_TRANSLATION_FILE));
    QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(built.fileName()));
    m_built = built.readAll();
    m_texts = programTexts();
    // Guards against a source that is missing or misread: with no texts, the random damage test
    // would ask the translator nothing and still pass.
    QVERIFY(m_texts.size() > 100);
    QVERIFY(m_elsewhere.isValid());
    // A sound file, so that the rows pointing at it can be refused for where it lies and not for
    // what it holds.
    QVERIFY(writeFile(m_elsewhere.filePath(QStringLiteral("outside.qm")), m_built));
}

void tst_TranslationFile::init()
{
    // The assignment also deletes the previous folder with everything in it.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir().mkpath(first()));
    QVERIFY(QDir().mkpath(second()));
}

void tst_TranslationFile::builtFileLoads()
{
    QVERIFY(TranslationFile::checkBytes(m_built));
    // The first folder stays empty, so loadFirst has to go past a missing file before it finds
    // this one.
    QVERIFY(writeFile(second() + QLatin1String("/translate_ja.qm"), m_built));
    QTranslator translator;
    QCOMPARE(TranslationFile::loadFirst(translator, candidates()),
             second() + QLatin1String("/translate_ja.qm"));
    QCOMPARE(translator.translate("MainWindow", "New Project"), u"新規プロジェクト"_qs);
}

// Each row is a file for the first folder, with the files to put beside it. Most edits keep the
// rest of the file sound, so that one fault alone has to be enough for a refusal.
void tst_TranslationFile::damagedFileIsPassedOver_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Files>("beside");

    const QByteArray built = m_built;
    const Section hashes = sectionOf(built, 0x42);
    const Section messages = sectionOf(built, 0x69);
    // The offsets below are taken from these two sections; if one were missing, its start of 0
    // would put the edits in the wrong place.
    QVERIFY(hashes.size > 0 && messages.size > 0);

    // The file the issue names: 56 bytes that name themselves.
    const QByteArray self = dependingOn({u"translate_ja"_qs});
    // Magic 16, language 5 + 2, dependency header 5, name length 4 and name 24 make 56.
    QCOMPARE(self.size(), 56);
    QTest::newRow("depends on itself") << self << Files{};
    QTest::newRow("depends on itself by its full name")
            << dependingOn({u"translate_ja.qm"_qs}) << Files{};
    QTest::newRow("cycle of two") << dependingOn({u"other_ja"_qs})
                                  << Files{{u"other_ja.qm"_qs, dependingOn({u"translate_ja"_qs})}};
    // The file named is sound and there is no cycle, so the repetition is the only reason to
    // refuse.
    QTest::newRow("same dependency twice")
            << dependingOn({u"other_ja"_qs, u"other_ja"_qs}) << Files{{u"other_ja.qm"_qs, built}};
    QTest::newRow("dependency missing") << dependingOn({u"missing_ja"_qs}) << Files{};
    QTest::newRow("dependency outside the folders")
            << dependingOn({m_elsewhere.filePath(QStringLiteral("outside"))}) << Files{};
    // From the first folder, one step up leads to m_folder and the second to the temporary folder
    // that holds m_elsewhere too.
    QTest::newRow("dependency up and out")
            << dependingOn({QLatin1String("../../") + QFileInfo(m_elsewhere.path()).fileName()
                            + QLatin1String("/outside")})
            << Files{};
    QTest::newRow("damaged dependency")
            << dependingOn({u"other_ja"_qs}) << Files{{u"other_ja.qm"_qs, built.left(1000)}};

    QTest::newRow("empty") << QByteArray() << Files{};
    QByteArray magic = built;
    magic[3] = 0;
    QTest::newRow("bad magic") << magic << Files{};
    QTest::newRow("magic cut short") << Magic.left(10) << Files{};
    // The header starts five bytes before the data, so this keeps the tag and two of the four
    // length bytes.
    QTest::newRow("cut in a section header") << built.left(messages.start - 2) << Files{};
    QTest::newRow("cut in the hashes") << built.left(hashes.start + 100) << Files{};
    QTest::newRow("cut in the messages")
            << built.left(messages.start + messages.size / 2) << Files{};
    QTest::newRow("cut by one byte") << built.chopped(1) << Files{};

    QByteArray longer = built;
    put32(longer, messages.start - 4, messages.size + 1);
    QTest::newRow("section longer than the file") << longer << Files{};
    QByteArray huge = built;
    // Close to the top of 32 bits: added to an offset in 32-bit arithmetic it would wrap round to
    // a small number and seem to fit.
    put32(huge, hashes.start - 4, 0xfffffff0);
    QTest::newRow("section of 4 GiB") << huge << Files{};
    QByteArray odd = built;
    put32(odd, hashes.start - 4, hashes.size - 3);
    // Three bytes leave both the length field and the data, so the sections after the table still
    // line up and only the table's own length is off.
    odd.remove(hashes.start + hashes.size - 3, 3);
    QTest::newRow("hash table of odd length") << odd << Files{};
    QByteArray offset = built;
    // The second four bytes of the table's first entry are its offset into the messages; this one
    // points ten bytes past their end.
    put32(offset, hashes.start + 4, messages.size + 10);
    QTest::newRow("hash offset past the messages") << offset << Files{};
    // The first message's first field is its translation: a length past the block, and one
    // that reads as negative.
    QCOMPARE(built.at(messages.start), char(3));
    // The field's length follows its tag byte. With messages of 10 bytes the value is 11 rounded
    // down to 10, with 11 it is 12; as the field's data starts five bytes into the block, both
    // reach past its end.
    QByteArray field = built;
    // Even, or the reader takes it for a missing translation and never looks past it.
    put32(field, messages.start + 1, (messages.size + 1) & ~quint32(1));
    QTest::newRow("message field past the block") << field << Files{};
    QByteArray negative = built;
    put32(negative, messages.start + 1, 0x80000000);
    QTest::newRow("message field of negative length") << negative << Files{};
    // From here on the rows add bytes after a complete file, so what is added is the only thing
    // that can be wrong.
    QByteArray duplicate = built + section(0x42, built.mid(hashes.start, int(hashes.size)));
    QTest::newRow("section twice") << duplicate << Files{};
    // Three bytes are too few for another section header.
    QTest::newRow("trailing bytes") << built + QByteArray(3, '\0') << Files{};
    QTest::newRow("zero slots in the context table")
            << built + section(0x2f, QByteArray(4, '\0')) << Files{};
    QTest::newRow("context list past the table")
            << built + section(0x2f, QByteArray::fromHex("0001 0001 0000 05") + "abcde") << Files{};
    QTest::newRow("numerus rule without operand") << built + section(0x88, "\x01") << Files{};
}

// Start-up takes the next folder's file, as if the damaged one were missing.
void tst_TranslationFile::damagedFileIsPassedOver()
{
    QFETCH(QByteArray, file);
    QFETCH(Files, beside);
    QVERIFY(writeFile(first() + QLatin1String("/translate_ja.qm"), file));
    for (const auto &[name, bytes] : beside)
        QVERIFY(writeFile(first() + QLatin1Char('/') + name, bytes));
    QVERIFY(writeFile(second() + QLatin1String("/translate_ja.qm"), m_built));

    // Asked directly as well, so that the refusal is shown to come from the check and not from a
    // failed load afterwards.
    QVERIFY(!TranslationFile::check(first() + QLatin1String("/translate_ja.qm"), first(),
                                    {first(), second()}));
    QTranslator translator;
    QCOMPARE(TranslationFile::loadFirst(translator, candidates()),
             second() + QLatin1String("/translate_ja.qm"));
    QCOMPARE(translator.translate("MainWindow", "New Project"), u"新規プロジェクト"_qs);

    // Alone, it leaves the program in English.
    QVERIFY(QFile::remove(second() + QLatin1String("/translate_ja.qm")));
    QTranslator alone;
    QCOMPARE(TranslationFile::loadFirst(alone, candidates()), QString());
    QVERIFY(alone.isEmpty());
}

// Qt's way of sharing texts: a file that names others, looked up in its own folder.
void tst_TranslationFile::dependencyBesideTheFileLoads()
{
    QVERIFY(writeFile(first() + QLatin1String("/translate_ja.qm"), dependingOn({u"texts_ja"_qs})));
    QVERIFY(writeFile(first() + QLatin1String("/texts_ja.qm"), m_built));
    QTranslator translator;
    // The path returned is that of the file that names the other, although the texts come from its
    // dependency.
    QCOMPARE(TranslationFile::loadFirst(translator, candidates()),
             first() + QLatin1String("/translate_ja.qm"));
    QCOMPARE(translator.translate("MainWindow", "New Project"), u"新規プロジェクト"_qs);
}

// Damage anywhere in the built file, with a fixed seed: each damaged file is either passed over
// or loads and answers every text of the program (all counts of the numerus forms included)
// without a crash.
void tst_TranslationFile::randomDamageNeverCrashes()
{
    // The fixed seed repeats the same damage on every run with the same built file, so a failing
    // round can be reproduced.
    QRandomGenerator random(20261215);
    const QString path = first() + QLatin1String("/translate_ja.qm");
    int loaded = 0;
    int passedOver = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray file = m_built;
        switch (random.bounded(4)) {
        case 0: // scattered bytes
            for (int i = random.bounded(1, 17); i > 0; --i)
                file[random.bounded(int(file.size()))] = char(random.bounded(256));
            break;
        case 1: { // a run of noise
            const qsizetype at = random.bounded(int(file.size()));
            for (qsizetype i = at; i < qMin(file.size(), at + random.bounded(1, 65)); ++i)
                file[i] = char(random.bounded(256));
            break;
        }
        case 2: // cut short
            // The new size is at most one byte below the old and may be 0, so the file is always
            // shortened.
            file.truncate(random.bounded(int(file.size())));
            break;
        default: // one bit
            file[random.bounded(int(file.size()))] ^= char(1 << random.bounded(8));
            break;
        }
        QVERIFY(writeFile(path, file));
        QTranslator translator;
        // With only one candidate, an empty answer means that this round's file was refused.
        if (TranslationFile::loadFirst(translator, {first() + QLatin1String("/translate_ja")})
                    .isEmpty()) {
            ++passedOver;
            continue;
        }
        ++loaded;
        for (const Key &key : std::as_const(m_texts)) {
            // With -1 no count is given; with 2 the translator also has to work through the
            // numerus rules. The answers are ignored, since damaged texts may differ; what counts
            // is that reading them ends well.
            for (const int count : {-1, 2})
                translator.translate(key.context.constData(), key.source.constData(),
                                     key.comment.isEmpty() ? nullptr : key.comment.constData(),
                                     count);
        }
    }
    // Damage to the texts themselves leaves a file Qt reads safely.
    QVERIFY(loaded > 0);
    // Both outcomes have to occur, or the rounds would have tried only one half of the promise.
    QVERIFY(passedOver > 0);
}

// What the check allows covers what Qt writes: every translation Qt installs here passes.
void tst_TranslationFile::qtsOwnTranslationsPass()
{
    const QDir folder(QStringLiteral(HC_QT_TRANSLATIONS_DIR));
    const QStringList files = folder.entryList({QStringLiteral("*.qm")}, QDir::Files);
    // A QDir made from an empty path stands for the current folder, so "." means that no folder
    // was configured.
    if (folder.path() == u"." || files.isEmpty())
        QSKIP("Qt's translations are not installed");
    // Collected rather than checked one by one, so that a failure names all refused files at once.
    QStringList refused;
    for (const QString &name : files) {
        if (!TranslationFile::check(folder.filePath(name), folder.path(), {folder.path()}))
            refused << name;
    }
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1String(", "))));
}

void tst_TranslationFile::resolveSearchesAsQtDoes_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    // Both files exist, and the one with the suffix wins.
    QTest::newRow("suffix first") << QStringList{"a_ja.qm", "a_ja"} << "a_ja"
                                  << "a_ja.qm";
    QTest::newRow("plain name") << QStringList{"a_ja"} << "a_ja"
                                << "a_ja";
    // Neither "a_ja.qm" nor "a_ja" exists, so the name is cut to "a" and the suffix tried again.
    QTest::newRow("cut at the last underscore") << QStringList{"a.qm"} << "a_ja"
                                                << "a.qm";
    QTest::newRow("cut at a dot") << QStringList{"a.qm"} << "a.b"
                                  << "a.qm";
    QTest::newRow("nothing") << QStringList{} << "a_ja" << QString();
    // Cutting "_ja" at its underscore leaves nothing, and ".qm" must not be taken for a match.
    QTest::newRow("never the bare prefix") << QStringList{".qm"} << "_ja" << QString();
}

void tst_TranslationFile::resolveSearchesAsQtDoes()
{
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QFETCH(QString, found);
    // The magic number alone is no complete translation; resolve is expected to find the file by
    // name all the same.
    for (const QString &file : present)
        QVERIFY(writeFile(first() + QLatin1Char('/') + file, Magic));
    const QString expected = found.isEmpty() ? QString() : first() + QLatin1Char('/') + found;
    QCOMPARE(TranslationFile::resolve(name, first()), expected);
    // Absolute names ignore the folder (and are cut within the whole path).
    if (!found.isEmpty())
        QCOMPARE(TranslationFile::resolve(first() + QLatin1Char('/') + name, second()), expected);
}

// No test needs a window, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(tst_TranslationFile)
#include "tst_translationfile.moc"
