/*
 * Reads a file's bytes, or one zip member's bytes from the unzip tool's standard output.
 */
#include "tests/support/Files.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray zipPart(const QString &zip, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, part});
    // Failing to start, not finishing within waitForFinished's wait, or a nonzero exit all give
    // empty bytes.
    if (!unzip.waitForFinished() || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

} // namespace testsupport
