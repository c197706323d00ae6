// The worked limits R computed (scripts/oracles/t2_signal_oracle.R, frozen in
// tests/data/multivariate/t2phase1/worked.txt), and the probability a batch variance limit stands
// for, in which the chi-square inverse's accuracy (3e-7) is stated.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/zelstats.h"

namespace korb::test {

// R's value of one line of worked.txt ("phase1limit", "lcl_equal", ...).
inline double WorkedLimit(const std::string& name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/t2phase1/worked.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        double value = 0;
        if (ls >> tag >> value && tag == name) return value;
    }
    throw std::runtime_error("no worked limit " + name);
}

// The chi-square probability an LCL of p = 2 variables in k batches of m' + 1 rows implies:
// LCL = exp(-chi2 / (m'k - (p + 1 - m')/2)) with chi2 at that probability, m'p degrees of freedom.
inline double lclProbability(double lcl, double m, int k) {
    return static_cast<double>(ChiSquareProb(-std::log(lcl) * (m * k - (3 - m) / 2), m * 2));
}

}  // namespace korb::test
