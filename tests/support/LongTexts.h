#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QString>
#include <QtTest>

namespace testsupport {

// One unbroken run of `length` characters, as an encoded payload pasted
// into a name looks; every stretch differs from the others, so a text cut
// or shifted anywhere differs from it.
inline QString unbrokenText(qsizetype length)
{
    QString text;
    text.reserve(length + 16);
    for (int n = 0; text.size() < length; ++n)
        text += QStringLiteral("QmFzZTY0%1").arg(n, 6, 36, QLatin1Char('0'));
    text.truncate(length);
    return text;
}

// One-line texts longer than a line edit holds unless told otherwise
// (32 767 characters), as rows of a data function: stored by another
// program, or pasted by the user.
inline void addLongLineRows()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("32 768 characters") << unbrokenText(32768);
    QTest::newRow("40 003 characters") << unbrokenText(40003);
    QTest::newRow("1 000 000 characters") << unbrokenText(1000000);
}

// Empty when `got` is `expected`, else how it differs (without printing
// either, which may be a million characters long).
inline QString textDifference(const QString &got, const QString &expected)
{
    if (got == expected)
        return QString();
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return QStringLiteral("%1 characters where %2 were expected, the first difference at %3")
        .arg(got.size())
        .arg(expected.size())
        .arg(at);
}

// Pastes `text` into a line edit as the user does: on the clipboard, then
// Ctrl+V.
inline void paste(QLineEdit *edit, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

} // namespace testsupport
