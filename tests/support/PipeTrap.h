#pragma once

// A named pipe that no window may open. A name from the database that points
// a picture at it (<img src="...">) makes a widget that reads the name as
// markup open the pipe, and the open waits for a writer for ever.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// The pipe lives in a folder of its own for as long as this object. Every few
// milliseconds a writer comes to it and goes again at once: a reader that
// opened it is let through (it reads end of file) and counted, so a case that
// would hang fails instead.
class PipeTrap
{
public:
    PipeTrap()
        : m_path(m_dir.filePath(QStringLiteral("pipe")))
        , m_made(m_dir.isValid() && ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
        , m_writer([this] { visit(); })
    {
    }
    ~PipeTrap()
    {
        m_done = true;
        m_writer.join();
    }
    PipeTrap(const PipeTrap &) = delete;
    PipeTrap &operator=(const PipeTrap &) = delete;

    bool isValid() const { return m_made; }
    QString path() const { return m_path; }
    // How often a writer found the pipe open for reading.
    int opens() const { return m_opens; }

private:
    void visit()
    {
        const QByteArray pipe = QFile::encodeName(m_path);
        while (!m_done) {
            // Without a reader the open fails at once (it never waits).
            const int writer = m_made ? ::open(pipe.constData(), O_WRONLY | O_NONBLOCK) : -1;
            if (writer >= 0) {
                ++m_opens;
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QTemporaryDir m_dir;
    const QString m_path;
    const bool m_made;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_opens = 0;
    std::thread m_writer; // last: it starts once the rest is made
};

} // namespace testsupport
