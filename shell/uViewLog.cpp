#include "shell/uViewLog.h"

#include "shell/uDataDialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>
#include <QVBoxLayout>

#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uVwPlot.h"

namespace korb {

namespace {

const char* const kWorklogKey = "\\Software\\Brevandor Tech\\Korbinet\\Worklog";
constexpr int kPageRole = Qt::UserRole + 1;

// Stored pages are shown as they are: nothing they refer to is fetched (no files, no network).
class TWorklogHtml : public HtmlViewer {
public:
    using HtmlViewer::HtmlViewer;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A table cell's text that reads as one number: digits with signs, decimal and group separators
// (blanks too), an exponent or a percent sign, and nothing else.
bool isNumberText(const QString& text) {
    const QString t = text.trimmed();
    bool digit = false;
    for (const QChar c : t) {
        if (c.isDigit()) {
            digit = true;
        } else if (!(c.isSpace() || c == '.' || c == ',' || c == '\'' || c == '+' || c == '-' ||
                     c == QChar(0x2212) || c == 'e' || c == 'E' || c == '%')) {
            return false;
        }
    }
    return digit && t.front() != 'e' && t.front() != 'E';
}

// Every cell of the document's tables (nested ones too) that holds a number is laid out on one
// line: its column is as wide as its longest number. `edit` makes all changes one edit, laid
// out once.
void keepNumbersWhole(QTextFrame* frame, QTextCursor& edit) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c) continue;  // spanned
                    edit.setPosition(cell.firstCursorPosition().position());
                    edit.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    if (!isNumberText(edit.selectedText())) continue;
                    QTextBlockFormat whole;
                    whole.setNonBreakableLines(true);
                    edit.mergeBlockFormat(whole);
                }
            }
        }
        keepNumbersWhole(child, edit);
    }
}

void keepNumbersWhole(QTextDocument& doc) {
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    keepNumbersWhole(doc.rootFrame(), edit);
    edit.endEditBlock();
}

}  // namespace

TfrmWorklogViewer::TfrmWorklogViewer(std::vector<TWorklog>& pages, QWidget* parent)
    : QDialog(parent), pages_(pages) {
    setObjectName("frmWorklogViewer");
    setWindowTitle("View Worklog");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    toolbar_ = new QToolBar("Worklog Menu", this);
    toolbar_->setObjectName("tbWorklogMenu");
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    makeAction("actClose", "&Close", "Close", &QDialog::accept);
    makeAction("actSaveHtml", "Save HTML", "Save the HTML to a file", &TfrmWorklogViewer::actSaveHtmlExecute);
    makeAction("actSaveAll", "Save All", "Save all html pages in a single file", &TfrmWorklogViewer::actSaveAllExecute);
    makeAction("actPrint", "&Print", "Print", &TfrmWorklogViewer::actPrintExecute);
    makeAction("actCopy", "Copy", "Copy", &TfrmWorklogViewer::actCopyExecute);
    makeAction("actDeletePage", "Delete Page", "Delete Page", &TfrmWorklogViewer::actDeletePageExecute);
    makeAction("actSaveChanges", "Save Changes", "Save chart/plot changes to the worklog",
              &TfrmWorklogViewer::actSaveChangesExecute);
    auto* up = makeAction("actMoveUp", "Move Up", "Move Up", nullptr);
    connect(up, &QAction::triggered, this, guardedSlot([this] { MoveItem(-1); }));
    auto* down = makeAction("actMoveDown", "Move Down", "Move Down", nullptr);
    connect(down, &QAction::triggered, this, guardedSlot([this] { MoveItem(+1); }));

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName("splitPages");
    lvPages_ = new QListWidget(split_);
    lvPages_->setObjectName("lvPages");
    lvPages_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::DoubleClicked);
    tabs_ = new QTabWidget(split_);
    tabs_->setObjectName("pgctrlWorklog");
    tsBlank_ = new QWidget;
    tsBlank_->setObjectName("tsBlank");
    tsReport_ = new QWidget;
    tsReport_->setObjectName("tsReport");
    tsChart_ = new QWidget;
    tsChart_->setObjectName("tsChart");
    tsPlot_ = new QWidget;
    tsPlot_->setObjectName("tsPlot");
    tabs_->addTab(tsBlank_, "");
    tabs_->addTab(tsReport_, "Report");
    tabs_->addTab(tsChart_, "Chart");
    tabs_->addTab(tsPlot_, "Plot");

    html_ = new TWorklogHtml(tsReport_);
    html_->setObjectName("htmlWorklog");
    (new QVBoxLayout(tsReport_))->addWidget(html_);
    cbWorklog_ = new TChartBar(tsChart_);
    cbWorklog_->setObjectName("cbWorklog");
    auto* chartLay = new QVBoxLayout(tsChart_);
    chartLay->addWidget(cbWorklog_);
    auto* plotLay = new QVBoxLayout(tsPlot_);
    if (SpinPlotView().available()) {
        spinPlot_ = SpinPlotView().Create(tsPlot_);
        spinPlot_->setObjectName("spinPlot");
        plotLay->addWidget(spinPlot_);
        spinPlot_->setContextMenuPolicy(Qt::CustomContextMenu);
        QMenu* popup = NewSpinPopupMenu(this, [this] { return spinPlot_; });
        connect(spinPlot_, &QWidget::customContextMenuRequested, this,
                guardedSlot([this, popup](const QPoint& p) { popup->exec(spinPlot_->mapToGlobal(p)); }));
    }

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar_);
    lay->addWidget(split_, 1);
    split_->setStretchFactor(1, 1);

    for (size_t k = 0; k < pages_.size(); ++k) {
        auto* item = new QListWidgetItem(fromCp1252(pages_[k].Title), lvPages_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(kPageRole, int(k));
    }
    connect(lvPages_, &QListWidget::currentItemChanged, this,
            guardedSlot([this](QListWidgetItem* item) { selectPage(item); }));
    connect(tabs_, &QTabWidget::currentChanged, this, guardedSlot([this] { updateActions(); }));
    showTabsFor(false, false, false);

    resize(760, 520);
    ReadPlacement(*this, kWorklogKey);
    const int listWidth = RegistryKey(kWorklogKey).readInteger("ListWidth", 180);
    split_->setSizes({listWidth, std::max(100, width() - listWidth)});
    if (lvPages_->count() > 0) lvPages_->setCurrentRow(0);
    updateActions();
}

TfrmWorklogViewer::~TfrmWorklogViewer() {
    if (!shown_) return;  // never laid out: its sizes say nothing about the user's choice
    WritePlacement(*this, kWorklogKey);
    RegistryKey(kWorklogKey).writeInteger("ListWidth", split_->sizes().value(0));
}

QAction* TfrmWorklogViewer::makeAction(const char* name, const QString& caption, const QString& hint,
                                      void (TfrmWorklogViewer::*run)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (run) connect(a, &QAction::triggered, this, guardedSlot(this, run));
    // The button shows the caption with its letter ("&Close": Alt+C) and is a stop of the Tab
    // order, as a dialog's buttons are; a toolbar's buttons are neither by default.
    a->setIconText(caption);
    toolbar_->addAction(a);
    if (QWidget* button = toolbar_->widgetForAction(a)) button->setFocusPolicy(Qt::StrongFocus);
    return a;
}

QAction* TfrmWorklogViewer::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

void TfrmWorklogViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    shown_ = true;
    if (lvPages_->count() > 0) lvPages_->setFocus();
}

std::vector<TWorklogItem> TfrmWorklogViewer::Items() const {
    std::vector<TWorklogItem> out;
    for (int i = 0; i < lvPages_->count(); ++i) {
        const QListWidgetItem* item = lvPages_->item(i);
        out.push_back({item->data(kPageRole).toInt(), toCp1252(item->text())});
    }
    return out;
}

int TfrmWorklogViewer::currentTab() const {
    const QWidget* w = tabs_->currentWidget();
    return w == tsReport_ ? 1 : w == tsChart_ ? 2 : w == tsPlot_ ? 3 : 0;
}

void TfrmWorklogViewer::showTabsFor(bool report, bool chart, bool plot) {
    const bool any = report || chart || plot;
    tabs_->setTabVisible(0, !any);
    tabs_->setTabVisible(1, report);
    tabs_->setTabVisible(2, chart);
    tabs_->setTabVisible(3, plot);
    if (!any) {
        tabs_->setCurrentIndex(0);
    } else if (currentTab() == 0 || !tabs_->isTabVisible(tabs_->currentIndex())) {
        tabs_->setCurrentIndex(report ? 1 : chart ? 2 : 3);
    }
    updateActions();
}

void TfrmWorklogViewer::selectPage(QListWidgetItem* item) {
    delete chart_;  // the chart made for the previous page
    chart_ = nullptr;
    hasPlot_ = false;
    if (!item) {
        html_->clearLines();
        showTabsFor(false, false, false);
        return;
    }
    const TWorklog& page = pages_[size_t(item->data(kPageRole).toInt())];
    html_->setLines(page.HtmlLines);
    // The stored report stays as built; only its layout here keeps numbers whole (a table then
    // wider than the view scrolls sideways).
    keepNumbersWhole(*html_->document());
    if (page.ChartStream) {
        chart_ = new kchart::ChartWidget(tsChart_);
        chart_->setObjectName("chartWorklog");
        try {
            kchart::readChartStream(*page.ChartStream, chart_->chart());
        } catch (const EReadError&) {
            // an unreadable chart is shown empty; the page keeps its bytes
        }
        tsChart_->layout()->addWidget(chart_);
        cbWorklog_->setPanel(chart_);
    }
    if (page.PlotStream) {
        hasPlot_ = true;
        if (spinPlot_ && SpinPlotView().Load) {
            try {
                SpinPlotView().Load(spinPlot_, *page.PlotStream);
            } catch (const std::exception&) {
            }
        }
    }
    showTabsFor(!html_->isEmpty(), chart_ != nullptr, hasPlot_);
}

void TfrmWorklogViewer::updateActions() {
    const bool selected = lvPages_->currentItem() != nullptr;
    const int tab = currentTab();
    auto set = [this](const char* name, bool on) {
        if (QAction* a = Action(name)) a->setEnabled(on);
    };
    set("actDeletePage", selected);
    set("actSaveAll", lvPages_->count() > 0);
    set("actSaveChanges", selected && (tab == 2 || tab == 3));
    set("actSaveHtml", tab == 1 && !html_->isEmpty());
    set("actCopy", (tab == 1 && !html_->isEmpty()) || (tab == 2 && chart_) || tab == 3);
    set("actMoveUp", selected);
    set("actMoveDown", selected);
    set("actPrint", selected);
}

void TfrmWorklogViewer::actPrintExecute() {
    const int tab = currentTab();
    if (tab == 3) {
        PrintSpinGraph(spinPlot_, this);
    } else if (tab == 2) {
        if (chart_) kchart::previewChart(chart_->chart(), this, "Chart Print Preview", chart_->size());
    } else if (!html_->isEmpty()) {
        QPrinter& printer = appPrinter();
        const PrintDialogResult r = prompter().printDialog(printer, {1, 9999});
        if (!r.accepted) return;
        HtmlPageSet pages(*html_, printer);
        pages.print(printer, r.allPages ? 1 : r.fromPage, r.allPages ? 9999 : r.toPage, r.copies);
    }
}

void TfrmWorklogViewer::actDeletePageExecute() {
    QListWidgetItem* item = lvPages_->currentItem();
    if (!item) return;
    {
        const QSignalBlocker quiet(lvPages_);  // the page is gone: nothing to select or show
        delete item;
        lvPages_->setCurrentItem(nullptr);
    }
    delete chart_;
    chart_ = nullptr;
    hasPlot_ = false;
    html_->clearLines();
    showTabsFor(false, false, false);
}

void TfrmWorklogViewer::actSaveAllExecute() {
    if (lvPages_->count() == 0) return;
    FileDialogRequest req;
    req.title = "Save As";
    req.filter = "HTML files (*.htm, *.html)|*.htm;*.html";
    req.defaultExt = "htm";
    const FileDialogResult res = prompter().saveFile(req);
    if (!res.accepted) return;
    BusyGuard busy;
    std::vector<int> order;
    for (const TWorklogItem& item : Items()) order.push_back(item.Page);
    const std::vector<uint8_t> bytes = WorklogSaveAllBytes(pages_, order);
    guarded([&] { writeFileAtomically(res.fileName.toStdString(), bytes); },
            [&busy](const std::exception&) {
                busy.release();
                return QStringLiteral("Unable to save file.");
            });
}

void TfrmWorklogViewer::actSaveChangesExecute() {
    QListWidgetItem* item = lvPages_->currentItem();
    if (!item) return;
    TWorklog& page = pages_[size_t(item->data(kPageRole).toInt())];
    const int tab = currentTab();
    if (tab == 2 && chart_) {
        const QByteArray bytes = kchart::writeChartStream(chart_->chart());
        page.ChartStream = TWorklog::Bytes(bytes.begin(), bytes.end());
        streamsChanged_ = true;
    } else if (tab == 3 && spinPlot_ && SpinPlotView().Save) {
        page.PlotStream = SpinPlotView().Save(spinPlot_);
        streamsChanged_ = true;
    }
}

void TfrmWorklogViewer::MoveItem(int delta) {
    const int row = lvPages_->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= lvPages_->count()) return;
    const QSignalBlocker quiet(lvPages_);  // the same page stays shown
    QListWidgetItem* item = lvPages_->takeItem(row);
    lvPages_->insertItem(to, item);
    lvPages_->setCurrentItem(item);
    lvPages_->setFocus();
}

void TfrmWorklogViewer::actSaveHtmlExecute() {
    if (!html_->isEmpty()) SaveHtmlSource(*html_, "Save As");
}

void TfrmWorklogViewer::actCopyExecute() {
    switch (currentTab()) {
    case 1:
        html_->copySelectionOrAll();
        break;
    case 2:
        if (chart_) kchart::copyChartToClipboard(chart_->chart(), chart_->size());
        break;
    case 3:
        if (spinPlot_ && SpinPlotView().CopyBitmap) SpinPlotView().CopyBitmap(spinPlot_);
        break;
    default:
        break;
    }
}

void ViewWorklog(TfrmKorbForm& window, QWidget* parent) {
    bool changed = false;
    {
        TfrmWorklogViewer viewer(window.Worklog(), parent);
        prompter().execDialog(viewer);
        changed = ApplyWorklogEdits(window.Worklog(), viewer.Items()) || viewer.StreamsChanged();
    }  // the placement is written back as the viewer goes
    // Renames, deletions, the new order and saved charts are the user's work: closing the
    // window must ask before it is lost.
    if (changed) window.SetModified(true);
}

}  // namespace korb

namespace korb {

void InstallWorklogCommand() {
    TfrmMain::SetCommandHook("actViewWorklog", [](TfrmMain& main) {
        if (TfrmKorbForm* w = main.ActiveDataWindow()) ViewWorklog(*w, &main);
    });
}

}  // namespace korb
