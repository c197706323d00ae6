// The block evaluator against the record evaluator: every expression of a table over records of
// every kind of value, whole blocks, a partial block and scattered records; and the cases where
// a block must be left to the record evaluator.
#include <gtest/gtest.h>

#include <numeric>

#include "core/uParse_Block.h"
#include "tests/core/uParse/BlockDiff.h"

namespace korb {
namespace {

using blockdiff::Host;

const char* const kExpressions[] = {
    // reals: arithmetic, relations (NaN unordered, blanks propagate), signs
    "X", "X + Y", "X - Y * 2", "X / Y", "X ^ Y", "-X", "+X", "-(X - X)", "X = Y", "X <> Y",
    "X < Y", "X <= Y", "X > 0.5", "X >= Y", "(X > 0.5) AND (Y < 2)", "(X < 0) OR (Y = 0)",
    "NOT (X > Y)", "NOT B", "B AND (X > 1)", "B = (Y > 0)", "B <> TRUE",
    // division errors stop only their record, also inside a branch IF does not choose
    "1 / X", "IF(X > 0, 1 / X, 0)", "IF(B, X DIV Y, Y MOD 3)", "IF(X > 0.5, X * Y + LN(Y), 0)",
    "(X / Y > 1) AND (1 / X < 3)", "(X / 0 > 1) OR TRUE",
    // functions of reals, blank arguments counted as 0 (LN: blank)
    "ABS(X)", "SQR(X)", "SQRT(X)", "LN(X)", "EXP(Y)", "SIN(X) + COS(Y)", "ATAN(X)",
    "ROUND(X)", "TRUNC(Y * 3)", "IF(B, X, Y)", "IF(ISBLANK(\"X\"), -1, X)",
    // LN of results (negative, zero, NaN, blank); IF choosing between blanks
    "LN(LN(X)) + LN(X / Y)", "IF(Y > 1, LN(X * Y), Y / X)", "IF(B, X - 1, X + 1)",
    // integers, overflow to reals, integer division of reals out of range
    "I + 1", "I * I", "I * 2 + X", "-I", "I DIV 2", "X DIV 2", "I MOD 3", "I / 2", "I = X",
    // texts and dates
    "S", "S + \"!\"", "S = \"abc\"", "S < \"b\"", "UPPERCASE(S)", "SUBTEXT(S, \"b\", \"B\")",
    "VALUEOF(S) + X", "NUMTOTEXT(X)", "NUMTOFIXED(X, 2)", "REPLACETEXT(S, 2, 1, \"Z\")",
    "SIF(B, S, \"no\")", "D", "D - D", "YEAROF(D)", "MONTHOF(D)", "WEEKDAYOF(D)",
    "D > TEXTTODATE(\"01/01/2000\")", "ENCODEDATE(X, Y, 2000)", "DAYOF(D) + RECNO",
    // host events: variables by name, LAG, ISBLANK, re-entrant evaluation of the same parser
    "N", "N + X", "RECNO * 2", "LAG(\"X\", 1)", "X - LAG(\"X\", RECNO)", "LAG(\"Q\", 1)",
    "ISBLANK(\"Y\") OR (Y > 1)", "SELF(\"SELF\", 1)", "IF(X > 1, SELF(\"SELF\", X), N)",
    // an unreadable number
    ". + X", "IF(B, 1, .)",
};

std::vector<int32_t> allRecords(int32_t n) {
    std::vector<int32_t> r(size_t(n), 0);
    std::iota(r.begin(), r.end(), 0);
    return r;
}

TEST(uParseBlock, EveryExpressionGivesTheRecordEvaluatorsResults) {
    const uint8_t seed[] = {7, 1, 99, 42, 3, 250, 17, 8};
    const blockdiff::Table table = blockdiff::makeTable(600, seed);
    Host host{table};
    const std::vector<int32_t> records = allRecords(table.Count());
    std::vector<int32_t> scattered;  // every third record, backwards: no consecutive run
    for (int32_t r = table.Count() - 1; r >= 0; r -= 3) scattered.push_back(r);
    ASSERT_LE(scattered.size(), size_t(kExprBlockSize));
    for (const char* text : kExpressions) {
        TExprParse p;
        host.install(p);
        p.Parse(text);
        ASSERT_FALSE(p.Error()) << text << ": " << p.ErrorMessage();
        for (size_t from = 0; from < records.size(); from += kExprBlockSize) {
            const size_t n = std::min(records.size() - from, size_t(kExprBlockSize));
            EXPECT_EQ(blockdiff::compare(p, host, std::span(records).subspan(from, n)), "");
        }
        EXPECT_EQ(blockdiff::compare(p, host, scattered), "");
        EXPECT_EQ(blockdiff::compare(p, host, std::span(records).first(1)), "");
    }
}

// Operators that raise (a difference of texts that are no numbers, DIV of a real no 64-bit
// integer holds) leave the block to the record evaluator, which raises at the first such record.
TEST(uParseBlock, RaisingOperatorsLeaveTheBlockToTheRecordEvaluator) {
    const uint8_t seed[] = {5};
    const blockdiff::Table table = blockdiff::makeTable(300, seed);
    Host host{table};
    const std::vector<int32_t> records = allRecords(256);
    for (const char* text : {"S - \"1\"", "IF(B, X DIV 1, 0)", "Y DIV 2"}) {
        TExprParse p;
        host.install(p);
        p.Parse(text);
        ASSERT_FALSE(p.Error()) << text;
        TExprBlockEvaluator block(p);
        host.installBlock(block);
        EXPECT_FALSE(block.Evaluate(records)) << text;
        EXPECT_EQ(blockdiff::compare(p, host, records), "") << text;
    }
}

TEST(uParseBlock, DeclinesInsideAnEvaluationAndWithoutAProgram) {
    const uint8_t seed[] = {1};
    const blockdiff::Table table = blockdiff::makeTable(10, seed);
    Host host{table};
    const std::vector<int32_t> records = allRecords(10);

    TExprParse inner;
    host.install(inner);
    inner.Parse("X + 1");
    TExprBlockEvaluator block(inner);
    host.installBlock(block);
    bool declinedInside = false;
    TExprParse outer;
    outer.OnGetFunctionSignature = [](TExprParse&, const std::string&, int& count,
                                      TExprSignatureTypes& types, bool& known) {
        count = 0, types = {TExprType::Number}, known = true;
    };
    outer.OnGetFunctionValue = [&](TExprParse&, const std::string&, Value& v,
                                   std::span<const TExprArgument>) {
        declinedInside = !block.Evaluate(records);
        v = Value(1.0);
    };
    outer.Parse("BLOCK()");
    EXPECT_EQ(outer.Evaluate(), Value(1.0));
    EXPECT_TRUE(declinedInside);
    EXPECT_TRUE(block.Evaluate(records));  // outside any evaluation again

    inner.Parse("X +");  // a compile error: no program
    EXPECT_FALSE(block.Evaluate(records));
    EXPECT_EQ(inner.ErrorCode(), TExprParse::errExpression);  // the compile error stays
}

// A host event that compiles the parser again in the middle of a block: the records after it
// would run the new program, so the block is left to the record evaluator.
TEST(uParseBlock, CompiledAgainDuringTheBlock) {
    const uint8_t seed[] = {3};
    const blockdiff::Table table = blockdiff::makeTable(8, seed);
    Host host{table};
    TExprParse p;
    host.install(p);
    p.OnGetVariableValue = [&](TExprParse& self, const std::string&, Value& v) {
        if (self.Text() != "2 + N") self.Parse("2 + N");
        v = Value(1.0);
    };
    p.Parse("N");
    TExprBlockEvaluator block(p);
    host.installBlock(block);
    const std::vector<int32_t> records = allRecords(8);
    EXPECT_FALSE(block.Evaluate(records));
    EXPECT_EQ(p.Evaluate(), Value(3.0));
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// Texts of a whole block at once could take the bound of one text 256 times over: a block whose
// texts pass the bound is left to the record evaluator, which holds one record's texts at a time.
// Blocks of short texts stay blocks.
TEST(uParseBlock, LongTextsLeaveTheBlockToTheRecordEvaluator) {
    const uint8_t seed[] = {9};
    const blockdiff::Table table = blockdiff::makeTable(300, seed);
    Host host{table};
    const std::vector<int32_t> records = allRecords(256);
    std::string longText = "\"a\"";  // 5^8 = 390,625 characters at every record: 100 MB a block
    for (int i = 0; i < 8; ++i) longText = "SUBTEXT(" + longText + ", \"a\", \"aaaaa\")";
    struct Case {
        std::string text;
        bool block;  // the block evaluator takes it
    };
    const Case cases[] = {
        {"SUBTEXT(S, \"b\", \"bb\") = S", true},
        {"SUBTEXT(" + longText + ", \"a\", \"\") = \"\"", false},
    };
    for (const Case& c : cases) {
        TExprParse p;
        host.install(p);
        p.Parse(c.text);
        ASSERT_FALSE(p.Error()) << c.text << ": " << p.ErrorMessage();
        TExprBlockEvaluator block(p);
        host.installBlock(block);
        EXPECT_EQ(block.Evaluate(records), c.block) << c.text.substr(0, 60);
        EXPECT_EQ(block.TextsPastBound(), !c.block) << c.text.substr(0, 60);
        EXPECT_EQ(blockdiff::compare(p, host, records), "") << c.text.substr(0, 60);
    }
}

}  // namespace
}  // namespace korb
