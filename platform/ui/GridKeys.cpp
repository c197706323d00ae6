#include "platform/ui/GridKeys.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <array>

#include "platform/ui/Guarded.h"

namespace korb {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

constexpr auto kCommonKeys = [] {
    std::array<GridKey, 8 * 4 + 3 + 4> keys{};
    size_t n = 0;
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                    Qt::Key_PageUp, Qt::Key_PageDown})
        for (Qt::KeyboardModifiers m : {kNone, kShift, kCtrl, kCtrlShift}) keys[n++] = {key, m, GridKeyUse::Cell};
    keys[n++] = {Qt::Key_Return, kNone, GridKeyUse::Window};
    keys[n++] = {Qt::Key_Enter, kNone, GridKeyUse::Window};
    keys[n++] = {Qt::Key_Escape, kNone, GridKeyUse::Window};
    keys[n++] = {Qt::Key_Tab, kNone, GridKeyUse::LeaveNext};
    keys[n++] = {Qt::Key_Backtab, kShift, GridKeyUse::LeavePrevious};
    keys[n++] = {Qt::Key_Tab, kCtrl, GridKeyUse::LeaveNext};
    keys[n++] = {Qt::Key_Backtab, kCtrlShift, GridKeyUse::LeavePrevious};
    return keys;
}();

Qt::KeyboardModifiers plain(Qt::KeyboardModifiers m) { return m & ~Qt::KeypadModifier; }

const GridKey* find(std::span<const GridKey> table, int key, Qt::KeyboardModifiers modifiers) {
    for (const GridKey& k : table)
        if (k.key == key && k.modifiers == modifiers) return &k;
    return nullptr;
}

bool isTab(const QKeyEvent& e) {
    const Qt::KeyboardModifiers m = plain(e.modifiers());
    return (e.key() == Qt::Key_Tab && (m == kNone || m == kCtrl)) ||
           (e.key() == Qt::Key_Backtab && (m == kShift || m == kCtrlShift));
}

// Watches the view and every editor it opens in its viewport.
class GridKeyFilter : public QObject {
public:
    GridKeyFilter(QAbstractItemView& view, std::span<const GridKey> table)
        : QObject(&view), view_(view), table_(table) {
        view.setTabKeyNavigation(false);  // no wrap from the last cell to the first
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        bool handled = false;
        guarded([&] { handled = filter(watched, event); });
        return handled;
    }

private:
    bool filter(QObject* watched, QEvent* event) {
        if (watched == view_.viewport()) {
            // An editor is watched once it is shown (after the delegate's own filter, so this
            // one sees its keys first).
            if (event->type() == QEvent::ChildPolished)
                if (auto* editor = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watchEditor(editor);
            return false;
        }
        if (event->type() != QEvent::KeyPress || forwarding_) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched != &view_) {  // a cell's editor: only Tab is ours
            if (!isTab(*key)) return false;
            QWidget* editor = editorRoot(static_cast<QWidget*>(watched));
            if (!editor) return false;
            const bool back = key->key() == Qt::Key_Backtab;
            QMetaObject::invokeMethod(&view_, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(&view_, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
            leave(back);
            return true;
        }
        const bool typing = view_.editTriggers().testFlag(QAbstractItemView::AnyKeyPressed);
        const QString text = key->text();
        const bool hasText = !text.isEmpty() && text.front().isPrint();
        switch (GridKeyFor(table_, key->key(), key->modifiers(), typing, hasText)) {
            case GridKeyVerdict::Pass: return false;
            case GridKeyVerdict::Leave: leave(false); return true;
            case GridKeyVerdict::LeaveBack: leave(true); return true;
            case GridKeyVerdict::Drop: return true;
        }
        return false;
    }

    void watchEditor(QWidget* editor) {
        editor->installEventFilter(this);
        for (QWidget* w : editor->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    QWidget* editorRoot(QWidget* w) const {
        while (w && w->parentWidget() != view_.viewport()) w = w->parentWidget();
        return w;
    }
    // The window's next or previous control, as a plain Tab on the view (which no longer keeps
    // Tab for its cells) finds it.
    void leave(bool back) {
        forwarding_ = true;
        QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? kShift : kNone);
        QCoreApplication::sendEvent(&view_, &tab);
        forwarding_ = false;
    }

    QAbstractItemView& view_;
    std::span<const GridKey> table_;
    bool forwarding_ = false;
};

}  // namespace

std::span<const GridKey> CommonGridKeys() { return kCommonKeys; }

GridKeyVerdict GridKeyFor(std::span<const GridKey> table, int key, Qt::KeyboardModifiers modifiers, bool typing,
                          bool hasText) {
    const Qt::KeyboardModifiers m = plain(modifiers);
    const GridKey* k = find(table, key, m);
    if (!k) k = find(kCommonKeys, key, m);
    if (k) {
        switch (k->use) {
            case GridKeyUse::LeaveNext: return GridKeyVerdict::Leave;
            case GridKeyUse::LeavePrevious: return GridKeyVerdict::LeaveBack;
            default: return GridKeyVerdict::Pass;
        }
    }
    // Text typed into a grid that edits by typing starts the cell's editor; elsewhere it would
    // only search the rows.
    const bool command = m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::AltModifier) || m.testFlag(Qt::MetaModifier);
    if (typing && hasText && !command) return GridKeyVerdict::Pass;
    return GridKeyVerdict::Drop;
}

void InstallGridKeys(QAbstractItemView& view, std::span<const GridKey> table) { new GridKeyFilter(view, table); }

}  // namespace korb
