// Hotelling T-squared phase 2, free of any window: new records scored against a stored baseline
// over the variables present in each record, the baseline edited in memory (mean effect,
// sub-model), one decomposition term over all records, the Pareto counts of the signals'
// significant terms, and every text the screen and the decomposition wizard show (term labels,
// point texts, reports, the wizard's pages and preview). The screen TfrmT2Phase2 and the wizard
// TfrmDecompWiz draw what these functions return.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/uMatrix.h"
#include "multivariate/uMvSPC.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// ---------------------------------------------------------------- scoring

// One point of a phase 2 chart.
struct TT2Point {
    int32_t RecordNumber = 0;  // the record's first field
    double X = 0;              // the date field's value, or the record's 1-based position
    double Value = 0;          // T-squared, or the term's value
    double Limit = 0;          // its critical value; kMvBlankResult when it cannot be computed
    int32_t Group = -1;        // position of the record's colour text in GroupValues; -1: none
};

struct TT2Scores {
    std::vector<TT2Point> Points;
    double MaxLimit = kMvBlankResult;  // the largest Limit of a point
    int32_t RecordCount = 0;           // records visited
    int32_t WithoutBatchMean = 0;      // records with values whose batch has no mean
    TStringList GroupValues;           // the colour field's texts, in order of first appearance
};

struct TT2ScoreOptions {
    std::string DateField;   // '' = X is the record's position
    std::string GroupField;  // '' = no colour variable
    // Records visited so far, every 4096 records (the caller knows the record count).
    std::function<void(int32_t)> Progress;
    // The records the data set shows, when the caller knows: room for the points is made once.
    int32_t ExpectedRecords = 0;
    // Looked at after each progress report: once a stop is requested, the walk leaves by
    // WorkStopped (platform/rtl/Stop.h), the cursor and controls restored.
    std::stop_token Stop;
};

// Every record the data set shows, scored over the c baseline variables present in it against
// PhaseIIUCL(c), centred on its batch's means when the baseline has a batch field (the batch
// read from `batchFieldName`). Records with no variable present get no point; records whose
// batch is empty or has no mean get none and are counted. Equal to TSquareRecord and PhaseIIUCL record by
// record, bit for bit, with one covariance inverse per pattern of present variables and one
// limit per c. The cursor and controls are restored on every path.
TT2Scores ScoreRecords(const THotellingTSquare& engine, TMvRecordSource& dataSet, std::string_view batchFieldName,
                       const TT2ScoreOptions& options = {});

// ConditionalTermRecord (squared: with Limit ConditionalUCL(k); unsquared: the regression
// residual, Limit kMvBlankResult) of every record the data set shows; records where the term
// cannot be computed (a value missing, a batch without mean) get no point. The term's weights
// are computed once; each value equals the engine's per-record one bit for bit.
TT2Scores ComponentForAllRecords(const THotellingTSquare& engine, TMvRecordSource& dataSet, std::string_view target,
                                 std::string_view batchFieldName, bool squared, const TStringList& conditioning,
                                 const TT2ScoreOptions& options = {});

// The group means of the baseline's variables per value of `batchField` (the field chosen on
// the screen, which may differ from the name stored in the baseline). Returns false when the
// field is not in the data set; the group data are then empty.
bool ComputeBatchMeans(TMvBaseline& baseline, TMvRecordSource& dataSet, std::string_view batchField);

// "N Row(s)", with ", K without batch mean" when records lost their point for that reason.
std::string ScoreStatusText(const TT2Scores& scores);

// Indexes of the points strictly above their own limit (a limit that is no number: no signal).
std::vector<int32_t> SignalIndexes(const std::vector<double>& values, const std::vector<double>& limits);

// ---------------------------------------------------------------- baseline and data

// Every variable whose name equals a field name (without regard to case) is mapped to it;
// the others keep their matching name. `fieldNames` are the data set's fields after the first.
void MapEqualNames(TMvBaseline& baseline, const TStringList& fieldNames);
// A baseline whose every matching name is non-empty and a field name (without regard to case).
bool BaselineMatchesData(const TMvBaseline* baseline, const TStringList& fieldNames);
// A baseline without batch field, or one with a batch variable chosen (not '' or "(none)").
bool BatchReady(const TMvBaseline* baseline, std::string_view batchChoice);

// Replaces each variable's mean by its column mean of `data` (rows of the matching names, the
// complete records). False, nothing changed, when `data` has no rows or the wrong width.
bool RemoveMeanEffect(TMvBaseline& baseline, const TZelMatrix& data);
// Removes variable c: both name lists, column c of Minima, Maxima and Means, row and column c
// of Covariance, row and column c + 1 of SSCP (0 is the intercept). Out of range: nothing.
void RemoveBaselineVariable(TMvBaseline& baseline, int32_t c);

// 1-based position of the last variable whose matching name equals `name` (without regard to
// case), -1 when none.
int32_t VariableNumber(const TMvBaseline& baseline, std::string_view name);

// ---------------------------------------------------------------- decomposition terms

struct TComponentInfo {
    int32_t Variable = -1;               // 0-based baseline index of the term's variable
    std::vector<int32_t> ConditionedOn;  // 0-based baseline indexes, in order
};

// "T(2.1,3)": the variables' position numbers.
std::string TermLabel(const TMvBaseline& baseline, const TMvResult& term);
// "T(x.a,b)" with the names as given (not escaped).
std::string TermNameText(const std::string& variable, const TStringList& conditionedOn);
TComponentInfo ComponentInfoOf(const TMvBaseline& baseline, const TMvResult& term);
// The names of a bar: variable and conditioning, as baseline names; none outside the lists.
std::optional<std::pair<std::string, TStringList>> ComponentNames(const TStringList& names, const TComponentInfo& info);

// "1=name1", "2=name2", ... joined by ", " into lines no wider than maxWidth (a line holds at
// least one item), in display order: the first items on the bottom line.
std::vector<std::string> DecompositionFooter(const TStringList& variableNames,
                                             const std::function<int(const std::string&)>& textWidth, int maxWidth);

// Counts of the variables of significant terms (Value >= Limit) over the decomposed signals, the
// one count of both phases' Pareto charts. Names that differ only in case count as one.
class TParetoCounts {
public:
    void Count(double value, double limit, const TStringList& variables, const TStringList& conditionedOn);
    // Names by count, largest first; equal counts in order of first appearance.
    std::vector<std::pair<std::string, int32_t>> Ordered() const;
    // An event for THotellingTSquare::OnComponent that counts into this object.
    TDecomposeEvent Event();

private:
    TStringList names_;  // the names of counts_, in order
    std::vector<std::pair<std::string, int32_t>> counts_;
};

// "Pareto Analysis of Observation N" for one signal, else "Pareto Analysis of Observations".
std::string ParetoTitle(int32_t signalCount, int32_t recordNumber);

// ---------------------------------------------------------------- reports (HTML lines)

// The decomposition of observation `recordNumber`: one row per term of `shown` (positions in
// `terms`, in row order; TMvTermList::Shown gives them) with its value and critical value, and
// unless `significantOnly` the mark " **" on a value above its limit. `progress` (may be empty)
// hears the rows made so far before every 512th row; `stop` is looked at right after it, and once
// requested the report is abandoned by WorkStopped (platform/rtl/Stop.h).
std::vector<std::string> DecompositionReport(int32_t recordNumber, const TMvTermList& terms,
                                             std::span<const uint32_t> shown, bool significantOnly,
                                             const FormatSettings& fs,
                                             const std::function<void(size_t rowsDone)>& progress = {},
                                             const std::stop_token& stop = {});
std::vector<std::string> ComponentReport(const std::string& target, const TStringList& conditioning, bool squared,
                                         double limit, const std::vector<TT2Point>& points, const FormatSettings& fs);
std::vector<std::string> ParetoReport(const std::vector<std::pair<std::string, int32_t>>& ordered,
                                      const FormatSettings& fs);

// ---------------------------------------------------------------- point texts (HTML)

// "<b>name</b><br>Value: x (z=...)<br>Mean: ...<br>Min: ...<br>Max: ..."; '' when the name is
// not mapped.
std::string UnconditionalComponentText(const std::string& name, const TMvBaseline& baseline, double x,
                                       const FormatSettings& fs);
// "Largest Component: T(<b>v</b>)<br><br>" + the unconditional text, or
// "Largest Component: T(<b>v</b>.<b>a</b>,<b>b</b>)"; x is the variable's value in the record.
std::string LargestComponentText(const TMvResult& largest, const TMvBaseline& baseline, double x,
                                 const FormatSettings& fs);
// "Value=v<br>Observation N" + "<br>Group: g" + "<br>Batch: b" (each when given) + "<br>" +
// component (when not empty) + the watch-list fragment.
std::string PointText(const std::string& valueText, const std::string& observation,
                      const std::optional<std::string>& group, const std::optional<std::string>& batch,
                      const std::string& component, const std::string& watchList);
// "Component: T(...)<br>Value=v" for bar `bar`; '' when the bar has no information.
std::string DecompositionBarText(const TStringList& names, const std::vector<TComponentInfo>& components, int32_t bar,
                                 const std::string& valueText);
std::string ParetoBarText(const std::string& label, const std::string& valueText);

// ---------------------------------------------------------------- the decomposition wizard

enum class TWizardPage : int32_t { Default = 0, AllPoints = 1, OnePoint = 2, Options = 3, Preview = 4 };
enum class TWizardOutput : int32_t { AllDecompositions, OneComponent, Pareto };

struct TWizardChoices {
    TWizardOutput Output = TWizardOutput::AllDecompositions;
    bool Complete = false;  // rbtnComplete, else partial
    bool SignificantOnly = false;
    std::string Variable;      // cboxChartVar's text
    TStringList Conditioning;  // lbChartCondVar
    bool Unsquared = false;    // cboxUnsquared checked
    bool Chart = true;         // rbtnChart, else report
    std::string AlphaText;     // edAlphaLevel
};

struct TWizardMove {
    TWizardPage Page;      // the page to show (the current one when refused)
    bool Refused = false;  // beep and focus
    enum TFocus { None, ChartVar, AlphaLevel } Focus = None;
};

// The alpha level typed on the Options page: a number strictly between 0 and 1.
std::optional<double> WizardAlpha(std::string_view text, const FormatSettings& fs);
TWizardMove WizardNext(TWizardPage page, const TWizardChoices& c, const FormatSettings& fs);
TWizardPage WizardBack(TWizardPage page, const TWizardChoices& c);
// The lines of the preview memo.
std::vector<std::string> WizardPreviewLines(const TWizardChoices& c);

}  // namespace korb
