// Phase 2 scoring, the baseline edits and one term over all records against the frozen R tables
// of scripts/oracles/t2_phase2_oracle.R; the fast paths against the engine's per-record calls
// bit for bit; hostile baselines; the term labels, reports, point texts and the wizard's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "multivariate/uMvSPC/MemoryRecordSource.h"
#include "multivariate/uT2Phse2_Model.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/Errors.h"
#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

using test::Cell;
using test::MemoryRecordSource;

// The directory that holds oracle.txt and the two baseline files, baseline.kpf and batch.kpf;
// every file name below is relative to it.
const std::string kDir = std::string(KORB_TEST_DATA) + "/multivariate/t2phase2/";

// The oracle's tagged lines, and its new records as a data set (Lot, A, B, C, D).
struct Oracle {
    // Every non-row line of the oracle, keyed by its first word and holding the words that follow;
    // a multimap keeps repeated tags in file order, which is the order the score tables are
    // checked in.
    std::multimap<std::string, std::vector<std::string>> tagged;
    // The new records, one vector of cells per record: the lot first, then A to D.
    std::vector<std::vector<Cell>> rows;

    // A line "rows N" makes the next N non-empty lines data rows rather than tagged lines; blank
    // lines are skipped and do not count towards N.
    Oracle() {
        std::ifstream in(kDir + "oracle.txt");
        std::string line;
        int rowsLeft = 0;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::vector<std::string> w;
            for (std::string x; ls >> x;) w.push_back(x);
            if (w.empty()) continue;
            // While rows remain, a line is a record and is never added to the tagged lines.
            if (rowsLeft > 0) {
                --rowsLeft;
                // The first word is the lot; "-" stands for a blank lot and "NA" for a blank
                // number in the later columns.
                std::vector<Cell> r{w[0] == "-" ? Cell{} : Cell{w[0]}};
                for (size_t j = 1; j < w.size(); ++j)
                    r.push_back(w[j] == "NA" ? Cell{} : Cell{std::strtod(w[j].c_str(), nullptr)});
                rows.push_back(r);
                continue;
            }
            // The "rows" line itself still falls through and is stored as a tagged line.
            if (w[0] == "rows") rowsLeft = std::stoi(w[1]);
            tagged.emplace(w[0], std::vector<std::string>(w.begin() + 1, w.end()));
        }
    }
    // Each line under the tag becomes one vector of doubles, in file order. strtod turns a word
    // that is no number into 0, and a missing tag gives an empty result.
    std::vector<std::vector<double>> numbers(const std::string& tag) const {
        std::vector<std::vector<double>> out;
        auto [b, e] = tagged.equal_range(tag);
        for (auto it = b; it != e; ++it) {
            std::vector<double> v;
            for (const std::string& s : it->second) v.push_back(std::strtod(s.c_str(), nullptr));
            out.push_back(v);
        }
        return out;
    }
    // The first number of the first line under the tag; at() throws std::out_of_range if the tag
    // is absent or its line is empty.
    double one(const std::string& tag) const { return numbers(tag).at(0).at(0); }
    // Builds a fresh source on each call, so a test that moves its cursor does not disturb another
    // test's source.
    MemoryRecordSource source() const { return MemoryRecordSource({"Lot", "A", "B", "C", "D"}, rows); }
};

// A function-local static, so the file is parsed once, on first use, and shared by every test.
const Oracle& oracle() {
    static const Oracle o;
    return o;
}

// Loads a baseline saved by the R oracle's script from the test directory; the caller owns the
// returned copy.
TMvBaseline load(const std::string& file) {
    TMvBaseline b;
    b.LoadFromFile(kDir + file);
    return b;
}

// The tolerance is relative above a magnitude of 1 and absolute below it. For example, expected
// 250 with rel 1e-9 allows 2.5e-7, while expected 0.01 allows 1e-9.
void near(double actual, double expected, const std::string& what, double rel = 1e-9) {
    EXPECT_NEAR(actual, expected, rel * std::max(1.0, std::fabs(expected))) << what;
}
// The F inverse stops within 3e-7 of the probability: limits agree with R's quantiles to a few
// parts in a million (as in the engine's own oracle test).
constexpr double kLimitTolerance = 3e-5;

// Each oracle line REC X T2 UCL against the points, in order.
void expectScores(const TT2Scores& s, const std::string& tag) {
    // Each tagged line is REC X T2 and, optionally, UCL; points and lines must pair up one to one,
    // in order.
    const auto expected = oracle().numbers(tag);
    // ASSERT returns from this helper only, so a count mismatch skips the per-point checks but not
    // the rest of the calling test.
    ASSERT_EQ(s.Points.size(), expected.size()) << tag;
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string at = tag + " point " + std::to_string(i);
        EXPECT_EQ(s.Points[i].RecordNumber, int(expected[i][0])) << at;
        // The x position is compared exactly, since it is a record number or a date copied from
        // the data.
        EXPECT_EQ(s.Points[i].X, expected[i][1]) << at;
        near(s.Points[i].Value, expected[i][2], at);
        if (expected[i].size() > 3) near(s.Points[i].Limit, expected[i][3], at, kLimitTolerance);
    }
}

// Member initialisers run before SetUp, so each test gets a freshly loaded baseline, a default
// engine pointed at it, and its own copy of the oracle's records.
struct Phase2Test : ::testing::Test {
    void SetUp() override {
        engine.SetBaseline(&baseline);
        // The engine takes the baseline's alpha, so its limits are the ones R computed at that
        // level.
        engine.Alpha = baseline.Alpha;
    }
    TMvBaseline baseline = load("baseline.kpf");
    THotellingTSquare engine;
    MemoryRecordSource ds = oracle().source();
};

// Records far outside the baseline's range: a T-squared beyond the doubles is said in words in
// the report, never as a number; one just inside keeps its number.
TEST_F(Phase2Test, ScoresBeyondTheDoublesAreSaidInWords) {
    // Only column A is scaled. T-squared grows with the square of the deviation, so 1e200 and
    // 2^700 push it past the largest double (about 1.8e308), while 1e150 stays near 1e300 and
    // remains finite.
    const FormatSettings fs = FormatSettings::english();
    struct Case { const char* name; double factor; bool finite; };
    // 0x1p700 is the hexadecimal floating literal for 2 to the power 700.
    const Case cases[] = {{"1e200", 1e200, false}, {"2^700", 0x1p700, false}, {"1e150", 1e150, true}};
    for (const Case& k : cases) {
        std::vector<std::vector<Cell>> rows = oracle().rows;
        // Only cells that are present are scaled; a blank A stays blank.
        for (auto& r : rows)
            if (r[1]) *r[1] = std::get<double>(*r[1]) * k.factor;
        MemoryRecordSource big({"Lot", "A", "B", "C", "D"}, rows);
        const TT2Scores s = ScoreRecords(engine, big, "");
        ASSERT_FALSE(s.Points.empty()) << k.name;
        for (const TT2Point& pt : s.Points) {
            // The test also skips NaN here, because the comparison with 0 is false for it.
            if (!(pt.Value > 0)) continue;  // a record without A
            EXPECT_EQ(std::isfinite(pt.Value), k.finite) << k.name << " record " << pt.RecordNumber;
        }
        std::string text;
        // The component report of A conditioned on B, squared, joined into one text so it can be
        // searched.
        for (const std::string& line : ComponentReport("A", {"B"}, true, s.MaxLimit, s.Points, fs)) text += line + "\n";
        std::string lower = text;
        // Lower-casing lets one search catch every spelling, such as "Inf", "INF" or "NaN".
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("inf"), std::string::npos) << k.name << "\n" << text;
        EXPECT_EQ(lower.find("nan"), std::string::npos) << k.name;
        // The phrase appears exactly in the cases whose values overflow, and nowhere when they are
        // finite.
        EXPECT_EQ(text.find("beyond the range of numbers **") != std::string::npos, !k.finite) << k.name;
    }
}

TEST_F(Phase2Test, ScoresMatchRWithBlankCellsAndRecordsWithout) {
    // The cursor is moved before scoring so the test can see that ScoreRecords puts it back where
    // it was.
    ds.cursor = 4;
    const TT2Scores s = ScoreRecords(engine, ds, "");
    expectScores(s, "score");  // record 3 over 3 variables, 10 over 2, 6 without any
    near(s.MaxLimit, oracle().one("maxlimit"), "MaxLimit", kLimitTolerance);
    // 13 of the 14 records are plotted; the one record without any variable is counted but not
    // shown.
    EXPECT_EQ(ScoreStatusText(s), "13 Row(s)");
    EXPECT_EQ(s.RecordCount, 14);
    EXPECT_EQ(ds.cursor, 4);
    // After scoring, the source's disabled count is back to zero.
    EXPECT_EQ(ds.disabled, 0);

    // The comma operator pushes a value and its limit in one statement, keeping the two vectors
    // aligned.
    std::vector<double> values, limits;
    for (const TT2Point& p : s.Points) values.push_back(p.Value), limits.push_back(p.Limit);
    std::vector<int32_t> signals;
    // SignalIndexes returns indexes into the points; mapping them to record numbers makes them
    // comparable with R's "signals" line.
    for (int32_t i : SignalIndexes(values, limits)) signals.push_back(s.Points[size_t(i)].RecordNumber);
    std::vector<int32_t> expected;
    const auto signalLine = oracle().numbers("signals");
    for (double r : signalLine.at(0)) expected.push_back(int32_t(r));
    EXPECT_EQ(signals, expected);
    // Strictly above: a value equal to its limit is no signal.
    EXPECT_EQ(SignalIndexes({1, 2, 3.5}, {1, 1.5, 4}), std::vector<int32_t>{1});
}

// Both edits are checked by rescoring all records against R's tables, not only by inspecting the
// edited baseline.
TEST_F(Phase2Test, MeanEffectAndSubModelRescoreAsR) {
    // The complete records, as the matrix builder keeps them.
    std::vector<std::vector<double>> complete;
    // Keeps only records with all four of A to D present; starting at column 1 skips the lot.
    for (const auto& r : oracle().rows) {
        std::vector<double> v;
        for (size_t j = 1; j < r.size(); ++j)
            if (r[j]) v.push_back(std::get<double>(*r[j]));
        if (v.size() == 4) complete.push_back(v);
    }
    // The complete records as a matrix, one row per record and one column per variable.
    TZelMatrix data(int32_t(complete.size()), 4);
    for (size_t i = 0; i < complete.size(); ++i)
        for (int j = 0; j < 4; ++j) data.SetValue(int32_t(i), j, complete[i][size_t(j)]);

    // Works on a copy, so the fixture's baseline stays intact for the sub-model further down.
    TMvBaseline edited = baseline;
    // A matrix with no records is refused.
    EXPECT_FALSE(RemoveMeanEffect(edited, TZelMatrix(0, 4)));
    ASSERT_TRUE(RemoveMeanEffect(edited, data));
    const auto means = oracle().numbers("means").at(0);
    for (int j = 0; j < 4; ++j) near(edited.GetMean(j), means[size_t(j)], "mean " + std::to_string(j));
    // The engine now reads the edited means; the scores must match R's "score_me" table.
    engine.SetBaseline(&edited);
    expectScores(ScoreRecords(engine, ds, ""), "score_me");

    // The sub-model starts again from the unedited baseline, not from the mean-edited copy.
    TMvBaseline sub = baseline;
    RemoveBaselineVariable(sub, 1);  // B
    // Removing B shifts the later variables down: A=0, C=1, D=2, so index 2 is D.
    RemoveBaselineVariable(sub, 2);  // D, third after B left
    EXPECT_EQ(sub.VariableNames, (TStringList{"A", "C"}));
    EXPECT_EQ(sub.MatchingNames, (TStringList{"A", "C"}));
    // The covariance drops to 2 by 2, and the A-C entry survives unchanged.
    EXPECT_EQ(sub.Covariance->Rows(), 2);
    EXPECT_EQ(sub.Covariance->GetValue(0, 1), baseline.Covariance->GetValue(0, 2));
    // SSCP keeps one row more than the variables, with that row ahead of them: sub row 2 (C) and
    // column 1 (A) are original row 3 and column 1.
    EXPECT_EQ(sub.SSCP->Rows(), 3);
    EXPECT_EQ(sub.SSCP->GetValue(2, 1), baseline.SSCP->GetValue(3, 1));
    // Maxima is a single row; its column 1 (C) was column 2 before B left.
    EXPECT_EQ(sub.Maxima->GetValue(0, 1), baseline.Maxima->GetValue(0, 2));
    // An index past the two remaining variables leaves the baseline unchanged.
    RemoveBaselineVariable(sub, 5);  // out of range: nothing
    EXPECT_EQ(sub.GetVariableCount(), 2);
    engine.SetBaseline(&sub);
    expectScores(ScoreRecords(engine, ds, ""), "score_sub");
}

// A conditioned on C and then B, squared and unsquared; each variant is checked against its own R
// table.
TEST_F(Phase2Test, OneComponentSquaredAndUnsquaredAsR) {
    const TT2Scores sq = ComponentForAllRecords(engine, ds, "A", "", true, {"C", "B"});
    expectScores(sq, "comp");
    // With two conditioning variables, the first point's limit is R's conditional limit for two.
    near(sq.Points.at(0).Limit, oracle().one("complimit"), "ConditionalUCL(2)", kLimitTolerance);
    const TT2Scores unsq = ComponentForAllRecords(engine, ds, "A", "", false, {"C", "B"});
    expectScores(unsq, "unsq");
    EXPECT_EQ(ds.disabled, 0);
}

// A batch baseline centres each record on its lot's mean, so scoring first needs lot means from
// the data.
TEST_F(Phase2Test, BatchBaselineCentresOnLotMeansAndCountsLotsWithout) {
    TMvBaseline batch = load("batch.kpf");
    ASSERT_EQ(batch.BatchField, "Lot");
    engine.SetBaseline(&batch);
    // A batch field that is no field of the data is refused.
    EXPECT_FALSE(ComputeBatchMeans(batch, ds, "NoSuchField"));
    // Before any lot means are computed, no record has one: all 13 records are counted as without
    // a batch mean and none is plotted.
    EXPECT_EQ(ScoreStatusText(ScoreRecords(engine, ds, "Lot")), "0 Row(s), 13 without batch mean");
    ASSERT_TRUE(ComputeBatchMeans(batch, ds, "Lot"));
    EXPECT_EQ(batch.BatchField, "Lot");
    const TT2Scores s = ScoreRecords(engine, ds, "Lot");
    expectScores(s, "score_batch");
    EXPECT_EQ(s.WithoutBatchMean, int(oracle().one("nobatchmean")));
    // After computing, only one record still lacks its lot's mean, as R counted.
    EXPECT_EQ(ScoreStatusText(s), "12 Row(s), 1 without batch mean");
}

// A table of many records with random blank cells, scored both ways.
MemoryRecordSource randomTable(int rows, double blankRate, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> z;
    std::uniform_real_distribution<double> u;
    std::vector<std::vector<Cell>> data;
    // Lots cycle through four spellings; "l2" differs from "L2" only in case.
    const char* lots[] = {"L1", "L2", "L3", "l2"};
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell> row{Cell{std::string(lots[r % 4])}};
        // A shared draw per record, weighted 0.6 in every column, correlates A to D; column j
        // centres on 10*(j+1), and each cell is blank with probability blankRate.
        const double common = z(rng);
        for (int j = 0; j < 4; ++j)
            row.push_back(u(rng) < blankRate ? Cell{} : Cell{10.0 * (j + 1) + 0.6 * common + z(rng)});
        data.push_back(row);
    }
    return MemoryRecordSource({"Lot", "A", "B", "C", "D"}, data);
}

// For both the plain and the batch baseline, whole-table scoring must equal the engine's
// record-by-record calls exactly, not merely closely.
TEST_F(Phase2Test, FastPathsEqualTheEnginePerRecordBitForBit) {
    TMvBaseline batch = load("batch.kpf");
    for (TMvBaseline* b : {&baseline, &batch}) {
        // The same seed gives the same 9000 records for both baselines.
        MemoryRecordSource big = randomTable(9000, 0.2, 17);
        engine.SetBaseline(b);
        // Lot means come from this table only for the batch baseline; the plain one has no batch
        // field.
        if (!b->BatchField.empty()) {
            ASSERT_TRUE(ComputeBatchMeans(*b, big, "Lot"));
        }
        const std::string lot = b->BatchField.empty() ? "" : "Lot";
        const TT2Scores s = ScoreRecords(engine, big, lot);
        const TT2Scores comp = ComponentForAllRecords(engine, big, "B", lot, true, {"D", "A"});
        const TT2Scores res = ComponentForAllRecords(engine, big, "C", lot, false, {"A"});
        size_t i = 0, j = 0, k = 0;
        for (big.First(); !big.Eof(); big.Next()) {
            int32_t c = 0;
            // c receives the number of variables the record was scored on; only records with c > 0
            // appear among the points.
            const double t2 = engine.TSquareRecord(big, c, lot);
            if (c > 0) {
                ASSERT_LT(i, s.Points.size());
                ASSERT_EQ(s.Points[i].RecordNumber, big.cursor + 1);
                ASSERT_EQ(s.Points[i].Value, t2) << "record " << big.cursor + 1;
                // The limit must be the engine's limit for that same variable count.
                ASSERT_EQ(s.Points[i].Limit, engine.PhaseIIUCL(c));
                ++i;
            }
            const double v = engine.ConditionalTermRecord(big, "B", lot, true, {"D", "A"});
            // A value at or below -1.7e307 means the record has no such term and gets no point;
            // otherwise it must equal the next point, in order.
            if (v > -1.7e307) {
                ASSERT_EQ(comp.Points.at(j++).Value, v) << "record " << big.cursor + 1;
            }
            const double r = engine.ConditionalTermRecord(big, "C", lot, false, {"A"});
            if (r > -1.7e307) {
                ASSERT_EQ(res.Points.at(k++).Value, r) << "record " << big.cursor + 1;
            }
        }
        // The points must be fully used up, so the fast path adds no extra points either.
        EXPECT_EQ(i, s.Points.size());
        EXPECT_EQ(j, comp.Points.size());
        EXPECT_EQ(k, res.Points.size());
    }
}

// Record 2 has only A and is still scored, so all three records become points.
TEST_F(Phase2Test, DatesAndColoursComeFromTheirFields) {
    MemoryRecordSource d({"Day", "Colour", "A", "B", "C", "D"},
                         {{Cell{45000.5}, Cell{std::string("red")}, Cell{10.0}, Cell{20.0}, Cell{30.0}, Cell{40.0}},
                          {Cell{45001.5}, Cell{std::string("blue")}, Cell{11.0}, Cell{}, Cell{}, Cell{}},
                          {Cell{45002.5}, Cell{std::string("RED")}, Cell{9.0}, Cell{21.0}, Cell{}, Cell{}}});
    TT2ScoreOptions o;
    o.DateField = "Day";
    o.GroupField = "Colour";
    int32_t progress = -1;
    // The progress callback is told how many records have been visited; its last call must report
    // all three.
    o.Progress = [&](int32_t visited) { progress = visited; };
    const TT2Scores s = ScoreRecords(engine, d, "", o);
    ASSERT_EQ(s.Points.size(), 3u);
    EXPECT_EQ(s.Points[1].X, 45001.5);
    // Group names are kept in the order first met; "RED" joins "red" instead of starting a third
    // group.
    EXPECT_EQ(s.GroupValues, (TStringList{"red", "blue"}));
    EXPECT_EQ(s.Points[2].Group, 0);
    EXPECT_EQ(s.Points[1].Group, 1);
    EXPECT_EQ(progress, 3);
    o.DateField = "Nope";
    // A date field that does not exist throws, and the source is still re-enabled afterwards.
    EXPECT_THROW(ScoreRecords(engine, d, "", o), EDatabaseError);
    EXPECT_EQ(d.disabled, 0);
}

// Hostile baselines: no crash; either a clear error or an empty, explained chart.
TEST(Phase2Hostile, BaselinesThatCannotScore) {
    MemoryRecordSource ds = oracle().source();
    struct Case {
        const char* name;
        std::function<void(TMvBaseline&)> damage;
        // An empty status means the case must throw an Exception with a message instead of
        // scoring.
        std::string status;  // '' = an Exception with a message
    };
    const std::vector<Case> cases = {
        {"n <= c: no limit, singular covariance",
         [](TMvBaseline& b) {
             // Three records for four variables, with every column linear in r: the covariance is
             // singular, and n does not exceed the variable count, so there is no limit.
             TZelMatrix rows(3, 4);
             for (int r = 0; r < 3; ++r)
                 for (int j = 0; j < 4; ++j) rows.SetValue(r, j, r * (j + 1) + j);
             b.Compute(rows, {"A", "B", "C", "D"});
         },
         ""},
        {"one variable",
         [](TMvBaseline& b) {
             // Removing index 1 three times drops B, C and D, leaving only A.
             for (int i = 0; i < 3; ++i) RemoveBaselineVariable(b, 1);
         },
         "13 Row(s)"},
        {"unmapped names",
         [](TMvBaseline& b) {
             // None of these names is a field of the data, so no record can be scored.
             b.MatchingNames = {"P", "Q", "R", "S"};
         },
         "0 Row(s)"},
        {"batch field without groups", [](TMvBaseline& b) { b.BatchField = "Lot"; }, "0 Row(s), 13 without batch mean"},
        {"blank limits", [](TMvBaseline& b) { b.ObservationCount = 2; }, "13 Row(s)"},
    };
    // Each case damages a freshly loaded baseline, so the cases do not affect one another.
    for (const Case& c : cases) {
        TMvBaseline b = load("baseline.kpf");
        c.damage(b);
        THotellingTSquare engine;
        engine.SetBaseline(&b);
        try {
            const TT2Scores s = ScoreRecords(engine, ds, "Lot");
            EXPECT_EQ(ScoreStatusText(s), c.status) << c.name;
            // With too few observations for a limit, MaxLimit carries the blank result instead of
            // a number.
            if (std::string(c.name) == "blank limits") {
                EXPECT_EQ(s.MaxLimit, kMvBlankResult) << c.name;
            }
            // The component calls only have to return or throw cleanly; their results are not
            // checked.
            ComponentForAllRecords(engine, ds, "A", "Lot", true, {"B"});
            ComponentForAllRecords(engine, ds, "A", "Lot", false, {});
        } catch (const Exception& e) {
            // Reaching this handler is correct only for a case that expects an exception.
            EXPECT_EQ(c.status, "") << c.name << ": " << e.what();
            EXPECT_STRNE(e.what(), "") << c.name;
        }
        // The source must be re-enabled whether the case scored or threw.
        EXPECT_EQ(ds.disabled, 0) << c.name;
    }
    // A name that is no field of the data set is the data set's own error.
    TMvBaseline b = load("baseline.kpf");
    THotellingTSquare engine;
    engine.SetBaseline(&b);
    EXPECT_THROW(ComponentForAllRecords(engine, ds, "Nope", "", true, {}), EDatabaseError);
    // An engine given no baseline refuses to score at all.
    THotellingTSquare none;
    EXPECT_THROW(ScoreRecords(none, ds, ""), Exception);
}

TEST(Phase2Names, MatchingBatchReadyAndPositionNumbers) {
    TMvBaseline b;
    b.VariableNames = {"X1", "X2", "X3"};
    b.MatchingNames = {"", "old", "x3"};
    const TStringList fields{"x1", "Other", "X3"};
    // Before mapping, the blank mapping of X1 and the stale "old" match no field.
    EXPECT_FALSE(BaselineMatchesData(&b, fields));
    // A variable whose name equals a field, ignoring case, takes that field's spelling; X2 has no
    // such field, so it keeps "old".
    MapEqualNames(b, fields);
    EXPECT_EQ(b.MatchingNames, (TStringList{"x1", "old", "X3"}));  // X2 keeps its mapping
    EXPECT_FALSE(BaselineMatchesData(&b, fields));
    // "OTHER" matches the field "Other" regardless of case, so now every variable maps.
    b.MatchingNames[1] = "OTHER";
    EXPECT_TRUE(BaselineMatchesData(&b, fields));
    EXPECT_FALSE(BaselineMatchesData(nullptr, fields));

    // Without a batch field, only "(none)" is ready; with one, the chosen field must be that
    // field.
    EXPECT_FALSE(BatchReady(nullptr, "Lot"));
    EXPECT_TRUE(BatchReady(&b, "(none)"));
    b.BatchField = "Lot";
    EXPECT_FALSE(BatchReady(&b, "(none)"));
    EXPECT_FALSE(BatchReady(&b, ""));
    EXPECT_TRUE(BatchReady(&b, "Lot"));

    // Bars over differently named fields: labels by position, names back through the info.
    b.MatchingNames = {"a", "b", "c"};
    // Positions are found in MatchingNames regardless of case: b is 2, A is 1 and c is 3, giving
    // "T(2.1,3)".
    const TMvResult term{{"b"}, {"A", "c"}, 9.5, 4.2};
    EXPECT_EQ(TermLabel(b, term), "T(2.1,3)");
    EXPECT_EQ(TermLabel(b, TMvResult{{"c"}, {}, 1, 2}), "T(3)");
    // The info holds zero-based positions: the target 1 and the conditioning positions 0 and 2.
    const TComponentInfo info = ComponentInfoOf(b, term);
    EXPECT_EQ(info.Variable, 1);
    EXPECT_EQ(info.ConditionedOn, (std::vector<int32_t>{0, 2}));
    // Going back from positions yields MatchingNames' own spellings.
    const auto names = ComponentNames(b.MatchingNames, info);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->first, "b");
    EXPECT_EQ(names->second, (TStringList{"a", "c"}));
    // Position 7 lies beyond the three names, so no names are returned.
    EXPECT_FALSE(ComponentNames(b.MatchingNames, TComponentInfo{7, {}}));
    b.MatchingNames = {"a", "b", "A"};
    // "a" and "A" both match; the later position, 3, wins. It is one-based, and an unknown name
    // gives -1.
    EXPECT_EQ(VariableNumber(b, "a"), 3);  // the last one
    EXPECT_EQ(VariableNumber(b, "z"), -1);

    // Shown terms: with significant only, the limit must not exceed the value; a value that is
    // no number is never significant.
    TMvTermList all;
    all.Names = {"a", "b", "c", "d"};
    all.Add(0, {}, 5, 5);
    all.Add(1, {}, 4, 5);
    all.Add(2, {}, 6, 5);
    all.Add(3, {}, std::nan(""), 5);
    EXPECT_EQ(all.Shown(false), (std::vector<uint32_t>{0, 1, 2, 3}));
    // Significant keeps a value equal to its limit (5 against 5), drops 4 against 5, and drops
    // NaN.
    EXPECT_EQ(all.Shown(true), (std::vector<uint32_t>{0, 2}));
}

TEST(Phase2Texts, FooterWrapsAndParetoCountsSignificantTerms) {
    // Width is measured here as a character count.
    auto width = [](const std::string& s) { return int(s.size()); };
    // "3=Gamma, 4=Delta" takes 16 characters, over the 15 allowed, so it splits; "1=Alpha, 2=Beta"
    // takes exactly 15 and fits. Lines run from the last names to the first.
    EXPECT_EQ(DecompositionFooter({"Alpha", "Beta", "Gamma", "Delta"}, width, 15),
              (std::vector<std::string>{"4=Delta", "3=Gamma", "1=Alpha, 2=Beta"}));
    EXPECT_EQ(DecompositionFooter({"Alpha", "Beta", "Gamma", "Delta"}, width, 16),
              (std::vector<std::string>{"3=Gamma, 4=Delta", "1=Alpha, 2=Beta"}));
    EXPECT_EQ(DecompositionFooter({"A", "B"}, width, 100), std::vector<std::string>{"1=A, 2=B"});
    // An entry wider than the limit still gets a line of its own.
    EXPECT_EQ(DecompositionFooter({"Very long name"}, width, 3), std::vector<std::string>{"1=Very long name"});

    TParetoCounts counts;
    THotellingTSquare engine;
    bool go = true, sig = true;
    // Each event at or above its limit counts its target and each conditioning variable once: A
    // from events 1 and 3, D from events 3 and 4, C once, and B not at all.
    TDecomposeEvent event = counts.Event();
    event(engine, 5, 5, {"A"}, {}, go, sig);  // equal to its limit counts
    event(engine, 4, 5, {"B"}, {}, go, sig);  // below: ignored
    event(engine, 9, 5, {"C"}, {"A", "D"}, go, sig);
    event(engine, 9, 5, {"D"}, {}, go, sig);
    // The order is by count, largest first; ties keep the order first met, so A comes before D.
    EXPECT_EQ(counts.Ordered(), (std::vector<std::pair<std::string, int32_t>>{{"A", 2}, {"D", 2}, {"C", 1}}));
    // One observation is named by its number; more than one gives the plural title.
    EXPECT_EQ(ParetoTitle(1, 12), "Pareto Analysis of Observation 12");
    EXPECT_EQ(ParetoTitle(2, 12), "Pareto Analysis of Observations");
}

// Names compare as everywhere else in the program, without regard to case (Windows-1252 letters
// too); the bar keeps the spelling met first.
TEST(Phase2Texts, ParetoCountsNamesWithoutRegardToCase) {
    // Temp is counted three times (Temp, TEMP, and Temp as a conditioning variable). temp2 is
    // counted twice and keeps the spelling met first, ahead of the other pair of two, which was
    // met later.
    TParetoCounts counts;
    counts.Count(6, 5, {"Temp"}, {});
    counts.Count(7, 5, {"TEMP"}, {"temp2"});
    counts.Count(8, 5, {"\xC9tat"}, {"Temp"});  // "Etat" with an acute E
    counts.Count(8, 5, {"\xE9TAT"}, {});
    counts.Count(9, 5, {"Temp2"}, {});
    EXPECT_EQ(counts.Ordered(),
              (std::vector<std::pair<std::string, int32_t>>{{"Temp", 3}, {"temp2", 2}, {"\xC9tat", 2}}));
}

TEST(Phase2Texts, ReportsMarkExceedingTermsAndEscapeNames) {
    const FormatSettings fs = FormatSettings::english();
    TMvTermList terms;
    terms.Names = {"A<1>", "B", "C"};
    // Conditioning positions 0 and 2, that is, A<1> and C.
    const int32_t aAndC[2] = {0, 2};
    terms.Add(0, {}, 7.25, 4.5);
    terms.Add(1, aAndC, 1.5, 4.75);
    const std::vector<uint32_t> both{0, 1}, first{0};
    const std::string head = "<tr>" + HtmlTH("Components", haCenter, "width=\"50%\" ") +
                             HtmlTH("Value", haCenter, "width=\"25%\" ") +
                             HtmlTH("Critical Value", haCenter, "width=\"25%\" ") + "</tr>";
    // Term 0 exceeds its limit (7.25 > 4.5) and is marked; term 1 (1.5 < 4.75) is not. Names are
    // escaped, and a report is always its rows plus seven frame lines.
    EXPECT_EQ(
        DecompositionReport(3, terms, both, false, fs),
        (std::vector<std::string>{
            HtmlHeader(), HtmlH1("Decomposition of Observation"), HtmlH3("Observation 3"), HtmlTableStart(true, true),
            head,
            "<tr><td >T(A&lt;1&gt;)</td><td align=\"center\" >7.2500 **</td><td align=\"center\" >4.5000</td></tr>",
            "<tr><td >T(B.A&lt;1&gt;,C)</td><td align=\"center\" >1.5000</td><td align=\"center\" >4.7500</td></tr>",
            "</table>", HtmlFooter()}));
    // Significant only: no marks.
    EXPECT_EQ(DecompositionReport(3, terms, first, true, fs)[5],
              "<tr><td >T(A&lt;1&gt;)</td><td align=\"center\" >7.2500</td><td align=\"center\" >4.5000</td></tr>");
    // The rows in the order given, each term as often as it is given.
    const std::vector<std::string> reversed = DecompositionReport(3, terms, std::vector<uint32_t>{1, 0, 1}, false, fs);
    // Three rows plus seven frame lines; term 1 is listed twice, in the order given.
    ASSERT_EQ(reversed.size(), 10u);
    EXPECT_EQ(reversed[5].substr(0, 17), "<tr><td >T(B.A&lt");
    EXPECT_EQ(reversed[6].substr(0, 17), "<tr><td >T(A&lt;1");
    EXPECT_EQ(reversed[7], reversed[5]);

    // A long report tells its progress before every 512th row and heeds a stop right after it.
    TMvTermList many;
    many.Names = {"X"};
    // 1100 terms with values from 1100 down to 1 against a limit of 2.
    for (int i = 0; i < 1100; ++i) many.Add(0, {}, 1100 - i, 2);
    const std::vector<uint32_t> all = many.Shown(false);
    // A stop at 0 or 512 is requested inside the progress call and throws right after it; 2048 is
    // never told, so the report completes after progress reports at 0, 512 and 1024.
    for (const size_t stopAt : {size_t(0), size_t(512), size_t(2048)}) {
        SCOPED_TRACE(stopAt);
        std::vector<size_t> told;
        std::stop_source stop;
        const auto report = [&] {
            return DecompositionReport(
                1, many, all, false, fs,
                [&](size_t done) {
                    told.push_back(done);
                    if (done == stopAt) stop.request_stop();
                },
                stop.get_token());
        };
        if (stopAt == 2048) {
            EXPECT_EQ(report().size(), 1100u + 7u);
            EXPECT_EQ(told, (std::vector<size_t>{0, 512, 1024}));
        } else {
            EXPECT_THROW(report(), WorkStopped);
            EXPECT_EQ(told.back(), stopAt);
        }
    }

    std::vector<TT2Point> points(2);
    points[0].RecordNumber = 4, points[0].Value = 13.25;
    points[1].RecordNumber = 9, points[1].Value = 2;
    // The conditioning names are joined with commas and escaped. 13.25 is above the 4.5 limit and
    // is marked; 2 is not.
    const auto report = ComponentReport("A", {"C", "B&"}, true, 4.5, points, fs);
    EXPECT_EQ(report[3], HtmlH3("Conditional Variables: C,B&amp;"));
    EXPECT_EQ(report[4], "<b>Critical Value=4.5000</b><BR>");
    EXPECT_EQ(report[7], "<tr><td align=\"center\" >4</td><td align=\"center\" >13.2500 **</td></tr>");
    EXPECT_EQ(report[8], "<tr><td align=\"center\" >9</td><td align=\"center\" >2.0000</td></tr>");
    // The unsquared report has no critical-value line, so the table starts one line earlier and no
    // row is marked.
    const auto unsquared = ComponentReport("A", {"C"}, false, 4.5, points, fs);
    EXPECT_EQ(unsquared[4], HtmlTableStart(true, true));
    EXPECT_EQ(unsquared[6], "<tr><td align=\"center\" >4</td><td align=\"center\" >13.2500</td></tr>");

    // Pareto rows escape variable names too.
    EXPECT_EQ(ParetoReport({{"<b>", 3}}, fs)[4], "<tr><td >&lt;b&gt;</td><td align=\"center\" >3</td></tr>");
}

TEST(Phase2Texts, PointTexts) {
    const FormatSettings fs = FormatSettings::english();
    TMvBaseline b;
    b.VariableNames = b.MatchingNames = {"A", "B"};
    b.Means = TZelMatrix(1, 2);
    b.Minima = TZelMatrix(1, 2);
    b.Maxima = TZelMatrix(1, 2);
    b.Covariance = TZelMatrix(2, 2);
    b.Means->SetValue(0, 1, 10);
    b.Minima->SetValue(0, 1, 2.5);
    b.Maxima->SetValue(0, 1, 17);
    b.Covariance->SetValue(1, 1, 4);
    // z is (13 - 10) / sqrt(4) = 1.5. "b" finds B regardless of case; an unknown name gives an
    // empty text.
    EXPECT_EQ(UnconditionalComponentText("b", b, 13, fs),
              "<b>b</b><br>Value: 13 (z=1.5)<br>Mean: 10<br>Min: 2.5<br>Max: 17");
    EXPECT_EQ(UnconditionalComponentText("Z", b, 13, fs), "");
    EXPECT_EQ(LargestComponentText(TMvResult{{"B"}, {}, 9, 3}, b, 13, fs),
              "Largest Component: T(<b>B</b>)<br><br><b>B</b><br>Value: 13 (z=1.5)<br>Mean: 10<br>Min: 2.5<br>Max: 17");
    // For a conditional largest component, only the labelled term is given, without the value,
    // mean or range lines.
    EXPECT_EQ(LargestComponentText(TMvResult{{"B"}, {"A", "C"}, 9, 3}, b, 13, fs),
              "Largest Component: T(<b>B</b>.<b>A</b>,<b>C</b>)");
    // The arguments run value, record, group, batch, extra line and tail; the group and batch
    // names are escaped, and an absent one leaves no line.
    EXPECT_EQ(PointText("12.5", "7", std::string("a<b"), std::nullopt, "", "<br>W"),
              "Value=12.5<br>Observation 7<br>Group: a&lt;b<br>W");
    EXPECT_EQ(PointText("1", "7", std::nullopt, std::string("L&1"), "C", ""),
              "Value=1<br>Observation 7<br>Batch: L&amp;1<br>C");
    const std::vector<TComponentInfo> bars{{1, {0}}, {0, {}}};
    // Bar 0 is variable 1 ("B<") conditioned on variable 0; bar indexes 2 and -1 lie outside the
    // two bars and give an empty text.
    EXPECT_EQ(DecompositionBarText({"A", "B<"}, bars, 0, "3.2"), "Component: T(B&lt;.A)<br>Value=3.2");
    EXPECT_EQ(DecompositionBarText({"A", "B"}, bars, 2, "3.2"), "");
    EXPECT_EQ(DecompositionBarText({"A", "B"}, bars, -1, "3.2"), "");
    EXPECT_EQ(ParetoBarText("A", "2"), "Variable: A<br>Count=2");
}

TEST(Phase2Wizard, NavigationRefusalsAndPreview) {
    const FormatSettings fs = FormatSettings::english();
    using P = TWizardPage;
    TWizardChoices c;
    c.AlphaText = "0.05";
    struct Step {
        TWizardOutput output;
        P from;
        P next;
        P back;
    };
    // Each step gives the output type, the page it starts from, and where Next and Back must lead
    // from there.
    const Step steps[] = {
        {TWizardOutput::AllDecompositions, P::Default, P::OnePoint, P::Default},
        {TWizardOutput::OneComponent, P::Default, P::AllPoints, P::Default},
        {TWizardOutput::Pareto, P::Default, P::Options, P::Default},
        {TWizardOutput::AllDecompositions, P::OnePoint, P::Options, P::Default},
        {TWizardOutput::OneComponent, P::AllPoints, P::Options, P::Default},
        {TWizardOutput::AllDecompositions, P::Options, P::Preview, P::OnePoint},
        {TWizardOutput::OneComponent, P::Options, P::Preview, P::AllPoints},
        {TWizardOutput::Pareto, P::Options, P::Preview, P::Default},
        {TWizardOutput::Pareto, P::Preview, P::Preview, P::Options},
    };
    c.Variable = "A";
    for (const Step& s : steps) {
        c.Output = s.output;
        const TWizardMove m = WizardNext(s.from, c, fs);
        EXPECT_EQ(m.Page, s.next) << int(s.from) << " output " << int(s.output);
        EXPECT_FALSE(m.Refused);
        EXPECT_EQ(WizardBack(s.from, c), s.back) << int(s.from);
    }
    c.Output = TWizardOutput::OneComponent;
    // One Component with no variable chosen is refused at AllPoints, and focus goes to the
    // variable box.
    c.Variable.clear();
    const TWizardMove noVariable = WizardNext(P::AllPoints, c, fs);
    EXPECT_TRUE(noVariable.Refused);
    EXPECT_EQ(noVariable.Page, P::AllPoints);
    EXPECT_EQ(noVariable.Focus, TWizardMove::ChartVar);
    // Alpha must parse completely and lie strictly between 0 and 1; each of these texts is refused
    // with focus on the alpha box.
    for (const char* bad : {"0.05x", "abc", "", "0", "1", "-0.1", "1.5"}) {
        c.AlphaText = bad;
        const TWizardMove m = WizardNext(P::Options, c, fs);
        EXPECT_TRUE(m.Refused) << bad;
        EXPECT_EQ(m.Focus, TWizardMove::AlphaLevel) << bad;
    }
    EXPECT_EQ(WizardAlpha("0.01", fs), 0.01);

    // Fresh choices default to all decompositions and to a chart, which is what the preview shows.
    c = TWizardChoices{};
    c.AlphaText = "0.05";
    c.Complete = true;
    EXPECT_EQ(WizardPreviewLines(c), (std::vector<std::string>{"Output Decomposition for a Signal", "",
                                                               "Options:", "    - Complete Decomposition", "",
                                                               "Output type: Chart", "Alpha level: 0.05"}));
    c.Output = TWizardOutput::OneComponent;
    c.Variable = "A";
    c.Unsquared = true;  // no conditioning variable: still the squared term
    c.Chart = false;
    EXPECT_EQ(WizardPreviewLines(c)[3], "    - T\xB2 of A");
    c.Conditioning = {"B", "C"};
    // With conditioning variables, the unsquared term is named and each variable is listed,
    // indented; Chart false turns the output type into Report.
    EXPECT_EQ(WizardPreviewLines(c),
              (std::vector<std::string>{"Output a Component of All Observations", "",
                                        "Options:", "    - Unsquared term of A", "    - conditional on:", "        B",
                                        "        C", "", "Output type: Report", "Alpha level: 0.05"}));
    // Pareto has a heading of its own.
    c.Output = TWizardOutput::Pareto;
    EXPECT_EQ(WizardPreviewLines(c).front(), "Pareto Analysis of Selected Observations");
}

}  // namespace
}  // namespace korb
