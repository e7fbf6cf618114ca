#pragma once

#include <QString>
#include <QtTest>

namespace testsupport {

// Memo texts whose line breaks and characters a dialog must keep, as rows of
// a data function: how the database holds the text, how the user types it
// ("\n" a Return) and what a save stores. Line breaks are stored as CR LF,
// as Windows memos write them; every other character is stored as it is.
inline void addMemoTextRows()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("LF line breaks") << QStringLiteral("one\ntwo\n\nfour") << QStringLiteral("one\ntwo\n\nfour")
                                    << QStringLiteral("one\r\ntwo\r\n\r\nfour");
    QTest::newRow("CR LF line breaks, as written on Windows")
        << QStringLiteral("one\r\ntwo\r\n") << QStringLiteral("one\ntwo\n") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b")
                                    << QStringLiteral("a\u00A0b");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\u2028b")
                                    << QStringLiteral("a\u2028b");
    QTest::newRow("trailing blanks") << QStringLiteral("end  \r\n   ") << QStringLiteral("end  \n   ")
                                     << QStringLiteral("end  \r\n   ");
}

} // namespace testsupport
