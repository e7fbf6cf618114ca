#pragma once

#include <QLineEdit>

// A one-line edit that holds a text of any length: a text set from the
// store, typed or pasted shows and reads back whole. A plain QLineEdit
// holds at most 32 767 characters and cuts a longer text without a word.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);
};
