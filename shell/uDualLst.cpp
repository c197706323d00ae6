#include "shell/uDualLst.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uKorbFrm.h"
#include "shell/uKorbFrame.h"
#include "shell/uMainFrm.h"
#include "shell/uVarGroups_Model.h"

namespace korb {

namespace {

constexpr int kBottomBar = 44;

std::vector<std::string> toNames(const QStringList& list) {
    std::vector<std::string> names;
    names.reserve(size_t(list.size()));
    for (const QString& s : list) names.push_back(toCp1252(s));
    return names;
}

QStringList fromNames(const std::vector<std::string>& names) {
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const std::string& s : names) list << fromCp1252(s);
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TDualListBox::TDualListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);  // the drop moves the entries itself
}

bool TDualListBox::acceptsFrom(const QObject* source) const {
    return Partner && source == Partner && !Partner->selectedItems().isEmpty();
}

void TDualListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsFrom(event->source())) event->acceptProposedAction();
    else event->ignore();
}

void TDualListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsFrom(event->source())) event->acceptProposedAction();
    else event->ignore();
}

void TDualListBox::dropEvent(QDropEvent* event) {
    if (!acceptsFrom(event->source())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnDrop) guarded([this] { OnDrop(); });
}

// ---------------------------------------------------------------------------------------------

TdlgDualList::TdlgDualList(QWidget* owner) : QDialog(owner) {
    setObjectName("dlgDualList");
    setWindowTitle("Choices Dialog");

    pnlSource = new QWidget(this);
    pnlSource->setObjectName("pnlSource");
    lblSource = new QLabel("Unselected List:", pnlSource);
    lblSource->setObjectName("lblSource");
    SrcList = new TDualListBox(pnlSource);
    SrcList->setObjectName("SrcList");
    SrcList->setProperty("helpContext", 10250);
    auto* srcLayout = new QVBoxLayout(pnlSource);
    srcLayout->addWidget(lblSource);
    srcLayout->addWidget(SrcList);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName("pnlButtons");
    pnlButtons->setFixedWidth(44);
    auto* btnLayout = new QVBoxLayout(pnlButtons);
    btnLayout->setContentsMargins(4, 0, 4, 0);
    btnLayout->addStretch();
    const auto makeButton = [&](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(pnlButtons);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setFixedSize(32, 26);
        btnLayout->addWidget(b);
        return b;
    };
    IncludeBtn = makeButton("IncludeBtn", ">", "Select the variable");
    IncAllBtn = makeButton("IncAllBtn", ">>", "Select all variables");
    ExcludeBtn = makeButton("ExcludeBtn", "<", "Unselect the variable");
    ExAllBtn = makeButton("ExAllBtn", "<<", "Unselect all variables");
    btnLayout->addStretch();

    pnlDest = new QWidget(this);
    pnlDest->setObjectName("pnlDest");
    lblDest = new QLabel("Selected List:", pnlDest);
    lblDest->setObjectName("lblDest");
    DstList = new TDualListBox(pnlDest);
    DstList->setObjectName("DstList");
    DstList->setProperty("helpContext", 10251);
    auto* dstLayout = new QVBoxLayout(pnlDest);
    dstLayout->addWidget(lblDest);
    dstLayout->addWidget(DstList);

    SrcList->Partner = DstList;
    DstList->Partner = SrcList;
    SrcList->OnDrop = [this] { ExcludeBtnClick(); };
    DstList->OnDrop = [this] { IncludeBtnClick(); };

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    connect(OKBtn, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(CancelBtn, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    connect(IncludeBtn, &QToolButton::clicked, this, guardedSlot([this] { IncludeBtnClick(); }));
    connect(IncAllBtn, &QToolButton::clicked, this, guardedSlot([this] { IncAllBtnClick(); }));
    connect(ExcludeBtn, &QToolButton::clicked, this, guardedSlot([this] { ExcludeBtnClick(); }));
    connect(ExAllBtn, &QToolButton::clicked, this, guardedSlot([this] { ExcAllBtnClick(); }));
    connect(SrcList, &QListWidget::itemDoubleClicked, this, guardedSlot([this] { IncludeBtnClick(); }));
    connect(DstList, &QListWidget::itemDoubleClicked, this, guardedSlot([this] { ExcludeBtnClick(); }));

    pmenuSelectVar = new QMenu(this);
    pmenuSelectVar->setObjectName("pmenuSelectVar");
    pmenuSelectVar->setToolTipsVisible(true);
    QAction* byGroup = pmenuSelectVar->addAction("Select Variables by Group");
    byGroup->setObjectName("mnuSelectByGroup");
    connect(byGroup, &QAction::triggered, this, guardedSlot([this] { mnuSelectByGroupClick(); }));
    QAction* only = pmenuSelectVar->addAction("Include Group Only");
    only->setObjectName("mnuIncludeGroupOnly");
    connect(only, &QAction::triggered, this, guardedSlot([this] { mnuIncludeGroupOnlyClick(); }));
    QAction* create = pmenuSelectVar->addAction("Create Variable Group");
    create->setObjectName("mnuCreateGroup");
    create->setToolTip("Create a new variable group based on the list of selected variables");
    connect(create, &QAction::triggered, this, guardedSlot([this] { mnuCreateGroupClick(); }));
    pmenuSelectVar->addSeparator();
    connect(pmenuSelectVar, &QMenu::aboutToShow, this,
            guardedSlot([this, create] { create->setEnabled(!model_.Dst.empty()); }));
    DstList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DstList, &QWidget::customContextMenuRequested, this, guardedSlot([this](const QPoint& pos) {
        if (DataWindow) pmenuSelectVar->exec(DstList->viewport()->mapToGlobal(pos));
    }));

    resize(460, 340);
    ReadPlacement(*this, kVariableSelectionKey);
}

TdlgDualList::~TdlgDualList() {
    WritePlacement(*this, kVariableSelectionKey);
}

void TdlgDualList::SetLists(const QStringList& unselected, const QStringList& selected) {
    model_.SetSource(toNames(unselected));
    model_.SetDest(toNames(selected));
    showLists();
}

QStringList TdlgDualList::SelectedNames() const { return fromNames(TDualListModel::Names(model_.Dst)); }
QStringList TdlgDualList::UnselectedNames() const { return fromNames(TDualListModel::Names(model_.Src)); }

void TdlgDualList::fill(QListWidget* box, const TDualItems& items) {
    box->clear();
    QStringList names;
    names.reserve(qsizetype(items.size()));
    for (const TDualItem& item : items) names << fromCp1252(item.Name);
    box->addItems(names);
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].Selected) {
            box->item(i)->setSelected(true);
            box->setCurrentRow(i, QItemSelectionModel::Current);
        }
}

void TdlgDualList::showLists() {
    fill(SrcList, model_.Src);
    fill(DstList, model_.Dst);
}

void TdlgDualList::readSelection() {
    const auto read = [](QListWidget* box, TDualItems& items) {
        for (int i = 0; i < int(items.size()) && i < box->count(); ++i)
            items[size_t(i)].Selected = box->item(i)->isSelected();
    };
    read(SrcList, model_.Src);
    read(DstList, model_.Dst);
}

void TdlgDualList::SetButtons() {
    showLists();
    IncludeBtn->setEnabled(model_.CanInclude());
    IncAllBtn->setEnabled(model_.CanInclude());
    ExcludeBtn->setEnabled(model_.CanExclude());
    ExAllBtn->setEnabled(model_.CanExclude());
    DstList->setContextMenuPolicy(DataWindow ? Qt::CustomContextMenu : Qt::NoContextMenu);
    if (DataWindow && pmenuSelectVar->actions().size() == 4) {
        // The main window's "Variable Groups..." closes the menu.
        if (auto* main = dynamic_cast<TfrmMain*>(&DataWindow->Frame()))
            if (QAction* groups = main->Action("actDataVarGroups")) pmenuSelectVar->addAction(groups);
    }
}

void TdlgDualList::IncludeBtnClick() {
    readSelection();
    model_.Include();
    SrcList->setFocus();
    SetButtons();
}

void TdlgDualList::ExcludeBtnClick() {
    readSelection();
    model_.Exclude();
    DstList->setFocus();
    SetButtons();
}

void TdlgDualList::IncAllBtnClick() {
    model_.IncludeAll();
    SrcList->setFocus();
    SetButtons();
}

void TdlgDualList::ExcAllBtnClick() {
    model_.ExcludeAll();
    DstList->setFocus();
    SetButtons();
}

void TdlgDualList::groupMove(bool only) {
    if (!DataWindow) return;
    readSelection();
    std::vector<std::string> members;
    if (!SelectVariableGroup(*DataWindow, model_.AllNames(), members)) return;
    if (only) model_.IncludeGroupOnly(members);
    else model_.SelectByGroup(members);
    SetButtons();
}

void TdlgDualList::mnuSelectByGroupClick() { groupMove(false); }
void TdlgDualList::mnuIncludeGroupOnlyClick() { groupMove(true); }

void TdlgDualList::mnuCreateGroupClick() {
    if (!DataWindow || model_.Dst.empty()) return;
    QString name;
    if (!prompter().inputQuery("Create Variable Group", "Group Name:", name)) return;
    if (CreateVariableGroup(DataWindow->VariableGroups(), toCp1252(name),
                            TDualListModel::Names(model_.Dst)))
        DataWindow->SetModified(true);
}

void TdlgDualList::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height() - kBottomBar;
    const int bw = pnlButtons->width();
    const int sw = (w - bw) / 2;
    pnlSource->setGeometry(0, 0, sw, h);
    pnlButtons->move(sw + 1, 0);
    pnlButtons->resize(bw, h);
    pnlDest->setGeometry(sw + bw + 2, 0, w - sw - bw - 2, h);
    const int y = height() - kBottomBar + 8;
    CancelBtn->setGeometry(w - 8 - 80, y, 80, 26);
    OKBtn->setGeometry(w - 8 - 80 - 8 - 80, y, 80, 26);
}

bool RunDualList(QWidget* parent, const QString& caption, const QString& unselectedCaption,
                 const QString& selectedCaption, QStringList& unselected, QStringList& selected,
                 const QStringList& fieldOrder, TfrmKorbForm* dataWindow) {
    TdlgDualList dlg(parent);
    if (!caption.isEmpty()) dlg.setWindowTitle(caption);
    if (!unselectedCaption.isEmpty()) dlg.lblSource->setText(unselectedCaption);
    if (!selectedCaption.isEmpty()) dlg.lblDest->setText(selectedCaption);
    dlg.SetLists(unselected, selected);
    dlg.DataWindow = dataWindow;
    dlg.FieldOrder() = toNames(fieldOrder);
    dlg.SetButtons();
    if (prompter().execDialog(dlg) != QDialog::Accepted) return false;
    unselected = dlg.UnselectedNames();
    selected = dlg.SelectedNames();
    return true;
}

}  // namespace korb
