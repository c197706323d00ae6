// The scores asked to stop: with the stop requested before they start (under either source: the
// correlation source first centres and scales the columns, the covariance source goes straight to
// the scoring threads), and while they run over 250,000 rows of 48 variables; each way they leave
// by WorkStopped, from whichever thread met the request, instead of giving scores.
#include "multivariate/uPrComp_Model.h"

#include <gtest/gtest.h>

#include <random>

#include "StopWhileRunning.h"

namespace korb {
namespace {

TZelMatrix makeData(int32_t rows, int32_t p) {
    std::mt19937_64 rng(9);
    std::normal_distribution<double> z;
    TZelMatrix x(rows, p);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t j = 0; j < p; ++j) x.SetValue(r, j, 5 + j + z(rng));
    return x;
}

// Loadings of p components (row 0 the eigenvalues): any p x p matrix does for the work done.
TZelMatrix loadings(int32_t p) {
    TZelMatrix e(p + 1, p);
    for (int32_t k = 0; k < p; ++k) {
        e.SetValue(0, k, p - k);
        for (int32_t j = 0; j < p; ++j) e.SetValue(j + 1, k, j == k ? 0.8 : 0.1);
    }
    return e;
}

TEST(ComponentScoresStop, LeavesWhenStoppedBeforeItStarts) {
    const TZelMatrix x = makeData(20000, 6);
    for (const int32_t source : {esCorrelation, esCovariance}) {
        EXPECT_THROW(ComponentScores(x, loadings(6), source, test::StoppedToken()), WorkStopped) << source;
        EXPECT_EQ(ComponentScores(x, loadings(6), source).Rows(), 20000) << source;
    }
}

TEST(ComponentScoresStop, LeavesWhenStoppedWhileItRuns) {
    const TZelMatrix x = makeData(250000, 48);
    const TZelMatrix e = loadings(48);
    for (const int32_t source : {esCorrelation, esCovariance}) {
        const test::StopWhileRunningOutcome o =
            test::StopWhileRunning([&](std::stop_token stop) { ComponentScores(x, e, source, stop); });
        EXPECT_TRUE(o.stopped) << source;
        EXPECT_FALSE(o.finished) << source;
        EXPECT_GE(o.checks, 2) << source << ": the run asks to stop while it works";
        std::printf("source %d: %lld stop points, stopped at %lld\n", source, (long long)o.checks, (long long)o.askedAt);
    }
}

}  // namespace
}  // namespace korb
