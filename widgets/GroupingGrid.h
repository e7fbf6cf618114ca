#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class GroupingGrid;
class GroupingModel;

// The box above the grid that lists the grouped columns. The user drags a
// column header into it to group by that column and drags a column back out
// of it to ungroup. While empty it shows the grouping prompt.
class GroupByBox : public QWidget
{
    Q_OBJECT

public:
    explicit GroupByBox(GroupingGrid *grid);

    // Where the grouped column's button is drawn (empty when not grouped).
    QRect buttonRect(int column) const;
    // The grouping position a drop at x (box coordinates) inserts at.
    int insertPositionAt(int x) const;
    QString prompt() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<QRect> buttonRects() const;

    GroupingGrid *m_grid;
    int m_pressedColumn = -1;
    QPoint m_pressPos;
};

// The table part of the grid: fills group rows across their whole width.
class GroupingGridView : public QTreeView
{
    Q_OBJECT

public:
    explicit GroupingGridView(QWidget *parent = nullptr);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A read-only grid over a flat table model, with a grouping box above it.
// Rows are as tall as their content; heights are measured only for the rows
// that come on screen, so a model of tens of thousands of rows shows at once.
// Nothing is sorted or filtered: rows keep the model's order, within groups
// too; groups are listed by ascending value.
class GroupingGrid : public QWidget
{
    Q_OBJECT

public:
    explicit GroupingGrid(QWidget *parent = nullptr);
    ~GroupingGrid() override;

    // The flat table shown (not owned). Its header captions are the columns'.
    void setSourceModel(QAbstractItemModel *model);
    QAbstractItemModel *sourceModel() const;

    void setColumnWidth(int column, int width);
    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;
    // Whether the user may group by the column (default: yes).
    void setColumnGroupable(int column, bool groupable);
    bool isColumnGroupable(int column) const;

    // A hyperlink column: every row shows the text that the handler gives for
    // its source row, in the colour given; one click on it emits linkClicked.
    void setLinkColumn(int column, const QColor &colour, std::function<void(int row, QString &text)> displayText);
    int linkColumn() const { return m_linkColumn; }
    QColor linkColour() const { return m_linkColour; }
    QString linkText(int row) const;

    // Grouping, outermost first. groupBy at a position inserts there (-1 at
    // the end); a column already grouped moves there.
    QList<int> groupedColumns() const { return m_grouped; }
    void groupBy(int column, int position = -1);
    void ungroup(int column);
    void clearGrouping();

    // The prompt of every grouping box of the program while it is empty.
    static void setGroupByPrompt(const QString &text);
    static QString groupByPrompt();

    GroupingGridView *view() const { return m_view; }
    GroupByBox *groupByBox() const { return m_box; }
    // The grid's own model (group rows and the source rows under them).
    QAbstractItemModel *model() const;
    // The source row that a model index shows; -1 for a group row.
    int sourceRow(const QModelIndex &index) const;
    // True for group rows; groupValue is the value the group stands for and
    // groupColumn the column it groups by.
    bool isGroupRow(const QModelIndex &index) const;
    QString groupValue(const QModelIndex &index) const;
    int groupColumn(const QModelIndex &index) const;

signals:
    void linkClicked(int sourceRow);
    void groupingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GroupByBox;
    void rebuild();
    void applyColumnStates();
    void finishHeaderDrag(const QPoint &globalPos);
    void onClicked(const QModelIndex &index);
    static QList<QPointer<GroupingGrid>> &allGrids();

    std::unique_ptr<GroupingModel> m_model;
    GroupByBox *m_box = nullptr;
    GroupingGridView *m_view = nullptr;

    QList<int> m_grouped;
    QList<int> m_notGroupable;
    QList<int> m_hidden;
    QHash<int, int> m_widths;
    int m_linkColumn = -1;
    QColor m_linkColour;
    std::function<void(int, QString &)> m_linkText;

    int m_dragSection = -1;
    QPoint m_dragStart;
};
