// The computing half of the normality test, without Qt: the Shapiro-Wilk W with its probability
// (AS 181, Royston 1982, with the approximate normal scores of AS 177 and the normal quantile of
// AS 111), the Kolmogorov-Smirnov distance of the standardized values from the normal
// distribution with the Lilliefors probability, the normal probability plot positions, and the
// report's table lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// C[0] + C[1]·X + ... + C[N-1]·X^(N-1) by Horner's rule; C[0] alone when N = 1.
double PolyEval(const double* c, int n, double x);

// The AS 177 correction for the tail area of the I-th largest normal score in a sample of N.
double NormalScoresCorrection(int i, int n);

// AS 111: the standard normal quantile of P. Fault becomes 1 (result 0) when P is 0 or 1 or
// outside (0, 1); it is left as it is otherwise.
double NormalQuantile(double p, int& fault);

// AS 177: the N2 = N div 2 largest expected normal order statistics of a sample of N into S[0..N2-1].
void ApproxNormalScores(double* s, int n, int n2);

// AS 181: the N2 = N div 2 Shapiro-Wilk weights into A (resized), and Eps = A1² / (1 - 1/N),
// the smallest W possible. N from 3.
void ShapiroWilkCoefficients(std::vector<double>& a, int n, int n2, double& eps);

// AS 181: the probability of a W this small or smaller in a sample of N (3 to 2000).
double ShapiroWilkProb(int n, double eps, double w);

// Largest sample the Shapiro-Wilk W is computed for.
constexpr int kShapiroWilkMaxN = 2000;

// One point of the normal probability plot: X the normal score of the plotting position
// (i - 0.375) / (n + 0.25), Y the standardized value, Index the value's position in the input.
struct TNormalPlotPoint {
    double X = 0, Y = 0;
    int32_t Index = 0;
};

// The results of one entry, the columns of the results matrix. With Count < 4 only Count is
// set. W is -1 when it is not computed (over 2000 values, or all values equal); HasKS is false
// for constant data, whose standardized values do not exist.
struct TNormalityResult {
    int32_t Count = 0;
    double Mean = 0, StdDev = 0;
    double W = -1, ProbW = 0;
    double D = 0, ProbD = 0;
    bool HasKS = false;
};

// The standard normal distribution function through erfc in long double: the probability
// between -15 and z to about 1e-18, without the integral's 2,049 points per value.
double NormalCdf(double z);

// The Kolmogorov-Smirnov distance of sorted standardized values z from the standard normal:
// over each run of equal values with c values up to its end and c_prev before it, the larger
// of c/n - Φ(z) and Φ(z) - c_prev/n.
double LillieforsDistance(std::span<const double> sortedZ);

// The whole computation for the values of one entry (any order); Points receives the plot
// points in ascending order of value (none when Count < 4 or the values are all equal).
TNormalityResult NormalityTest(std::span<const double> values,
                               std::vector<TNormalPlotPoint>* points = nullptr);

struct TNormalityEntry {
    std::string Name;  // as in the data; escaped by the report
    TNormalityResult Result;
};

// The report between the report header and footer: the "Test Details" heading, the table with
// its two header rows and one row per entry, "</table>" and, when an entry had more than 2000
// values, the footnote paragraph.
std::vector<std::string> NormalityReportLines(std::span<const TNormalityEntry> entries,
                                              const FormatSettings& fs);

}  // namespace korb
