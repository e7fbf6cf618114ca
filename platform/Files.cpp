#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <stdexcept>

namespace platform::Files {

void writeWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    const auto fail = [&](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(shown, reason).toStdString());
    };
    if (info.isDir())
        fail(QStringLiteral("it is a folder."));
    // The new file is renamed over the old one, which would replace even a
    // file the user made read-only.
    if (info.exists() && !info.isWritable())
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
