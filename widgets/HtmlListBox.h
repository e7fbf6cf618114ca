#pragma once

#include <QListWidget>

// A list of texts, each on a colour of its own, drawn as rich text, so rows
// may differ in height. Not sorted. A row's text is markup that the list
// makes itself: the text it is given is data, escaped inside the markup with
// its blanks, tabs and line breaks kept, and a colour goes into the markup
// only as a colour, with the text in white or black by the colour's
// lightness. A row shows at most what a grid cell would show of its text,
// about a screen's height, ended by "…" when the text goes on.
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

    // The markup a row is drawn from, for as much of its text as it shows.
    static QString rowMarkup(const QString &text, const QString &colorText, Block block);
};
