// Validation of the import grid before a fill: cells as their column types, widths and titles.
#include "io/uImportGrid.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/uParse.h"
#include "io/uImportGrid_Internal.h"
#include "io/uImportGrid_Numbers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace importgrid;

namespace {

// A cell's text as a message quotes it: on one line, and the first 40 characters of a long one.
std::string quotedCell(std::string_view text) {
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i)
        out += static_cast<uint8_t>(text[i]) < ' ' ? ' ' : text[i];
    out += text.size() > kShown ? "...\"" : "\"";
    return out;
}

}  // namespace

std::string TImportGrid::faultPlace(int col, int row) const {
    if (row == 2 && useTitles_)
        return "Column " + std::to_string(col) + ", title line: " + quotedCell(Trim(Cells(col, 2)));
    return "Column " + quotedCell(Cells(col, 0)) + ", row " + std::to_string(row - HeaderRows()) + ": " +
           quotedCell(Cells(col, row));
}

TCellReader TImportGrid::cellReader(bool detecting) const {
    TCellReader r;
    r.numbers = NumberSettings();
    r.dates = Settings;
    // The file's separator of thousands, when it has one that is no delimiter and no decimal
    // separator.
    const char sep = r.numbers.thousandSeparator;
    r.thousands = sep == '\0' || isDelimiter(sep) || sep == r.numbers.decimalSeparator ? '\0' : sep;
    r.dayMonth = detecting ? TDayMonthDates::Refused : TDayMonthDates::ThisYear;
    return r;
}

std::optional<TImportError> TImportGrid::ValidateCells() {
    // Every cell read as readCell reads it, for the fill, the overview and the detection alike.
    const TCellReader reader = cellReader(false);
    constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
    parsedAt_ = UINT64_MAX;
    // Fresh buffers: one kept from an earlier validation would still hold the numbers of a
    // column that has since moved, been retyped or deleted.
    parsed_.clear();
    parsed_.resize(static_cast<size_t>(colCount_));
    parsedTypes_.assign(static_cast<size_t>(colCount_), ftString);
    const int first = HeaderRows() + 1;
    const int rows = RowCount();
    const size_t dataRows = static_cast<size_t>(std::max(0, rows - first));
    // Each column's kind is its field's type (kImportTypes, the one table): the number columns
    // are those given a buffer here.
    std::vector<TFieldType> kinds(static_cast<size_t>(colCount_), ftString);
    std::vector<double*> numbers(static_cast<size_t>(colCount_), nullptr);
    std::vector<TCellBuffer*> numberColumns;
    for (int c = 1; c < colCount_; ++c) {
        const TFieldType kind = ColumnFieldType(c);
        kinds[static_cast<size_t>(c)] = kind;
        if (holdsNumbers(kind)) {
            numberColumns.push_back(&parsed_[static_cast<size_t>(c)]);
            parsedTypes_[static_cast<size_t>(c)] = kind;
        }
    }
    ReserveToWrite(std::span<TCellBuffer* const>(numberColumns), dataRows * sizeof(double));
    for (size_t c = 0; c < parsed_.size(); ++c) {
        if (parsedTypes_[c] == ftString) continue;
        parsed_[c].resize(dataRows * sizeof(double));
        numbers[c] = reinterpret_cast<double*>(parsed_[c].data());
    }
    // Row by row, as the cells lie in memory; the fault reported is the first in column order,
    // so columns after one found faulty are no longer read. The cells stay as the source wrote
    // them: the numbers read go to the fill.
    int badCol = colCount_, badRow = 0;
    const char* badMessage = nullptr;
    for (int r = first; r < rows; ++r) {
        const Row& row = rows_[static_cast<size_t>(r)];
        const size_t i = static_cast<size_t>(r - first);
        const char* const text = cellText_.data() + row.text;
        const uint32_t* const ends = cellEnds_.data() + row.ends;
        uint32_t begin = 0;
        for (int c = 1; c < badCol; ++c) {
            const TFieldType kind = kinds[static_cast<size_t>(c)];
            std::string_view cell;
            if (static_cast<uint32_t>(c) <= row.cells) {
                cell = std::string_view(text + begin, ends[c - 1] - begin);
                begin = ends[c - 1];
            }
            if (kind == ftString) continue;
            double value = kEmpty;
            const TCellRead read = readCell(kind, cell, reader, value);
            if (read != TCellRead::Refused) {
                if (holdsNumbers(kind)) numbers[static_cast<size_t>(c)][i] = read == TCellRead::Value ? value : kEmpty;
                continue;
            }
            badCol = c;
            badRow = r;
            switch (kind) {
            case ftInteger: badMessage = "Invalid Integer"; break;
            case ftFloat: badMessage = "Invalid Floating-Point number"; break;
            case ftDateTime: badMessage = "Invalid Date"; break;
            default:
                badMessage = cell.empty() || isMissingMark(cell)
                                 ? "Missing Boolean: a Boolean field holds no missing value (make the column "
                                   "Character or Integer)"
                                 : "Invalid Boolean (must be either True or False";
                break;
            }
        }
    }
    if (badMessage) return TImportError{badCol, badRow, badMessage, faultPlace(badCol, badRow)};
    parsedAt_ = changes_;
    return std::nullopt;
}

std::optional<std::span<const double>> TImportGrid::ParsedNumbers(int col) const {
    if (parsedAt_ != changes_ || col < 1 || static_cast<size_t>(col) >= parsed_.size() ||
        parsed_.size() != static_cast<size_t>(colCount_))
        return std::nullopt;
    // Numbers are handed out only for the column they were read from, as the type it has now.
    const TFieldType type = parsedTypes_[static_cast<size_t>(col)];
    if (type == ftString || type != ColumnFieldType(col)) return std::nullopt;
    const TCellBuffer& v = parsed_[static_cast<size_t>(col)];
    const size_t rows = static_cast<size_t>(std::max(0, RowCount() - HeaderRows() - 1));
    if (v.size() != rows * sizeof(double)) return std::nullopt;
    return std::span<const double>(reinterpret_cast<const double*>(v.data()), rows);
}

TCellBuffer TImportGrid::TakeParsedNumbers(int col) {
    if (!ParsedNumbers(col)) return {};
    parsedTypes_[static_cast<size_t>(col)] = ftString;
    return std::move(parsed_[static_cast<size_t>(col)]);
}

std::optional<TImportError> TImportGrid::ValidateTitles() const {
    if (!useTitles_) return std::nullopt;
    std::unordered_set<std::string> seen;  // upper-cased
    for (int c = 1; c < colCount_; ++c) {
        const std::string t = Trim(Cells(c, 2));
        const std::string num = std::to_string(c);
        const bool hasLetter = std::any_of(t.begin(), t.end(), isAsciiLetter);
        const bool allValid = std::all_of(t.begin(), t.end(), [](char ch) {
            return isAsciiLetter(ch) || isAsciiDigit(ch) || ch == '_';
        });
        if (!hasLetter || !allValid)
            return TImportError{c, 2,
                                "Invalid Title found in Column " + num + ". Titles " +
                                    "must be made up of only alphanumeric symbols and the "
                                    "underscore character (a..z,A..Z,0..9,_)",
                                faultPlace(c, 2)};
        std::string key = UpperCase(t);
        if (seen.count(key)) return TImportError{c, 2, "Duplicate Title found in Column " + num, faultPlace(c, 2)};
        if (TExprParse::IsExprKeyword(t) || key == "RECNO")
            return TImportError{c, 2, "Keyword found as Title in Column " + num, faultPlace(c, 2)};
        seen.insert(std::move(key));
    }
    return std::nullopt;
}

namespace {

// A Windows-1252 letter beyond ASCII as a title spells it: a letter with an accent (or a stroke)
// its base letter, the umlauts of a, o and u "ae", "oe" and "ue", sharp s "ss"; nothing for any
// other character (it becomes '_').
std::string_view titleSpelling(uint8_t c) {
    static constexpr std::string_view kHigh[64] = {
        "A", "A", "A", "A", "Ae", "A", "", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // C0..CF
        "", "N", "O", "O", "O", "O", "Oe", "", "O", "U", "U", "U", "Ue", "Y", "", "ss",   // D0..DF
        "a", "a", "a", "a", "ae", "a", "", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0..EF
        "", "n", "o", "o", "o", "o", "oe", "", "o", "u", "u", "u", "ue", "y", "", "y"};  // F0..FF
    if (c >= 0xC0) return kHigh[c - 0xC0];
    switch (c) {
    case 0x8A: return "S";
    case 0x8E: return "Z";
    case 0x9A: return "s";
    case 0x9E: return "z";
    case 0x9F: return "Y";
    default: return {};
    }
}

}  // namespace

void TImportGrid::AutoCorrectTitles() {
    // With Use Titles the title line is corrected and row 0 follows it; without, the titles of
    // row 0 (the names an appended import takes) are, and the first data row stays as it is.
    const int from = useTitles_ ? 2 : 0;
    std::vector<std::string> titles;
    std::unordered_set<std::string> taken;  // upper-cased
    for (int c = 1; c < colCount_; ++c) {
        const std::string t = Trim(Cells(c, from));
        // One pass, every run of '_' made one as it is written (a long title of symbols is no
        // quadratic task).
        std::string out;
        const auto put = [&out](char ch) {
            if (ch != '_' || out.empty() || out.back() != '_') out += ch;
        };
        for (const char ch : t) {
            if (isAsciiLetter(ch) || isAsciiDigit(ch) || ch == '_') put(ch);
            else if (const std::string_view s = titleSpelling(static_cast<uint8_t>(ch)); !s.empty()) out += s;
            else put('_');
        }
        if (!std::any_of(out.begin(), out.end(), isAsciiLetter)) out.clear();
        else taken.insert(UpperCase(out));
        titles.push_back(std::move(out));
    }
    // Titles left without a letter take the free VarN in turn.
    int next = 1;
    for (std::string& t : titles) {
        if (!t.empty()) continue;
        while (taken.count("VAR" + std::to_string(next))) ++next;
        t = "Var" + std::to_string(next++);
        taken.insert(UpperCase(t));
    }
    // A title that an earlier one holds already, without regard to case ("a" and "A"), takes the
    // first free "_2", "_3", ... after it.
    std::unordered_set<std::string> seen;  // upper-cased
    for (std::string& t : titles) {
        if (seen.count(UpperCase(t))) {
            int k = 2;
            while (taken.count(UpperCase(t) + "_" + std::to_string(k))) ++k;
            t += "_" + std::to_string(k);
            taken.insert(UpperCase(t));
        }
        seen.insert(UpperCase(t));
    }
    setTitleCells(1, titles, useTitles_);
}

std::optional<TImportError> TImportGrid::ValidateWidths() const {
    // The longest cell of every column and the row it is in, row by row as the cells lie.
    const int first = HeaderRows() + 1;
    std::vector<uint32_t> longest(static_cast<size_t>(colCount_), 0);
    std::vector<int> longestRow(static_cast<size_t>(colCount_), first);
    for (int r = first; r < RowCount(); ++r) {
        const Row& row = rows_[static_cast<size_t>(r)];
        uint32_t begin = 0;
        for (uint32_t k = 0; k < row.cells && k + 1 < static_cast<uint32_t>(colCount_); ++k) {
            const uint32_t end = cellEnds_[row.ends + k];
            if (end - begin > longest[k + 1]) {
                longest[k + 1] = end - begin;
                longestRow[k + 1] = r;
            }
            begin = end;
        }
    }
    const uint64_t dataRows = static_cast<uint64_t>(std::max(0, RowCount() - first));
    uint64_t total = 0;
    int widest = 0;
    for (int c = 1; c < colCount_; ++c) {
        if (ColumnFieldType(c) != ftString) continue;
        total += uint64_t(longest[static_cast<size_t>(c)]) * dataRows;
        if (widest == 0 || longest[static_cast<size_t>(c)] > longest[static_cast<size_t>(widest)]) widest = c;
    }
    const uint64_t loaded = cellText_.size() - deadText_;
    if (widest == 0 || (total <= ReaderCellBudget(loaded) && longest[static_cast<size_t>(widest)] < kMaxStringSize))
        return std::nullopt;
    const int row = longestRow[static_cast<size_t>(widest)];
    return TImportError{widest, row,
                        "Text too long in Column " + std::to_string(widest) + " (" +
                            std::to_string(longest[static_cast<size_t>(widest)]) + " characters)",
                        faultPlace(widest, row)};
}

std::optional<TImportError> TImportGrid::Validate() {
    // Data rows that are all empty (an empty source, every cell deleted) are no record.
    if (DataRowCount() > 0) {
        bool any = false;
        for (int r = HeaderRows() + 1; r < RowCount() && !any; ++r) any = rows_[static_cast<size_t>(r)].cells > 0 && rowLength(rows_[static_cast<size_t>(r)]) > 0;
        if (!any) return TImportError{1, HeaderRows() + 1, std::string(kNoDataText), {}};
    }
    if (auto e = ValidateCells()) return e;
    if (auto e = ValidateWidths()) return e;
    return ValidateTitles();
}

}  // namespace korb
