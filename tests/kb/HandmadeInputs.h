#pragma once

#include <QByteArray>
#include <QString>

// The handmade inputs of the knowledge-base tests. They live apart from the
// test class because the tools that scan the test for its slots do not read
// raw string literals that hold "//" correctly.
namespace kbtest {

extern const char *const HandmadeBundle;
extern const char *const LureAtomics;

void writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);
// The handmade inputs in a folder: bundle.json and atomics/.
void writeHandmadeInputs(const QString &dir);

} // namespace kbtest
