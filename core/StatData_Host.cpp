// The store as host of the expression language: field names and RECNO as variables, the
// functions LAG, LAGS and ISBLANK, and evaluation of calculated columns.
#include <cmath>

// The block loops are written for the vectoriser, which g++ at -O2 leaves out for most of
// them. Optimisation changes no result (no fast-math).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/StatData.h"
#include "core/StatData_Block.h"
#include "core/StatData_Cells.h"
#include "core/StatData_Kept.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace statdata;

namespace {

constexpr const char* kRecNo = "RECNO";

std::optional<TExprType> exprTypeOf(TFieldType type) {
    switch (type) {
        case ftString: return TExprType::String;
        case ftInteger:
        case ftFloat: return TExprType::Number;
        case ftBoolean: return TExprType::Boolean;
        case ftDateTime: return TExprType::Date;
        default: return std::nullopt;
    }
}

// A calculated column's value as the type its field declares: expressions compiled against
// the column rely on that type. Numbers and dates are both day counts; anything else is blank.
Value asDeclaredType(Value v, TFieldType type) {
    switch (v.kind()) {
        case ValueKind::Blank: return v;
        case ValueKind::String: return type == ftString ? v : Value();
        case ValueKind::Boolean: return type == ftBoolean ? v : Value();
        case ValueKind::Date:
            if (type == ftDateTime) return v;
            return type == ftInteger || type == ftFloat ? Value(v.asDate()) : Value();
        case ValueKind::Integer:
        case ValueKind::Float:
            if (type == ftInteger || type == ftFloat) return v;
            return type == ftDateTime ? Value::date(v.toDouble()) : Value();
    }
    return Value();
}

}  // namespace

// Marks a calculated column busy for the length of one evaluation at one record and restores
// the store's current record afterwards, also when the evaluation raises.
struct TStatDSData::HostGuard {
    TStatDSData& store;
    TStatCol& col;
    int32_t savedRecord;
    HostGuard(TStatDSData& s, TStatCol& c, int32_t position)
        : store(s), col(c), savedRecord(s.CurrentRecord) {
        ++col.evaluating_;
        col.cycle_ = false;
        store.CurrentRecord = position;
    }
    ~HostGuard() {
        --col.evaluating_;
        store.CurrentRecord = savedRecord;
    }
};

Value TStatDSData::evaluateCalc(TStatCol& col, int32_t position) {
    // A column that reaches itself (by name, through LAG, LAGS or ISBLANK, or around a circle
    // of columns) has no value: the inner reference and the outer evaluation are both blank.
    if (col.evaluating_ > 0) {
        col.cycle_ = true;
        return Value();
    }
    if (!col.Parser) return Value();
    // Inside an evaluation, a value found before in the same one is the value.
    KeptValues* kept = keptValuesFor(col);
    if (kept) {
        if (const KeptValues::Slot* s = kept->find(&col, position)) {
            if (!TExprNesting::Replay(s->reach)) return Value();
            return s->value;
        }
    }
    const uint64_t compiles = TExprParse::CompileCount();
    HostGuard guard(*this, col, position);
    TExprNesting::Probe probe;
    Value v;
    col.Parser->Evaluate(v);
    if (col.cycle_) return Value();
    v = asDeclaredType(std::move(v), col.FieldType);
    // A value found while some expression was compiled again may belong to the old programs.
    if (kept && TExprParse::CompileCount() == compiles) kept->keep(&col, position, probe.Reach(), v);
    return v;
}

// The column's values are kept within an outermost evaluation when no circle of references
// passes through it: its value at a record is then the same wherever it is named (a column on
// a circle gives blank or not depending on which column of the circle was named first).
TStatDSData::KeptValues* TStatDSData::keptValuesFor(const TStatCol& col) {
    const uint64_t outermost = TExprNesting::OutermostId();
    if (outermost == 0) return nullptr;  // no evaluation around this one to share it with
    if (keepCompileCount_ != TExprParse::CompileCount() || keepColumnCount_ != columns_.size())
        findColumnsToKeep();
    if (!col.keepValues_) return nullptr;
    if (!kept_) kept_ = std::make_unique<KeptValues>();
    kept_->begin(outermost);
    return kept_.get();
}

// Which calculated columns lie on no circle of references. A column refers to the columns its
// compiled expression names: as variables, or as text literals (the first argument of LAG,
// LAGS and ISBLANK; any other literal that is a column's name counts too, which only keeps
// fewer values). The circles are the strongly connected components (Tarjan's algorithm, without
// recursion: a store may hold many thousands of columns).
void TStatDSData::findColumnsToKeep() {
    keepCompileCount_ = TExprParse::CompileCount();
    keepColumnCount_ = columns_.size();
    if (kept_) kept_->clear();
    const size_t n = columns_.size();
    std::unordered_map<std::string, int32_t> byName;
    for (size_t i = 0; i < n; ++i) byName.emplace(UpperCase(columns_[i]->Name), int32_t(i));
    std::vector<std::vector<int32_t>> refs(n);
    for (size_t i = 0; i < n; ++i) {
        TStatCol& col = *columns_[i];
        col.keepValues_ = false;
        if (!col.IsCalculated() || !col.Parser) continue;
        for (const TTokenItem& t : col.Parser->Compiled()) {
            std::string_view name = t.Text;
            if (t.Kind == TTokenKind::String && name.size() >= 2) {
                name = name.substr(1, name.size() - 2);
            } else if (t.Kind != TTokenKind::Identifier) {
                continue;
            }
            const auto found = byName.find(UpperCase(name));
            if (found == byName.end()) continue;
            const TStatCol& target = *columns_[size_t(found->second)];
            if (target.IsCalculated() && target.Parser) refs[i].push_back(found->second);
        }
    }
    std::vector<int32_t> order(n, -1), low(n, 0), stack;
    std::vector<uint8_t> onStack(n, 0);
    std::vector<std::pair<int32_t, size_t>> walk;  // column and its next reference to follow
    int32_t counter = 0;
    for (size_t root = 0; root < n; ++root) {
        if (order[root] >= 0 || refs[root].empty()) {
            // A calculated column naming no calculated column lies on no circle.
            if (order[root] < 0 && columns_[root]->IsCalculated()) columns_[root]->keepValues_ = true;
            continue;
        }
        walk.emplace_back(int32_t(root), 0);
        order[root] = low[root] = counter++;
        stack.push_back(int32_t(root));
        onStack[root] = 1;
        while (!walk.empty()) {
            auto& [v, next] = walk.back();
            const size_t u = size_t(v);
            if (next < refs[u].size()) {
                const size_t w = size_t(refs[u][next++]);
                if (order[w] < 0) {
                    order[w] = low[w] = counter++;
                    stack.push_back(int32_t(w));
                    onStack[w] = 1;
                    walk.emplace_back(int32_t(w), 0);
                } else if (onStack[w]) {
                    low[u] = std::min(low[u], order[w]);
                }
                continue;
            }
            if (low[u] == order[u]) {
                // u is the root of a component: alone and not naming itself, its values keep.
                const bool alone = stack.back() == int32_t(u) &&
                                   std::find(refs[u].begin(), refs[u].end(), int32_t(u)) == refs[u].end();
                for (int32_t w;;) {
                    w = stack.back();
                    stack.pop_back();
                    onStack[size_t(w)] = 0;
                    if (w == int32_t(u)) break;
                }
                columns_[u]->keepValues_ = alone;
            }
            walk.pop_back();
            if (!walk.empty()) {
                const size_t parent = size_t(walk.back().first);
                low[parent] = std::min(low[parent], low[u]);
            }
        }
    }
}

// A variable's value at a record by the expression rules: Float blank from 1.7e307 (or NaN),
// Integer 2147483647, a time stamp that is no valid date.
Value TStatDSData::variableValue(TStatCol& col, int32_t position) {
    if (position < 0 || position >= GetRecordCount()) return Value();
    if (col.IsCalculated()) return evaluateCalc(col, position);
    switch (col.FieldType) {
        case ftString: return Value(std::string(col.GetText(position)));
        case ftInteger: {
            const int32_t v = col.GetInteger(position);
            return v == kBlankInteger ? Value() : Value(v);
        }
        case ftBoolean: return Value(col.GetBoolean(position) != 0);
        case ftFloat: {
            const double v = col.GetFloat(position);
            return v < kExprBlankFloat ? Value(v) : Value();  // NaN fails the test: blank
        }
        case ftDateTime:
            if (auto dt = TryTimeStampMsToDateTime(col.GetFloat(position))) return Value::date(*dt);
            return Value();
        default: return Value();
    }
}

// The first argument of LAG, LAGS and ISBLANK names the column as a text literal; its token
// text, quotes included, must be a double quote, the name and a double quote. An expression
// in its place has another last token and names no column.
TStatCol* TStatDSData::columnByLiteral(const std::string& literal) const {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return nullptr;
    return FindColumn(std::string_view(literal).substr(1, literal.size() - 2));
}

Value TStatDSData::lagValue(std::span<const TExprArgument> args, bool text) {
    if (args.size() != 2) return Value();
    TStatCol* col = columnByLiteral(args[0].Text());
    if (!col) return Value();
    if (text ? col->FieldType != ftString
             : (col->FieldType != ftInteger && col->FieldType != ftFloat))
        return Value();
    const Value& lag = args[1].value();
    // A blank lag counts as 0; the lag is rounded half to even.
    const std::optional<int64_t> k = lag.isBlank() ? std::optional<int64_t>(0)
                                                    : roundToInt64(lag.toDouble());
    if (!k) return Value();
    const int64_t q = int64_t(CurrentRecord) - *k;
    if (q < 0 || q > int64_t(GetRecordCount()) - 1) return Value();
    return variableValue(*col, static_cast<int32_t>(q));
}

Value TStatDSData::isBlankValue(std::span<const TExprArgument> args) {
    if (args.size() != 1) return Value();
    TStatCol* col = columnByLiteral(args[0].Text());
    const int32_t p = CurrentRecord;
    if (!col || p < 0 || p >= GetRecordCount()) return Value();
    if (col->IsCalculated()) {
        if (col->evaluating_ > 0) {  // reached itself
            col->cycle_ = true;
            return Value();
        }
        return Value(evaluateCalc(*col, p).isBlank());
    }
    switch (col->FieldType) {
        case ftString: return Value(col->GetText(p).empty());
        case ftInteger: return Value(col->GetInteger(p) == kBlankInteger);
        case ftFloat: return Value(!(col->GetFloat(p) < kExprBlankFloat));
        case ftDateTime: return Value(col->GetFloat(p) == 0);
        case ftBoolean: return Value(false);
        default: return Value();
    }
}

void TStatDSData::InstallHostEvents(TExprParse& parser, bool lookupsOnly) {
    parser.OnGetVariableType = [this](TExprParse&, const std::string& name, TExprType& type,
                                      bool& known) {
        if (name == kRecNo) {
            type = TExprType::Number;
            known = true;
            return;
        }
        if (const TStatCol* col = FindColumn(name))
            if (auto t = exprTypeOf(col->FieldType)) {
                type = *t;
                known = true;
            }
    };
    parser.OnGetFunctionSignature = [](TExprParse&, const std::string& name, int& count,
                                       TExprSignatureTypes& types, bool& known) {
        if (name == "LAG" || name == "LAGS") {
            count = 2;
            types[0] = name == "LAG" ? TExprType::Number : TExprType::String;
            types[1] = TExprType::String;
            types[2] = TExprType::Number;
            known = true;
        } else if (name == "ISBLANK") {
            count = 1;
            types[0] = TExprType::Boolean;
            types[1] = TExprType::String;
            known = true;
        }
    };
    if (lookupsOnly) return;

    // Host events must not raise: a failing evaluation underneath gives a blank value.
    parser.OnGetVariableValue = [this](TExprParse&, const std::string& name, Value& value) {
        try {
            if (name == kRecNo) {
                value = Value(CurrentRecord + 1);
            } else if (TStatCol* col = FindColumn(name)) {
                value = variableValue(*col, CurrentRecord);
            }
        } catch (const std::exception&) {
            value.clear();
        }
    };
    parser.OnGetFunctionValue = [this](TExprParse&, const std::string& name, Value& value,
                                       std::span<const TExprArgument> args) {
        try {
            if (name == "LAG") value = lagValue(args, false);
            else if (name == "LAGS") value = lagValue(args, true);
            else if (name == "ISBLANK") value = isBlankValue(args);
        } catch (const std::exception&) {
            value.clear();
        }
    };
    // Slots: 0 is RECNO, k + 1 is the column at place k when the expression was compiled.
    // Every field change recompiles (fieldsChanged), so a slot always names its column.
    parser.OnResolveVariable = [this](const std::string& name) -> int {
        if (name == kRecNo) return 0;
        const int32_t c = FindColumnIndex(name);
        return c < 0 ? -1 : c + 1;
    };
    parser.OnGetVariableSlot = [this](int slot, Value& value) -> bool {
        if (slot == 0) {
            value = Value(CurrentRecord + 1);
            return true;
        }
        TStatCol* col = GetColumn(slot - 1);
        if (!col) return false;
        try {
            value = variableValue(*col, CurrentRecord);
        } catch (const std::exception&) {
            value.clear();
        }
        return true;
    };
}

// ---------------------------------------------------------------------------------------------
// Block evaluation

TStatDSData::BlockHost::BlockHost(TStatDSData& s, TExprParse& parser) : store(s), evaluator(parser) {
    evaluator.OnGetVariableBlock = [this](int slot, std::span<const int32_t> records,
                                          TExprBlockColumn& column) {
        return readColumn(slot, records, column);
    };
    evaluator.OnSetRecord = [this](int32_t record, int32_t) { store.CurrentRecord = record; };
}

namespace {

// True when records run r, r + 1, r + 2, ... (n > 0). Differences are folded with OR so that a
// whole block compiles to vector code.
bool consecutiveRecords(std::span<const int32_t> records) {
    const int32_t* __restrict r = records.data();
    const int32_t first = r[0];
    int32_t off = 0;
    if (records.size() == size_t(kExprBlockSize)) {
        for (int32_t i = 0; i < kExprBlockSize; ++i) off |= r[i] ^ (first + i);
    } else {
        for (size_t i = 0; i < records.size(); ++i) off |= r[i] ^ (first + int32_t(i));
    }
    return off == 0;
}

// A full block of consecutive Float cells: the values and their blank flags in one pass over
// the column, two values to a register.
void loadFloatBlock(const void* cells, TExprBlockColumn& c) {
    typedef double Pair __attribute__((vector_size(16)));
    typedef int64_t Mask __attribute__((vector_size(16)));
    const auto* src = static_cast<const unsigned char*>(cells);
    for (int32_t i = 0; i < kExprBlockSize; i += 2) {
        Pair x;
        std::memcpy(&x, src + size_t(i) * sizeof(double), sizeof x);
        std::memcpy(c.numbers + i, &x, sizeof x);
        const Mask present = x < kExprBlankFloat;  // -1 where present; a NaN is blank
        c.blanks[i] = uint8_t(present[0] + 1);
        c.blanks[i + 1] = uint8_t(present[1] + 1);
    }
}

}  // namespace

// A block of variableValue: slot 0 is RECNO, k + 1 the column at place k (see the slots of
// InstallHostEvents). Calculated columns are left to the events.
bool TStatDSData::BlockHost::readColumn(int slot, std::span<const int32_t> records,
                                        TExprBlockColumn& c) {
    using Form = TExprBlockColumn::Form;
    const size_t n = records.size();
    if (slot == 0) {
        c.form = Form::Values;
        for (size_t i = 0; i < n; ++i) c.values[i] = Value(records[i] + 1);
        return true;
    }
    TStatCol* col = store.GetColumn(slot - 1);
    if (!col || col->IsCalculated()) return false;
    switch (col->FieldType) {
        case ftFloat: {
            c.form = Form::Float;
            if (n == size_t(kExprBlockSize) && consecutiveRecords(records)) {
                loadFloatBlock(col->cell(records[0]), c);
                return true;
            }
            if (n > 0 && consecutiveRecords(records)) {
                std::memcpy(c.numbers, col->cell(records[0]), n * sizeof(double));
            } else {
                for (size_t i = 0; i < n; ++i) c.numbers[i] = load<double>(col->cell(records[i]));
            }
            if (n == size_t(kExprBlockSize)) {  // a fixed count: vector code
                for (int32_t i = 0; i < kExprBlockSize; ++i) c.blanks[i] = !(c.numbers[i] < kExprBlankFloat);
            } else {
                for (size_t i = 0; i < n; ++i) c.blanks[i] = !(c.numbers[i] < kExprBlankFloat);
            }
            return true;
        }
        case ftBoolean:
            c.form = Form::Boolean;
            for (size_t i = 0; i < n; ++i) {
                c.numbers[i] = col->GetBoolean(records[i]) != 0 ? 1.0 : 0.0;
                c.blanks[i] = 0;
            }
            return true;
        default:
            c.form = Form::Values;
            for (size_t i = 0; i < n; ++i) c.values[i] = store.variableValue(*col, records[i]);
            return true;
    }
}

TExprParse* TStatDSData::BlockHost::compiledFilter(TStatDataIndex& index) {
    if (!index.FilterParser) {
        index.FilterParser = std::make_unique<TExprParse>(index.store_.Settings);
        index.store_.InstallHostEvents(*index.FilterParser);
    }
    TExprParse& parser = *index.FilterParser;
    if (parser.Text() != index.FilterText) parser.Parse(index.FilterText);
    return parser.Error() ? nullptr : &parser;
}

void TStatDSData::BlockHost::passingRecords(TStatDataIndex& index, std::vector<int32_t>& out,
                                            const std::function<void(double)>& progress) {
    TStatDSData& store = index.store_;
    const int32_t n = store.GetRecordCount();
    if (!index.Filtered) {
        for (int32_t p = 0; p < n; ++p)
            if (store.visible_[size_t(p)]) out.push_back(p);
        return;
    }
    std::unique_ptr<BlockHost> host;
    int32_t block[kExprBlockSize];
    int32_t count = 0;
    const auto evaluate = [&] {
        TExprParse* parser = compiledFilter(index);
        if (!parser) return;  // a filter that does not compile shows nothing
        if (!host) host = std::make_unique<BlockHost>(store, *parser);
        TExprBlockEvaluator& e = host->evaluator;
        if (!e.Evaluate(std::span<const int32_t>(block, size_t(count)))) {
            for (int32_t i = 0; i < count; ++i)
                if (index.RecordPasses(block[i])) out.push_back(block[i]);
            return;
        }
        uint8_t passes[kExprBlockSize];
        e.TrueFlags(passes);
        int32_t shown[kExprBlockSize];
        int32_t k = 0;
        for (int32_t i = 0; i < count; ++i) {
            shown[k] = block[i];
            k += passes[i];
        }
        out.insert(out.end(), shown, shown + k);
        // As after evaluating the block's last record: an evaluation error excludes only its
        // own record and is forgotten.
        store.CurrentRecord = block[count - 1];
        parser->ClearError();
    };
    const uint8_t* visible = store.visible_.data();
    for (int32_t p = 0; p < n;) {
        // A run of shown records fills a block at once.
        const int32_t run = std::min(kExprBlockSize - count, n - p);
        if (count == 0 && run == kExprBlockSize && !std::memchr(visible + p, 0, size_t(run))) {
            for (int32_t i = 0; i < run; ++i) block[i] = p + i;
            count = run, p += run;
        } else if (visible[p]) {
            block[count++] = p++;
        } else {
            ++p;
        }
        if (count == kExprBlockSize) {
            evaluate(), count = 0;
            if (progress) progress(double(p) / double(n));
        }
    }
    if (count > 0) evaluate();
}

void TStatDSData::BlockHost::calculatedValues(TStatDSData& store, TStatCol& col,
                                              std::span<const int32_t> positions, Value* out,
                                              bool catchErrors) {
    const auto one = [&](size_t k) {
        if (!catchErrors) {
            out[k] = store.evaluateCalc(col, positions[k]);
            return;
        }
        try {
            out[k] = store.evaluateCalc(col, positions[k]);
        } catch (const std::exception&) {
            out[k].clear();
        }
    };
    if (!col.Parser || col.evaluating_ > 0) {
        for (size_t k = 0; k < positions.size(); ++k) one(k);
        return;
    }
    BlockHost host(store, *col.Parser);
    // The records whose evaluation reached the column itself. The events of one record follow
    // the record being made current, so a cycle belongs to the record made current last.
    uint8_t cyclic[kExprBlockSize];
    int32_t last = -1;
    const auto noteCycle = [&] {
        if (col.cycle_ && last >= 0) cyclic[last] = 1;
        col.cycle_ = false;
    };
    host.evaluator.OnSetRecord = [&](int32_t record, int32_t place) {
        noteCycle();
        store.CurrentRecord = record;
        last = place;
    };
    for (size_t from = 0; from < positions.size(); from += size_t(kExprBlockSize)) {
        const auto block = positions.subspan(from, std::min(positions.size() - from, size_t(kExprBlockSize)));
        std::fill(cyclic, cyclic + block.size(), uint8_t(0));
        last = -1;
        bool done;
        {
            HostGuard guard(store, col, store.CurrentRecord);
            done = host.evaluator.Evaluate(block);
            noteCycle();
        }
        if (!done) {
            for (size_t k = 0; k < block.size(); ++k) one(from + k);
            continue;
        }
        for (size_t k = 0; k < block.size(); ++k) {
            Value v = host.evaluator.TakeValue(int32_t(k));
            out[from + k] = cyclic[k] ? Value() : asDeclaredType(std::move(v), col.FieldType);
        }
    }
}

void TStatDSData::GetCellValues(int32_t columnIndex, std::span<const int32_t> positions,
                                std::span<Value> out) {
    const size_t n = std::min(positions.size(), out.size());
    TStatCol* col = GetColumn(columnIndex);
    if (!col || !col->IsCalculated()) {
        for (size_t k = 0; k < n; ++k) out[k] = GetCellValue(positions[k], columnIndex);
        return;
    }
    // Positions out of range give blank and leave the current record alone.
    std::vector<int32_t> valid;
    std::vector<size_t> places;
    for (size_t k = 0; k < n; ++k) {
        if (positions[k] >= 0 && positions[k] < GetRecordCount()) {
            valid.push_back(positions[k]);
            places.push_back(k);
        } else {
            out[k].clear();
        }
    }
    std::vector<Value> values(valid.size());
    BlockHost::calculatedValues(*this, *col, valid, values.data(), /*catchErrors=*/true);
    for (size_t j = 0; j < valid.size(); ++j) out[places[j]] = std::move(values[j]);
    if (!valid.empty()) CurrentRecord = valid.back();
}

}  // namespace korb
