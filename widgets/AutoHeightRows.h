#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QTableView;
class QWidget;

// Makes the rows of a table view as tall as the tallest of their shown cells
// (each cell's size hint from the view's delegate at the width the view
// paints the cell in: the column's, less its grid line), and at least the
// vertical header's minimum section size.
// Heights are worked out only for rows that come on screen, and each once
// until the data, the column widths or the shown columns change, so a long
// table costs no layout work up front.
class AutoHeightRows : public QObject
{
    Q_OBJECT

public:
    // The view must already have its model.
    explicit AutoHeightRows(QTableView *view);

    // Forgets every height worked out and fits the rows on screen again.
    void invalidate();
    // Fits the rows on screen that have no height yet, and those that come
    // on screen while it does.
    void fitVisibleRows();

    bool isFitted(int row) const { return row >= 0 && size_t(row) < m_fitted.size() && m_fitted[size_t(row)]; }
    // The height a row needs.
    int neededHeight(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One pass over the rows on screen; true when one changed its height.
    bool fitRowsOnScreen();

    QTableView *m_view;
    // The view's viewport, kept so that its events are told apart without
    // asking the view, which may already be half destroyed when they come.
    QPointer<QWidget> m_viewport;
    std::vector<char> m_fitted;
    bool m_fitting = false;
};
