// TfrmExprBuilder ("Expression Builder"): lists of variables, functions and operators that a
// double click inserts at the memo's caret, and Verify. Its placement is kept under
// "Common\Expr Builder".
#pragma once

#include <QDialog>

#include <string>

#include "shell/uExpBuild_Model.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace korb {

inline constexpr const char* kExprBuilderKey = "\\Software\\Brevandor Tech\\Common\\Expr Builder";

class TfrmExprBuilder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExprBuilder(QWidget* owner);
    ~TfrmExprBuilder() override;  // writes the placement

    // The caller's lookups; empty ones fall back to the variable list and the store's functions.
    TBuilderLookups Lookups;

    // Inserts `text` at the caret, over the selection.
    void InsertText(const QString& text);
    void btnCheckClick();
    // The memo's lines joined into one expression.
    std::string Expression() const;

    QStatusBar* sbarExpression = nullptr;
    QListWidget* lbVariables = nullptr;
    QListWidget* lbFunctions = nullptr;
    QListWidget* lbOperators = nullptr;
    QLabel* lblFuncDesc = nullptr;
    QPlainTextEdit* memoExpression = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
};

}  // namespace korb
