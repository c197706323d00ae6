// TfrmHistMap ("Map Historical File Variables"): links each variable of a baseline to one field
// of the current data set, one to one, with the links drawn as lines between the two lists. On
// OK the links become the baseline's MatchingNames ('' for a variable left unlinked).
//
// Callers (the phase 2 and principal-components screens) use MapBaselineVariables; the class
// is public for the tests.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "multivariate/uMvSPC.h"

class QListWidget;
class QPushButton;

namespace korb {

class TKorbinetChildForm;

// One historical variable's link: the position in DataNames of its data-set variable, -1 when
// it is not linked.
struct TMapItem {
    int32_t DataIndex = -1;
};

class TfrmHistMap : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 550;  // the window's help page
    // `dataNames`: the candidate fields (copied); `baseline` is not owned. Help goes to the
    // owner's main window (context 550).
    TfrmHistMap(TKorbinetChildForm* owner, const TStringList& dataNames, TMvBaseline* baseline);

    TMvBaseline* Baseline = nullptr;
    TStringList DataNames;
    std::vector<TMapItem> Items;  // one per historical variable

    // Links the selected historical variable to the selected data variable; any other
    // historical variable linked to that data variable is unlinked. Needs both selections.
    void bbtnMapVariablesClick();
    // Unlinks the selected historical variable.
    void bbtnUnmapVariablesClick();
    void btnHelpClick();
    void done(int result) override;

    // form
    QListWidget* lbHistVar = nullptr;
    QListWidget* lbDataVar = nullptr;
    QWidget* pbxLink = nullptr;
    QPushButton* bbtnMapVariables = nullptr;
    QPushButton* bbtnUnmapVariables = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

private:
    TKorbinetChildForm* owner_ = nullptr;
};

// Shows the mapping dialog modally (through the prompter, so tests can drive it); true when
// it closed with OK, after which the baseline's MatchingNames hold the links.
bool MapBaselineVariables(TKorbinetChildForm* owner, const TStringList& dataNames, TMvBaseline& baseline);

}  // namespace korb
