// TfrmWorklogViewer ("View Worklog"): the worklog's pages of one data window, read, printed,
// copied, saved as HTML, renamed in place, reordered and deleted; a page's chart or plot can be
// edited and saved back. The page list hands its edits back to the window when the viewer closes
// (ViewWorklog).
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "shell/uViewLog_Model.h"

class QAction;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace korb {

class HtmlViewer;
class TChartBar;
class TfrmKorbForm;
namespace kchart {
class ChartWidget;
}

class TfrmWorklogViewer : public QDialog {
    Q_OBJECT
public:
    // `pages` stays the window's own until the viewer closes; "Save Changes" writes into it.
    TfrmWorklogViewer(std::vector<TWorklog>& pages, QWidget* parent = nullptr);
    ~TfrmWorklogViewer() override;

    // The items in list order, captions as edited.
    std::vector<TWorklogItem> Items() const;
    // True after "Save Changes" replaced a page's chart or plot.
    bool StreamsChanged() const { return streamsChanged_; }

    // The commands (also the toolbar "Worklog Menu").
    void actPrintExecute();
    void actDeletePageExecute();
    void actSaveAllExecute();
    void actSaveChangesExecute();
    void MoveItem(int delta);
    void actSaveHtmlExecute();
    void actCopyExecute();
    void updateActions();

    QListWidget* lvPages() const { return lvPages_; }
    QTabWidget* pgctrlWorklog() const { return tabs_; }
    HtmlViewer* htmlWorklog() const { return html_; }
    kchart::ChartWidget* chart() const { return chart_; }
    QWidget* spinPlot() const { return spinPlot_; }
    QAction* Action(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectPage(QListWidgetItem* item);
    void showTabsFor(bool report, bool chart, bool plot);
    int currentTab() const;  // 0 blank, 1 report, 2 chart, 3 plot
    QAction* makeAction(const char* name, const QString& caption, const QString& hint,
                       void (TfrmWorklogViewer::*run)());

    std::vector<TWorklog>& pages_;
    bool streamsChanged_ = false;
    QToolBar* toolbar_ = nullptr;
    QSplitter* split_ = nullptr;
    QListWidget* lvPages_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* tsBlank_ = nullptr;
    QWidget* tsReport_ = nullptr;
    QWidget* tsChart_ = nullptr;
    QWidget* tsPlot_ = nullptr;
    HtmlViewer* html_ = nullptr;
    TChartBar* cbWorklog_ = nullptr;
    kchart::ChartWidget* chart_ = nullptr;
    QWidget* spinPlot_ = nullptr;
    bool hasPlot_ = false;
    bool shown_ = false;
};

// The main window's "Worklog" command on a data window: the viewer filled from its pages, placed
// as it was last time, shown modally; then the edits go back to the window (which is marked
// modified when anything changed) and the placement is written back.
void ViewWorklog(TfrmKorbForm& window, QWidget* parent);

}  // namespace korb

namespace korb {
// Connects the main window's "Worklog" action (actViewWorklog) to ViewWorklog on the active
// data window.
void InstallWorklogCommand();
}  // namespace korb
