// Reader for the frozen oracle tables in tests/data/numerics (written by
// scripts/oracles/numerics_oracle.py): one record per line, blank-separated fields, '#' comments.
#pragma once

#include "CNumber.h"
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korb::test {

struct OracleRecord {
    int line = 0;
    std::vector<std::string> fields;

    const std::string& tag() const { return fields.at(0); }
    // Field i as a number; "blank" is the program's missing value.
    double number(size_t i) const {
        const std::string& f = fields.at(i);
        if (f == "blank") return 1.7e308;
        // strtod, not stod: far-tail probabilities may be subnormal, which stod rejects.
        char* end = nullptr;
        const double v = korb::test::CStrtod(f.c_str(), &end);
        if (end == f.c_str() || *end != '\0') throw std::runtime_error("not a number: " + f);
        return v;
    }
    std::vector<double> numbers(size_t from) const {
        std::vector<double> v;
        for (size_t i = from; i < fields.size(); ++i) v.push_back(number(i));
        return v;
    }
};

inline std::vector<OracleRecord> readOracle(const std::string& name) {
    const std::string path = std::string(KORB_TEST_DATA) + "/numerics/" + name;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<OracleRecord> records;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty() || text[0] == '#') continue;
        std::istringstream split(text);
        OracleRecord r{line, {}};
        for (std::string f; split >> f;) r.fields.push_back(f);
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace korb::test
