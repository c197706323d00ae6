// The T-squared engine: baseline statistics, scoring, limits and decomposition.
// The baseline file lives in uMvSPC_File.cpp.
#include "multivariate/uMvSPC.h"

#include <algorithm>
#include <cmath>

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

const TZelMatrix& require(const std::optional<TZelMatrix>& m) {
    if (!m) throw Exception("The baseline holds no statistics");
    return *m;
}

// The T-squared kernel scores eight rows side by side, one per lane, with no contraction into
// fused multiply-adds: each lane's operations are those of a single row in the same order, so a
// row's score does not depend on the rows scored beside it. TSquare scores its one row through
// the same kernel, and the bulk scores equal the single ones bit for bit by construction.
constexpr int32_t kLanes = 8;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// sinvT is the inverse transposed (row j holds column j), so each w_j runs along one row
// with its sum in a register: w_j = sum over k from 0 upward of d_k * Sinv[k, j]. Four w_j are
// summed side by side to keep the adder busy; q then adds w_j * d_j for j from 0 upward.
// The result comes back through a reference: a 64-byte vector by value would depend on AVX
// for its calling convention.
// Inlined into each processor's version of scoreRows.
__attribute__((always_inline)) inline void quadraticForms(const Lanes* d, const double* sinvT, int32_t c,
                                                         Lanes& q) {
    q = Lanes{};
    int32_t j = 0;
    for (; j + 4 <= c; j += 4) {
        const double* c0 = sinvT + static_cast<size_t>(j) * c;
        const double* c1 = c0 + c;
        const double* c2 = c1 + c;
        const double* c3 = c2 + c;
        Lanes w0{}, w1{}, w2{}, w3{};
        for (int32_t k = 0; k < c; ++k) {
            const Lanes dk = d[k];
            w0 += dk * c0[k];
            w1 += dk * c1[k];
            w2 += dk * c2[k];
            w3 += dk * c3[k];
        }
        q += w0 * d[j];
        q += w1 * d[j + 1];
        q += w2 * d[j + 2];
        q += w3 * d[j + 3];
    }
    for (; j < c; ++j) {
        const double* col = sinvT + static_cast<size_t>(j) * c;
        Lanes w{};
        for (int32_t k = 0; k < c; ++k) w += d[k] * col[k];
        q += w * d[j];
    }
}

// Keeps the data set usable when a walk over its records fails half way: controls enabled
// again and the cursor back on its bookmark.
class RecordWalkGuard {
public:
    explicit RecordWalkGuard(TMvRecordSource& ds) : ds_(ds), bookmark_(ds.GetBookmark()) {
        ds_.DisableControls();
    }
    ~RecordWalkGuard() {
        if (!done_) {
            try {
                ds_.EnableControls();
                ds_.GotoBookmark(bookmark_);
            } catch (...) {
                // The first failure is the one the caller sees.
            }
        }
    }
    void finish() {
        done_ = true;
        ds_.EnableControls();
        ds_.GotoBookmark(bookmark_);
    }
    RecordWalkGuard(const RecordWalkGuard&) = delete;
    RecordWalkGuard& operator=(const RecordWalkGuard&) = delete;

private:
    TMvRecordSource& ds_;
    TMvRecordSource::Bookmark bookmark_;
    bool done_ = false;
};

// Calls `visit` for every k-subset of `pool`, in lexicographic order of the position lists.
template <class Visit>
void forEachCombination(const std::vector<int32_t>& pool, int32_t k, Visit&& visit) {
    const int32_t n = static_cast<int32_t>(pool.size());
    if (k < 1 || k > n) return;
    std::vector<int32_t> idx(k);
    for (int32_t t = 0; t < k; ++t) idx[t] = t;
    std::vector<int32_t> subset(k);
    for (;;) {
        for (int32_t t = 0; t < k; ++t) subset[t] = pool[idx[t]];
        visit(subset);
        int32_t t = k - 1;
        while (t >= 0 && idx[t] == n - k + t) --t;
        if (t < 0) return;
        ++idx[t];
        for (int32_t u = t + 1; u < k; ++u) idx[u] = idx[u - 1] + 1;
    }
}

}  // namespace

int32_t IndexOfName(const TStringList& list, std::string_view name) {
    // Windows-1252 case folding maps byte to byte, so names of another length never match
    // and are passed over without folding them.
    std::string key;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].size() != name.size()) continue;
        if (list[i] == name) return static_cast<int32_t>(i);
        if (key.empty()) key = AnsiUpperCase(name);
        if (AnsiUpperCase(list[i]) == key) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TMvRecordSource::FieldByName(std::string_view name) const {
    const int32_t field = FindField(name);
    if (field < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found");
    return field;
}

// ---------------------------------------------------------------------------------------------
// TMvBaseline

void TMvBaseline::Clear() {
    Minima.reset();
    Maxima.reset();
    Means.reset();
    Covariance.reset();
    SSCP.reset();
    GroupMeans.reset();
    VariableNames.clear();
    MatchingNames.clear();
    GroupNames.clear();
}

double TMvBaseline::GetMean(int32_t i) const {
    if (i < 0) return 0;
    return require(Means).GetValue(0, i);
}

bool TMvBaseline::IsReady() const { return BatchField.empty() || !GroupNames.empty(); }

void TMvBaseline::Compute(const TZelMatrix& data, const TStringList& names) {
    Version = kBaselineFileVersion;
    Clear();
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    ObservationCount = n;

    const TZelMatrix stats = TZelMatrix::ColumnStatistics(data);
    TZelMatrix means(1, p), minima(1, p), maxima(1, p), cov(p, p);
    for (int32_t i = 0; i < p; ++i) {
        means.SetValue(0, i, stats.GetValue(0, i));
        minima.SetValue(0, i, stats.GetValue(1, i));
        maxima.SetValue(0, i, stats.GetValue(2, i));
        for (int32_t j = 0; j < p; ++j) cov.SetValue(i, j, stats.GetValue(5 + i, j));
    }

    // Raw cross products of the values as stored; row and column 0 carry n and the sums.
    // The columns are gathered once, each one contiguous.
    std::vector<double> columns(static_cast<size_t>(n) * p);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t j = 0; j < p; ++j) columns[static_cast<size_t>(j) * n + r] = data.GetValue(r, j);
    TZelMatrix sscp(p + 1, p + 1);
    sscp.SetValue(0, 0, n);
    for (int32_t i = 1; i <= p; ++i) {
        const double sum = means.GetValue(0, i - 1) * n;
        sscp.SetValue(i, 0, sum);
        sscp.SetValue(0, i, sum);
        const double* xi = columns.data() + static_cast<size_t>(i - 1) * n;
        for (int32_t j = i; j <= p; ++j) {
            const double* xj = columns.data() + static_cast<size_t>(j - 1) * n;
            double s = 0.0;
            for (int32_t r = 0; r < n; ++r) s += xi[r] * xj[r];
            sscp.SetValue(i, j, s);
            sscp.SetValue(j, i, s);
        }
    }

    if (!cov.AllFinite() || !sscp.AllFinite()) throw Exception(kBaselineBeyondRange);

    Means = std::move(means);
    Minima = std::move(minima);
    Maxima = std::move(maxima);
    Covariance = std::move(cov);
    SSCP = std::move(sscp);
    VariableNames = names;
    MatchingNames = names;
}

void TMvBaseline::ComputeGroupMeans(TMvRecordSource& dataSet) {
    GroupNames.clear();
    GroupMeans.reset();
    if (BatchField.empty()) return;
    const int32_t batchField = dataSet.FindField(BatchField);
    if (batchField < 0) return;

    const int32_t p = GetVariableCount();
    std::vector<int32_t> fields(p);
    for (int32_t i = 0; i < p; ++i)
        fields[i] = static_cast<size_t>(i) < MatchingNames.size()
                        ? dataSet.FindField(MatchingNames[i])
                        : -1;

    // Built aside and published at the end, so a failed walk leaves no half-filled groups.
    TStringList names;
    std::vector<TAccurateSum> sums;
    std::vector<double> counts;
    {
        RecordWalkGuard guard(dataSet);
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            if (dataSet.IsNull(batchField)) continue;
            const std::string key = UpperCase(dataSet.AsText(batchField));
            int32_t g = IndexOfName(names, key);
            if (g < 0) {
                g = static_cast<int32_t>(names.size());
                names.push_back(key);
                sums.resize(sums.size() + p);
                counts.resize(counts.size() + p, 0.0);
            }
            for (int32_t i = 0; i < p; ++i) {
                if (fields[i] < 0 || dataSet.IsNull(fields[i])) continue;
                sums[static_cast<size_t>(g) * p + i].Add(dataSet.AsFloat(fields[i]));
                counts[static_cast<size_t>(g) * p + i] += 1;
            }
        }
        guard.finish();
    }

    const int32_t groups = static_cast<int32_t>(names.size());
    TZelMatrix means(groups, p);
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t i = 0; i < p; ++i) {
            const size_t at = static_cast<size_t>(g) * p + i;
            means.SetValue(g, i, counts[at] > 0 ? static_cast<double>(sums[at].Value() / counts[at]) : 0.0);
        }
    GroupMeans = std::move(means);
    GroupNames = std::move(names);
}

// ---------------------------------------------------------------------------------------------
// TSkipSet

void TSkipSet::Add(int32_t position) {
    if (!Contains(position)) Items.push_back(position);
}

void TSkipSet::AddSet(const TSkipSet& other) {
    for (int32_t position : other.Items) Add(position);
}

bool TSkipSet::Contains(int32_t position) const {
    return std::find(Items.begin(), Items.end(), position) != Items.end();
}

// ---------------------------------------------------------------------------------------------
// Observations

void GetObservation(TMvRecordSource& dataSet, TStringList& names, TZelMatrix& obs,
                    const TMvBaseline& baseline) {
    std::vector<int32_t> fields;
    if (!names.empty()) {
        TStringList kept;
        for (const std::string& name : names) {
            const int32_t field = dataSet.FieldByName(name);
            if (dataSet.IsNull(field)) continue;
            kept.push_back(name);
            fields.push_back(field);
        }
        names = std::move(kept);
    } else {
        // Field 0 is the record number.
        for (int32_t f = 1; f < dataSet.FieldCount(); ++f) {
            if (dataSet.IsNull(f)) continue;
            std::string name = dataSet.FieldName(f);
            if (IndexOfName(baseline.MatchingNames, name) < 0) continue;
            names.push_back(std::move(name));
            fields.push_back(f);
        }
    }
    TZelMatrix row(1, static_cast<int32_t>(fields.size()));
    for (size_t j = 0; j < fields.size(); ++j)
        row.SetValue(0, static_cast<int32_t>(j), dataSet.AsFloat(fields[j]));
    obs = std::move(row);
}

// ---------------------------------------------------------------------------------------------
// THotellingTSquare: limits

const TMvBaseline& THotellingTSquare::base() const {
    if (!baseline_) throw Exception("No baseline set");
    return *baseline_;
}

namespace {

// F(alpha; df1, df2) for a limit. A degree of freedom that is not positive (a baseline of too
// few observations for the variables of the limit) leaves the F distribution undefined: the
// limit cannot be computed and is blank, as every result of this unit that cannot be computed.
std::optional<double> limitQuantile(double alpha, double df1, double df2) {
    if (!(df1 > 0 && df2 > 0)) return std::nullopt;
    return static_cast<double>(InverseFDist(alpha, df1, df2));
}

}  // namespace

double THotellingTSquare::PhaseIIUCL(int32_t c) const {
    if (!baseline_) return 0;
    const double n = baseline_->ObservationCount;
    const double cc = c;
    const std::optional<double> f = limitQuantile(Alpha, cc, n - cc);
    if (!f) return kMvBlankResult;
    return *f * cc * (n + 1) * (n - 1) / (n * (n - cc));
}

double THotellingTSquare::ConditionalUCL(int32_t k) const {
    const double n = base().ObservationCount;
    const double df2 = n - k - 1;
    const std::optional<double> f = limitQuantile(Alpha, 1, df2);
    if (!f) return kMvBlankResult;
    return *f * (n + 1) * (n - 1) / (n * df2);
}

double THotellingTSquare::UnconditionalUCL() const {
    const double n = base().ObservationCount;
    const std::optional<double> f = limitQuantile(Alpha, 1, n - 1);
    if (!f) return kMvBlankResult;
    return *f * (n + 1) / n;
}

double PhaseIUCL(int32_t n, int32_t p, double alpha) {
    const double nn = n;
    const double x = static_cast<double>(InverseBetaDist(alpha, p / 2.0, (nn - p - 1) / 2.0));
    return (nn - 1) * (nn - 1) / nn * x;
}

// ---------------------------------------------------------------------------------------------
// THotellingTSquare: scoring

namespace {

// Scoring over the columns of `names` not in `skip`, prepared once for any number of rows: the
// observation columns, the baseline means of their variables, and the inverse of their
// covariance stored transposed (row j holds column j), as quadraticForms reads it.
struct Scorer {
    std::vector<int32_t> columns;
    std::vector<double> means;
    std::vector<double> sinvT;
};

// Nothing when a column's name is not in the baseline or no column is left: the score is then 0.
std::optional<Scorer> prepareScorer(const TMvBaseline& b, const TSkipSet& skip,
                                    const TStringList& names) {
    Scorer s;
    std::vector<int32_t> positions;
    for (int32_t j = 0; j < static_cast<int32_t>(names.size()); ++j) {
        if (skip.Contains(j)) continue;
        const int32_t m = IndexOfName(b.MatchingNames, names[j]);
        if (m < 0) return std::nullopt;
        s.columns.push_back(j);
        positions.push_back(m);
    }
    const int32_t c = static_cast<int32_t>(positions.size());
    if (c == 0) return std::nullopt;
    TZelMatrix inverse = require(b.Covariance).SelectRowsCols(positions, c, positions, c);
    inverse.Invert();
    s.sinvT.resize(static_cast<size_t>(c) * c);
    for (int32_t k = 0; k < c; ++k)
        for (int32_t j = 0; j < c; ++j) s.sinvT[static_cast<size_t>(j) * c + k] = inverse.GetValue(k, j);
    const TZelMatrix& means = require(b.Means);
    for (int32_t m : positions) s.means.push_back(means.GetValue(0, m));
    return s;
}

// T-squared of the `count` rows from `first` into out[0 .. count-1], kLanes rows at a time.
// Processors with AVX-512 or AVX2 take the lanes in one or two registers instead of four: the
// same multiplications and additions in the same order (no contraction), so the same scores.
__attribute__((target_clones("avx512f", "avx2", "default")))
void scoreRows(const Scorer& s, const TZelMatrix& obs, int32_t first, int32_t count, double* out) {
    const int32_t c = static_cast<int32_t>(s.columns.size());
    // A vector type's alignment is dropped when it is a template argument, so std::vector<Lanes>
    // gave 16-byte storage that the aligned vector loads fault on. The struct keeps it.
    struct alignas(sizeof(Lanes)) LaneBox {
        Lanes v;
    };
    std::vector<LaneBox> box(static_cast<size_t>(c));
    Lanes* d = box.empty() ? nullptr : &box.front().v;
    Lanes q;
    // A column the matrix does not have raises the matrix's own error, as a cell read would.
    for (int32_t col : s.columns)
        if (count > 0 && (col < 0 || col >= obs.Cols())) (void)obs.GetValue(first, col);
    const double* rows[kLanes] = {};
    for (int32_t r0 = 0; r0 < count; r0 += kLanes) {
        const int32_t lanes = std::min(kLanes, count - r0);
        for (int32_t l = 0; l < lanes; ++l) rows[l] = obs.RowData(first + r0 + l);  // checked once a row
        for (int32_t t = 0; t < c; ++t) {
            Lanes v{};  // lanes past the last row stay 0 and are not used
            const int32_t col = s.columns[t];
            for (int32_t l = 0; l < lanes; ++l) v[l] = rows[l][col] - s.means[t];
            d[t] = v;
        }
        quadraticForms(d, s.sinvT.data(), c, q);
        for (int32_t l = 0; l < lanes; ++l) out[r0 + l] = q[l];
    }
}

// A term's target column, its baseline position, and the baseline positions of its
// conditioning columns.
struct TermColumns {
    int32_t target;
    int32_t a;
    std::vector<int32_t> positions;
};

// Nothing when a name is not mapped in the baseline (the term is then blank).
std::optional<TermColumns> mapTerm(const TMvBaseline& b, const TStringList& names,
                                   std::span<const int32_t> targets,
                                   std::span<const int32_t> conditioning) {
    if (targets.empty()) throw EListError("List index out of bounds (0)");
    TermColumns t{targets[0], IndexOfName(b.MatchingNames, names.at(targets[0])), {}};
    if (t.a < 0) return std::nullopt;
    for (int32_t column : conditioning) {
        t.positions.push_back(IndexOfName(b.MatchingNames, names.at(column)));
        if (t.positions.back() < 0) return std::nullopt;
    }
    return t;
}

}  // namespace

double THotellingTSquare::TSquare(const TZelMatrix& obs, int32_t row, const TSkipSet& skip,
                                  const TStringList& names) const {
    const std::optional<Scorer> s = prepareScorer(base(), skip, names);
    if (!s) return 0;
    double t2;
    scoreRows(*s, obs, row, 1, &t2);
    return t2;
}

void THotellingTSquare::TSquareAll(const TZelMatrix& obs, const TSkipSet& skip,
                                   const TStringList& names, std::span<double> out) const {
    if (out.size() < static_cast<size_t>(obs.Rows())) throw EInvalidIndex("Invalid Row Index");
    const int32_t rows = obs.Rows();
    const std::optional<Scorer> s = prepareScorer(base(), skip, names);
    if (!s) {
        std::fill(out.begin(), out.begin() + rows, 0.0);
        return;
    }
    scoreRows(*s, obs, 0, rows, out.data());
}

double THotellingTSquare::UnconditionalTerm(const TZelMatrix& obs, int32_t row, int32_t j,
                                            const TStringList& names) const {
    const TMvBaseline& b = base();
    const int32_t m = IndexOfName(b.MatchingNames, names.at(j));
    const double sd = std::sqrt(require(b.Covariance).GetValue(m, m));
    const double z = (obs.GetValue(row, j) - b.GetMean(m)) / sd;
    return z * z;
}

double TMvConditional::ExpectedValue(std::span<const double> given) const {
    if (Weights.empty()) return Mean;
    if (given.size() < Weights.size()) throw EInvalidIndex("Invalid Row or Column Index");
    long double sum = 0;  // as TZelMatrix::Multiply: extended, from t = 0 upward
    for (size_t t = 0; t < Weights.size(); ++t)
        sum += static_cast<long double>(Weights[t]) * (given[t] - Centres[t]);
    return Mean + static_cast<double>(sum);
}

double TMvConditional::Residual(double x, std::span<const double> given) const { return x - ExpectedValue(given); }

double TMvConditional::SquaredTerm(double x, std::span<const double> given) const {
    const double z = Residual(x, given) / std::sqrt(Variance);
    return z * z;
}

TMvConditional ConditionalOn(const TMvBaseline& baseline, int32_t a, std::span<const int32_t> conditioning) {
    const TZelMatrix& cov = require(baseline.Covariance);
    const TZelMatrix& means = require(baseline.Means);
    const int32_t k = static_cast<int32_t>(conditioning.size());
    TMvConditional m{means.GetValue(0, a), cov.GetValue(a, a), {}, {}};
    if (k == 0) return m;
    TZelMatrix sBBinv = cov.SelectRowsCols(conditioning, k, conditioning, k);  // checks the positions
    sBBinv.Invert();
    // S_aB, S_Ba and the conditioning means, read once (a is checked by the reads above).
    const double* covA = cov.RowData(a);
    const double* meanRow = means.RowData(0);
    std::vector<double> sBA(k);
    m.Centres.resize(k);
    for (int32_t t = 0; t < k; ++t) {
        sBA[t] = cov.RowData(conditioning[t])[a];
        m.Centres[t] = meanRow[conditioning[t]];
    }
    // The products as TZelMatrix::Multiply forms them: extended sums from t = 0 upward.
    std::vector<long double> w(k, 0.0L);  // S_aB S_BB^-1, row by row of the inverse
    for (int32_t t = 0; t < k; ++t) {
        const double* inv = sBBinv.RowData(t);
        const long double sAB = covA[conditioning[t]];
        for (int32_t j = 0; j < k; ++j) w[j] += sAB * inv[j];
    }
    m.Weights.resize(k);
    long double explained = 0;  // S_aB S_BB^-1 S_Ba
    for (int32_t t = 0; t < k; ++t) {
        m.Weights[t] = static_cast<double>(w[t]);
        explained += static_cast<long double>(m.Weights[t]) * sBA[t];
    }
    m.Variance = m.Variance - static_cast<double>(explained);
    return m;
}

namespace {

// The observation's values in the columns `conditioning` of row `row`.
std::vector<double> conditioningValues(const TZelMatrix& obs, int32_t row, std::span<const int32_t> conditioning) {
    std::vector<double> given(conditioning.size());
    for (size_t t = 0; t < conditioning.size(); ++t) given[t] = obs.GetValue(row, conditioning[t]);
    return given;
}

}  // namespace

double THotellingTSquare::ConditionalTerm(const TZelMatrix& obs, int32_t row,
                                          std::span<const int32_t> targets,
                                          std::span<const int32_t> conditioning,
                                          const TStringList& names) const {
    const TMvBaseline& b = base();
    const std::optional<TermColumns> term = mapTerm(b, names, targets, conditioning);
    if (!term) return kMvBlankResult;
    const double xi = obs.GetValue(row, term->target);
    return ConditionalOn(b, term->a, term->positions).SquaredTerm(xi, conditioningValues(obs, row, conditioning));
}

double THotellingTSquare::UnsquaredTerm(const TZelMatrix& obs, int32_t row,
                                        std::span<const int32_t> targets,
                                        std::span<const int32_t> conditioning,
                                        const TStringList& names) const {
    const TMvBaseline& b = base();
    const std::optional<TermColumns> term = mapTerm(b, names, targets, conditioning);
    if (!term) return kMvBlankResult;
    return ConditionalOn(b, term->a, term->positions)
        .Residual(obs.GetValue(row, term->target), conditioningValues(obs, row, conditioning));
}

void THotellingTSquare::SubtractGroupMeans(TZelMatrix& obs, const TStringList& names,
                                           std::string_view batchValue) const {
    if (!baseline_ || baseline_->BatchField.empty()) return;
    const TMvBaseline& b = *baseline_;
    const int32_t g = IndexOfName(b.GroupNames, UpperCase(batchValue));
    if (g < 0) throw EInvalidIndex("Invalid Row or Column Index");
    const TZelMatrix& groups = require(b.GroupMeans);
    std::vector<int32_t> m(obs.Cols());
    for (int32_t j = 0; j < obs.Cols(); ++j) m[j] = IndexOfName(b.MatchingNames, names.at(j));
    // Checked in full before the first change, so a failure leaves the observation intact.
    for (int32_t j = 0; j < obs.Cols(); ++j) (void)groups.GetValue(g, m[j]);
    for (int32_t r = 0; r < obs.Rows(); ++r)
        for (int32_t j = 0; j < obs.Cols(); ++j)
            obs.SetValue(r, j, obs.GetValue(r, j) - groups.GetValue(g, m[j]));
}

// ---------------------------------------------------------------------------------------------
// THotellingTSquare: decomposition

void THotellingTSquare::report(double value, double limit, const TStringList& names, int32_t variable,
                               std::span<const int32_t> conditioning, bool& continueFlag,
                               bool& significant, bool significantOnly) {
    if (OnComponent) {
        TStringList conditionedOn;
        conditionedOn.reserve(conditioning.size());
        for (int32_t j : conditioning) conditionedOn.push_back(names[j]);
        OnComponent(*this, value, limit, {names[variable]}, conditionedOn, continueFlag, significant);
    } else if (!significantOnly || value > limit) {
        Results.Add(variable, conditioning, value, limit);
    }
    if (++termsDone_ % 64 == 0) [[unlikely]] {
        if (OnTermsDone) OnTermsDone(termsDone_, termsMost_);
        StopPoint(Stop);
    }
}

void THotellingTSquare::Decompose(const TZelMatrix& obs, const TStringList& names, int32_t row,
                                  bool partial, bool significantOnly) {
    Results.Clear();
    Results.Names = names;
    const int32_t p = static_cast<int32_t>(names.size());
    termsDone_ = 0;
    termsMost_ = p < 1 ? 0 : p < 63 ? static_cast<int64_t>(p) << (p - 1) : INT64_MAX;
    decompose(obs, names, row, partial, significantOnly);
}

void THotellingTSquare::decompose(const TZelMatrix& obs, const TStringList& names, int32_t row,
                                  bool partial, bool significantOnly) {
    const int32_t p = static_cast<int32_t>(names.size());
    TSkipSet skip, level;
    bool continueFlag = true;

    // T-squared of the variables still in play is below its limit: nothing left to explain.
    auto restInControl = [&]() {
        const int32_t r = p - skip.Count();
        const double t2 = TSquare(obs, row, skip, names);
        return std::isnan(t2) || t2 < PhaseIIUCL(r);
    };

    // Level 0: the unconditional terms.
    const double l0 = UnconditionalUCL();
    for (int32_t j = 0; j < p && continueFlag; ++j) {
        const double v = UnconditionalTerm(obs, row, j, names);
        continueFlag = true;
        bool significant = v > l0;
        report(v, l0, names, j, {}, continueFlag, significant, significantOnly);
        if (partial && significant) skip.Add(j);
    }
    if (partial && skip.Count() > 0 && skip.Count() < p && restInControl()) continueFlag = false;
    if (partial && (skip.Count() >= p || !continueFlag)) return;
    if (p < 2) return;

    std::vector<int32_t> pool;
    for (int32_t k = 1; k <= p - 1; ++k) {
        const double lk = ConditionalUCL(k);
        level.Clear();
        for (int32_t i = 0; i < p; ++i) {
            if (partial && skip.Contains(i)) continue;
            pool.clear();
            for (int32_t j = 0; j < p; ++j)
                if (j != i && !(partial && skip.Contains(j))) pool.push_back(j);
            const int32_t target[1] = {i};
            forEachCombination(pool, k, [&](const std::vector<int32_t>& cond) {
                const double v = ConditionalTerm(obs, row, target, cond, names);
                bool termContinue = true;  // consulted only on the unconditional level
                bool significant = v > lk;
                report(v, lk, names, i, cond, termContinue, significant, significantOnly);
                if (partial && significant) {
                    level.Add(i);
                    for (int32_t j : cond) level.Add(j);
                }
            });
        }
        skip.AddSet(level);
        if (skip.Count() == p) return;
        if (partial && level.Count() > 0 && restInControl()) return;
    }
}

// ---------------------------------------------------------------------------------------------
// THotellingTSquare: current-record wrappers

bool THotellingTSquare::prepareRecord(TMvRecordSource& dataSet, TStringList& names,
                                      TZelMatrix& obs, std::string_view batchFieldName) const {
    const TMvBaseline& b = base();
    GetObservation(dataSet, names, obs, b);
    // Without group means there is nothing to subtract, and the record is not scored.
    if (!b.IsReady()) return false;
    if (!b.BatchField.empty() && obs.Cols() > 0) {
        const int32_t field = dataSet.FieldByName(batchFieldName);
        SubtractGroupMeans(obs, names, UpperCase(dataSet.AsText(field)));
    }
    return true;
}

double THotellingTSquare::TSquareRecord(TMvRecordSource& dataSet, int32_t& variablesUsed,
                                        std::string_view batchFieldName) {
    TStringList names;
    TZelMatrix obs(1, 0);
    const bool ready = prepareRecord(dataSet, names, obs, batchFieldName);
    variablesUsed = obs.Cols();
    if (!ready || variablesUsed == 0) return kMvBlankResult;
    return TSquare(obs, 0, TSkipSet{}, names);
}

void THotellingTSquare::DecomposeRecord(TMvRecordSource& dataSet, bool partial,
                                        bool significantOnly, std::string_view batchFieldName) {
    TStringList names;
    TZelMatrix obs(1, 0);
    if (!prepareRecord(dataSet, names, obs, batchFieldName) || obs.Cols() == 0) return;
    Decompose(obs, names, 0, partial, significantOnly);
}

double THotellingTSquare::ConditionalTermRecord(TMvRecordSource& dataSet, std::string_view target,
                                                std::string_view batchFieldName, bool squared,
                                                const TStringList& conditioning) {
    TStringList names;
    names.reserve(conditioning.size() + 1);
    names.emplace_back(target);
    names.insert(names.end(), conditioning.begin(), conditioning.end());
    const int32_t k = static_cast<int32_t>(conditioning.size());
    TZelMatrix obs(1, 0);
    if (!prepareRecord(dataSet, names, obs, batchFieldName) || obs.Cols() < k + 1)
        return kMvBlankResult;
    const int32_t targets[1] = {0};
    std::vector<int32_t> cond(k);
    for (int32_t t = 0; t < k; ++t) cond[t] = t + 1;
    return squared ? ConditionalTerm(obs, 0, targets, cond, names)
                   : UnsquaredTerm(obs, 0, targets, cond, names);
}

// ---------------------------------------------------------------------------------------------
// Results

void TMvTermList::Clear() {
    Names.clear();
    terms_.clear();
    pool_.clear();
}

void TMvTermList::Release() {
    Names.clear();
    std::vector<Term>().swap(terms_);
    std::vector<uint16_t>().swap(pool_);
}

void TMvTermList::Add(int32_t variable, std::span<const int32_t> conditioning, double value, double limit) {
    Term t{value, limit, variable, static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(conditioning.size())};
    for (int32_t j : conditioning) {
        if (j < 0 || j > 0xFFFF) throw EInvalidIndex("Invalid Row or Column Index");
        pool_.push_back(static_cast<uint16_t>(j));
    }
    terms_.push_back(t);
}

void TMvTermList::Sort() {
    std::stable_sort(terms_.begin(), terms_.end(), [](const Term& x, const Term& y) {
        if (std::isnan(y.Value)) return !std::isnan(x.Value);
        if (std::isnan(x.Value)) return false;
        return x.Value > y.Value;
    });
}

TMvResult TMvTermList::Result(size_t i) const {
    const Term& t = terms_.at(i);
    TMvResult r{{Names.at(static_cast<size_t>(t.Variable))}, {}, t.Value, t.Limit};
    r.ConditionedOn.reserve(t.Count);
    for (uint16_t j : ConditionedOn(t)) r.ConditionedOn.push_back(Names.at(j));
    return r;
}

std::vector<uint32_t> TMvTermList::Shown(bool significantOnly) const {
    std::vector<uint32_t> shown;
    shown.reserve(significantOnly ? 0 : terms_.size());
    for (size_t i = 0; i < terms_.size(); ++i)
        if (!significantOnly || terms_[i].Limit <= terms_[i].Value) shown.push_back(static_cast<uint32_t>(i));
    return shown;
}

std::optional<TMvResult> THotellingTSquare::GetResult(int32_t i) const {
    if (i < 0 || i >= GetResultCount()) return std::nullopt;
    return Results.Result(static_cast<size_t>(i));
}

}  // namespace korb
