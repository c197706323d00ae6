// Multivariate statistical process control with Hotelling's T-squared, free of any window.
//
// TMvBaseline holds the historical parameters of a process (means, extremes, covariance, the raw
// sums of squares and cross products, n, alpha, an optional batch field with per-batch means);
// phase 1 computes it from cleaned data, phase 2 and principal components load it from a
// baseline file (extension kpf, see SaveToStream). THotellingTSquare scores observations against
// a baseline, gives the control limits, and decomposes T-squared into unconditional and
// conditional terms after Mason, Young and Tracy ("Decomposition of T2 for multivariate control
// chart interpretation", J. Quality Technology 27, 1995), delivered to an event or into a list.
//
// An observation is a TZelMatrix with one row per observation and one column per variable, plus
// a list Names of the same width: column j holds the data-set field Names[j]. Variables are
// found in the baseline through MatchingNames, without regard to case.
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
#include "platform/rtl/Stream.h"

namespace korb {

// A value the engine cannot compute (a variable not in the baseline, too few values).
inline constexpr double kMvBlankResult = -1.7e308;
// Baseline file format written by SaveToStream; versions 1 to 3 are still read.
inline constexpr int32_t kBaselineFileVersion = 4;

using TStringList = std::vector<std::string>;

// Raised by TMvBaseline::Compute for data whose squares no double holds (values or a spread
// beyond 1e154): such a baseline could be neither used nor stored.
inline constexpr const char* kBaselineBeyondRange =
    "The baseline cannot be computed: the variances or sums of squares of the data are beyond the range of "
    "numbers.";

// Position of `name` in `list` without regard to case (Windows-1252 letters included); -1 when
// absent. The one name search of this unit: MatchingNames, GroupNames.
int32_t IndexOfName(const TStringList& list, std::string_view name);

// The data set as the engine reads it: the named fields of the current record, and a walk over
// the records the data set shows. The data set of the data window implements it; tests use an
// in-memory table.
class TMvRecordSource {
public:
    using Bookmark = int64_t;

    virtual ~TMvRecordSource() = default;

    virtual int32_t FieldCount() const = 0;
    virtual std::string FieldName(int32_t field) const = 0;
    // Position of the field called `name` (case-insensitive); -1 when there is none.
    virtual int32_t FindField(std::string_view name) const = 0;
    // As FindField, but a missing field raises the data set's field-not-found error.
    virtual int32_t FieldByName(std::string_view name) const;

    // Values of the current record.
    virtual bool IsNull(int32_t field) const = 0;
    virtual double AsFloat(int32_t field) const = 0;
    virtual std::string AsText(int32_t field) const = 0;

    // Walking the shown records, first to last, while the controls are disabled; the cursor
    // is put back on the bookmark afterwards.
    virtual Bookmark GetBookmark() const = 0;
    virtual void GotoBookmark(Bookmark bookmark) = 0;
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
};

class TMvBaseline {
public:
    TStringList VariableNames;   // p names, in baseline order
    TStringList MatchingNames;   // the data-set field of each variable; '' = not mapped
    std::optional<TZelMatrix> Minima;      // 1 x p
    std::optional<TZelMatrix> Maxima;      // 1 x p
    std::optional<TZelMatrix> Means;       // 1 x p; absent: the baseline holds no statistics
    std::optional<TZelMatrix> Covariance;  // p x p
    // (p+1) x (p+1): [0,0] = n, [0,i] = [i,0] = n * mean(i-1), [i,j] = raw sum of x(i-1)*x(j-1).
    std::optional<TZelMatrix> SSCP;
    std::string BatchField;                // '' = no batch field
    std::optional<TZelMatrix> GroupMeans;  // groups x p; never stored in the file
    TStringList GroupNames;                // upper-cased batch value of each GroupMeans row
    double Alpha = 0.05;
    int32_t ObservationCount = 0;
    int32_t Version = 0;

    // Frees the matrices and empties the lists; Alpha, ObservationCount, BatchField and
    // Version stay.
    void Clear();

    int32_t GetVariableCount() const { return static_cast<int32_t>(VariableNames.size()); }
    // Means[0, i]; 0 for i < 0.
    double GetMean(int32_t i) const;
    // False while a batch field is set and no group means exist yet.
    bool IsReady() const;

    // Statistics of `data` (n x p, the raw values) for the p variables `names`. Version 4,
    // every variable mapped to the field of its own name; Alpha and the batch data are left to
    // the caller.
    void Compute(const TZelMatrix& data, const TStringList& names);
    // Per-batch means of every variable over the records the data set shows. On failure the
    // group data stay empty and the data set's cursor and controls are restored.
    void ComputeGroupMeans(TMvRecordSource& dataSet);

    // The baseline file (little-endian): version, p, n, alpha, batch field, per variable its
    // name, matching name, mean, minimum, maximum and covariance row, then the SSCP matrix.
    void SaveToStream(Stream& stream) const;
    // Replaces the whole content. Raises Exception("Invalid file format") for a malformed or
    // truncated stream and "File format newer than currently supported (v.N)".
    void LoadFromStream(Stream& stream);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);
    // An independent copy through the file format: no group means, version 4, every empty
    // matching name replaced by the variable's name.
    TMvBaseline Clone() const;
};

// A small set of column positions, in insertion order.
class TSkipSet {
public:
    std::vector<int32_t> Items;

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    void Add(int32_t position);  // only when not present
    void AddSet(const TSkipSet& other);
    void Clear() { Items.clear(); }
    bool Contains(int32_t position) const;
};

// One decomposition term with its names.
struct TMvResult {
    TStringList Variables;      // exactly one name: the term's variable
    TStringList ConditionedOn;  // conditioning variables in ascending position order
    double Value = 0;
    double Limit = 0;
};

// The terms of one decomposition, the one holder every output reads them from: each term's
// variable and conditioning variables as column positions in Names (the decomposed observation's
// names), its value and its limit. A complete decomposition of 16 variables has 524,288 terms;
// here they take about 50 bytes each.
class TMvTermList {
public:
    struct Term {
        double Value = 0;
        double Limit = 0;
        int32_t Variable = 0;  // column of the term's variable
        uint32_t First = 0;    // where its conditioning columns start (see ConditionedOn)
        uint32_t Count = 0;
    };

    TStringList Names;

    // Empties the list and Names, keeping the room for the next decomposition.
    void Clear();
    // Empties the list and Names and gives their memory back.
    void Release();
    // Columns must be below 65,536.
    void Add(int32_t variable, std::span<const int32_t> conditioning, double value, double limit);
    size_t Size() const { return terms_.size(); }
    const Term& operator[](size_t i) const { return terms_[i]; }
    std::span<const uint16_t> ConditionedOn(const Term& t) const { return {pool_.data() + t.First, t.Count}; }
    // Largest value first, a value that is not a number last, equal values in the order added.
    void Sort();
    // Term i with its names; raises std::out_of_range outside the list.
    TMvResult Result(size_t i) const;
    // Positions of the terms an output shows, in list order: all, or with `significantOnly`
    // those whose limit does not exceed their value.
    std::vector<uint32_t> Shown(bool significantOnly) const;

private:
    std::vector<Term> terms_;
    std::vector<uint16_t> pool_;
};

// The distribution of one baseline variable given the values of others, as the baseline's means
// and covariance imply it (the partition of the covariance matrix): the one conditional mean of
// the engine, behind the conditional terms, the unsquared terms and the component charts. It is
// the least-squares regression of the variable on the others over the baseline data, formed
// from centred sums; the raw cross products of the SSCP matrix lose digits to the means.
struct TMvConditional {
    double Mean = 0;              // the variable's baseline mean
    double Variance = 0;          // S_aa - S_aB S_BB^-1 S_Ba
    std::vector<double> Weights;  // S_aB S_BB^-1, one per conditioning variable
    std::vector<double> Centres;  // the conditioning variables' baseline means

    // E[x_a | x_B = given]: Mean plus the sum of Weights[t] (given[t] - Centres[t]), summed in
    // extended precision from t = 0 upward. `given` holds one value per conditioning variable
    // (fewer raise EInvalidIndex).
    double ExpectedValue(std::span<const double> given) const;
    // x less ExpectedValue(given): the unsquared term, signed and unstandardised.
    double Residual(double x, std::span<const double> given) const;
    // (Residual / sqrt(Variance))^2: the conditional T-squared term.
    double SquaredTerm(double x, std::span<const double> given) const;
};

// Variable `a` given the variables `conditioning` (baseline positions). A singular covariance of
// the conditioning variables raises the matrix library's error.
TMvConditional ConditionalOn(const TMvBaseline& baseline, int32_t a, std::span<const int32_t> conditioning);

class THotellingTSquare;

// Receives every term of a decomposition instead of the result list. Both flags are read back:
// Continue (true on entry) ends the unconditional level when cleared; Significant (on entry
// Value > Limit) decides whether the term's variables leave a partial decomposition.
using TDecomposeEvent = std::function<void(THotellingTSquare& sender, double value, double limit,
                                           const TStringList& variables,
                                           const TStringList& conditionedOn, bool& continueFlag,
                                           bool& significant)>;

class THotellingTSquare {
public:
    // The last decomposition's terms when no event is set (Decompose sets its Names).
    TMvTermList Results;
    TDecomposeEvent OnComponent;
    // Called every 64 terms of a decomposition with the terms done so far and the most it can
    // have (p 2^(p-1)), to show how far it has come (and let a window's events through).
    std::function<void(int64_t done, int64_t total)> OnTermsDone;
    // Asked every 64 terms, after OnTermsDone: once requested, the decomposition leaves by
    // WorkStopped (platform/rtl/Stop.h); the terms delivered so far stay where they went.
    std::stop_token Stop;
    double Alpha = 0.05;

    void SetBaseline(const TMvBaseline* baseline) { baseline_ = baseline; }
    const TMvBaseline* Baseline() const { return baseline_; }

    // Limit of a T-squared over c variables: F(a; c, n-c) c(n+1)(n-1) / (n(n-c)); 0 without a
    // baseline.
    double PhaseIIUCL(int32_t c) const;
    // Critical value of a conditional term with k conditioning variables:
    // F(a; 1, n-k-1) (n+1)(n-1) / (n(n-k-1)).
    double ConditionalUCL(int32_t k) const;
    // Critical value of an unconditional term: F(a; 1, n-1) (n+1) / n.
    double UnconditionalUCL() const;
    // Each limit is kMvBlankResult when one of its degrees of freedom is not positive (n <= c,
    // n <= k + 1, n <= 1): too few baseline observations give the F distribution no quantile.

    // d S^-1 d' over the columns not in `skip`, d the row's distance from the baseline means.
    // 0 when a column's name is not in the baseline; a singular covariance raises.
    double TSquare(const TZelMatrix& obs, int32_t row, const TSkipSet& skip,
                   const TStringList& names) const;
    // TSquare of every row of `obs` with one inverse: out[r] equals TSquare(obs, r, skip, names)
    // bit for bit. `out` must hold obs.Rows() values.
    void TSquareAll(const TZelMatrix& obs, const TSkipSet& skip, const TStringList& names,
                    std::span<double> out) const;
    // ((x_j - mean) / sd)^2.
    double UnconditionalTerm(const TZelMatrix& obs, int32_t row, int32_t j,
                             const TStringList& names) const;
    // ((x_i - E[x_i | x_J]) / sd(x_i | x_J))^2 with i = targets[0], J = conditioning.
    double ConditionalTerm(const TZelMatrix& obs, int32_t row, std::span<const int32_t> targets,
                           std::span<const int32_t> conditioning, const TStringList& names) const;
    // x_i minus its prediction by the regression of i on J fitted to the baseline's data
    // (E[x_i | x_J], as in ConditionalTerm): signed, unstandardised.
    double UnsquaredTerm(const TZelMatrix& obs, int32_t row, std::span<const int32_t> targets,
                         std::span<const int32_t> conditioning, const TStringList& names) const;
    // Subtracts the means of the batch `batchValue` from every row (only with a batch field).
    // A batch value without group raises EInvalidIndex.
    void SubtractGroupMeans(TZelMatrix& obs, const TStringList& names,
                            std::string_view batchValue) const;
    // The decomposition of row `row` of obs: complete (every term), or partial (variables
    // leave after the level in which they signal; stops once the rest is in control).
    void Decompose(const TZelMatrix& obs, const TStringList& names, int32_t row, bool partial,
                   bool significantOnly);

    // Wrappers on the data set's current record.
    double TSquareRecord(TMvRecordSource& dataSet, int32_t& variablesUsed,
                         std::string_view batchFieldName);
    void DecomposeRecord(TMvRecordSource& dataSet, bool partial, bool significantOnly,
                         std::string_view batchFieldName);
    double ConditionalTermRecord(TMvRecordSource& dataSet, std::string_view target,
                                 std::string_view batchFieldName, bool squared,
                                 const TStringList& conditioning);

    // Largest value first, a value that is not a number last, equal values in the order found.
    void SortResults() { Results.Sort(); }
    int32_t GetResultCount() const { return static_cast<int32_t>(Results.Size()); }
    // Term i with its names; nothing outside 0..count-1.
    std::optional<TMvResult> GetResult(int32_t i) const;

private:
    const TMvBaseline& base() const;  // raises when no baseline is set
    void decompose(const TZelMatrix& obs, const TStringList& names, int32_t row, bool partial,
                   bool significantOnly);
    bool prepareRecord(TMvRecordSource& dataSet, TStringList& names, TZelMatrix& obs,
                       std::string_view batchFieldName) const;
    void report(double value, double limit, const TStringList& names, int32_t variable,
                std::span<const int32_t> conditioning, bool& continueFlag, bool& significant,
                bool significantOnly);

    const TMvBaseline* baseline_ = nullptr;
    int64_t termsDone_ = 0;
    int64_t termsMost_ = 0;
};

// Phase 1 limit of T-squared for n observations of p variables (beta distribution, Tracy, Young
// and Mason 1992): (n-1)^2/n * x with I_x(p/2, (n-p-1)/2) = 1 - alpha.
double PhaseIUCL(int32_t n, int32_t p, double alpha);

// The current record as an observation. With Names given, the names whose fields are null are
// dropped; with Names empty, every field after the first (the record number) that is not null
// and is mapped in the baseline, in field order. Obs := 1 x count(Names).
void GetObservation(TMvRecordSource& dataSet, TStringList& names, TZelMatrix& obs,
                    const TMvBaseline& baseline);

}  // namespace korb
