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

}  // namespace

void TImportGrid::GuessDelimitersOf(std::string_view text) {
    constexpr size_t kLines = 10, kBytes = size_t(1) << 20;
    const bool list = OffersListSeparator(Settings);
    std::vector<char> candidates{'\t'};
    if (list) candidates.push_back(Settings.listSeparator);
    candidates.push_back(',');
    for (const char d : candidates) {
        const std::vector<uint32_t> counts = fieldsPerLine(text, d, Quote, kLines, kBytes);
        if (counts.empty() || counts[0] < 2 ||
            std::any_of(counts.begin(), counts.end(), [&](uint32_t k) { return k != counts[0]; }))
            continue;
        Tab = d == '\t';
        ListSeparator = list && d == Settings.listSeparator;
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
