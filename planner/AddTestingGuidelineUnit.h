#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>

class CheckListBox;
class QListWidget;

namespace Ui {
class TAddTestingGuidelineForm;
}

// One technique the test editor offers.
class TATTACKItem
{
public:
    QString ATTACKID;          // knowledge-base id ("attack-pattern--...")
    QString ATTACKName;
    QString ATTACKExternalID;  // technique number, e.g. T1003
    QString ATTACKExternalURL; // its ATT&CK page
    bool Selected = false;     // chosen for the test
};

// The eleven tactics the editor offers a technique list for, in tab order.
extern const QStringList KillChainPhaseNames;

// The test editor: adds a test to a plan or edits one.
//
// Protocol: set FConnectionObj, call Setup once (for the coverage view also
// InitializeMissingATTACKList), run it modally, delete it. The result is
// QDialog::Accepted only after the whole test has been stored; Rejected
// (Cancel or the close box) writes nothing. A read-only opener hides
// ui->PanelActionButtons and appends " <READ ONLY>" to the caption after Setup.
class TAddTestingGuidelineForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAddTestingGuidelineForm(QWidget *parent = nullptr);
    ~TAddTestingGuidelineForm() override;

    // The caller's connection; borrowed.
    store::Connection *FConnectionObj = nullptr;

    // Results: the test's row (edit mode) or its plan's row was found gone,
    // by Setup or by a save, which then wrote nothing, said so and kept the
    // window open. Another window or process deleted it meanwhile.
    bool FTestGone = false;
    bool FPlanGone = false;

    // Prepares the window for one use. Throws the database failure or a colour
    // conversion error; the window must then not be shown. In edit mode, when
    // the test's row is gone, it sets FTestGone and fills nothing: the opener
    // says so and does not show the window. A stored link that
    // no tactic list offers (a technique of another tactic, one whose number
    // has changed, one the knowledge base no longer holds, another object than
    // the one a tactic list offers under the same text) is kept chosen, in a
    // list of its own after the tactic lists.
    void Setup(bool IsNewMode, const QString &TestingGuidelineID, const QString &TestingGuidelineName,
               const QString &TestingPlanID, const QString &TestingPlanName, int TotalTestsCount);

    // Pre-selects the techniques whose display texts are the checked rows of
    // MissingItems (a CheckListBox or any list of checkable items); one that
    // no tactic list offers is kept chosen like a stored link. Throws for a
    // text that names no technique of the knowledge base.
    void InitializeMissingATTACKList(const QListWidget *MissingItems);

    // Adds to ListOfTechniques (technique id -> technique number, one entry
    // per link to write) every chosen technique: direct selections, then
    // those of the checked groups, then those of the checked tools and
    // malware. A link read at opening that is still chosen is written as it
    // was read, even when the same technique is linked under another number
    // too; any other technique is linked once, and a technique ticked afresh
    // takes the place of the links read for it under other numbers. Returns
    // the number added.
    int ProcessTechniques(QMultiMap<QString, QString> &ListOfTechniques);

    // The window's controls, as its form description names them.
    std::unique_ptr<Ui::TAddTestingGuidelineForm> ui;

protected:
    void done(int result) override;

private:
    void SetupTechniques();
    void UpdateTechniques();
    void SetupTools();
    void SetupIntrusionSets();
    void SetupFrameworks(const QString &SelectedFramework);
    void LoadATTACKList();
    void RecountTabCaptions();
    bool SelectByDisplayText(const QString &key);
    void KeepTechnique(const QString &text, std::unique_ptr<TATTACKItem> item);
    std::unique_ptr<TATTACKItem> FindTechnique(const QString &text);
    CheckListBox *MakeTechniqueList(const QString &caption, const QString &name, int tag);
    void AttachTechniqueListHandlers(CheckListBox *list);
    CheckListBox *OtherTechniquesList();
    CheckListBox *TacticList(int index) const;

    void FormCloseQuery(bool &CanClose);
    void FormDestroy();
    enum class SaveResult { Saved, PlanGone, TestGone };
    SaveResult Save(const QMultiMap<QString, QString> &ListOfTechniques, const QString &framework);

    // Handlers.
    void CheckBoxWindowsClick();
    void CheckBoxMacOSClick();
    void CheckBoxLinuxClick();
    void RzComboBoxApproachChange();
    void RzComboBoxFrameworksChange();
    void RzButtonAClick();
    void CheckListBoxIntrusionSetDblClick();
    void CheckListBoxToolsDblClick();
    void CheckListBoxIntrusionSetClickCheck();
    void CheckListBoxToolsClickCheck();
    void TechniqueListClick(CheckListBox *Sender, int row);
    void TechniqueListDblClick(CheckListBox *Sender);
    void TechniqueListClickCheck(CheckListBox *Sender, int row);
    void PanelBottomAlignPosition(QWidget *Control, int &NewLeft, int &NewTop, int &NewWidth, int &NewHeight,
                                  const QRect &AlignRect);
    void RzButtonAddColorTagClick();
    void RzButtonRemoveColorTagClick();
    void HtListBoxTagsClick();

    void OpenObjectPage(CheckListBox *list, const QHash<QString, QString> &ids);

    bool FWindows = true;
    bool FMacOS = true;
    bool FLinux = true;
    QString FTestingGuidelineID;
    QString FTestingGuidelineName;
    QString FTestingPlanID;
    QString FTestingPlanName;
    QHash<QString, CheckListBox *> FListBoxes;
    CheckListBox *FOtherTechniques = nullptr; // the chosen techniques no tactic list offers; made when needed
    std::map<QString, std::unique_ptr<TATTACKItem>> FATTACKDictionary;
    QSet<std::pair<QString, QString>> FReadLinks; // (technique id, number) of each link read at opening
    QHash<QString, QString> FTools;
    QHash<QString, QString> FIntrusionSets;
    QList<std::pair<QString, QString>> FTags; // (tag text, colour text), row for row with HtListBoxTags
    bool FIsNewMode = true;
    QString FRevoked;
    QString FTested;
    QString FOrderNo;
    QString FURL;

    int m_modalResult = 0; // the result a close attempt asks for
    bool m_toolsHandlerAttached = false;
    bool m_intrusionSetsHandlerAttached = false;
    bool m_frameworksHandlerAttached = false;

    store::Query FDQueryGetPhaseTechniques;
    store::Query FDQueryGetToolTechniques;
    store::Query FDQueryGetIntrusionSetTechniques;
    store::Query FDQueryGetToolsMalware;
    store::Query FDQueryGetIntrusionSets;
    store::Query FDQueryGetListOfFrameworks;
    store::Query FDQueryGetATTACKList;
    store::Query FDQueryInsertTestingGuideline;
    store::Query FDQueryInsertTestingGuidelineTechniques;
    store::Query FDQueryInsertTestingGuidelineTags;
    store::Query FDQueryDeleteTestingGuideline;
    store::Query FDQueryDeleteAssociatedTechniques;
    store::Query FDQueryDeleteAssociatedTags;
    store::Query FDQueryGetPlan;
    store::Query FDQueryGetTest;
    store::Query FDQueryGetTags;
    store::Query FDQueryGetTechniqueURL;
    store::Query FDQueryCheckAtomic;
    store::Query FDQueryGetTechniqueByNumber;
};
