#pragma once

#include <QListWidget>

// A list of texts, each on a colour of its own, drawn as rich text, so rows
// may differ in height. Not sorted. A row's text is markup that the list
// makes itself: the text it is given is data, escaped inside the markup, and
// a colour goes into the markup only as a colour.
class HtmlListBox : public QListWidget
{
    Q_OBJECT

public:
    // How a row's text is set off: rows added on the editor's Tags tab are
    // paragraphs, rows loaded with a stored test divisions.
    enum class Block { Paragraph, Division };

    explicit HtmlListBox(QWidget *parent = nullptr);

    // Appends a row that shows text as it stands, on the colour that
    // colorText names ("#" and six hexadecimal digits, either case, as
    // colours are stored); any other colour text gives the row no colour.
    void addColoredText(const QString &text, const QString &colorText, Block block);
    // The first selected row, or -1.
    int selectedRow() const;

private:
    static QString rowMarkup(const QString &text, const QString &colorText, Block block);
};
