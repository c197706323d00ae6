// Order, bookkeeping and delivery of the T-squared decomposition on small hand-made baselines.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <stdexcept>

#include "multivariate/uMvSPC.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"

namespace korb {
namespace {

// Three variables, n = 50, unit variances; V1 and V3 correlated 0.8, V2 independent.
TMvBaseline threeVariables() {
    TMvBaseline b;
    b.VariableNames = b.MatchingNames = {"V1", "V2", "V3"};
    b.ObservationCount = 50;
    b.Means = TZelMatrix(1, 3);
    b.Covariance = TZelMatrix(3, 3);
    const double cov[3][3] = {{1, 0, 0.8}, {0, 1, 0}, {0.8, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b.Covariance->SetValue(i, j, cov[i][j]);
    return b;
}

TZelMatrix row(std::initializer_list<double> values) {
    TZelMatrix m(1, static_cast<int32_t>(values.size()));
    int32_t j = 0;
    for (double v : values) m.SetValue(0, j++, v);
    return m;
}

// "V1" or "V1|V2,V3": the term's variable and its conditioning.
std::string label(const TMvResult& r) {
    std::string s = r.Variables.at(0);
    for (size_t i = 0; i < r.ConditionedOn.size(); ++i) s += (i ? "," : "|") + r.ConditionedOn[i];
    return s;
}

std::vector<std::string> labels(const THotellingTSquare& e) {
    std::vector<std::string> out;
    for (size_t i = 0; i < e.Results.Size(); ++i) out.push_back(label(e.Results.Result(i)));
    return out;
}

struct DecomposeTest : ::testing::Test {
    void SetUp() override { engine.SetBaseline(&baseline); }
    TMvBaseline baseline = threeVariables();
    THotellingTSquare engine;
    TStringList names{"V1", "V2", "V3"};
};

TEST_F(DecomposeTest, CompleteDecompositionRunsLevelByLevelInPositionOrder) {
    engine.Decompose(row({0.5, 1, -0.5}), names, 0, false, false);
    EXPECT_EQ(labels(engine), (std::vector<std::string>{
                                  "V1", "V2", "V3",                                  // level 0
                                  "V1|V2", "V1|V3", "V2|V1", "V2|V3", "V3|V1", "V3|V2",  // level 1
                                  "V1|V2,V3", "V2|V1,V3", "V3|V1,V2"}));             // level 2
    EXPECT_EQ(engine.Results[0].Limit, engine.UnconditionalUCL());
    EXPECT_EQ(engine.Results[3].Limit, engine.ConditionalUCL(1));
    EXPECT_EQ(engine.Results[11].Limit, engine.ConditionalUCL(2));
}

TEST_F(DecomposeTest, CompleteDecompositionHasPTimesTwoToPMinusOneTerms) {
    for (int p = 1; p <= 6; ++p) {
        TMvBaseline b;
        b.ObservationCount = 40;
        b.Means = TZelMatrix(1, p);
        b.Covariance = TZelMatrix(p, p);
        TStringList vars;
        TZelMatrix x(1, p);
        for (int i = 0; i < p; ++i) {
            vars.push_back("X" + std::to_string(i));
            b.Covariance->SetValue(i, i, 1.0 + i);
            x.SetValue(0, i, 0.1 * i);
        }
        b.VariableNames = b.MatchingNames = vars;
        THotellingTSquare e;
        e.SetBaseline(&b);
        e.Decompose(x, vars, 0, false, false);
        EXPECT_EQ(e.GetResultCount(), p << (p - 1)) << "p = " << p;
    }
}

TEST_F(DecomposeTest, PartialStopsWhenTheRestIsInControl) {
    // V2 signals alone; V1 and V3 sit at their means, far below their 2-variable limit.
    engine.Decompose(row({0.1, 5, 0.1}), names, 0, true, false);
    EXPECT_EQ(labels(engine), (std::vector<std::string>{"V1", "V2", "V3"}));
}

TEST_F(DecomposeTest, PartialLeavesTheSignallingVariableOutOfLaterLevels) {
    // V2 signals at level 0; V1 and V3 break their correlation, so T-squared of {V1, V3} is
    // above its limit and level 1 runs over V1 and V3 only. Both signal, nothing is left.
    engine.Decompose(row({2, 5, -2}), names, 0, true, false);
    EXPECT_EQ(labels(engine), (std::vector<std::string>{"V1", "V2", "V3", "V1|V3", "V3|V1"}));
    EXPECT_GT(engine.Results[3].Value, engine.Results[3].Limit);
}

TEST(PartialDecomposition, StopsAfterAConditionalLevelOnceTheRestIsInControl) {
    // Five unit-variance variables, V1 and V3 correlated 0.8. V1 and V3 break their correlation
    // without signalling alone; the other three sit at their means.
    TMvBaseline b;
    b.VariableNames = b.MatchingNames = {"V1", "V2", "V3", "V4", "V5"};
    b.ObservationCount = 50;
    b.Means = TZelMatrix(1, 5);
    b.Covariance = TZelMatrix(5, 5);
    for (int i = 0; i < 5; ++i) b.Covariance->SetValue(i, i, 1);
    b.Covariance->SetValue(0, 2, 0.8);
    b.Covariance->SetValue(2, 0, 0.8);
    THotellingTSquare e;
    e.SetBaseline(&b);
    e.Decompose(row({1.5, 0, -1.5, 0, 0}), b.VariableNames, 0, true, false);
    // Level 1 signals with V1|V3 and V3|V1; V2, V4 and V5 are then in control, so level 2
    // (which would score V2, V4 and V5 on the other two) is not computed.
    ASSERT_EQ(e.GetResultCount(), 5 + 5 * 4);
    EXPECT_EQ(label(e.Results.Result(6)), "V1|V3");
    EXPECT_GT(e.Results[6].Value, e.Results[6].Limit);
    EXPECT_EQ(label(e.Results.Result(e.Results.Size() - 1)), "V5|V4");
}

TEST_F(DecomposeTest, SignificantOnlyKeepsTermsAboveTheirLimit) {
    engine.Decompose(row({2, 5, -2}), names, 0, false, true);
    ASSERT_GT(engine.GetResultCount(), 0);
    for (size_t i = 0; i < engine.Results.Size(); ++i)
        EXPECT_GT(engine.Results[i].Value, engine.Results[i].Limit) << label(engine.Results.Result(i));
    EXPECT_EQ(engine.GetResult(0)->Variables[0], "V2");
}

TEST_F(DecomposeTest, HandlerReceivesEveryTermInsteadOfTheList) {
    std::vector<std::string> seen;
    engine.OnComponent = [&](THotellingTSquare& sender, double value, double limit,
                             const TStringList& vars, const TStringList& cond, bool& cont,
                             bool& significant) {
        EXPECT_EQ(&sender, &engine);
        EXPECT_TRUE(cont);
        EXPECT_EQ(significant, value > limit);
        seen.push_back(label(TMvResult{vars, cond, value, limit}));
    };
    engine.Decompose(row({0.5, 1, -0.5}), names, 0, false, false);
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(engine.GetResultCount(), 0);
}

TEST_F(DecomposeTest, ClearingContinueEndsTheUnconditionalLevel) {
    int calls = 0;
    engine.OnComponent = [&](THotellingTSquare&, double, double, const TStringList&,
                             const TStringList&, bool& cont, bool&) {
        if (++calls == 1) cont = false;
    };
    engine.Decompose(row({2, 5, -2}), names, 0, /*partial=*/true, false);
    EXPECT_EQ(calls, 1) << "partial mode ends with the first term";
    calls = 0;
    engine.Decompose(row({2, 5, -2}), names, 0, /*partial=*/false, false);
    EXPECT_EQ(calls, 1 + 6 + 3) << "complete mode still runs the conditional levels";
}

TEST_F(DecomposeTest, ClearingSignificantKeepsTheVariableInPlay) {
    int calls = 0;
    engine.OnComponent = [&](THotellingTSquare&, double, double, const TStringList&,
                             const TStringList&, bool&, bool& significant) {
        ++calls;
        significant = false;
    };
    engine.Decompose(row({2, 5, -2}), names, 0, true, false);
    EXPECT_EQ(calls, 12);
}

TEST_F(DecomposeTest, SingleVariableHasOnlyTheUnconditionalTerm) {
    engine.Decompose(row({3}), {"V2"}, 0, false, false);
    ASSERT_EQ(engine.GetResultCount(), 1);
    EXPECT_DOUBLE_EQ(engine.GetResult(0)->Value, 9.0);
    EXPECT_FALSE(engine.GetResult(1));
    EXPECT_FALSE(engine.GetResult(-1));
}

TEST(SortResults, LargestValueFirstWithNaNLast) {
    THotellingTSquare e;
    e.Results.Names = {"X"};
    for (double v : {5.0, std::nan(""), 9.0, 7.0}) e.Results.Add(0, {}, v, 0);
    e.SortResults();
    EXPECT_EQ(e.Results[0].Value, 9.0);
    EXPECT_EQ(e.Results[1].Value, 7.0);
    EXPECT_EQ(e.Results[2].Value, 5.0);
    EXPECT_TRUE(std::isnan(e.Results[3].Value));
}

TEST_F(DecomposeTest, UnmappedNamesGiveZeroOrBlank) {
    const TZelMatrix x = row({1, 2});
    const TStringList mixed{"V1", "Other"};
    EXPECT_EQ(engine.TSquare(x, 0, TSkipSet{}, mixed), 0.0);
    const int32_t target[1] = {0}, cond[1] = {1};
    EXPECT_EQ(engine.ConditionalTerm(x, 0, target, cond, mixed), kMvBlankResult);
    EXPECT_EQ(engine.UnsquaredTerm(x, 0, target, cond, mixed), kMvBlankResult);
}

TEST(HotellingLimits, PhaseIIUCLIsZeroWithoutBaseline) {
    THotellingTSquare e;
    EXPECT_EQ(e.PhaseIIUCL(3), 0.0);
    // Scoring without a baseline is refused rather than read through a null pointer.
    EXPECT_THROW(e.TSquare(row({1}), 0, TSkipSet{}, {"V1"}), Exception);
}

// A limit whose F distribution would have a degree of freedom of 0 or below cannot be computed
// and is blank; a decomposition still delivers every term. Limits one observation above these
// bounds are checked against R (case p3_n4 of the oracle).
TEST(HotellingLimits, TooFewObservationsGiveBlankLimits) {
    enum class Limit { PhaseII, Conditional, Unconditional };
    struct Case {
        const char* name;
        int32_t n;
        Limit limit;
        int32_t count;  // c or k
    };
    for (const Case& c : {Case{"as many observations as variables", 3, Limit::PhaseII, 3},
                          Case{"fewer observations than variables", 2, Limit::PhaseII, 3},
                          Case{"no observations", 0, Limit::PhaseII, 1},
                          Case{"n = k + 1", 3, Limit::Conditional, 2},
                          Case{"n < k + 1", 2, Limit::Conditional, 2},
                          Case{"a single observation", 1, Limit::Unconditional, 0},
                          Case{"no observations, unconditional", 0, Limit::Unconditional, 0}}) {
        TMvBaseline b = threeVariables();
        b.ObservationCount = c.n;
        THotellingTSquare e;
        e.SetBaseline(&b);
        const double value = c.limit == Limit::PhaseII       ? e.PhaseIIUCL(c.count)
                             : c.limit == Limit::Conditional ? e.ConditionalUCL(c.count)
                                                             : e.UnconditionalUCL();
        EXPECT_EQ(value, kMvBlankResult) << c.name;
    }

    TMvBaseline three = threeVariables();
    three.ObservationCount = 3;
    THotellingTSquare e;
    e.SetBaseline(&three);
    e.Decompose(row({0.5, 1, -0.5}), {"V1", "V2", "V3"}, 0, false, false);
    ASSERT_EQ(e.GetResultCount(), 12);
    EXPECT_GT(e.Results[3].Limit, 0) << "one conditioning variable leaves one degree of freedom";
    EXPECT_EQ(e.Results[11].Limit, kMvBlankResult) << "two leave none";
}

TEST(HotellingFailures, ASingularCovarianceRaisesAndLeavesTheEngineUsable) {
    TMvBaseline singular = threeVariables();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) singular.Covariance->SetValue(i, j, 1.0);
    THotellingTSquare e;
    e.SetBaseline(&singular);
    const TStringList names{"V1", "V2", "V3"};
    const TZelMatrix x = row({1, 2, 3});
    EXPECT_THROW(e.TSquare(x, 0, TSkipSet{}, names), Exception);
    EXPECT_THROW(e.Decompose(x, names, 0, false, false), Exception);

    TMvBaseline good = threeVariables();
    e.SetBaseline(&good);
    e.Decompose(x, names, 0, false, false);
    EXPECT_EQ(e.GetResultCount(), 12);
}

TEST(HotellingFailures, AHandlerThatThrowsLeavesTheEngineUsable) {
    TMvBaseline b = threeVariables();
    THotellingTSquare e;
    e.SetBaseline(&b);
    const TStringList names{"V1", "V2", "V3"};
    e.OnComponent = [](THotellingTSquare&, double, double, const TStringList&,
                       const TStringList&, bool&, bool&) { throw Exception("stop"); };
    EXPECT_THROW(e.Decompose(row({1, 2, 3}), names, 0, false, false), Exception);
    e.OnComponent = nullptr;
    e.Decompose(row({1, 2, 3}), names, 0, false, false);
    EXPECT_EQ(e.GetResultCount(), 12);
}

TEST(TSkipSet, KeepsInsertionOrderWithoutDuplicates) {
    TSkipSet a, b;
    a.Add(3);
    a.Add(1);
    a.Add(3);
    b.Add(1);
    b.Add(0);
    a.AddSet(b);
    EXPECT_EQ(a.Items, (std::vector<int32_t>{3, 1, 0}));
    EXPECT_TRUE(a.Contains(0));
    EXPECT_FALSE(a.Contains(2));
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// p variables, unit variances, neighbours correlated 0.3; one observation off the means.
struct Wide {
    TMvBaseline b;
    TStringList vars;
    TZelMatrix x;
    explicit Wide(int p) : x(1, p) {
        b.ObservationCount = 60;
        b.Means = TZelMatrix(1, p);
        b.Covariance = TZelMatrix(p, p);
        for (int i = 0; i < p; ++i) {
            vars.push_back("X" + std::to_string(i));
            b.Covariance->SetValue(i, i, 1.0);
            if (i > 0) {
                b.Covariance->SetValue(i, i - 1, 0.3);
                b.Covariance->SetValue(i - 1, i, 0.3);
            }
            x.SetValue(0, i, i % 3 == 0 ? 3.0 : -0.5 * i);
        }
        b.VariableNames = b.MatchingNames = vars;
    }
};

// The result list holds each term as the event receives it (names, value, limit), in the order
// found, for every kind of decomposition; it sorts like SortResults; and it stays compact.
TEST(TermList, HoldsTheTermsTheEventReceivesInTheirOrder) {
    const Wide w(7);
    for (const auto& kinds : {std::pair{false, false}, {true, false}, {false, true}}) {
        const bool partial = kinds.first, significantOnly = kinds.second;
        THotellingTSquare evented, listed;
        evented.SetBaseline(&w.b);
        listed.SetBaseline(&w.b);
        std::vector<TMvResult> received;
        evented.OnComponent = [&](THotellingTSquare&, double value, double limit, const TStringList& variables,
                                  const TStringList& conditionedOn, bool&, bool&) {
            if (!significantOnly || value > limit) received.push_back(TMvResult{variables, conditionedOn, value, limit});
        };
        evented.Decompose(w.x, w.vars, 0, partial, significantOnly);
        listed.Decompose(w.x, w.vars, 0, partial, significantOnly);
        EXPECT_EQ(evented.GetResultCount(), 0);
        ASSERT_EQ(listed.Results.Size(), received.size()) << partial << significantOnly;
        ASSERT_GT(received.size(), 0u);
        for (size_t i = 0; i < received.size(); ++i) {
            const TMvResult r = listed.Results.Result(i);
            EXPECT_EQ(label(r), label(received[i])) << i;
            EXPECT_EQ(r.Value, received[i].Value);
            EXPECT_EQ(r.Limit, received[i].Limit);
        }
    }
    // A complete decomposition of 7 variables: 448 terms held in well under 64 bytes each (the
    // heap the engine keeps after the decomposition); the next one holds no more, and Release
    // gives all of it back.
    THotellingTSquare e;
    e.SetBaseline(&w.b);
    const auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;  // large blocks are mapped on their own
    };
    const size_t before = heapInUse();
    e.Decompose(w.x, w.vars, 0, false, false);
    const size_t held = heapInUse() - before;
    TMvTermList& terms = e.Results;
    EXPECT_EQ(terms.Size(), 448u);
    EXPECT_EQ(terms.Names, w.vars);
    // Under a sanitizer's allocator the C library counts no heap: the sizes are not seen there.
    const bool heapCounted = before > 0;
    if (heapCounted) {
        EXPECT_GT(held, 448u * sizeof(TMvTermList::Term));
        EXPECT_LT(held, 64 * terms.Size());
    }
    e.Decompose(w.x, w.vars, 0, false, false);
    EXPECT_EQ(terms.Size(), 448u);
    if (heapCounted) EXPECT_EQ(heapInUse() - before, held);
    terms.Release();
    if (heapCounted) EXPECT_LE(heapInUse(), before);
}

TEST(TermList, SortsWithNaNLastAndTiesInOrder) {
    TMvTermList terms;
    terms.Names = {"A", "B", "C"};
    const int32_t c1[1] = {0}, c2[2] = {0, 1};
    terms.Add(0, {}, 5.0, 1);
    terms.Add(1, c1, std::nan(""), 1);
    terms.Add(2, c2, 9.0, 1);
    terms.Add(1, {}, 5.0, 2);
    terms.Sort();
    EXPECT_EQ(label(terms.Result(0)), "C|A,B");
    EXPECT_EQ(terms.Result(1).Limit, 1.0);  // the first 5 added
    EXPECT_EQ(terms.Result(2).Limit, 2.0);
    EXPECT_TRUE(std::isnan(terms.Result(3).Value));
    EXPECT_EQ(label(terms.Result(3)), "B|A");
    const int32_t tooFar[1] = {70000};
    EXPECT_THROW(terms.Add(0, tooFar, 1, 1), EInvalidIndex);
    EXPECT_THROW((void)terms.Result(4), std::out_of_range);
}

// OnTermsDone sees every 64th term with the most a decomposition of p variables has; a stop
// requested there leaves by WorkStopped at once, with the terms so far delivered, and the next
// decomposition with a fresh token starts afresh.
TEST(DecomposeStop, LeavesAtTheStopPointAfterTheRequest) {
    const Wide w(8);  // 1,024 terms
    THotellingTSquare e;
    e.SetBaseline(&w.b);
    std::vector<int64_t> done;
    std::stop_source stop;
    e.Stop = stop.get_token();
    e.OnTermsDone = [&](int64_t d, int64_t most) {
        EXPECT_EQ(most, 1024);
        done.push_back(d);
        if (done.size() == 2) stop.request_stop();
    };
    EXPECT_THROW(e.Decompose(w.x, w.vars, 0, false, false), WorkStopped);
    EXPECT_EQ(done, (std::vector<int64_t>{64, 128}));
    EXPECT_EQ(e.GetResultCount(), 128);
    done.clear();
    e.Stop = {};
    e.Decompose(w.x, w.vars, 0, false, false);
    EXPECT_EQ(e.GetResultCount(), 1024);
    EXPECT_EQ(done.size(), 16u);
}

}  // namespace
}  // namespace korb
