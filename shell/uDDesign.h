// TfrmDataDesign ("Data Design"): one grid row per field with its name, label, type, size,
// decimals, calculation and variable parameters. OK validates the rows and keeps the dialog open
// while any is wrong; the definitions it returns are applied by DataDesignCommand. Its placement
// is kept under "Korbinet\Data Design".
#pragma once

#include <QDialog>

#include "shell/uDDesign_Model.h"

class QPushButton;
class QStatusBar;
class QTableWidget;

namespace korb {

class TfrmKorbForm;

inline constexpr const char* kDataDesignKey = "\\Software\\Brevandor Tech\\Korbinet\\Data Design";
// Told when the rebuild of the records after a change of fields is cancelled: the new fields stay.
inline constexpr const char* kDesignFilterCancelled =
    "The new field definitions are kept. The filter was not applied again and has been removed; "
    "the records are shown in their original order.";
inline constexpr const char* kDesignSortCancelled =
    "Sorting was cancelled: the records are shown in their original order.";
// The colour of an invalid row (a light blue).
inline constexpr unsigned kInvalidRowColor = 15780518;

class TfrmDataDesign : public QDialog {
    Q_OBJECT
public:
    // `settings` format the parameters and read them back.
    TfrmDataDesign(QWidget* owner, const FormatSettings& settings);
    ~TfrmDataDesign() override;  // writes the placement

    // One per field; filled by the caller, rebuilt from the grid by ValidateAll.
    TColDefs Definitions;
    // Writes every definition into a row (at least one row).
    void FillFieldGrid();

    // Checks every row; marks and comments the invalid ones. True when all are valid; then
    // Definitions holds them in grid order.
    bool ValidateAll();
    void btnValidateClick();
    void btnNewFieldClick();
    void btnDeleteFieldClick();
    void btnImportFieldsClick();
    // The expression builder on a row's expression.
    void agrdFieldsEllipsClick(int row);
    // The comment of a row's first cell ("" when valid).
    QString RowComment(int row) const;

    QStatusBar* sbarDataDesign = nullptr;
    QTableWidget* agrdFields = nullptr;
    QPushButton* btnNewField = nullptr;
    QPushButton* btnDeleteField = nullptr;
    QPushButton* btnImportFields = nullptr;
    QPushButton* btnValidate = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    void done(int result) override;

private:
    TDesignRow readRow(int row) const;
    void writeRow(int row, const TDesignRow& cells);
    void appendRow(const TDesignRow& cells);
    void renumber();  // column 0: the row numbers
    void applyEditable(int row);
    void markRow(int row, bool invalid, const QString& comment);
    void showRowComment(int row);

    FormatSettings settings_;
    bool filling_ = false;
};

// Data Design: the dialog on the window's columns; on OK the definitions are applied, and the
// screens and the document brought up to date. Cancel leaves everything as it was. The sort is
// cleared for the command and set again afterwards, and the records are filtered again after a
// change of fields, each behind the processing dialog: Cancel there before the dialog ends the
// command with nothing changed; Cancel after OK keeps the new fields with the records in their
// original order, without the filter when it was the filter that was cancelled, and says so.
void DataDesignCommand(TfrmKorbForm& window);

}  // namespace korb
