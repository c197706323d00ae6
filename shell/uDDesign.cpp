#include "shell/uDDesign.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Colors.h"
#include "platform/ui/GridKeys.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Index.h"
#include "shell/uDataDialogs.h"
#include "shell/uExpBuild.h"
#include "shell/uFilter_Model.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uVarGroups_Model.h"

namespace korb {

namespace {

enum Col { cId, cName, cLabel, cType, cSize, cDecimals, cCalculated, cExpression, cMean, cStdDev,
           cLowerSpec, cUpperSpec, cColumns };
constexpr int kSourceRole = Qt::UserRole;

// The grid's keys besides those every grid shares (platform/ui/GridKeys.h): F2 edits the current
// cell, Space ticks "Calculated" (or starts an editor, as any typed text does), Ctrl+A selects
// every row.
constexpr GridKey kDesignGridKeys[] = {
    {Qt::Key_F2, Qt::NoModifier, GridKeyUse::Edit},
    {Qt::Key_Space, Qt::NoModifier, GridKeyUse::Edit},
    {Qt::Key_A, Qt::ControlModifier, GridKeyUse::Cell},
};
constexpr int kCommentRole = Qt::UserRole + 1;

const char* const kHeaders[cColumns] = {"Id", "Name", "Label", "Data Type", "Size", "Decimels",
                                        "Calculated", "Expression", "Mean", "Std Dev",
                                        "Lower Spec", "Upper Spec"};

// The grid's editors: the type list, whole numbers, numbers, and the expression with "...".
class TDesignDelegate : public QStyledItemDelegate {
public:
    TDesignDelegate(TfrmDataDesign* dialog, const FormatSettings& fs)
        : QStyledItemDelegate(dialog), dialog_(dialog), fs_(fs) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        switch (index.column()) {
            case cType: {
                auto* box = new QComboBox(parent);
                box->addItems({"", "Boolean", "DateTime", "Float", "Integer", "String"});
                return box;
            }
            case cSize:
            case cDecimals: {
                auto* spin = new QSpinBox(parent);
                spin->setRange(index.column() == cSize ? 0 : -1, index.column() == cSize ? 255 : 15);
                if (index.column() == cDecimals) spin->setSpecialValueText(" ");  // -1: not set
                return spin;
            }
            case cExpression: {
                auto* holder = new QWidget(parent);
                holder->setAutoFillBackground(true);
                auto* edit = new QLineEdit(holder);
                edit->setObjectName("edExpression");
                auto* ellipsis = new QToolButton(holder);
                ellipsis->setObjectName("btnEllipsis");
                ellipsis->setText("...");
                auto* row = new QHBoxLayout(holder);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(0);
                row->addWidget(edit);
                row->addWidget(ellipsis);
                holder->setFocusProxy(edit);
                // The button is no stop of the Tab order (Tab leaves the grid): Ctrl+Enter in the
                // expression opens the builder as a click does.
                for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
                    auto* open = new QShortcut(key, holder);
                    open->setContext(Qt::WidgetWithChildrenShortcut);
                    QObject::connect(open, &QShortcut::activated, ellipsis, &QToolButton::click);
                }
                const int r = index.row();
                QObject::connect(ellipsis, &QToolButton::clicked, dialog_, guardedSlot([this, holder, r] {
                    auto* self = const_cast<TDesignDelegate*>(this);
                    emit self->commitData(holder);
                    emit self->closeEditor(holder);
                    dialog_->agrdFieldsEllipsClick(r);
                }));
                return holder;
            }
            case cMean:
            case cStdDev:
            case cLowerSpec:
            case cUpperSpec: {
                auto* edit = new QLineEdit(parent);
                const QString sep = QRegularExpression::escape(QString(QChar(fs_.decimalSeparator)));
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression("[-+]?[0-9]*(" + sep + "[0-9]*)?([eE][-+]?[0-9]*)?"), edit));
                return edit;
            }
            default: return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentIndex(std::max(0, box->findText(text)));
        else if (auto* spin = qobject_cast<QSpinBox*>(editor)) spin->setValue(text.isEmpty() ? spin->minimum() : text.toInt());
        else if (auto* edit = editor->findChild<QLineEdit*>("edExpression")) edit->setText(text);
        else QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) model->setData(index, box->currentText());
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            model->setData(index, spin->value() < 0 ? QString() : QString::number(spin->value()));
        else if (auto* edit = editor->findChild<QLineEdit*>("edExpression")) model->setData(index, edit->text());
        else QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TfrmDataDesign* dialog_;
    FormatSettings fs_;
};

QTableWidgetItem* cell(const QTableWidget* grid, int row, int column) {
    return grid->item(row, column);
}

QString cellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = cell(grid, row, column);
    return item ? item->text() : QString();
}

}  // namespace

TfrmDataDesign::TfrmDataDesign(QWidget* owner, const FormatSettings& settings)
    : QDialog(owner), settings_(settings) {
    setObjectName("frmDataDesign");
    setWindowTitle("Data Design");
    setProperty("helpContext", 510);
    setSizeGripEnabled(true);

    agrdFields = new QTableWidget(0, cColumns, this);
    agrdFields->setObjectName("agrdFields");
    for (int c = 0; c < cColumns; ++c) agrdFields->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
    agrdFields->verticalHeader()->hide();
    agrdFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    agrdFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    agrdFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    agrdFields->setItemDelegate(new TDesignDelegate(this, settings_));
    InstallGridKeys(*agrdFields, kDesignGridKeys);  // Tab leaves for the buttons
    agrdFields->setColumnWidth(cId, 36);
    agrdFields->setColumnWidth(cName, 110);
    agrdFields->setColumnWidth(cLabel, 110);
    agrdFields->setColumnWidth(cType, 80);
    agrdFields->setColumnWidth(cSize, 50);
    agrdFields->setColumnWidth(cDecimals, 64);
    agrdFields->setColumnWidth(cCalculated, 72);
    agrdFields->setColumnWidth(cExpression, 160);
    for (int c = cMean; c <= cUpperSpec; ++c) agrdFields->setColumnWidth(c, 84);
    agrdFields->horizontalHeader()->setStretchLastSection(true);

    btnNewField = MakeDialogButton(this, "btnNewField", "New Field");
    btnDeleteField = MakeDialogButton(this, "btnDeleteField", "Delete Field");
    btnImportFields = MakeDialogButton(this, "btnImportFields", "Import Fields");
    btnValidate = MakeDialogButton(this, "btnValidate", "Validate");
    sbarDataDesign = new QStatusBar(this);
    sbarDataDesign->setObjectName("sbarDataDesign");
    sbarDataDesign->setSizeGripEnabled(false);

    auto* tools = new QHBoxLayout;
    tools->addWidget(btnNewField);
    tools->addWidget(btnDeleteField);
    tools->addWidget(btnImportFields);
    tools->addWidget(btnValidate);
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(agrdFields, 1);
    layout->addLayout(MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp));
    layout->addWidget(sbarDataDesign);

    connect(btnNewField, &QPushButton::clicked, this, guardedSlot([this] { btnNewFieldClick(); }));
    connect(btnDeleteField, &QPushButton::clicked, this, guardedSlot([this] { btnDeleteFieldClick(); }));
    connect(btnImportFields, &QPushButton::clicked, this, guardedSlot([this] { btnImportFieldsClick(); }));
    connect(btnValidate, &QPushButton::clicked, this, guardedSlot([this] { btnValidateClick(); }));
    connect(agrdFields, &QTableWidget::itemChanged, this, guardedSlot([this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == cType) applyEditable(item->row());
    }));
    connect(agrdFields, &QTableWidget::currentCellChanged, this,
            guardedSlot([this](int row, int, int, int) { showRowComment(row); }));

    resize(1070, 420);
    ReadPlacement(*this, kDataDesignKey);
}

TfrmDataDesign::~TfrmDataDesign() { WritePlacement(*this, kDataDesignKey); }

// ---- rows

void TfrmDataDesign::writeRow(int row, const TDesignRow& c) {
    filling_ = true;
    auto put = [&](int column, const std::string& text) {
        auto* item = new QTableWidgetItem(fromCp1252(text));
        if (column >= cSize && column != cExpression) item->setTextAlignment(Qt::AlignCenter);
        agrdFields->setItem(row, column, item);
    };
    auto* id = new QTableWidgetItem;
    id->setTextAlignment(Qt::AlignCenter);
    id->setData(kSourceRole, c.SourceIndex);
    agrdFields->setItem(row, cId, id);
    put(cName, c.Name);
    put(cLabel, c.Label);
    put(cType, c.Type);
    put(cSize, c.Size);
    put(cDecimals, c.Decimals);
    auto* calc = new QTableWidgetItem;
    calc->setCheckState(c.Calculated ? Qt::Checked : Qt::Unchecked);
    agrdFields->setItem(row, cCalculated, calc);
    put(cExpression, c.Expression);
    put(cMean, c.Mean);
    put(cStdDev, c.StdDev);
    put(cLowerSpec, c.LowerSpec);
    put(cUpperSpec, c.UpperSpec);
    filling_ = false;
    applyEditable(row);
}

void TfrmDataDesign::appendRow(const TDesignRow& cells) {
    const int row = agrdFields->rowCount();
    agrdFields->insertRow(row);
    writeRow(row, cells);
    renumber();
}

void TfrmDataDesign::renumber() {
    for (int r = 0; r < agrdFields->rowCount(); ++r) agrdFields->item(r, cId)->setText(QString::number(r + 1));
}

TDesignRow TfrmDataDesign::readRow(int row) const {
    TDesignRow c;
    auto text = [&](int column) { return toCp1252(cellText(agrdFields, row, column)); };
    c.Name = text(cName);
    c.Label = text(cLabel);
    c.Type = text(cType);
    c.Size = text(cSize);
    c.Decimals = text(cDecimals);
    const QTableWidgetItem* calc = cell(agrdFields, row, cCalculated);
    c.Calculated = calc && calc->checkState() == Qt::Checked;
    c.Expression = text(cExpression);
    c.Mean = text(cMean);
    c.StdDev = text(cStdDev);
    c.LowerSpec = text(cLowerSpec);
    c.UpperSpec = text(cUpperSpec);
    const QTableWidgetItem* id = cell(agrdFields, row, cId);
    c.SourceIndex = id ? id->data(kSourceRole).toInt() : -1;
    return c;
}

void TfrmDataDesign::applyEditable(int row) {
    const std::string type = toCp1252(cellText(agrdFields, row, cType));
    filling_ = true;
    for (int column = cName; column < cColumns; ++column) {
        QTableWidgetItem* item = cell(agrdFields, row, column);
        if (!item) continue;
        const bool editable = CellEditable(type, column);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (editable) flags |= column == cCalculated ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        item->setFlags(flags);
    }
    if (QTableWidgetItem* id = cell(agrdFields, row, cId)) id->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    filling_ = false;
}

void TfrmDataDesign::FillFieldGrid() {
    agrdFields->setRowCount(0);
    for (const TColDef& d : Definitions) appendRow(DefinitionToRow(d, settings_));
    if (agrdFields->rowCount() == 0) btnNewFieldClick();
}

// ---- validation

void TfrmDataDesign::markRow(int row, bool invalid, const QString& comment) {
    const QBrush brush = invalid ? QBrush(colorToQColor(TColor(kInvalidRowColor))) : QBrush();
    for (int column = 0; column < cColumns; ++column)
        if (QTableWidgetItem* item = cell(agrdFields, row, column)) item->setBackground(brush);
    if (QTableWidgetItem* id = cell(agrdFields, row, cId)) {
        id->setData(kCommentRole, comment);
        id->setToolTip(comment);
    }
}

QString TfrmDataDesign::RowComment(int row) const {
    const QTableWidgetItem* id = cell(agrdFields, row, cId);
    return id ? id->data(kCommentRole).toString() : QString();
}

void TfrmDataDesign::showRowComment(int row) {
    const QString comment = row >= 0 ? RowComment(row) : QString();
    if (comment.isEmpty()) sbarDataDesign->clearMessage();
    else sbarDataDesign->showMessage("Error: " + comment);
}

bool TfrmDataDesign::ValidateAll() {
    if (QWidget* editor = agrdFields->focusWidget(); editor && editor != agrdFields)
        agrdFields->setFocus();  // an open editor hands its text to the cell
    TDesignRows rows;
    for (int r = 0; r < agrdFields->rowCount(); ++r) rows.push_back(readRow(r));
    const TDesignValidation v = ValidateDesign(rows, settings_);
    filling_ = true;
    for (int r = 0; r < agrdFields->rowCount(); ++r) {
        agrdFields->item(r, cName)->setText(fromCp1252(rows[size_t(r)].Name));  // trimmed
        markRow(r, v.Marked[size_t(r)], fromCp1252(v.Errors[size_t(r)]));
    }
    filling_ = false;
    if (v.Ok) Definitions = v.Definitions;
    return v.Ok;
}

void TfrmDataDesign::btnValidateClick() {
    if (ValidateAll()) sbarDataDesign->clearMessage();
    else sbarDataDesign->showMessage(kDesignInvalid);
}

void TfrmDataDesign::done(int result) {
    if (result == QDialog::Accepted && !ValidateAll()) return;  // the rows tell what is wrong
    QDialog::done(result);
}

// ---- buttons

void TfrmDataDesign::btnNewFieldClick() {
    appendRow(TDesignRow{});
    agrdFields->setCurrentCell(agrdFields->rowCount() - 1, cName);
}

void TfrmDataDesign::btnDeleteFieldClick() {
    std::set<int> rows;
    for (const QModelIndex& index : agrdFields->selectionModel()->selectedRows()) rows.insert(index.row());
    if (rows.empty() && agrdFields->currentRow() >= 0) rows.insert(agrdFields->currentRow());
    if (rows.empty()) return;
    const QString what = rows.size() == 1 ? QString("this field?")
                                          : QString("these %1 fields?").arg(rows.size());
    if (prompter().message(MsgKind::Confirmation, "Are you sure you want to delete " + what,
                           MsgButtons::YesNo, {}) != ModalResult::Yes)
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) agrdFields->removeRow(*it);
    renumber();
    if (agrdFields->rowCount() == 0) btnNewFieldClick();
}

void TfrmDataDesign::btnImportFieldsClick() {
    FileDialogRequest request;
    request.title = "Import Fields";
    request.filter = "Korbinet Data files (*.kbf)|*.kbf|All files (*.*)|*.*";
    request.defaultExt = "kbf";
    const FileDialogResult chosen = prompter().openFile(request);
    if (!chosen.accepted) return;
    // The rows as they stand, so that names typed since the last validation count as present.
    TColDefs defs;
    for (int r = 0; r < agrdFields->rowCount(); ++r) {
        TColDef d;
        d.Name = Trim(toCp1252(cellText(agrdFields, r, cName)));
        defs.push_back(std::move(d));
    }
    const size_t before = defs.size();
    const bool loaded = guarded(
        [&] {
            FileStream in(chosen.fileName.toStdString(), FileStream::Mode::OpenRead);
            ImportDefinitions(in, defs);
        },
        [](const std::exception& e) { return QString(kDesignUnableToLoad).replace("%s", exceptionMessage(e)); });
    if (!loaded) return;
    for (size_t i = before; i < defs.size(); ++i) appendRow(DefinitionToRow(defs[i], settings_));
}

void TfrmDataDesign::agrdFieldsEllipsClick(int row) {
    if (row < 0 || row >= agrdFields->rowCount()) return;
    // The builder checks against the definitions as the grid now holds them.
    TColDefs defs;
    for (int r = 0; r < agrdFields->rowCount(); ++r) {
        const TDesignRow c = readRow(r);
        TColDef d;
        d.Name = Trim(c.Name);
        d.FieldType = FieldTypeFromText(Trim(c.Type));
        defs.push_back(std::move(d));
    }
    const std::string own = defs[size_t(row)].Name;
    TfrmExprBuilder builder(this);
    builder.Lookups = DesignLookups(defs);
    builder.lbVariables->addItem("RecNo");
    for (const TColDef& d : defs)
        if (!d.Name.empty() && !SameText(d.Name, own)) builder.lbVariables->addItem(fromCp1252(d.Name));
    builder.memoExpression->setPlainText(cellText(agrdFields, row, cExpression));
    if (prompter().execDialog(builder) != QDialog::Accepted) return;
    if (QTableWidgetItem* item = cell(agrdFields, row, cExpression))
        item->setText(fromCp1252(builder.Expression()));
}

// ---- the command

namespace {

// Puts the remembered sort field back behind the processing dialog, when the field is still
// there. Cancelled, the records stay in their original order and the user is told so.
void restoreSort(TfrmKorbForm& window, const std::string& sortField) {
    TStatDataSet& ds = window.sdsMain();
    if (sortField.empty() || !ds.FindField(sortField)) return;
    if (!RunIndexChange(window, [&] { ds.SetIndexFieldNames(sortField); }))
        prompter().message(MsgKind::Information, kDesignSortCancelled, MsgButtons::Ok, {});
}

// Applies the definitions with the data set closed, opens it (a filter over changed fields is
// evaluated again) and sorts it by `sortField` again, the opening and the sort behind the
// processing dialog. The new fields stay when that is cancelled: the data set is opened without
// its filter (remembered in the history) and in the original order, and the user is told so.
void applyDesign(TfrmKorbForm& window, const TColDefs& defs, const std::string& sortField) {
    TStatDataSet& ds = window.sdsMain();
    ds.DisableControls();
    struct Enable {
        TStatDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    ds.Close();
    ApplyDesign(ds, defs);
    bool opened = false;
    const bool done = RunIndexChange(window, [&] {
        ds.Open();
        opened = true;
        if (!sortField.empty() && ds.FindField(sortField)) ds.SetIndexFieldNames(sortField);
    });
    if (done) return;
    const std::string filter = ds.GetFilterText();
    if (!opened && !filter.empty()) {
        // Without the filter and the sort the index takes every shown record in entry order,
        // which asks no evaluation.
        ds.SetFilterText(std::string());
        AddToFilterHistory(window.FilterHistory(), filter);
        window.SetExtendedMessage(kNoFilterApplied);
    }
    ds.Open();
    prompter().message(MsgKind::Information, opened ? kDesignSortCancelled : kDesignFilterCancelled,
                       MsgButtons::Ok, {});
}

}  // namespace

void DataDesignCommand(TfrmKorbForm& window) {
    TStatDataSet& ds = window.sdsMain();
    const std::string sortField = ds.IndexFieldNames();
    // The sort field's column refuses changes: the sort is cleared for the command. Cancelled
    // behind the processing dialog, the command ends with everything as it was.
    if (!sortField.empty() && !RunIndexChange(window, [&] { ds.SetIndexFieldNames(std::string()); }))
        return;
    TStatDSData* store = ds.DataStore();
    bool applied = false;
    {
        TfrmDataDesign dlg(&window, store->Settings);
        dlg.Definitions = DefinitionsFromStore(*store);
        dlg.FillFieldGrid();
        if (prompter().execDialog(dlg) == QDialog::Accepted) {
            applyDesign(window, dlg.Definitions, sortField);
            applied = true;
        } else {
            restoreSort(window, sortField);
        }
    }
    if (applied) window.RefreshAfterStructureChange();
    if (TKorbinetChildForm* screen = window.CurrentScreen()) screen->DataSetChanged();
}

}  // namespace korb
