// Data windows in the main window: the active one, the window list, data preview and MDI layouts.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "charts/uPointHint.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Parts.h"

namespace korb {

namespace mainfrm {

PaintSuspender::PaintSuspender(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
PaintSuspender::~PaintSuspender() { w_->setUpdatesEnabled(true); }

}  // namespace mainfrm

TfrmKorbForm* TfrmMain::ActiveDataWindow() const {
    QMdiSubWindow* s = mdiArea_->activeSubWindow();
    if (!s) s = mdiArea_->currentSubWindow();
    return s ? qobject_cast<TfrmKorbForm*>(s->widget()) : nullptr;
}

QList<TfrmKorbForm*> TfrmMain::DataWindows() const {
    QList<TfrmKorbForm*> out;
    for (QMdiSubWindow* s : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (auto* w = qobject_cast<TfrmKorbForm*>(s->widget())) out << w;
    return out;
}

void TfrmMain::followActiveWindow() {
    TfrmKorbForm* w = ActiveDataWindow();
    updateActions();
    SetStatusText(w ? w->StatusText() : QString());
    highlightScreen(w ? w->CurrentScreenIndex() : -1);
}

void TfrmMain::windowActivated(QMdiSubWindow* now) {
    // Another data window made active, however (a click on it, the window list, Ctrl+Tab):
    // what was typed in the one left goes into its data first. A refused value is said once and
    // the window left comes back, its editor open with the text; a window just opened is let
    // through (New and Open leave the data alone).
    shownWindows_.removeIf([](const QPointer<QMdiSubWindow>& s) { return !s; });
    if (now && lastActive_ && now != lastActive_ && shownWindows_.contains(now)) {
        auto* left = qobject_cast<TfrmKorbForm*>(lastActive_->widget());
        if (left && !left->CommitEdits()) {
            mdiArea_->setActiveSubWindow(lastActive_);
            return;
        }
    }
    if (now) {
        lastActive_ = now;
        if (!shownWindows_.contains(now)) shownWindows_ << now;
    }
    followActiveWindow();
}

void TfrmMain::ScreenChanged(TfrmKorbForm* window) {
    if (window == ActiveDataWindow()) followActiveWindow();
}

void TfrmMain::dataPreviewToggled(bool on) {
    if (TfrmKorbForm* w = ActiveDataWindow()) {
        mainfrm::PaintSuspender quiet(w);
        w->SetDataPreview(on);
    }
}

// ---- the window list ----------------------------------------------------------------------

void TfrmMain::AddWindowListEntry(TfrmKorbForm* window, const QString& caption) {
    windowList_.emplace_back(window, caption);
}

void TfrmMain::RenameWindowListEntry(TfrmKorbForm* window, const QString& caption) {
    for (auto& e : windowList_)
        if (e.first == window) e.second = caption;
}

void TfrmMain::RemoveWindowListEntry(TfrmKorbForm* window) {
    std::erase_if(windowList_, [window](const auto& e) { return e.first == window || !e.first; });
}

QStringList TfrmMain::WindowListEntries() {
    std::erase_if(windowList_, [](const auto& e) { return !e.first; });
    QStringList out;
    for (auto& e : windowList_) {
        QWidget* captionHolder = e.first->SubWindow() ? static_cast<QWidget*>(e.first->SubWindow())
                                                       : static_cast<QWidget*>(e.first.data());
        if (!captionHolder->windowTitle().isEmpty()) e.second = captionHolder->windowTitle();
        out << e.second;
    }
    return out;
}

void TfrmMain::WindowListClick(int index) {
    WindowListEntries();
    if (index < 0 || index >= int(windowList_.size())) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmPointHint*>(w)) w->hide();
    TfrmKorbForm* w = windowList_[size_t(index)].first;
    if (QMdiSubWindow* s = w->SubWindow()) {
        if (s->isMinimized()) s->showNormal();
        mdiArea_->setActiveSubWindow(s);
        s->raise();
    }
}

// ---- MDI layouts --------------------------------------------------------------------------

namespace {
QList<QMdiSubWindow*> tileable(QMdiArea* area) {
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized()) out << s;
    return out;
}
}  // namespace

void TfrmMain::TileHorizontally() {
    const QList<QMdiSubWindow*> subs = tileable(mdiArea_);
    if (subs.isEmpty()) return;
    const QRect area = mdiArea_->viewport()->rect();
    const int h = area.height() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void TfrmMain::TileVertically() {
    const QList<QMdiSubWindow*> subs = tileable(mdiArea_);
    if (subs.isEmpty()) return;
    const QRect area = mdiArea_->viewport()->rect();
    const int w = area.width() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(i * w, 0, w, area.height());
    }
}

void TfrmMain::Cascade() {
    QList<QMdiSubWindow*> subs = tileable(mdiArea_);
    if (subs.isEmpty()) return;
    // The active window stays active, at the end of the cascade, on top of the others.
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (active && subs.removeOne(active)) subs << active;
    else active = nullptr;
    const QRect area = mdiArea_->viewport()->rect();
    const int step = CascadeStep(subs.first());
    const int n = int(subs.size());
    // Each window as large as the cascade leaves room for, but not smaller than half the area
    // (or the window's own minimum): a longer cascade starts again at the top.
    const QSize least = (area.size() / 2).expandedTo(subs.first()->minimumSizeHint()).boundedTo(area.size());
    const QSize size = (area.size() - QSize(step, step) * (n - 1)).expandedTo(least);
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(CascadeSlot(area, size, i, step));
        subs[i]->raise();
    }
    if (active) mdiArea_->setActiveSubWindow(active);
}

void TfrmMain::ArrangeIcons() {
    const QRect area = mdiArea_->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* s : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized()) continue;
        const QSize size = s->size();
        s->move(x, area.height() - size.height());
        x += size.width();
    }
}

}  // namespace korb
