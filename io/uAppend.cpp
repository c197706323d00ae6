#include "io/uAppend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "charts/VisTools.h"
#include "io/uBaseOdbc_Import.h"
#include "io/uHistorian.h"
#include "io/uImpODBC.h"
#include "io/uImport.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Colors.h"
#include "platform/rtl/Win1252.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

namespace korb {

namespace {

QString gMatchDiff = QStringLiteral("1");
int gMatchUnit = muMinutes;

// A small picture of a method: rows of a table, the new ones shaded at the end or interleaved.
QPixmap methodPicture(bool merge) {
    QPixmap pm(40, 32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::black);
    for (int r = 0; r < 6; ++r) {
        const bool isNew = merge ? r % 2 == 1 : r >= 4;
        p.fillRect(2, 2 + r * 5, 36, 4, isNew ? QColor(0, 128, 0) : QColor(0, 0, 128));
    }
    return pm;
}

}  // namespace

QString TfrmAppendData::RememberedDifference() { return gMatchDiff; }
int TfrmAppendData::RememberedUnit() { return gMatchUnit; }

// ---- the link box ----------------------------------------------------------------------------

TLinkBox::TLinkBox(TfrmAppendData& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setMinimumWidth(50);
}

void TLinkBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    // The middle of a list's row in this box's coordinates (scrolling and item height included).
    const auto rowY = [this](QListWidget* list, int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return mapFromGlobal(list->viewport()->mapToGlobal(r.center())).y();
    };
    bool below = false, above = false;
    const int w = width(), h = height();
    for (size_t i = 0; i < owner_.mapping_.size(); ++i) {
        const int to = owner_.mapping_[i];
        if (to <= 0 || to > owner_.lbNew_->count()) continue;
        const int y1 = rowY(owner_.lbOriginal_, int(i));
        const int y2 = rowY(owner_.lbNew_, to - 1);
        p.fillRect(0, y1 - 3, 6, 6, Qt::black);
        p.fillRect(w - 6, y2 - 3, 6, 6, Qt::black);
        p.drawLine(6, y1, w - 7, y2);
        below = below || y1 >= h || y2 >= h;
        above = above || y1 < 0 || y2 < 0;
    }
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const int cx = w / 2;
    if (below) p.drawPolygon(QPolygon({QPoint(cx - 6, h - 8), QPoint(cx + 6, h - 8), QPoint(cx, h - 1)}));
    if (above) p.drawPolygon(QPolygon({QPoint(cx - 6, 7), QPoint(cx + 6, 7), QPoint(cx, 0)}));
}

// ---- the dialog -------------------------------------------------------------------------------

TfrmAppendData::TfrmAppendData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAppendData"));
    setWindowTitle(QStringLiteral("Append New Data"));
    build();
    // FormCreate: the section captions in the application's colours, the remembered difference.
    const IKorbFrame* frame = nullptr;
    for (QWidget* w = parent; w && !frame; w = w->parentWidget()) {
        if (auto* window = dynamic_cast<TfrmKorbForm*>(w)) frame = &window->Frame();
        else frame = dynamic_cast<const IKorbFrame*>(w);
    }
    if (frame)
        for (TGradient* g : {gradMethodSelect_, gradMerge_, gradMatch_}) {
            const TColor caption = qColorToColor(frame->CaptionColor());
            g->setColorStart(caption);
            g->setColorEnd(caption);
            QPalette pal = g->palette();
            pal.setColor(QPalette::WindowText, frame->CaptionTextColor());
            g->setPalette(pal);
        }
    edMatchDiff_->setText(gMatchDiff);
    cmboxMatchUnit_->setCurrentIndex(gMatchUnit);
}

TfrmAppendData::~TfrmAppendData() = default;

void TfrmAppendData::build() {
    auto* root = new QVBoxLayout(this);
    const auto section = [&](TGradient*& g, const char* name, const char* caption) {
        g = named(new TGradient(this), name);
        g->setCaption(QString::fromLatin1(caption));
        g->setAlignment(Qt::AlignLeft);
        g->setColorStart(clNavy);
        g->setColorEnd(clNavy);
        QPalette pal = g->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        g->setPalette(pal);
        g->setFixedHeight(20);
        root->addWidget(g);
    };

    section(gradMethodSelect_, "gradMethodSelect", " Select the method of inserting new data:");
    auto* methods = new QGridLayout;
    const auto method = [&](int row, QRadioButton*& rb, const char* rbName, const char* imgName,
                            QLabel*& lbl, const char* lblName, const char* text, bool merge) {
        rb = named(new QRadioButton(this), rbName);
        auto* img = named(new QLabel(this), imgName);
        img->setPixmap(methodPicture(merge));
        lbl = named(new QLabel(QString::fromLatin1(text), this), lblName);
        lbl->setWordWrap(true);
        lbl->setCursor(Qt::PointingHandCursor);
        lbl->installEventFilter(this);
        methods->addWidget(rb, row, 0);
        methods->addWidget(img, row, 1);
        methods->addWidget(lbl, row, 2);
        connect(rb, &QRadioButton::clicked, this, guardedSlot(this, &TfrmAppendData::rbtnAppendMethodClick));
    };
    method(0, rbtnAppend_, "rbtnAppend", "imgAppend", lblAppend_, "lblAppend",
           "Add data to the end of the existing data.", false);
    method(1, rbtnMerge_, "rbtnMerge", "imgMerge", lblMerge_, "lblMerge",
           "Merge the new data into the existing data.", true);
    methods->setColumnStretch(2, 1);
    root->addLayout(methods);
    rbtnAppend_->setChecked(true);

    section(gradMerge_, "gradMerge", " Merge Settings (date, integer and char variables only):");
    auto* merge = new QGridLayout;
    merge->addWidget(named(new QLabel(QStringLiteral("Existing Variable:"), this), "lblMergeOrig"), 0, 0);
    cmboxMergeOrig_ = named(new QComboBox(this), "cmboxMergeOrig");
    merge->addWidget(cmboxMergeOrig_, 0, 1);
    merge->addWidget(named(new QLabel(QStringLiteral("Merged Variable:"), this), "lblMergeNew"), 0, 2);
    cmboxMergeNew_ = named(new QComboBox(this), "cmboxMergeNew");
    merge->addWidget(cmboxMergeNew_, 0, 3);
    cboxExactMatch_ = named(new QCheckBox(QStringLiteral("Exact match of date values only"), this), "cboxExactMatch");
    merge->addWidget(cboxExactMatch_, 1, 0, 1, 2);
    merge->addWidget(named(new QLabel(QStringLiteral("Allowed Difference:"), this), "lblMatchDiff"), 1, 2);
    auto* diff = new QHBoxLayout;
    edMatchDiff_ = named(new QLineEdit(QStringLiteral("1"), this), "edMatchDiff");
    cmboxMatchUnit_ = named(new QComboBox(this), "cmboxMatchUnit");
    cmboxMatchUnit_->addItems({"Second(s)", "Minute(s)", "Hour(s)", "Day(s)"});
    cmboxMatchUnit_->setCurrentIndex(1);
    diff->addWidget(edMatchDiff_);
    diff->addWidget(cmboxMatchUnit_);
    merge->addLayout(diff, 1, 3);
    cboxOmitOther_ = named(new QCheckBox(QStringLiteral("Don't Append unmatched data to end of table"), this), "cboxOmitOther");
    cboxOverwrite_ = named(new QCheckBox(QStringLiteral("Overwrite non-empty values in table"), this), "cboxOverwrite");
    merge->addWidget(cboxOmitOther_, 2, 0, 1, 4);
    merge->addWidget(cboxOverwrite_, 3, 0, 1, 4);
    root->addLayout(merge);
    for (QWidget* w : std::initializer_list<QWidget*>{cmboxMergeOrig_, cmboxMergeNew_, cboxExactMatch_, edMatchDiff_,
                                                      cmboxMatchUnit_, cboxOmitOther_, cboxOverwrite_})
        w->setEnabled(false);
    for (const char* n : {"lblMergeOrig", "lblMergeNew", "lblMatchDiff"}) findChild<QLabel*>(n)->setEnabled(false);
    connect(cboxExactMatch_, &QCheckBox::clicked, this, guardedSlot(this, &TfrmAppendData::cboxExactMatchClick));
    connect(cmboxMergeOrig_, &QComboBox::activated, this, guardedSlot(this, &TfrmAppendData::cmboxMergeOrigChange));

    section(gradMatch_, "gradMatch", " Select how variables will be merged to existing variables:");
    auto* lists = new QGridLayout;
    lists->addWidget(named(new QLabel(QStringLiteral("Existing Variables (non-Calculated):"), this), "lblOrigList"), 0, 0);
    lists->addWidget(named(new QLabel(QStringLiteral("Variables in Merge Data:"), this), "lblNewList"), 0, 2);
    lbOriginal_ = named(new QListWidget(this), "lbOriginal");
    lbNew_ = named(new QListWidget(this), "lbNew");
    pbxLink_ = named(new TLinkBox(*this, this), "pbxLink");
    lists->addWidget(lbOriginal_, 1, 0);
    lists->addWidget(pbxLink_, 1, 1);
    lists->addWidget(lbNew_, 1, 2);
    btnUnLinkOrig_ = named(new QPushButton(QStringLiteral("Remove Mapping"), this), "btnUnLinkOrig");
    btnLink_ = named(new QPushButton(QStringLiteral("Map Variable"), this), "btnLink");
    btnUnLinkNew_ = named(new QPushButton(QStringLiteral("Remove Mapping"), this), "btnUnLinkNew");
    lists->addWidget(btnUnLinkOrig_, 2, 0);
    lists->addWidget(btnLink_, 2, 1);
    lists->addWidget(btnUnLinkNew_, 2, 2);
    root->addLayout(lists, 1);
    connect(btnLink_, &QPushButton::clicked, this, guardedSlot(this, &TfrmAppendData::btnLinkClick));
    connect(btnUnLinkOrig_, &QPushButton::clicked, this, guardedSlot(this, &TfrmAppendData::btnUnLinkOrigClick));
    connect(btnUnLinkNew_, &QPushButton::clicked, this, guardedSlot(this, &TfrmAppendData::btnUnLinkNewClick));
    for (QListWidget* l : {lbOriginal_, lbNew_}) {
        connect(l->verticalScrollBar(), &QScrollBar::valueChanged, pbxLink_, qOverload<>(&QWidget::update));
        connect(l, &QListWidget::currentRowChanged, pbxLink_, qOverload<>(&QWidget::update));
    }

    pbarAppend_ = named(new QProgressBar(this), "pbarAppend");
    pbarAppend_->setRange(0, 100);
    pbarAppend_->setValue(0);
    root->addWidget(pbarAppend_);
    auto* bev = named(new QFrame(this), "bevBottom");
    bev->setFrameShape(QFrame::HLine);
    root->addWidget(bev);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnAppend_ = named(new QPushButton(QStringLiteral("Add Data"), this), "btnAppend");
    btnCancel_ = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    buttons->addWidget(btnAppend_);
    buttons->addWidget(btnCancel_);
    root->addLayout(buttons);
    connect(btnAppend_, &QPushButton::clicked, this, guardedSlot(this, &TfrmAppendData::btnAppendClick));
    connect(btnCancel_, &QPushButton::clicked, this, guardedSlot(this, &TfrmAppendData::reject));
    resize(560, 520);
}

bool TfrmAppendData::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == lblAppend_ || watched == lblMerge_)) {
        guarded([&] {
            (watched == lblAppend_ ? rbtnAppend_ : rbtnMerge_)->setChecked(true);
            rbtnAppendMethodClick();
        });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAppendData::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        guarded([this] { FormShow(); });
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TfrmAppendData::FormShow() {
    shown_ = true;
    if (!TargetDataSet || !SourceDataSet || !TargetDataSet->DataStore() || !SourceDataSet->DataStore()) {
        btnAppend_->setEnabled(false);
        return;
    }
    const TStatDSData& target = *TargetDataSet->DataStore();
    const TStatDSData& source = *SourceDataSet->DataStore();
    const auto keyType = [](const TStatCol& c) {
        return c.FieldType == ftString || c.FieldType == ftInteger || c.FieldType == ftDateTime;
    };
    cmboxMergeOrig_->clear();
    cmboxMergeOrig_->addItem(QStringLiteral("RecNo"));
    lbOriginal_->clear();
    for (int32_t j = 0; j < target.GetFieldCount(); ++j) {
        const TStatCol& c = *target.GetColumn(j);
        if (keyType(c)) cmboxMergeOrig_->addItem(fromCp1252(c.Name));
        if (!c.IsCalculated()) lbOriginal_->addItem(fromCp1252(c.Name));
    }
    cmboxMergeOrig_->setCurrentIndex(-1);
    lbNew_->clear();
    cmboxMergeNew_->clear();
    for (int32_t j = 0; j < source.GetFieldCount(); ++j) {
        const TStatCol& c = *source.GetColumn(j);
        auto* item = new QListWidgetItem(fromCp1252(c.Name), lbNew_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        if (keyType(c)) cmboxMergeNew_->addItem(fromCp1252(c.Name));
    }
    cmboxMergeNew_->setCurrentIndex(-1);
    mapping_.assign(size_t(lbOriginal_->count()), 0);
    for (int i = 0; i < lbOriginal_->count(); ++i)
        for (int k = 0; k < lbNew_->count(); ++k)
            if (lbOriginal_->item(i)->text().compare(lbNew_->item(k)->text(), Qt::CaseInsensitive) == 0) {
                mapping_[size_t(i)] = k + 1;
                break;
            }
    mappingChanged();
}

void TfrmAppendData::mappingChanged() { pbxLink_->update(); }

void TfrmAppendData::rbtnAppendMethodClick() {
    const bool merge = rbtnMerge_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{cmboxMergeOrig_, cmboxMergeNew_, cboxExactMatch_,
                                                      cboxOmitOther_, cboxOverwrite_})
        w->setEnabled(merge);
    for (const char* n : {"lblMergeOrig", "lblMergeNew"}) findChild<QLabel*>(n)->setEnabled(merge);
}

void TfrmAppendData::cboxExactMatchClick() {
    const bool on = cboxExactMatch_->isChecked();
    cmboxMatchUnit_->setEnabled(on);
    edMatchDiff_->setEnabled(on);
    findChild<QLabel*>("lblMatchDiff")->setEnabled(on);
}

void TfrmAppendData::cmboxMergeOrigChange() {
    if (cmboxMergeNew_->currentIndex() >= 0) return;
    const int k = cmboxMergeNew_->findText(cmboxMergeOrig_->currentText(), Qt::MatchFixedString);
    if (k >= 0) cmboxMergeNew_->setCurrentIndex(k);
}

void TfrmAppendData::btnLinkClick() {
    const int orig = lbOriginal_->currentRow(), added = lbNew_->currentRow();
    if (orig < 0 || added < 0) return;
    if (mapping_[size_t(orig)] == added + 1) return;
    for (int& m : mapping_)
        if (m == added + 1) m = 0;
    mapping_[size_t(orig)] = added + 1;
    mappingChanged();
}

void TfrmAppendData::btnUnLinkOrigClick() {
    const int orig = lbOriginal_->currentRow();
    if (orig < 0) return;
    mapping_[size_t(orig)] = 0;
    mappingChanged();
}

void TfrmAppendData::btnUnLinkNewClick() {
    const int added = lbNew_->currentRow();
    if (added < 0) return;
    for (int& m : mapping_)
        if (m == added + 1) m = 0;
    mappingChanged();
}

TAppendSettings TfrmAppendData::Settings() const {
    TAppendSettings s;
    s.Merge = rbtnMerge_->isChecked();
    s.KeyOrig = toCp1252(cmboxMergeOrig_->currentText());
    s.KeyNew = toCp1252(cmboxMergeNew_->currentText());
    s.ExactMatch = cboxExactMatch_->isChecked();
    s.MatchDiff = toCp1252(edMatchDiff_->text());
    s.MatchUnit = cmboxMatchUnit_->currentIndex();
    s.OmitOther = cboxOmitOther_->isChecked();
    s.Overwrite = !cboxOverwrite_->isEnabled() || cboxOverwrite_->isChecked();
    s.MappedTo.assign(size_t(lbNew_->count()), std::string());
    s.Ticked.assign(size_t(lbNew_->count()), true);
    for (int k = 0; k < lbNew_->count(); ++k) s.Ticked[size_t(k)] = lbNew_->item(k)->checkState() == Qt::Checked;
    for (size_t i = 0; i < mapping_.size(); ++i)
        if (mapping_[i] > 0) s.MappedTo[size_t(mapping_[i] - 1)] = toCp1252(lbOriginal_->item(int(i))->text());
    return s;
}

void TfrmAppendData::btnAppendClick() {
    if (running_) return;
    if (rbtnMerge_->isChecked()) {
        for (QComboBox* key : {cmboxMergeOrig_, cmboxMergeNew_})
            if (key->currentText().isEmpty()) {
                key->setFocus();
                prompter().beep();
                return;
            }
    }
    if (cboxExactMatch_->isChecked()) {
        const auto d = TryStrToFloat(toCp1252(edMatchDiff_->text()), FormatSettings::english());
        if (!d || *d <= 0) {
            edMatchDiff_->setFocus();
            prompter().beep();
            return;
        }
    }
    AppendRecords();
    accept();
}

void TfrmAppendData::AppendRecords() {
    gMatchDiff = edMatchDiff_->text();
    gMatchUnit = cmboxMatchUnit_->currentIndex();
    if (!TargetDataSet || !SourceDataSet) return;
    running_ = true;
    stop_ = std::stop_source();
    btnAppend_->setEnabled(false);
    struct Done {
        TfrmAppendData& d;
        ~Done() {
            d.running_ = false;
            d.pbarAppend_->setValue(0);
            d.btnAppend_->setEnabled(true);
            d.btnCancel_->setEnabled(true);
        }
    } done{*this};
    BusyGuard busy;
    int64_t written = 0;
    bool stopped = false;
    try {
        // The dialog is modal: the pump lets input reach it alone, so Cancel is heard and no other
        // window can close the data under the append.
        korb::AppendRecords(
            *TargetDataSet, *SourceDataSet, Settings(),
            [this](int percent) {
                pbarAppend_->setValue(percent);
                PumpMessages();
            },
            stop_.get_token(), &written);
    } catch (const WorkStopped&) {
        stopped = true;
    }
    if (stopped) prompter().showInformation(fromCp1252(AppendStoppedText(written)));
}

void TfrmAppendData::reject() {
    if (running_) {
        // Cancel while the records go in stops the append; the dialog closes once it has.
        stop_.request_stop();
        btnCancel_->setEnabled(false);
        return;
    }
    QDialog::reject();
}

// ---- the data window's append commands ----------------------------------------------------------

namespace {

// The append dialog over the window's data set and a filled source; on OK the window refreshes.
void runAppend(TfrmKorbForm& window, TStatDataSet& source) {
    if (!source.Active()) source.Open();
    TfrmAppendData dialog(&window);
    dialog.TargetDataSet = &window.sdsMain();
    dialog.SourceDataSet = &source;
    if (prompter().execDialog(dialog) != QDialog::Accepted) return;
    window.RefreshAfterStructureChange();
    window.DataModified();
}

// The import preview for a path (empty: the clipboard) and, on OK, the append dialog.
void appendThroughPreview(TfrmMain& main, const QString& path, int filterIndex) {
    TfrmKorbForm* window = main.ActiveDataWindow();
    if (!window) return;
    TfrmImportData preview(&main);
    preview.SetImportSource(path, filterIndex, "Confirm Imported Data", "Import");
    if (!preview.LoadSource() || prompter().execDialog(preview) != QDialog::Accepted) return;
    TStatDataSet source;
    const bool read = guarded(
        [&] {
            BusyGuard busy;
            ImportGridToDataSet(preview.Grid(), source, TImportNames::Titles,
                                [&main](double f) { main.SetProgress(f); });
            main.SetProgress(0);
        },
        [&main](const std::exception& e) {
            main.SetProgress(0);
            return exceptionMessage(e);
        });
    if (read) runAppend(*window, source);
}

}  // namespace

void AppendFromClipboard(TfrmMain& main) { appendThroughPreview(main, QString(), 0); }

void AppendFromExternalFile(TfrmMain& main) {
    if (!main.ActiveDataWindow()) return;
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral(
        "Ascii file (*.txt)|*.txt|Excel file (*.xls)|*.xls|Lotus Wks or Wk1 files (*.wk?)|*.wk?|All "
        "files (*.*)|*.*");
    const FileDialogResult chosen = prompter().openFile(request);
    if (!chosen.accepted) return;
    if (!QFile::exists(chosen.fileName)) {
        prompter().showError(QStringLiteral("Unable to open file."));
        return;
    }
    appendThroughPreview(main, chosen.fileName, chosen.filterIndex == 4 ? 5 : chosen.filterIndex);
}

void AppendFromODBC(TfrmMain& main) {
    TfrmKorbForm* window = main.ActiveDataWindow();
    if (!window) return;
    TfrmODBCImport dialog(&main);
    if (prompter().execDialog(dialog) != QDialog::Accepted || !dialog.Odbc().Active()) return;
    TStatDataSet source;
    bool stopped = false;
    int64_t replacedCells = 0;
    const bool read = guarded(
        [&] {
            BusyGuard busy;
            TODBCWork work(&main);
            try {
                replacedCells = ImportODBCToDataSet(
                    dialog.Odbc(), source, 0,
                    [&](int64_t row) {
                        window->SetStatusText(fromCp1252(AppendingRecordText(row)));
                        work.Step();
                    },
                    work.StopToken()).replacedCells;
            } catch (const WorkStopped&) {
                stopped = true;  // Cancel appends nothing
            }
            window->SetStatusText(QString());
        },
        [window](const std::exception& e) {
            window->SetStatusText(QString());
            return exceptionMessage(e);
        });
    if (!read || stopped) return;
    if (replacedCells > 0) prompter().showInformation(fromCp1252(ReplacedCellsText(replacedCells)));
    runAppend(*window, source);
}

void AppendFromHistorian(TfrmMain& main) {
    TfrmKorbForm* window = main.ActiveDataWindow();
    if (!window) return;
    TfrmODBCHistory dialog(&main);
    if (prompter().execDialog(dialog) != QDialog::Accepted) return;
    TStatDataSet source;
    std::string message;
    bool ran = false;
    // Cancel appends nothing.
    if (guarded([&] { ran = dialog.RunQuery(0, source, message); }, exceptionMessage) && ran)
        runAppend(*window, source);
}

void AppendFromKorbinetFile(TfrmMain& main) {
    TfrmKorbForm* window = main.ActiveDataWindow();
    if (!window) return;
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Korbinet Data files (*.kbf)|*.kbf|All files (*.*)|*.*");
    request.defaultExt = QStringLiteral("kbf");
    const FileDialogResult chosen = prompter().openFile(request);
    if (!chosen.accepted) return;
    // The file's blocks go into a document of their own; only its data set is used.
    TKorbDocument appended;
    const bool loaded = guarded(
        [&] {
            BusyGuard busy;
            appended.LoadFromBytes(readFileBytes(QFile::encodeName(chosen.fileName).toStdString()));
        },
        [](const std::exception& e) {
            // Only a path that is no regular file says so; every other failure has one text.
            if (auto* notAFile = dynamic_cast<const ENotAFile*>(&e)) return QString::fromStdString(notAFile->message());
            return QStringLiteral("Unable to load the file.");
        });
    if (loaded) runAppend(*window, appended.DataSet);
}

void InstallAppendCommands() {
    TfrmMain::SetCommandHook("actFileAppendClipboard", AppendFromClipboard);
    TfrmMain::SetCommandHook("actFileAppendExternal", AppendFromExternalFile);
    TfrmMain::SetCommandHook("actFileAppendOdbc", AppendFromODBC);
    TfrmMain::SetCommandHook("actFileAppendOdbcHistorian", AppendFromHistorian);
    TfrmMain::SetCommandHook("actFileAppendKorbinet", AppendFromKorbinetFile);
}

}  // namespace korb
