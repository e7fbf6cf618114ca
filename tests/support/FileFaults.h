#pragma once

// Ways to make writing a file fail, for the cases that show what a failed
// write leaves behind.

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/resource.h>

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
// beyond fails as on a full disk (EFBIG, with the signal that would end the
// process ignored).
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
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

} // namespace testsupport
