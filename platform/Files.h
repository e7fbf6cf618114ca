#pragma once

#include <QByteArray>
#include <QString>

namespace platform::Files {

// Writes `bytes` as the file at `path`. They go to a temporary file beside
// it, which takes the path's place only once every byte is written, so a
// failure (a full disk, a size limit, a missing folder) leaves an existing
// file as it was and no partial file behind. A folder, anything else that is
// not a regular file (a pipe, a device node, a link to one) and a read-only
// file at the path are refused, before anything is written. Throws
// std::runtime_error naming the file and the reason.
void writeWhole(const QString &path, const QByteArray &bytes);

// The refusal writeWhole makes before it writes: a folder, or anything else
// that is not a regular file (a pipe, a device node, a link to one), at
// `path` throws std::runtime_error naming the path and the reason. The path
// is only looked at, never opened; a path with nothing at it passes.
void refuseUnlessRegularFile(const QString &path);

} // namespace platform::Files
