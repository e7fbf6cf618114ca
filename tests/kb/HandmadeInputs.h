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

// Made-up inputs large enough that the builder writes to its file long before
// it ends: a bundle of `techniques` techniques, and `files` technique files
// of `tests` tests each under `atomicsDir` (T2000, T2001, ...).
QByteArray bigBundle(int techniques);
void writeBigAtomics(const QString &atomicsDir, int files, int tests);

} // namespace kbtest
