// The expression language of calculated fields, filters and model surfaces: a typed language
// (number, string, Boolean, date) compiled once by TExprParse::Parse into a flat postfix program
// and evaluated per record by TExprParse::Evaluate.
//
// The language reaches the host's variables and extra functions through four events. Hosts that
// evaluate many records can also install a fast variable path: OnResolveVariable maps a variable
// name to a host slot once at compile time and OnGetVariableSlot reads a slot per evaluation.
//
// Evaluation is re-entrant: a host callback may evaluate another parser, or this one again (a
// calculated column read through LAG of itself); each nested call gets its own value stack.
// Nesting deeper than kMaxEvalNesting evaluations yields blank, for every evaluation enclosing
// the cut, instead of exhausting the stack.
//
// A value that is not blank always has the sort of the compiled type: Integer or Float for
// number, String, Boolean, Date.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Value.h"

namespace korb {

// Compile-time type of an expression; the byte values are those the program stores and shows.
enum class TExprType : uint8_t { Number = 0, String = 1, Boolean = 2, Date = 3 };

// Token kinds.
enum class TTokenKind : uint8_t {
    Number = 1,      // digits with at most one decimal separator, as written
    String = 2,      // a string literal; Text includes both double quotes
    Identifier = 3,  // variable, function or constant name
    Arithmetic = 4,  // ( ) * + - / ^ and DIV, MOD once taken as operators
    Relational = 5,  // = <> < <= > >= and the logical AND, OR, NOT
    Unary = 6,       // leading + or -, and NOT, in the compiled form
    Comma = 7,
};

// One token of an expression: its characters as written and its 1-based character position.
// The keywords AND, OR, NOT (and DIV, MOD taken as operators) are upper-cased; "><", "=>" and
// "=<" are normalised to "<>", ">=" and "<=".
struct TTokenItem {
    std::string Text;
    TTokenKind Kind = TTokenKind::Number;
    int32_t Position = 0;
};

// One argument handed to a host function: the argument's last compiled token (for an argument
// written as a single literal, that literal: Text() of "X" is "\"X\"" with its quotes) and the
// argument's evaluated value. Both stay valid only during the call.
class TExprArgument {
public:
    TExprArgument() = default;
    TExprArgument(const TTokenItem* token, const Value* value) : token_(token), value_(value) {}
    const TTokenItem& Token() const { return *token_; }
    const std::string& Text() const { return token_->Text; }
    const Value& value() const { return *value_; }

private:
    const TTokenItem* token_ = nullptr;
    const Value* value_ = nullptr;
};

// Result type then up to four argument types of a function signature.
using TExprSignatureTypes = std::array<TExprType, 5>;

class TExprParse {
public:
    // Compile error codes (with texts, GetParserErrorText) and evaluation error codes (none).
    enum : int32_t {
        errInvalidChar = 10,
        errQuoteExpected = 20,
        errExpression = 30,
        errUnknownIdentifier = 40,
        errOpenParenExpected = 50,
        errCloseParenExpected = 60,
        errCommaExpected = 70,
        errInvalidType = 80,
        errTooLong = 90,         // the text is longer than kMaxExpressionLength
        errBadNumber = 1000,     // a number token is no number in the locale's format
        errUnknownAtRun = 1010,  // an identifier vanished between compiling and evaluating
        errDivByZero = 1020,     // right operand of /, DIV or MOD is zero
        errTextTooLong = 1030,   // a text result would be longer than kMaxTextLength
    };
    static constexpr int kMaxArguments = 4;
    static constexpr int kMaxEvalNesting = 200;  // nested Evaluate calls across all parsers
    static constexpr int kMaxParseNesting = 256;  // parentheses, NOT and argument depth
    // The longest text Parse compiles (far beyond any formula written or generated); a longer
    // one is refused with errTooLong at the first character past it, before it is tokenized.
    static constexpr int32_t kMaxExpressionLength = 256 * 1024;
    // The longest text an evaluation builds: the widest String cell the column store holds. A
    // function or concatenation whose result would be longer stops the evaluation with
    // errTextTooLong before building it.
    static constexpr size_t kMaxTextLength = (size_t(64) << 20) - 1;

    // Host events. Names arrive upper-cased. An exception from an event does not pass through
    // the parser: when compiling the name is unknown, when evaluating the value is blank.
    // Known false (the default) means "not a variable".
    std::function<void(TExprParse& sender, const std::string& name, TExprType& type, bool& known)>
        OnGetVariableType;
    // types[0] is the result type, types[1..count] the argument types; count 0..4.
    std::function<void(TExprParse& sender, const std::string& name, int& count,
                       TExprSignatureTypes& types, bool& known)>
        OnGetFunctionSignature;
    // A value left unassigned (blank) is blank.
    std::function<void(TExprParse& sender, const std::string& name, Value& value)>
        OnGetVariableValue;
    std::function<void(TExprParse& sender, const std::string& name, Value& value,
                       std::span<const TExprArgument> arguments)>
        OnGetFunctionValue;

    // Optional fast variable path. When both are set, each variable that OnGetVariableType
    // knows at compile time is resolved once to a host slot (a result < 0 keeps the event path
    // for that name); evaluation then calls OnGetVariableSlot instead of asking
    // OnGetVariableType and OnGetVariableValue by name. Returning false means the variable is
    // gone (error 1010). Hosts re-Parse after renaming or deleting what the slots point at.
    std::function<int(const std::string& name)> OnResolveVariable;
    std::function<bool(int slot, Value& value)> OnGetVariableSlot;

    // The user's settings: the decimal separator drives tokenizing and reading number literals
    // (both at Parse); NUMTOTEXT, NUMTOFIXED, VALUEOF and TEXTTODATE (short date format) use
    // the settings current when evaluating.
    FormatSettings Settings = RunFormatSettings();

    TExprParse();
    explicit TExprParse(const FormatSettings& settings);
    ~TExprParse();
    TExprParse(const TExprParse&) = delete;
    TExprParse& operator=(const TExprParse&) = delete;

    // Compiles text, replacing any earlier program, and returns its type. Never raises: on
    // failure Error is set with ErrorCode and ErrorPos, and the returned type is meaningless.
    TExprType Parse(const std::string& text);

    // Evaluates the last program. Afterwards Error/ErrorCode tell whether an evaluation error
    // (1000, 1010, 1020, 1030) stopped it; then value is blank. After a failed Parse the value is
    // blank and the compile error stays. Conversion errors of operators (- on texts that are no
    // numbers, DIV or MOD of operands no 64-bit integer holds) raise EConvertError/EInvalidOp.
    void Evaluate(Value& value);
    Value Evaluate();

    const std::string& Text() const { return text_; }
    TExprType ResultType() const { return resultType_; }
    bool Error() const { return error_; }
    int32_t ErrorCode() const { return errorCode_; }
    int32_t ErrorPos() const { return errorPos_; }
    void ClearError();
    // "Code %d, %s : at %d." as dialogs show the last error.
    std::string ErrorMessage() const;
    // Advice that dialogs may show under that message, for the mistakes its code alone does not
    // explain; empty when there is none. Today: a type error in a text where a comparison and
    // AND or OR stand at the same bracket depth (AND and OR bind tighter than comparisons).
    std::string ErrorHint() const;

    // The token list of the last text and the compiled form in postfix order.
    const std::vector<TTokenItem>& Tokens() const { return tokens_; }
    const std::vector<TTokenItem>& Compiled() const;

    // The text of a compile error code; empty for any other code (evaluation codes included).
    static std::string GetParserErrorText(int32_t code);
    // True when name, upper-cased, is one of the 25 built-in function names.
    static bool IsExprKeyword(std::string_view name);

    // How many times Parse has run in this process, on any parser: what a host derives from
    // compiled programs (which columns they name) still holds while this stays the same.
    static uint64_t CompileCount();

    struct Program;  // the compiled form (private to the implementation)

private:
    struct EvalStack;
    std::string text_;
    TExprType resultType_ = TExprType::Number;
    bool error_ = false;
    int32_t errorCode_ = 0;
    int32_t errorPos_ = 0;
    std::vector<TTokenItem> tokens_;
    std::unique_ptr<Program> program_;  // null after a failed Parse
    // Programs replaced by a Parse that ran inside one of this parser's own evaluations; freed
    // once the outermost evaluation returns.
    std::vector<std::unique_ptr<Program>> retired_;
    // One value stack per nesting level of this parser's own re-entrant evaluations; kept
    // between calls so that evaluating allocates nothing once warmed up.
    std::vector<std::unique_ptr<EvalStack>> stacks_;
    int activeEvaluations_ = 0;

    friend class ExprCompiler;
    friend class ExprEvaluator;
};

// For hosts that keep the value of a nested evaluation and hand it out again within the same
// outermost evaluation (a calculated column named more than once in one record): which
// outermost evaluation is running, and how deep the evaluations under a kept value went, so
// that handing it out at another depth runs into the nesting bound (kMaxEvalNesting) exactly
// where evaluating it afresh would have.
class TExprNesting {
public:
    // Identifies the outermost evaluation in progress on this thread (one record evaluation, or
    // one block of the block evaluator): a number no other evaluation in this process had.
    // 0 when no evaluation is in progress.
    static uint64_t OutermostId();

    // Measures how many levels below the current one the evaluations begun while it lives went:
    // made right before an Evaluate, Reach() afterwards is 0 when that evaluation evaluated
    // nothing inside itself.
    class Probe {
    public:
        Probe();
        ~Probe();
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;
        int Reach() const;

    private:
        int saved_;
        int start_;
    };

    // Accounts for handing out, at the current depth, a kept value whose evaluation reached
    // `reach` levels: false, with every evaluation in progress cut off as at the bound (they give
    // blank), when evaluating it afresh here would have run into the bound.
    static bool Replay(int reach);
};

}  // namespace korb
