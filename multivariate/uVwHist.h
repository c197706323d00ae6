// TfrmViewHist ("History Parameter File Contents"): the contents of a loaded baseline in three
// grids (means and extremes, covariance, correlation). The Mean column can be edited: OK writes
// the edited means into the baseline, "Save File" saves a copy with them to a new baseline file
// and leaves the shown baseline alone, "Worklog" adds the three tables as a page of the owner.
//
// Callers (the phase 2 and principal-components screens) use ViewBaseline; the class is public
// for the tests.
#pragma once

#include <QDialog>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "multivariate/uMvSPC.h"
#include "platform/rtl/FormatSettings.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace korb {

class StringGrid;
class TKorbinetChildForm;

class TfrmViewHist : public QDialog {
    Q_OBJECT

public:
    // `owner` receives the worklog page (none: the Worklog button does nothing); `baseline` is
    // not owned and must hold statistics (Means, Minima, Maxima, Covariance).
    TfrmViewHist(TKorbinetChildForm* owner, TMvBaseline* baseline);

    TMvBaseline* Baseline = nullptr;
    bool Modified = false;

    // The Mean cell of variable `row` (0-based) becomes `text` when it converts to a number; the
    // grid refuses it otherwise (answer false). An accepted change marks the dialog modified.
    bool EditMean(int row, const QString& text);
    // The Mean column as numbers; none when a cell does not convert.
    std::optional<std::vector<double>> MeanValues() const;

    void btnFileSaveClick();
    void bbtnWorklogClick();
    // The report of the Worklog button: header, the three tables, footer.
    std::vector<std::string> WorklogLines() const;

    void done(int result) override;

    // form
    QTabWidget* pctrlData = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsVarCov = nullptr;
    QWidget* tsCorrelation = nullptr;
    StringGrid* sgrdStats = nullptr;
    StringGrid* sgrdVarCovar = nullptr;
    StringGrid* sgrdCorrelation = nullptr;
    QLabel* lblObservations = nullptr;  // status panel 0
    QLabel* lblAlpha = nullptr;         // status panel 1
    QPushButton* bbtnWorklog = nullptr;
    QPushButton* btnFileSave = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void fillGrids();

    TKorbinetChildForm* owner_ = nullptr;
    FormatSettings fs_;
};

// Shows the viewer modally (through the prompter, so tests can drive it); true when it
// closed with OK, after which the baseline holds the edited means.
bool ViewBaseline(TKorbinetChildForm* owner, TMvBaseline& baseline);

// The error box's text when a baseline file cannot be saved.
QString BaselineSaveErrorText(const std::exception& e);

}  // namespace korb
