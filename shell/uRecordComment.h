// Binds a memo to the comment of a data set's current record, for the data entry screen and the
// data window's comment panel. The text the user types belongs to the record that was current
// when the memo showed it: it is stored for that record when the memo loses focus or another
// record becomes current, never for whatever record is current at that later moment.
#pragma once

#include <QObject>

#include <functional>

#include "core/StatData.h"

class QPlainTextEdit;

namespace korb {

class TRecordCommentEditor : public QObject {
    Q_OBJECT

public:
    // `stored` runs after an edited comment was stored (the owner marks the document modified).
    TRecordCommentEditor(QPlainTextEdit* memo, std::function<void()> stored);
    ~TRecordCommentEditor() override;

    // The comment panel "pnlComments" (the label "Comment for current data record:" over the memo
    // "memoComment") in `parent`, with its editor; the panel is the memo's parent.
    static TRecordCommentEditor* createPanel(QWidget* parent, std::function<void()> stored);
    QPlainTextEdit* memo() const { return memo_; }
    QWidget* panel() const;

    // Follows another data set (nullptr: none), storing a pending edit first.
    void setDataSet(TStatDataSet* dataSet);
    // Shows the current record's comment (storing a pending edit first).
    void showCurrent();
    // Stores a pending edit for the record it was typed for.
    void store();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* memo_;
    std::function<void()> stored_;
    TStatDataSet* ds_ = nullptr;
    int listenerId_ = 0;
    TBookmark record_;
    bool dirty_ = false;
    bool loading_ = false;
};

}  // namespace korb
