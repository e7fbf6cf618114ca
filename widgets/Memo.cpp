#include "widgets/Memo.h"

#include <QKeyEvent>
#include <QTextDocument>

Memo::Memo(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

QString Memo::text() const
{
    // The document parts its lines with U+2029 and keeps every other
    // character as it is; toPlainText would turn U+00A0 into a blank and
    // U+2028 into a line break.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        // A line break of its own, not the line separator U+2028 that the
        // plain edit puts in for Shift+Return.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
