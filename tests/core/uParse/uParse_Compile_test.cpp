// Tokenizing, grammar, type rules and compile errors with their character positions.
#include <gtest/gtest.h>

#include "TestHost.h"
#include "core/uParse.h"

namespace korb {
namespace {

using T = TExprType;

struct CompileCase {
    const char* name;
    const char* text;
    T type;          // expected type when it compiles
    int32_t code;    // expected error code, 0 when it compiles
    int32_t position;
};

void expectCompile(const CompileCase& c, const FormatSettings& fs) {
    SCOPED_TRACE(c.name);
    TExprParse p(fs);
    TestHost host;
    host.install(p);
    const T type = p.Parse(c.text);
    if (c.code == 0) {
        EXPECT_FALSE(p.Error()) << p.ErrorMessage();
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(p.ResultType(), c.type);
    } else {
        EXPECT_TRUE(p.Error());
        EXPECT_EQ(p.ErrorCode(), c.code);
        EXPECT_EQ(p.ErrorPos(), c.position);
    }
}

const CompileCase kPointCases[] = {
    {"^ binds tighter than *", "2 * 3 ^ 2", T::Number, 0, 0},
    {"chained relation", "X < Y < X", T::Boolean, 30, 9},
    {"number plus text", "1 + \"a\"", T::Number, 80, 7},
    {"text plus text", "\"a\" + \"b\"", T::String, 0, 0},
    {"parenthesised relations joined by AND", "(X > 1) AND (Y < 2)", T::Boolean, 0, 0},
    {"AND binds tighter than >", "X > 1 AND Y < 2", T::Boolean, 80, 13},
    {"NOT of a Boolean then compared", "NOT B = B", T::Boolean, 0, 0},
    {"unterminated string", "\"abc", T::String, 20, 5},
    {"tab character", "1 +\t2", T::Number, 10, 4},
    {"leading underscore", "_x", T::Number, 10, 1},
    {"underscore inside a name", "x_1 + 1", T::Number, 0, 0},
    {"hash starts a name", "#1 * 2", T::Number, 0, 0},
    {"digit then letter is one name", "2x + 1", T::Number, 0, 0},
    {"second decimal point starts a number", "1.2.3", T::Number, 30, 5},
    {"too many arguments", "LN(1, 2)", T::Number, 60, 5},
    {"missing comma", "IF(X > 1 2, 3)", T::Number, 70, 10},
    {"empty argument list", "LN()", T::Number, 30, 4},
    {"unknown name", "1 + foo", T::Number, 40, 5},
    {"sign inside a term", "2 * -3", T::Number, 30, 5},
    {"sign after a relation", "X = -3", T::Boolean, 0, 0},
    {"sign needs a number", "-\"a\"", T::String, 80, 4},
    {"function name without parenthesis", "ABS 1", T::Number, 50, 5},
    {"empty text", "", T::Number, 30, 0},
    {"double equals", "X == Y", T::Boolean, 30, 4},
    {"sum of Booleans", "B + B", T::Boolean, 80, 5},
    {"OR of numbers", "1 OR 2", T::Number, 80, 6},
    {"sum of dates", "D + D", T::Date, 0, 0},
    {"date minus number", "D - 1", T::Date, 80, 5},
    {"host function with a literal name", "ECHO(\"X\", 1)", T::Number, 0, 0},
    {"host function with a bare name", "ECHO(X, 1)", T::Number, 80, 7},
    {"zero-argument host function", "FAIL()", T::Number, 0, 0},
    {"power of a Boolean", "B ^ 2", T::Number, 80, 5},
    {"NOT of a number", "NOT 1", T::Boolean, 80, 5},
    {"no exponent notation", "1E5", T::Number, 40, 1},
    {"trailing operator", "1 +", T::Number, 30, 3},
    {"unclosed parenthesis", "(1 + 2", T::Number, 60, 6},
    {"lone closing parenthesis", ")", T::Number, 30, 1},
    {"DIV and MOD in any case", "7 div 2 + 7 Mod 2", T::Number, 0, 0},
    {"reversed relational pair", "1 >< 2", T::Boolean, 0, 0},
    {"constants in any case", "true OR False", T::Boolean, 0, 0},
    {"NOW is a date", "now", T::Date, 0, 0},
    {"texts compare", "S < \"b\"", T::Boolean, 0, 0},
    {"text compared with number", "S = 1", T::Boolean, 80, 5},
    {"IF needs a Boolean first", "IF(1, 2, 3)", T::Number, 80, 5},
    {"SIF gives a string", "SIF(B, S, \"x\")", T::String, 0, 0},
    {"AND is no variable", "AND", T::Boolean, 30, 1},
};

TEST(uParseCompile, PointLocale) {
    for (const CompileCase& c : kPointCases) expectCompile(c, FormatSettings::english());
}

TEST(uParseCompile, CommaLocale) {
    FormatSettings fs = FormatSettings::english();
    fs.decimalSeparator = ',';
    const CompileCase cases[] = {
        {"comma is the decimal separator", "1,5 * 2", T::Number, 0, 0},
        {"spaced commas separate arguments", "IF(TRUE , 1 , 2)", T::Number, 0, 0},
        {"commas join a name", "IF(TRUE,1,2)", T::Number, 40, 4},
        {"point is no separator", "1.5", T::Number, 10, 2},
        {"second comma starts a number", "1,2,3", T::Number, 30, 5},
    };
    for (const CompileCase& c : cases) expectCompile(c, fs);
}

std::vector<std::string> texts(const std::vector<TTokenItem>& tokens) {
    std::vector<std::string> r;
    for (const TTokenItem& t : tokens) r.push_back(t.Text);
    return r;
}

TEST(uParseCompile, TokensAreNormalisedAndPositioned) {
    TExprParse p;
    TestHost host;
    host.install(p);
    p.Parse("X >< Y => X =< Y");
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(p.Tokens()), (V{"X", "<>", "Y", ">=", "X", "<=", "Y"}));
    std::vector<int32_t> positions;
    for (const TTokenItem& t : p.Tokens()) positions.push_back(t.Position);
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 3, 6, 8, 11, 13, 16}));

    p.Parse("b and b or not b");
    EXPECT_EQ(texts(p.Tokens()), (V{"b", "AND", "b", "OR", "NOT", "b"}));
    EXPECT_EQ(p.Tokens()[1].Kind, TTokenKind::Relational);

    p.Parse("7 div 2");
    ASSERT_FALSE(p.Error());
    EXPECT_EQ(p.Tokens()[1].Text, "DIV");
    EXPECT_EQ(p.Tokens()[1].Kind, TTokenKind::Arithmetic);

    p.Parse("\"a b\"+2x");
    EXPECT_EQ(texts(p.Tokens()), (V{"\"a b\"", "+", "2x"}));
    EXPECT_EQ(p.Tokens()[0].Kind, TTokenKind::String);
}

TEST(uParseCompile, CompiledFormIsPostfix) {
    TExprParse p;
    TestHost host;
    host.install(p);
    using V = std::vector<std::string>;
    p.Parse("-2 + 3");
    EXPECT_EQ(texts(p.Compiled()), (V{"2", "-", "3", "+"}));
    EXPECT_EQ(p.Compiled()[1].Kind, TTokenKind::Unary);
    p.Parse("NOT B = B");
    EXPECT_EQ(texts(p.Compiled()), (V{"B", "NOT", "B", "="}));
    EXPECT_EQ(p.Compiled()[1].Kind, TTokenKind::Unary);
    p.Parse("IF(B, (1 + 2) * 3, x)");
    EXPECT_EQ(texts(p.Compiled()), (V{"B", "1", "2", "+", "3", "*", "x", "IF"}));
    p.Parse("2 ^ 3 ^ 2");
    EXPECT_EQ(texts(p.Compiled()), (V{"2", "3", "^", "2", "^"}));  // left to right
}

TEST(uParseCompile, ErrorTextsAndMessage) {
    TExprParse p;
    p.Parse("1 + foo");
    EXPECT_EQ(p.ErrorMessage(), "Code 40, Unknown Identifier : at 5.");
    const std::pair<int, const char*> texts[] = {
        {10, "Invalid character in expression"}, {20, "'\"' expected"}, {30, "Error in Expression"},
        {40, "Unknown Identifier"}, {50, "'(' expected"}, {60, "')' expected"},
        {70, "',' expected"}, {80, "Invalid Type"}, {1000, ""}, {1010, ""}, {1020, ""}, {0, ""},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(TExprParse::GetParserErrorText(code), text) << code;
}

TEST(uParseCompile, ParseClearsTheLastError) {
    TExprParse p;
    p.Parse("1 +");
    ASSERT_TRUE(p.Error());
    p.Parse("1 + 1");
    EXPECT_FALSE(p.Error());
    EXPECT_EQ(p.ErrorCode(), 0);
    EXPECT_EQ(p.Text(), "1 + 1");
}

TEST(uParseCompile, KeywordsAreTheBuiltInFunctions) {
    for (const char* name : {"Round", "abs", "SUBTEXT", "valueof", "WeekDayOf", "NUMTOFIXED"}) {
        EXPECT_TRUE(TExprParse::IsExprKeyword(name)) << name;
    }
    for (const char* name : {"LAG", "TRUE", "DIV", "NOW", "", "ROUNDX", "RECNO"}) {
        EXPECT_FALSE(TExprParse::IsExprKeyword(name)) << name;
    }
}

TEST(uParseCompile, HostSignatureOutOfRangeIsUnknown) {
    TExprParse p;
    p.OnGetFunctionSignature = [](TExprParse&, const std::string&, int& count, TExprSignatureTypes&,
                                  bool& known) { count = 5, known = true; };
    p.Parse("F(1, 2, 3, 4, 5)");
    EXPECT_EQ(p.ErrorCode(), 40);
}

// Nesting past the bound is a compile error, not a stack overflow.
TEST(uParseCompile, DeepNestingIsRefused) {
    TExprParse p;
    const int depth = 100000;
    p.Parse(std::string(depth, '(') + "1" + std::string(depth, ')'));
    EXPECT_EQ(p.ErrorCode(), 30);
    p.Parse(std::string(200, '(') + "1" + std::string(200, ')'));  // within the bound
    EXPECT_FALSE(p.Error());
    std::string nots;
    for (int i = 0; i < 50000; ++i) nots += "NOT ";
    p.Parse(nots + "TRUE");
    EXPECT_EQ(p.ErrorCode(), 30);
}

// A text past the length bound is refused before it is read, with its own code and text; one
// of exactly the bound compiles.
TEST(uParseCompile, TextsPastTheLengthBoundAreRefused) {
    const int32_t bound = TExprParse::kMaxExpressionLength;
    std::string sum = "1";  // 1 + 1 + ... of exactly the bound
    while (sum.size() + 4 <= size_t(bound)) sum += " + 1";
    sum += std::string(size_t(bound) - sum.size(), ' ');
    struct Case {
        const char* name;
        std::string text;
        int32_t code;
    };
    const Case cases[] = {
        {"a sum of exactly the bound", sum, 0},
        {"one character more", sum + "1", TExprParse::errTooLong},
        {"ten megabytes of 1+1+1", "1" + [] { std::string s; for (int i = 0; i < 5 << 20; ++i) s += "+1"; return s; }(), TExprParse::errTooLong},
        {"a string literal past the bound", "\"" + std::string(size_t(bound), 'a') + "\"", TExprParse::errTooLong},
    };
    for (const Case& c : cases) {
        TExprParse p;
        p.Parse(c.text);
        EXPECT_EQ(p.ErrorCode(), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(p.Evaluate(), Value(double((bound + 3) / 4))) << c.name;
        } else {
            EXPECT_EQ(p.ErrorMessage(), "Code 90, Expression longer than 262144 characters : at 262145.") << c.name;
            EXPECT_TRUE(p.Tokens().empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// Parse never raises, even when a host lookup does: the name is then unknown.
TEST(uParseCompile, RaisingLookupsAreUnknown) {
    TExprParse p;
    p.OnGetVariableType = [](TExprParse&, const std::string&, TExprType&, bool&) {
        throw std::runtime_error("store closed");
    };
    p.OnGetFunctionSignature = [](TExprParse&, const std::string&, int&, TExprSignatureTypes&, bool&) {
        throw std::runtime_error("store closed");
    };
    EXPECT_NO_THROW(p.Parse("1 + X"));
    EXPECT_EQ(p.ErrorCode(), 40);
    EXPECT_EQ(p.ErrorPos(), 5);
}

}  // namespace
}  // namespace korb


namespace korb {
namespace {

// A type error where a comparison and AND or OR share a bracket depth comes with advice on
// brackets; the message itself stays as it is, and other errors get no advice.
TEST(uParseCompile, BracketAdviceForComparisonsJoinedByAndOr) {
    TestHost host;
    TExprParse p;
    host.install(p);
    const struct {
        const char* text;
        int32_t code;  // 0: compiles
        bool advice;
    } cases[] = {
        {"X > 1 AND Y < 2", 80, true},
        {"X > 5 AND Y", 80, true},
        {"X = 1 OR Y = 2", 80, true},
        {"X > 1 AND S = \"abc\"", 80, true},
        {"(X > 1) AND Y = 2", 80, true},      // the second comparison is still bare
        {"IF(X > 1 AND Y < 2, 1, 0)", 80, true},
        {"(X > 1) AND (S = \"abc\")", 0, false},
        {"B AND (X > 1)", 0, false},
        {"(X > 1) AND Y", 80, false},         // Y is no True/False value: brackets do not help
        {"1 + \"a\"", 80, false},
        {"X > 1 AND foo", 40, false},
        {"X > 1 AND (Y", 60, false},
    };
    for (const auto& c : cases) {
        p.Parse(c.text);
        EXPECT_EQ(p.Error() ? p.ErrorCode() : 0, c.code) << c.text;
        EXPECT_EQ(!p.ErrorHint().empty(), c.advice) << c.text;
    }
    p.Parse("X > 5 AND Y");
    EXPECT_EQ(p.ErrorMessage(), "Code 80, Invalid Type : at 11.");
    EXPECT_EQ(p.ErrorHint(), "AND and OR bind tighter than comparisons: put each comparison in brackets, "
                             "as in (A > 1) AND (B < 2).");
}

}  // namespace
}  // namespace korb
