// TfrmAppendData ("Append New Data"): brings a source data set into a target one, at the end or
// merged through a key variable. The dialog gathers the choices and the mapping of source
// variables onto existing ones; AppendRecords (io/uAppendRecords.h) does the work. The data
// window's five append commands fill the source and show it.
#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

#include "io/uAppendRecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace korb {

class TGradient;
class TfrmAppendData;
class TfrmMain;

// The paint box between the two lists: one line per mapping.
class TLinkBox : public QWidget {
    Q_OBJECT
public:
    explicit TLinkBox(TfrmAppendData& owner, QWidget* parent);
    QSize sizeHint() const override { return {60, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TfrmAppendData& owner_;
};

class TfrmAppendData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAppendData(QWidget* parent = nullptr);
    ~TfrmAppendData() override;

    TStatDataSet* TargetDataSet = nullptr;
    TStatDataSet* SourceDataSet = nullptr;

    // Fills the lists from the two data sets (what showing does).
    void FormShow();
    // Per existing variable (row of lbOriginal): the 1-based row in lbNew mapped onto it, 0 none.
    const std::vector<int>& Mapping() const { return mapping_; }
    // The choices as the operation takes them.
    TAppendSettings Settings() const;

    // Handlers (public so tests and the controls reach the same code).
    void rbtnAppendMethodClick();
    void cboxExactMatchClick();
    void cmboxMergeOrigChange();
    void btnLinkClick();
    void btnUnLinkOrigClick();
    void btnUnLinkNewClick();
    void btnAppendClick();
    // Runs the append with the progress bar and the dialog's Cancel live: Cancel (or Escape, or
    // the title bar's close) stops it after the current record; the records written so far stay
    // and a message says how many.
    void AppendRecords();

    QListWidget* Original() const { return lbOriginal_; }
    QListWidget* New() const { return lbNew_; }

    // The remembered difference and unit of the program run.
    static QString RememberedDifference();
    static int RememberedUnit();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void mappingChanged();

    std::vector<int> mapping_;
    bool shown_ = false;
    bool running_ = false;
    std::stop_source stop_;  // the running append's; Cancel requests it

    TGradient *gradMethodSelect_, *gradMerge_, *gradMatch_;
    QRadioButton *rbtnAppend_, *rbtnMerge_;
    QLabel *lblAppend_, *lblMerge_;
    QComboBox *cmboxMergeOrig_, *cmboxMergeNew_, *cmboxMatchUnit_;
    QCheckBox *cboxExactMatch_, *cboxOmitOther_, *cboxOverwrite_;
    QLineEdit* edMatchDiff_;
    QListWidget *lbOriginal_, *lbNew_;
    TLinkBox* pbxLink_;
    QPushButton *btnLink_, *btnUnLinkOrig_, *btnUnLinkNew_, *btnAppend_, *btnCancel_;
    QProgressBar* pbarAppend_;

    friend class TLinkBox;
};

// The data window's append commands on the main window's active data window.
void AppendFromClipboard(TfrmMain& main);
void AppendFromExternalFile(TfrmMain& main);
void AppendFromODBC(TfrmMain& main);
void AppendFromHistorian(TfrmMain& main);
void AppendFromKorbinetFile(TfrmMain& main);
// Connects the five commands of the main window's Append menu.
void InstallAppendCommands();

}  // namespace korb
