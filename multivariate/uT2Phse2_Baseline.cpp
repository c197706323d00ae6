// The phase 2 screen's baseline: loading it, matching it to the data set, viewing, mapping and editing it.
#include "multivariate/uT2Phse2.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

#include "charts/ChartPls.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "multivariate/uVwHist.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

using namespace t2phase2;

// ---------------------------------------------------------------- state

void TfrmT2Phase2::ensureSource() {
    // The source is dropped whenever the data set differs from the one it was built on, so source_
    // only ever reads sourceOf_. It is then rebuilt lazily, and only when a data set exists;
    // calling this again with the same data set keeps the existing source.
    if (DataSet != sourceOf_) source_.reset();
    sourceOf_ = DataSet;
    if (DataSet && !source_) source_ = std::make_unique<TMvDataSetSource>(*DataSet);
}

const FormatSettings& TfrmT2Phase2::settings() const {
    // A function-local static, so the reference returned stays valid when there is no data set or
    // data store.
    static const FormatSettings english = FormatSettings::english();
    return DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : english;
}

// Without Options the alpha comes from a default-constructed TAppOptions.
double TfrmT2Phase2::EvalAlpha() const { return Options ? Options->EvalAlphaLev : TAppOptions().EvalAlphaLev; }

// Every phase 2 limit and decomposition uses the evaluation alpha of the options.
THotellingTSquare TfrmT2Phase2::scorer() const {
    // Each call builds a fresh engine on whatever baseline_ holds at that moment, which may be
    // null when nothing is loaded.
    THotellingTSquare engine;
    engine.SetBaseline(baseline_.get());
    engine.Alpha = EvalAlpha();
    return engine;
}

TStringList TfrmT2Phase2::fieldNamesAfterFirst() const {
    // Field 0 is skipped. The list is empty when there is no active data set.
    TStringList names;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) names.push_back(DataSet->Field(i).FieldName());
    return names;
}

std::string TfrmT2Phase2::comboChoice(QComboBox* box) const {
    // A negative index and the kNone entry both come back as an empty string, which every caller
    // reads as "no field chosen".
    if (box->currentIndex() < 0 || box->currentText() == kNone) return {};
    return toCp1252(box->currentText());
}

std::string TfrmT2Phase2::batchFieldForScoring() const {
    // The combo's choice only counts when the baseline has a batch field of its own; otherwise
    // scoring gets an empty name even if the combo shows a field.
    return baseline_ && !baseline_->BatchField.empty() ? comboChoice(cmboxBatchVar) : std::string();
}

bool TfrmT2Phase2::baselineMatches() const { return BaselineMatchesData(baseline_.get(), fieldNamesAfterFirst()); }

void TfrmT2Phase2::updateActions() {
    const bool loaded = baseline_ != nullptr;
    // Removing the mean effect and choosing a sub-model are only offered for baselines without a
    // batch field, matching the early returns in those commands.
    const bool plain = loaded && baseline_->BatchField.empty();
    actT2ViewHistory->setEnabled(loaded);
    actT2MapHistory->setEnabled(loaded);
    actT2ExportValues->setEnabled(t2Series_ && t2Series_->count() > 0);
    actT2RemoveMeanEffect->setEnabled(plain);
    actT2SelectSubModel->setEnabled(plain);
    // Tab 0 holds the main chart, so closing needs at least one output page beyond it.
    actCloseTab->setEnabled(pctrlT2ECharts->count() > 1);
    // Print, Print Preview and Copy to Worklog of the main window follow the chart.
    if (Owner()) Owner()->ScreenStateChanged(this);
}

void TfrmT2Phase2::refillCombos() {
    // Both lists start with kNone. String and integer fields can serve as batch or grouping
    // variables; only date-time fields go to the date combo.
    QStringList texts{kNone}, dates{kNone};
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() == ftString || f.DataType() == ftInteger) texts << q(f.FieldName());
            if (f.DataType() == ftDateTime) dates << q(f.FieldName());
        }
    // Signals are blocked so refilling never fires the change handlers, such as
    // cmboxBatchVarChange. The previous choice is kept by its text when it is still listed. When
    // it is gone, the batch combo gets index -1 while the others fall back to kNone at 0. Example:
    // with "Lot" no longer listed, the batch combo reads as no choice and the grouping combo shows
    // kNone.
    auto refill = [](QComboBox* box, const QStringList& items, bool fallbackToNone) {
        const QSignalBlocker quiet(box);
        const QString previous = box->currentIndex() >= 0 ? box->currentText() : QString();
        box->clear();
        box->addItems(items);
        int at = previous.isEmpty() ? -1 : int(items.indexOf(previous));
        if (at < 0 && fallbackToNone) at = 0;
        box->setCurrentIndex(at);
    };
    refill(cmboxBatchVar, texts, false);
    refill(cmboxGroupingVar, texts, true);
    refill(cmboxDateVar, dates, true);
}

void TfrmT2Phase2::showNotValid(bool information) {
    // kNotValid when a baseline is loaded but does not fit the data; kMustSelect when none is
    // loaded.
    const QString text = q(baseline_ ? kNotValid : kMustSelect);
    if (information)
        prompter().showInformation(text);
    else
        prompter().showWarning(text);
}

// ---------------------------------------------------------------- data set changes

void TfrmT2Phase2::DataSetChanged() {
    ensureSource();
    if (isVisible() && baseline_)
        ShowExtendedMessage(QStringLiteral("Alpha Level = ") + q(FloatToStr(EvalAlpha(), settings())));
    // Combos are refilled and scoring rerun only when NeedsRefresh was set, and the flag is always
    // cleared afterwards.
    const bool refresh = NeedsRefresh;
    if (refresh) refillCombos();
    const bool matches = baselineMatches();
    // baseline_ is only dereferenced after matches is true.
    const bool batch = matches && !baseline_->BatchField.empty();
    cmboxBatchVar->setEnabled(batch);
    lblBatchVar->setEnabled(batch);
    if (refresh && matches && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar))) ScoreData();
    NeedsRefresh = false;
    updateActions();
}

// ---------------------------------------------------------------- loading

void TfrmT2Phase2::afneBaselineButtonClick() {
    FileDialogRequest request;
    request.filter = QStringLiteral("Korbinet Parameter Files (*.kpf)|*.kpf");
    request.fileName = afneBaseline->text();
    const FileDialogResult chosen = prompter().openFile(request);
    if (!chosen.accepted) return;
    // Choosing the same file leaves the edit's text unchanged, so the load is called directly to
    // read the file again.
    if (chosen.fileName == afneBaseline->text())
        afneBaselineChange();  // the same file: load it again
    else
        afneBaseline->setText(chosen.fileName);
}

void TfrmT2Phase2::afneBaselineChange() {
    ensureSource();
    const QString fileName = afneBaseline->text();
    if (!fileName.isEmpty()) {
        // The file loads into a fresh object, and baseline_ is replaced only when loading
        // succeeds, so a failed load keeps the previous baseline.
        auto fresh = std::make_unique<TMvBaseline>();
        const bool loaded = guarded([&] { fresh->LoadFromFile(fileName.toStdString()); },
                                    messageBetween(QStringLiteral("Error ("), QStringLiteral(") loading file.")));
        if (loaded) {
            baseline_ = std::move(fresh);
            // The user is asked only when options exist and the two alphas differ. Yes writes the
            // baseline's alpha into the options, so EvalAlpha and every later limit use it, and
            // marks the owner modified.
            if (Options && Options->EvalAlphaLev != baseline_->Alpha &&
                prompter().ask(QStringLiteral(
                    "The default alpha level for phase 2 and the alpha level for the "
                    "historical parameter file do not match. Adjust the phase 2 alpha level?")) == ModalResult::Yes) {
                Options->EvalAlphaLev = baseline_->Alpha;
                if (Owner()) Owner()->SetModified(true);
            }
            ShowExtendedMessage(QStringLiteral("Alpha Level = ") + q(FloatToStr(EvalAlpha(), settings())));
            // The baseline's variables are matched to the data set's fields (field 0 excluded)
            // before the match test below.
            MapEqualNames(*baseline_, fieldNamesAfterFirst());
            const bool matches = baselineMatches();
            const bool batch = matches && !baseline_->BatchField.empty();
            cmboxBatchVar->setEnabled(batch);
            lblBatchVar->setEnabled(batch);
            {
                // Blocked so that selecting the baseline's batch field, matched without regard to
                // case, does not start scoring before the branch below. It falls back to kNone
                // when the baseline has no batch field or the field is not listed.
                const QSignalBlocker quiet(cmboxBatchVar);
                const int at = cmboxBatchVar->findText(q(baseline_->BatchField), Qt::MatchFixedString);
                cmboxBatchVar->setCurrentIndex(
                    !baseline_->BatchField.empty() && at >= 0 ? at : cmboxBatchVar->findText(kNone));
            }
            PumpMessages();
            // Three outcomes: a mismatch titles the cleared chart and warns; a ready batch choice
            // scores; anything else just clears the chart.
            if (!matches) {
                clearMainChart();
                chT2EValues->chart().title.lines = QStringList{q(kNotValid)};
                showNotValid(false);
            } else if (BatchReady(baseline_.get(), comboChoice(cmboxBatchVar))) {
                ScoreData();
            } else {
                clearMainChart();
            }
        }
    }
    // Reached after a successful load, a failed load or an empty file name; the in-memory edit
    // marker is hidden in all three cases.
    lblModified->setVisible(false);
    updateActions();
}

// ---------------------------------------------------------------- view, map, edits

void TfrmT2Phase2::actT2ViewHistoryExecute() {
    // Rescoring happens only when the viewer returns true and the baseline still fits the data
    // with a ready batch choice.
    if (!baseline_ || !baseline_->Means) return;
    if (ViewBaseline(this, *baseline_) && baselineMatches() && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
}

void TfrmT2Phase2::actT2MapHistoryExecute() {
    if (!baseline_) return;
    TStringList numeric;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            // Only integer and float fields from field 1 on are offered as targets for the
            // baseline's variables.
            if (f.DataType() == ftInteger || f.DataType() == ftFloat) numeric.push_back(f.FieldName());
        }
    if (!MapBaselineVariables(this, numeric, *baseline_)) return;
    // An empty MatchingNames entry leaves a baseline variable without a field. Scoring needs every
    // variable mapped; otherwise the chart is cleared.
    const bool mapped = std::none_of(baseline_->MatchingNames.begin(), baseline_->MatchingNames.end(),
                                     [](const std::string& n) { return n.empty(); });
    const bool batch = baselineMatches() && !baseline_->BatchField.empty();
    cmboxBatchVar->setEnabled(batch);
    lblBatchVar->setEnabled(batch);
    if (mapped && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
    else
        clearMainChart();
}

void TfrmT2Phase2::actT2RemoveMeanEffectExecute() {
    if (!baseline_ || !baseline_->BatchField.empty()) return;
    // Works on a copy of the names. The check after the call compares the list's size with the
    // variable count, so a list that comes back shorter, or a matrix with no rows, stops with the
    // warning before the baseline is touched.
    std::vector<std::string> names = baseline_->MatchingNames;
    TZelMatrix data;
    BuildDataMatrix(names, data, nullptr, {ftInteger, ftFloat}, false);
    if (data.Rows() == 0 || int32_t(names.size()) != baseline_->GetVariableCount()) {
        prompter().showWarning(
            QStringLiteral("No data is available for the baseline variables. Verify that all "
                           "variables are non-empty."));
        return;
    }
    RemoveMeanEffect(*baseline_, data);
    ScoreData();
    lblModified->setVisible(true);
}

void TfrmT2Phase2::actT2SelectSubModelExecute() {
    if (!baseline_ || !baseline_->BatchField.empty()) return;
    QStringList all;
    for (const std::string& n : baseline_->MatchingNames) all << q(n);
    // The dialog opens with every variable selected; the user moves out the ones to drop.
    QStringList unselected, selected = all;
    if (!RunDualList(this, QStringLiteral("Variables Selection for Baseline Sub-Model"),
                     QStringLiteral(" Currently not selected:"), QStringLiteral(" Selected for Sub-Model:"), unselected,
                     selected, all, Owner()))
        return;
    if (selected.size() < 2) {
        prompter().showError(QStringLiteral("You must specify at least 2 variables to use in the sub-model."));
        return;
    }
    // Each dropped variable's index is looked up again in MatchingNames after every removal,
    // because removing one shifts the positions of those after it. Names that are not found are
    // skipped.
    for (const QString& name : all) {
        if (selected.contains(name)) continue;
        const int32_t c = IndexOfName(baseline_->MatchingNames, toCp1252(name));
        if (c < 0) continue;
        RemoveBaselineVariable(*baseline_, c);
        try {
            rescoreQuietly();
        } catch (const std::exception&) {
            // The sub-model is built one removal at a time; a failed rescoring in between is
            // not reported (the last one draws the final chart).
        }
    }
    lblModified->setVisible(true);
    updateActions();
}

void TfrmT2Phase2::cmboxBatchVarChange() {
    // Any change of batch field either rescores or leaves an empty chart, never a chart scored
    // with the old field.
    if (baselineMatches() && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
    else
        clearMainChart();
}

}  // namespace korb
