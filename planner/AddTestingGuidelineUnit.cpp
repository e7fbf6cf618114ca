/*
 * Dialog that adds a testing guideline to a plan or edits a stored one: its texts, framework,
 * colour, tags and linked ATT&CK techniques. The opener sets FConnectionObj before calling Setup.
 * Setup reads everything inside one read transaction: eleven tactic lists of technique display
 * texts, the tools and intrusion sets, the frameworks and, for an edit, the stored row, its tags
 * and its technique links. All rows showing the same text share one TATTACKItem in
 * FATTACKDictionary, whose Selected flag survives the platform filter's rebuild of the lists.
 * Closing with Create goes through done and FormCloseQuery, which validate the fields, gather the
 * links with ProcessTechniques and call Save; Save writes everything in one transaction.
 */
#include "planner/AddTestingGuidelineUnit.h"

#include "store/GoneMessage.h"

#include "ui_AddTestingGuidelineUnit.h"

#include "platform/Platform.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "store/statements/AddTestingGuidelineUnit.h"
#include "widgets/CenteringPanel.h"
#include "widgets/CheckListBox.h"
#include "widgets/Memo.h"
#include "widgets/TextColor.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

namespace S = Statements::AddTestingGuidelineForm;

// The order of these names is the order of the technique tabs. Each tactic list's "Tag" property
// is its index here, and TacticList looks lists up by these names.
const QStringList KillChainPhaseNames = {
    QStringLiteral("initial-access"),       QStringLiteral("execution"),
    QStringLiteral("persistence"),          QStringLiteral("privilege-escalation"),
    QStringLiteral("defense-evasion"),      QStringLiteral("credential-access"),
    QStringLiteral("discovery"),            QStringLiteral("lateral-movement"),
    QStringLiteral("collection"),           QStringLiteral("exfiltration"),
    QStringLiteral("command-and-control"),
};

namespace {

// SetupFrameworks always appends this as the last item. FormCloseQuery takes the last index to
// mean "use the custom framework text".
const QString AddNewFramework = QStringLiteral("--add new--");
// Caption of the tab after the tactics that lists the chosen techniques no
// tactic list offers.
const QString OtherTechniquesCaption = QStringLiteral("other");
const QColor SkyBlue(0xA6, 0xCA, 0xF0);
const QColor ListTextColor(205, 92, 92);
const QColor AtomicButtonColor(255, 69, 0);
constexpr store::ColorValue InvalidLabelColor = 255; // pure red

// Leading and trailing blanks and control characters (every character up to
// and including the blank) removed.
QString TrimText(const QString &text)
{
    // The text is trimmed from both ends. For example, "  \tname\r\n" becomes "name", and text
    // made only of blanks and control characters becomes empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool IsBlank(const QString &text)
{
    return TrimText(text).isEmpty();
}

void MarkInvalid(QLabel *label)
{
    // Only the label's text colour changes, so the field stays editable.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, store::toQColor(InvalidLabelColor));
    label->setPalette(palette);
}

[[noreturn]] void ItemNotFound()
{
    // Handlers that call this run inside platform::guarded, so the exception leaves through that
    // wrapper.
    throw std::runtime_error("Item not found");
}

// A row of a technique list stands for the technique its text is the key of
// in FATTACKDictionary; a kept technique whose text another one already has
// carries its own key in this role.
constexpr int TechniqueKeyRole = Qt::UserRole;

QString TechniqueKey(const QListWidgetItem *row)
{
    // Rows added without this role use their text as the key. KeepTechnique sets the role only
    // when it had to make a key different from the text.
    const QVariant key = row->data(TechniqueKeyRole);
    return key.isValid() ? key.toString() : row->text();
}

} // namespace

// Each query starts from its statement text but has no connection until Setup hands FConnectionObj
// to all of them.
TAddTestingGuidelineForm::TAddTestingGuidelineForm(QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TAddTestingGuidelineForm>()),
      FDQueryGetPhaseTechniques(S::FDQueryGetPhaseTechniques),
      FDQueryGetToolTechniques(S::FDQueryGetToolTechniques),
      FDQueryGetIntrusionSetTechniques(S::FDQueryGetIntrusionSetTechniques),
      FDQueryGetToolsMalware(S::FDQueryGetToolsMalware),
      FDQueryGetIntrusionSets(S::FDQueryGetIntrusionSets),
      FDQueryGetListOfFrameworks(S::FDQueryGetListOfFrameworks),
      FDQueryGetATTACKList(S::FDQueryGetATTACKList),
      FDQueryInsertTestingGuideline(S::FDQueryInsertTestingGuideline),
      FDQueryInsertTestingGuidelineTechniques(S::FDQueryInsertTestingGuidelineTechniques),
      FDQueryInsertTestingGuidelineTags(S::FDQueryInsertTestingGuidelineTags),
      FDQueryDeleteTestingGuideline(S::FDQueryDeleteTestingGuideline),
      FDQueryDeleteAssociatedTechniques(S::FDQueryDeleteAssociatedTechniques),
      FDQueryDeleteAssociatedTags(S::FDQueryDeleteAssociatedTags),
      FDQueryGetPlan(S::FDQueryGetPlan),
      FDQueryGetTest(S::FDQueryGetTest),
      FDQueryGetTags(S::FDQueryGetTags),
      FDQueryGetTechniqueURL(S::FDQueryGetTechniqueURL),
      FDQueryCheckAtomic(S::FDQueryCheckAtomic),
      FDQueryGetTechniqueByNumber(S::FDQueryGetTechniqueByNumber)
{
    ui->setupUi(this);

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QFont naFont(QStringLiteral("Tahoma"));
    naFont.setPixelSize(13);
    naFont.setBold(true);
    ui->RzLabelNA->setFont(naFont);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(836, 562);

    ui->RzPageControlMain->setCurrentWidget(ui->TabSheetDefinition);
    ui->CardPanelMain->setCurrentWidget(ui->CardTechniques);
    ui->RzComboBoxApproach->setCurrentIndex(0);
    ui->RzPanelNA->hide();

    // A new test's marked colour stays sky blue unless the user picks another one. An edit
    // replaces it with the stored colour.
    ui->scColorButton->setAutomaticColor(SkyBlue);
    ui->scColorButton->setColor(SkyBlue);

    setEnabledTextColor(ui->CheckListBoxIntrusionSet, QPalette::Text, ListTextColor);
    setEnabledTextColor(ui->CheckListBoxTools, QPalette::Text, ListTextColor);
    setEnabledTextColor(ui->RzButtonA, QPalette::ButtonText, AtomicButtonColor);
    ui->RzButtonA->setToolTip(QStringLiteral("View tests by \"Atomic Red Team\" (") + QStringLiteral(KORVANE_ATOMIC_SITE)
                              + QLatin1Char(')'));
    // The button stays disabled until a technique with Atomic Red Team tests is clicked (see
    // TechniqueListClick).
    ui->RzButtonA->setEnabled(false);

    ui->PanelBottom->setControl(ui->PanelActionButtons);
    // The panel asks this handler where to place its control. Here the action buttons are centred
    // in the panel's rectangle.
    ui->PanelBottom->setAlignPositionHandler(
        [this](QWidget *control, int &left, int &top, int &width, int &height, const QRect &alignRect) {
            PanelBottomAlignPosition(control, left, top, width, height, alignRect);
        });

    // Create only asks to accept. The overridden done runs the check and the save, and closes the
    // window only if they succeed.
    connect(ui->RzButtonCreate, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->RzButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // clicked fires only on user clicks, not when the box is set from code.
    connect(ui->CheckBoxWindows, &QCheckBox::clicked, this, [this] { CheckBoxWindowsClick(); });
    connect(ui->CheckBoxMacOS, &QCheckBox::clicked, this, [this] { CheckBoxMacOSClick(); });
    connect(ui->CheckBoxLinux, &QCheckBox::clicked, this, [this] { CheckBoxLinuxClick(); });
    connect(ui->RzComboBoxApproach, &QComboBox::activated, this, [this] { RzComboBoxApproachChange(); });
    connect(ui->RzButtonA, &QPushButton::clicked, this, [this] { RzButtonAClick(); });
    connect(ui->CheckListBoxIntrusionSet, &QListWidget::itemDoubleClicked, this,
            [this] { CheckListBoxIntrusionSetDblClick(); });
    connect(ui->CheckListBoxTools, &QListWidget::itemDoubleClicked, this, [this] { CheckListBoxToolsDblClick(); });

    connect(ui->RzButtonAddColorTag, &QPushButton::clicked, this, [this] { RzButtonAddColorTagClick(); });
    connect(ui->RzButtonRemoveColorTag, &QPushButton::clicked, this, [this] { RzButtonRemoveColorTagClick(); });
    connect(ui->HtListBoxTags, &QListWidget::itemSelectionChanged, this, [this] { HtListBoxTagsClick(); });
}

TAddTestingGuidelineForm::~TAddTestingGuidelineForm()
{
    FormDestroy();
}

// ---- opening -------------------------------------------------------------------

void TAddTestingGuidelineForm::Setup(bool IsNewMode, const QString &TestingGuidelineID,
                                     const QString &TestingGuidelineName, const QString &TestingPlanID,
                                     const QString &TestingPlanName, int TotalTestsCount)
{
    // Every query gets the connection before it is checked. A missing connection then stops the
    // setup before any statement runs.
    for (store::Query *query :
         {&FDQueryGetPhaseTechniques, &FDQueryGetToolTechniques, &FDQueryGetIntrusionSetTechniques,
          &FDQueryGetToolsMalware, &FDQueryGetIntrusionSets, &FDQueryGetListOfFrameworks, &FDQueryGetATTACKList,
          &FDQueryInsertTestingGuideline, &FDQueryInsertTestingGuidelineTechniques,
          &FDQueryInsertTestingGuidelineTags, &FDQueryDeleteTestingGuideline, &FDQueryDeleteAssociatedTechniques,
          &FDQueryDeleteAssociatedTags, &FDQueryGetPlan, &FDQueryGetTest, &FDQueryGetTags, &FDQueryGetTechniqueURL,
          &FDQueryCheckAtomic, &FDQueryGetTechniqueByNumber})
        query->setConnection(FConnectionObj);
    if (!FConnectionObj)
        throw std::runtime_error("The test editor has no database connection");

    // Everything the window shows at opening, read as one state of the store:
    // another program's commits cannot fall between its statements, and the
    // lock is waited for once.
    store::Transaction reading(*FConnectionObj, store::Transaction::Read);

    // The filter starts with all three platforms on, so the first fill shows every technique.
    FWindows = true;
    FMacOS = true;
    FLinux = true;
    FURL.clear();

    FTestingGuidelineID = TestingGuidelineID;
    FTestingGuidelineName = TestingGuidelineName;
    FTestingPlanID = TestingPlanID;
    FTestingPlanName = TestingPlanName;

    // The row an edit starts from, read before anything is filled: another
    // window or process may have deleted the test since its opener listed it,
    // and then there is nothing to show or edit.
    const store::ClosingQuery closeTest(FDQueryGetTest);
    if (!IsNewMode) {
        FDQueryGetTest.bind(QStringLiteral("ID"), FTestingGuidelineID);
        FDQueryGetTest.open();
        // A missing row sets FTestGone and leaves everything else unfilled. FIsNewMode is not
        // updated on this path.
        if (FDQueryGetTest.rowCount() == 0) {
            FTestGone = true;
            return;
        }
    }

    {
        // Blocking signals keeps the clear from firing itemSelectionChanged and so
        // HtListBoxTagsClick.
        const QSignalBlocker blocker(ui->HtListBoxTags);
        ui->HtListBoxTags->clear();
    }
    FTags.clear();

    // The technique lists, and so FATTACKDictionary, must exist before LoadATTACKList matches
    // stored links against them. The empty name passed to SetupFrameworks selects the first item
    // unless an item has empty text.
    SetupTechniques();
    SetupTools();
    SetupIntrusionSets();
    SetupFrameworks(QString());

    if (IsNewMode) {
        setWindowTitle(QStringLiteral("Add Testing Guideline (") + platform::asTitleText(TestingPlanName) + QLatin1Char(')'));
        ui->RzPanelNA->show();
        ui->RzPanelNA->raise();
        // qint64 keeps INT_MAX + 1 from overflowing. For example, four existing tests give order
        // number "5".
        FOrderNo = QString::number(qint64(TotalTestsCount) + 1);
    } else {
        setWindowTitle(QStringLiteral("Edit Testing Guideline (") + platform::asTitleText(TestingGuidelineName)
                       + QLatin1Char(')'));
        ui->RzButtonCreate->setText(QStringLiteral("Update"));

        LoadATTACKList();

        ui->RzEditName->setText(TestingGuidelineName);

        ui->RzMemoImplementation->setPlainText(FDQueryGetTest.field(QStringLiteral("implementation")));
        ui->RzMemoDescription->setPlainText(FDQueryGetTest.field(QStringLiteral("description")));
        {
            const QString framework = FDQueryGetTest.field(QStringLiteral("framework"));
            // The framework is matched without regard to case. If no item matches, the index stays
            // -1 and the box shows nothing, unlike SetupFrameworks, which falls back to the first
            // item. FormCloseQuery then marks the framework as missing until one is chosen.
            int chosen = -1;
            for (int i = 0; i < ui->RzComboBoxFrameworks->count() && chosen < 0; ++i)
                if (ui->RzComboBoxFrameworks->itemText(i).compare(framework, Qt::CaseInsensitive) == 0)
                    chosen = i;
            ui->RzComboBoxFrameworks->setCurrentIndex(chosen);
            ui->RzEditCustomFramework->setEnabled(ui->RzComboBoxFrameworks->currentText() == AddNewFramework);
        }
        ui->RzMemoTestResults->setPlainText(FDQueryGetTest.field(QStringLiteral("result")));
        ui->RzMemoLessonsLearned->setPlainText(FDQueryGetTest.field(QStringLiteral("lessons_learned")));
        ui->RzMemoDetectedIOC->setPlainText(FDQueryGetTest.field(QStringLiteral("detected_ioc")));
        FOrderNo = FDQueryGetTest.field(QStringLiteral("order_no"));
        FTested = FDQueryGetTest.field(QStringLiteral("test_completed"));
        ui->CheckBoxTestCompleted->setChecked(store::IsFlagTrue(FTested));
        FRevoked = FDQueryGetTest.field(QStringLiteral("revoked"));
        ui->CheckBoxRevoked->setChecked(store::IsFlagTrue(FRevoked));
        const QString color = FDQueryGetTest.field(QStringLiteral("marked_color"));
        ui->scColorButton->setColor(store::toQColor(store::HexToColor(color)));
        ui->RzPanelNA->hide();

        // Tags fill the list and FTags in the same order, so row r of the list is FTags[r].
        // Removing a tag relies on this.
        FDQueryGetTags.bind(QStringLiteral("ID"), FTestingGuidelineID);
        FDQueryGetTags.open();
        {
            const QSignalBlocker blocker(ui->HtListBoxTags);
            const int tagColumn = FDQueryGetTags.fieldIndex(QStringLiteral("tag"));
            const int colorColumn = FDQueryGetTags.fieldIndex(QStringLiteral("tag_color"));
            for (int r = 0; r < FDQueryGetTags.rowCount(); ++r) {
                const QString tag = FDQueryGetTags.value(r, tagColumn);
                const QString tagColor = FDQueryGetTags.value(r, colorColumn);
                ui->HtListBoxTags->addColoredText(tag, tagColor, HtmlListBox::Block::Division);
                FTags.append({tag, tagColor});
            }
        }
        FDQueryGetTags.close();
    }

    FIsNewMode = IsNewMode;
}

void TAddTestingGuidelineForm::SetupTechniques()
{
    // FOtherTechniques is reset because its page is among the pages deleted below.
    FListBoxes.clear();
    FOtherTechniques = nullptr;
    FATTACKDictionary.clear();
    FReadLinks.clear();
    while (ui->RzPageControlTechniques->count() > 0) {
        QWidget *page = ui->RzPageControlTechniques->widget(0);
        ui->RzPageControlTechniques->removeTab(0);
        // removeTab only takes the page off the tab widget, so the page is deleted here.
        delete page;
    }

    for (int i = 0; i < KillChainPhaseNames.size(); ++i) {
        const QString &tactic = KillChainPhaseNames[i];
        FDQueryGetPhaseTechniques.bind(QStringLiteral("PhaseName"), tactic);
        FDQueryGetPhaseTechniques.open();

        // The list's tag is the tactic's index i, which the check handler uses to skip the list
        // that sent the click.
        CheckListBox *list = MakeTechniqueList(tactic, QStringLiteral("CheckListBox_") + tactic, i);
        FListBoxes.insert(tactic, list);

        const int idColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("id"));
        const int nameColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("name"));
        const int numberColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("external_id"));
        const int urlColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("url"));
        for (int r = 0; r < FDQueryGetPhaseTechniques.rowCount(); ++r) {
            const QString &name = FDQueryGetPhaseTechniques.value(r, nameColumn);
            const QString &number = FDQueryGetPhaseTechniques.value(r, numberColumn);
            const QString text = store::TechniqueDisplayText(name, number);
            list->addCheckItem(text);
            // A technique offered under several tactics shows up in several lists but has one
            // entry. The first row read supplies its id and URL, and every row with that text
            // shares its Selected state.
            auto found = FATTACKDictionary.find(text);
            if (found == FATTACKDictionary.end()) {
                auto item = std::make_unique<TATTACKItem>();
                item->ATTACKID = FDQueryGetPhaseTechniques.value(r, idColumn);
                item->ATTACKName = name;
                item->ATTACKExternalID = number;
                item->ATTACKExternalURL = FDQueryGetPhaseTechniques.value(r, urlColumn);
                FATTACKDictionary.emplace(text, std::move(item));
            }
        }
        FDQueryGetPhaseTechniques.close();
        // Handlers are attached only after the list is filled, so filling it fires none of them.
        AttachTechniqueListHandlers(list);
    }
    ui->RzPageControlTechniques->setCurrentIndex(0);
}

// A technique list on a tab of its own, appended after the others.
CheckListBox *TAddTestingGuidelineForm::MakeTechniqueList(const QString &caption, const QString &name, int tag)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet_") + caption);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new CheckListBox(sheet);
    list->setObjectName(name);
    // Tactic lists get tags 0 to 10. The other-techniques list gets KillChainPhaseNames.size(),
    // which no tactic list has.
    list->setProperty("Tag", tag);
    layout->addWidget(list);
    const int index = ui->RzPageControlTechniques->addTab(sheet, caption);
    ui->RzPageControlTechniques->setTabTextColor(index, ListTextColor);
    return list;
}

void TAddTestingGuidelineForm::AttachTechniqueListHandlers(CheckListBox *list)
{
    // Each handler runs through platform::guarded, so an exception thrown in it, such as
    // ItemNotFound, goes to that wrapper.
    connect(list, &CheckListBox::clickCheck, this, [this, list](int row) {
        platform::guarded(this, [&] { TechniqueListClickCheck(list, row); });
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] {
        platform::guarded(this, [&] { TechniqueListDblClick(list); });
    });
    connect(list, &CheckListBox::clickItem, this, [this, list](int row) {
        platform::guarded(this, [&] { TechniqueListClick(list, row); });
    });
}

// The list of the chosen techniques that no tactic list offers, on a tab
// after the tactics; made when the first such technique is chosen. The
// platform filter leaves its rows alone: they are always shown.
CheckListBox *TAddTestingGuidelineForm::OtherTechniquesList()
{
    // The list is made on first use. Every later call returns the same list until SetupTechniques
    // deletes its page.
    if (!FOtherTechniques) {
        FOtherTechniques = MakeTechniqueList(OtherTechniquesCaption, QStringLiteral("CheckListBoxOtherTechniques"),
                                             int(KillChainPhaseNames.size()));
        AttachTechniqueListHandlers(FOtherTechniques);
    }
    return FOtherTechniques;
}

CheckListBox *TAddTestingGuidelineForm::TacticList(int index) const
{
    // An index outside the names gives an empty name and so nullptr, as does a tactic whose list
    // was never made.
    return FListBoxes.value(KillChainPhaseNames.value(index), nullptr);
}

void TAddTestingGuidelineForm::UpdateTechniques()
{
    // A platform flag column counts only when its text is exactly "true".
    const QString yes = QStringLiteral("true");
    if (!FConnectionObj)
        throw std::runtime_error("The test editor has no database connection");
    // The eleven lists from one state of the store.
    store::Transaction reading(*FConnectionObj, store::Transaction::Read);
    // Each tactic list is rebuilt from the store with only the techniques of at least one enabled
    // platform. For example, with only Linux on, a row whose Linux column is "true" stays and a
    // row marked only for Windows is dropped. Checked states come from the shared Selected flags.
    // FOtherTechniques is left as it is.
    for (int i = 0; i < KillChainPhaseNames.size(); ++i) {
        FDQueryGetPhaseTechniques.bind(QStringLiteral("PhaseName"), KillChainPhaseNames[i]);
        FDQueryGetPhaseTechniques.open();
        CheckListBox *list = TacticList(i);
        if (!list) {
            FDQueryGetPhaseTechniques.close();
            continue;
        }
        // The blocker keeps clear and addCheckItem from firing the list's signals while it is
        // rebuilt.
        const QSignalBlocker blocker(list);
        list->clear();
        const int nameColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("name"));
        const int numberColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("external_id"));
        const int windowsColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("x_mitre_platforms_windows"));
        const int macColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("x_mitre_platforms_macOS"));
        const int linuxColumn = FDQueryGetPhaseTechniques.fieldIndex(QStringLiteral("x_mitre_platforms_linux"));
        for (int r = 0; r < FDQueryGetPhaseTechniques.rowCount(); ++r) {
            const bool keep = (FWindows && FDQueryGetPhaseTechniques.value(r, windowsColumn) == yes)
                              || (FMacOS && FDQueryGetPhaseTechniques.value(r, macColumn) == yes)
                              || (FLinux && FDQueryGetPhaseTechniques.value(r, linuxColumn) == yes);
            if (!keep)
                continue;
            const QString text = store::TechniqueDisplayText(FDQueryGetPhaseTechniques.value(r, nameColumn),
                                                             FDQueryGetPhaseTechniques.value(r, numberColumn));
            const auto found = FATTACKDictionary.find(text);
            if (found == FATTACKDictionary.end())
                continue; // offered only since the window opened: not one of its techniques
            list->addCheckItem(text, found->second->Selected);
        }
        FDQueryGetPhaseTechniques.close();
    }
    // Hidden rows no longer count, so the tab captions are recounted.
    RecountTabCaptions();
}

void TAddTestingGuidelineForm::SetupTools()
{
    FTools.clear();
    ui->CheckListBoxTools->clear();
    FDQueryGetToolsMalware.open();
    const int idColumn = FDQueryGetToolsMalware.fieldIndex(QStringLiteral("id"));
    const int nameColumn = FDQueryGetToolsMalware.fieldIndex(QStringLiteral("name"));
    for (int r = 0; r < FDQueryGetToolsMalware.rowCount(); ++r) {
        const QString &name = FDQueryGetToolsMalware.value(r, nameColumn);
        // When two rows share a name, the first row's id is kept. FTools maps the shown name to
        // the id that ProcessTechniques and OpenObjectPage bind.
        if (FTools.contains(name))
            continue;
        ui->CheckListBoxTools->addCheckItem(name);
        FTools.insert(name, FDQueryGetToolsMalware.value(r, idColumn));
    }
    FDQueryGetToolsMalware.close();
    // The flag keeps repeated Setup calls from connecting the handler more than once.
    if (!m_toolsHandlerAttached)
        connect(ui->CheckListBoxTools, &CheckListBox::clickCheck, this, [this] { CheckListBoxToolsClickCheck(); });
    m_toolsHandlerAttached = true;
}

void TAddTestingGuidelineForm::SetupIntrusionSets()
{
    FIntrusionSets.clear();
    ui->CheckListBoxIntrusionSet->clear();
    FDQueryGetIntrusionSets.open();
    const int idColumn = FDQueryGetIntrusionSets.fieldIndex(QStringLiteral("id"));
    const int nameColumn = FDQueryGetIntrusionSets.fieldIndex(QStringLiteral("name"));
    for (int r = 0; r < FDQueryGetIntrusionSets.rowCount(); ++r) {
        const QString &name = FDQueryGetIntrusionSets.value(r, nameColumn);
        if (FIntrusionSets.contains(name))
            continue;
        ui->CheckListBoxIntrusionSet->addCheckItem(name);
        FIntrusionSets.insert(name, FDQueryGetIntrusionSets.value(r, idColumn));
    }
    FDQueryGetIntrusionSets.close();
    if (!m_intrusionSetsHandlerAttached)
        connect(ui->CheckListBoxIntrusionSet, &CheckListBox::clickCheck, this,
                [this] { CheckListBoxIntrusionSetClickCheck(); });
    m_intrusionSetsHandlerAttached = true;
}

void TAddTestingGuidelineForm::SetupFrameworks(const QString &SelectedFramework)
{
    QComboBox *box = ui->RzComboBoxFrameworks;
    box->clear();
    FDQueryGetListOfFrameworks.open();
    const int column = FDQueryGetListOfFrameworks.fieldIndex(QStringLiteral("framework"));
    for (int r = 0; r < FDQueryGetListOfFrameworks.rowCount(); ++r)
        box->addItem(FDQueryGetListOfFrameworks.value(r, column));
    FDQueryGetListOfFrameworks.close();
    box->addItem(AddNewFramework);

    // The match ignores case. With no match, index 0 is chosen: the first stored framework, or the
    // add-new entry when none is stored.
    int chosen = 0;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(SelectedFramework, Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
    }
    box->setCurrentIndex(chosen);
    ui->RzEditCustomFramework->setEnabled(box->currentText() == AddNewFramework);
    if (!m_frameworksHandlerAttached)
        connect(box, &QComboBox::activated, this, [this] { RzComboBoxFrameworksChange(); });
    m_frameworksHandlerAttached = true;
}

// ---- selection -----------------------------------------------------------------

void TAddTestingGuidelineForm::RecountTabCaptions()
{
    // Only rows still in the list count. Example: three checked rows give "discovery (3)", and
    // none gives "discovery".
    const auto caption = [this](int index, const QString &name, const CheckListBox *list) {
        const int checked = list ? list->checkedCount() : 0;
        ui->RzPageControlTechniques->setTabText(
            index, checked > 0 ? name + QStringLiteral(" (") + QString::number(checked) + QLatin1Char(')') : name);
    };
    for (int i = 0; i < KillChainPhaseNames.size(); ++i)
        caption(i, KillChainPhaseNames[i], TacticList(i));
    if (FOtherTechniques)
        caption(int(KillChainPhaseNames.size()), OtherTechniquesCaption, FOtherTechniques);
}

void TAddTestingGuidelineForm::TechniqueListClickCheck(CheckListBox *Sender, int row)
{
    if (!Sender || row < 0 || row >= Sender->count())
        return;
    const QString key = TechniqueKey(Sender->item(row));
    // The clicked row's new state becomes the technique's shared Selected flag. Every other tactic
    // list then shows the same state for rows with the same key.
    const bool state = Sender->isChecked(row);
    const auto found = FATTACKDictionary.find(key);
    if (found == FATTACKDictionary.end())
        ItemNotFound();
    found->second->Selected = state;

    const int senderTag = Sender->property("Tag").toInt();
    for (int i = 0; i < KillChainPhaseNames.size(); ++i) {
        CheckListBox *list = TacticList(i);
        // The sender is recognised by its tag. FOtherTechniques is never in this loop, so its rows
        // are not synced here.
        if (!list || list->property("Tag").toInt() == senderTag)
            continue;
        // The blocker keeps setChecked from starting another round of this handler.
        const QSignalBlocker blocker(list);
        for (int r = 0; r < list->count(); ++r)
            if (TechniqueKey(list->item(r)) == key)
                list->setChecked(r, state);
    }
    RecountTabCaptions();
}

// Chooses the technique of a display text the editor already holds and
// checks its rows; false when it holds none of that text.
bool TAddTestingGuidelineForm::SelectByDisplayText(const QString &key)
{
    const auto found = FATTACKDictionary.find(key);
    if (found == FATTACKDictionary.end())
        return false;
    found->second->Selected = true;
    // The loop runs one step past the tactics to include FOtherTechniques when it exists.
    for (int i = 0; i <= KillChainPhaseNames.size(); ++i) {
        CheckListBox *list = i < KillChainPhaseNames.size() ? TacticList(i) : FOtherTechniques;
        if (!list)
            continue;
        const QSignalBlocker blocker(list);
        for (int r = 0; r < list->count(); ++r)
            if (TechniqueKey(list->item(r)) == key)
                list->setChecked(r, true);
    }
    return true;
}

// Keeps a chosen technique that no tactic list offers: it is listed, checked,
// in the list of its own, and the save links it like any other; the user may
// uncheck it there.
void TAddTestingGuidelineForm::KeepTechnique(const QString &text, std::unique_ptr<TATTACKItem> item)
{
    // Another technique may show the same text (a second object of one name
    // and number, two techniques the knowledge base no longer holds under one
    // number): the row then carries a key of its own.
    QString key = text;
    if (FATTACKDictionary.count(key) > 0)
        key += QChar(0x1F) + item->ATTACKID + QChar(0x1F) + item->ATTACKExternalID;
    item->Selected = true;
    FATTACKDictionary.emplace(key, std::move(item));
    CheckListBox *list = OtherTechniquesList();
    const QSignalBlocker blocker(list);
    QListWidgetItem *row = list->addCheckItem(text, true);
    if (key != text)
        row->setData(TechniqueKeyRole, key);
}

// The technique of the knowledge base whose display text is the text; none
// when no technique has it.
std::unique_ptr<TATTACKItem> TAddTestingGuidelineForm::FindTechnique(const QString &text)
{
    // The number stands between the last " (" and the closing parenthesis.
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
    // The number is the text between the last " (" and the closing ")". For example, "X (Y) (T1)"
    // gives "T1". The length size − open − 3 drops the two opening characters and the final ")".
    if (open < 0 || !text.endsWith(QLatin1Char(')')))
        return nullptr;
    FDQueryGetTechniqueByNumber.bind(QStringLiteral("Number"), text.mid(open + 2, text.size() - open - 3));
    FDQueryGetTechniqueByNumber.open();
    std::unique_ptr<TATTACKItem> item;
    // Rows are read through the query's cursor. The loop stops at the first row whose display
    // text, rebuilt from its name and number, equals the whole text.
    for (int r = 0; r < FDQueryGetTechniqueByNumber.rowCount() && !item; ++r) {
        const QString name = FDQueryGetTechniqueByNumber.field(QStringLiteral("name"));
        const QString number = FDQueryGetTechniqueByNumber.field(QStringLiteral("external_id"));
        if (store::TechniqueDisplayText(name, number) == text) {
            item = std::make_unique<TATTACKItem>();
            item->ATTACKID = FDQueryGetTechniqueByNumber.field(QStringLiteral("id"));
            item->ATTACKName = name;
            item->ATTACKExternalID = number;
            item->ATTACKExternalURL = FDQueryGetTechniqueByNumber.field(QStringLiteral("url"));
        }
        FDQueryGetTechniqueByNumber.next();
    }
    FDQueryGetTechniqueByNumber.close();
    return item;
}

void TAddTestingGuidelineForm::LoadATTACKList()
{
    FDQueryGetATTACKList.bind(QStringLiteral("testing_guideline"), FTestingGuidelineID);
    // All links are read and the query is closed before the loop below runs its URL lookups.
    FDQueryGetATTACKList.open();
    struct Link
    {
        QString name, id, number;
    };
    QList<Link> links;
    const int nameColumn = FDQueryGetATTACKList.fieldIndex(QStringLiteral("name"));
    const int idColumn = FDQueryGetATTACKList.fieldIndex(QStringLiteral("fk_attack_id"));
    const int numberColumn = FDQueryGetATTACKList.fieldIndex(QStringLiteral("fk_attack_external_id"));
    for (int r = 0; r < FDQueryGetATTACKList.rowCount(); ++r)
        links.append({FDQueryGetATTACKList.value(r, nameColumn), FDQueryGetATTACKList.value(r, idColumn),
                      FDQueryGetATTACKList.value(r, numberColumn)});
    FDQueryGetATTACKList.close();

    for (const Link &link : std::as_const(links)) {
        // A row stored twice is one link.
        const std::pair<QString, QString> read{link.id, link.number};
        // Every link read is recorded once. ProcessTechniques later writes a recorded link again
        // as it was read.
        if (FReadLinks.contains(read))
            continue;
        FReadLinks.insert(read);
        const QString key = store::TechniqueDisplayText(link.name, link.number);
        const auto offered = FATTACKDictionary.find(key);
        // A link is ticked in the tactic lists only when both the display text and the technique
        // id match. The same text with another id is kept separately.
        if (offered != FATTACKDictionary.end() && offered->second->ATTACKID == link.id) {
            SelectByDisplayText(key);
            continue;
        }
        // No tactic list offers it: kept as stored. A technique the knowledge
        // base no longer holds has no name; its number alone stands for it.
        const QString shown = link.name.isEmpty() ? link.number : key;
        auto item = std::make_unique<TATTACKItem>();
        item->ATTACKID = link.id;
        item->ATTACKName = link.name;
        item->ATTACKExternalID = link.number;
        FDQueryGetTechniqueURL.bind(QStringLiteral("ID"), link.id);
        FDQueryGetTechniqueURL.open();
        // With no URL row, the URL stays empty.
        if (FDQueryGetTechniqueURL.rowCount() > 0)
            item->ATTACKExternalURL = FDQueryGetTechniqueURL.value(0, 0);
        FDQueryGetTechniqueURL.close();
        KeepTechnique(shown, std::move(item));
    }
    RecountTabCaptions();
}

void TAddTestingGuidelineForm::InitializeMissingATTACKList(const QListWidget *MissingItems)
{
    if (MissingItems) {
        if (!FConnectionObj)
            throw std::runtime_error("The test editor has no database connection");
        // The techniques looked up as one state of the store.
        store::Transaction reading(*FConnectionObj, store::Transaction::Read);
        for (int r = 0; r < MissingItems->count(); ++r) {
            const QListWidgetItem *row = MissingItems->item(r);
            // Unchecked rows are skipped. SelectByDisplayText, as a side effect, selects any text
            // the editor already holds and returns true, so those rows are also skipped.
            if (row->checkState() != Qt::Checked || SelectByDisplayText(row->text()))
                continue;
            std::unique_ptr<TATTACKItem> item = FindTechnique(row->text());
            // A checked text found in no form aborts the run through an exception that names it.
            // Rows kept before it stay kept.
            if (!item)
                throw std::runtime_error("The technique \"" + row->text().toStdString()
                                         + "\" is not in the knowledge base");
            KeepTechnique(row->text(), std::move(item));
        }
    }
    RecountTabCaptions();
}

// ---- handlers of the lists and choosers -----------------------------------------

void TAddTestingGuidelineForm::CheckBoxWindowsClick()
{
    platform::guarded(this, [this] {
        FWindows = ui->CheckBoxWindows->isChecked();
        UpdateTechniques();
    });
}

void TAddTestingGuidelineForm::CheckBoxMacOSClick()
{
    platform::guarded(this, [this] {
        FMacOS = ui->CheckBoxMacOS->isChecked();
        UpdateTechniques();
    });
}

void TAddTestingGuidelineForm::CheckBoxLinuxClick()
{
    platform::guarded(this, [this] {
        FLinux = ui->CheckBoxLinux->isChecked();
        UpdateTechniques();
    });
}

void TAddTestingGuidelineForm::RzComboBoxApproachChange()
{
    platform::guarded(this, [this] {
        // Index 0 shows the techniques, 1 the intrusion sets and 2 the tools. The Atomic button is
        // disabled again on return to techniques until a technique is clicked.
        switch (ui->RzComboBoxApproach->currentIndex()) {
        case 0:
            ui->CardPanelMain->setCurrentWidget(ui->CardTechniques);
            ui->RzButtonA->show();
            ui->RzButtonA->setEnabled(false);
            break;
        case 1:
            ui->CardPanelMain->setCurrentWidget(ui->CardIntrusionSets);
            ui->RzButtonA->hide();
            break;
        case 2:
            ui->CardPanelMain->setCurrentWidget(ui->CardTools);
            ui->RzButtonA->hide();
            break;
        default:
            break;
        }
    });
}

void TAddTestingGuidelineForm::RzComboBoxFrameworksChange()
{
    platform::guarded(this, [this] {
        ui->RzEditCustomFramework->setEnabled(ui->RzComboBoxFrameworks->currentText() == AddNewFramework);
    });
}

void TAddTestingGuidelineForm::TechniqueListClick(CheckListBox *Sender, int row)
{
    if (!Sender || row < 0 || row >= Sender->count())
        return;
    const auto found = FATTACKDictionary.find(TechniqueKey(Sender->item(row)));
    if (found == FATTACKDictionary.end())
        ItemNotFound();
    const QString number = found->second->ATTACKExternalID;
    FDQueryCheckAtomic.bind(QStringLiteral("ID"), number);
    FDQueryCheckAtomic.open();
    // Any row means Atomic tests exist. The link is the base, then the number, "/", the number
    // again and ".md"; for T1003 it ends in "T1003/T1003.md".
    if (FDQueryCheckAtomic.rowCount() > 0) {
        ui->RzButtonA->setEnabled(true);
        FURL = QStringLiteral(KORVANE_ATOMIC_BASE_URL) + number + QLatin1Char('/') + number + QStringLiteral(".md");
    } else {
        ui->RzButtonA->setEnabled(false);
    }
    FDQueryCheckAtomic.close();
}

void TAddTestingGuidelineForm::RzButtonAClick()
{
    platform::guarded(this, [this] { platform::Browser::open(FURL); });
}

void TAddTestingGuidelineForm::TechniqueListDblClick(CheckListBox *Sender)
{
    if (!Sender)
        return;
    // Only the first selected row counts.
    const QList<QListWidgetItem *> selected = Sender->selectedItems();
    if (selected.isEmpty())
        return;
    const auto found = FATTACKDictionary.find(TechniqueKey(selected.constFirst()));
    if (found == FATTACKDictionary.end())
        ItemNotFound();
    platform::Browser::open(found->second->ATTACKExternalURL);
}

void TAddTestingGuidelineForm::OpenObjectPage(CheckListBox *list, const QHash<QString, QString> &ids)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // A name missing from the map binds an empty id. An empty URL opens nothing.
    FDQueryGetTechniqueURL.bind(QStringLiteral("ID"), ids.value(selected.constFirst()->text()));
    FDQueryGetTechniqueURL.open();
    const QString url = FDQueryGetTechniqueURL.rowCount() > 0 ? FDQueryGetTechniqueURL.value(0, 0) : QString();
    FDQueryGetTechniqueURL.close();
    if (!url.isEmpty())
        platform::Browser::open(url);
}

void TAddTestingGuidelineForm::CheckListBoxIntrusionSetDblClick()
{
    platform::guarded(this, [this] { OpenObjectPage(ui->CheckListBoxIntrusionSet, FIntrusionSets); });
}

void TAddTestingGuidelineForm::CheckListBoxToolsDblClick()
{
    platform::guarded(this, [this] { OpenObjectPage(ui->CheckListBoxTools, FTools); });
}

// A checked group, tool or malware counts only when the test is saved.
void TAddTestingGuidelineForm::CheckListBoxIntrusionSetClickCheck() {}
void TAddTestingGuidelineForm::CheckListBoxToolsClickCheck() {}

void TAddTestingGuidelineForm::PanelBottomAlignPosition(QWidget *Control, int &NewLeft, int &NewTop, int &,
                                                        int &, const QRect &AlignRect)
{
    // Only the action buttons are moved. The width and height are left as they are.
    if (Control == ui->PanelActionButtons)
        centreControl(AlignRect, Control->size(), NewLeft, NewTop);
}

// ---- tags ----------------------------------------------------------------------

void TAddTestingGuidelineForm::RzButtonAddColorTagClick()
{
    platform::guarded(this, [this] {
        const QString text = ui->EditTagValue->text();
        // Text of only blanks adds nothing. The tag is stored as typed, with the picker's colour
        // as hex text.
        if (IsBlank(text))
            return;
        const QString color = store::ColorToHex(store::fromQColor(ui->dxColorPickerTag->color()));
        ui->HtListBoxTags->addColoredText(text, color, HtmlListBox::Block::Paragraph);
        FTags.append({text, color});
    });
}

void TAddTestingGuidelineForm::RzButtonRemoveColorTagClick()
{
    platform::guarded(this, [this] {
        // With no row selected, nothing is removed.
        const int row = ui->HtListBoxTags->selectedRow();
        if (row < 0)
            return;
        {
            // The list is left without a selection; the button stays as it is.
            const QSignalBlocker blocker(ui->HtListBoxTags);
            delete ui->HtListBoxTags->takeItem(row);
            ui->HtListBoxTags->clearSelection();
            ui->HtListBoxTags->setCurrentRow(-1);
        }
        // The same index is removed from FTags so it stays in step with the list's rows.
        if (row < FTags.size())
            FTags.removeAt(row);
    });
}

void TAddTestingGuidelineForm::HtListBoxTagsClick()
{
    // The remove button is enabled exactly while a tag is selected.
    platform::guarded(this, [this] { ui->RzButtonRemoveColorTag->setEnabled(ui->HtListBoxTags->selectedRow() >= 0); });
}

// ---- closing -------------------------------------------------------------------

void TAddTestingGuidelineForm::done(int result)
{
    // The result is kept so FormCloseQuery can tell which button was used.
    m_modalResult = result;
    bool canClose = true;
    // failed is cleared only when FormCloseQuery returns without throwing. An exception therefore
    // keeps the window open, whatever canClose says.
    bool failed = true;
    platform::guarded(this, [&] {
        FormCloseQuery(canClose);
        failed = false;
    });
    if (!failed && canClose)
        QDialog::done(result);
}

int TAddTestingGuidelineForm::ProcessTechniques(QMultiMap<QString, QString> &ListOfTechniques)
{
    int count = 0;
    // Every add counts, so the return value is the number of links written. Zero means no
    // technique was chosen.
    auto add = [&](const QString &id, const QString &number) {
        ListOfTechniques.insert(id, number);
        ++count;
    };

    // Direct selections. A link read at opening is written as it was read;
    // a technique ticked afresh is linked once, under the number of its row,
    // and in place of the links read for it under other numbers.
    QSet<QString> chosen; // technique ids chosen directly
    QSet<QString> ticked; // of them, those ticked afresh
    QList<std::pair<QString, QString>> asRead;
    // Example: the link (A, T1) was read, and a row of A with number T2 is ticked. Only (A, T2) is
    // written. If nothing was ticked afresh, (A, T1) is written as read.
    for (const auto &[key, item] : FATTACKDictionary) {
        if (!item->Selected)
            continue;
        chosen.insert(item->ATTACKID);
        if (FReadLinks.contains({item->ATTACKID, item->ATTACKExternalID})) {
            asRead.append({item->ATTACKID, item->ATTACKExternalID});
        } else if (!ticked.contains(item->ATTACKID)) {
            ticked.insert(item->ATTACKID);
            add(item->ATTACKID, item->ATTACKExternalID);
        }
    }
    // The contains check stops two entries that read the same id and number from writing it twice.
    for (const auto &[id, number] : std::as_const(asRead))
        if (!ticked.contains(id) && !ListOfTechniques.contains(id, number))
            add(id, number);

    // The techniques of the checked groups, tools and malware that are not
    // chosen yet.
    auto addObjectTechniques = [&](CheckListBox *list, const QHash<QString, QString> &ids, store::Query &query) {
        // A technique already chosen, directly or through an earlier group or tool, is added once.
        // For example, two checked groups sharing one technique give one link.
        for (int r = 0; r < list->count(); ++r) {
            if (!list->isChecked(r))
                continue;
            query.bind(QStringLiteral("ObjID"), ids.value(list->text(r)));
            query.open();
            const int idColumn = query.fieldIndex(QStringLiteral("id"));
            const int numberColumn = query.fieldIndex(QStringLiteral("external_id"));
            for (int t = 0; t < query.rowCount(); ++t) {
                const QString &id = query.value(t, idColumn);
                if (!chosen.contains(id)) {
                    chosen.insert(id);
                    add(id, query.value(t, numberColumn));
                }
            }
            query.close();
        }
    };
    addObjectTechniques(ui->CheckListBoxIntrusionSet, FIntrusionSets, FDQueryGetIntrusionSetTechniques);
    addObjectTechniques(ui->CheckListBoxTools, FTools, FDQueryGetToolTechniques);
    return count;
}

void TAddTestingGuidelineForm::FormCloseQuery(bool &CanClose)
{
    // Cancel returns before any check. canClose stays true, so the window closes.
    if (m_modalResult == QDialog::Rejected)
        return;

    bool valid = true;
    if (IsBlank(ui->RzEditName->text())) {
        MarkInvalid(ui->RzLabelName);
        valid = false;
    }

    QString framework;
    const int chosen = ui->RzComboBoxFrameworks->currentIndex();
    // Index -1 happens only when an edited test's framework is not in the list.
    if (chosen < 0) {
        // Nothing chosen (an edited test whose framework the list lacks).
        MarkInvalid(ui->RzLabelFramework);
        valid = false;
    } else if (chosen == ui->RzComboBoxFrameworks->count() - 1) {
        framework = TrimText(ui->RzEditCustomFramework->text());
        if (framework.isEmpty()) {
            MarkInvalid(ui->RzLabelFramework);
            MarkInvalid(ui->RzLabelCustomFramework);
            valid = false;
        }
    } else {
        framework = ui->RzComboBoxFrameworks->itemText(chosen);
    }

    if (IsBlank(ui->RzMemoDescription->text())) {
        MarkInvalid(ui->RzLabelDescription);
        valid = false;
    }
    if (IsBlank(ui->RzMemoImplementation->text())) {
        MarkInvalid(ui->RzLabelImplementation);
        valid = false;
    }

    QMultiMap<QString, QString> ListOfTechniques;
    // Techniques are gathered only when the other fields are valid. An empty result marks the
    // technique label.
    if (valid && ProcessTechniques(ListOfTechniques) == 0) {
        MarkInvalid(ui->RzLabelSelectATTACKTechnique);
        valid = false;
    }

    // Any other result leaves canClose true, so the window closes without a save.
    if (m_modalResult != QDialog::Accepted)
        return; // no result of the dialog's own: nothing to check or write

    if (!valid) {
        platform::Prompts::showMessage(this, QStringLiteral("Complete the \"highlighted\" required field(s)"));
        CanClose = false;
        return;
    }

    // A refusal is shown once the store is unlocked again; the window keeps
    // everything entered.
    switch (Save(ListOfTechniques, framework)) {
    case SaveResult::Saved:
        CanClose = true;
        return;
    case SaveResult::PlanGone:
        FPlanGone = true;
        platform::Prompts::showMessage(
            this, store::GoneMessage(QStringLiteral("plan"), FTestingPlanName, QStringLiteral("nothing was saved")));
        break;
    case SaveResult::TestGone:
        FTestGone = true;
        platform::Prompts::showMessage(
            this, store::GoneMessage(QStringLiteral("test"), FTestingGuidelineName, QStringLiteral("nothing was saved")));
        break;
    }
    // Nothing is left to save into; what was entered stays to be read until
    // Cancel closes the window.
    ui->RzButtonCreate->setEnabled(false);
    CanClose = false;
}

// Stores the test row, its technique links and its tags whole or not at all:
// an edit replaces the old rows, and a failure part-way must not lose them.
// Writes nothing when the test's plan, or the edited test itself, is no
// longer stored (deleted since the window opened, by this program or
// another): an edit must not bring back a test deleted meanwhile.
TAddTestingGuidelineForm::SaveResult TAddTestingGuidelineForm::Save(const QMultiMap<QString, QString> &ListOfTechniques,
                                                                    const QString &framework)
{
    if (!FConnectionObj)
        throw std::runtime_error("The test editor has no database connection");
    // Each return and exception before the commit leaves the transaction uncommitted. Both gone
    // checks run before any write.
    store::Transaction transaction(*FConnectionObj);
    if (!store::hasRow(FDQueryGetPlan, FTestingPlanID))
        return SaveResult::PlanGone;
    if (!FIsNewMode && !store::hasRow(FDQueryGetTest, FTestingGuidelineID))
        return SaveResult::TestGone;

    QString id;
    if (FIsNewMode) {
        // A new test gets a fresh record id. An edit keeps its id: the old row is deleted and
        // inserted again under the same id.
        id = store::NewRecordId(QString::fromLatin1(store::TestIdPrefix));
    } else {
        id = FTestingGuidelineID;
        FDQueryDeleteTestingGuideline.bind(QStringLiteral("ID"), id);
        FDQueryDeleteTestingGuideline.execSQL();
    }

    // A new test is saved as neither completed nor revoked, whatever the check boxes show.
    const QString tested = FIsNewMode ? store::FlagText(false) : store::FlagText(ui->CheckBoxTestCompleted->isChecked());
    const QString revoked = FIsNewMode ? store::FlagText(false) : store::FlagText(ui->CheckBoxRevoked->isChecked());

    store::Query &insert = FDQueryInsertTestingGuideline;
    insert.bind(QStringLiteral("fk_emulation_plan_id"), FTestingPlanID);
    insert.bind(QStringLiteral("id"), id);
    insert.bind(QStringLiteral("name"), ui->RzEditName->text());
    insert.bind(QStringLiteral("description"), ui->RzMemoDescription->text());
    insert.bind(QStringLiteral("framework"), framework);
    insert.bind(QStringLiteral("implementation"), ui->RzMemoImplementation->text());
    insert.bind(QStringLiteral("result"), ui->RzMemoTestResults->text());
    insert.bind(QStringLiteral("detected_ioc"), ui->RzMemoDetectedIOC->text());
    insert.bind(QStringLiteral("lessons_learned"), ui->RzMemoLessonsLearned->text());
    insert.bind(QStringLiteral("revoked"), revoked);
    insert.bind(QStringLiteral("test_completed"), tested);
    insert.bind(QStringLiteral("order_no"), FOrderNo);
    insert.bind(QStringLiteral("marked_color"), store::ColorToHex(store::fromQColor(ui->scColorButton->color())));
    insert.execSQL();

    if (!FIsNewMode) {
        FDQueryDeleteAssociatedTechniques.bind(QStringLiteral("ID"), id);
        FDQueryDeleteAssociatedTechniques.execSQL();
    }
    // Each (id, number) pair of the multimap becomes one link row with a fresh record id.
    for (auto it = ListOfTechniques.cbegin(); it != ListOfTechniques.cend(); ++it) {
        FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("fk_testing_guideline_id"), id);
        FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("fk_attack_id"), it.key());
        FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("fk_attack_external_id"), it.value());
        FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("id"),
                                                     store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
        FDQueryInsertTestingGuidelineTechniques.execSQL();
    }

    // For an edit, the old tags are replaced with FTags, in list order.
    if (!FIsNewMode) {
        FDQueryDeleteAssociatedTags.bind(QStringLiteral("ID"), id);
        FDQueryDeleteAssociatedTags.execSQL();
    }
    for (const auto &[tag, color] : std::as_const(FTags)) {
        FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("fk_testing_guideline_id"), id);
        FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("tag"), tag);
        FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("tag_color"), color);
        FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("id"),
                                               store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
        FDQueryInsertTestingGuidelineTags.execSQL();
    }

    transaction.commit();
    // After the commit, the fields hold what was stored.
    FTestingGuidelineID = id;
    FTested = tested;
    FRevoked = revoked;
    return SaveResult::Saved;
}

void TAddTestingGuidelineForm::FormDestroy()
{
    // The lists are owned by the window's widgets. Clearing FATTACKDictionary frees the
    // TATTACKItem objects it owns.
    FListBoxes.clear(); // the lists themselves belong to the window
    FATTACKDictionary.clear();
    FTools.clear();
    FIntrusionSets.clear();
    FTags.clear();
}
