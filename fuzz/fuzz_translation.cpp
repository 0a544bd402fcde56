// The compiled translation on arbitrary bytes, as start-up meets it: the check either passes
// the file over or passes it, and a passed file loads into Qt's translator and answers the
// program's lookups (every numerus count included) without a crash. The translator reads the
// bytes from memory that ends at an unmapped page, so that a read past the file faults instead
// of landing in whatever follows; the file itself is looked up as start-up does.
#include "fuzzsupport.h"

#include <translationfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bytes that end where a page no one may read begins.
class GuardedCopy
{
public:
    explicit GuardedCopy(const QByteArray &bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t size = size_t(bytes.size());
        m_length = (size + page - 1) / page * page + page;
        void *base = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
        if (base == MAP_FAILED)
            std::abort();
        m_base = static_cast<uchar *>(base);
        if (mprotect(m_base + m_length - page, page, PROT_NONE) != 0)
            std::abort();
        m_data = m_base + m_length - page - size;
        std::memcpy(m_data, bytes.constData(), size);
    }
    ~GuardedCopy() { munmap(m_base, m_length); }
    GuardedCopy(const GuardedCopy &) = delete;
    GuardedCopy &operator=(const GuardedCopy &) = delete;

    const uchar *data() const { return m_data; }

private:
    uchar *m_base = nullptr;
    uchar *m_data = nullptr;
    size_t m_length = 0;
};

struct Lookup
{
    const char *context;
    const char *source;
    const char *comment;
};

// Texts the program asks for, as the seeds hold them.
constexpr Lookup Lookups[] = {
        {"MainWindow", "New Project", nullptr},
        {"QObject", "Application is already open.", nullptr},
        {"ProjectLoader", "%n item(s) could not be read", nullptr},
        {"LoadingDialog", "Processing", nullptr},
        {"AssetCollectionDialog", "Engrave", nullptr},
        {"QPlatformTheme", "OK", nullptr},
        {"QPlatformTheme", "Cancel", nullptr},
        {"UpdateDialog", "Version %1 is now available!", nullptr},
        {"Nothing", "Not translated", "with a comment"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication();
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("translate_ja.qm"));
    const QByteArray bytes = fuzzInput(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    if (!TranslationFile::check(path, folder.path(), {folder.path()}))
        return 0;

    const GuardedCopy copy(bytes);
    QTranslator translator;
    if (translator.load(copy.data(), int(bytes.size()), folder.path())) {
        for (const Lookup &lookup : Lookups) {
            for (const int count : {-1, 0, 1, 2, 3, 5, 11, 21, 101, 1001, 100000})
                Q_UNUSED(
                        translator.translate(lookup.context, lookup.source, lookup.comment, count));
        }
        Q_UNUSED(translator.language());
    }
    // Start-up's own road to the same file.
    QTranslator loaded;
    Q_UNUSED(TranslationFile::loadFirst(loaded, {folder.filePath(QStringLiteral("translate_ja"))}));
    Q_UNUSED(loaded.translate("MainWindow", "New Project"));
    return 0;
}
