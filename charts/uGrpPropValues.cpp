#include "charts/uGrpPropValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

class ValuesWriter {
public:
    ValuesWriter(std::string& out, std::string_view separator)
        : out_(out), separator_(separator),
          // The character that splits cells: ',' of ", ", or the tab.
          splitter_(separator.empty() ? ',' : separator.front()) {}

    void sep() { out_ += separator_; }

    // A cell as it stands unless it would split or end a CSV cell.
    void cell(std::string_view text) {
        if (text.find_first_of(std::string_view{"\"\r\n"}) == std::string_view::npos &&
            text.find(splitter_) == std::string_view::npos) {
            out_ += text;
            return;
        }
        quoted(text);
    }

    void quoted(std::string_view text) {
        out_ += '"';
        for (char c : text) {
            if (c == '"') out_ += '"';
            out_ += c;
        }
        out_ += '"';
    }

private:
    std::string& out_;
    std::string_view separator_;
    char splitter_;
};

// FloatToStr, with whole numbers below 1e15 (sample numbers, counts) written straight away:
// their 15 significant digits are exactly their integer digits.
void appendNumber(std::string& out, double v, const FormatSettings& fs) {
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    out += FloatToStr(v, fs);
}

}  // namespace

std::string ChartValuesText(const std::vector<std::string>& titleLines,
                            const std::vector<ValuesSeries>& series, std::string_view separator,
                            std::string_view lineEnd, const FormatSettings& fs) {
    std::string out;
    ValuesWriter w(out, separator);
    const char splitter = separator.empty() ? ',' : separator.front();
    for (const std::string& line : titleLines) {
        w.cell(line);
        out += lineEnd;
    }

    // Series titles: each title, then one more separator per further column of its series.
    for (size_t s = 0; s < series.size(); ++s) {
        const ValuesSeries& v = series[s];
        w.quoted(v.title);
        size_t seps = 1 + (v.hasLabelColumn() ? 1 : 0) + (v.lists.empty() ? 0 : v.lists.size() - 1);
        if (s + 1 == series.size() && seps > 0) --seps;  // none after the last column
        for (size_t i = 0; i < seps; ++i) w.sep();
    }
    out += lineEnd;

    // Column names, and the number of rows: the longest list.
    size_t rows = 0;
    bool first = true;
    for (const ValuesSeries& v : series) {
        for (size_t l = 0; l < v.lists.size(); ++l) {
            if (!first) w.sep();
            first = false;
            if (l == 0 && v.hasLabelColumn()) {
                out += "XLabel";
                w.sep();
            }
            w.quoted(v.lists[l].name);
            rows = std::max(rows, v.lists[l].values.size());
        }
    }
    out += lineEnd;

    const size_t head = out.size();
    for (size_t k = 0; k < rows; ++k) {
        // The first row tells roughly how long the text will be.
        if (k == 1) out.reserve(head + (out.size() - head) * rows * 11 / 10);
        first = true;
        for (const ValuesSeries& v : series) {
            for (size_t l = 0; l < v.lists.size(); ++l) {
                if (!first) w.sep();
                first = false;
                if (l == 0 && v.hasLabelColumn()) {
                    w.cell(v.label(k));
                    w.sep();
                }
                const ValuesColumn& c = v.lists[l];
                if (k >= c.values.size()) continue;  // a shorter list: an empty cell
                if (c.dateTime) w.cell(DateToStr(c.values[k], fs));
                else if (fs.decimalSeparator == splitter) w.cell(FloatToStr(c.values[k], fs));
                else appendNumber(out, c.values[k], fs);  // never holds the separator
            }
        }
        out += lineEnd;
    }
    return out;
}

}  // namespace korb
