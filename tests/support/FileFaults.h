#pragma once

// Ways to make writing a file fail, for the cases that show what a failed
// write leaves behind.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// Makes a file unwritable (or writable again), even for the super-user: it
// can be neither changed nor replaced nor removed. False when the file is
// missing or its file system cannot do this.
inline bool setImmutable(const QString &path, bool immutable)
{
    if (!QFileInfo::exists(path))
        return false;
    QProcess chattr;
    chattr.setStandardOutputFile(QProcess::nullDevice());
    chattr.setStandardErrorFile(QProcess::nullDevice());
    chattr.start(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

// While this lives, no file of the process may grow past `bytes`: a write
// beyond fails as on a full disk (EFBIG), as long as the program ignores the
// signal that would end it (SIGXFSZ), as it does from its start.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    rlimit previous{};
    bool active = false;
};

// While this lives, a writer comes to the named pipe at `path` every two
// seconds and goes again at once. An open of the pipe for reading, which
// waits for a writer, then ends, and a case that would hang fails instead.
// visits() counts the writers that found a reader waiting.
class PipeVisits
{
public:
    explicit PipeVisits(const QString &path)
        : m_pipe(QFile::encodeName(path))
        , m_writer([this] { visitEveryTwoSeconds(); })
    {
    }
    ~PipeVisits()
    {
        m_done = true;
        m_writer.join();
    }
    PipeVisits(const PipeVisits &) = delete;
    PipeVisits &operator=(const PipeVisits &) = delete;

    int visits() const { return m_visits; }

private:
    void visitEveryTwoSeconds()
    {
        while (!m_done) {
            for (int i = 0; i < 40 && !m_done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Without a reader the open fails at once (it never waits).
            const int writer = m_done ? -1 : ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ++m_visits;
                ::close(writer);
            }
        }
    }

    const QByteArray m_pipe;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_visits = 0;
    std::thread m_writer; // last: it starts once the rest is made
};

} // namespace testsupport
