#include "planner/MainUnit.h"

#include "planner/AddTestingGuidelineUnit.h"

#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"
#include "store/Values.h"

#include "ui_MainUnit.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedBarSeries>
#include <QStyledItemDelegate>
#include <QValueAxis>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Colour of the techniques of the plan that the group does not use.
constexpr store::ColorValue NotGroupTechniqueColor = 0x5C5CCD; // #CD5C5C

// Lets the form draw the items of a list itself, each row of a fixed height.
class OwnerDrawDelegate : public QStyledItemDelegate
{
public:
    // Returns false when the list should draw the item in its own way.
    using DrawItem = std::function<bool(QPainter *, const QStyleOptionViewItem &, const QModelIndex &)>;

    OwnerDrawDelegate(int itemHeight, DrawItem drawItem, QObject *parent)
        : QStyledItemDelegate(parent), m_itemHeight(itemHeight), m_drawItem(std::move(drawItem))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_drawItem(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_itemHeight);
    }

private:
    int m_itemHeight;
    DrawItem m_drawItem;
};

// Writes every bar's value above it, 0 included: the chart's own labels leave
// a bar of 0 without one. Bar k is set k of the series, standing alone in
// category k; its value is written in the set's label font and colour. A bar
// cut off at the top of the plot has its value just above the plot. An item
// of the chart: it goes with it, labels and connections included.
class BarValueLabels : public QGraphicsObject
{
public:
    BarValueLabels(QChart *chart, QAbstractBarSeries *series)
        : QGraphicsObject(chart), m_chart(chart), m_series(series)
    {
        setZValue(1000); // over the bars
        connect(chart, &QChart::plotAreaChanged, this, &BarValueLabels::relayout);
        connect(series, &QAbstractBarSeries::barsetsAdded, this, [this](const QList<QBarSet *> &sets) {
            for (QBarSet *set : sets)
                watch(set);
            relayout();
        });
        connect(series, &QAbstractBarSeries::barsetsRemoved, this, &BarValueLabels::relayout);
        for (QBarSet *set : series->barSets())
            watch(set);
    }

    // The labels draw themselves.
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

    void relayout()
    {
        const QList<QBarSet *> sets = m_series->barSets();
        while (m_labels.size() > size_t(sets.size())) {
            delete m_labels.back();
            m_labels.pop_back();
        }
        while (m_labels.size() < size_t(sets.size())) {
            auto *label = new QGraphicsSimpleTextItem(this);
            label->setPen(Qt::NoPen);
            m_labels.push_back(label);
        }
        // This item lies at the chart's origin: chart coordinates are its own.
        const qreal plotTop = m_chart->plotArea().top();
        for (qsizetype k = 0; k < sets.size(); ++k) {
            QBarSet *set = sets[k];
            QGraphicsSimpleTextItem *label = m_labels[size_t(k)];
            const qreal value = k < set->count() ? set->at(k) : 0;
            label->setText(QString::number(value));
            label->setFont(set->labelFont());
            label->setBrush(set->labelColor());
            const QPointF top = m_chart->mapToPosition(QPointF(qreal(k), value), m_series);
            const QRectF box = label->boundingRect();
            label->setPos(top.x() - box.width() / 2, std::max(top.y(), plotTop) - box.height() - 2);
        }
    }

private:
    void watch(QBarSet *set)
    {
        connect(set, &QBarSet::valueChanged, this, &BarValueLabels::relayout);
        connect(set, &QBarSet::valuesAdded, this, &BarValueLabels::relayout);
        connect(set, &QBarSet::labelFontChanged, this, &BarValueLabels::relayout);
        connect(set, &QBarSet::labelColorChanged, this, &BarValueLabels::relayout);
    }

    QChart *m_chart;
    QAbstractBarSeries *m_series;
    std::vector<QGraphicsSimpleTextItem *> m_labels; // child items
};

// Whether a list holds an item whose whole text equals `text`, letter case ignored.
bool holdsText(const QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A list filled anew shows its first row in its top left corner: a scroll
// position kept from the former filling would hide it.
void showFromTheTop(QListWidget *list)
{
    list->scrollToTop();
    list->horizontalScrollBar()->setValue(0);
}

} // namespace

void TMainForm::setupCoverage()
{
    // ---- the chart ---------------------------------------------------------
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Associated Techniques vs Planned"));
    QFont titleFont(QStringLiteral("Verdana"));
    titleFont.setBold(true);
    titleFont.setPointSize(10);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(Qt::black);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(0xEA, 0xEA, 0xEA));
    background.setColorAt(1, Qt::white);
    chart->setBackgroundBrush(background);
    chart->setBackgroundPen(Qt::NoPen);

    coverageCategoryAxis = new QBarCategoryAxis;
    coverageCategoryAxis->setLineVisible(false);
    coverageCategoryAxis->setGridLineVisible(false);
    coverageCategoryAxis->setMinorGridLineVisible(false);
    QFont labelFont(QStringLiteral("Verdana"));
    labelFont.setPointSize(8);
    coverageCategoryAxis->setLabelsFont(labelFont);
    coverageCategoryAxis->setLabelsBrush(Qt::black);
    chart->addAxis(coverageCategoryAxis, Qt::AlignBottom);

    // Fixed range: a bar above 100 is cut off at the top of the plot.
    coverageValueAxis = new QValueAxis;
    coverageValueAxis->setRange(0, 100);
    coverageValueAxis->setVisible(false);
    chart->addAxis(coverageValueAxis, Qt::AlignLeft);

    SeriesPlanCoverage = new QStackedBarSeries;
    SeriesPlanCoverage->setObjectName(QStringLiteral("SeriesPlanCoverage"));
    SeriesPlanCoverage->setBarWidth(0.6);
    // The values above the bars are written by BarValueLabels.
    SeriesPlanCoverage->setLabelsVisible(false);
    chart->addSeries(SeriesPlanCoverage);
    SeriesPlanCoverage->attachAxis(coverageCategoryAxis);
    SeriesPlanCoverage->attachAxis(coverageValueAxis);
    new BarValueLabels(chart, SeriesPlanCoverage);

    // Flat, and neither zoomed nor panned by the mouse.
    ui->ChartTechniquesVsPlanned->setChart(chart);
    ui->ChartTechniquesVsPlanned->setRubberBand(QChartView::NoRubberBand);
    ui->ChartTechniquesVsPlanned->setDragMode(QGraphicsView::NoDrag);
    ui->ChartTechniquesVsPlanned->setRenderHint(QPainter::Antialiasing);
    ui->ChartTechniquesVsPlanned->setFrameShape(QFrame::NoFrame);

    // ---- the lists -----------------------------------------------------------
    // Rows of one height, each as wide as its own text, so that the list
    // scrolls sideways to the end of a long name.
    ui->RzListBoxInPlan->setItemDelegate(new OwnerDrawDelegate(
        13,
        [this](QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) {
            if (ui->RzComboBoxGroup->currentIndex() < 0 || ui->RzComboBoxPlan->currentIndex() < 0)
                return false;
            RzListBoxInPlanDrawItem(painter, index.row(), option.rect, option.state & QStyle::State_Selected);
            return true;
        },
        ui->RzListBoxInPlan));

    ui->RzButtonAddMissing->setEnabled(false);

    // ---- events: only the user's choices ------------------------------------
    for (QComboBox *box : {ui->RzComboBoxGroup, ui->RzComboBoxPlan}) {
        box->setEditable(false);
        connect(box, &QComboBox::activated, this,
                [this] { platform::guarded(this, [this] { RzComboBoxCoverageChange(); }); });
    }
    connect(ui->CheckListBoxNotInPlan, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        platform::guarded(this, [this] { CheckListBoxNotInPlanClickCheck(); });
    });
    connect(ui->RzButtonAddMissing, &QPushButton::clicked, this,
            [this] { platform::guarded(this, [this] { RzButtonAddMissingClick(); }); });
}

void TMainForm::LoadCoverageLists()
{
    emptyCoverageSeries();
    finishCoverageSeries();

    const QSignalBlocker planSignals(ui->RzComboBoxPlan);
    const QSignalBlocker groupSignals(ui->RzComboBoxGroup);

    // Both lists from one state of the store.
    store::Transaction reading(FDConnection, store::Transaction::Read);
    FDQueryGetPlans.open();
    for (int i = 0, n = FDQueryGetPlans.rowCount(); i < n; ++i) {
        FDQueryGetPlans.moveTo(i);
        ui->RzComboBoxPlan->addItem(FDQueryGetPlans.field(QStringLiteral("name")),
                                    FDQueryGetPlans.field(QStringLiteral("id")));
    }
    FDQueryGetPlans.close();
    // A combo box selects its first item by itself: nothing is chosen yet.
    ui->RzComboBoxPlan->setCurrentIndex(-1);

    FDQueryGetGroups.open();
    for (int i = 0, n = FDQueryGetGroups.rowCount(); i < n; ++i) {
        FDQueryGetGroups.moveTo(i);
        ui->RzComboBoxGroup->addItem(FDQueryGetGroups.field(QStringLiteral("name")),
                                     FDQueryGetGroups.field(QStringLiteral("id")));
    }
    FDQueryGetGroups.close();
    ui->RzComboBoxGroup->setCurrentIndex(-1);
}

void TMainForm::RzComboBoxCoverageChange()
{
    QComboBox *groupBox = ui->RzComboBoxGroup;
    QComboBox *planBox = ui->RzComboBoxPlan;
    if (groupBox->currentIndex() < 0) {
        KeepCoverageChoice();
        return;
    }
    const QString groupId = groupBox->currentData().toString();
    const bool planChosen = planBox->currentIndex() >= 0;
    const QString planId = planChosen ? planBox->currentData().toString() : QString();

    QStringList groupTechniques;
    bool planGone = false;
    int totalCount = 0;
    int testedCount = 0;
    QStringList plannedTechniques;
    try {
        // The group's and the plan's rows as one state of the store, and the
        // plan's only while it is stored: another window or process may have
        // deleted it since the list was filled. Nothing is shown anew until
        // all of it is read.
        store::Transaction reading(FDConnection, store::Transaction::Read);

        // The group's techniques.
        FDQueryListAllTechniques.bind(0, groupId);
        FDQueryListAllTechniques.open();
        {
            const int nameColumn = FDQueryListAllTechniques.fieldIndex(QStringLiteral("name"));
            const int numberColumn = FDQueryListAllTechniques.fieldIndex(QStringLiteral("external_id"));
            groupTechniques.reserve(FDQueryListAllTechniques.rowCount());
            for (int i = 0, n = FDQueryListAllTechniques.rowCount(); i < n; ++i)
                groupTechniques << store::TechniqueDisplayText(FDQueryListAllTechniques.value(i, nameColumn),
                                                               FDQueryListAllTechniques.value(i, numberColumn));
        }
        FDQueryListAllTechniques.close();

        if (planChosen) {
            planGone = !PlanRowExists(planId);
            if (!planGone) {
                FDQueryGetGroupTotalTechniques.bind(0, groupId);
                FDQueryGetGroupTotalTechniques.open();
                totalCount = FDQueryGetGroupTotalTechniques.field(QStringLiteral("Techniques")).toInt();
                FDQueryGetGroupTotalTechniques.close();

                // The plan's techniques: name in the first column, number in the second.
                FDQueryGetPlannedTests.bind(0, planId);
                FDQueryGetPlannedTests.open();
                plannedTechniques.reserve(FDQueryGetPlannedTests.rowCount());
                for (int i = 0, n = FDQueryGetPlannedTests.rowCount(); i < n; ++i)
                    plannedTechniques << store::TechniqueDisplayText(FDQueryGetPlannedTests.value(i, 0),
                                                                     FDQueryGetPlannedTests.value(i, 1));
                FDQueryGetPlannedTests.close();

                FDQueryGetOnlyTested.bind(0, planId);
                FDQueryGetOnlyTested.open();
                testedCount = FDQueryGetOnlyTested.rowCount();
                FDQueryGetOnlyTested.close();
            }
        }
    } catch (...) {
        // The view still shows the former choice: so do the drop-downs, and
        // Add missing stays with the plan the lists show.
        ShowCoverageChoice();
        throw;
    }

    QListWidget *total = ui->RzListBoxTotalTechniques;
    total->clear();
    total->addItems(groupTechniques);
    showFromTheTop(total);
    if (!planChosen) {
        KeepCoverageChoice();
        return;
    }

    FCoverageViewPlanID = planId;
    FCoverageViewPlanName = planBox->currentText();
    if (planGone) {
        const QString name = FCoverageViewPlanName;
        DropCoverageViewPlan();
        platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), name));
        return;
    }

    emptyCoverageSeries();
    addCoverageBar(totalCount, QStringLiteral("Associated Techniques"), 0x7280FA);
    addCoverageBar(int(plannedTechniques.size()), QStringLiteral("Planned"), 0x9370DB);
    addCoverageBar(testedCount, QStringLiteral("Tested"), 0x5C5CCD);
    finishCoverageSeries();

    QListWidget *inPlan = ui->RzListBoxInPlan;
    inPlan->clear();
    inPlan->addItems(plannedTechniques);
    showFromTheTop(inPlan);

    // The group's techniques that the plan lacks, in the order of the first
    // list, unchecked. Filling the list is no check by the user.
    QSet<QString> planned;
    planned.reserve(inPlan->count());
    for (int i = 0; i < inPlan->count(); ++i)
        planned.insert(inPlan->item(i)->text().toCaseFolded());
    QListWidget *notInPlan = ui->CheckListBoxNotInPlan;
    const QSignalBlocker checkSignals(notInPlan);
    notInPlan->clear();
    for (int i = 0; i < total->count(); ++i) {
        const QString text = total->item(i)->text();
        if (planned.contains(text.toCaseFolded()))
            continue;
        auto *item = new QListWidgetItem(text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        notInPlan->addItem(item);
    }
    showFromTheTop(notInPlan);
    KeepCoverageChoice();
}

void TMainForm::KeepCoverageChoice()
{
    coverageShownGroupID = ui->RzComboBoxGroup->currentIndex() >= 0 ? ui->RzComboBoxGroup->currentData().toString()
                                                                    : QString();
    coverageShownPlanID = ui->RzComboBoxPlan->currentIndex() >= 0 ? ui->RzComboBoxPlan->currentData().toString()
                                                                  : QString();
}

void TMainForm::ShowCoverageChoice()
{
    // Set by code: no change event.
    const QSignalBlocker groupSignals(ui->RzComboBoxGroup);
    const QSignalBlocker planSignals(ui->RzComboBoxPlan);
    ui->RzComboBoxGroup->setCurrentIndex(
        coverageShownGroupID.isNull() ? -1 : ui->RzComboBoxGroup->findData(coverageShownGroupID));
    ui->RzComboBoxPlan->setCurrentIndex(
        coverageShownPlanID.isNull() ? -1 : ui->RzComboBoxPlan->findData(coverageShownPlanID));
}

void TMainForm::DropCoverageViewPlan()
{
    {
        const QSignalBlocker planSignals(ui->RzComboBoxPlan);
        const int gone = ui->RzComboBoxPlan->findData(FCoverageViewPlanID);
        if (gone >= 0)
            ui->RzComboBoxPlan->removeItem(gone);
        ui->RzComboBoxPlan->setCurrentIndex(-1);
    }
    FCoverageViewPlanID.clear();
    FCoverageViewPlanName.clear();
    emptyCoverageSeries();
    finishCoverageSeries();
    ui->RzListBoxInPlan->clear();
    const QSignalBlocker checkSignals(ui->CheckListBoxNotInPlan);
    ui->CheckListBoxNotInPlan->clear();
    ui->RzButtonAddMissing->setEnabled(false);
    KeepCoverageChoice();
}

void TMainForm::emptyCoverageSeries()
{
    // The bar sets are kept until finishCoverageSeries(), so that bars added
    // again with the same label only change their value: rebuilding the
    // chart's items costs more than the statements behind it.
    coverageBarCount = 0;
}

void TMainForm::addCoverageBar(int value, const QString &label, int colorValue)
{
    // Bar k is a set of its own whose only non-zero value stands at k; the
    // stacked series puts each at the full width of its category.
    const int position = coverageBarCount++;
    const QList<QBarSet *> sets = SeriesPlanCoverage->barSets();
    QBarSet *bar = position < sets.size() ? sets[position] : nullptr;
    if (bar && bar->label() == label && bar->count() == position + 1) {
        bar->replace(position, value);
    } else {
        for (int i = int(sets.size()) - 1; i >= position; --i)
            SeriesPlanCoverage->remove(sets[i]);
        QStringList categories = coverageCategoryAxis->categories().mid(0, position);
        categories.append(label);
        coverageCategoryAxis->setCategories(categories);
        bar = new QBarSet(label);
        for (int i = 0; i < position; ++i)
            bar->append(0);
        bar->append(value);
        SeriesPlanCoverage->append(bar);
    }
    // Set after appending, so that the chart's theme does not repaint them.
    bar->setColor(store::toQColor(colorValue));
    bar->setBorderColor(Qt::transparent);
    bar->setPen(Qt::NoPen);
    QFont font = bar->labelFont();
    font.setBold(true);
    bar->setLabelFont(font);
    bar->setLabelColor(Qt::black);
}

void TMainForm::finishCoverageSeries()
{
    const QList<QBarSet *> sets = SeriesPlanCoverage->barSets();
    for (int i = int(sets.size()) - 1; i >= coverageBarCount; --i)
        SeriesPlanCoverage->remove(sets[i]);
    if (coverageCategoryAxis->count() > coverageBarCount)
        coverageCategoryAxis->setCategories(coverageCategoryAxis->categories().mid(0, coverageBarCount));
    // Never adjusted to the data.
    coverageValueAxis->setRange(0, 100);
}

void TMainForm::RzListBoxInPlanDrawItem(QPainter *painter, int Index, const QRect &Rect, bool Selected)
{
    QListWidget *list = ui->RzListBoxInPlan;
    const QListWidgetItem *item = list->item(Index);
    if (!item)
        return;
    const QString text = item->text();
    const QPalette &palette = list->palette();
    QColor background = palette.color(Selected ? QPalette::Highlight : QPalette::Base);
    QColor textColor = palette.color(Selected ? QPalette::HighlightedText : QPalette::Text);
    if (!holdsText(ui->RzListBoxTotalTechniques, text)) {
        textColor = store::toQColor(NotGroupTechniqueColor);
        if (Selected) {
            background = store::toQColor(NotGroupTechniqueColor);
            textColor = Qt::white;
        }
    }
    painter->save();
    painter->fillRect(Rect, background);
    painter->setPen(textColor);
    painter->setFont(list->font());
    painter->drawText(Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

void TMainForm::CheckListBoxNotInPlanClickCheck()
{
    QListWidget *list = ui->CheckListBoxNotInPlan;
    bool anyChecked = false;
    for (int i = 0; i < list->count() && !anyChecked; ++i)
        anyChecked = list->item(i)->checkState() == Qt::Checked;
    ui->RzButtonAddMissing->setEnabled(anyChecked);
}

void TMainForm::RzButtonAddMissingClick()
{
    // No editor to fill in for a plan deleted since it was chosen.
    if (!PlanRowExists(FCoverageViewPlanID)) {
        const QString name = FCoverageViewPlanName;
        const bool loadedHere = FPlanLoaded && FEmulationPlanID == FCoverageViewPlanID;
        DropCoverageViewPlan();
        if (loadedHere)
            ReportGonePlan(name);
        else
            platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), name));
        return;
    }

    // A new test in the plan chosen here, with the checked techniques
    // already selected. A failure while it is prepared discards it unseen.
    auto editor = std::make_unique<TAddTestingGuidelineForm>(this);
    editor->FConnectionObj = &FDConnection;
    editor->Setup(true, QString(), QString(), FCoverageViewPlanID, FCoverageViewPlanName, FPlansCount);
    editor->InitializeMissingATTACKList(ui->CheckListBoxNotInPlan);
    const bool accepted = platform::execModal(*editor) == QDialog::Accepted;
    const bool planGone = editor->FPlanGone;
    editor.reset();

    try {
        // A save that found the plan gone has said so; the planner shows
        // that plan no more when it is the loaded one.
        if (planGone) {
            if (FPlanLoaded && FEmulationPlanID == FCoverageViewPlanID)
                UnloadGonePlan();
            DropCoverageViewPlan();
        } else if (accepted && FPlanLoaded) {
            RebuildLoadedPlan();
        }
    } catch (...) {
        // Whatever became of the planner's redraw, this view shows what the
        // editor stored.
        RzComboBoxCoverageChange();
        throw;
    }
    RzComboBoxCoverageChange();
}
