#include "io/uODBCFavs.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "io/uImpODBC.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/Registry.h"

namespace korb {

namespace {


}  // namespace

TfrmOdbcFavorites::TfrmOdbcFavorites(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOdbcFavorites");
    setWindowTitle("Favorite Queries");
    resize(640, 480);
    lvQueries_ = new QTreeWidget(this);
    lvQueries_->setObjectName("lvQueries");
    lvQueries_->setHeaderLabels({"Label", "Data Source", "SQL Statement"});
    lvQueries_->setRootIsDecorated(false);
    lvQueries_->setColumnWidth(0, 150);
    lvQueries_->setColumnWidth(1, 140);
    ledLabel_ = new QLineEdit(this);
    ledLabel_->setObjectName("ledLabel");
    ledDataSource_ = new QLineEdit(this);
    ledDataSource_->setObjectName("ledDataSource");
    memoSql_ = new QPlainTextEdit(this);
    memoSql_->setObjectName("memoSql");
    memoSql_->setTabChangesFocus(true);  // a query needs no tab characters; Tab goes on to the buttons
    auto* add = named(new QPushButton("Add", this), "btnFavAdd");
    auto* del = named(new QPushButton("Delete", this), "btnFavDelete");
    auto* clear = named(new QPushButton("Clear", this), "btnClear");
    auto* update = named(new QPushButton("Update", this), "btnFavUpdate");
    actFavUpdate_ = new QAction("Update", this);
    actFavUpdate_->setObjectName("actFavUpdate");
    auto* ok = named(new QPushButton("Ok", this), "btnOk");
    auto* cancel = named(new QPushButton("Cancel", this), "btnCancel");

    auto* form = new QFormLayout;
    form->addRow("Label:", ledLabel_);
    form->addRow("ODBC Data Source", ledDataSource_);
    form->addRow("SQL Statement:", memoSql_);
    auto* edits = new QHBoxLayout;
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {add, update, del, clear}) side->addWidget(b);
    side->addStretch();
    edits->addLayout(form, 1);
    edits->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvQueries_, 1);
    layout->addLayout(edits);
    layout->addLayout(bottom);

    for (int n = 1;; ++n) {
        if (!OdbcFavoriteExists(n)) break;
        RegistryKey key(OdbcFavoriteKey(n));
        new QTreeWidgetItem(lvQueries_, {key.readString("Label", ""), key.readString("Data Source", ""),
                                         key.readString("Sql", "")});
    }

    connect(lvQueries_, &QTreeWidget::itemClicked, this, guardedSlot(this, &TfrmOdbcFavorites::ItemClicked));
    connect(lvQueries_, &QTreeWidget::itemSelectionChanged, this, guardedSlot(this, &TfrmOdbcFavorites::updateActions));
    connect(add, &QPushButton::clicked, this, guardedSlot(this, &TfrmOdbcFavorites::Add));
    connect(actFavUpdate_, &QAction::triggered, this, guardedSlot(this, &TfrmOdbcFavorites::Update));
    connect(update, &QPushButton::clicked, actFavUpdate_, &QAction::trigger);
    connect(actFavUpdate_, &QAction::changed, update,
            guardedSlot([this, update] { update->setEnabled(actFavUpdate_->isEnabled()); }));
    connect(del, &QPushButton::clicked, this, guardedSlot(this, &TfrmOdbcFavorites::Delete));
    connect(clear, &QPushButton::clicked, this, guardedSlot(this, &TfrmOdbcFavorites::Clear));
    connect(ok, &QPushButton::clicked, this, guardedSlot(this, &TfrmOdbcFavorites::accept));
    connect(cancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    updateActions();
}

QStringList TfrmOdbcFavorites::Labels() const {
    QStringList labels;
    for (int i = 0; i < lvQueries_->topLevelItemCount(); ++i) labels << lvQueries_->topLevelItem(i)->text(0);
    return labels;
}

void TfrmOdbcFavorites::updateActions() {
    actFavUpdate_->setEnabled(lvQueries_->selectedItems().size() == 1);
}

void TfrmOdbcFavorites::ItemClicked(QTreeWidgetItem* item) {
    ledLabel_->setText(item ? item->text(0) : QString());
    ledDataSource_->setText(item ? item->text(1) : QString());
    memoSql_->setPlainText(item ? item->text(2) : QString());
}

void TfrmOdbcFavorites::Clear() {
    ItemClicked(nullptr);
    lvQueries_->clearSelection();
    lvQueries_->setCurrentItem(nullptr);
    updateActions();
}

void TfrmOdbcFavorites::Delete() {
    const auto selected = lvQueries_->selectedItems();
    if (selected.isEmpty()) return;
    delete selected.first();
    ItemClicked(nullptr);
    updateActions();
}

bool TfrmOdbcFavorites::validate() {
    if (ledLabel_->text().trimmed().isEmpty()) {
        prompter().showError("You must enter a label for the favorite.");
        return false;
    }
    if (ledDataSource_->text().trimmed().isEmpty()) {
        prompter().showError("You must enter a Data Source name for the favorite.");
        return false;
    }
    if (memoSql_->toPlainText().trimmed().isEmpty()) {
        prompter().showError("You must enter an SQL Statement for the favorite.");
        return false;
    }
    return true;
}

void TfrmOdbcFavorites::fill(QTreeWidgetItem* item) {
    item->setText(0, ledLabel_->text());
    item->setText(1, ledDataSource_->text());
    item->setText(2, memoSql_->toPlainText());
}

void TfrmOdbcFavorites::Add() {
    if (!validate()) return;
    auto* item = new QTreeWidgetItem(lvQueries_);
    fill(item);
    lvQueries_->clearSelection();
    lvQueries_->setCurrentItem(item);
    item->setSelected(true);
    updateActions();
}

void TfrmOdbcFavorites::Update() {
    const auto selected = lvQueries_->selectedItems();
    if (selected.size() != 1 || !validate()) return;
    fill(selected.first());
}

void TfrmOdbcFavorites::Save() {
    const int count = lvQueries_->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = lvQueries_->topLevelItem(i);
        RegistryKey key(OdbcFavoriteKey(i + 1));
        key.writeString("Label", item->text(0));
        key.writeString("Data Source", item->text(1));
        key.writeString("Sql", item->text(2));
        key.sync();
    }
    for (int n = count + 1;; ++n) {
        if (!OdbcFavoriteExists(n)) break;
        RegistryKey key(OdbcFavoriteKey(n));
        key.deleteKey();
        key.sync();
    }
}

void TfrmOdbcFavorites::accept() {
    Save();
    QDialog::accept();
}

}  // namespace korb
