// Edit commands on the focused control (Cut, Copy, Paste, Save HTML) and whether each can run.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <set>

#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/StringGrid.h"
#include "shell/uActions.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Parts.h"

namespace korb {

namespace {

// The selected records of a data grid as tab-separated rows.
QString gridRecordsText(TDataGrid* grid) {
    // A std::set drops the duplicate rows of cells selected side by side and yields them in
    // ascending order: cells selected in rows 4, 2 and 4 give rows 2 then 4.
    std::set<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes()) rows.insert(i.row());
    // With nothing selected, only the current row is copied; with no valid current index either,
    // the result is an empty string.
    if (rows.empty() && grid->currentIndex().isValid()) rows.insert(grid->currentIndex().row());
    QStringList lines;
    QAbstractItemModel* m = grid->model();
    for (int r : rows) {
        QStringList cells;
        // Every column of a chosen row is written, not only its selected cells.
        for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
        lines << cells.join('\t');
    }
    // Rows are joined with CR LF, and no line break follows the last one.
    return lines.join("\r\n");
}

}  // namespace

namespace mainfrm {

bool clipboardHasText() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    // False when the clipboard offers no MIME data, no text, or only empty text.
    return m && m->hasText() && !m->text().isEmpty();
}

bool isEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

bool editHasSelection(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->hasSelectedText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->textCursor().hasSelection();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->textCursor().hasSelection();
    return false;
}

bool editIsReadOnly(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->isReadOnly();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->isReadOnly();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->isReadOnly();
    // Any other widget, null included, counts as read-only, so it is never treated as writable.
    return true;
}

void cutFocused() {
    // Nothing happens when no widget has focus or the focused one is of none of these three kinds.
    QWidget* f = QApplication::focusWidget();
    if (auto* l = qobject_cast<QLineEdit*>(f)) l->cut();
    else if (auto* t = qobject_cast<QTextEdit*>(f)) t->cut();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->cut();
}

void pasteFocused() {
    QWidget* f = QApplication::focusWidget();
    if (auto* l = qobject_cast<QLineEdit*>(f)) l->paste();
    else if (auto* t = qobject_cast<QTextEdit*>(f)) t->paste();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->paste();
}

}  // namespace mainfrm

using namespace mainfrm;

bool TfrmMain::CanCopyControl(QWidget* c) const {
    if (!c) return false;
    // Viewers, string grids and charts are offered Copy whatever is selected in them.
    if (qobject_cast<HtmlViewer*>(c) || qobject_cast<StringGrid*>(c) || qobject_cast<kchart::ChartWidget*>(c))
        return true;
    // A cell's editor copies its own selection, as Cut and Paste act in it.
    if (isEditControl(c)) return editHasSelection(c);
    // Any widget for which DataGridOf finds a grid can copy, as gridRecordsText falls back to the
    // current row.
    if (DataGridOf(c)) return true;
    return isEditControl(c) && editHasSelection(c);
}

void TfrmMain::editCopy() {
    // The first match wins. A QLineEdit therefore copies its own selection even when DataGridOf
    // would find a grid for it, while text edits are reached only when no grid is found.
    QWidget* c = QApplication::focusWidget();
    if (!c) return;
    if (auto* l = qobject_cast<QLineEdit*>(c)) l->copy();
    else if (auto* v = qobject_cast<HtmlViewer*>(c)) v->copySelectionOrAll();
    else if (auto* g = qobject_cast<StringGrid*>(c)) g->copySelection();
    else if (auto* ch = qobject_cast<kchart::ChartWidget*>(c)) kchart::copyChartToClipboard(ch->chart(), ch->size(), false);
    else if (TDataGrid* dg = DataGridOf(c)) QApplication::clipboard()->setText(gridRecordsText(dg));
    else if (auto* t = qobject_cast<QTextEdit*>(c)) t->copy();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) p->copy();
}

void TfrmMain::saveHtml() {
    // Only a focused HtmlViewer is saved; for any other widget the command does nothing.
    if (auto* v = qobject_cast<HtmlViewer*>(QApplication::focusWidget())) SaveHtmlSource(*v, "Save HTML");
}

}  // namespace korb
