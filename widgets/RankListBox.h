#pragma once

#include <QListWidget>

// A list whose items the user puts in order: pressing the left mouse button
// on an item and dragging moves it through the list to the place of the item
// under the pointer (below the last item: to the end); while the pointer is
// outside the list the item is back at the place it started from, so a drag
// released outside moves nothing. With Shift held, Up, Down, Home and End move
// the selected item. A moved item stays selected and keeps its data.
class RankListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit RankListBox(QWidget *parent = nullptr);

    // Moves the item at `from` to `to` (clamped), keeping it selected.
    void moveItem(int from, int to);

signals:
    // An item was chosen with the mouse or the keyboard.
    void itemClicked();
    void itemMoved(int from, int to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int targetRowAt(const QPoint &position) const;

    int m_dragRow = -1;    // where the dragged item is now
    int m_dragOrigin = -1; // where it was when the drag began
};
