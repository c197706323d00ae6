// Tokenizer and compiler of the expression language. Evaluation is in uParse_Eval.cpp.
#include "core/uParse.h"

#include <atomic>
#include <stdexcept>
#include <string_view>

#include "core/uParse_Program.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

using T = TExprType;

// The 25 built-in functions with their signatures (result type first).
const BuiltinSignature kBuiltins[] = {
    {"ABS", Builtin::Abs, 1, {T::Number, T::Number}},
    {"ATAN", Builtin::Atan, 1, {T::Number, T::Number}},
    {"COS", Builtin::Cos, 1, {T::Number, T::Number}},
    {"TEXTTODATE", Builtin::TextToDate, 1, {T::Date, T::String}},
    {"EXP", Builtin::Exp, 1, {T::Number, T::Number}},
    {"IF", Builtin::If, 3, {T::Number, T::Boolean, T::Number, T::Number}},
    {"LN", Builtin::Ln, 1, {T::Number, T::Number}},
    {"ROUND", Builtin::Round, 1, {T::Number, T::Number}},
    {"SIF", Builtin::Sif, 3, {T::String, T::Boolean, T::String, T::String}},
    {"SIN", Builtin::Sin, 1, {T::Number, T::Number}},
    {"SQRT", Builtin::Sqrt, 1, {T::Number, T::Number}},
    {"SQR", Builtin::Sqr, 1, {T::Number, T::Number}},
    {"TRUNC", Builtin::Trunc, 1, {T::Number, T::Number}},
    {"ENCODEDATE", Builtin::EncodeDate, 3, {T::Date, T::Number, T::Number, T::Number}},
    {"MONTHOF", Builtin::MonthOf, 1, {T::Number, T::Date}},
    {"DAYOF", Builtin::DayOf, 1, {T::Number, T::Date}},
    {"WEEKDAYOF", Builtin::WeekdayOf, 1, {T::Number, T::Date}},
    {"YEAROF", Builtin::YearOf, 1, {T::Number, T::Date}},
    {"NUMTOFIXED", Builtin::NumToFixed, 2, {T::String, T::Number, T::Number}},
    {"LOWERCASE", Builtin::LowerCase, 1, {T::String, T::String}},
    {"UPPERCASE", Builtin::UpperCase, 1, {T::String, T::String}},
    {"REPLACETEXT", Builtin::ReplaceText, 4, {T::String, T::String, T::Number, T::Number, T::String}},
    {"SUBTEXT", Builtin::SubText, 3, {T::String, T::String, T::String, T::String}},
    {"NUMTOTEXT", Builtin::NumToText, 1, {T::String, T::Number}},
    {"VALUEOF", Builtin::ValueOf, 1, {T::Number, T::String}},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#'; }
bool isArithmetic(char c) {
    return c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}
bool isRelational(char c) { return c == '<' || c == '=' || c == '>'; }
bool isSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// A compile or tokenizer error on its way to Parse, which turns it into the error fields.
struct CompileError {
    int32_t code;
    int32_t position;
};

// Splits the text into tokens. A state machine over the characters: a character that ends a
// number or an identifier is handled again in the state "none", which is how "2+3" and "1.2.3"
// (the second "." starts a new number) come apart.
class Tokenizer {
public:
    Tokenizer(const std::string& text, char decimalSeparator)
        : text_(text), sep_(decimalSeparator) {}

    std::vector<TTokenItem> run() {
        enum class State { None, Number, Identifier, String } state = State::None;
        const int32_t n = static_cast<int32_t>(text_.size());
        int32_t i = 0;
        while (i < n) {
            const char c = text_[i];
            switch (state) {
                case State::None:
                    if (isDigit(c)) {
                        begin(i), state = State::Number;
                    } else if (isLetter(c)) {
                        begin(i), state = State::Identifier;
                    } else if (c == '_') {
                        fail(i);
                    } else if (isArithmetic(c)) {
                        emit(i, 1, TTokenKind::Arithmetic);
                    } else if (isRelational(c)) {
                        const bool pair = i + 1 < n && isRelational(text_[i + 1]) && text_[i + 1] != c;
                        emit(i, pair ? 2 : 1, TTokenKind::Relational);
                        if (pair) ++i;
                    } else if (c == '"') {
                        begin(i), state = State::String;
                    } else if (c == '.' || c == sep_) {
                        // A separator starts a number; "." does so in every locale.
                        begin(i), state = State::Number;
                    } else if (c == ',') {
                        emit(i, 1, TTokenKind::Comma);
                    } else if (!isSpace(c)) {
                        fail(i);
                    }
                    ++i;
                    break;
                case State::Number:
                    if (isDigit(c)) {
                        ++i;
                    } else if (isLetter(c) || c == '_') {
                        state = State::Identifier, ++i;  // "2X" is one identifier
                    } else if (c == '"') {
                        fail(i);
                    } else if (c == sep_) {
                        // A second separator ends the number; it starts the next one.
                        if (text_.find(sep_, start_) < static_cast<size_t>(i)) {
                            flush(i, TTokenKind::Number), state = State::None;
                        } else {
                            ++i;
                        }
                    } else if (c == '.') {
                        fail(i);  // a "." in a locale whose separator is not "."
                    } else if (isArithmetic(c) || isRelational(c) || c == ',' || isSpace(c)) {
                        flush(i, TTokenKind::Number), state = State::None;
                    } else {
                        fail(i);
                    }
                    break;
                case State::Identifier:
                    if (isDigit(c) || isLetter(c) || c == '_' || (c == ',' && sep_ == ',')) {
                        ++i;
                    } else if (isArithmetic(c) || isRelational(c) || c == ',' || isSpace(c)) {
                        flushIdentifier(i), state = State::None;
                    } else {
                        fail(i);  // ".", a double quote or any other character
                    }
                    break;
                case State::String:
                    if (c == '"') {
                        flush(i + 1, TTokenKind::String), state = State::None;
                    }
                    ++i;
                    break;
            }
        }
        if (state == State::String) throw CompileError{TExprParse::errQuoteExpected, n + 1};
        if (state == State::Number) flush(n, TTokenKind::Number);
        if (state == State::Identifier) flushIdentifier(n);
        return std::move(tokens_);
    }

private:
    void begin(int32_t i) { start_ = i; }
    [[noreturn]] void fail(int32_t i) { throw CompileError{TExprParse::errInvalidChar, i + 1}; }

    void emit(int32_t i, int32_t length, TTokenKind kind) {
        TTokenItem t{text_.substr(i, length), kind, i + 1};
        if (t.Text == "><") t.Text = "<>";
        if (t.Text == "=>") t.Text = ">=";
        if (t.Text == "=<") t.Text = "<=";
        tokens_.push_back(std::move(t));
    }
    void flush(int32_t end, TTokenKind kind) { emit(start_, end - start_, kind); }
    void flushIdentifier(int32_t end) {
        flush(end, TTokenKind::Identifier);
        TTokenItem& t = tokens_.back();
        const std::string upper = UpperCase(t.Text);
        if (upper == "AND" || upper == "OR" || upper == "NOT") {
            t.Text = upper;
            t.Kind = TTokenKind::Relational;
        }
    }

    const std::string& text_;
    const char sep_;
    int32_t start_ = 0;
    std::vector<TTokenItem> tokens_;
};

bool isOp(const TTokenItem& t, TTokenKind kind, std::string_view text) {
    return t.Kind == kind && t.Text == text;
}

}  // namespace

const BuiltinSignature* findBuiltin(std::string_view upperName) {
    for (const BuiltinSignature& b : kBuiltins) {
        if (upperName == b.name) return &b;
    }
    return nullptr;
}

// Recursive descent over the tokens, one routine per precedence level, appending the postfix
// program as it goes. Each routine returns the type of what it compiled.
class ExprCompiler {
public:
    ExprCompiler(TExprParse& parser, TExprParse::Program& program)
        : parser_(parser), tokens_(parser.tokens_), program_(program),
          textLength_(static_cast<int32_t>(parser.text_.size())) {}

    TExprType compile() {
        const TExprType type = relation();
        if (cur_ < tokens_.size()) throw CompileError{TExprParse::errExpression, textLength_};
        return type;
    }

private:
    // Errors point at the token where compiling stopped, or at the text's length past the end.
    [[noreturn]] void fail(int32_t code) const {
        throw CompileError{code, cur_ < tokens_.size() ? tokens_[cur_].Position : textLength_};
    }
    const TTokenItem* peek() const { return cur_ < tokens_.size() ? &tokens_[cur_] : nullptr; }
    bool at(TTokenKind kind, std::string_view text) const {
        return cur_ < tokens_.size() && isOp(tokens_[cur_], kind, text);
    }

    // Appends an instruction with a copy of its token; stackEffect tracks the deepest stack.
    ExprInstr& emit(ExprOp op, const TTokenItem& token, int stackEffect) {
        program_.tokens.push_back(token);
        ExprInstr in;
        in.op = op;
        in.token = static_cast<int32_t>(program_.tokens.size() - 1);
        program_.code.push_back(in);
        depth_ += stackEffect;
        if (depth_ > program_.maxStack) program_.maxStack = depth_;
        return program_.code.back();
    }
    // A leading sign and NOT become unary tokens placed after their operand.
    void emitUnary(ExprOp op, const TTokenItem& token) {
        emit(op, token, 0);
        program_.tokens.back().Kind = TTokenKind::Unary;
    }
    template <class X>
    int32_t addConst(X&& x) {
        program_.consts.emplace_back(std::forward<X>(x));
        return static_cast<int32_t>(program_.consts.size() - 1);
    }
    int32_t addName(const std::string& upper) {
        program_.names.push_back(upper);
        return static_cast<int32_t>(program_.names.size() - 1);
    }

    struct NestingGuard {
        explicit NestingGuard(ExprCompiler& c) : c_(c) {
            if (++c_.nesting_ > TExprParse::kMaxParseNesting) c_.fail(TExprParse::errExpression);
        }
        ~NestingGuard() { --c_.nesting_; }
        ExprCompiler& c_;
    };

    TExprType relation() {
        const TExprType left = simple();
        static constexpr struct {
            std::string_view text;
            ExprOp op;
        } kRelations[] = {
            {"=", ExprOp::Equal},      {"<>", ExprOp::NotEqual}, {"<", ExprOp::Less},
            {"<=", ExprOp::LessEqual}, {">", ExprOp::Greater},   {">=", ExprOp::GreaterEqual},
        };
        for (const auto& r : kRelations) {
            if (!at(TTokenKind::Relational, r.text)) continue;
            const TTokenItem& op = tokens_[cur_++];
            const TExprType right = simple();
            if (right != left) fail(TExprParse::errInvalidType);
            emit(r.op, op, -1);
            return TExprType::Boolean;
        }
        return left;
    }

    TExprType simple() {
        const TTokenItem* sign = nullptr;
        if (at(TTokenKind::Arithmetic, "+") || at(TTokenKind::Arithmetic, "-")) sign = &tokens_[cur_++];
        const TExprType type = term();
        if (sign) {
            if (type != TExprType::Number) fail(TExprParse::errInvalidType);
            emitUnary(sign->Text == "-" ? ExprOp::Negate : ExprOp::Plus, *sign);
        }
        for (;;) {
            const bool plus = at(TTokenKind::Arithmetic, "+");
            const bool minus = at(TTokenKind::Arithmetic, "-");
            const bool orOp = at(TTokenKind::Relational, "OR");
            if (!plus && !minus && !orOp) return type;
            const TTokenItem& op = tokens_[cur_++];
            const TExprType right = term();
            if (orOp) {
                if (type != TExprType::Boolean || right != TExprType::Boolean) fail(TExprParse::errInvalidType);
            } else if (right != type || type == TExprType::Boolean) {
                fail(TExprParse::errInvalidType);
            }
            emit(orOp ? ExprOp::Or : plus ? ExprOp::Add : ExprOp::Subtract, op, -1);
        }
    }

    TExprType term() {
        const TExprType type = power();
        for (;;) {
            const TTokenItem* t = peek();
            if (!t) return type;
            ExprOp code;
            if (isOp(*t, TTokenKind::Arithmetic, "*")) {
                code = ExprOp::Multiply;
            } else if (isOp(*t, TTokenKind::Arithmetic, "/")) {
                code = ExprOp::Divide;
            } else if (isOp(*t, TTokenKind::Relational, "AND")) {
                code = ExprOp::And;
            } else if (t->Kind == TTokenKind::Identifier && SameText(t->Text, "DIV")) {
                code = ExprOp::IntDiv;
            } else if (t->Kind == TTokenKind::Identifier && SameText(t->Text, "MOD")) {
                code = ExprOp::Mod;
            } else {
                return type;
            }
            TTokenItem& op = tokens_[cur_++];
            if (op.Kind == TTokenKind::Identifier) {  // DIV and MOD, now taken as operators
                op.Text = UpperCase(op.Text);
                op.Kind = TTokenKind::Arithmetic;
            }
            const TExprType right = power();
            const TExprType wanted = code == ExprOp::And ? TExprType::Boolean : TExprType::Number;
            if (type != wanted || right != wanted) fail(TExprParse::errInvalidType);
            emit(code, op, -1);
        }
    }

    TExprType power() {
        TExprType type = factor();
        while (at(TTokenKind::Arithmetic, "^")) {
            const TTokenItem& op = tokens_[cur_++];
            const TExprType right = factor();
            if (type != TExprType::Number || right != TExprType::Number) fail(TExprParse::errInvalidType);
            emit(ExprOp::Power, op, -1);
            type = TExprType::Number;
        }
        return type;
    }

    TExprType factor() {
        NestingGuard guard(*this);
        const TTokenItem* t = peek();
        if (!t) fail(TExprParse::errExpression);
        switch (t->Kind) {
            case TTokenKind::Number: {
                ++cur_;
                ExprInstr& in = emit(ExprOp::PushConst, *t, +1);
                // Numbers are read with the decimal separator of the settings of this Parse;
                // a token that is none (a lone separator) fails only when evaluated.
                if (auto v = TryStrToFloat(t->Text, parser_.Settings)) {
                    in.arg = addConst(*v);
                } else {
                    in.op = ExprOp::BadNumber;
                }
                return TExprType::Number;
            }
            case TTokenKind::String: {
                ++cur_;
                ExprInstr& in = emit(ExprOp::PushConst, *t, +1);
                in.arg = addConst(t->Text.substr(1, t->Text.size() - 2));
                return TExprType::String;
            }
            case TTokenKind::Identifier:
                return identifier();
            case TTokenKind::Relational:
                if (t->Text == "NOT") {
                    const TTokenItem& op = tokens_[cur_++];
                    if (factor() != TExprType::Boolean) fail(TExprParse::errInvalidType);
                    emitUnary(ExprOp::Not, op);
                    return TExprType::Boolean;
                }
                break;
            case TTokenKind::Arithmetic:
                if (t->Text == "(") {
                    ++cur_;
                    const TExprType type = relation();
                    if (!at(TTokenKind::Arithmetic, ")")) fail(TExprParse::errCloseParenExpected);
                    ++cur_;
                    return type;
                }
                break;
            default:
                break;
        }
        fail(TExprParse::errExpression);
    }

    TExprType identifier() {
        const TTokenItem& t = tokens_[cur_];
        const std::string name = UpperCase(t.Text);
        if (name == "TRUE" || name == "FALSE") {
            ++cur_;
            emit(ExprOp::PushConst, t, +1).arg = addConst(name == "TRUE");
            return TExprType::Boolean;
        }
        if (name == "NOW") {
            ++cur_;
            emit(ExprOp::Now, t, +1);
            return TExprType::Date;
        }
        TExprType type = TExprType::Number;
        bool known = false;
        int slot = -1;
        // Parse never raises: a lookup that fails finds nothing.
        try {
            if (parser_.OnGetVariableType) parser_.OnGetVariableType(parser_, name, type, known);
            if (known && parser_.OnResolveVariable && parser_.OnGetVariableSlot) {
                slot = parser_.OnResolveVariable(name);
            }
        } catch (const std::exception&) {
            known = false;
        }
        if (known) {
            ++cur_;
            ExprInstr& in = emit(slot >= 0 ? ExprOp::VarSlot : ExprOp::VarByName, t, +1);
            in.nameIndex = addName(name);
            in.arg = slot;
            return type;
        }
        return functionCall(t, name);
    }

    TExprType functionCall(const TTokenItem& t, const std::string& name) {
        int count = 0;
        TExprSignatureTypes types{};
        const BuiltinSignature* builtin = findBuiltin(name);
        if (builtin) {
            count = builtin->count;
            types = builtin->types;
        } else {
            bool known = false;
            try {
                if (parser_.OnGetFunctionSignature) {
                    parser_.OnGetFunctionSignature(parser_, name, count, types, known);
                }
            } catch (const std::exception&) {
                known = false;
            }
            if (!known || count < 0 || count > TExprParse::kMaxArguments) {
                fail(TExprParse::errUnknownIdentifier);
            }
        }
        ++cur_;
        if (!at(TTokenKind::Arithmetic, "(")) fail(TExprParse::errOpenParenExpected);
        ++cur_;
        std::array<int32_t, TExprParse::kMaxArguments> argTokens{};
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                // Any token that begins with a comma separates arguments: the comma itself, or
                // in a comma locale a number written right after it.
                const TTokenItem* sep = peek();
                if (!sep || sep->Text.empty() || sep->Text[0] != ',') fail(TExprParse::errCommaExpected);
                ++cur_;
            }
            if (relation() != types[i + 1]) fail(TExprParse::errInvalidType);
            argTokens[i] = static_cast<int32_t>(program_.tokens.size() - 1);
        }
        if (!at(TTokenKind::Arithmetic, ")")) fail(TExprParse::errCloseParenExpected);
        ++cur_;
        ExprInstr& in = emit(builtin ? ExprOp::Builtin : ExprOp::HostFunction, t, 1 - count);
        in.argc = static_cast<uint8_t>(count);
        in.argTokens = argTokens;
        if (builtin) {
            in.arg = static_cast<int32_t>(builtin->id);
        } else {
            in.nameIndex = addName(name);
        }
        return types[0];
    }

    TExprParse& parser_;
    std::vector<TTokenItem>& tokens_;
    TExprParse::Program& program_;
    const int32_t textLength_;
    size_t cur_ = 0;
    int depth_ = 0;    // value stack depth at this point of the program
    int nesting_ = 0;  // recursion depth of factor()
};

TExprParse::TExprParse() = default;
TExprParse::TExprParse(const FormatSettings& settings) : Settings(settings) {}
TExprParse::~TExprParse() = default;

namespace {
std::atomic<uint64_t> gCompileCount{0};
}  // namespace

uint64_t TExprParse::CompileCount() { return gCompileCount.load(std::memory_order_relaxed); }

TExprType TExprParse::Parse(const std::string& text) {
    gCompileCount.fetch_add(1, std::memory_order_relaxed);
    text_ = text;
    tokens_.clear();
    // A Parse from inside one of this parser's own evaluations must not free the program that
    // evaluation is running.
    if (activeEvaluations_ > 0 && program_) retired_.push_back(std::move(program_));
    program_.reset();
    ClearError();
    errorPos_ = 1;
    auto program = std::make_unique<Program>();
    try {
        if (text_.size() > size_t(kMaxExpressionLength)) {
            throw CompileError{errTooLong, kMaxExpressionLength + 1};
        }
        tokens_ = Tokenizer(text_, Settings.decimalSeparator).run();
        // No token yields more than one instruction: the program's lists never grow past this.
        program->tokens.reserve(tokens_.size());
        program->code.reserve(tokens_.size());
        ExprCompiler compiler(*this, *program);
        resultType_ = compiler.compile();
        program_ = std::move(program);
    } catch (const CompileError& e) {
        error_ = true;
        errorCode_ = e.code;
        errorPos_ = e.position;
    }
    return resultType_;
}

const std::vector<TTokenItem>& TExprParse::Compiled() const {
    static const std::vector<TTokenItem> kNone;
    return program_ ? program_->tokens : kNone;
}

void TExprParse::ClearError() {
    error_ = false;
    errorCode_ = 0;
}

std::string TExprParse::ErrorMessage() const {
    return "Code " + std::to_string(errorCode_) + ", " + GetParserErrorText(errorCode_) + " : at " +
           std::to_string(errorPos_) + ".";
}

std::string TExprParse::ErrorHint() const {
    if (!error_ || errorCode_ != errInvalidType) return {};
    // Per bracket depth: whether a comparison and whether AND or OR stand there.
    std::vector<std::pair<bool, bool>> seen(1);
    for (const TTokenItem& t : tokens_) {
        if (t.Kind == TTokenKind::Arithmetic && t.Text == "(") {
            seen.emplace_back(false, false);
        } else if (t.Kind == TTokenKind::Arithmetic && t.Text == ")") {
            if (seen.size() > 1) seen.pop_back();
        } else if (t.Kind == TTokenKind::Relational) {
            if (t.Text == "AND" || t.Text == "OR") seen.back().second = true;
            else if (t.Text != "NOT") seen.back().first = true;
        }
        if (seen.back().first && seen.back().second)
            return "AND and OR bind tighter than comparisons: put each comparison in brackets, "
                   "as in (A > 1) AND (B < 2).";
    }
    return {};
}

std::string TExprParse::GetParserErrorText(int32_t code) {
    switch (code) {
        case errInvalidChar: return "Invalid character in expression";
        case errQuoteExpected: return "'\"' expected";
        case errExpression: return "Error in Expression";
        case errUnknownIdentifier: return "Unknown Identifier";
        case errOpenParenExpected: return "'(' expected";
        case errCloseParenExpected: return "')' expected";
        case errCommaExpected: return "',' expected";
        case errInvalidType: return "Invalid Type";
        case errTooLong:
            static_assert(kMaxExpressionLength == 262144);
            return "Expression longer than 262144 characters";
        default: return {};
    }
}

bool TExprParse::IsExprKeyword(std::string_view name) {
    return findBuiltin(UpperCase(name)) != nullptr;
}

}  // namespace korb
