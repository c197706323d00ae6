/*
 * Shows an import source in an editable grid before it becomes a data set. TImportGridModel
 * presents the dialog's grid_ to a QTableView, converting Windows-1252 cells to Qt text. Row 0
 * holds titles, row 1 column types, and column 0 is shaded. TfrmImportData builds the option
 * panels and loads the source (clipboard, text, Excel or Lotus) into grid_. Every edit, search or
 * delete changes grid_ first, then calls model_->Reload() and redraws the overview. Callers use
 * SetImportSource, then LoadSource, then run the dialog, and on acceptance ImportIntoNewWindow
 * copies the grid into a new window's data set.
 */
#include "io/uImport.h"
#include "io/uImport_Keys.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/rtl/Win1252.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

namespace korb {

// ---- model ----------------------------------------------------------------------------------

int TImportGridModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : grid_.RowCount();
}
int TImportGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant TImportGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Grid cells are addressed as (column, row), the reverse of Qt's (row, column).
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return fromCp1252(grid_.Cells(index.column(), index.row()));
    // Column 0 and rows 0 and 1 are drawn grey to set them apart from the data.
    if (role == Qt::BackgroundRole && (index.column() == 0 || index.row() < 2))
        return QBrush(QColor(0xE0, 0xE0, 0xE0));
    return {};
}

bool TImportGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // One edit, whole or not at all; a failure (for want of memory, a line too long) is said
    // once the editor has closed, and the cell keeps its text.
    std::optional<std::string> refused;
    // The exception handler reports the failure itself through typeRefused and returns an empty
    // text.
    const bool done = guarded(
        [&] {
            const std::string text = toCp1252(value.toString());
            // In the type row the text names a column type, and a non-empty result is the refusal
            // message, not an error.
            if (index.row() == 1) refused = grid_.SetColumnTypeTyped(index.column(), text);  // a typed type
            else grid_.TypeCell(index.column(), index.row(), text);
        },
        [this](const std::exception& e) {
            emit typeRefused(exceptionText(e));
            return QString();
        });
    // Returning false tells the view the edit did not take, so the cell shows its old text.
    if (!done) return false;
    if (refused) {
        emit typeRefused(fromCp1252(*refused));
        return false;
    }
    // The range starts at row 0 of the column so the title and type rows above the edited cell are
    // redrawn too.
    emit dataChanged(this->index(0, index.column()), index);
    // The dialog connects this to the overview redraw, since an edit can change a cell's status
    // colour.
    emit cellsEdited(index.column(), index.row());
    return true;
}

Qt::ItemFlags TImportGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Column 0 and the title row cannot be edited in place; titles change through "Set Title for
    // Column".
    if (index.column() > 0 && index.row() >= 1) f |= Qt::ItemIsEditable;  // the type row too
    return f;
}

// ---- dialog ---------------------------------------------------------------------------------

namespace {

// The box of a file the preview cannot read.
// What an import is doing, for the words of a failure for want of memory.
QString importDoing(const QString& path) {
    // An empty path means the source is the clipboard.
    return path.isEmpty() ? QString("import the clipboard's text") : "import \"" + path + "\"";
}

QString loadingErrorText(const std::exception& e) {
    return "Error loading the file (" + exceptionMessage(e) + ").";
}

QCheckBox* checkBox(const char* name, const QString& text, QWidget* parent, bool checked) {
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Without auto-default, Enter in a search field does not press a side button; the dialog's
    // default stays Import.
    b->setAutoDefault(false);
    return b;
}

// The overview picture: a click maps to a grid cell.
class TOverviewLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Gets the click's pixel position inside the label, which matches the overview's pixels
    // because the label has the overview's fixed size.
    std::function<void(int, int)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (OnClick) guarded([&] { OnClick(e->position().toPoint().x(), e->position().toPoint().y()); });
    }
};

QRgb overviewRgb(TOverviewColor c) {
    switch (c) {
    case TOverviewColor::Black: return qRgb(0, 0, 0);
    case TOverviewColor::Green: return qRgb(0, 128, 0);
    case TOverviewColor::Yellow: return qRgb(255, 255, 0);
    case TOverviewColor::Red: return qRgb(255, 0, 0);
    case TOverviewColor::White: break;
    }
    // White, and any value not listed, paints white.
    return qRgb(255, 255, 255);
}

}  // namespace

TfrmImportData::TfrmImportData(QWidget* parent) : QDialog(parent) {
    setObjectName("frmImportData");
    setWindowTitle("Confirm File Data");
    build();
}

TfrmImportData::~TfrmImportData() = default;

void TfrmImportData::build() {
    // The model is built on grid_, so after each change to grid_ the dialog calls model_->Reload()
    // to update the view.
    model_ = new TImportGridModel(grid_, this);
    agrdImport_ = new QTableView(this);
    agrdImport_->setObjectName("agrdImport");
    agrdImport_->setModel(model_);
    agrdImport_->horizontalHeader()->hide();
    agrdImport_->verticalHeader()->hide();
    agrdImport_->setContextMenuPolicy(Qt::CustomContextMenu);
    InstallGridKeys(*agrdImport_, ImportGridKeys());  // Tab leaves for the option panels
    // A successful in-place edit redraws the overview.
    connect(model_, &TImportGridModel::cellsEdited, this, guardedSlot([this] { hcbDataNavClick(); }));
    // A type the type row refused is said once its editor has closed.
    connect(model_, &TImportGridModel::typeRefused, this,
            guardedSlot([](const QString& why) { prompter().showError(why); }), Qt::QueuedConnection);
    // A double click opens the same value prompt as "Edit Cell(s)".
    connect(agrdImport_, &QTableView::doubleClicked, this, guardedSlot([this] { EditCellValue(); }));

    auto* side = new QVBoxLayout;
    advpExcelOptions_ = new QGroupBox("Excel Import Options", this);
    advpExcelOptions_->setObjectName("advpExcelOptions");
    cmboxExcelSheets_ = new QComboBox(advpExcelOptions_);
    cmboxExcelSheets_->setObjectName("cmboxExcelSheets");
    auto* btnReloadExcel = button("btnReloadExcel", "Reload Data", advpExcelOptions_);
    connect(btnReloadExcel, &QPushButton::clicked, this, guardedSlot([this] { btnReloadExcelClick(); }));
    auto* excelLayout = new QVBoxLayout(advpExcelOptions_);
    excelLayout->addWidget(cmboxExcelSheets_);
    excelLayout->addWidget(btnReloadExcel);
    side->addWidget(advpExcelOptions_);

    advpAsciiOptions_ = new QGroupBox("Text Parsing Options", this);
    advpAsciiOptions_->setObjectName("advpAsciiOptions");
    // These starting states are replaced by the grid's own delimiters when LoadSource calls
    // showDelimiters.
    hcbComma_ = checkBox("hcbComma", "Comma", advpAsciiOptions_, true);
    hcbTab_ = checkBox("hcbTab", "Tab", advpAsciiOptions_, true);
    hcbSpace_ = checkBox("hcbSpace", "Space", advpAsciiOptions_, false);
    hcbQuote_ = checkBox("hcbQuote", "\" (Text Only)", advpAsciiOptions_, true);
    // The locale's list separator, where it is a delimiter of its own (";" beside decimal commas),
    // or ';' where a text splits at it (showDelimiters).
    hcbListSep_ = checkBox("hcbListSep", QString(), advpAsciiOptions_, false);
    auto* btnReparse = button("btnReparse", "Reload Data", advpAsciiOptions_);
    connect(btnReparse, &QPushButton::clicked, this, guardedSlot([this] { btnReparseClick(); }));
    auto* textLayout = new QVBoxLayout(advpAsciiOptions_);
    // The list-separator box sits right after Comma, the delimiter it most often stands in for.
    for (QWidget* w : std::initializer_list<QWidget*>{hcbComma_, hcbListSep_, hcbTab_, hcbSpace_, hcbQuote_, btnReparse})
        textLayout->addWidget(w);
    side->addWidget(advpAsciiOptions_);

    auto* design = new QGroupBox("Data Design Options", this);
    design->setObjectName("advpDesignOptions");
    hcbUseTitles_ = checkBox("hcbUseTitles", "Use Titles", design, false);
    connect(hcbUseTitles_, &QCheckBox::clicked, this, guardedSlot([this] { hcbUseTitlesClick(); }));
    auto* bbtnChangeType = button("bbtnChangeType", "Set Column Type", design);
    bbtnAutoCorrectTitles_ = button("bbtnAutoCorrectTitles", "Auto-correct Titles", design);
    bbtnSetTitle_ = button("bbtnSetTitle", "Set Title for Column", design);
    connect(bbtnAutoCorrectTitles_, &QPushButton::clicked, this, guardedSlot([this] { bbtnAutoCorrectTitlesClick(); }));
    connect(bbtnSetTitle_, &QPushButton::clicked, this, guardedSlot([this] { bbtnSetTitleClick(); }));
    pmenuColType_ = new QMenu(this);
    pmenuColType_->setObjectName("pmenuColType");
    // The types by their captions in alphabetical order.
    std::vector<const TImportType*> types;
    for (const TImportType& t : kImportTypes) types.push_back(&t);
    std::sort(types.begin(), types.end(), [](const TImportType* a, const TImportType* b) { return a->Caption < b->Caption; });
    for (const TImportType* type : types) {
        // Each action carries the type's Name, while the menu shows its Caption.
        const QString t = fromCp1252(type->Name);
        pmenuColType_->addAction(fromCp1252(type->Caption), this, guardedSlot([this, t] { menuColTypeClick(t); }));
    }
    // The type menu opens at the mouse pointer, not under the button.
    connect(bbtnChangeType, &QPushButton::clicked, this, guardedSlot([this] { pmenuColType_->popup(QCursor::pos()); }));
    auto* designLayout = new QVBoxLayout(design);
    for (QWidget* w : std::initializer_list<QWidget*>{hcbUseTitles_, bbtnChangeType, bbtnAutoCorrectTitles_, bbtnSetTitle_})
        designLayout->addWidget(w);
    side->addWidget(design);

    auto* edit = new QGroupBox("Editing and Searching", this);
    edit->setObjectName("advpEditSearch");
    auto* editLayout = new QVBoxLayout(edit);
    auto* bbtnEditCellValue = button("bbtnEditCellValue", "Edit Cell(s)", edit);
    auto* bbtnDelCol = button("bbtnDelCol", "Delete Col", edit);
    auto* bbtnDelRow = button("bbtnDelRow", "Delete Row", edit);
    connect(bbtnEditCellValue, &QPushButton::clicked, this, guardedSlot([this] { EditCellValue(); }));
    connect(bbtnDelCol, &QPushButton::clicked, this, guardedSlot([this] { bbtnDelColClick(); }));
    connect(bbtnDelRow, &QPushButton::clicked, this, guardedSlot([this] { bbtnDelRowClick(); }));
    ledSearch_ = new QLineEdit(edit);
    ledSearch_->setObjectName("ledSearch");
    ledSearch_->setPlaceholderText("Search:");
    ledReplace_ = new QLineEdit(edit);
    ledReplace_->setObjectName("ledReplace");
    ledReplace_->setPlaceholderText("Replace:");
    auto* btnFind = button("btnFind", "Find Next", edit);
    auto* btnReplace = button("btnReplace", "Replace Cell", edit);
    auto* btnReplaceAll = button("btnReplaceAll", "Replace All", edit);
    connect(btnFind, &QPushButton::clicked, this, guardedSlot([this] { btnFindClick(); }));
    connect(btnReplace, &QPushButton::clicked, this, guardedSlot([this] { btnReplaceClick(); }));
    connect(btnReplaceAll, &QPushButton::clicked, this, guardedSlot([this] { btnReplaceAllClick(); }));
    hcbMatchCase_ = checkBox("hcbMatchCase", "Case Sensitive", edit, false);
    hcbSearchLeftToRight_ = checkBox("hcbSearchLeftToRight", "Left to Right", edit, true);
    hcbReplaceCell_ = checkBox("hcbReplaceCell", "Replace Cell", edit, false);
    hcbReplaceFromStart_ = checkBox("hcbReplaceFromStart", "From Start", edit, false);
    hcbExactMatchCell_ = checkBox("hcbExactMatchCell", "Exact Cell Match", edit, false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             bbtnEditCellValue, bbtnDelCol, bbtnDelRow, ledSearch_, ledReplace_, btnFind, btnReplace,
             btnReplaceAll, hcbMatchCase_, hcbSearchLeftToRight_, hcbReplaceCell_,
             hcbReplaceFromStart_, hcbExactMatchCell_})
        editLayout->addWidget(w);
    side->addWidget(edit);

    auto* nav = new QGroupBox("Data Navigation", this);
    nav->setObjectName("advpDataNavigation");
    advpDataNavigation_ = nav;
    hcbDataNav_ = checkBox("hcbDataNav", "Data Overview Enabled", nav, false);
    connect(hcbDataNav_, &QCheckBox::clicked, this, guardedSlot([this] { hcbDataNavClick(); }));
    auto* img = new TOverviewLabel(nav);
    img->OnClick = [this](int x, int y) { imgDataNavClick(x, y); };
    imgDataNav_ = img;
    imgDataNav_->setObjectName("imgDataNav");
    // A fixed size keeps one label pixel to one overview pixel, which imgDataNavClick relies on.
    imgDataNav_->setFixedSize(TImportOverview::kSize, TImportOverview::kSize);
    imgDataNav_->setFrameShape(QFrame::Box);
    auto* legend = new QLabel("<span style='color:green'>&#9632;</span> Valid "
                              "<span style='color:#c0c000'>&#9632;</span> Missing "
                              "<span style='color:red'>&#9632;</span> Error", nav);
    auto* navLayout = new QVBoxLayout(nav);
    navLayout->addWidget(hcbDataNav_);
    navLayout->addWidget(imgDataNav_);
    navLayout->addWidget(legend);
    side->addWidget(nav);
    side->addStretch();
    // Every option panel collapses by its title's check box.
    for (QGroupBox* panel : findChildren<QGroupBox*>()) {
        // Only the four option panels are group boxes here, so each gets a title check box that
        // starts expanded.
        panel->setCheckable(true);
        panel->setChecked(true);
        connect(panel, &QGroupBox::toggled, this, guardedSlot([this, panel](bool on) { SetPanelExpanded(panel, on); }));
    }

    // The grid's popup menu.
    pmenuGridOptions_ = new QMenu(this);
    pmenuGridOptions_->setObjectName("pmenuGridOptions");
    // Cut, Copy, Paste and Clear, also by their keys while the grid (not a cell's editor) has the
    // focus.
    const auto editAction = [this](const char* caption, const char* name, const QKeySequence& key, void (TfrmImportData::*handler)()) {
        // A member pointer lets one helper wire each edit command to its handler.
        QAction* a = pmenuGridOptions_->addAction(caption, this, guardedSlot([this, handler] { (this->*handler)(); }));
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        // Adding the action to the grid is what makes its shortcut work there; the menu alone
        // would not.
        agrdImport_->addAction(a);
    };
    editAction("Cut", "menuEditCut", QKeySequence::Cut, &TfrmImportData::menuEditCutClick);
    editAction("Copy", "menuEditCopy", QKeySequence::Copy, &TfrmImportData::menuEditCopyClick);
    editAction("Paste", "menuEditPaste", QKeySequence::Paste, &TfrmImportData::menuEditPasteClick);
    // The Delete key clears the selected cells rather than removing rows or columns.
    editAction("Clear", "menuEditClear", QKeySequence::Delete, &TfrmImportData::menuEditClearClick);
    QMenu* typeMenu = pmenuGridOptions_->addMenu("Column Type");
    typeMenu->setObjectName("menuColumnType");
    // The same action objects as the "Set Column Type" menu, so both run menuColTypeClick.
    typeMenu->addActions(pmenuColType_->actions());
    pmenuGridOptions_->addAction("Delete Column", this, guardedSlot([this] { bbtnDelColClick(); }))->setObjectName("menuDeleteColumn");
    pmenuGridOptions_->addAction("Delete Row", this, guardedSlot([this] { bbtnDelRowClick(); }))->setObjectName("menuDeleteRow");
    connect(agrdImport_, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& pos) { pmenuGridOptions_->popup(agrdImport_->viewport()->mapToGlobal(pos)); }));

    btnImport_ = new QPushButton("Import", this);
    btnImport_->setObjectName("btnImport");
    btnImport_->setDefault(true);
    auto* btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnImport_, &QPushButton::clicked, this, guardedSlot([this] { btnImportClick(); }));
    // Cancel goes through done(), which collapses the navigation panel.
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnImport_);
    buttons->addWidget(btnCancel);

    sbarPreviewImport_ = new QStatusBar(this);
    sbarPreviewImport_->setObjectName("sbarPreviewImport");
    sbarPreviewImport_->setSizeGripEnabled(false);
    auto* counts = new QLabel(sbarPreviewImport_);
    counts->setObjectName("sbarPreviewImportPanel1");
    // Both status labels are found again by object name in refresh().
    sbarPreviewImport_->addPermanentWidget(counts, 1);
    auto* replaced = new QLabel(sbarPreviewImport_);  // characters the code page lacks, when any
    replaced->setObjectName("sbarPreviewImportPanel2");
    sbarPreviewImport_->addPermanentWidget(replaced, 2);

    // The option panels scroll where the screen is lower than they are tall.
    auto* panels = new QWidget;
    panels->setObjectName("pnlImportOptions");
    panels->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName("sbxImportOptions");
    sideScroll->setWidget(panels);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum width leaves room for the vertical scroll bar so it does not cover the panels.
    sideScroll->setMinimumWidth(panels->sizeHint().width() +
                                sideScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sideScroll));
    auto* body = new QHBoxLayout;
    body->addWidget(sideScroll);
    body->addWidget(agrdImport_, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);
    top->addWidget(sbarPreviewImport_);
    resize(900, 640);
}

// Must come before LoadSource: filterIndex becomes the source kind that LoadSource switches on,
// unless the file's extension overrides it.
void TfrmImportData::SetImportSource(const QString& fileName, int filterIndex,
                                     const QString& caption, const QString& buttonCaption) {
    fileName_ = fileName;
    sourceKind_ = filterIndex;
    setWindowTitle(caption);
    buttonCaption_ = buttonCaption;
}

void TfrmImportData::loadTextBytes(const QByteArray& bytes) {
    advpAsciiOptions_->show();
    // Clipboard text enters as UTF-8 bytes and is labelled "The clipboard" in the grid.
    grid_.LoadText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), "The clipboard");
}

// Resets the search fields, panels and grid, then picks the source kind. An extension of XLS
// forces 2 and WKS or WK1 forces 3; an empty name forces 0. Otherwise the given index stays: 1 and
// 5 load text, 4 leaves an empty finished grid. For example, "data.wk1" loads as Lotus whatever
// filter was chosen. Returns false only when loading threw.
bool TfrmImportData::LoadSource() {
    BusyGuard busy;
    // Names the import for the lifetime of this call, for the words of a failure for want of
    // memory.
    const Doing doing(importDoing(fileName_));
    advpExcelOptions_->hide();
    advpAsciiOptions_->hide();
    ledSearch_->clear();
    ledReplace_->clear();
    grid_ = TImportGrid{};  // with the delimiters the locale starts with
    grid_.GuessDelimiters = true;  // unless a text's first lines say otherwise
    showDelimiters();
    cmboxExcelSheets_->clear();
    if (!buttonCaption_.isEmpty()) btnImport_->setText(buttonCaption_);
    if (!fileName_.isEmpty()) {
        const QString ext = "." + QFileInfo(fileName_).suffix().toUpper();
        if (ext == ".XLS") sourceKind_ = 2;
        else if (ext == ".WKS" || ext == ".WK1") sourceKind_ = 3;
    } else {
        sourceKind_ = 0;
    }
    const bool loaded = guarded([&] {
        const std::string path = fileName_.toStdString();
        switch (sourceKind_) {
        case 0:
            // A null clipboard text leaves an empty but finished grid.
            if (const QString text = QApplication::clipboard()->text(); !text.isNull())
                loadTextBytes(text.toUtf8());
            else
                grid_.FinishLoad();
            break;
        case 1:
        case 5:
            advpAsciiOptions_->show();
            grid_.LoadTextFile(path);
            break;
        case 2:
            advpExcelOptions_->show();
            grid_.LoadExcelFile(path);
            // Each sheet's Number is kept as item data, and btnReloadExcelClick reads it back.
            for (const auto& s : grid_.Sheets) cmboxExcelSheets_->addItem(fromCp1252(s.Name), s.Number);
            grid_.FinishLoad();
            break;
        case 3:
            grid_.LoadLotusFile(path);
            grid_.FinishLoad();
            break;
        case 4: grid_.FinishLoad(); break;
        default:
            prompter().showError("Invalid Filter Index: " + QString::number(sourceKind_));
            break;
        }
    }, [this](const std::exception& e) {
        // Even on failure the view is refreshed, so it matches whatever grid_ now holds.
        refresh();
        return loadingErrorText(e);
    });
    if (!loaded) return false;
    showDelimiters();
    refresh();
    // Lets runUnattended skip a second load.
    sourceLoaded_ = true;
    return true;
}

int TfrmImportData::runUnattended() {
    if (!sourceLoaded_ && !LoadSource()) return QDialog::Rejected;
    // Rejected is preset because a failed validation in btnImportClick returns without accepting
    // or rejecting.
    setResult(QDialog::Rejected);
    btnImportClick();
    return result();
}

void TfrmImportData::refresh() {
    hcbUseTitles_->setChecked(grid_.UseTitles());
    // Only one title button is usable at a time: auto-correct with titles on, set a title with
    // them off.
    bbtnAutoCorrectTitles_->setEnabled(grid_.UseTitles());
    bbtnSetTitle_->setEnabled(!grid_.UseTitles());
    model_->Reload();
    if (auto* counts = sbarPreviewImport_->findChild<QLabel*>("sbarPreviewImportPanel1"))
        counts->setText(QString::number(grid_.VariableCount()) + " variable(s) " +
                        QString::number(grid_.DataRowCount()) + " row(s)");
    if (auto* replaced = sbarPreviewImport_->findChild<QLabel*>("sbarPreviewImportPanel2"))
        replaced->setText(grid_.ReplacedCells() > 0 ? fromCp1252(ReplacedCellsText(grid_.ReplacedCells())) : QString());
    hcbDataNavClick();
}

void TfrmImportData::ClearTextBuffer() {
    grid_.ClearTextBuffer();
    // Once the text buffer is gone the text cannot be reparsed, so its options are hidden.
    advpAsciiOptions_->hide();
}

// Gives the bounding box of the selection, with x as column and y as row, so cells between
// selected ones are included. For example, cells (2,3) and (4,5) give left 2, top 3, right 4,
// bottom 5. With nothing selected, it gives the current cell, or column 1, row 2 when there is
// none.
QRect TfrmImportData::selectionRect() const {
    const QModelIndexList sel = agrdImport_->selectionModel()->selectedIndexes();
    QModelIndex cur = agrdImport_->currentIndex();
    if (sel.isEmpty()) {
        if (!cur.isValid()) cur = model_->index(2, 1);
        return QRect(QPoint(cur.column(), cur.row()), QPoint(cur.column(), cur.row()));
    }
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (const QModelIndex& i : sel) {
        l = std::min(l, i.column());
        t = std::min(t, i.row());
        r = std::max(r, i.column());
        b = std::max(b, i.row());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

void TfrmImportData::selectCell(int col, int row) {
    const QModelIndex i = model_->index(row, col);
    agrdImport_->setCurrentIndex(i);
    agrdImport_->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
}

void TfrmImportData::showDelimiters() {
    hcbComma_->setChecked(grid_.Comma);
    hcbTab_->setChecked(grid_.Tab);
    hcbSpace_->setChecked(grid_.Space);
    hcbQuote_->setChecked(grid_.Quote);
    hcbListSep_->setChecked(grid_.ListSeparator);
    // '\0' means the locale has no separate list separator, and the box is then hidden.
    const char listChar = grid_.ListSeparatorChar();
    hcbListSep_->setText(listChar == ';' ? QString("Semicolon")
                                         : "List Separator (" + fromCp1252(std::string(1, listChar)) + ")");
    hcbListSep_->setVisible(listChar != '\0');
}

void TfrmImportData::takeDelimiters() {
    // Check box clicks do not reach the grid on their own; this copies them over before a reparse
    // or import.
    grid_.Comma = hcbComma_->isChecked();
    grid_.Tab = hcbTab_->isChecked();
    grid_.Space = hcbSpace_->isChecked();
    grid_.Quote = hcbQuote_->isChecked();
    grid_.ListSeparator = hcbListSep_->isChecked();
}

void TfrmImportData::btnImportClick() {
    BusyGuard busy;
    takeDelimiters();
    // On a validation error the dialog stays open with the offending cell selected.
    if (const auto error = grid_.Validate()) {
        model_->Reload();
        selectCell(error->Col, error->Row);
        prompter().beep();
        prompter().showError(fromCp1252(error->Text()));
        return;
    }
    model_->Reload();
    ClearTextBuffer();
    // Only a grid with at least one data row and one variable is accepted; otherwise the dialog
    // closes as rejected.
    if (grid_.DataRowCount() > 0 && grid_.VariableCount() > 0) accept();
    else reject();
}

void TfrmImportData::btnReparseClick() {
    takeDelimiters();
    grid_.ReparseText();
    refresh();
}

void TfrmImportData::btnReloadExcelClick() {
    BusyGuard busy;
    // With no sheet in the list (index -1), sheet 0 is used.
    const int selected = cmboxExcelSheets_->currentIndex() < 0 ? 0 : cmboxExcelSheets_->currentData().toInt();
    grid_ = TImportGrid{};
    grid_.SelectedSheet = selected;
    guarded([&] { grid_.LoadExcelFile(fileName_.toStdString()); }, loadingErrorText);
    // FinishLoad and refresh run even when loading failed, so the view shows whatever was read.
    grid_.FinishLoad();
    refresh();
}

void TfrmImportData::hcbUseTitlesClick() {
    grid_.SetUseTitles(hcbUseTitles_->isChecked());
    refresh();
}

void TfrmImportData::menuColTypeClick(const QString& typeName) {
    const QRect r = selectionRect();
    // Column 0 is skipped: a selection of columns 0 to 3 sets types on 1, 2 and 3.
    for (int c = std::max(1, r.left()); c <= r.right(); ++c) grid_.SetColumnType(c, typeName.toStdString());
    model_->Reload();
    hcbDataNavClick();
}

void TfrmImportData::bbtnAutoCorrectTitlesClick() {
    grid_.AutoCorrectTitles();
    model_->Reload();
}

void TfrmImportData::bbtnSetTitleClick() {
    // With column 0 or no cell current, column 1 takes the title.
    const int col = std::max(1, agrdImport_->currentIndex().column());
    QString value = fromCp1252(grid_.Cells(col, 0));
    // Cancelling the prompt leaves the title unchanged.
    if (!prompter().inputQuery("Modify Title", "New Column Title:", value)) return;
    grid_.SetCells(col, 0, toCp1252(value));
    model_->Reload();
}

void TfrmImportData::EditCellValue() {
    const QRect r = selectionRect();
    QModelIndex cur = agrdImport_->currentIndex();
    // With no current cell, the selection's top-left supplies the prefilled value.
    if (!cur.isValid()) cur = model_->index(r.top(), r.left());
    QString value = fromCp1252(grid_.Cells(cur.column(), cur.row()));
    if (!prompter().inputQuery("Modify Value", "New Cell Value:", value)) return;
    // Data cells take the text; the type row, when selected, takes it as the columns' type.
    if (const auto refused = grid_.EditCells(std::max(1, r.left()), std::max(1, r.top()), r.right(), r.bottom(),
                                             cur.column(), cur.row(), toCp1252(value))) {
        prompter().showError(fromCp1252(*refused));
        return;
    }
    model_->Reload();
    agrdImport_->setCurrentIndex(cur);
    hcbDataNavClick();
}

void TfrmImportData::bbtnDelRowClick() {
    const QRect r = selectionRect();
    const int current = agrdImport_->currentIndex().row();
    grid_.DeleteRows(r.top(), r.bottom());
    refresh();
    // Reselects the old row clamped to [2, RowCount - 1]: current row 10 with 6 rows left selects
    // row 5, and no current row (-1) selects row 2.
    selectCell(1, std::min(std::max(current, 2), grid_.RowCount() - 1));
}

void TfrmImportData::bbtnDelColClick() {
    const QRect r = selectionRect();
    grid_.DeleteCols(r.left(), r.right());
    refresh();
}

void TfrmImportData::syncSearch() {
    // Each search command copies the fields afresh, so changes made since the last search apply.
    grid_.Search.Text = toCp1252(ledSearch_->text());
    grid_.Search.Replacement = toCp1252(ledReplace_->text());
    grid_.Search.MatchCase = hcbMatchCase_->isChecked();
    grid_.Search.LeftToRight = hcbSearchLeftToRight_->isChecked();
    grid_.Search.ReplaceCell = hcbReplaceCell_->isChecked();
    grid_.Search.FromStart = hcbReplaceFromStart_->isChecked();
    grid_.Search.ExactMatch = hcbExactMatchCell_->isChecked();
}

void TfrmImportData::btnFindClick() {
    syncSearch();
    const QRect r = selectionRect();
    int col = r.left(), row = r.top();
    // The search starts at the selection's top-left, and FindNextCell moves col and row to the
    // match.
    if (grid_.FindNextCell(col, row, false)) selectCell(col, row);
    else prompter().showInformation("Text not found.");
}

void TfrmImportData::btnReplaceClick() {
    syncSearch();
    const QRect r = selectionRect();
    // Only the selection's top-left cell is replaced.
    grid_.ReplaceInCell(r.left(), r.top());
    model_->Reload();
    hcbDataNavClick();
}

void TfrmImportData::btnReplaceAllClick() {
    syncSearch();
    const QRect r = selectionRect();
    const int count = grid_.ReplaceAll(r.left(), r.top());
    model_->Reload();
    if (count > 0) {
        hcbDataNavClick();
        prompter().showInformation(QString::number(count) + " occurrences replaced in the data.");
    } else {
        prompter().showInformation("No occurrences found in the data.");
    }
    // The search text is cleared after Replace All, so a repeat needs it typed again.
    ledSearch_->clear();
}

void TfrmImportData::hcbDataNavClick() {
    // With the overview off, the picture is cleared and overview_ keeps its last value.
    if (!hcbDataNav_->isChecked()) {
        imgDataNav_->clear();
        return;
    }
    // overview_ is kept so that a later click can be mapped back to a cell.
    overview_ = grid_.Overview();
    QImage img(TImportOverview::kSize, TImportOverview::kSize, QImage::Format_RGB32);
    for (int y = 0; y < TImportOverview::kSize; ++y)
        for (int x = 0; x < TImportOverview::kSize; ++x) img.setPixel(x, y, overviewRgb(overview_.At(x, y)));
    imgDataNav_->setPixmap(QPixmap::fromImage(img));
}

void TfrmImportData::imgDataNavClick(int x, int y) {
    // Clicks do nothing while the overview is off or before one was computed.
    if (!hcbDataNav_->isChecked() || overview_.Pixels.empty()) return;
    // An empty result means the pixel maps to no cell.
    if (const auto cell = TImportGrid::OverviewCell(overview_, x, y, grid_.ColCount(), grid_.RowCount()))
        selectCell(cell->first, cell->second);
}

void TfrmImportData::menuEditCutClick() {
    const QRect r = selectionRect();
    // The cut cells' text goes to the clipboard, and the grid clears them.
    QApplication::clipboard()->setText(fromCp1252(grid_.CutCells(r.left(), r.top(), r.right(), r.bottom())));
    model_->Reload();
    hcbDataNavClick();
}

void TfrmImportData::menuEditCopyClick() {
    const QRect r = selectionRect();
    QApplication::clipboard()->setText(fromCp1252(grid_.CopyCells(r.left(), r.top(), r.right(), r.bottom())));
}

void TfrmImportData::menuEditClearClick() {
    const QRect r = selectionRect();
    grid_.ClearCells(r.left(), r.top(), r.right(), r.bottom());
    model_->Reload();
    hcbDataNavClick();
}

void TfrmImportData::menuEditPasteClick() {
    const QRect r = selectionRect();
    // The clipboard text is pasted starting at the selection's top-left.
    grid_.PasteCells(r.left(), r.top(), toCp1252(QApplication::clipboard()->text()));
    model_->Reload();
    hcbDataNavClick();
}

void TfrmImportData::SetPanelExpanded(QGroupBox* panel, bool expanded) {
    // setChecked emits toggled, which calls this again with the same value; the check stops a
    // loop.
    if (panel->isChecked() != expanded) panel->setChecked(expanded);  // comes back here
    // Only direct children are hidden, so the panel's title and check box stay visible.
    for (QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(expanded);
    // Collapsing the navigation panel also turns the overview off, so no hidden picture is
    // recomputed.
    if (panel == advpDataNavigation_ && !expanded && hcbDataNav_->isChecked()) {
        hcbDataNav_->setChecked(false);
        hcbDataNavClick();
    }
}

void TfrmImportData::done(int result) {
    // Accept, reject and Cancel all pass here, so every close collapses the navigation panel and
    // stops the overview.
    SetPanelExpanded(advpDataNavigation_, false);
    QDialog::done(result);
}

// ---- the main window's commands -------------------------------------------------------------

void ImportIntoNewWindow(TfrmMain& main, const QString& path, int filterIndex) {
    TfrmImportData dialog(&main);
    // An empty path always means the clipboard (kind 0), whatever filter is given.
    dialog.SetImportSource(path, path.isEmpty() ? 0 : filterIndex, "Confirm File Contents",
                           "Open file");
    // A failed load or a cancelled dialog returns before any window is made.
    if (!dialog.LoadSource() || prompter().execDialog(dialog) != QDialog::Accepted) return;
    auto* window = new TfrmKorbForm(main);
    const Doing doing(importDoing(path));
    // The steps after this run whether or not the import threw; on failure the progress is reset
    // to 0.
    guarded(
        [&] {
            BusyGuard busy;
            ImportGridToDataSet(dialog.Grid(), window->sdsMain(), TImportNames::TitlesOrVars,
                                [&main](double f) { main.SetProgress(f); });
        },
        [&main](const std::exception& e) {
            main.SetProgress(0);
            return exceptionMessage(e);
        });
    window->SetModified(true);
    window->Title = path.isEmpty() ? QString("Imported from Clipboard")
                                   : "Imported from " + QFileInfo(path).fileName();
    window->SetWindowTitle(window->Title);
    window->RefreshAfterStructureChange();
    // Only file imports join the recent files.
    if (!path.isEmpty()) main.AddRecentFile(path);
    main.updateActions();
}

// Registers the file-import hook and the clipboard command, which the main window calls by these
// names.
void InstallImportCommands() {
    TfrmMain::ImportFileHook() = [](TfrmMain& main, const QString& path, int filterIndex) {
        ImportIntoNewWindow(main, path, filterIndex);
    };
    TfrmMain::SetCommandHook("actFileOpenClipboard",
                             [](TfrmMain& main) { ImportIntoNewWindow(main, QString(), 0); });
}

}  // namespace korb
