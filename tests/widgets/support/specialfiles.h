#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO with a writer standing ready at its other end: a program that opens it gets its open
// back at once and then reads an end, where it would otherwise wait for good; whether anything
// opened it is told.
class ReadyFifo
{
public:
    explicit ReadyFifo(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (mkfifo(m_path.constData(), 0600) != 0)
            return;
        m_valid = true;
        m_writer = std::thread([this] {
            // Waits until a reader comes.
            const int descriptor = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (!m_releasing.load())
                m_opened.store(true);
            if (descriptor >= 0)
                ::close(descriptor);
        });
    }
    ~ReadyFifo()
    {
        if (!m_valid)
            return;
        // The writer's open ends once a reader comes: this one, where nothing else came.
        m_releasing.store(true);
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (reader >= 0)
            ::close(reader);
        ::unlink(m_path.constData());
    }
    ReadyFifo(const ReadyFifo &) = delete;
    ReadyFifo &operator=(const ReadyFifo &) = delete;

    bool isValid() const { return m_valid; }
    bool wasOpened() const { return m_opened.load(); }

private:
    QByteArray m_path;
    bool m_valid = false;
    std::atomic<bool> m_releasing{false};
    std::atomic<bool> m_opened{false};
    std::thread m_writer;
};

// Makes at path a name that is no regular file, of the kind a row names: "fifo" (a ready FIFO,
// kept in fifo), "zero" (a link to /dev/zero), "pagemap" (a link to /proc/self/pagemap, a
// regular file of size 0 that reads on without end), "sparse" (a regular file of 100 GB
// apparent size that holds no data on the disk) or else a folder. False when it could not be
// made.
inline bool makeSpecialFile(const QString &kind, const QString &path,
                            std::unique_ptr<ReadyFifo> &fifo)
{
    if (kind == u"fifo") {
        fifo = std::make_unique<ReadyFifo>(path);
        return fifo->isValid();
    }
    if (kind == u"zero")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == u"pagemap")
        return QFile::link(QStringLiteral("/proc/self/pagemap"), path);
    if (kind == u"sparse") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(100) * 1024 * 1024 * 1024);
    }
    return QDir().mkpath(path);
}
