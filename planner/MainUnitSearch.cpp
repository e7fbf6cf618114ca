#include "planner/MainUnit.h"

#include "planner/AddTestingGuidelineUnit.h"
#include "planner/NewPlanUnit.h"
#include "planner/SearchResultsModel.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"
#include "widgets/GroupingGrid.h"

#include "ui_MainUnit.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace {

// The find picture of the search box's button: a magnifying glass.
QIcon findIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 10), QPointF(14, 14));
    return QIcon(pixmap);
}

} // namespace

void TMainForm::setupSearch()
{
    // The term is searched as typed or pasted, however long: the box is a
    // LineEdit. A term too long for SQLite fails in the database like any
    // other statement.
    QLineEdit *box = ui->cxButtonEditAllEventsSearchText;
    QAction *find = box->addAction(findIcon(), QLineEdit::TrailingPosition);
    find->setObjectName(QStringLiteral("cxButtonEditAllEventsSearchTextButton"));
    find->setToolTip(QStringLiteral("Search events"));
    connect(find, &QAction::triggered, this, [this] { cxButtonEditAllEventsSearchTextPropertiesButtonClick(); });
    connect(box, &QLineEdit::returnPressed, this, [this] { cxButtonEditAllEventsSearchTextKeyPress(QChar(13)); });

    GroupingGrid *grid = ui->cxGridSearch;
    grid->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    grid->view()->setObjectName(QStringLiteral("cxGridDBTableViewSearch"));
    searchResultsModel = {new SearchResultsModel(FDQueryGetSearchResults), [](SearchResultsModel *model) { delete model; }};
    grid->setSourceModel(searchResultsModel.get());
    grid->setLinkColumn(SearchResultsModel::Ref, QColor(0xCD, 0x5C, 0x5C), [this](int record, QString &text) {
        cxGridDBTableViewSearchRefGetDisplayText(record, text);
    });
    grid->setColumnHidden(SearchResultsModel::ObjectId, true);
    grid->setColumnGroupable(SearchResultsModel::ObjectId, false);
    grid->setColumnGroupable(SearchResultsModel::SearchResult, false);
    grid->setColumnWidth(SearchResultsModel::Ref, 60);
    grid->setColumnWidth(SearchResultsModel::SourceTable, 100);
    grid->setColumnWidth(SearchResultsModel::SourceColumn, 100);
    grid->setColumnWidth(SearchResultsModel::SearchResult, 665);
    connect(grid, &GroupingGrid::linkClicked, this, [this](int record) {
        platform::guarded(this, [this, record] { cxGridDBTableViewSearchRefPropertiesStartClick(record); });
    });
}

void TMainForm::SetSearchGroupByHint()
{
    GroupingGrid::setGroupByPrompt(
        QStringLiteral("Drag and drop any of the column headers (except \"Content\" column) to group search results..."));
}

void TMainForm::cxButtonEditAllEventsSearchTextKeyPress(QChar Key)
{
    if (Key == QChar(13))
        cxButtonEditAllEventsSearchTextPropertiesButtonClick();
}

void TMainForm::cxButtonEditAllEventsSearchTextPropertiesButtonClick()
{
    try {
        searchResultsModel->beginReload();
        FDQueryGetSearchResults.close();
        searchResultsModel->endReload();

        const QString term = ui->cxButtonEditAllEventsSearchText->text();
        {
            // The clearing, all five batches and the read of the results in
            // one transaction: another copy of the program fills the same
            // table, and cannot come between our fill and our read. On a
            // failure the scratch table stays as it was before the search.
            store::Transaction transaction(FDConnection);
            FDQueryClearSearchData.execSQL();
            for (store::Query *batch : {&FDQuerySearchAtomic, &FDQuerySearchATTACK, &FDQuerySearchTags,
                                        &FDQuerySearchTests, &FDQuerySearchPlan}) {
                batch->bind(QStringLiteral("SEARCH_TERM"), term);
                batch->execSQL();
            }
            searchResultsModel->beginReload();
            FDQueryGetSearchResults.open();
            transaction.commit();
        }
        searchResultsModel->endReload();
    } catch (...) {
        // A database failure has been reported by the error hook; the search
        // ends here with an empty grid.
        FDQueryGetSearchResults.close();
        searchResultsModel->endReload();
    }
}

void TMainForm::cxGridDBTableViewSearchRefGetDisplayText(int, QString &AText)
{
    AText = QStringLiteral("View...");
}

void TMainForm::cxGridDBTableViewSearchRefPropertiesStartClick(int ARecord)
{
    const QString objectId = searchResultsModel->text(ARecord, SearchResultsModel::ObjectId);
    const QString source = searchResultsModel->text(ARecord, SearchResultsModel::SourceTable);
    if (objectId.isEmpty())
        return;

    if (source == QLatin1String("Plan") && objectId.startsWith(QLatin1String("emulation-plan--"))) {
        // Read-only: without its buttons the dialog closes only by its close
        // box, which cancels.
        std::unique_ptr<TNewPlanForm> dialog = std::make_unique<TNewPlanForm>(this);
        dialog->FConnectionObj = &FDConnection;
        if (QWidget *buttons = dialog->findChild<QWidget *>(QStringLiteral("PanelActionButtons")))
            buttons->hide();
        dialog->Setup(false, objectId);
        if (dialog->FPlanGone) {
            // Another process deleted the plan since the search found it.
            platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan")));
            return;
        }
        dialog->setWindowTitle(dialog->windowTitle() + QStringLiteral(" <READ ONLY>"));
        platform::execModal(*dialog);
    } else if ((source == QLatin1String("Test") || source == QLatin1String("Tag"))
               && objectId.startsWith(QLatin1String("testing-guideline--"))) {
        const store::ClosingQuery closing(FDQueryGetGuideline);
        FDQueryGetGuideline.bind(QStringLiteral("ID"), objectId);
        FDQueryGetGuideline.open();
        const QString name = FDQueryGetGuideline.field(QStringLiteral("name"));
        // Read-only: without its buttons the editor closes only by its close
        // box, which cancels.
        std::unique_ptr<TAddTestingGuidelineForm> editor = std::make_unique<TAddTestingGuidelineForm>(this);
        editor->FConnectionObj = &FDConnection;
        if (QWidget *buttons = editor->findChild<QWidget *>(QStringLiteral("PanelActionButtons")))
            buttons->hide();
        editor->Setup(false, objectId, name, FEmulationPlanID, FEmulationPlanName, 0);
        if (editor->FTestGone) {
            // Another window or process deleted the test since the search found it.
            platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("test")));
            return;
        }
        editor->setWindowTitle(editor->windowTitle() + QStringLiteral(" <READ ONLY>"));
        FDQueryGetGuideline.close();
        platform::execModal(*editor);
    } else if (source == QString::fromUtf8("ATTACK™ Technique") || source == QString::fromUtf8("ATTACK™ Reference")) {
        platform::Browser::open(objectId);
    } else if (source == QString::fromUtf8("ATOMIC™ Test")) {
        platform::Browser::open(QStringLiteral(KORVANE_ATOMIC_BASE_URL) + objectId + QLatin1Char('/') + objectId
                                + QStringLiteral(".md"));
    }
}
