#pragma once

#include <QListWidget>

// A list whose every row is a piece of HTML markup, drawn as rich text, so
// rows may differ in height. The markup is the row's text, shown as it
// stands (nothing is escaped). Not sorted.
class HtmlListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit HtmlListBox(QWidget *parent = nullptr);

    void addMarkup(const QString &markup);
    // The first selected row, or -1.
    int selectedRow() const;
};
