#pragma once

#include "store/Query.h"

#include <QAbstractTableModel>
#include <QStringList>

// The result grid's table over the rows that the results statement read:
// the link column (no field of its own), then "Reference", "Source", "Field"
// and "Content". Rows are shown in the order the statement returned them;
// nothing is copied.
class SearchResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Ref, ObjectId, SourceTable, SourceColumn, SearchResult, ColumnCount };

    explicit SearchResultsModel(const store::Query &results, QObject *parent = nullptr);
    // Views still showing it see it empty before it goes.
    ~SearchResultsModel() override;

    // Call around every open and close of the statement.
    void beginReload();
    void endReload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a field of a row; empty past the end.
    QString text(int row, Column column) const;

private:
    const store::Query &m_results;
    int m_fields[ColumnCount] = {-1, -1, -1, -1, -1};
    bool m_reloading = false;
    bool m_gone = false;
};
