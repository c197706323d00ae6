// The export dialog: destinations, options and the file name, over TExportWriter.
#include "io/uExport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDualLst.h"

namespace korb {

// Builds the widgets in code and lays them out on a grid. The variable list spans rows 1 and 2,
// and row 2 takes the spare height, so the list grows when the dialog does. The destination and
// option boxes sit beside it, and the file name and the buttons run across all three columns
// below.
TfrmExportData::TfrmExportData(QWidget* parent) : QDialog(parent) {
    setObjectName("frmExportData");
    setWindowTitle("Export Korbinet Data");

    auto* lblVariables = new QLabel("Variable Selection:", this);
    lbVariables = new QListWidget(this);
    lbVariables->setObjectName("lbVariables");
    lblVariables->setBuddy(lbVariables);
    btnSelectVariables = new QPushButton("Select", this);
    btnSelectVariables->setObjectName("btnSelectVariables");

    gbExportTo = new QGroupBox("Export To:", this);
    gbExportTo->setObjectName("gbExportTo");
    rbtnClipboard = new QRadioButton("Clipboard", gbExportTo);
    rbtnText = new QRadioButton("Text File", gbExportTo);
    rbtnExcel = new QRadioButton("Excel 97 File", gbExportTo);
    rbtnLotus = new QRadioButton("Lotus 123", gbExportTo);
    rbtnKorbinet = new QRadioButton("Korbinet File", gbExportTo);
    auto* exportTo = new QVBoxLayout(gbExportTo);
    // The five destination buttons go in one button group, so checking one unchecks the others.
    // The comma and tab buttons are exclusive on their own because they share the options box as
    // parent.
    auto* targets = new QButtonGroup(this);
    const std::pair<QRadioButton*, const char*> targetButtons[] = {
        {rbtnClipboard, "rbtnClipboard"}, {rbtnText, "rbtnText"}, {rbtnExcel, "rbtnExcel"},
        {rbtnLotus, "rbtnLotus"}, {rbtnKorbinet, "rbtnKorbinet"}};
    for (auto [button, name] : targetButtons) {
        button->setObjectName(name);
        exportTo->addWidget(button);
        targets->addButton(button);
    }
    // Clipboard is the starting destination. setChecked emits no clicked signal, so the
    // constructor calls rbtnExportToClick itself at the end to set up the controls for it.
    rbtnClipboard->setChecked(true);

    gbOptions = new QGroupBox("Options:", this);
    gbOptions->setObjectName("gbOptions");
    rbtnComma = new QRadioButton("Comma Delimited", gbOptions);
    rbtnComma->setObjectName("rbtnComma");
    rbtnTab = new QRadioButton("Tab Delimited", gbOptions);
    rbtnTab->setObjectName("rbtnTab");
    rbtnTab->setChecked(true);
    cboxQuotes = new QCheckBox("Enclose text in quotes", gbOptions);
    cboxQuotes->setObjectName("cboxQuotes");
    cboxQuotes->setChecked(true);
    cboxTrim = new QCheckBox("Trim text fields", gbOptions);
    cboxTrim->setObjectName("cboxTrim");
    auto* options = new QVBoxLayout(gbOptions);
    options->addWidget(rbtnComma);
    options->addWidget(rbtnTab);
    options->addWidget(cboxQuotes);
    options->addWidget(cboxTrim);
    options->addStretch();

    // The file-name edit with its save-dialog button.
    auto* lblFilename = new QLabel("Name for Exported File:", this);
    fneFilename = new QLineEdit(this);
    fneFilename->setObjectName("fneFilename");
    lblFilename->setBuddy(fneFilename);
    fneFilenameButton = new QToolButton(this);
    fneFilenameButton->setObjectName("fneFilenameButton");
    fneFilenameButton->setText("...");

    btnExport = new QPushButton("&Export", this);
    btnExport->setObjectName("btnExport");
    btnExport->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblVariables, 0, 0);
    grid->addWidget(lbVariables, 1, 0, 2, 1);
    grid->addWidget(btnSelectVariables, 3, 0, Qt::AlignLeft);
    grid->addWidget(gbExportTo, 1, 1);
    grid->addWidget(gbOptions, 1, 2);
    auto* file = new QHBoxLayout;
    file->addWidget(fneFilename, 1);
    file->addWidget(fneFilenameButton);
    grid->addWidget(lblFilename, 4, 0, 1, 3);
    grid->addLayout(file, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 6, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);

    connect(btnSelectVariables, &QPushButton::clicked, this, guardedSlot([this] { btnSelectVariablesClick(); }));
    // Every destination button runs the same handler, which reads the checked button through
    // target() rather than caring which button was clicked.
    for (auto [button, name] : targetButtons)
        connect(button, &QRadioButton::clicked, this, guardedSlot([this] { rbtnExportToClick(); }));
    connect(fneFilenameButton, &QToolButton::clicked, this, guardedSlot([this] { fneFilenameButtonClick(); }));
    connect(btnExport, &QPushButton::clicked, this, guardedSlot([this] { btnExportClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    rbtnExportToClick();
    resize(520, 360);
}

TfrmExportData::~TfrmExportData() = default;

void TfrmExportData::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only. The list is therefore filled once, after the caller
    // has set FSourceDataSet, and showing the dialog again keeps what the user chose.
    if (!shown_) {
        shown_ = true;
        guarded([this] { FormShow(); });
    }
}

// Field names come from the data set's own field order, converted from Windows-1252. DoExport
// converts the chosen names back with toCp1252 so that the writer can find its fields by name. The
// list is empty while no data set is set.
QStringList TfrmExportData::fieldNames() const {
    QStringList names;
    if (FSourceDataSet)
        for (int f = 0; f < FSourceDataSet->FieldCount(); ++f)
            names << fromCp1252(FSourceDataSet->Field(f).FieldName());
    return names;
}

// The names currently in the list, from top to bottom. This is the order in which the writer lays
// out columns for text and sheets.
QStringList TfrmExportData::chosenNames() const {
    QStringList names;
    for (int i = 0; i < lbVariables->count(); ++i) names << lbVariables->item(i)->text();
    return names;
}

void TfrmExportData::FormShow() {
    lbVariables->clear();
    lbVariables->addItems(fieldNames());
}

void TfrmExportData::btnSelectVariablesClick() {
    // The names not chosen are kept in data-set order. When the dual list is confirmed, the list
    // takes `selected` as RunDualList leaves it. When it is cancelled, the list is left untouched.
    QStringList selected = chosenNames();
    QStringList unselected;
    for (const QString& name : fieldNames())
        if (!selected.contains(name)) unselected << name;
    if (!RunDualList(this, "Select Variables to Export", {}, {}, unselected, selected)) return;
    lbVariables->clear();
    lbVariables->addItems(selected);
}

// Clipboard is the fallback whenever none of the other four buttons is checked.
TExportTarget TfrmExportData::target() const {
    if (rbtnText->isChecked()) return TExportTarget::Text;
    if (rbtnExcel->isChecked()) return TExportTarget::Excel;
    if (rbtnLotus->isChecked()) return TExportTarget::Lotus;
    if (rbtnKorbinet->isChecked()) return TExportTarget::Korbinet;
    return TExportTarget::Clipboard;
}

void TfrmExportData::rbtnExportToClick() {
    const TExportTarget t = target();
    // Only the clipboard and text destinations use the delimiter and quote options. A Korbinet
    // file stores values as they are, so trimming does not apply to it.
    const bool delimited = t == TExportTarget::Clipboard || t == TExportTarget::Text;
    rbtnComma->setEnabled(delimited);
    rbtnTab->setEnabled(delimited);
    cboxQuotes->setEnabled(delimited);
    fneFilename->setEnabled(t != TExportTarget::Clipboard);
    fneFilenameButton->setEnabled(t != TExportTarget::Clipboard);
    cboxTrim->setEnabled(t != TExportTarget::Korbinet);
    switch (t) {
        case TExportTarget::Text:
            // The filter is a list of description|pattern pairs for the save dialog. The default
            // extension is kept with its "*." prefix here and stripped in fneFilenameButtonClick,
            // so "*.txt" is offered as "txt".
            fileFilter_ = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
            defaultExt_ = "*.txt";
            break;
        case TExportTarget::Excel:
            fileFilter_ = "Excel Worksheet files (*.xls)|*.xls|All files (*.*)|*.*";
            defaultExt_ = "*.xls";
            break;
        case TExportTarget::Lotus:
            fileFilter_ = "Lotus Worksheet files (*.wks)|*.wks|All files (*.*)|*.*";
            defaultExt_ = "*.wks";
            break;
        case TExportTarget::Korbinet:
            fileFilter_ = "Korbinet files (*.kbf)|*.kbf|All files (*.*)|*.*";
            defaultExt_ = "*.kbf";
            break;
        case TExportTarget::Clipboard:
            break;  // the edit is disabled; its last filter stays
    }
}

void TfrmExportData::fneFilenameButtonClick() {
    FileDialogRequest request;
    request.filter = fileFilter_;
    // The current text seeds the save dialog. Cancelling the dialog leaves the edit as it was.
    request.fileName = fneFilename->text();
    request.defaultExt = QString(defaultExt_).remove(QLatin1String("*."));
    const FileDialogResult chosen = prompter().saveFile(request);
    if (chosen.accepted) fneFilename->setText(chosen.fileName);
}

// The checks run in a fixed order: first the file name (not needed for the clipboard), then at
// least one chosen variable, then a data set. The first check that fails moves focus to its
// control, or warns, and returns false, so the export never starts.
bool TfrmExportData::CheckInput() {
    if (target() != TExportTarget::Clipboard && fneFilename->text().trimmed().isEmpty()) {
        fneFilename->setFocus();
        prompter().beep();
        return false;
    }
    if (lbVariables->count() == 0) {
        lbVariables->setFocus();
        prompter().beep();
        return false;
    }
    if (!FSourceDataSet) {
        prompter().showWarning("No data to save.");
        return false;
    }
    return true;
}

void TfrmExportData::btnExportClick() {
    // PumpMessages below can deliver another click on Export while this one is still running. The
    // isBusy check makes that second click do nothing.
    if (BusyGuard::isBusy() || !CheckInput()) return;  // no second export from the pump below
    bool done = false;
    {
        BusyGuard busy;
        PumpMessages();  // the dialog repaints before the export starts
        // guarded reports a failure of DoExport with this message and returns false. The busy
        // state is released before the message is built, and on failure the dialog stays open for
        // another try.
        done = guarded([this] { DoExport(); }, [&busy](const std::exception& e) {
            busy.release();
            return "Error occurred exporting file (" + exceptionMessage(e) + ").";
        });
    }
    // Only a completed export closes the dialog as accepted, and that is what ExportData reports
    // as true.
    if (done) accept();
}

void TfrmExportData::DoExport() {
    TExportOptions options;
    options.Target = target();
    options.Comma = rbtnComma->isChecked();
    options.Quotes = cboxQuotes->isChecked();
    options.Trim = cboxTrim->isChecked();
    options.FileName = fneFilename->text().trimmed().toStdString();
    std::vector<std::string> names;
    for (const QString& name : chosenNames()) names.push_back(toCp1252(name));
    TExportWriter writer(*FSourceDataSet, std::move(names), FRecordNumbers, options);
    switch (options.Target) {
        case TExportTarget::Clipboard: {
            // Text() builds its content as UTF-8, which is why the clipboard text is decoded with
            // fromUtf8.
            const TExportText text = writer.Text();
            const std::string_view bytes = text.view();
            QApplication::clipboard()->setText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
            break;
        }
        case TExportTarget::Text: {
            const TExportText text = writer.Text();
            // A text file that cannot be saved has its own message; the dialog still closes.
            guarded([&] { writer.WriteTextFile(text); }, [](const std::exception& e) {
                return "Unable to save the file (Error: " + exceptionMessage(e) + ")";
            });
            break;
        }
        // Excel, Lotus and Korbinet files are written by the writer. Their errors reach the
        // guarded call in btnExportClick, so the dialog stays open.
        default:
            writer.WriteFile();
            break;
    }
}

bool ExportData(QWidget* parent, TStatDataSet& dataSet, const std::vector<int32_t>& recordNumbers) {
    TfrmExportData dialog(parent);
    // The data set is not owned and must outlive the modal run. The record numbers are copied.
    dialog.FSourceDataSet = &dataSet;
    dialog.FRecordNumbers = recordNumbers;
    return prompter().execDialog(dialog) == QDialog::Accepted;
}

}  // namespace korb
