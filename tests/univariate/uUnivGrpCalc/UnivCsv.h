// Reader for the frozen tables in tests/data/univariate (scripts/oracles/univariate_oracle.R and
// univariate_runs_model.py): comma-separated, a header line, an empty field for a blank value.
#pragma once

#include "CNumber.h"
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korb::test {

class UnivCsv {
public:
    explicit UnivCsv(const std::string& name) {
        const std::string path = std::string(KORB_TEST_DATA) + "/univariate/" + name;
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot open " + path);
        std::string line;
        std::getline(in, line);
        header_ = split(line);
        // In a one-column table an empty line is a blank value.
        while (std::getline(in, line))
            if (!line.empty() || header_.size() == 1) rows_.push_back(line.empty() ? Row{""} : split(line));
    }

    size_t rows() const { return rows_.size(); }
    const std::string& text(size_t row, const std::string& col) const { return rows_.at(row).at(index(col)); }
    // A number; an empty field is the program's blank (1.7e308).
    double number(size_t row, const std::string& col) const {
        const std::string& f = text(row, col);
        if (f.empty()) return 1.7e308;
        char* end = nullptr;
        const double v = korb::test::CStrtod(f.c_str(), &end);
        if (*end != '\0') throw std::runtime_error("not a number: " + f);
        return v;
    }
    bool blank(size_t row, const std::string& col) const { return text(row, col).empty(); }
    std::vector<double> column(const std::string& col) const {
        std::vector<double> v;
        for (size_t r = 0; r < rows(); ++r) v.push_back(number(r, col));
        return v;
    }
    // name,value files: the value of one name.
    double value(const std::string& name) const {
        for (size_t r = 0; r < rows(); ++r)
            if (text(r, "name") == name) return number(r, "value");
        throw std::runtime_error("no value " + name);
    }

private:
    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> out;
        std::string field;
        std::istringstream in(line);
        while (std::getline(in, field, ',')) out.push_back(field);
        if (!line.empty() && line.back() == ',') out.emplace_back();
        return out;
    }
    size_t index(const std::string& col) const {
        for (size_t i = 0; i < header_.size(); ++i)
            if (header_[i] == col) return i;
        throw std::runtime_error("no column " + col);
    }
    using Row = std::vector<std::string>;
    Row header_;
    std::vector<Row> rows_;
};

}  // namespace korb::test
