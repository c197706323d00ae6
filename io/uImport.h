// TfrmImportData: the modal preview through which text files, clipboard text, Excel workbooks and
// Lotus worksheets enter the program. A thin view over TImportGrid (io/uImportGrid.h), which
// holds the cells and every rule; the caller reads Grid() after OK and fills a data set with
// ImportGridToDataSet.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include "io/uImportGrid.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;

namespace korb {

class TfrmMain;

// The grid as a table model: cells shown and edited as Windows-1252 text.
class TImportGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TImportGridModel(TImportGrid& grid, QObject* parent = nullptr)
        : QAbstractTableModel(parent), grid_(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reload() { beginResetModel(); endResetModel(); }

signals:
    void cellsEdited(int col, int row);
    // A text typed over the type row names no type, or a typed cell could not be taken: the
    // words why (the cell stays as it was).
    void typeRefused(const QString& why);

private:
    TImportGrid& grid_;
};

class TfrmImportData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportData(QWidget* parent = nullptr);
    ~TfrmImportData() override;

    // Path (empty: the clipboard), the Open dialog's filter index, caption and button caption.
    void SetImportSource(const QString& fileName, int filterIndex, const QString& caption,
                         const QString& buttonCaption);
    // Loads the source; false (after the error box) when it failed. Called before the dialog
    // is shown.
    bool LoadSource();
    // What the dialog does with no one to answer it (a prompter that asks no user): loads the
    // source unless it is loaded and imports with the defaults, as Import pressed at once.
    // Accepted when imported; a refusal goes through the prompter as an error.
    Q_INVOKABLE int runUnattended();

    TImportGrid& Grid() { return grid_; }
    TImportGridModel* Model() const { return model_; }
    QTableView* GridView() const { return agrdImport_; }
    int SourceKind() const { return sourceKind_; }
    void ClearTextBuffer();

    // Handlers (public so tests and menus reach the same code).
    void btnImportClick();
    void btnReparseClick();
    void btnReloadExcelClick();
    void hcbUseTitlesClick();
    void menuColTypeClick(const QString& typeName);
    void bbtnAutoCorrectTitlesClick();
    void bbtnSetTitleClick();
    void EditCellValue();
    void bbtnDelRowClick();
    void bbtnDelColClick();
    void btnFindClick();
    void btnReplaceClick();
    void btnReplaceAllClick();
    void hcbDataNavClick();
    void imgDataNavClick(int x, int y);
    void menuEditCutClick();
    void menuEditCopyClick();
    void menuEditPasteClick();
    void menuEditClearClick();  // Cut without the clipboard (the Delete key)
    // A collapsible panel opened (true) or closed; closing Data Navigation turns the overview off.
    void SetPanelExpanded(QGroupBox* panel, bool expanded);
    void done(int result) override;

private:
    void build();
    void refresh();
    void syncSearch();
    void selectCell(int col, int row);
    QRect selectionRect() const;  // left, top, right, bottom in grid cells
    void loadTextBytes(const QByteArray& bytes);
    void showDelimiters();   // the boxes from the grid
    void takeDelimiters();   // the grid's delimiters from the boxes

    TImportGrid grid_;
    TImportGridModel* model_ = nullptr;
    QString fileName_;
    int sourceKind_ = 0;
    bool sourceLoaded_ = false;
    QString buttonCaption_;
    TImportOverview overview_;

    QTableView* agrdImport_ = nullptr;
    QStatusBar* sbarPreviewImport_ = nullptr;
    QPushButton* btnImport_ = nullptr;
    QGroupBox* advpExcelOptions_ = nullptr;
    QComboBox* cmboxExcelSheets_ = nullptr;
    QGroupBox* advpAsciiOptions_ = nullptr;
    QCheckBox *hcbComma_ = nullptr, *hcbTab_ = nullptr, *hcbSpace_ = nullptr, *hcbQuote_ = nullptr,
              *hcbListSep_ = nullptr;
    QCheckBox* hcbUseTitles_ = nullptr;
    QPushButton *bbtnAutoCorrectTitles_ = nullptr, *bbtnSetTitle_ = nullptr;
    QMenu* pmenuColType_ = nullptr;
    QLineEdit *ledSearch_ = nullptr, *ledReplace_ = nullptr;
    QCheckBox *hcbMatchCase_ = nullptr, *hcbSearchLeftToRight_ = nullptr, *hcbReplaceCell_ = nullptr,
              *hcbReplaceFromStart_ = nullptr, *hcbExactMatchCell_ = nullptr, *hcbDataNav_ = nullptr;
    QLabel* imgDataNav_ = nullptr;
    QGroupBox* advpDataNavigation_ = nullptr;
    QMenu* pmenuGridOptions_ = nullptr;
};

// Connects the main window's Open (other extensions) and Open Clipboard to the preview and a new
// data window.
void InstallImportCommands();
// The import of a path (empty: the clipboard) into a new data window.
void ImportIntoNewWindow(TfrmMain& main, const QString& path, int filterIndex);

}  // namespace korb
