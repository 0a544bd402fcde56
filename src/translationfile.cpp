#include "translationfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTranslator>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

constexpr uchar Magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                             0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

enum SectionTag : uchar {
    Contexts = 0x2f,
    Hashes = 0x42,
    Messages = 0x69,
    NumerusRules = 0x88,
    Dependencies = 0x96,
    Language = 0xa7,
};

// The fields of a message. The translator reads a message field by field until its end field
// or a field it does not know; the compiler writes only these.
enum FieldTag : uchar {
    End = 1,
    SourceText16 = 2,
    Translation = 3,
    Context16 = 4,
    Obsolete1 = 5,
    SourceText = 6,
    Context = 7,
    Comment = 8,
    Obsolete2 = 9,
};

// Numerus rule operators.
enum : uchar {
    RuleOperatorMask = 0x07,
    RuleEqual = 0x01,
    RuleLess = 0x02,
    RuleLessOrEqual = 0x03,
    RuleBetween = 0x04,
    RuleAnd = 0xfd,
    RuleOr = 0xfe,
    RuleNew = 0xff,
};

quint32 read32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

quint16 read16(const uchar *p)
{
    return qFromBigEndian<quint16>(p);
}

struct Span
{
    const uchar *data = nullptr;
    quint32 size = 0;
};

// Walks that start at many table entries but share their tails: each position is judged once,
// so a damaged table of n entries into a block of m bytes costs n + m, not n * m.
class WalkMemo
{
public:
    explicit WalkMemo(quint32 size)
        : m_state(size, Unknown)
    {}

    template<typename Step>
    bool walk(quint32 start, Step step)
    {
        m_path.clear();
        quint32 position = start;
        bool good = false;
        for (;;) {
            if (position < m_state.size() && m_state[position] != Unknown) {
                good = m_state[position] == Good;
                break;
            }
            m_path.push_back(position);
            const int next = step(position);
            if (next == StopGood || next == StopBad) {
                good = next == StopGood;
                break;
            }
        }
        for (const quint32 visited : m_path) {
            if (visited < m_state.size())
                m_state[visited] = good ? Good : Bad;
        }
        return good;
    }

    // What a step returns instead of moving on.
    static constexpr int StopGood = 0;
    static constexpr int StopBad = -1;

private:
    enum State : uchar { Unknown, Good, Bad };
    std::vector<uchar> m_state;
    std::vector<quint32> m_path;
};

// One field of a message at position; moves position past it. A field whose length reaches
// past the block is damage; a translation of odd length (a missing one) ends the translator's
// reading of the message, as its end field does.
int messageStep(const Span &messages, quint32 &position)
{
    const quint32 size = messages.size;
    if (position >= size)
        return WalkMemo::StopBad; // no end field
    const uchar tag = messages.data[position];
    quint32 at = position + 1;
    switch (tag) {
    case End:
        return WalkMemo::StopGood;
    case Obsolete1:
        if (size - at < 4)
            return WalkMemo::StopBad;
        position = at + 4;
        return 1;
    case Translation:
    case SourceText16:
    case Context16:
    case SourceText:
    case Context:
    case Comment:
    case Obsolete2: {
        if (size - at < 4)
            return WalkMemo::StopBad;
        const quint32 length = read32(messages.data + at);
        at += 4;
        if (tag == Translation && (length & 1))
            return WalkMemo::StopGood;
        if (length > size - at)
            return WalkMemo::StopBad;
        position = at + length;
        return 1;
    }
    default:
        return WalkMemo::StopBad;
    }
}

bool checkMessages(const Span &hashes, const Span &messages)
{
    if (hashes.size % 8 != 0)
        return false;
    if (hashes.size == 0)
        return true;
    WalkMemo memo(messages.size);
    for (quint32 entry = 0; entry < hashes.size; entry += 8) {
        const quint32 offset = read32(hashes.data + entry + 4);
        if (offset >= messages.size)
            return false;
        const bool good = memo.walk(
                offset, [&messages](quint32 &position) { return messageStep(messages, position); });
        if (!good)
            return false;
    }
    return true;
}

// The context table: a count of slots, the slots (each 0 or an offset in 16-bit units past the
// slots) and lists of names (a length byte and that many bytes), each list ended by a zero. The
// translator walks a list until that zero, so a list that runs to the end of the table has it
// read past the section (lrelease -compress writes its last list so): refused.
bool checkContexts(const Span &contexts)
{
    if (contexts.size == 0)
        return true;
    if (contexts.size < 2)
        return false;
    const quint32 slotCount = read16(contexts.data);
    // The translator divides by the count.
    if (slotCount == 0)
        return false;
    const quint32 listsStart = 2 + 2 * slotCount;
    if (listsStart > contexts.size)
        return false;
    WalkMemo memo(contexts.size);
    for (quint32 slot = 0; slot < slotCount; ++slot) {
        const quint32 offset = read16(contexts.data + 2 + 2 * slot);
        if (offset == 0)
            continue;
        const quint32 start = listsStart + 2 * offset;
        if (start >= contexts.size)
            return false;
        const bool good = memo.walk(start, [&contexts](quint32 &position) {
            if (position >= contexts.size)
                return WalkMemo::StopBad;
            const quint32 length = contexts.data[position];
            if (length == 0)
                return WalkMemo::StopGood;
            if (length > contexts.size - position - 1)
                return WalkMemo::StopBad;
            position += 1 + length;
            return 1;
        });
        if (!good)
            return false;
    }
    return true;
}

// Conditions (an operator byte, one operand, two for "between") joined by "and", "or" and
// "new rule".
bool checkNumerusRules(const Span &rules)
{
    quint32 at = 0;
    while (at < rules.size) {
        const uchar condition = rules.data[at++];
        if (condition & 0x80)
            return false;
        const uchar op = condition & RuleOperatorMask;
        if (op != RuleEqual && op != RuleLess && op != RuleLessOrEqual && op != RuleBetween)
            return false;
        const quint32 operands = op == RuleBetween ? 2 : 1;
        if (rules.size - at < operands)
            return false;
        at += operands;
        if (at == rules.size)
            return true;
        const uchar join = rules.data[at++];
        if ((join != RuleAnd && join != RuleOr && join != RuleNew) || at == rules.size)
            return false;
    }
    return true;
}

// Names as Qt's data stream writes strings: a big-endian byte count and UTF-16BE.
bool readDependencies(const Span &block, QStringList *names)
{
    quint32 at = 0;
    while (at < block.size) {
        if (block.size - at < 4)
            return false;
        const quint32 length = read32(block.data + at);
        at += 4;
        // 0xffffffff is a null string; an empty name or one of odd length is no file name.
        if (length == 0 || (length & 1) || length > block.size - at)
            return false;
        QString name(qsizetype(length / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(block.data + at, name.size(), name.data());
        at += length;
        if (name.contains(QChar(u'\0')))
            return false;
        if (names)
            names->append(name);
    }
    return true;
}

bool isInside(const QString &realPath, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        if (realPath.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

namespace TranslationFile {

bool checkBytes(const QByteArray &bytes, QStringList *dependencies)
{
    if (bytes.size() > MaxFileBytes || bytes.size() < qsizetype(sizeof(Magic)))
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto size = quint32(bytes.size());
    if (std::memcmp(data, Magic, sizeof(Magic)) != 0)
        return false;

    // Each section once, one after the other up to the last byte: the translator stops at a
    // zero tag or length and lets a later section replace an earlier one, which a file the
    // compiler wrote never needs.
    Span contexts, hashes, messages, rules;
    QStringList names;
    QSet<uchar> seen;
    quint32 at = sizeof(Magic);
    while (at < size) {
        if (size - at < 5)
            return false;
        const uchar tag = data[at];
        const quint32 length = read32(data + at + 1);
        at += 5;
        if (tag == 0 || length == 0 || length > size - at || seen.contains(tag))
            return false;
        seen.insert(tag);
        const Span span{data + at, length};
        switch (tag) {
        case Contexts:
            contexts = span;
            break;
        case Hashes:
            hashes = span;
            break;
        case Messages:
            messages = span;
            break;
        case NumerusRules:
            rules = span;
            break;
        case Dependencies:
            if (!readDependencies(span, &names))
                return false;
            break;
        default:
            // The language, and sections the translator does not read.
            break;
        }
        at += length;
    }
    if (!checkContexts(contexts) || !checkMessages(hashes, messages) || !checkNumerusRules(rules))
        return false;
    if (dependencies)
        dependencies->append(names);
    return true;
}

QString resolve(const QString &name, const QString &directory)
{
    QString prefix;
    if (QFileInfo(name).isRelative()) {
        prefix = directory;
        if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
            prefix += u'/';
    }
    const auto readableFile = [](const QString &path) {
        const QFileInfo info(path);
        return info.isReadable() && info.isFile();
    };
    QString stem = name;
    for (;;) {
        const QString withSuffix = prefix + stem + QLatin1String(".qm");
        if (readableFile(withSuffix))
            return withSuffix;
        const QString plain = prefix + stem;
        if (readableFile(plain))
            return plain;
        const qsizetype cut = qMax(stem.lastIndexOf(u'_'), stem.lastIndexOf(u'.'));
        if (cut <= 0)
            return {};
        stem.truncate(cut);
    }
}

bool check(const QString &path, const QString &directory, const QStringList &allowedFolders)
{
    QStringList folders;
    for (const QString &folder : allowedFolders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty())
            folders << real;
    }
    QSet<QString> read;
    QStringList pending{path};
    while (!pending.isEmpty()) {
        const QString real = QFileInfo(pending.takeLast()).canonicalFilePath();
        if (real.isEmpty() || !isInside(real, folders) || read.contains(real))
            return false;
        read.insert(real);
        if (read.size() > MaxFiles)
            return false;
        QFile file(real);
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
            return false;
        // checkBytes refuses a file that has grown past the limit since.
        const QByteArray bytes = file.readAll();
        QStringList dependencies;
        if (!checkBytes(bytes, &dependencies))
            return false;
        for (const QString &dependency : std::as_const(dependencies)) {
            const QString found = resolve(dependency, directory);
            if (found.isEmpty())
                return false;
            pending << found;
        }
    }
    return true;
}

QString loadFirst(QTranslator &translator, const QStringList &candidates)
{
    QStringList folders;
    for (const QString &candidate : candidates)
        folders << QFileInfo(candidate).absolutePath();
    for (const QString &candidate : candidates) {
        const QString found = resolve(candidate, QString());
        if (found.isEmpty())
            continue;
        const QFileInfo info(found);
        // The folder the translator would take by default, given so that the check and the
        // translator look up dependencies in the same place.
        const QString directory = info.absolutePath();
        if (!check(found, directory, folders))
            continue;
        // An empty, not null, suffix and delimiter list: exactly the file checked.
        if (translator.load(info.absoluteFilePath(), directory, QStringLiteral(""),
                            QStringLiteral("")))
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace TranslationFile
