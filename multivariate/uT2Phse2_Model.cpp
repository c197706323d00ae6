// Phase 2 scoring, the in-memory baseline edits and the decomposition terms. Reports, point
// texts and the wizard's rules live in uT2Phse2_Model_Text.cpp.
#include "multivariate/uT2Phse2_Model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// Rows scored together: one covariance inverse per pattern of present variables and block.
constexpr int32_t kBlockRows = 4096;

// The progress report of a record walk, then its stop point.
void walkStep(const TT2ScoreOptions& options, int32_t position) {
    // Progress is optional. StopPoint leaves the walk once a stop has been requested.
    if (options.Progress) options.Progress(position);
    StopPoint(options.Stop);
}

// Puts the data set back (cursor, controls) however the walk ends.
class WalkGuard {
public:
    // The bookmark is taken before the controls are turned off. The destructor turns them on again
    // and returns to the bookmark.
    explicit WalkGuard(TMvRecordSource& ds) : ds_(ds), bookmark_(ds.GetBookmark()) { ds_.DisableControls(); }
    ~WalkGuard() {
        try {
            // A destructor that threw while an exception was already unwinding would end the
            // program.
            ds_.EnableControls();
            ds_.GotoBookmark(bookmark_);
        } catch (...) {
            // The walk's own failure, if any, is the one the caller sees.
        }
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    TMvRecordSource& ds_;
    TMvRecordSource::Bookmark bookmark_;
};

// Field 0 holds the record number. Values outside the int32 range, and NaN, for which both
// comparisons fail, give 0. For example, 3e9 gives 0.
int32_t recordNumberOf(TMvRecordSource& ds) {
    const double v = ds.AsFloat(0);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

// The per-record parts every output shares: X, colour group, batch row of the group means.
// A record with an empty batch value, or one whose batch has no mean, gets no point (the engine
// would raise its index error, or centre it on the means of the records without batch).
class RecordContext {
public:
    RecordContext(const TMvBaseline& b, TMvRecordSource& ds, std::string_view batchFieldName, const TT2ScoreOptions& o,
                  TT2Scores& scores)
        : b_(b), ds_(ds), batchName_(batchFieldName), scores_(scores) {
        // Each chosen field is looked up once here. A field not chosen stays at -1.
        if (!o.DateField.empty()) dateField_ = ds.FieldByName(o.DateField);
        if (!o.GroupField.empty()) groupField_ = ds.FieldByName(o.GroupField);
    }

    // The group-means row of the current record's batch: -1 without batch field, -2 when the
    // batch has no mean (the record gets no point).
    int32_t batchRow() {
        // The cache starts at -3, so the first record always looks its batch up. Consecutive
        // records with the same key reuse the row found. For example, "a" then "A" both become "A"
        // and cost one lookup.
        if (b_.BatchField.empty()) return -1;
        if (b_.GroupNames.empty() || !b_.GroupMeans) return -2;
        // The batch field is looked up on the first call only.
        if (batchField_ < 0) batchField_ = ds_.FieldByName(batchName_);
        // An empty batch value names no batch, even where the data set keeps it as a text.
        const std::string key = ds_.IsNull(batchField_) ? std::string() : UpperCase(ds_.AsText(batchField_));
        if (key != lastKey_ || lastRow_ == -3) {
            lastKey_ = key;
            // An empty key gives -1 here, and the next line turns it into -2. Only a baseline
            // without a batch field returns -1.
            lastRow_ = key.empty() ? -1 : IndexOfName(b_.GroupNames, key);
            if (lastRow_ < 0) lastRow_ = -2;
        }
        return lastRow_;
    }

    TT2Point point(int32_t position) {
        TT2Point pt;
        pt.RecordNumber = recordNumberOf(ds_);
        // X is the date field's value (0 when null), or otherwise the 1-based position in the
        // walk.
        pt.X = dateField_ >= 0 ? (ds_.IsNull(dateField_) ? 0.0 : ds_.AsFloat(dateField_)) : double(position);
        if (groupField_ >= 0) {
            const std::string text = ds_.IsNull(groupField_) ? std::string() : ds_.AsText(groupField_);
            // Groups are numbered in the order first met: the first distinct text gets 0, the next
            // 1. A null group is the empty text, with its own number.
            int32_t g = IndexOfName(scores_.GroupValues, text);
            if (g < 0) {
                g = static_cast<int32_t>(scores_.GroupValues.size());
                scores_.GroupValues.push_back(text);
            }
            pt.Group = g;
        }
        return pt;
    }

private:
    const TMvBaseline& b_;
    TMvRecordSource& ds_;
    std::string batchName_;
    TT2Scores& scores_;
    int32_t dateField_ = -1;
    int32_t groupField_ = -1;
    int32_t batchField_ = -1;
    std::string lastKey_;
    int32_t lastRow_ = -3;
};

const TMvBaseline& baselineOf(const THotellingTSquare& engine) {
    // Every scoring entry throws here when the engine has no baseline.
    if (!engine.Baseline()) throw Exception("No baseline set");
    return *engine.Baseline();
}

}  // namespace

// ---------------------------------------------------------------- scoring

TT2Scores ScoreRecords(const THotellingTSquare& engine, TMvRecordSource& dataSet, std::string_view batchFieldName,
                       const TT2ScoreOptions& options) {
    // Scores every record's T-squared. Records are gathered by their pattern of present mapped
    // fields. Each pattern is scored in blocks of up to kBlockRows rows through TSquareAll, and
    // the values are written back to points kept in record order.
    const TMvBaseline& b = baselineOf(engine);
    TT2Scores scores;

    // The record's observation as the engine builds it: every field after the first that is
    // mapped in the baseline, in field order.
    std::vector<int32_t> fields, positions;
    TStringList fieldNames;
    // Field 0, the record number, is never part of the observation.
    for (int32_t f = 1; f < dataSet.FieldCount(); ++f) {
        std::string name = dataSet.FieldName(f);
        const int32_t m = IndexOfName(b.MatchingNames, name);
        if (m < 0) continue;
        fields.push_back(f);
        positions.push_back(m);
        fieldNames.push_back(std::move(name));
    }
    // mapped is the number of fields the baseline maps.
    const int32_t mapped = static_cast<int32_t>(fields.size());

    // A Pattern's row buffer and point list fill together. The buffer holds columns.size() values
    // per point.
    struct Pattern {
        TStringList names;
        std::vector<int32_t> columns;  // positions in `fields`
        std::vector<double> values;    // rows of the block, row-major
        std::vector<size_t> points;    // the point of each row
    };
    std::unordered_map<std::string, size_t> patternOf;
    std::vector<Pattern> patterns;
    // Limits are cached by the count of present values, 0 to mapped, so PhaseIIUCL runs at most
    // once per count.
    std::vector<std::optional<double>> limits(static_cast<size_t>(mapped) + 1);

    // flush copies the buffered rows into a matrix and scores them with the pattern's field names.
    // It then writes each value to its point by index and empties the buffers, keeping the pattern
    // for later rows.
    auto flush = [&](Pattern& pat) {
        const int32_t c = static_cast<int32_t>(pat.columns.size());
        const int32_t rows = static_cast<int32_t>(pat.points.size());
        if (rows == 0) return;
        TZelMatrix obs(rows, c);
        for (int32_t r = 0; r < rows; ++r)
            std::copy_n(pat.values.data() + static_cast<size_t>(r) * c, c, obs.RowData(r));
        std::vector<double> t2(static_cast<size_t>(rows));
        engine.TSquareAll(obs, TSkipSet{}, pat.names, t2);
        for (int32_t r = 0; r < rows; ++r)
            scores.Points[pat.points[static_cast<size_t>(r)]].Value = t2[static_cast<size_t>(r)];
        pat.values.clear();
        pat.points.clear();
    };

    if (options.ExpectedRecords > 0) scores.Points.reserve(static_cast<size_t>(options.ExpectedRecords));
    // The guard restores the cursor and controls on a normal return and on a throw alike.
    WalkGuard guard(dataSet);
    RecordContext context(b, dataSet, batchFieldName, options, scores);
    // The key holds '1' or '0' per mapped field. For example, with A, B, C and B null, the key is
    // "101" and row holds A and C in its first two slots.
    std::string key(static_cast<size_t>(mapped), '0');
    std::vector<double> row(static_cast<size_t>(mapped));
    int32_t position = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        ++position;
        // Progress and the stop check come every 4096 records.
        if (position % kBlockRows == 0) walkStep(options, position);
        int32_t c = 0;
        for (int32_t j = 0; j < mapped; ++j) {
            const bool present = !dataSet.IsNull(fields[j]);
            key[static_cast<size_t>(j)] = present ? '1' : '0';
            if (present) row[static_cast<size_t>(c++)] = dataSet.AsFloat(fields[j]);
        }
        // A record with no mapped value gets no point and is not counted as lacking a batch mean,
        // though its position still counts.
        if (c == 0) continue;
        const int32_t g = context.batchRow();
        if (g == -2) {
            ++scores.WithoutBatchMean;
            continue;
        }
        // A new key gets the next pattern index. Its columns and names are taken from the key, in
        // field order.
        auto [it, added] = patternOf.try_emplace(key, patterns.size());
        if (added) {
            Pattern pat;
            for (int32_t j = 0; j < mapped; ++j)
                if (key[static_cast<size_t>(j)] == '1') {
                    pat.columns.push_back(j);
                    pat.names.push_back(fieldNames[static_cast<size_t>(j)]);
                }
            patterns.push_back(std::move(pat));
        }
        Pattern& pat = patterns[it->second];
        // Each present value is centred on its batch mean, found through the field's baseline
        // position.
        if (g >= 0)
            for (int32_t t = 0; t < c; ++t)
                row[static_cast<size_t>(t)] -=
                    b.GroupMeans->GetValue(g, positions[static_cast<size_t>(pat.columns[static_cast<size_t>(t)])]);
        pat.values.insert(pat.values.end(), row.begin(), row.begin() + c);
        std::optional<double>& limit = limits[static_cast<size_t>(c)];
        if (!limit) limit = engine.PhaseIIUCL(c);
        TT2Point pt = context.point(position);
        pt.Limit = *limit;
        // A blank limit never enters MaxLimit.
        if (pt.Limit != kMvBlankResult) scores.MaxLimit = std::max(scores.MaxLimit, pt.Limit);
        // The index is taken before the push, so it names this point.
        pat.points.push_back(scores.Points.size());
        scores.Points.push_back(pt);
        // A full block is scored right away, which bounds each buffer at kBlockRows rows.
        if (static_cast<int32_t>(pat.points.size()) == kBlockRows) flush(pat);
    }
    // The partial blocks left over are scored at the end. Point order is unaffected, because the
    // values go in by index.
    for (Pattern& pat : patterns) flush(pat);
    // RecordCount covers every record walked, including those given no point.
    scores.RecordCount = position;
    if (options.Progress) options.Progress(position);
    return scores;
}

// Computes one term, target conditioned on the listed variables, for each record that has all of
// those fields. It gives the squared term with its conditional limit, or the unsquared residual
// with a blank limit.
TT2Scores ComponentForAllRecords(const THotellingTSquare& engine, TMvRecordSource& dataSet, std::string_view target,
                                 std::string_view batchFieldName, bool squared, const TStringList& conditioning,
                                 const TT2ScoreOptions& options) {
    const TMvBaseline& b = baselineOf(engine);
    TT2Scores scores;
    const int32_t k = static_cast<int32_t>(conditioning.size());

    // The fields of the term, target first; a field that is not there is the data set's error.
    std::vector<int32_t> fields{dataSet.FieldByName(target)};
    for (const std::string& name : conditioning) fields.push_back(dataSet.FieldByName(name));
    // Baseline positions; a name the baseline does not map leaves the term blank everywhere.
    const int32_t a = IndexOfName(b.MatchingNames, target);
    std::vector<int32_t> bIdx;
    // mappedAll is false when the target or any conditioning name is not mapped by the baseline.
    bool mappedAll = a >= 0;
    for (const std::string& name : conditioning) {
        bIdx.push_back(IndexOfName(b.MatchingNames, name));
        mappedAll = mappedAll && bIdx.back() >= 0;
    }
    const double limit = squared ? engine.ConditionalUCL(k) : kMvBlankResult;

    // The term's conditional distribution, computed at the first record that needs it exactly
    // as the engine computes it for every record (so a singular sub-matrix raises at the same
    // point).
    std::optional<TMvConditional> model;

    if (options.ExpectedRecords > 0) scores.Points.reserve(static_cast<size_t>(options.ExpectedRecords));
    WalkGuard guard(dataSet);
    RecordContext context(b, dataSet, batchFieldName, options, scores);
    std::vector<double> x(static_cast<size_t>(k) + 1);
    int32_t position = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        ++position;
        if (position % kBlockRows == 0) walkStep(options, position);
        bool complete = true;
        // A record with any null among the target and conditioning fields is skipped, before the
        // batch check, so it is not counted as lacking a batch mean.
        for (int32_t t = 0; t <= k && complete; ++t) complete = !dataSet.IsNull(fields[static_cast<size_t>(t)]);
        if (!complete) continue;
        for (int32_t t = 0; t <= k; ++t) x[static_cast<size_t>(t)] = dataSet.AsFloat(fields[static_cast<size_t>(t)]);
        // Records are skipped like this when there is a batch field but the baseline is not ready.
        if (!b.BatchField.empty() && !b.IsReady()) continue;  // the engine leaves such records blank
        const int32_t g = context.batchRow();
        if (g == -2) {
            ++scores.WithoutBatchMean;
            continue;
        }
        // Unmapped names produce no points. Records without a batch mean are still counted above.
        if (!mappedAll) continue;
        if (g >= 0) {
            x[0] -= b.GroupMeans->GetValue(g, a);
            for (int32_t t = 0; t < k; ++t)
                x[static_cast<size_t>(t) + 1] -= b.GroupMeans->GetValue(g, bIdx[static_cast<size_t>(t)]);
        }
        // The model is built lazily, so a walk where no record reaches this line never builds it.
        if (!model) model = ConditionalOn(b, a, bIdx);
        // given holds the conditioning values, in the same order as bIdx.
        const std::span<const double> given = std::span<const double>(x).subspan(1);
        const double v = squared ? model->SquaredTerm(x[0], given) : model->Residual(x[0], given);
        // A value not above -1.7e307, NaN included, gets no point.
        if (!(v > -1.7e307)) continue;
        TT2Point pt = context.point(position);
        pt.Value = v;
        pt.Limit = limit;
        scores.Points.push_back(pt);
    }
    // MaxLimit is set only for the squared form and only when at least one point exists.
    if (squared && limit != kMvBlankResult && !scores.Points.empty()) scores.MaxLimit = limit;
    scores.RecordCount = position;
    if (options.Progress) options.Progress(position);
    return scores;
}

// Computes the group means for the chosen batch field. The old names and means are cleared first,
// so a false return leaves the baseline without means.
bool ComputeBatchMeans(TMvBaseline& baseline, TMvRecordSource& dataSet, std::string_view batchField) {
    baseline.GroupNames.clear();
    baseline.GroupMeans.reset();
    if (baseline.BatchField.empty() || batchField.empty() || dataSet.FindField(batchField) < 0) return false;
    // The engine reads the groups from the baseline's field name: lend it the chosen one.
    const std::string stored = baseline.BatchField;
    baseline.BatchField = std::string(batchField);
    try {
        baseline.ComputeGroupMeans(dataSet);
    } catch (...) {
        baseline.BatchField = stored;
        throw;
    }
    baseline.BatchField = stored;
    return true;
}

std::string ScoreStatusText(const TT2Scores& scores) {
    std::string text = std::to_string(scores.Points.size()) + " Row(s)";
    if (scores.WithoutBatchMean > 0) text += ", " + std::to_string(scores.WithoutBatchMean) + " without batch mean";
    return text;
}

// Returns the indexes where the value is strictly above its limit. For example, values {1,5} and
// limits {3,3} give {1}. Extra entries in the longer vector are ignored.
std::vector<int32_t> SignalIndexes(const std::vector<double>& values, const std::vector<double>& limits) {
    std::vector<int32_t> out;
    const size_t n = std::min(values.size(), limits.size());
    for (size_t i = 0; i < n; ++i)
        if (values[i] > limits[i]) out.push_back(static_cast<int32_t>(i));
    return out;
}

// ---------------------------------------------------------------- baseline and data

void MapEqualNames(TMvBaseline& baseline, const TStringList& fieldNames) {
    // Each variable takes the field list's own spelling of its name. Variables with no match keep
    // whatever entry they had, which is empty for newly added slots.
    baseline.MatchingNames.resize(baseline.VariableNames.size());
    for (size_t i = 0; i < baseline.VariableNames.size(); ++i) {
        const int32_t f = IndexOfName(fieldNames, baseline.VariableNames[i]);
        if (f >= 0) baseline.MatchingNames[i] = fieldNames[static_cast<size_t>(f)];
    }
}

// Every matching name must be non-empty and found among the fields. A null baseline fails, and an
// empty name list passes.
bool BaselineMatchesData(const TMvBaseline* baseline, const TStringList& fieldNames) {
    if (!baseline) return false;
    for (const std::string& name : baseline->MatchingNames)
        if (name.empty() || IndexOfName(fieldNames, name) < 0) return false;
    return true;
}

// A baseline without a batch field is always ready. One with a batch field needs a choice other
// than empty or "(none)".
bool BatchReady(const TMvBaseline* baseline, std::string_view batchChoice) {
    if (!baseline) return false;
    return baseline->BatchField.empty() || (!batchChoice.empty() && batchChoice != "(none)");
}

// Overwrites row 0 of Means with row 0 of the data's column statistics. It fails on empty data, a
// column count unlike the variable count, or missing means.
bool RemoveMeanEffect(TMvBaseline& baseline, const TZelMatrix& data) {
    const int32_t p = baseline.GetVariableCount();
    if (data.Rows() == 0 || data.Cols() != p || !baseline.Means) return false;
    const TZelMatrix stats = TZelMatrix::ColumnStatistics(data);
    for (int32_t i = 0; i < p; ++i) baseline.Means->SetValue(0, i, stats.GetValue(0, i));
    return true;
}

// Removes variable c from each list and matrix that is large enough to hold it. An out-of-range c
// changes nothing. In SSCP the variable sits one row and one column further on, at c + 1.
void RemoveBaselineVariable(TMvBaseline& baseline, int32_t c) {
    if (c < 0 || c >= baseline.GetVariableCount()) return;
    baseline.VariableNames.erase(baseline.VariableNames.begin() + c);
    if (static_cast<size_t>(c) < baseline.MatchingNames.size())
        baseline.MatchingNames.erase(baseline.MatchingNames.begin() + c);
    for (std::optional<TZelMatrix>* m : {&baseline.Minima, &baseline.Maxima, &baseline.Means})
        if (*m && c < (*m)->Cols()) (*m)->DeleteColumn(c);
    if (baseline.Covariance && c < baseline.Covariance->Rows()) {
        baseline.Covariance->DeleteRow(c);
        baseline.Covariance->DeleteColumn(c);
    }
    if (baseline.SSCP && c + 1 < baseline.SSCP->Rows()) {
        baseline.SSCP->DeleteRow(c + 1);
        baseline.SSCP->DeleteColumn(c + 1);
    }
    if (baseline.GroupMeans && c < baseline.GroupMeans->Cols()) baseline.GroupMeans->DeleteColumn(c);
}

// Returns the 1-based position of the name, ignoring case. The search runs from the end, so the
// last of two equal names wins. It returns -1 when the name is not found.
int32_t VariableNumber(const TMvBaseline& baseline, std::string_view name) {
    const std::string key = AnsiUpperCase(name);
    for (int32_t i = static_cast<int32_t>(baseline.MatchingNames.size()) - 1; i >= 0; --i)
        if (AnsiUpperCase(baseline.MatchingNames[static_cast<size_t>(i)]) == key) return i + 1;
    return -1;
}

// ---------------------------------------------------------------- decomposition terms

std::string TermLabel(const TMvBaseline& baseline, const TMvResult& term) {
    // Labels a term by variable numbers, for example "T(3.1,2)" for variable 3 conditioned on 1
    // and 2. An unmapped name shows as -1.
    std::string label = "T(";
    if (!term.Variables.empty()) label += std::to_string(VariableNumber(baseline, term.Variables[0]));
    for (size_t i = 0; i < term.ConditionedOn.size(); ++i)
        label += (i == 0 ? "." : ",") + std::to_string(VariableNumber(baseline, term.ConditionedOn[i]));
    return label + ")";
}

// Builds the same label with names, for example "T(X.Y,Z)".
std::string TermNameText(const std::string& variable, const TStringList& conditionedOn) {
    std::string text = "T(" + variable;
    for (size_t i = 0; i < conditionedOn.size(); ++i) text += (i == 0 ? "." : ",") + conditionedOn[i];
    return text + ")";
}

// Positions are 0-based. A name not found becomes -2.
TComponentInfo ComponentInfoOf(const TMvBaseline& baseline, const TMvResult& term) {
    TComponentInfo info;
    if (!term.Variables.empty()) info.Variable = VariableNumber(baseline, term.Variables[0]) - 1;
    for (const std::string& name : term.ConditionedOn) info.ConditionedOn.push_back(VariableNumber(baseline, name) - 1);
    return info;
}

std::optional<std::pair<std::string, TStringList>> ComponentNames(const TStringList& names,
                                                                  const TComponentInfo& info) {
    const auto n = static_cast<int32_t>(names.size());
    // Any position outside the name list, target or conditioning, yields no result.
    if (info.Variable < 0 || info.Variable >= n) return std::nullopt;
    TStringList cond;
    for (int32_t c : info.ConditionedOn) {
        if (c < 0 || c >= n) return std::nullopt;
        cond.push_back(names[static_cast<size_t>(c)]);
    }
    return std::make_pair(names[static_cast<size_t>(info.Variable)], cond);
}

// Packs "1=Name" items greedily, joined by ", ", into lines no wider than maxWidth by textWidth. A
// single item wider than that still gets its own line.
std::vector<std::string> DecompositionFooter(const TStringList& variableNames,
                                             const std::function<int(const std::string&)>& textWidth, int maxWidth) {
    std::vector<std::string> built;
    std::string line;
    for (size_t i = 0; i < variableNames.size(); ++i) {
        const std::string item = std::to_string(i + 1) + "=" + variableNames[i];
        if (line.empty()) {
            line = item;
            continue;
        }
        const std::string next = line + ", " + item;
        // For example, when "1=A, 2=B" fits and adding ", 3=C" does not, the line closes and "3=C"
        // starts the next one.
        if (textWidth(next) > maxWidth) {
            built.push_back(line);
            line = item;
        } else {
            line = next;
        }
    }
    if (!line.empty()) built.push_back(line);
    // Each line went in as the first footer line: the last one built is on top.
    std::reverse(built.begin(), built.end());
    return built;
}

void TParetoCounts::Count(double value, double limit, const TStringList& variables, const TStringList& conditionedOn) {
    // Values below the limit, and NaN, are not counted.
    if (!(value >= limit)) return;
    // A name is looked up as the baseline looks up its names, without regard to case; the
    // spelling met first names the bar.
    auto add = [this](const std::string& name) {
        const int32_t at = IndexOfName(names_, name);
        if (at >= 0) {
            ++counts_[static_cast<size_t>(at)].second;
            return;
        }
        names_.push_back(name);
        counts_.emplace_back(name, 1);
    };
    // A name is counted once for each list entry. A name that is both target and conditioning in
    // one term counts twice.
    for (const std::string& v : variables) add(v);
    for (const std::string& c : conditionedOn) add(c);
}

std::vector<std::pair<std::string, int32_t>> TParetoCounts::Ordered() const {
    std::vector<std::pair<std::string, int32_t>> ordered = counts_;
    // Sorts by count, highest first. The stable sort keeps names with equal counts in the order
    // first met.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    return ordered;
}

// The callback captures this, so it must not outlive the counts object. Its two bool arguments are
// left untouched.
TDecomposeEvent TParetoCounts::Event() {
    return [this](THotellingTSquare&, double value, double limit, const TStringList& variables,
                  const TStringList& conditionedOn, bool&, bool&) { Count(value, limit, variables, conditionedOn); };
}

std::string ParetoTitle(int32_t signalCount, int32_t recordNumber) {
    // Only exactly one signal names its record. Any other count, zero included, gives the plural
    // title.
    if (signalCount == 1) return "Pareto Analysis of Observation " + std::to_string(recordNumber);
    return "Pareto Analysis of Observations";
}

}  // namespace korb
