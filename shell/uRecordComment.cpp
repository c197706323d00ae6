#include "shell/uRecordComment.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"

namespace korb {

TRecordCommentEditor::TRecordCommentEditor(QPlainTextEdit* memo, std::function<void()> stored)
    : QObject(memo), memo_(memo), stored_(std::move(stored)) {
    memo_->installEventFilter(this);
    memo_->setTabChangesFocus(true);  // Tab goes on to the next control, as from every other box
    connect(memo_, &QPlainTextEdit::textChanged, this, guardedSlot([this] {
        if (!loading_) dirty_ = true;
    }));
}

TRecordCommentEditor* TRecordCommentEditor::createPanel(QWidget* parent,
                                                         std::function<void()> stored) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("pnlComments");
    auto* label = new QLabel("Comment for current data record:", panel);
    label->setObjectName("lblComments");
    auto* memo = new QPlainTextEdit(panel);
    memo->setObjectName("memoComment");
    memo->setFixedHeight(48);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(memo);
    return new TRecordCommentEditor(memo, std::move(stored));
}

QWidget* TRecordCommentEditor::panel() const { return memo_->parentWidget(); }

TRecordCommentEditor::~TRecordCommentEditor() {
    if (ds_) ds_->RemoveListener(listenerId_);
}

void TRecordCommentEditor::setDataSet(TStatDataSet* dataSet) {
    store();
    if (ds_) ds_->RemoveListener(listenerId_);
    ds_ = dataSet;
    record_.reset();
    if (ds_) {
        listenerId_ = ds_->AddListener([this](TDataEvent e) {
            if (e == TDataEvent::DataSetScroll || e == TDataEvent::DataSetChange) showCurrent();
        });
    }
    showCurrent();
}

void TRecordCommentEditor::showCurrent() {
    store();
    const bool open = ds_ && ds_->Active();
    record_ = open ? ds_->GetBookmark() : TBookmark();
    loading_ = true;
    memo_->setPlainText(open ? fromCp1252(ds_->GetRecordComment(record_)) : QString());
    loading_ = false;
}

void TRecordCommentEditor::store() {
    if (!dirty_) return;
    dirty_ = false;
    if (ds_ && ds_->SetRecordComment(record_, toCp1252(memo_->toPlainText())) && stored_) stored_();
}

bool TRecordCommentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_ && event->type() == QEvent::FocusOut) guarded([this] { store(); });
    return QObject::eventFilter(watched, event);
}

}  // namespace korb
