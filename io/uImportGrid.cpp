#include "io/uImportGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/uParse.h"
#include "io/XLSRead.h"
#include "io/uWks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Value.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < static_cast<size_t>(len)) return false;
        for (int k = 1; k < len; ++k) {
            const auto d = static_cast<uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

bool equalsText(std::string_view a, std::string_view b, bool matchCase) {
    return matchCase ? a == b : SameText(a, b);
}

// Position of `needle` in `hay` from `from`, with or without regard to case (ASCII folding).
size_t findText(std::string_view hay, std::string_view needle, size_t from, bool matchCase) {
    if (matchCase) return hay.find(needle, from);
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (SameText(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

}  // namespace

// ---- the grid -------------------------------------------------------------------------------

std::string_view TImportGrid::Cells(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    const auto c = static_cast<size_t>(col);
    if (c >= r.ends.size()) return {};
    const uint32_t begin = c == 0 ? 0 : r.ends[c - 1];
    return std::string_view(r.text).substr(begin, r.ends[c] - begin);
}

void TImportGrid::appendCell(Row& r, std::string_view text) {
    if (r.text.size() + text.size() > std::numeric_limits<uint32_t>::max())
        throw Exception("Line too long");
    r.text.append(text);
    r.ends.push_back(static_cast<uint32_t>(r.text.size()));
}

void TImportGrid::SetCells(int col, int row, std::string_view text) {
    if (col < 0 || row < 0) return;
    ++changes_;
    if (row >= RowCount()) {
        if (text.empty()) return;
        rows_.resize(static_cast<size_t>(row) + 1);
    }
    if (col >= colCount_) colCount_ = col + 1;
    Row& r = rows_[static_cast<size_t>(row)];
    const auto c = static_cast<size_t>(col);
    if (c >= r.ends.size()) {
        if (text.empty()) return;
        while (r.ends.size() < c) r.ends.push_back(static_cast<uint32_t>(r.text.size()));
        appendCell(r, text);
        return;
    }
    const uint32_t begin = c == 0 ? 0 : r.ends[c - 1];
    const uint32_t oldLen = r.ends[c] - begin;
    if (r.text.size() - oldLen + text.size() > std::numeric_limits<uint32_t>::max())
        throw Exception("Line too long");
    r.text.replace(begin, oldLen, text);
    const int64_t delta = static_cast<int64_t>(text.size()) - oldLen;
    for (size_t k = c; k < r.ends.size(); ++k)
        r.ends[k] = static_cast<uint32_t>(static_cast<int64_t>(r.ends[k]) + delta);
}

void TImportGrid::Reset() {
    ++changes_;
    rows_.assign(3, Row{});
    colCount_ = 2;
    SetCells(0, 0, "Title:");
    SetCells(0, 1, "Type:");
    useTitles_ = false;
    Sheets.clear();
    UpdateCounts();
}

// ---- text sources ---------------------------------------------------------------------------

std::string TImportGrid::DecodeText(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return utf8ToCp1252(bytes.substr(3));
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!ascii && isValidUtf8(bytes)) return utf8ToCp1252(bytes);
    return std::string(bytes);
}

void TImportGrid::LoadText(std::string_view bytes) {
    text_ = DecodeText(bytes);
    lineStarts_.clear();
    lineEnds_.clear();
    const size_t n = text_.size();
    const size_t breaks = static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n')) +
                          static_cast<size_t>(std::count(text_.begin(), text_.end(), '\r'));
    lineStarts_.reserve(breaks + 1);
    lineEnds_.reserve(breaks + 1);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text_[i];
        if (c != '\r' && c != '\n') continue;
        lineStarts_.push_back(start);
        lineEnds_.push_back(i);
        if (c == '\r' && i + 1 < n && text_[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) {
        lineStarts_.push_back(start);
        lineEnds_.push_back(n);
    }
    ParseText();
    FinishLoad();
}

bool TImportGrid::isDelimiter(char c) const {
    return (c == ',' && Comma) || (c == ' ' && Space) || (c == '\t' && Tab);
}

void TImportGrid::cutLine(std::string_view s, int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    r.text.reserve(s.size() + 8);  // room for the row number written into column 0
    r.ends.reserve(static_cast<size_t>(colCount_));  // most lines have as many cells as the last
    r.ends.push_back(0);  // column 0 holds the row number
    size_t pos = 0;
    const size_t n = s.size();
    while (pos < n) {
        while (pos < n && s[pos] == ' ') ++pos;
        bool quoted = Quote && pos < n && s[pos] == '"';
        if (quoted) ++pos;
        // Whole runs are copied: up to the closing quote, then up to the delimiter.
        while (pos < n) {
            const size_t from = pos;
            if (!quoted) {
                while (pos < n && !isDelimiter(s[pos])) ++pos;
                r.text.append(s.data() + from, pos - from);
                if (pos < n) ++pos;  // the delimiter
                break;
            }
            while (pos < n && s[pos] != '"') ++pos;
            r.text.append(s.data() + from, pos - from);
            if (pos < n) {
                ++pos;
                quoted = false;
            }
        }
        if (r.text.size() > std::numeric_limits<uint32_t>::max()) throw Exception("Line too long");
        r.ends.push_back(static_cast<uint32_t>(r.text.size()));
    }
    if (static_cast<int>(r.ends.size()) > colCount_) colCount_ = static_cast<int>(r.ends.size());
}

void TImportGrid::ParseText() {
    ++changes_;
    const std::string title0(Cells(0, 0)), type0(Cells(0, 1));
    std::vector<Row> head(rows_.begin(), rows_.begin() + std::min<size_t>(2, rows_.size()));
    head.resize(2);
    rows_.assign(lineEnds_.size() + 2, Row{});
    rows_[0] = std::move(head[0]);
    rows_[1] = std::move(head[1]);
    colCount_ = 2;
    for (size_t i = 0; i < lineEnds_.size(); ++i)
        cutLine(std::string_view(text_).substr(lineStarts_[i], lineEnds_[i] - lineStarts_[i]),
                static_cast<int>(i) + 2);
    if (rows_.size() < 3) rows_.resize(3);  // an empty source still shows one empty row
    // Titles and types of columns the new cut no longer has are dropped.
    for (int r = 0; r < 2; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        if (row.ends.size() > static_cast<size_t>(colCount_)) {
            row.ends.resize(static_cast<size_t>(colCount_));
            row.text.resize(row.ends.back());
        }
    }
    SetCells(0, 0, title0.empty() ? "Title:" : title0);
    SetCells(0, 1, type0.empty() ? "Type:" : type0);
}

void TImportGrid::ReparseText() {
    ParseText();
    ApplyTitles();
}

void TImportGrid::ClearTextBuffer() {
    text_.clear();
    text_.shrink_to_fit();
    lineStarts_.clear();
    lineEnds_.clear();
}

// ---- sheet sources --------------------------------------------------------------------------

void TImportGrid::PutCell(int row, int col, std::string_view text) {
    if (row < 0 || col < 0) return;
    ++changes_;
    if (RowCount() < row + 3) rows_.resize(static_cast<size_t>(row) + 3);
    if (colCount_ < col + 2) colCount_ = col + 2;
    SetCells(col + 1, row + 2, text);
}

std::string TImportGrid::DateText(double dateTime) const {
    std::string fmt = Settings.shortDateFormat;
    // Two-digit years would re-read into the wrong century: always write four.
    std::string fixed;
    for (size_t i = 0; i < fmt.size();) {
        if (fmt[i] == 'y' || fmt[i] == 'Y') {
            size_t j = i;
            while (j < fmt.size() && (fmt[j] == 'y' || fmt[j] == 'Y')) ++j;
            fixed += "yyyy";
            i = j;
        } else {
            fixed += fmt[i++];
        }
    }
    std::string text = FormatDateTime(fixed, dateTime, Settings);
    double whole;
    if (std::modf(dateTime, &whole) != 0.0)
        text += " " + FormatDateTime(Settings.longTimeFormat, dateTime, Settings);
    return text;
}

void TImportGrid::LoadExcel(std::span<const uint8_t> bytes) {
    TXLSRead xls;
    xls.StrTRUE = "TRUE";
    xls.StrFALSE = "FALSE";
    xls.ErrorLevel = xelIgnore;
    xls.FuncArgSeparator = ',';
    xls.Settings = Settings;
    xls.OnBoolCell = [this](int col, int row, int, bool v, bool) {
        PutCell(row, col, v ? "True" : "False");
    };
    xls.OnNumberCell = [this](int col, int row, int, double v, bool) {
        PutCell(row, col, FloatToStr(v, Settings));
    };
    xls.OnDateTimeCell = [this](int col, int row, int, TDateTime v, bool) {
        PutCell(row, col, DateText(v));
    };
    xls.OnStringCell = [this](int col, int row, int, const std::string& v, bool) {
        if (row == 0 && col == 0 && v.compare(0, 3, "XLS") == 0) return;
        PutCell(row, col, utf8ToCp1252(v));
    };
    xls.OnSheet = [this](const std::string& utf8Name, int index, bool& readIt) {
        readIt = SelectedSheet <= 0 ? index == 0 : index + 1 == SelectedSheet;
        const std::string name = utf8ToCp1252(utf8Name);
        const bool known = std::any_of(Sheets.begin(), Sheets.end(),
                                       [&](const TSheetEntry& s) { return s.Name == name; });
        if (!known) Sheets.push_back({name, index + 1});
    };
    xls.ReadFromMemory(bytes);
}

void TImportGrid::LoadExcelFile(const std::string& fileName) {
    const std::vector<uint8_t> bytes = readFileBytes(fileName);
    LoadExcel(bytes);
}

void TImportGrid::LoadLotus(std::span<const uint8_t> bytes) {
    TLotusWks wks;
    wks.OnCell = [this](int row, const Value& v, int col) {
        switch (v.kind()) {
        case ValueKind::Integer: PutCell(row, col, IntToStr(v.asInteger())); break;
        case ValueKind::Float: PutCell(row, col, FloatToStr(v.asFloat(), Settings)); break;
        case ValueKind::String: PutCell(row, col, v.asString()); break;
        case ValueKind::Boolean: PutCell(row, col, v.asBoolean() ? "True" : "False"); break;
        case ValueKind::Date: PutCell(row, col, DateText(v.asDate())); break;
        case ValueKind::Blank: break;
        }
    };
    wks.LoadFromBytes(bytes);
}

void TImportGrid::LoadLotusFile(const std::string& fileName) {
    const std::vector<uint8_t> bytes = readFileBytes(fileName);
    LoadLotus(bytes);
}

void TImportGrid::FinishLoad() {
    useTitles_ = IsIdentifier(Cells(1, 2));
    ApplyTitles();
    DetectColumnTypes();
}

// ---- titles and counts ----------------------------------------------------------------------

bool TImportGrid::IsIdentifier(std::string_view t) {
    if (t.empty() || !(isAsciiLetter(t[0]) || t[0] == '_')) return false;
    return std::all_of(t.begin() + 1, t.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

void TImportGrid::SetUseTitles(bool on) {
    ++changes_;
    useTitles_ = on;
    ApplyTitles();
}

void TImportGrid::ApplyTitles() {
    for (int c = 1; c < colCount_; ++c)
        SetCells(c, 0, useTitles_ ? Trim(Cells(c, 2)) : "Var" + std::to_string(c));
    UpdateCounts();
}

void TImportGrid::UpdateCounts() {
    if (useTitles_) {
        dataRowCount_ = RowCount() - 3;
        SetCells(0, 2, "");
    } else {
        dataRowCount_ = RowCount() - 2;
    }
    const int first = HeaderRows() + 1;
    for (int r = first; r < RowCount(); ++r) SetCells(0, r, std::to_string(r - first + 1));
}

void TImportGrid::CellsChanged(int firstCol, int lastCol, int firstRow, int lastRow) {
    if (!useTitles_ || firstRow > 2 || lastRow < 2) return;
    for (int c = std::max(1, firstCol); c <= lastCol && c < colCount_; ++c)
        SetCells(c, 0, Trim(Cells(c, 2)));
}

void TImportGrid::AutoCorrectTitles() {
    for (int c = 1; c < colCount_; ++c) {
        std::string t = Trim(Cells(c, 2));
        for (char& ch : t)
            if (!isAsciiLetter(ch) && !isAsciiDigit(ch) && ch != '_') ch = '_';
        for (size_t p; (p = t.find("__")) != std::string::npos;) t.erase(p, 1);
        SetCells(c, 2, t);
        SetCells(c, 0, t);
    }
}

// ---- types ----------------------------------------------------------------------------------

std::string TImportGrid::DetectColumnType(int col) const {
    enum { kInt, kFloat, kDate, kBool, kChar };
    int count[5] = {};
    const int first = HeaderRows() + 1;
    for (int r = first; r <= first + 20; ++r) {
        std::string s = UpperCase(Cells(col, r));
        if (s.empty()) continue;
        const auto asInt = TryStrToInt(s);
        if (asInt && *asInt < std::numeric_limits<int32_t>::max()) {
            ++count[kInt];
            continue;
        }
        std::string f = s;
        if (!Comma)
            if (const size_t p = f.find(','); p != std::string::npos) f.erase(p, 1);
        if (TryStrToFloat(f, Settings)) ++count[kFloat];
        else if (TryStrToDateTime(s, Settings)) ++count[kDate];
        else if (s == "TRUE" || s == "FALSE") ++count[kBool];
        else ++count[kChar];
    }
    int best = kChar, bestCount = 0;
    for (int k = 0; k < 5; ++k)
        if (count[k] > bestCount) {
            best = k;
            bestCount = count[k];
        }
    if (best == kInt && count[kFloat] > 0) best = kFloat;
    static constexpr std::string_view names[5] = {kImportTypeInteger, kImportTypeFloat,
                                                  kImportTypeDate, kImportTypeBoolean,
                                                  kImportTypeCharacter};
    return std::string(names[best]);
}

void TImportGrid::DetectColumnTypes() {
    for (int c = 1; c < colCount_; ++c) SetCells(c, 1, DetectColumnType(c));
}

void TImportGrid::SetColumnType(int col, std::string_view typeName) {
    if (col >= 1 && col < colCount_) SetCells(col, 1, typeName);
}

TFieldType TImportGrid::ColumnFieldType(int col) const {
    const std::string_view t = Cells(col, 1);
    if (t == kImportTypeInteger) return ftInteger;
    if (t == kImportTypeFloat) return ftFloat;
    if (t == kImportTypeDate) return ftDateTime;
    if (t == kImportTypeBoolean) return ftBoolean;
    return ftString;
}

int TImportGrid::ColumnFieldSize(int col) const {
    switch (ColumnFieldType(col)) {
    case ftInteger:
    case ftFloat: return 8;
    case ftDateTime: return 0;
    case ftBoolean: return 1;
    default: break;
    }
    size_t longest = 0;
    for (int r = HeaderRows() + 1; r < RowCount(); ++r) longest = std::max(longest, Cells(col, r).size());
    return static_cast<int>(std::min<size_t>(longest, std::numeric_limits<int>::max() - 1)) + 1;
}

// ---- validation -----------------------------------------------------------------------------

std::optional<TImportError> TImportGrid::ValidateCells() {
    const char sep = Settings.thousandSeparator;
    const bool sepIsDelimiter = isDelimiter(sep);
    constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
    parsedAt_ = UINT64_MAX;
    parsed_.assign(static_cast<size_t>(colCount_), {});
    const int first = HeaderRows() + 1;
    for (int c = 1; c < colCount_; ++c) {
        const std::string type(Cells(c, 1));
        const bool isInt = type == kImportTypeInteger, isFloat = type == kImportTypeFloat;
        std::vector<double>& numbers = parsed_[static_cast<size_t>(c)];
        if (isInt || isFloat) numbers.reserve(static_cast<size_t>(std::max(0, RowCount() - first)));
        for (int r = first; r < RowCount(); ++r) {
            const std::string_view cell = Cells(c, r);
            if (cell.empty()) {
                if (isInt || isFloat) numbers.push_back(kEmpty);
                continue;
            }
            if (isInt) {
                std::optional<int32_t> v;
                const size_t p = sepIsDelimiter ? std::string_view::npos : cell.find(sep);
                if (p == std::string_view::npos) {
                    v = TryStrToInt(cell);
                } else {
                    std::string s(cell);
                    s.erase(p, 1);
                    if ((v = TryStrToInt(s))) SetCells(c, r, s);
                }
                if (!v) return TImportError{c, r, "Invalid Integer"};
                numbers.push_back(*v);
            } else if (isFloat) {
                const auto v = TryStrToFloat(cell, Settings);
                if (!v) return TImportError{c, r, "Invalid Floating-Point number"};
                numbers.push_back(*v);
            } else if (type == kImportTypeDate) {
                if (!TryStrToDateTime(cell, Settings)) return TImportError{c, r, "Invalid Date"};
            } else if (type == kImportTypeBoolean) {
                const std::string u = UpperCase(cell);
                if (u != "TRUE" && u != "FALSE")
                    return TImportError{c, r, "Invalid Boolean (must be either True or False"};
            }
        }
    }
    parsedAt_ = changes_;
    return std::nullopt;
}

const std::vector<double>* TImportGrid::ParsedNumbers(int col) const {
    if (parsedAt_ != changes_ || col < 1 || static_cast<size_t>(col) >= parsed_.size()) return nullptr;
    const std::vector<double>& v = parsed_[static_cast<size_t>(col)];
    if (v.size() != static_cast<size_t>(std::max(0, RowCount() - HeaderRows() - 1))) return nullptr;
    return &v;
}

std::optional<TImportError> TImportGrid::ValidateTitles() const {
    if (!useTitles_) return std::nullopt;
    std::vector<std::string> seen;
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
                                    "underscore character (a..z,A..Z,0..9,_)"};
        for (const std::string& before : seen)
            if (SameText(before, t)) return TImportError{c, 2, "Duplicate Title found in Column " + num};
        if (TExprParse::IsExprKeyword(t) || UpperCase(t) == "RECNO")
            return TImportError{c, 2, "Keyword found as Title in Column " + num};
        seen.push_back(t);
    }
    return std::nullopt;
}

std::optional<TImportError> TImportGrid::Validate() {
    if (auto e = ValidateCells()) return e;
    return ValidateTitles();
}

// ---- editing --------------------------------------------------------------------------------

void TImportGrid::EditCells(int left, int top, int right, int bottom, int currentCol,
                            int currentRow, std::string_view text) {
    for (int c = std::max(0, left); c <= right && c < colCount_; ++c)
        for (int r = std::max(0, top); r <= bottom && r < RowCount(); ++r) SetCells(c, r, text);
    if (currentRow == 2 && useTitles_) SetCells(currentCol, 0, text);
}

void TImportGrid::DeleteRows(int first, int last) {
    first = std::max(first, 2);
    last = std::min(last, RowCount() - 1);
    if (first > last) return;
    ++changes_;
    if (last - first + 1 == RowCount() - 2) {
        rows_[static_cast<size_t>(first)] = Row{};
        ++first;
    }
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    // Row numbers of rows that moved up are rewritten by the counts; stale ones past the end go.
    UpdateCounts();
}

void TImportGrid::DeleteCols(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, colCount_ - 1);
    if (first > last) return;
    ++changes_;
    const bool all = last - first + 1 == colCount_ - 1;
    for (Row& r : rows_) {
        // Rebuild the row without the deleted columns (and with an empty first one when all go).
        Row out;
        out.text.reserve(r.text.size());
        const int cells = static_cast<int>(r.ends.size());
        for (int c = 0; c < cells; ++c) {
            if (c >= first && c <= last && !(all && c == first)) continue;
            const uint32_t b = c == 0 ? 0 : r.ends[static_cast<size_t>(c) - 1];
            const std::string_view cell =
                (all && c == first) ? std::string_view{} : std::string_view(r.text).substr(b, r.ends[static_cast<size_t>(c)] - b);
            appendCell(out, cell);
        }
        r = std::move(out);
    }
    colCount_ -= last - first + 1 - (all ? 1 : 0);
    UpdateCounts();
}

// ---- cut, copy and paste --------------------------------------------------------------------

std::string TImportGrid::CopyCells(int left, int top, int right, int bottom) const {
    std::string out;
    for (int r = std::max(0, top); r <= bottom && r < RowCount(); ++r) {
        if (r > std::max(0, top)) out += "\r\n";
        for (int c = std::max(0, left); c <= right && c < colCount_; ++c) {
            if (c > std::max(0, left)) out += '\t';
            out += Cells(c, r);
        }
    }
    return out;
}

std::string TImportGrid::CutCells(int left, int top, int right, int bottom) {
    std::string out = CopyCells(left, top, right, bottom);
    left = std::max(1, left);
    top = std::max(2, top);
    for (int r = top; r <= bottom && r < RowCount(); ++r)
        for (int c = left; c <= right && c < colCount_; ++c) SetCells(c, r, "");
    CellsChanged(left, right, top, bottom);
    return out;
}

void TImportGrid::PasteCells(int col, int row, std::string_view text) {
    col = std::max(1, col);
    row = std::max(2, row);
    int r = row, lastCol = col;
    size_t pos = 0;
    while (pos <= text.size() && r < RowCount()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        int c = col;
        size_t cellStart = 0;
        while (c < colCount_) {
            const size_t tab = line.find('\t', cellStart);
            SetCells(c, r, line.substr(cellStart, tab == std::string_view::npos ? std::string_view::npos : tab - cellStart));
            lastCol = std::max(lastCol, c);
            if (tab == std::string_view::npos) break;
            cellStart = tab + 1;
            ++c;
        }
        if (end >= text.size()) break;
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (pos >= text.size()) break;
        ++r;
    }
    CellsChanged(col, lastCol, row, r);
}

// ---- find and replace -----------------------------------------------------------------------

bool TImportGrid::CellMatches(std::string_view text) const {
    if (Search.ExactMatch) return equalsText(text, Search.Text, Search.MatchCase);
    if (Search.Text.empty()) return false;  // an empty search text is found nowhere
    return findText(text, Search.Text, 0, Search.MatchCase) != std::string_view::npos;
}

bool TImportGrid::FindNextCell(int& col, int& row, bool includeStart) const {
    const int rows = RowCount(), cols = colCount_;
    if (Search.LeftToRight) {
        for (int c = std::max(col, 1); c < cols; ++c)
            for (int r = (c == col ? std::max(row, 2) : 2); r < rows; ++r) {
                if (c == col && r == row && !includeStart) continue;
                if (CellMatches(Cells(c, r))) {
                    col = c;
                    row = r;
                    return true;
                }
            }
    } else {
        for (int r = std::max(row, 2); r < rows; ++r)
            for (int c = (r == row ? std::max(col, 1) : 1); c < cols; ++c) {
                if (c == col && r == row && !includeStart) continue;
                if (CellMatches(Cells(c, r))) {
                    col = c;
                    row = r;
                    return true;
                }
            }
    }
    return false;
}

std::string TImportGrid::replaced(std::string_view cell) const {
    if (Search.ReplaceCell) return Search.Replacement;
    if (Search.Text.empty()) return std::string(cell);
    std::string out;
    size_t from = 0;
    for (size_t p; (p = findText(cell, Search.Text, from, Search.MatchCase)) != std::string_view::npos;) {
        out.append(cell.substr(from, p - from));
        out += Search.Replacement;
        from = p + Search.Text.size();
    }
    out.append(cell.substr(from));
    return out;
}

void TImportGrid::ReplaceInCell(int col, int row) {
    SetCells(col, row, replaced(Cells(col, row)));
}

int TImportGrid::ReplaceAll(int startCol, int startRow) {
    if (Search.FromStart) {
        startCol = 1;
        startRow = 2;
    }
    int count = 0;
    int col = startCol, row = startRow;
    bool include = true;
    // A replacement may match again (replacing a by aa): every cell is visited at most once.
    while (FindNextCell(col, row, include)) {
        ReplaceInCell(col, row);
        ++count;
        include = false;
    }
    return count;
}

// ---- overview -------------------------------------------------------------------------------

bool TImportGrid::typeValid(std::string_view type, std::string_view text, bool allCommas) const {
    if (type == kImportTypeInteger) {
        std::string s(text);
        if (allCommas) s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return TryStrToInt(s).has_value();
    }
    if (type == kImportTypeFloat) return TryStrToFloat(text, Settings).has_value();
    if (type == kImportTypeDate) return TryStrToDateTime(text, Settings).has_value();
    if (type == kImportTypeBoolean) {
        const std::string u = UpperCase(Trim(text));
        return u == "TRUE" || u == "FALSE" || TryStrToInt(u).has_value();
    }
    return true;
}

bool TImportGrid::CellValueValid(int col, int row) const {
    return typeValid(Cells(col, 1), Cells(col, row), true);
}

TImportOverview TImportGrid::Overview(const std::function<void()>& pump) const {
    TImportOverview ov;
    constexpr int n = TImportOverview::kSize;
    ov.BlockCols = (colCount_ + n - 1) / n;
    ov.BlockRows = (RowCount() + n - 1) / n;
    ov.Pixels.assign(static_cast<size_t>(n) * n, TOverviewColor::White);
    const int rows = RowCount();
    for (int x = 0; x < n; ++x) {
        const int c0 = x * ov.BlockCols;
        if (c0 >= colCount_) break;
        for (int c = c0; c < c0 + ov.BlockCols && c < colCount_; ++c) {
            const std::string_view type = Cells(c, 1);
            for (int r = 0; r < rows; ++r) {
                TOverviewColor& px = ov.Pixels[static_cast<size_t>(r / ov.BlockRows) * n + x];
                if (c == 0 || r < 2 || (r == 2 && useTitles_)) {
                    px = TOverviewColor::Black;
                    continue;
                }
                if (px == TOverviewColor::White || px == TOverviewColor::Black)
                    px = TOverviewColor::Green;
                const std::string_view text = Cells(c, r);
                if (text.empty()) {
                    if (px == TOverviewColor::Green) px = TOverviewColor::Yellow;
                } else if (!typeValid(type, text, true)) {
                    px = TOverviewColor::Red;
                }
            }
        }
        if (pump) pump();
    }
    return ov;
}

std::optional<std::pair<int, int>> TImportGrid::OverviewCell(const TImportOverview& ov, int x,
                                                             int y, int colCount, int rowCount) {
    const int64_t c = static_cast<int64_t>(x) * ov.BlockCols + ov.BlockCols / 2;
    const int64_t r = static_cast<int64_t>(y) * ov.BlockRows + ov.BlockRows / 2;
    if (x < 0 || y < 0 || c >= colCount || r >= rowCount) return std::nullopt;
    return std::make_pair(static_cast<int>(c), static_cast<int>(r));
}

// ---- the fill -------------------------------------------------------------------------------

namespace {

// The fill when every filled column is a number column whose numbers the validation just read
// and no hook watches records being inserted: the records are appended to the store at once and
// each column is written in one pass, which gives the store and the index what one Append and
// Post per record would. The data set is closed on entry and open on return; false, with
// nothing done, when this fill does not apply.
bool fillByColumns(TImportGrid& grid, TStatDataSet& ds,
                   const std::function<void(double)>& progress) {
    if (ds.BeforeOpen || ds.AfterOpen || ds.BeforeInsert || ds.AfterInsert || ds.OnNewRecord ||
        ds.BeforePost || ds.BeforeScroll || ds.AfterScroll)
        return false;
    TStatDSData* store = ds.DataStore();
    if (store->GetFieldCount() == 0) return false;  // a store without columns takes no records
    // Grid column c goes to the data set's field c (after a pseudo field), that is the
    // (c - 1)-th visible column, when the types agree.
    struct Target {
        TStatCol* col;
        const std::vector<double>* numbers;
    };
    std::vector<Target> targets;
    for (int i = 0, c = 1; i < store->GetFieldCount() && c < grid.ColCount(); ++i) {
        TStatCol* col = store->GetColumn(i);
        if (!col->Visible) continue;
        const int gridCol = c++;
        if (col->FieldType != grid.ColumnFieldType(gridCol)) continue;
        const std::vector<double>* numbers = grid.ParsedNumbers(gridCol);
        if ((col->FieldType != ftInteger && col->FieldType != ftFloat) || !numbers ||
            col->IsCalculated())
            return false;
        targets.push_back({col, numbers});
    }
    const auto count = static_cast<int32_t>(std::max(0, grid.RowCount() - grid.HeaderRows() - 1));
    if (count > 0) {
        const int32_t first = store->AppendBlankRecords(count, store->GetRecordCount() + 1);
        for (size_t t = 0; t < targets.size(); ++t) {
            if (progress) progress(static_cast<double>(t) / static_cast<double>(targets.size()));
            TStatCol& col = *targets[t].col;
            const double* v = targets[t].numbers->data();
            if (col.FieldType == ftInteger) {
                for (int32_t i = 0; i < count; ++i)
                    if (!std::isnan(v[i])) col.SetInteger(first + i, static_cast<int32_t>(v[i]));
            } else {
                for (int32_t i = 0; i < count; ++i)
                    if (!std::isnan(v[i])) col.SetFloat(first + i, v[i]);
            }
        }
        store->Index().Rebuild();
    }
    ds.Open();
    if (count > 0 && ds.AfterPost) ds.AfterPost(ds);  // once for the records appended
    return true;
}

}  // namespace

void ImportGridToDataSet(TImportGrid& grid, TStatDataSet& ds, TImportNames names,
                         const std::function<void(double)>& progress) {
    const bool titles = names == TImportNames::Titles || grid.UseTitles();
    ds.DisableControls();
    struct Restore {
        TStatDataSet& ds;
        std::string filter;
        ~Restore() {
            try {
                if (!filter.empty()) ds.SetFilterText(filter);
            } catch (...) {
            }
            ds.EnableControls();
        }
    } restore{ds, ds.GetFilterText()};
    if (ds.Active()) ds.Close();
    if (!restore.filter.empty()) ds.SetFilterText("");

    TStatDSData* store = ds.DataStore();
    int nextVar = -1;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const std::string title(grid.Cells(c, 0));
        if (store->GetFieldCount() < c) {
            std::string name = title;
            if (!titles) {
                if (nextVar < 0) nextVar = store->GetFieldCount() + 1;
                auto taken = [&](int k) {
                    const std::string candidate = "VAR" + std::to_string(k);
                    for (int i = 0; i < store->GetFieldCount(); ++i)
                        if (SameText(store->GetColumn(i)->Name, candidate)) return true;
                    return false;
                };
                while (taken(nextVar)) ++nextVar;
                name = "var" + std::to_string(nextVar++);
            }
            ds.AddField(name, "", grid.ColumnFieldType(c), grid.ColumnFieldSize(c), -1, "");
        } else if (titles) {
            TStatCol* col = store->GetColumn(c - 1);
            col->Name = title;
            col->Label = title;
        }
    }
    if (fillByColumns(grid, ds, progress)) {
        if (progress) progress(0);
        grid.ClearTextBuffer();
        ds.First();
        return;
    }
    ds.Open();
    // The record-number or time-stamp pseudo field, when shown, comes first.
    const int offset = ds.FieldCount() > 0 && ds.Field(0).IsPseudo() ? 1 : 0;
    std::vector<TField*> fields(static_cast<size_t>(grid.ColCount()), nullptr);
    for (int c = 1; c < grid.ColCount(); ++c) {
        const int f = c - 1 + offset;
        if (f < ds.FieldCount() && !ds.Field(f).IsPseudo() &&
            ds.Field(f).DataType() == grid.ColumnFieldType(c))
            fields[static_cast<size_t>(c)] = &ds.Field(f);
    }
    // Numbers read by the validation just before are stored as they are.
    std::vector<const std::vector<double>*> numbers(fields.size(), nullptr);
    for (int c = 1; c < grid.ColCount(); ++c)
        if (TField* f = fields[static_cast<size_t>(c)]; f && (f->DataType() == ftInteger || f->DataType() == ftFloat))
            numbers[static_cast<size_t>(c)] = grid.ParsedNumbers(c);
    const int firstNumber = grid.HeaderRows() + 1;
    const int rows = grid.RowCount();
    store->ReserveRecords(store->GetRecordCount() + std::max(0, rows - 2));
    for (int r = 2; r < rows; ++r) {
        if (progress && (r & 1023) == 0) progress(static_cast<double>(r) / std::max(1, rows - 1));
        if (r == 2 && grid.UseTitles()) continue;
        ds.Append();
        for (int c = 1; c < grid.ColCount(); ++c) {
            TField* f = fields[static_cast<size_t>(c)];
            if (!f) continue;
            if (const std::vector<double>* known = numbers[static_cast<size_t>(c)]) {
                const double v = (*known)[static_cast<size_t>(r - firstNumber)];
                if (std::isnan(v)) continue;
                if (f->DataType() == ftInteger) f->SetAsInteger(static_cast<int32_t>(v));
                else f->SetAsFloat(v);
                continue;
            }
            const std::string_view text = grid.Cells(c, r);
            if (text.empty()) continue;
            try {
                f->SetAsString(std::string(text));
            } catch (const Exception&) {
                // A text the field cannot take stays empty, as a cell of another type does.
            }
        }
        ds.Post();
    }
    if (progress) progress(0);
    grid.ClearTextBuffer();
    ds.First();
}

}  // namespace korb
