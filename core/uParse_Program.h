// The compiled form of an expression, shared by the compiler and the evaluator of uParse: a
// flat postfix program over a value stack whose depth is known at compile time.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/uParse.h"

namespace korb {

enum class ExprOp : uint8_t {
    PushConst,     // consts[arg]
    BadNumber,     // a number token that is no number: error 1000 when reached
    Now,           // today at midnight
    VarSlot,       // host variable through the fast path: slot arg, name names[nameIndex]
    VarByName,     // host variable through the events: names[nameIndex]
    HostFunction,  // host function names[nameIndex] with argc arguments
    Builtin,       // built-in function number arg with argc arguments
    Add, Subtract, Multiply, Divide, IntDiv, Mod, Power,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    And, Or,
    Negate, Plus, Not,
};

enum class Builtin : uint8_t {
    Abs, Atan, Cos, TextToDate, Exp, If, Ln, Round, Sif, Sin, Sqrt, Sqr, Trunc, EncodeDate,
    MonthOf, DayOf, WeekdayOf, YearOf, NumToFixed, LowerCase, UpperCase, ReplaceText, SubText,
    NumToText, ValueOf,
};

struct ExprInstr {
    ExprOp op = ExprOp::PushConst;
    uint8_t argc = 0;
    int32_t arg = 0;        // constant index, slot or built-in number
    int32_t nameIndex = -1; // index into Program::names
    int32_t token = 0;      // index of this instruction's token in Program::tokens
    std::array<int32_t, TExprParse::kMaxArguments> argTokens{};  // host functions: last token of each argument
};

struct TExprParse::Program {
    std::vector<ExprInstr> code;
    std::vector<Value> consts;
    std::vector<std::string> names;   // upper-cased identifiers the host is asked about
    std::vector<TTokenItem> tokens;   // the compiled form in postfix order
    int maxStack = 0;
};

struct TExprParse::EvalStack {
    std::vector<Value> values;
};

// Runs compiled programs. The record evaluator (TExprParse::Evaluate) and the block evaluator
// (TExprBlockEvaluator) share one implementation of every instruction: step.
class ExprEvaluator {
public:
    // Runs a program over a stack of at least program.maxStack values. Returns 0 or the
    // evaluation error code that stopped it; the result is left in stack[0].
    static int32_t run(TExprParse& parser, const TExprParse::Program& program, Value* stack);
    // One instruction over the stack whose next free place is sp. Returns 0 or the evaluation
    // error code; raises what the operators raise.
    static int32_t step(TExprParse& parser, const TExprParse::Program& program,
                        const ExprInstr& in, Value* stack, int& sp);
    // Evaluating nested deeper than this thread's bound, and whether an evaluation ran into it.
    static int nesting();
    static bool nestingCut();

    // Counts one evaluation of `parser` in on this thread, and out on every path.
    class Scope {
    public:
        explicit Scope(TExprParse& parser);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TExprParse& parser_;
    };

    static const TExprParse::Program* program(const TExprParse& parser) {
        return parser.program_.get();
    }
    static void setError(TExprParse& parser, int32_t code) {
        parser.error_ = code != 0;
        parser.errorCode_ = code;
    }
};

// The real-valued built-in functions of one argument (ABS, ATAN, COS, SIN, EXP, LN, SQRT, SQR)
// of a present argument x; nothing where the result is blank. A blank argument counts as 0,
// except for LN, whose result is then blank.
bool isRealBuiltin(Builtin id);
std::optional<double> realBuiltin(Builtin id, double x);

}  // namespace korb

namespace korb {

struct BuiltinSignature {
    const char* name;
    Builtin id;
    int count;
    TExprSignatureTypes types;  // result, then arguments
};

// The built-in function of an upper-cased name, or null.
const BuiltinSignature* findBuiltin(std::string_view upperName);

}  // namespace korb
