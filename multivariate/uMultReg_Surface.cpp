#include "multivariate/uMultReg_Surface.h"

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <functional>
#include <set>

namespace korb {

namespace {

TExprType exprTypeOf(TFieldType type) {
    switch (type) {
        case ftString: return TExprType::String;
        case ftBoolean: return TExprType::Boolean;
        case ftDateTime: return TExprType::Date;
        default: return TExprType::Number;
    }
}

std::string evaluationError(const std::string& expression) {
    return "Error in Evaluation expression: " + expression;
}

// Restores a counter on every exit.
struct DepthGuard {
    explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int32_t& depth;
};

}  // namespace

TModelSurface::TModelSurface(TStatDataSet& dataSet) : DataSet(&dataSet) {}

TStatCol* TModelSurface::column(const std::string& name) const {
    const TStatDSData* store = DataSet->DataStore();
    return store ? store->FindColumn(name) : nullptr;
}

std::string TModelSurface::FieldExpression(const std::string& name) const {
    const TStatCol* col = column(name);
    return col ? col->Expression() : std::string();
}

TFieldType TModelSurface::FieldDataType(const std::string& name) const {
    const TStatCol* col = column(name);
    return col ? col->FieldType : ftUnknown;
}

void TModelSurface::ParserCollectVariable(TExprParse& sender, const std::string& name, TExprType& type,
                                          bool& known) {
    ParserVariableType(sender, name, type, known);
    if (!known) return;
    const std::string& real = column(name)->Name;
    if (references_) references_->push_back(real);
    if (std::none_of(PendingNames.begin(), PendingNames.end(),
                     [&](const std::string& p) { return SameText(p, real); }))
        PendingNames.push_back(real);
}

void TModelSurface::ParserVariableType(TExprParse&, const std::string& name, TExprType& type, bool& known) {
    const TStatCol* col = column(name);
    known = col != nullptr;
    if (col) type = exprTypeOf(col->FieldType);
}

void TModelSurface::ResolveParameters() {
    RangesScanned = false;
    Parameters.clear();
    PendingNames.clear();
    for (TParameterInfo& t : Terms) {
        t.Expression = FieldExpression(t.Name);
        PendingNames.push_back(t.Name);
    }
    std::vector<std::string> found;                            // parameters, in discovery order
    std::map<std::string, std::vector<std::string>> expanded;  // upper-cased name -> references
    bool failed = false;
    while (!PendingNames.empty() && !failed) {
        const std::vector<std::string> pass = std::move(PendingNames);
        PendingNames.clear();
        for (const std::string& name : pass) {
            const std::string expression = FieldExpression(name);
            if (expression.empty()) {
                if (std::none_of(found.begin(), found.end(), [&](const std::string& f) { return SameText(f, name); }))
                    found.push_back(name);
                continue;
            }
            const std::string key = UpperCase(name);
            if (expanded.count(key)) continue;  // its references are known already
            std::vector<std::string> refs;
            references_ = &refs;
            TExprParse parser(DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings());
            parser.OnGetVariableType = [this](TExprParse& s, const std::string& n, TExprType& t, bool& k) {
                ParserCollectVariable(s, n, t, k);
            };
            parser.Parse(expression);
            references_ = nullptr;
            if (parser.Error()) {
                failed = true;
                break;
            }
            for (std::string& r : refs) r = UpperCase(r);
            expanded.emplace(key, std::move(refs));
        }
    }
    // Calculated fields that reach themselves cannot be evaluated: the model has no surface.
    if (!failed) {
        std::set<std::string> done, onPath;
        std::function<bool(const std::string&)> cyclic = [&](const std::string& n) {
            if (onPath.count(n)) return true;
            if (done.count(n) || !expanded.count(n)) return false;
            onPath.insert(n);
            for (const std::string& r : expanded.at(n))
                if (cyclic(r)) return true;
            onPath.erase(n);
            done.insert(n);
            return false;
        };
        for (const auto& entry : expanded)
            if (cyclic(entry.first)) {
                failed = true;
                break;
            }
    }
    if (!failed)
        for (const std::string& p : found) {
            const TFieldType type = FieldDataType(p);
            if (type != ftInteger && type != ftFloat) failed = true;
        }
    PendingNames.clear();
    if (failed) return;
    for (const std::string& p : found) {
        TParameterInfo info;
        info.Name = p;
        Parameters.push_back(info);
    }
}

void TModelSurface::ScanParameterRanges() {
    if (RangesScanned) return;
    std::vector<TField*> fields;
    std::vector<long double> sums(Parameters.size(), 0.0L);
    for (TParameterInfo& p : Parameters) {
        p.Minimum = 1.7e308;
        p.Maximum = -1.7e308;
        p.Mean = 0;
        p.Count = 0;
        fields.push_back(DataSet->Active() ? DataSet->FindField(p.Name) : nullptr);
    }
    if (DataSet->Active()) {
        DataSet->DisableControls();
        const TBookmark mark = DataSet->GetBookmark();
        try {
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
                for (size_t k = 0; k < Parameters.size(); ++k) {
                    if (!fields[k] || fields[k]->IsNull()) continue;
                    const double v = fields[k]->AsFloat();
                    TParameterInfo& p = Parameters[k];
                    if (!(v > p.Minimum)) p.Minimum = v;
                    if (v > p.Maximum) p.Maximum = v;
                    sums[k] += v;
                    ++p.Count;
                }
        } catch (...) {
            if (mark) DataSet->GotoBookmark(mark);
            DataSet->EnableControls();
            throw;
        }
        if (mark) DataSet->GotoBookmark(mark);
        DataSet->EnableControls();
    }
    for (size_t k = 0; k < Parameters.size(); ++k)
        if (Parameters[k].Count > 0) Parameters[k].Mean = static_cast<double>(sums[k] / Parameters[k].Count);
    RangesScanned = true;
}

int32_t TModelSurface::ParameterIndex(const std::string& name) const {
    for (size_t i = 0; i < Parameters.size(); ++i)
        if (SameText(Parameters[i].Name, name)) return static_cast<int32_t>(i);
    return -1;
}

double TModelSurface::ParameterValue(const std::string& name) const {
    const int32_t i = ParameterIndex(name);
    return i < 0 ? 0.0 : Parameters[static_cast<size_t>(i)].Value;
}

std::unique_ptr<TExprParse> TModelSurface::makeParser(const std::string& expression) {
    auto parser = std::make_unique<TExprParse>(DataSet->DataStore() ? DataSet->DataStore()->Settings
                                                                     : FormatSettings());
    parser->OnGetVariableType = [this](TExprParse& s, const std::string& n, TExprType& t, bool& k) {
        ParserVariableType(s, n, t, k);
    };
    parser->OnGetVariableValue = [this](TExprParse& s, const std::string& n, korb::Value& v) {
        ParserVariableValue(s, n, v);
    };
    parser->Parse(expression);
    if (parser->Error()) throw Exception(evaluationError(expression));
    return parser;
}

TExprParse& TModelSurface::compiled(const std::string& expression, std::unique_ptr<TExprParse>& holder) {
    if (!caching_) {
        holder = makeParser(expression);  // lives in the caller's frame while it evaluates
        return *holder;
    }
    // Cached parsers are only ever added, never replaced: one may be evaluating further up.
    auto it = cache_.find(expression);
    if (it == cache_.end()) it = cache_.emplace(expression, makeParser(expression)).first;
    return *it->second;
}

void TModelSurface::ParserVariableValue(TExprParse&, const std::string& name, korb::Value& value) {
    const int32_t i = ParameterIndex(name);
    if (i >= 0) {
        value = Parameters[static_cast<size_t>(i)].Value;
        return;
    }
    // Once a nested evaluation failed, the rest of the term fails at once: a field that refers
    // to itself twice would otherwise double the work at every level.
    if (!nestedError_.empty()) throw Exception(nestedError_);
    const std::string expression = FieldExpression(name);
    // A calculated field reaching itself would nest without end: stop with the error instead.
    DepthGuard guard(depth_);
    if (depth_ > 64) {
        if (nestedError_.empty()) nestedError_ = evaluationError(expression);
        throw Exception(nestedError_);
    }
    try {
        std::unique_ptr<TExprParse> holder;
        compiled(expression, holder).Evaluate(value);
    } catch (const Exception& e) {
        // The parser turns an exception of an event into a blank; keep the message so that
        // Evaluate can raise it once the outer evaluation returns.
        if (nestedError_.empty()) nestedError_ = e.what();
        throw;
    }
}

double TModelSurface::termValue(const TParameterInfo& term) {
    if (term.Expression.empty()) return ParameterValue(term.Name) * term.Coefficient;
    nestedError_.clear();
    korb::Value v;
    std::unique_ptr<TExprParse> holder;
    compiled(term.Expression, holder).Evaluate(v);
    if (!nestedError_.empty()) throw Exception(nestedError_);
    const double x = v.isBlank() ? 0.0 : v.toDouble();  // blank is 0 in variant arithmetic
    return term.Coefficient * x;
}

double TModelSurface::Evaluate() {
    double result = Intercept;
    for (const TParameterInfo& t : Terms) result += termValue(t);
    return result;
}

double TModelSurface::AxisValue(int32_t parameter, int32_t step) const {
    const TParameterInfo& p = Parameters.at(static_cast<size_t>(parameter));
    return p.Minimum + (p.Maximum - p.Minimum) / Intervals * step;
}

TModelSurface::TGrid TModelSurface::EvaluateGrid(int32_t xIndex, int32_t yIndex, int32_t intervals) {
    if (xIndex < 0 || yIndex < 0 || static_cast<size_t>(xIndex) >= Parameters.size() ||
        static_cast<size_t>(yIndex) >= Parameters.size() || intervals < 1)
        throw EInvalidIndex("Invalid Row or Column Index");
    XIndex = xIndex;
    YIndex = yIndex;
    Intervals = intervals;
    TGrid grid;
    for (int32_t i = 0; i < intervals; ++i) grid.XValues.push_back(AxisValue(xIndex, i));
    for (int32_t j = 0; j < intervals; ++j) grid.YValues.push_back(AxisValue(yIndex, j));
    caching_ = true;
    cache_.clear();
    struct CacheOff {
        TModelSurface& s;
        ~CacheOff() { s.caching_ = false; s.cache_.clear(); }
    } off{*this};
    grid.Values.reserve(static_cast<size_t>(intervals) * intervals);
    for (int32_t i = 0; i < intervals; ++i) {
        Parameters[static_cast<size_t>(xIndex)].Value = grid.XValues[i];
        for (int32_t j = 0; j < intervals; ++j) {
            Parameters[static_cast<size_t>(yIndex)].Value = grid.YValues[j];
            grid.Values.push_back(Evaluate());
        }
    }
    return grid;
}

}  // namespace korb
