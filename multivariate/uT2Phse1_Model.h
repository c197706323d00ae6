// Hotelling T-squared phase 1: historical data scored against their own statistics with the
// beta-distribution limit, signalling observations removed step by step (all of them, the
// picked ones, or automatically until none is left), and the baseline of the rows that remain.
// The screen draws what this model holds; every rule of the removals lives here.
#pragma once

#include "core/uMatrix.h"
#include "multivariate/uMvSPC.h"
#include "platform/rtl/FormatSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korb {

// Columns of TT2Phase1Model::Results.
enum TT2ResultColumn : int32_t {
    t2Sequence = 0, t2Value = 1, t2RecordNumber = 2, t2Batch = 3, t2Date = 4, t2ResultColumns = 5
};

class TT2Phase1Model {
public:
    // The rows of one analysis: data n x p, the record number of each row, and when used the
    // batch index of each row with the batch labels, and the date of each row as a number.
    // Empty lists when unused. Resets the removals, the step and the limit.
    // `data` is taken over when moved in.
    void Prepare(TZelMatrix data, const std::vector<int32_t>& recordNumbers,
                 const TStringList& names, const std::vector<int32_t>& batchIndex,
                 const TStringList& batchLabels, const std::vector<double>& dates);

    // Scores every row: the number of signals (T-squared strictly above CriticalValue), or -1
    // when the covariance matrix cannot be inverted. Recomputes Baseline from the rows kept,
    // centred per batch when batches are used.
    int32_t ComputeT2();

    // Builds the chart's numbers on the rows kept: '' when they are ready to draw, else the
    // text of the error box.
    std::string Build();

    // The user's removal commands. Each returns the status text it leaves: '' when the chart
    // was rebuilt (see LastError for an error box of that rebuild), a refusal's text otherwise.
    std::string RemoveAllSignals();
    std::string RemoveSelected(const std::vector<int32_t>& rows);
    std::string AutoRemove();

    // The alpha a typed critical value implies: 1 - I_x(p/2, (n - p - 1)/2) with
    // x = limit * n / (n - 1)^2; none when that cannot be computed.
    static std::optional<double> ManualLimitAlpha(double limit, int32_t n, int32_t p);
    // "Alpha Level = " and that alpha in fixed (10, 5), "N/A" when there is none.
    static std::string AlphaLevelText(std::optional<double> alpha, const FormatSettings& fs);

    // "n Rows(s), s Outlier(s), t Total Outlier(s)".
    std::string ChartStatus() const;
    int32_t RowCount() const { return DataMatrix ? DataMatrix->Rows() : 0; }
    int32_t VariableCount() const { return DataMatrix ? DataMatrix->Cols() : 0; }
    int32_t SignalCount() const;
    // True when Baseline is the statistics of the rows kept and there are enough of them to
    // save (n >= p + 2).
    bool CanSaveBaseline() const;

    std::vector<int32_t> RemovedRecords;
    std::optional<TZelMatrix> DataMatrix;  // n x p
    std::optional<TZelMatrix> Results;     // n x 5 (TT2ResultColumn)
    int32_t BatchCount = 0;
    TStringList BatchLabels;
    TMvBaseline Baseline;
    double CriticalValue = 1.7e308;
    double ManualLimit = -1;  // -1: none
    int32_t Step = 1;
    double Alpha = 0.05;      // the phase-1 alpha level
    std::string BatchField;   // '' = no batch variable
    TStringList Names;
    std::string LastError;    // the error box of the last Build, '' when none
    // The data set the batch means of phase 2 come from (ComputeGroupMeans); none in tests.
    TMvRecordSource* GroupSource = nullptr;
    // Fraction done, every 10th row of a computation.
    std::function<void(double)> Progress;

private:
    void removeRows(const std::vector<int32_t>& rows);
    // The rows analysed, n x p row-major: DataMatrix's own, or their batch-centred copy.
    const double* analysisRows();
    // T-squared of every row and the limit, from the rows' own means and covariance; the
    // signal count or -1. ComputeT2 is this and then computeBaseline.
    int32_t scoreRows();
    void computeBaseline();
    bool baselineFinite() const;  // the covariance and cross products of the last scoring
    bool computedOnRows_ = false;
    int32_t baselineRows_ = -1;  // rows the Baseline was computed on; -1: none since the last change
    std::vector<double> centred_;
    // The sums of the last scoring pass, from which the baseline is made.
    struct TRowStatistics {
        int32_t Rows = -1;
        std::vector<double> Mean, Cross, Minimum, Maximum;  // Cross: p x p centred cross products
    } stats_;
};

// The batch tests of phase 1, on the rows kept (raw values), batchIndex[i] the batch of row i
// (0 .. batchCount - 1).
struct TBatchMeanTest {
    std::vector<double> Values;  // T-squared of each batch mean, in batch order
    double Limit = 0;            // F(alpha; p, n - p) * 2p(n - 1) / (n(n - p))
};
inline constexpr const char* kBatchSingularityError =
    "An error occured in the computation: batch singularity exists. Verify the quality of the data.";
// Raises kBatchSingularityError when the batch means' covariance cannot be inverted (always so
// for K <= p).
TBatchMeanTest BatchMeanTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                             int32_t batchCount, double alpha);

struct TBatchVarianceTest {
    std::vector<double> Values;        // R of each batch: det(cov without it) / det(cov of all)
    double Limit = -1;                 // the lower control limit; -1 when it cannot be computed
    std::vector<std::string> Results;  // "Not significant", "Significant difference in batch
                                       // variance" or "N/A"
};
TBatchVarianceTest BatchVarianceTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                                     int32_t batchCount, double alpha);
// The report: header, heading, the limit line, the table of batches, footer; labels escaped.
std::vector<std::string> BatchVarianceReport(const TBatchVarianceTest& test, const TStringList& labels,
                                             const FormatSettings& fs);

// ---- Q-Q plot of the phase-1 T-squared values against the beta distribution

// Columns of TQQPlot::Data.
enum TQQColumn : int32_t { qqT2 = 0, qqBetaValue = 1, qqQuantile = 2, qqRecord = 3, qqColumns = 4 };

struct TQQPlot {
    // n x 4, ascending T-squared (ties keep their order): T-squared, its beta value
    // n / (n - 1)^2 * T-squared, the beta quantile x with I_x(p/2, (n - p - 1)/2) = (i + 0.5)/n,
    // and the record number.
    TZelMatrix Data;
    // False when the quantiles cannot be computed (n < p + 2): the quantile column is NaN.
    bool Valid = true;
    double Correlation = 0;  // of beta values and quantiles; NaN when either is constant
    // The least-squares line of beta value on quantile: sample means, covariance, variance.
    double MeanX = 0, MeanY = 0, CovXY = 0, VarX = 0;
};
// The quantiles go from one to the next by a Newton step from the neighbour, in a few
// independent runs (RunInParts, within the cores the process may use); each run starts from a
// full inversion.
TQQPlot ComputeQQPlot(const std::vector<double>& t2, const std::vector<int32_t>& recordNumbers, int32_t p);

// ---- Signal analysis: the partial decomposition of one signalling record

// A row of the variable analysis table. With a batch baseline the mean is that of the record's
// batch; NoMean when the record's batch has none (a null or unknown batch value). Missing when
// the record's field is null. Z and P only when both are there.
struct TSignalZRow {
    std::string Name;
    bool Missing = false;
    bool NoMean = false;
    double Value = 0, Mean = 0, StdDev = 0, Z = 0, P = 0;
};

class TSignalAnalysis {
public:
    // The partial decomposition (all terms reported, those below their limit dropped) of the
    // current record of `dataSet` against `baseline`, the term counts per variable and the
    // variable table. `pulse` is called about every 1002 terms and after each stage. Raises what
    // the engine raises (a batch value without means, a singular covariance).
    void Decompose(const TMvBaseline& baseline, TMvRecordSource& dataSet, double alpha,
                   const std::string& batchField, const std::function<void()>& pulse = {});

    // The decomposition's terms as the engine leaves them, largest value first, and the
    // positions of those kept (Results.Shown(true): a value at least its limit), in that order.
    TMvTermList Results;
    std::vector<uint32_t> Kept;
    // The labels of kept term k: "T(2.1,3)" (positions in the baseline) and "T(b.a,c)".
    std::vector<std::string> ShortLabels, LongLabels;
    std::vector<std::pair<std::string, int32_t>> Pareto;  // TParetoCounts::Ordered() of the kept terms
    std::vector<TSignalZRow> ZTable;                   // one row per baseline variable
    // "1=" + the first variable's name, ...: the items the decomposition chart's footer wraps.
    TStringList FooterItems;

    // Kept term k with its names.
    TMvResult KeptTerm(size_t k) const { return Results.Result(Kept.at(k)); }
    // The long label of a short one; '' when there is none.
    std::string LongLabel(const std::string& shortLabel) const;
};

// The footer lines, top first: the items joined with ", " and wrapped so that no line grows
// beyond `width` (a single item may); the line with the first items goes to the bottom.
using TTextWidth = std::function<int(const std::string&)>;
TStringList WrapFooterItems(const TStringList& items, int width, const TTextWidth& textWidth);
// The same footer re-wrapped to a new width: the lines read bottom to top, cut after each ",".
TStringList RewrapFooter(const TStringList& lines, int width, const TTextWidth& textWidth);

// "Distribution of Individual Values": header, table, footer. Names escaped.
std::vector<std::string> VariableAnalysisReport(const std::vector<TSignalZRow>& rows, const FormatSettings& fs);

}  // namespace korb
