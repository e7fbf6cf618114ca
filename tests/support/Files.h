#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The bytes of a file; empty when it cannot be read.
QByteArray contentsOf(const QString &path);
// One member of a zip file (an XLSX workbook's part), read with unzip; empty
// when there is no such member.
QByteArray zipPart(const QString &zip, const QString &part);

} // namespace testsupport
