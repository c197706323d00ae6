// TfrmExportData ("Export Korbinet Data"): chosen fields of a data set to the clipboard, a
// delimited text file, an Excel 97 workbook, a Lotus worksheet or a Korbinet data file. The data
// window opens it for its data, the multivariate screens for their result tables, sometimes with
// the record numbers to export. The writing itself is TExportWriter's (uExport_Writer).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "io/uExport_Writer.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace korb {

class TStatDataSet;

class TfrmExportData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportData(QWidget* parent = nullptr);
    ~TfrmExportData() override;

    // Set by the caller before the dialog is shown; not owned.
    TStatDataSet* FSourceDataSet = nullptr;
    // 1-based record numbers to export, in order; empty for every record.
    std::vector<int32_t> FRecordNumbers;

    // The file-name edit's save-dialog filter and default extension for the checked destination.
    const QString& FileFilter() const { return fileFilter_; }
    const QString& DefaultExt() const { return defaultExt_; }

    // Handlers, public for tests.
    void FormShow();
    void btnSelectVariablesClick();
    void rbtnExportToClick();
    void fneFilenameButtonClick();
    bool CheckInput();
    void btnExportClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TExportTarget target() const;
    QStringList chosenNames() const;
    QStringList fieldNames() const;
    void DoExport();

    QListWidget* lbVariables;
    QPushButton* btnSelectVariables;
    QGroupBox* gbExportTo;
    QRadioButton* rbtnClipboard;
    QRadioButton* rbtnText;
    QRadioButton* rbtnExcel;
    QRadioButton* rbtnLotus;
    QRadioButton* rbtnKorbinet;
    QGroupBox* gbOptions;
    QRadioButton* rbtnComma;
    QRadioButton* rbtnTab;
    QCheckBox* cboxQuotes;
    QCheckBox* cboxTrim;
    QLineEdit* fneFilename;
    QToolButton* fneFilenameButton;
    QPushButton* btnExport;
    QPushButton* btnCancel;
    QString fileFilter_;
    QString defaultExt_;
    bool shown_ = false;
};

// Opens the export dialog modally on `dataSet` (the data window's data, or a screen's result
// table) with the record numbers to export (empty: every record). True after a successful export.
bool ExportData(QWidget* parent, TStatDataSet& dataSet,
                const std::vector<int32_t>& recordNumbers = {});

}  // namespace korb
