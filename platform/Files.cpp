#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace platform::Files {

namespace {

[[noreturn]] void refuseWrite(const QFileInfo &info, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(info.absoluteFilePath()), reason)
                                 .toStdString());
}

void refuseUnlessRegularFile(const QFileInfo &info)
{
    // QFileInfo follows links and only looks (it never opens the path, which
    // for a pipe could wait for ever), so a link to a pipe or a device counts
    // as what it points at.
    if (info.isDir())
        refuseWrite(info, QStringLiteral("it is a folder."));
    if (info.exists() && !info.isFile())
        refuseWrite(info, QStringLiteral("it is not a regular file."));
}

// A write past the process's file-size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// which ends the program unless it is ignored; ignored, the write fails with
// EFBIG like one on a full disk, and writeWhole names it and keeps the old
// file. Set as the application starts.
void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(ignoreFileSizeSignal)

void refuseUnlessRegularFile(const QString &path)
{
    refuseUnlessRegularFile(QFileInfo(path));
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const auto fail = [&](const QString &reason) { refuseWrite(info, reason); };
    // The new file is renamed over whatever the path names: a pipe or a
    // device node would be replaced by a regular file.
    refuseUnlessRegularFile(info);
    // Renaming would also replace a file the user made read-only. The
    // super-user may write any file, so a file that grants write permission
    // to no one counts as read-only too.
    constexpr QFileDevice::Permissions anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup
                                                  | QFileDevice::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite)))
        fail(QStringLiteral("the file is read-only."));

    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk, a size limit) shows in
    // what write() returns: a buffered file writes its last part only when it
    // is committed, and the commit would rename a truncated file over the old
    // one all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // A write cut short after some bytes reports no error of its own; the
        // refused rest left its reason in errno.
        const int error = errno;
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : error != 0                          ? qt_error_string(error)
                                                                     : QStringLiteral("the file could not be written in full.");
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit())
        fail(file.errorString());
}

} // namespace platform::Files
