// Block evaluation: the compiled program run once per block of records, each stack place a
// column of values (TExprBlockColumn). Reals and Booleans take loops written for their form;
// every other instruction runs per record through ExprEvaluator::step, the code the record
// evaluator runs, so both give the same values and the same errors.
#include "core/uParse_Block.h"

// The column loops are written for the vectoriser; g++ at -O2 only vectorises loops it finds
// very cheap, which leaves these scalar. Optimisation changes no result (no fast-math).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/uParse_Program.h"
#include "platform/rtl/ExtendedLn.h"

namespace korb {

namespace {

using Form = TExprBlockColumn::Form;

// The most text bytes a block builds before it is left to the record evaluator: as much as one
// text of one record may take.
constexpr size_t kBlockTextBytes = TExprParse::kMaxTextLength;

// Stack places an instruction takes from the top (its result replaces the first of them).
int operandCount(const ExprInstr& in) {
    switch (in.op) {
        case ExprOp::PushConst:
        case ExprOp::BadNumber:
        case ExprOp::Now:
        case ExprOp::VarSlot:
        case ExprOp::VarByName: return 0;
        case ExprOp::HostFunction:
        case ExprOp::Builtin: return in.argc;
        case ExprOp::Negate:
        case ExprOp::Plus:
        case ExprOp::Not: return 1;
        default: return 2;
    }
}

// Instructions whose events read the current record.
bool readsRecord(ExprOp op) {
    return op == ExprOp::VarSlot || op == ExprOp::VarByName || op == ExprOp::HostFunction;
}

void toValues(TExprBlockColumn& c, int32_t n) {
    if (c.form == Form::Values) return;
    for (int32_t i = 0; i < n; ++i) {
        if (c.blanks[i]) {
            c.values[i].clear();
        } else if (c.form == Form::Float) {
            c.values[i] = Value(c.numbers[i]);
        } else {
            c.values[i] = Value(c.numbers[i] != 0);
        }
    }
    c.form = Form::Values;
}

void fill(TExprBlockColumn& c, const Value& v, int32_t n) {
    if (v.kind() == ValueKind::Float || v.kind() == ValueKind::Boolean) {
        c.form = v.kind() == ValueKind::Float ? Form::Float : Form::Boolean;
        const double x = v.kind() == ValueKind::Float ? v.asFloat() : double(v.asBoolean());
        for (int32_t i = 0; i < n; ++i) c.numbers[i] = x, c.blanks[i] = 0;
        return;
    }
    c.form = Form::Values;
    for (int32_t i = 0; i < n; ++i) c.values[i] = v;
}

// a := f(a, b) and a is blank where either is. The loops run over the whole capacity, a fixed
// count the compiler turns into vector code; places past the block's records hold values of
// earlier blocks (or the zeros of a new column), which nothing reads.
template <class F>
void combine(TExprBlockColumn& a, const TExprBlockColumn& b, F f) {
    double* __restrict x = a.numbers;
    const double* __restrict y = b.numbers;
    uint8_t* __restrict ba = a.blanks;
    const uint8_t* __restrict bb = b.blanks;
    for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = f(x[i], y[i]);
    for (int32_t i = 0; i < kExprBlockSize; ++i) ba[i] |= bb[i];
}

// a := a op b when both are reals or both Booleans and op has a loop for them; false leaves
// the operands as they were. Relations of reals follow the record evaluator: a NaN is unordered
// and only <> holds. Booleans compare as 0 and 1.
// On processors with AVX2 the loops run on wider registers: the same operations (no fused
// multiply-adds), the same results. Columns are aligned for it by their type.
__attribute__((target_clones("avx2", "default")))
bool binaryLoop(ExprOp op, TExprBlockColumn& a, const TExprBlockColumn& b, bool bConstant,
                int32_t n, int32_t* codes, bool& errors) {
    const auto truth = [](bool v) { return v ? 1.0 : 0.0; };
    const bool reals = a.form == Form::Float && b.form == Form::Float;
    const bool booleans = a.form == Form::Boolean && b.form == Form::Boolean;
    if (!reals && !booleans) return false;
    // A real compared with a constant (X > 0.5): one column read, the other value in a register.
    if (reals && bConstant && op >= ExprOp::Equal && op <= ExprOp::GreaterEqual) {
        const double y = b.numbers[0];
        double* __restrict x = a.numbers;
        switch (op) {
            case ExprOp::Equal: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(x[i] == y); break;
            case ExprOp::NotEqual: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(!(x[i] == y)); break;
            case ExprOp::Less: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(x[i] < y); break;
            case ExprOp::LessEqual: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(x[i] <= y); break;
            case ExprOp::Greater: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(x[i] > y); break;
            default: for (int32_t i = 0; i < kExprBlockSize; ++i) x[i] = truth(x[i] >= y); break;
        }
        a.form = Form::Boolean;
        return true;
    }
    switch (op) {
        case ExprOp::Equal: combine(a, b, [&](double x, double y) { return truth(x == y); }); break;
        case ExprOp::NotEqual: combine(a, b, [&](double x, double y) { return truth(!(x == y)); }); break;
        case ExprOp::Less: combine(a, b, [&](double x, double y) { return truth(x < y); }); break;
        case ExprOp::LessEqual: combine(a, b, [&](double x, double y) { return truth(x <= y); }); break;
        case ExprOp::Greater: combine(a, b, [&](double x, double y) { return truth(x > y); }); break;
        case ExprOp::GreaterEqual: combine(a, b, [&](double x, double y) { return truth(x >= y); }); break;
        case ExprOp::And:
            if (!booleans) return false;
            combine(a, b, [&](double x, double y) { return truth((x != 0) & (y != 0)); });
            return true;
        case ExprOp::Or:
            if (!booleans) return false;
            combine(a, b, [&](double x, double y) { return truth((x != 0) | (y != 0)); });
            return true;
        default:
            if (!reals) return false;
            switch (op) {
                case ExprOp::Add: combine(a, b, [](double x, double y) { return x + y; }); return true;
                case ExprOp::Subtract: combine(a, b, [](double x, double y) { return x - y; }); return true;
                case ExprOp::Multiply: combine(a, b, [](double x, double y) { return x * y; }); return true;
                case ExprOp::Power: combine(a, b, [](double x, double y) { return std::pow(x, y); }); return true;
                case ExprOp::Divide:
                    for (int32_t i = 0; i < n; ++i)
                        if (!a.blanks[i] && !b.blanks[i] && b.numbers[i] == 0 && codes[i] == 0)
                            codes[i] = TExprParse::errDivByZero, errors = true;
                    combine(a, b, [](double x, double y) { return x / y; });
                    return true;
                default: return false;
            }
    }
    a.form = Form::Boolean;
    return true;
}

// A leading minus, plus or NOT on a column of reals or Booleans.
bool unaryLoop(ExprOp op, TExprBlockColumn& a) {
    if (op == ExprOp::Plus) return true;
    // 0 - x as the record evaluator computes it: the sign of a zero result is that of 0 - x.
    if (op == ExprOp::Negate && a.form == Form::Float) {
        for (int32_t i = 0; i < kExprBlockSize; ++i) a.numbers[i] = 0.0 - a.numbers[i];
        return true;
    }
    if (op == ExprOp::Not && a.form == Form::Boolean) {
        for (int32_t i = 0; i < kExprBlockSize; ++i) a.numbers[i] = a.numbers[i] != 0 ? 0.0 : 1.0;
        return true;
    }
    return false;
}

// IF over a Boolean (or real) condition and two real columns, and the real-valued functions
// of one real column. The result replaces args[0].
bool builtinLoop(Builtin id, TExprBlockColumn* const* args, int32_t n) {
    TExprBlockColumn& a = *args[0];
    if (id == Builtin::If) {
        const TExprBlockColumn& t = *args[1];
        const TExprBlockColumn& f = *args[2];
        if (a.form == Form::Values || t.form != Form::Float || f.form != Form::Float) return false;
        // A blank condition is false; a blank choice gives 0. Every operand is read and the
        // choice made by selection, which the compiler turns into vector code.
        double* __restrict x = a.numbers;
        uint8_t* __restrict xb = a.blanks;
        const double* __restrict tx = t.numbers;
        const double* __restrict fx = f.numbers;
        const uint8_t* __restrict tb = t.blanks;
        const uint8_t* __restrict fb = f.blanks;
        for (int32_t i = 0; i < kExprBlockSize; ++i) {
            const double c = x[i], yes = tx[i], no = fx[i];
            const bool cBlank = xb[i] != 0, yesBlank = tb[i] != 0, noBlank = fb[i] != 0;
            const bool chooseYes = !cBlank & (c != 0);
            x[i] = chooseYes ? (yesBlank ? 0.0 : yes) : (noBlank ? 0.0 : no);
        }
        std::fill_n(xb, kExprBlockSize, uint8_t(0));
        a.form = Form::Float;
        return true;
    }
    if (!isRealBuiltin(id) || a.form != Form::Float) return false;
    if (id == Builtin::Ln) {
        // Blank for a blank or a value not above 0; those places take ln 1 meanwhile, which
        // the fast path decides at once.
        double* __restrict x = a.numbers;
        uint8_t* __restrict xb = a.blanks;
        for (int32_t i = 0; i < kExprBlockSize; ++i) {
            const bool blank = (xb[i] != 0) | (x[i] <= 0);
            xb[i] = blank;
            x[i] = blank ? 1.0 : x[i];
        }
        ExtendedLnArray(a.numbers, a.numbers, n);
        return true;
    }
    for (int32_t i = 0; i < n; ++i) {
        const std::optional<double> r = realBuiltin(id, a.blanks[i] ? 0.0 : a.numbers[i]);
        a.numbers[i] = r ? *r : 0.0;
        a.blanks[i] = r ? 0 : 1;
    }
    return true;
}

}  // namespace

// One call of Evaluate: the program, the records and the stack of columns.
class TExprBlockEvaluator::Run {
public:
    Run(TExprBlockEvaluator& owner, const TExprParse::Program& program,
        std::span<const int32_t> records)
        : o_(owner), program_(program), records_(records), n_(int32_t(records.size())) {}

    // False when the block must be left to the record evaluator.
    bool run() {
        TExprParse& parser = o_.parser_;
        int32_t* codes = o_.codes_.data();
        int sp = 0;
        for (const ExprInstr& in : program_.code) {
            const int base = sp - operandCount(in);
            TExprBlockColumn& top = lane(base);
            bool done = false;
            switch (in.op) {
                case ExprOp::PushConst:
                    fill(top, program_.consts[size_t(in.arg)], n_);
                    done = true;
                    break;
                case ExprOp::VarSlot:
                    done = o_.OnGetVariableBlock && o_.OnGetVariableBlock(in.arg, records_, top);
                    break;
                case ExprOp::Builtin: {
                    TExprBlockColumn* args[TExprParse::kMaxArguments];
                    for (int k = 0; k < in.argc; ++k) args[k] = &lane(base + k);
                    done = in.argc > 0 && builtinLoop(static_cast<Builtin>(in.arg), args, n_);
                    break;
                }
                case ExprOp::Negate:
                case ExprOp::Plus:
                case ExprOp::Not:
                    done = unaryLoop(in.op, top);
                    break;
                case ExprOp::BadNumber:
                case ExprOp::Now:
                case ExprOp::VarByName:
                case ExprOp::HostFunction: break;
                default:
                    done = binaryLoop(in.op, top, lane(base + 1), o_.constant_[size_t(base + 1)], n_,
                                      codes, o_.errors_);
                    break;
            }
            o_.constant_[size_t(base)] = in.op == ExprOp::PushConst;
            if (!done) {
                // Texts of a whole block at once may take far more memory than one record's
                // evaluation: past a bound, the records go one at a time.
                if (!recordByRecord(in, base, codes)) {
                    o_.textsPastBound_ = true;
                    return false;
                }
                // Underneath an event, an evaluation ran into the nesting bound or compiled
                // this parser again: only the record evaluator gives those records' values.
                if (readsRecord(in.op) &&
                    (ExprEvaluator::nestingCut() || ExprEvaluator::program(parser) != &program_))
                    return false;
            }
            sp = base + 1;
        }
        return true;
    }

private:
    TExprBlockColumn& lane(int place) { return *o_.lanes_[size_t(place)]; }

    // The instruction for each record still running, through the record evaluator's code.
    // False when the texts the block has built pass kBlockTextBytes.
    bool recordByRecord(const ExprInstr& in, int base, int32_t* codes) {
        const int argc = operandCount(in);
        for (int k = 0; k < argc; ++k) toValues(lane(base + k), n_);
        TExprBlockColumn& result = lane(base);
        const bool current = readsRecord(in.op) && o_.OnSetRecord;
        Value stack[TExprParse::kMaxArguments];
        for (int32_t i = 0; i < n_; ++i) {
            if (codes[i] != 0) continue;  // stopped by an error: no further events
            for (int k = 0; k < argc; ++k) stack[k] = std::move(lane(base + k).values[i]);
            if (current) o_.OnSetRecord(records_[size_t(i)], i);
            int sp = argc;
            if (const int32_t code = ExprEvaluator::step(o_.parser_, program_, in, stack, sp)) {
                codes[i] = code;
                o_.errors_ = true;
                continue;
            }
            result.values[i] = std::move(stack[0]);
            if (result.values[i].kind() == ValueKind::String) {
                textBytes_ += result.values[i].asString().size();
                if (textBytes_ > kBlockTextBytes) return false;
            }
        }
        result.form = Form::Values;
        return true;
    }

    TExprBlockEvaluator& o_;
    const TExprParse::Program& program_;
    std::span<const int32_t> records_;
    const int32_t n_;
    size_t textBytes_ = 0;  // texts built in this block so far
};

TExprBlockEvaluator::TExprBlockEvaluator(TExprParse& parser)
    : parser_(parser), codes_(size_t(kBlockSize)) {}

TExprBlockEvaluator::~TExprBlockEvaluator() = default;

bool TExprBlockEvaluator::Evaluate(std::span<const int32_t> records) {
    count_ = 0;
    textsPastBound_ = false;
    const TExprParse::Program* program = ExprEvaluator::program(parser_);
    if (!program || records.size() > size_t(kBlockSize) || ExprEvaluator::nesting() != 0)
        return false;
    const int32_t n = static_cast<int32_t>(records.size());
    parser_.ClearError();
    while (lanes_.size() < size_t(std::max(program->maxStack, 1)))
        lanes_.push_back(std::make_unique<TExprBlockColumn>());
    constant_.resize(lanes_.size() + 1);
    if (errors_) std::fill(codes_.begin(), codes_.end(), 0);  // otherwise still all 0
    errors_ = false;
    // The block counts as one evaluation: events underneath nest as under Evaluate.
    ExprEvaluator::Scope scope(parser_);
    try {
        if (!Run(*this, *program, records).run()) return false;
    } catch (const std::exception&) {
        return false;  // the record evaluator raises it at the record where it arises
    }
    count_ = n;
    if (n > 0) ExprEvaluator::setError(parser_, codes_[size_t(n - 1)]);
    return true;
}

Value TExprBlockEvaluator::takeValue(int32_t place) {
    const size_t i = size_t(place);
    if (codes_[i] != 0) return Value();
    TExprBlockColumn& c = *lanes_[0];
    switch (c.form) {
        case Form::Float: return c.blanks[i] ? Value() : Value(c.numbers[i]);
        case Form::Boolean: return c.blanks[i] ? Value() : Value(c.numbers[i] != 0);
        case Form::Values: return std::move(c.values[i]);
    }
    return Value();
}

void TExprBlockEvaluator::TrueFlags(uint8_t* flags) const {
    const TExprBlockColumn& c = *lanes_[0];
    if (c.form == Form::Values) {
        for (int32_t i = 0; i < count_; ++i) flags[i] = IsTrue(i);
        return;
    }
    if (count_ == kBlockSize) {  // a fixed count: vector code
        for (int32_t i = 0; i < kBlockSize; ++i) flags[i] = (c.blanks[i] == 0) & (c.numbers[i] != 0);
    } else {
        for (int32_t i = 0; i < count_; ++i) flags[i] = (c.blanks[i] == 0) & (c.numbers[i] != 0);
    }
    for (int32_t i = 0; i < count_ && errors_; ++i)
        if (codes_[size_t(i)] != 0) flags[i] = 0;
}

bool TExprBlockEvaluator::IsTrue(int32_t place) const {
    const size_t i = size_t(place);
    if (codes_[i] != 0) return false;
    const TExprBlockColumn& c = *lanes_[0];
    if (c.form != Form::Values) return !c.blanks[i] && c.numbers[i] != 0;
    return ExprValueIsTrue(c.values[i]);
}

bool ExprValueIsTrue(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Boolean: return v.asBoolean();
        case ValueKind::Integer: return v.asInteger() != 0;
        case ValueKind::Float: return v.asFloat() != 0;
        case ValueKind::Date: return v.asDate() != 0;
        default: return false;
    }
}

}  // namespace korb
