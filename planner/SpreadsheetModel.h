#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The rows of the tests grid as the last reload read them: the test rows of
// the plan, the technique and tag texts of each and the style of its name
// cell, all worked out once per reload, so painting runs no statement.
class SpreadsheetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The grid's columns, left to right.
    enum Column {
        ID,
        Name,
        Framework,
        Description,
        Implementation,
        Technique,
        Tag,
        Result,
        DetectedIOC,
        LessonsLearned,
        Revoked,
        TestCompleted,
        OrderNO,
        MarkedColor,
        ColumnCount
    };

    struct NameStyle
    {
        QColor background;
        QColor text;
    };

    struct Row
    {
        std::array<QString, ColumnCount> texts;
        // None when the stored colour text cannot be read: the name cell
        // then has the plain cell style.
        std::optional<NameStyle> nameStyle;
    };

    using QAbstractTableModel::QAbstractTableModel;

    static QString caption(int column);
    // The stored column a grid column shows; empty for the two columns
    // that have none (techniques and tags).
    static QString storedField(int column);
    // The width a column starts with; 0 for the grid's default width.
    static int startWidth(int column);

    void setRows(std::vector<Row> rows);
    void clear();
    const Row &row(int index) const { return m_rows[size_t(index)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<Row> m_rows;
};
