// TKorbinetChildForm: the base of every analysis screen a data window hosts. It fixes the contract
// between a screen and its data window: the virtual operations the data window and the main window
// call on the current screen, the reports a screen sends back (data modified, progress, status
// text, extended message: direct synchronous calls on the data window), and the services every
// screen uses (data matrices, distinct values, worklog pages, point-hint links), which run in the
// owner, always a TfrmKorbForm.
//
// A screen is created by class name (uScreenRegistry.h) with its data window as owner, parented to
// the window's client panel; it lives until the window closes.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "core/uMatrix.h"
#include "platform/ui/BusyGuard.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uOptions.h"

class QTableView;
class QTextBrowser;

namespace korb::kchart {
class Chart;
class ChartWidget;
}  // namespace korb::kchart

namespace korb {

class TfrmKorbForm;

class TKorbinetChildForm : public QWidget {
    Q_OBJECT

public:
    // The screen's parent is the owner's client panel (none without an owner, for tests).
    explicit TKorbinetChildForm(TfrmKorbForm* owner);
    ~TKorbinetChildForm() override;

    // Set by the data window when the data changed; DataSetChanged rebuilds the screen's lists
    // when it is set and then clears it.
    bool NeedsRefresh = true;
    // The owner's data set and per-file options; the owner keeps ownership of both.
    TStatDataSet* DataSet = nullptr;
    TAppOptions* Options = nullptr;

    TfrmKorbForm* Owner() const { return owner_; }

    // ---- virtual operations: the data window and the main window call these
    // Structural: the owner's RefreshAfterStructureChange; otherwise the owner's DataModified.
    virtual void DataChanged(bool structural);
    virtual void ShowStatus(const QString& text);          // the main window's status text
    virtual void ShowExtendedMessage(const QString& text);  // right end of the caption strip
    virtual bool CanPrint() { return false; }
    virtual void Print() {}
    virtual bool CanAddToWorklog() { return false; }
    virtual void AddToWorklog() {}
    virtual bool CanRemoveAll() { return false; }
    virtual void RemoveAll() {}
    virtual bool CanPrintPreview() { return false; }
    virtual void PrintPreview() {}
    // Sends the fraction times 100, rounded half to even, to the owner: 0 hides the progress bar,
    // above 100 means work of unknown length.
    virtual void SetProgress(double fraction);
    virtual void SetDataSet(TStatDataSet* dataSet) { DataSet = dataSet; }
    // Called each time the screen is selected, after data changes while it is visible, after
    // sorting and after the settings changed. Every screen provides it.
    virtual void DataSetChanged() = 0;
    // The screen's own close query; the data window asks screens 0 to 7 before it closes.
    virtual bool CloseQuery() { return true; }
    // Draws the named variables by observation. The charts-and-graphs screen overrides it (its
    // observation-chart builder); "BYOBS:" links reach it through HtmlLinkClick.
    virtual void DrawByObservation(const std::vector<std::string>& names) { (void)names; }

    // ---- services, run in the owner
    int32_t RecordCount() const;
    // Arguments as uFormMan_Builders.h; the missing-data rule is the owner's option, and
    // BuildDataMatrix pumps events every 500 kept records.
    void BuildDataMatrix(std::vector<std::string>& variables, TZelMatrix& data,
                         TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes, bool keepMissing,
                         const std::stop_token& stop = {});
    void BuildDataMatrixEx(std::vector<std::string>& variables, TZelMatrix& data,
                           TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                           const std::string& groupField, std::vector<std::string>* groupLabels,
                           TZelMatrix* groupIndex, bool keepMissing, const std::stop_token& stop = {});
    void GetDistinctValues(const std::string& fieldName, std::vector<std::string>& values);
    // A worklog page from the title, the report lines (none: nullptr), the chart with its data
    // (streamed; none: nullptr) and the spin plot's stream bytes (none: nullopt).
    void AddWorklogEntry(const std::string& title, const std::vector<std::string>* htmlLines,
                         const kchart::Chart* chart,
                         const std::optional<std::vector<uint8_t>>& spinGraph);
    // Links clicked in point-information windows: "BYOBS:" and field names selects the
    // charts-and-graphs screen and draws them by observation; any other command is ignored.
    void HtmlLinkClick(const QString& link);

    // ---- printing and previews (built with the main window, in uFormMan_Print.cpp)
    void ChartDblClick(kchart::ChartWidget* sender);
    void CustomizeChart(kchart::Chart& chart, int startPage);
    void PreviewChart(kchart::Chart& chart);
    void PrintHtml(QTextBrowser* viewer);
    void PreviewHtml(QTextBrowser* viewer);
    void PreviewGrid(QTableView* grid);

private:
    TfrmKorbForm* owner_;
};

// One piece of long work on a screen's data set: the hourglass on, the data set's controls
// disabled, and on every way out (an exception included) the cursor back on its record, the
// controls enabled and the progress bar cleared.
class TScreenWorkGuard {
public:
    explicit TScreenWorkGuard(TKorbinetChildForm& screen) : screen_(screen), ds_(screen.DataSet) {
        if (ds_ && ds_->Active()) {
            mark_ = ds_->GetBookmark();
            ds_->DisableControls();
        } else {
            ds_ = nullptr;
        }
    }
    // Puts the cursor and the controls back, clears the progress, and tells the data window
    // that the screen's state may have changed: the main window's Print, Print Preview and
    // Copy to Worklog follow what the work drew (or emptied) at once, not at the next click.
    ~TScreenWorkGuard();
    TScreenWorkGuard(const TScreenWorkGuard&) = delete;
    TScreenWorkGuard& operator=(const TScreenWorkGuard&) = delete;

private:
    TKorbinetChildForm& screen_;
    TStatDataSet* ds_;
    TBookmark mark_{};
    BusyGuard busy_;
};

}  // namespace korb
