// Evaluation of a compiled expression and the built-in functions.
//
// The program is postfix over a value stack sized at compile time. Each evaluation takes its own
// stack (one per nesting level of this parser, kept between calls), so a host callback may
// evaluate this parser or another one without disturbing the evaluation that called it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/uParse.h"
#include "core/uParse_Program.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// Evaluations in progress on this thread, across all parsers, and whether one of them ran into
// the nesting bound. A value computed from a cut-off evaluation would be wrong (IF turns the
// blank into 0), so every evaluation enclosing the cut gives blank too.
thread_local int tlsEvalNesting = 0;
thread_local bool tlsNestingCut = false;
// The outermost evaluation in progress on this thread, numbered across all threads, and the
// deepest nesting at which an evaluation was begun since the innermost TExprNesting::Probe.
// Numbers are this thread's tag (taken once from a count of threads) and a count of its own
// outermost evaluations, so that numbering one costs no shared write.
std::atomic<uint64_t> gThreadCount{0};
thread_local uint64_t tlsOutermost = 0;
thread_local uint64_t tlsThreadTag = 0;
thread_local int tlsDeepest = 0;

const std::string kEmptyText;

// A text result longer than TExprParse::kMaxTextLength, found before it is built: the evaluation
// stops with errTextTooLong.
struct TextTooLong {};

void checkTextLength(uint64_t length) {
    if (length > TExprParse::kMaxTextLength) throw TextTooLong{};
}

// ---- Operand conversions ---------------------------------------------------------------------

// An operand of an arithmetic operator as a real. The compile admits only numbers and dates
// here; a text can arrive from "-" on strings, and a host may hand back a value of another sort.
double operandNumber(const Value& v, const FormatSettings& fs) {
    switch (v.kind()) {
        case ValueKind::Integer: return static_cast<double>(v.asInteger());
        case ValueKind::Float: return v.asFloat();
        case ValueKind::Date: return v.asDate();
        case ValueKind::Boolean: return v.asBoolean() ? -1.0 : 0.0;  // a variant's True is -1
        case ValueKind::String: return StrToFloat(v.asString(), fs);  // raises EConvertError
        case ValueKind::Blank: break;
    }
    return 0.0;
}

bool operandBoolean(const Value& v, const FormatSettings& fs) {
    if (v.kind() == ValueKind::Boolean) return v.asBoolean();
    return operandNumber(v, fs) != 0.0;
}

// Arguments of built-in functions are taken as they are: a blank one is 0 (operandNumber), an
// empty text, false or day 0 (30 December 1899).
bool argBoolean(const Value& v, const FormatSettings& fs) {
    return !v.isBlank() && operandBoolean(v, fs);
}
const std::string& argText(const Value& v) {
    return v.kind() == ValueKind::String ? v.asString() : kEmptyText;
}

// Day numbers that the calendar routines accept (0001-01-01 up to the end of 9999-12-31).
bool isCalendarDate(double days) { return days >= kMinDateTime && days < kMaxDateTime + 1.0; }

// The low 32 bits of a 64-bit integer, as the run time stores an Int64 into an Integer.
int64_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// ---- Operators -------------------------------------------------------------------------------

enum class Arith { Add, Subtract, Multiply };

// +, - and * after the blank rule. Two integers stay integers while the result fits 64 bits (past
// that the sum is a real, as a variant widens); a real operand gives a real; dates give dates.
Value arithmetic(Arith op, const Value& a, const Value& b, const FormatSettings& fs) {
    const ValueKind ka = a.kind(), kb = b.kind();
    if (ka == ValueKind::Integer && kb == ValueKind::Integer) {
        int64_t r;
        const int64_t x = a.asInteger(), y = b.asInteger();
        const bool overflow = op == Arith::Add        ? __builtin_add_overflow(x, y, &r)
                              : op == Arith::Subtract ? __builtin_sub_overflow(x, y, &r)
                                                      : __builtin_mul_overflow(x, y, &r);
        if (!overflow) return Value(r);
    }
    if (ka == ValueKind::String && kb == ValueKind::String) {
        if (op == Arith::Add) {
            checkTextLength(uint64_t(a.asString().size()) + b.asString().size());
            return Value(a.asString() + b.asString());
        }
        // Texts are subtracted as numbers; the difference is given back as text so that the
        // value keeps the expression's compiled type (string).
        if (op == Arith::Subtract) {
            return Value(FloatToStr(operandNumber(a, fs) - operandNumber(b, fs), fs));
        }
    }
    const double x = operandNumber(a, fs), y = operandNumber(b, fs);
    const double r = op == Arith::Add ? x + y : op == Arith::Subtract ? x - y : x * y;
    if (ka == ValueKind::Date || kb == ValueKind::Date) return Value::date(r);
    return Value(r);
}

// The integer operands of DIV and MOD: truncated toward zero to 64 bits. A real that no 64-bit
// integer holds (NaN, infinities, beyond +-2^63) raises the run time's conversion error.
int64_t integerOperand(const Value& v, const FormatSettings& fs) {
    if (v.kind() == ValueKind::Integer) return v.asInteger();
    return Trunc(operandNumber(v, fs));
}

// Three-way comparison; nothing when the operands are unordered (a NaN).
std::optional<int> compare(const Value& a, const Value& b, const FormatSettings& fs) {
    const ValueKind ka = a.kind(), kb = b.kind();
    if (ka == ValueKind::Integer && kb == ValueKind::Integer) {
        return a.asInteger() < b.asInteger() ? -1 : a.asInteger() > b.asInteger() ? 1 : 0;
    }
    if (ka == ValueKind::String && kb == ValueKind::String) {
        // Ordinal comparison of the 8-bit codes: "B" < "a".
        const int c = a.asString().compare(b.asString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ka == ValueKind::Boolean && kb == ValueKind::Boolean) {
        return int(a.asBoolean()) - int(b.asBoolean());
    }
    const double x = operandNumber(a, fs), y = operandNumber(b, fs);
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    return std::nullopt;
}

bool relationHolds(ExprOp op, std::optional<int> c) {
    if (!c) return op == ExprOp::NotEqual;  // NaN equals nothing
    switch (op) {
        case ExprOp::Equal: return *c == 0;
        case ExprOp::NotEqual: return *c != 0;
        case ExprOp::Less: return *c < 0;
        case ExprOp::LessEqual: return *c <= 0;
        case ExprOp::Greater: return *c > 0;
        default: return *c >= 0;
    }
}

// ---- Built-in functions ----------------------------------------------------------------------

// REPLACETEXT(s, start, count, new): s before position start, new, then s from position
// start + count. Positions are 1-based; one outside the text gives an empty piece.
Value replaceText(const std::string& s, double start, double count, const std::string& with) {
    const auto from = roundToInt64(start);
    const auto resume = roundToInt64(start + count);
    if (!from || !resume) return Value();
    const int64_t length = static_cast<int64_t>(s.size());
    // Compared before subtracting: the smallest start has no predecessor.
    const int64_t headLength = *from < 1 ? 0 : std::min<int64_t>(*from - 1, length);
    const bool tail = *resume >= 1 && *resume <= length;
    checkTextLength(uint64_t(headLength) + with.size() + (tail ? uint64_t(length - *resume + 1) : 0));
    std::string r = s.substr(0, static_cast<size_t>(headLength));
    r += with;
    if (tail) r.append(s, static_cast<size_t>(*resume - 1));
    return Value(std::move(r));
}

// SUBTEXT(s, find, repl): every occurrence, left to right without overlap, case-sensitive.
std::string subText(const std::string& s, const std::string& find, const std::string& repl) {
    if (find.empty()) return s;
    // The length of the result first: a replacement longer than what it replaces may grow the
    // text past what may be built.
    std::string r;
    if (repl.size() > find.size()) {
        uint64_t count = 0;
        for (size_t at = 0; (at = s.find(find, at)) != std::string::npos; at += find.size()) ++count;
        const uint64_t length = s.size() + count * (repl.size() - find.size());
        checkTextLength(length);
        r.reserve(size_t(length));
    }
    size_t from = 0;
    for (size_t at; (at = s.find(find, from)) != std::string::npos; from = at + find.size()) {
        r.append(s, from, at - from);
        r += repl;
    }
    r.append(s, from);
    return r;
}

// NUMTOFIXED(x, n): x * 10^n truncated toward zero, divided by 10^n, in extended precision as
// the run time computes it, then as the shortest decimal text.
std::string numToFixed(double x, double n, const FormatSettings& fs) {
    const long double scale = std::pow(10.0L, static_cast<long double>(n));
    const long double fixed = std::trunc(static_cast<long double>(x) * scale) / scale;
    return FloatToStr(static_cast<double>(fixed), fs);
}

}  // namespace

bool isRealBuiltin(Builtin id) {
    switch (id) {
        case Builtin::Abs: case Builtin::Atan: case Builtin::Cos: case Builtin::Sin:
        case Builtin::Exp: case Builtin::Ln: case Builtin::Sqrt: case Builtin::Sqr: return true;
        default: return false;
    }
}

std::optional<double> realBuiltin(Builtin id, double x) {
    const auto real = [](long double r) { return static_cast<double>(r); };
    switch (id) {
        case Builtin::Abs: return std::fabs(x);
        case Builtin::Atan: return real(std::atan(static_cast<long double>(x)));
        case Builtin::Cos: return real(std::cos(static_cast<long double>(x)));
        case Builtin::Sin: return real(std::sin(static_cast<long double>(x)));
        case Builtin::Exp: return real(std::exp(static_cast<long double>(x)));
        case Builtin::Ln:
            if (x <= 0) return std::nullopt;
            return real(std::log(static_cast<long double>(x)));
        case Builtin::Sqrt:
            if (x < 0) return std::nullopt;
            return real(std::sqrt(static_cast<long double>(x)));
        case Builtin::Sqr: return x * x;
        default: return std::nullopt;
    }
}

namespace {

// One built-in function over its arguments; the result replaces args[0].
Value callBuiltin(Builtin id, Value* args, const FormatSettings& fs) {
    const auto number = [&](int i) { return operandNumber(args[i], fs); };
    const auto datePart = [&](int i) -> std::optional<double> {
        const double d = number(i);
        if (!isCalendarDate(d)) return std::nullopt;
        return d;
    };
    switch (id) {
        case Builtin::Abs:
        case Builtin::Atan:
        case Builtin::Cos:
        case Builtin::Sin:
        case Builtin::Exp:
        case Builtin::Ln:
        case Builtin::Sqrt:
        case Builtin::Sqr: {
            if (id == Builtin::Ln && args[0].isBlank()) return Value();
            const std::optional<double> r = realBuiltin(id, number(0));
            return r ? Value(*r) : Value();
        }
        case Builtin::Round: {
            // Half to even; past 64 bits (or NaN) the run time raises, which gives blank.
            const auto r = roundToInt64(number(0));
            return r ? Value(low32(*r)) : Value();
        }
        case Builtin::Trunc: {
            const auto r = truncToInt64(number(0));
            return r ? Value(low32(*r)) : Value();
        }
        case Builtin::If: {
            Value& chosen = args[argBoolean(args[0], fs) ? 1 : 2];
            return chosen.isBlank() ? Value(0.0) : std::move(chosen);
        }
        case Builtin::Sif: {
            Value& chosen = args[argBoolean(args[0], fs) ? 1 : 2];
            return chosen.isBlank() ? Value(std::string()) : std::move(chosen);
        }
        case Builtin::TextToDate: {
            const auto d = TryStrToDate(argText(args[0]), fs);
            return d ? Value::date(*d) : Value();
        }
        case Builtin::EncodeDate: {
            const auto month = roundToInt32(number(0));
            const auto day = roundToInt32(number(1));
            const auto year = roundToInt32(number(2));
            if (!month || !day || !year) return Value();
            const auto d = TryEncodeDate(*year, *month, *day);
            return d ? Value::date(*d) : Value();
        }
        case Builtin::MonthOf:
        case Builtin::DayOf:
        case Builtin::YearOf: {
            const auto d = datePart(0);
            if (!d) return Value();
            const DateParts p = DecodeDate(*d);
            return Value(int64_t(id == Builtin::MonthOf ? p.month : id == Builtin::DayOf ? p.day : p.year));
        }
        case Builtin::WeekdayOf: {
            const auto d = datePart(0);
            return d ? Value(int64_t(DayOfWeek(*d))) : Value();
        }
        case Builtin::NumToFixed: return Value(numToFixed(number(0), number(1), fs));
        case Builtin::LowerCase: return Value(LowerCase(argText(args[0])));
        case Builtin::UpperCase: return Value(UpperCase(argText(args[0])));
        case Builtin::ReplaceText:
            return replaceText(argText(args[0]), number(1), number(2), argText(args[3]));
        case Builtin::SubText:
            return Value(subText(argText(args[0]), argText(args[1]), argText(args[2])));
        case Builtin::NumToText: return Value(FloatToStr(number(0), fs));
        case Builtin::ValueOf: {
            const auto v = TryStrToFloat(argText(args[0]), fs);
            return Value(v ? *v : 0.0);
        }
    }
    return Value();
}

// a := a op b for the two-operand operators; returns an evaluation error code or 0.
int32_t binary(ExprOp op, Value& a, const Value& b, const FormatSettings& fs) {
    // The common case first: reals compared or combined, no conversions.
    if (a.kind() == ValueKind::Float && b.kind() == ValueKind::Float) {
        const double x = a.asFloat(), y = b.asFloat();
        switch (op) {
            case ExprOp::Add: a = Value(x + y); return 0;
            case ExprOp::Subtract: a = Value(x - y); return 0;
            case ExprOp::Multiply: a = Value(x * y); return 0;
            case ExprOp::Less: a = Value(x < y); return 0;
            case ExprOp::Greater: a = Value(x > y); return 0;
            default: break;
        }
    }
    switch (op) {
        case ExprOp::Add: a = arithmetic(Arith::Add, a, b, fs); return 0;
        case ExprOp::Subtract: a = arithmetic(Arith::Subtract, a, b, fs); return 0;
        case ExprOp::Multiply: a = arithmetic(Arith::Multiply, a, b, fs); return 0;
        case ExprOp::Divide: {
            const double x = operandNumber(a, fs), y = operandNumber(b, fs);
            if (y == 0) return TExprParse::errDivByZero;
            a = Value(x / y);
            return 0;
        }
        case ExprOp::IntDiv:
        case ExprOp::Mod: {
            const int64_t x = integerOperand(a, fs), y = integerOperand(b, fs);
            if (y == 0) return TExprParse::errDivByZero;
            // INT64_MIN / -1 overflows (a hardware trap): the quotient wraps to INT64_MIN
            // as two's complement negation does, and the remainder is 0.
            int64_t r;
            if (y == -1) {
                r = op == ExprOp::IntDiv ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : 0;
            } else {
                r = op == ExprOp::IntDiv ? x / y : x % y;
            }
            a = Value(low32(r));
            return 0;
        }
        case ExprOp::Power:
            a = Value(std::pow(operandNumber(a, fs), operandNumber(b, fs)));
            return 0;
        case ExprOp::And: a = Value(operandBoolean(a, fs) && operandBoolean(b, fs)); return 0;
        case ExprOp::Or: a = Value(operandBoolean(a, fs) || operandBoolean(b, fs)); return 0;
        default:  // relations
            a = Value(relationHolds(op, compare(a, b, fs)));
            return 0;
    }
}

}  // namespace

int ExprEvaluator::nesting() { return tlsEvalNesting; }
bool ExprEvaluator::nestingCut() { return tlsNestingCut; }

ExprEvaluator::Scope::Scope(TExprParse& parser) : parser_(parser) {
    if (tlsEvalNesting == 0) {
        if (tlsThreadTag == 0) tlsThreadTag = (gThreadCount.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
        tlsOutermost = tlsOutermost == 0 ? tlsThreadTag + 1 : tlsOutermost + 1;
        tlsDeepest = 0;
    }
    ++tlsEvalNesting;
    ++parser_.activeEvaluations_;
}

ExprEvaluator::Scope::~Scope() {
    if (--tlsEvalNesting == 0) tlsNestingCut = false;
    if (--parser_.activeEvaluations_ == 0) parser_.retired_.clear();
}

int32_t ExprEvaluator::run(TExprParse& parser, const TExprParse::Program& program, Value* stack) {
    int sp = 0;
    for (const ExprInstr& in : program.code)
        if (const int32_t code = step(parser, program, in, stack, sp)) return code;
    return 0;
}

int32_t ExprEvaluator::step(TExprParse& parser, const TExprParse::Program& program,
                            const ExprInstr& in, Value* stack, int& sp) {
    const FormatSettings& fs = parser.Settings;
    switch (in.op) {
        case ExprOp::PushConst:
            stack[sp++] = program.consts[in.arg];
            break;
        case ExprOp::BadNumber:
            return TExprParse::errBadNumber;
        case ExprOp::Now:
            stack[sp++] = Value::date(Date());
            break;
        case ExprOp::VarSlot: {
            Value& v = stack[sp++];
            v.clear();
            try {
                if (!parser.OnGetVariableSlot(in.arg, v)) return TExprParse::errUnknownAtRun;
            } catch (const std::exception&) {
                v.clear();
            }
            break;
        }
        case ExprOp::VarByName: {
            const std::string& name = program.names[in.nameIndex];
            Value& v = stack[sp++];
            v.clear();
            try {
                TExprType type = TExprType::Number;
                bool known = false;
                if (parser.OnGetVariableType) parser.OnGetVariableType(parser, name, type, known);
                if (!known) return TExprParse::errUnknownAtRun;
                if (parser.OnGetVariableValue) parser.OnGetVariableValue(parser, name, v);
            } catch (const std::exception&) {
                v.clear();
            }
            break;
        }
        case ExprOp::HostFunction: {
            // Asked again whether the function exists: the host may have dropped it.
            const std::string& name = program.names[in.nameIndex];
            bool known = false, failed = false;
            try {
                int count = 0;
                TExprSignatureTypes types{};
                if (parser.OnGetFunctionSignature) {
                    parser.OnGetFunctionSignature(parser, name, count, types, known);
                }
            } catch (const std::exception&) {
                failed = true;  // a lookup that raises gives blank, not an error
            }
            if (!known && !failed) return TExprParse::errUnknownAtRun;
            sp -= in.argc;
            Value result;
            if (!failed && parser.OnGetFunctionValue) {
                std::array<TExprArgument, TExprParse::kMaxArguments> args;
                for (int i = 0; i < in.argc; ++i) {
                    args[i] = TExprArgument(&program.tokens[in.argTokens[i]], &stack[sp + i]);
                }
                try {
                    parser.OnGetFunctionValue(parser, name, result,
                                              std::span<const TExprArgument>(args.data(), in.argc));
                } catch (const std::exception&) {
                    result.clear();
                }
            }
            stack[sp++] = std::move(result);
            break;
        }
        case ExprOp::Builtin: {
            sp -= in.argc;
            Value result;
            try {
                result = callBuiltin(static_cast<Builtin>(in.arg), &stack[sp], fs);
            } catch (const TextTooLong&) {
                return TExprParse::errTextTooLong;
            } catch (const std::exception&) {
                result.clear();
            }
            stack[sp++] = std::move(result);
            break;
        }
        case ExprOp::Negate:
        case ExprOp::Plus:
        case ExprOp::Not: {
            Value& v = stack[sp - 1];
            if (v.isBlank() || in.op == ExprOp::Plus) break;
            if (in.op == ExprOp::Not) {
                v = Value(!operandBoolean(v, fs));
            } else {
                v = arithmetic(Arith::Subtract, Value(int64_t(0)), v, fs);
            }
            break;
        }
        default: {
            // Two operands: the right one on top. A blank operand makes the result blank.
            --sp;
            Value& a = stack[sp - 1];
            const Value& b = stack[sp];
            if (a.isBlank() || b.isBlank()) {
                a.clear();
                break;
            }
            try {
                if (const int32_t code = binary(in.op, a, b, fs)) return code;
            } catch (const TextTooLong&) {
                return TExprParse::errTextTooLong;
            }
            break;
        }
    }
    return 0;
}

void TExprParse::Evaluate(Value& value) {
    if (!program_) {  // no program: the compile error stays
        value.clear();
        return;
    }
    ClearError();
    tlsDeepest = std::max(tlsDeepest, tlsEvalNesting);
    if (tlsEvalNesting >= kMaxEvalNesting) {
        tlsNestingCut = true;
        value.clear();
        return;
    }
    // Counts this evaluation in, and out on every path (operators may raise).
    ExprEvaluator::Scope scope(*this);

    const size_t level = static_cast<size_t>(activeEvaluations_ - 1);
    if (stacks_.size() <= level) stacks_.push_back(std::make_unique<EvalStack>());
    std::vector<Value>& stack = stacks_[level]->values;
    const Program& program = *program_;
    if (stack.size() < static_cast<size_t>(program.maxStack)) stack.resize(program.maxStack);

    const int32_t code = ExprEvaluator::run(*this, program, stack.data());
    if (tlsNestingCut) {
        value.clear();
        return;
    }
    if (code != 0) {
        error_ = true;
        errorCode_ = code;
        value.clear();
        return;
    }
    value = std::move(stack[0]);
}

Value TExprParse::Evaluate() {
    Value v;
    Evaluate(v);
    return v;
}

uint64_t TExprNesting::OutermostId() { return tlsEvalNesting > 0 ? tlsOutermost : 0; }

TExprNesting::Probe::Probe() : saved_(tlsDeepest), start_(tlsEvalNesting) { tlsDeepest = start_; }

TExprNesting::Probe::~Probe() { tlsDeepest = std::max(saved_, tlsDeepest); }

int TExprNesting::Probe::Reach() const { return tlsDeepest - start_; }

bool TExprNesting::Replay(int reach) {
    const int deepest = tlsEvalNesting + reach;
    tlsDeepest = std::max(tlsDeepest, deepest);
    if (deepest < TExprParse::kMaxEvalNesting) return true;
    tlsNestingCut = true;
    return false;
}

}  // namespace korb
