#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QtTest>

namespace testsupport {

// Types text as key presses; "\n" as Return.
inline void typeText(QWidget *widget, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(widget, Qt::Key_Return);
        if (!lines[i].isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, lines[i]);
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, lines[i]);
            QApplication::sendEvent(widget, &release);
        }
    }
}

// Replaces the whole text of an edit or memo by typing.
inline void retype(QWidget *widget, const QString &text)
{
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    typeText(widget, text);
}

} // namespace testsupport
