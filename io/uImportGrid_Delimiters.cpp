// The delimiter boxes a text source starts with, as its first lines say, and the reading of its
// numbers those boxes leave.
#include "io/uImportGrid.h"

#include <algorithm>
#include <vector>

namespace korb {

namespace {

// The fields of each of the first lines of `text` that hold more than blanks, when cut at
// `delimiter`: one more than its delimiters, those inside quotes aside (a quote opens at the
// start of a field, after blanks, and may hold line breaks; a doubled quote is a quote). A
// delimiter at the end counts, as an empty last field: a missing value there is no other
// shape. At most `lines` of them, read within `bytes`.
std::vector<uint32_t> fieldsPerLine(std::string_view text, char delimiter, bool quote, size_t lines,
                                    size_t bytes) {
    std::vector<uint32_t> counts;
    const size_t n = std::min(text.size(), bytes);
    const auto lineBreak = [&](size_t p) { return text[p] == '\r' || text[p] == '\n'; };
    size_t p = 0;
    while (p < n && counts.size() < lines) {
        const size_t lineEnd = std::min(n, text.find_first_of("\r\n", p));
        if (text.find_first_not_of(' ', p) >= lineEnd) {  // nothing but blanks
            p = lineEnd + 1;
            continue;
        }
        uint32_t fields = 1;
        bool open = false;  // a quote still open at the end of the bytes read: not counted
        for (;;) {
            while (p < n && text[p] == ' ') ++p;
            if (quote && p < n && text[p] == '"') {
                for (++p;; p += 2) {  // to the closing quote
                    p = text.find('"', p);
                    if (p >= n || p + 1 >= n || text[p + 1] != '"') break;
                }
                if (p >= n) {
                    open = true;
                    break;
                }
                ++p;
            }
            while (p < n && text[p] != delimiter && !lineBreak(p)) ++p;
            if (p >= n || lineBreak(p)) break;
            ++p;  // the delimiter: another field follows
            ++fields;
        }
        if (open) break;
        counts.push_back(fields);
        if (p < n && text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') ++p;
        ++p;
    }
    return counts;
}

// Whether each of the first lines that hold anything is one decimal number written with
// `decimal`: [blanks][-]digits decimal digits[blanks]. Cut at `decimal`, such a line gives two
// columns of Integers that were one number.
bool decimalNumbersOnly(std::string_view text, char decimal, size_t lines, size_t bytes) {
    const size_t n = std::min(text.size(), bytes);
    size_t seen = 0;
    for (size_t p = 0; p < n && seen < lines;) {
        size_t end = text.find_first_of("\r\n", p);
        if (end > n) end = n;
        std::string_view line = text.substr(p, end - p);
        p = end + 1;
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line.empty()) continue;
        ++seen;
        size_t i = line[0] == '-' || line[0] == '+' ? 1 : 0;
        const auto digits = [&] {
            const size_t from = i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
            return i > from;
        };
        if (!digits() || i >= line.size() || line[i] != decimal) return false;
        ++i;
        if (!digits() || i != line.size()) return false;
    }
    return seen > 0;
}

}  // namespace

void TImportGrid::GuessDelimitersOf(std::string_view text) {
    constexpr size_t kLines = 10, kBytes = size_t(1) << 20;
    const bool list = OffersListSeparator(Settings);
    // Where the locale's list separator is the comma, a semicolon file still has its box.
    const char listChar = list ? Settings.listSeparator : ';';
    std::vector<char> candidates{'\t', listChar, ','};
    for (const char d : candidates) {
        const std::vector<uint32_t> counts = fieldsPerLine(text, d, Quote, kLines, kBytes);
        if (counts.empty()) continue;
        // Every line alike, more than one field; or a first line one field short of the lines
        // after it, all alike, as R writes titles over its row names (TitlesOverRowNames).
        const uint32_t fields = counts.size() > 1 ? counts[1] : counts[0];
        const bool shortFirst = counts.size() > 1 && counts[0] >= 2 && counts[0] + 1 == fields;
        if (fields < 2 || (counts[0] != fields && !shortFirst) ||
            std::any_of(counts.begin() + 1, counts.end(), [&](uint32_t k) { return k != fields; }))
            continue;
        if (d == Settings.decimalSeparator && decimalNumbersOnly(text, d, kLines, kBytes)) continue;
        Tab = d == '\t';
        ListSeparator = d == listChar;
        semicolonBox_ = !list && d == ';';
        Comma = d == ',';
        return;
    }
}

FormatSettings TImportGrid::NumberSettings() const {
    FormatSettings fs = Settings;
    if (isDelimiter(Settings.decimalSeparator)) {
        fs.decimalSeparator = '.';
        fs.thousandSeparator = '\0';
    }
    return fs;
}

}  // namespace korb
