#include "widgets/CheckListBox.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

#include <functional>

namespace {

// Reports the check state changes that the view makes on the user's behalf:
// the view hands every click on a check box, and Space on the current row,
// to its delegate.
class CheckDelegate final : public QStyledItemDelegate
{
public:
    explicit CheckDelegate(QObject *parent)
        : QStyledItemDelegate(parent) {}

    std::function<void(int)> toggled;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const QVariant before = index.data(Qt::CheckStateRole);
        const QPersistentModelIndex where(index);
        const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
        if (handled && where.isValid() && where.data(Qt::CheckStateRole) != before && toggled)
            toggled(where.row());
        return handled;
    }
};

} // namespace

CheckListBox::CheckListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Each row as wide as its own text, so that a long one shows whole and
    // the list scrolls sideways to it: rows of one size would all take the
    // width of one of them.
    auto *delegate = new CheckDelegate(this);
    delegate->toggled = [this](int row) { emit clickCheck(row); };
    setItemDelegate(delegate);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { emit clickItem(row(item)); });
}

QListWidgetItem *CheckListBox::addCheckItem(const QString &text, bool checked)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    addItem(item);
    return item;
}

bool CheckListBox::isChecked(int row) const
{
    const QListWidgetItem *it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void CheckListBox::setChecked(int row, bool checked)
{
    if (QListWidgetItem *it = item(row))
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int CheckListBox::checkedCount() const
{
    int n = 0;
    for (int r = 0; r < count(); ++r)
        n += isChecked(r) ? 1 : 0;
    return n;
}

QStringList CheckListBox::checkedTexts() const
{
    QStringList texts;
    for (int r = 0; r < count(); ++r)
        if (isChecked(r))
            texts.append(item(r)->text());
    return texts;
}

QString CheckListBox::text(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->text() : QString();
}

void CheckListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    const int after = currentRow();
    if (after != before && after >= 0)
        emit clickItem(after);
}
