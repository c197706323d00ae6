#include "shell/uExpBuild.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"

namespace korb {

TfrmExprBuilder::TfrmExprBuilder(QWidget* owner) : QDialog(owner) {
    setObjectName("frmExprBuilder");
    setWindowTitle("Expression Builder");
    setProperty("helpContext", 520);
    lbVariables = new QListWidget(this);
    lbVariables->setObjectName("lbVariables");
    lbFunctions = new QListWidget(this);
    lbFunctions->setObjectName("lbFunctions");
    for (const TBuilderFunction& f : BuilderFunctions()) lbFunctions->addItem(f.Name);
    lbOperators = new QListWidget(this);
    lbOperators->setObjectName("lbOperators");
    lbOperators->addItems({"+", "-", "*", "/", "^", "(", ")", "AND", "NOT", "OR", "MOD", "DIV"});
    lblFuncDesc = new QLabel(this);
    lblFuncDesc->setObjectName("lblFuncDesc");
    lblFuncDesc->setWordWrap(true);
    memoExpression = new QPlainTextEdit(this);
    memoExpression->setObjectName("memoExpression");
    memoExpression->setTabChangesFocus(true);  // an expression needs no tab characters; Tab goes on to Verify
    btnCheck = MakeDialogButton(this, "btnCheck", "Verify");
    sbarExpression = new QStatusBar(this);
    sbarExpression->setObjectName("sbarExpression");
    sbarExpression->setSizeGripEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Variables", this), 0, 0);
    grid->addWidget(new QLabel("Functions", this), 0, 1);
    grid->addWidget(new QLabel("Operators", this), 0, 2);
    grid->addWidget(lbVariables, 1, 0);
    grid->addWidget(lbFunctions, 1, 1);
    grid->addWidget(lbOperators, 1, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 2);
    layout->addWidget(lblFuncDesc);
    layout->addWidget(memoExpression, 1);
    QHBoxLayout* buttons = MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp);
    buttons->insertWidget(0, btnCheck);
    layout->addLayout(buttons);
    layout->addWidget(sbarExpression);

    connect(lbFunctions, &QListWidget::currentRowChanged, this, guardedSlot([this](int row) {
        if (row >= 0) lblFuncDesc->setText(BuilderFunctions()[size_t(row)].Description);
    }));
    connect(lbFunctions, &QListWidget::itemDoubleClicked, this, guardedSlot([this](QListWidgetItem* item) {
        InsertText(BuilderFunctions()[size_t(lbFunctions->row(item))].Template);
    }));
    connect(lbVariables, &QListWidget::itemDoubleClicked, this,
            guardedSlot([this](QListWidgetItem* item) { InsertText(item->text()); }));
    connect(lbOperators, &QListWidget::itemDoubleClicked, this,
            guardedSlot([this](QListWidgetItem* item) { InsertText(item->text()); }));
    connect(btnCheck, &QPushButton::clicked, this, guardedSlot([this] { btnCheckClick(); }));
    resize(560, 440);
    ReadPlacement(*this, kExprBuilderKey);
}

TfrmExprBuilder::~TfrmExprBuilder() { WritePlacement(*this, kExprBuilderKey); }

void TfrmExprBuilder::InsertText(const QString& text) {
    memoExpression->insertPlainText(text);  // replaces the selection
    memoExpression->setFocus();
}

std::string TfrmExprBuilder::Expression() const {
    std::vector<std::string> lines;
    for (QTextBlock b = memoExpression->document()->begin(); b.isValid(); b = b.next())
        lines.push_back(toCp1252(b.text()));
    return JoinBuilderLines(lines);
}

void TfrmExprBuilder::btnCheckClick() {
    std::vector<std::string> variables;
    for (int i = 0; i < lbVariables->count(); ++i) variables.push_back(toCp1252(lbVariables->item(i)->text()));
    const TVerifyResult result = VerifyExpression(Expression(), variables, Lookups);
    sbarExpression->showMessage(fromCp1252(result.Message));
    if (result.Ok) return;
    prompter().beep();
    memoExpression->setFocus();
    QTextCursor caret = memoExpression->textCursor();
    caret.setPosition(std::clamp(result.ErrorPos, 0, int(memoExpression->document()->characterCount()) - 1));
    memoExpression->setTextCursor(caret);
}

}  // namespace korb
