// Evaluation: operators, blank propagation, the built-in functions, evaluation errors, and the
// guarantees hosts rely on (re-entrancy, host-function arguments, the fast variable path).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "TestHost.h"
#include "core/uParse.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"

namespace korb {
namespace {

struct EvalCase {
    const char* name;
    const char* text;
    Value expected;
    int32_t code = 0;  // expected evaluation error
};

Value evaluate(TExprParse& p, const std::string& text) {
    p.Parse(text);
    EXPECT_FALSE(p.Error()) << text << ": " << p.ErrorMessage();
    return p.Evaluate();
}

void expectCases(std::span<const EvalCase> cases, const FormatSettings& fs) {
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        TExprParse p(fs);
        TestHost host;
        host.install(p);
        const Value v = evaluate(p, c.text);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(p.Error(), c.code != 0);
        EXPECT_EQ(p.ErrorCode(), c.code);
    }
}

Value integer(int64_t v) { return Value(v); }

const EvalCase kCases[] = {
    // precedence and associativity
    {"^ before *", "2 * 3 ^ 2", 18.0},
    {"parentheses first", "(2 * 3) ^ 2", 36.0},
    {"^ left to right", "2 ^ 3 ^ 2", 64.0},
    {"leading sign on the first term only", "-2 + 3", 1.0},
    {"leading sign after the power", "-2 ^ 2", -4.0},
    {"NOT before =", "NOT B = FALSE", true},
    // division and its errors
    {"real quotient", "7 / 2", 3.5},
    {"divide by zero", "7 / 0", Value(), 1020},
    {"DIV by zero", "7 DIV 0", Value(), 1020},
    {"MOD by zero", "7 MOD 0", Value(), 1020},
    {"DIV truncates", "7 DIV 2", integer(3)},
    {"DIV toward zero", "-7 DIV 2", integer(-3)},
    {"MOD has the dividend's sign", "-7 MOD 2", integer(-1)},
    {"DIV truncates its operands", "7.9 DIV 2.9", integer(3)},
    {"error stops before the blank rule", "N + 7 / 0", Value(), 1020},
    // integers stay integers
    {"integer sum", "I + I", integer(10)},
    {"integer product", "I * I", integer(25)},
    {"integer and real", "I + 0.5", 5.5},
    {"integer negated", "-I", integer(-5)},
    {"integer compared with real", "I = 5", true},
    // blank propagation
    {"blank plus number", "1 + N", Value()},
    {"blank equals itself", "N = N", Value()},
    {"NOT of blank", "NOT (N > 1)", Value()},
    {"blank in AND", "(N > 1) AND FALSE", Value()},
    {"sign of blank", "-N", Value()},
    {"ABS of blank is 0", "ABS(N)", 0.0},
    {"LN of blank", "LN(N)", Value()},
    {"IF with blank condition takes the else branch", "IF(N > 0, 1, 2)", 2.0},
    {"IF's blank branch converts to 0", "IF(TRUE, N, 2)", 0.0},
    {"empty text is a value", "E + \"x\"", Value("x")},
    {"blank over zero is blank, not an error", "N / 0", Value()},
    {"blank in OR even beside TRUE", "(N > 1) OR TRUE", Value()},
    {"blank to the power 0", "N ^ 0", Value()},
    // functions
    {"LN of 0", "LN(0)", Value()},
    {"SQRT of a negative", "SQRT(-1)", Value()},
    {"ROUND half to even down", "ROUND(2.5)", integer(2)},
    {"ROUND half to even up", "ROUND(3.5)", integer(4)},
    {"ROUND negative half", "ROUND(-2.5)", integer(-2)},
    {"ROUND keeps the low 32 bits", "ROUND(3000000000)", integer(-1294967296)},
    {"TRUNC toward zero", "TRUNC(-2.7)", integer(-2)},
    {"no 30 February", "ENCODEDATE(2, 30, 2020)", Value()},
    {"MONTHOF", "MONTHOF(D)", integer(12)},
    {"DAYOF", "DAYOF(D)", integer(31)},
    {"YEAROF", "YEAROF(D)", integer(1999)},
    {"date of a blank is 30 December 1899", "DAYOF(TEXTTODATE(\"no date\"))", integer(30)},
    {"TEXTTODATE", "TEXTTODATE(\"12/31/1999\") = D", true},
    {"SUBTEXT without overlap", "SUBTEXT(\"aaa\", \"aa\", \"b\")", Value("ba")},
    {"SUBTEXT with case", "SUBTEXT(\"Abc\", \"a\", \"x\")", Value("Abc")},
    {"SUBTEXT empty find", "SUBTEXT(\"abc\", \"\", \"x\")", Value("abc")},
    {"REPLACETEXT", "REPLACETEXT(\"abcdef\", 2, 3, \"XY\")", Value("aXYef")},
    {"REPLACETEXT at the start", "REPLACETEXT(\"abcdef\", 1, 1, \"XY\")", Value("XYbcdef")},
    {"REPLACETEXT past the end", "REPLACETEXT(\"abc\", 9, 1, \"X\")", Value("abcX")},
    {"REPLACETEXT before the start", "REPLACETEXT(\"abc\", 0, 0 - 5, \"X\")", Value("X")},
    {"REPLACETEXT rounds the sum, not its terms", "REPLACETEXT(\"abcdef\", 3.5, 1.5, \"XY\")",
     Value("abcXYef")},
    {"REPLACETEXT from the smallest start", "REPLACETEXT(\"abc\", 0 - 9223372036854775808, 1, \"X\")",
     Value("X")},
    {"VALUEOF no number", "VALUEOF(\"abc\")", 0.0},
    {"VALUEOF", "VALUEOF(\"2.5\") * 2", 5.0},
    {"NUMTOTEXT shortest", "NUMTOTEXT(0.1)", Value("0.1")},
    {"NUMTOTEXT of an integer", "NUMTOTEXT(I)", Value("5")},
    {"NUMTOFIXED truncates", "NUMTOFIXED(2.789, 2)", Value("2.78")},
    {"NUMTOFIXED negative", "NUMTOFIXED(-2.789, 2)", Value("-2.78")},
    {"LOWERCASE", "LOWERCASE(\"AbC-1\")", Value("abc-1")},
    {"UPPERCASE", "UPPERCASE(S)", Value("ABC")},
    {"SIF", "SIF(B, S, \"no\")", Value("abc")},
    {"IF evaluates both branches", "IF(TRUE, 1, 1 / 0)", Value(), 1020},
    // comparisons
    {"texts in order", "\"abc\" < \"abd\"", true},
    {"upper case before lower", "\"B\" < \"a\"", true},
    {"false before true", "FALSE < TRUE", true},
    {"dates in time order", "D > ENCODEDATE(1, 1, 1999)", true},
    {"NaN equals nothing", "(0 - 1) ^ 0.5 = (0 - 1) ^ 0.5", false},
    {"NaN differs from itself", "(0 - 1) ^ 0.5 <> (0 - 1) ^ 0.5", true},
    // texts and dates
    {"concatenation", "S + \"d\"", Value("abcd")},
    {"texts subtract as numbers", "\"5\" - \"1.5\"", Value("3.5")},
    {"date sum", "D + D", Value::date(73050.0)},
    // host variables and functions
    {"variable lookup that raises is blank", "RAISES + 1", Value()},
    {"host function that raises is blank", "FAIL() + 1", Value()},
    {"host function result", "ECHO(\"X\", 2) * 2", 4.0},
    {"names in any case", "x_1 + #1 + 2x", 4.0},
    {"invalid power is NaN, not blank", "SQRT(4) + (0 - 8) ^ (1 / 3) = 0", false},
};

TEST(uParseEval, Cases) { expectCases(kCases, FormatSettings::english()); }

TEST(uParseEval, CommaLocale) {
    FormatSettings fs = FormatSettings::english();
    fs.decimalSeparator = ',';
    fs.thousandSeparator = '.';
    const EvalCase cases[] = {
        {"comma decimals", "1,5 * 2", 3.0},
        {"spaced commas separate arguments", "IF(TRUE , 1,5 , 2)", 1.5},
        {"NUMTOTEXT uses the comma", "NUMTOTEXT(0,25)", Value("0,25")},
        {"VALUEOF reads the comma", "VALUEOF(\"2,5\")", 2.5},
        {"lone comma is no number", "1 + ,", Value(), 1000},
    };
    expectCases(cases, fs);
}

TEST(uParseEval, PointLocaleLonePointIsNoNumber) {
    TExprParse p;
    const Value v = evaluate(p, ". + 1");
    EXPECT_TRUE(v.isBlank());
    EXPECT_EQ(p.ErrorCode(), 1000);
}

// Independent values (Python's math and datetime) frozen by scripts/oracles/uParse_functions.py.
TEST(uParseEval, FunctionsMatchFrozenOracle) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/core/uParse/functions.tsv");
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, text, kind, expectedText;
        std::getline(fields, name, '\t'), std::getline(fields, text, '\t');
        std::getline(fields, kind, '\t'), std::getline(fields, expectedText, '\t');
        SCOPED_TRACE(name + ": " + text);
        const double expected = std::stod(expectedText);
        TExprParse p;
        const Value v = evaluate(p, text);
        ASSERT_EQ(v.kind(), kind == "date" ? ValueKind::Date : v.isNumber() ? v.kind() : ValueKind::Float);
        const double got = v.toDouble();
        if (std::isinf(expected)) {
            EXPECT_EQ(got, expected);
        } else {
            EXPECT_NEAR(got, expected, std::fabs(expected) * 4e-16);
        }
        ++rows;
    }
    EXPECT_GT(rows, 15);
}

TEST(uParseEval, NowIsTodayAtMidnight) {
    SetClock([] { return 45000.75; });  // 15 March 2023, 18:00
    TExprParse p;
    EXPECT_EQ(evaluate(p, "NOW"), Value::date(45000.0));
    EXPECT_EQ(evaluate(p, "NOW = TEXTTODATE(\"3/15/2023\")"), Value(true));
    SetClock({});
}

TEST(uParseEval, UnknownAtEvaluation) {
    TExprParse p;
    TestHost host;
    host.install(p);
    p.Parse("X + 1");
    host.variables.erase("X");  // the field was deleted after compiling
    EXPECT_TRUE(p.Evaluate().isBlank());
    EXPECT_EQ(p.ErrorCode(), 1010);
    host.variables["X"] = {TExprType::Number, Value(1.0)};
    EXPECT_EQ(p.Evaluate(), Value(2.0));
    EXPECT_FALSE(p.Error());
    // A lookup that raises while evaluating gives blank, not an error.
    p.OnGetVariableType = [](TExprParse&, const std::string&, TExprType&, bool&) {
        throw std::runtime_error("store closed");
    };
    EXPECT_TRUE(p.Evaluate().isBlank());
    EXPECT_FALSE(p.Error());
    p.Parse("ECHO(\"X\", 1)");
    host.install(p);
    p.OnGetFunctionSignature = [](TExprParse&, const std::string&, int&, TExprSignatureTypes&, bool&) {};
    EXPECT_TRUE(p.Evaluate().isBlank());
    EXPECT_EQ(p.ErrorCode(), 1010);  // the host function is gone
}

TEST(uParseEval, FailedParseKeepsItsError) {
    TExprParse p;
    p.Parse("1 +");
    EXPECT_TRUE(p.Evaluate().isBlank());
    EXPECT_EQ(p.ErrorCode(), 30);
    EXPECT_EQ(p.ErrorPos(), 3);
}

TEST(uParseEval, HostFunctionSeesLiteralTextAndValues) {
    TExprParse p;
    TestHost host;
    host.install(p);
    EXPECT_EQ(evaluate(p, "ECHO(\"Col\", 1.5 + 1)"), Value(2.5));
    EXPECT_EQ(host.argumentTexts, (std::vector<std::string>{"\"Col\"", "+"}));
    EXPECT_EQ(host.argumentValues, (std::vector<Value>{Value("Col"), Value(2.5)}));
    evaluate(p, "ECHO(S + \"\", X)");  // an expression in place of the literal
    EXPECT_EQ(host.argumentTexts, (std::vector<std::string>{"+", "X"}));
}

// Conversions that C++ leaves undefined give blank (functions) or the run time's conversion
// error (operators), never undefined behaviour.
TEST(uParseEval, ConversionsOutOfRange) {
    TestHost host;
    TExprParse p;
    host.install(p);
    for (const char* text : {"ROUND(10 ^ 30)", "TRUNC((0 - 1) ^ 0.5)", "ROUND(EXP(1000))",
                             "ENCODEDATE(10 ^ 30, 1, 1)", "ENCODEDATE((0 - 1) ^ 0.5, 1, 2000)",
                             "REPLACETEXT(\"abc\", (0 - 1) ^ 0.5, 1, \"x\")",
                             "REPLACETEXT(\"abc\", 1, 10 ^ 300, \"x\")",
                             "MONTHOF(ENCODEDATE(12, 31, 9999) + ENCODEDATE(12, 31, 9999))"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(evaluate(p, text).isBlank());
        EXPECT_FALSE(p.Error());
    }
    for (const char* text : {"(0 - 1) ^ 0.5 DIV 1", "10 ^ 30 MOD 7", "7 DIV 10 ^ 19", "EXP(1000) DIV 2"}) {
        SCOPED_TRACE(text);
        p.Parse(text);
        EXPECT_THROW(p.Evaluate(), EInvalidOp);
    }
    p.Parse("\"a\" - \"1\"");
    EXPECT_THROW(p.Evaluate(), EConvertError);
}

TEST(uParseEval, SmallestIntegerDividedByMinusOne) {
    TestHost host;
    host.variables["M"] = {TExprType::Number, Value(std::numeric_limits<int64_t>::min())};
    host.variables["M32"] = {TExprType::Number, Value(int64_t(-2147483648LL))};
    TExprParse p;
    host.install(p);
    EXPECT_EQ(evaluate(p, "M DIV (0 - 1)"), integer(0));  // low 32 bits of 2^63
    EXPECT_EQ(evaluate(p, "M MOD (0 - 1)"), integer(0));
    EXPECT_EQ(evaluate(p, "M32 DIV (0 - 1)"), integer(-2147483648LL));  // 2^31 wraps
    EXPECT_EQ(evaluate(p, "M - 1"), Value(-9223372036854775808.0 - 1));  // widens to real
}

// A column store in miniature: cells per record, a current record, and calculated columns whose
// parsers read other columns (and themselves, at an earlier record) through the host.
struct MiniStore {
    std::vector<double> x{1, 2, 3, 4, 5, 6};
    int current = 0;
    std::map<std::string, std::unique_ptr<TExprParse>> calculated;
    int valueCalls = 0;

    TExprParse& add(const std::string& name, const std::string& text) {
        auto p = std::make_unique<TExprParse>();
        p->OnGetVariableType = [this](TExprParse&, const std::string& name, TExprType& type, bool& known) {
            known = name == "X" || name == "RECNO" || calculated.count(name);
            type = TExprType::Number;
        };
        p->OnGetVariableValue = [this](TExprParse&, const std::string& name, Value& v) {
            ++valueCalls;
            if (name == "X") v = x[current];
            else if (name == "RECNO") v = int64_t(current + 1);
            else v = calculated.at(name)->Evaluate();
        };
        p->OnGetFunctionSignature = [](TExprParse&, const std::string& name, int& count,
                                       TExprSignatureTypes& types, bool& known) {
            if (name != "LAG") return;
            count = 2, types = {TExprType::Number, TExprType::String, TExprType::Number}, known = true;
        };
        p->OnGetFunctionValue = [this](TExprParse&, const std::string&, Value& v,
                                       std::span<const TExprArgument> args) {
            const std::string column = args[0].Text().substr(1, args[0].Text().size() - 2);
            const int at = current - static_cast<int>(args[1].value().toDouble());
            if (at < 0 || at >= static_cast<int>(x.size())) return;
            const int saved = current;
            current = at;
            v = column == "X" ? Value(x[at]) : calculated.at(column)->Evaluate();
            current = saved;
        };
        TExprParse& r = *p;
        calculated[name] = std::move(p);
        r.Parse(text);
        EXPECT_FALSE(r.Error()) << text;
        return r;
    }
};

TEST(uParseEval, ReentrantThroughLagOfItself) {
    MiniStore store;
    // A running total: the lag of the column itself, evaluated while this evaluation still holds
    // the IF arguments on its stack.
    TExprParse& total = store.add("TOTAL", "IF(RECNO > 1, LAG(\"TOTAL\", 1), 0) + X * 1");
    TExprParse& twice = store.add("TWICE", "TOTAL * 2 + LAG(\"X\", 1)");
    store.current = 5;
    EXPECT_EQ(total.Evaluate(), Value(21.0));
    EXPECT_EQ(twice.Evaluate(), Value(47.0));
    store.current = 0;
    EXPECT_EQ(twice.Evaluate(), Value());  // LAG before the first record is blank
    EXPECT_FALSE(twice.Error());
}

TEST(uParseEval, NestingPastTheBoundIsBlank) {
    MiniStore store;
    store.x.assign(5000, 1.0);
    TExprParse& total = store.add("TOTAL", "IF(RECNO > 1, LAG(\"TOTAL\", 1), 0) + X");
    store.current = 100;
    EXPECT_EQ(total.Evaluate(), Value(101.0));
    store.current = 4999;  // would recurse 5000 deep
    EXPECT_TRUE(total.Evaluate().isBlank());
    EXPECT_FALSE(total.Error());
    // A direct self-reference stops at the bound too.
    TExprParse& self = store.add("SELF", "SELF + 1");
    EXPECT_TRUE(self.Evaluate().isBlank());
    store.current = 100;
    EXPECT_EQ(total.Evaluate(), Value(101.0));  // nothing left in a bad state
}

TEST(uParseEval, ParseInsideItsOwnEvaluation) {
    TExprParse p;
    int calls = 0;
    p.OnGetVariableType = [](TExprParse&, const std::string&, TExprType& t, bool& known) {
        t = TExprType::Number, known = true;
    };
    p.OnGetVariableValue = [&](TExprParse& self, const std::string&, Value& v) {
        if (++calls == 1) self.Parse("Q * 100 + Q * 100 + 3");  // replaces the running program
        v = 1.0;
    };
    p.Parse("Q + 1");
    EXPECT_EQ(p.Evaluate(), Value(2.0));
    EXPECT_EQ(p.Evaluate(), Value(203.0));
}

TEST(uParseEval, FastVariablePath) {
    TExprParse p;
    TestHost host;
    host.install(p);
    std::vector<std::string> slots;
    bool gone = false;
    p.OnResolveVariable = [&](const std::string& name) {
        if (name == "Y") return -1;  // keep the event path for Y
        slots.push_back(name);
        return static_cast<int>(slots.size() - 1);
    };
    p.OnGetVariableSlot = [&](int slot, Value& v) {
        if (gone) return false;
        if (slots[slot] == "RAISES") throw std::runtime_error("cell unreadable");
        v = host.variables.at(slots[slot]).value;
        return true;
    };
    EXPECT_EQ(evaluate(p, "X * Y + N"), Value());
    EXPECT_EQ(evaluate(p, "X * Y"), Value(10.0));
    EXPECT_EQ(host.valueLookups, 2);  // only Y went through the events
    EXPECT_EQ(slots, (std::vector<std::string>{"X", "N", "X"}));
    EXPECT_TRUE(evaluate(p, "RAISES + 1").isBlank());
    p.Parse("X + 1");
    gone = true;
    EXPECT_TRUE(p.Evaluate().isBlank());
    EXPECT_EQ(p.ErrorCode(), 1010);
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// `levels` SUBTEXTs around `text`, each replacing every `find` by `repl`.
std::string nestedSubText(const std::string& text, const std::string& find, const std::string& repl, int levels) {
    std::string e = text;
    for (int i = 0; i < levels; ++i) e = "SUBTEXT(" + e + ", \"" + find + "\", \"" + repl + "\")";
    return e;
}

// A text result longer than the bound stops the evaluation with error 1030 before it is built;
// one of exactly the bound is built. X25 is a text of 2^25 characters (32^5), two of them one
// more than the bound.
TEST(uParseEval, TextsPastTheBoundStopTheEvaluation) {
    const std::string x25 = nestedSubText("\"a\"", "a", std::string(32, 'a'), 5);
    const std::string ten = std::string(10, 'a');
    const uint64_t bound = TExprParse::kMaxTextLength;
    ASSERT_EQ(uint64_t(1) << 26, bound + 1);
    struct Case {
        const char* name;
        std::string text;
        uint64_t length;  // of the text built, when no error
        int32_t code;
    };
    const Case cases[] = {
        {"SUBTEXT seven deep", nestedSubText("\"a\"", "a", ten, 7), 10'000'000, 0},
        {"SUBTEXT nine deep", nestedSubText("\"a\"", "a", ten, 9), 0, TExprParse::errTextTooLong},
        {"concatenation at the bound", x25 + " + REPLACETEXT(" + x25 + ", 1, 1, \"\")", bound, 0},
        {"concatenation past the bound", x25 + " + " + x25, 0, TExprParse::errTextTooLong},
        {"REPLACETEXT at the bound", "REPLACETEXT(" + x25 + ", 2, 1, " + x25 + ")", bound, 0},
        {"REPLACETEXT past the bound", "REPLACETEXT(" + x25 + ", 2, 0, " + x25 + ")", 0, TExprParse::errTextTooLong},
        // Every argument is evaluated: a branch SIF does not choose stops it too.
        {"in a branch not chosen", "SIF(FALSE, " + nestedSubText("\"a\"", "a", ten, 9) + ", \"short\")", 0, TExprParse::errTextTooLong},
        {"compared", nestedSubText("\"a\"", "a", ten, 9) + " = \"a\"", 0, TExprParse::errTextTooLong},
    };
    for (const Case& c : cases) {
        TExprParse p;
        p.Parse(c.text);
        ASSERT_FALSE(p.Error()) << c.name << ": " << p.ErrorMessage();
        const Value v = p.Evaluate();
        EXPECT_EQ(p.ErrorCode(), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_TRUE(v.isBlank()) << c.name;
        } else {
            ASSERT_EQ(v.kind(), ValueKind::String) << c.name;
            EXPECT_EQ(v.asString().size(), c.length) << c.name;
        }
        // The parser evaluates again afterwards as it did before.
        p.Parse("UPPERCASE(\"ok\")");
        EXPECT_EQ(p.Evaluate(), Value("OK")) << c.name;
    }
}

}  // namespace
}  // namespace korb
