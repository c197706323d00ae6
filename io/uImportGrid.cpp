#include "io/uImportGrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/uParse.h"
#include "io/XLSRead.h"
#include "io/uImportGrid_Text.h"
#include "io/uWks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Value.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// Eight bytes at a time: the word with every byte equal to b, and the high bit of each byte of
// w that equals b's (exactly: no carries between bytes).
constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t broadcast(uint8_t b) { return kLowBits * b; }
inline uint64_t bytesEqual(uint64_t w, uint64_t pattern) {
    const uint64_t x = w ^ pattern;
    return ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
}

size_t countByte(std::string_view s, char c) {
    const uint64_t pattern = broadcast(static_cast<uint8_t>(c));
    size_t count = 0, i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        count += static_cast<size_t>(((bytesEqual(w, pattern) >> 7) * kLowBits) >> 56);
    }
    for (; i < s.size(); ++i) count += s[i] == c;
    return count;
}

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

// Cells a row may hold: the column count stays an int.
constexpr uint32_t kMaxCells = std::numeric_limits<int32_t>::max() - 1;

std::string_view TImportGrid::rowCell(const Row& r, size_t k) const {
    if (k >= r.cells) return {};
    const uint32_t* ends = cellEnds_.data() + r.ends;
    const uint32_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(cellText_.data() + r.text + begin, ends[k] - begin);
}

std::string_view TImportGrid::col0Cell(int row) const {
    if (const auto it = col0_.find(row); it != col0_.end()) return it->second;
    if (row < numberedFrom_ || row >= numberedTo_) return {};
    if (numbers_.empty()) {
        char buf[16];
        for (int k = 1; k <= numberedTo_ - numberedFrom_; ++k) {
            const auto end = std::to_chars(buf, buf + sizeof buf, k).ptr;
            numbers_.append(buf, end);
        }
    }
    // The digits of number k follow those of 1..k-1: nine of one digit, ninety of two, ...
    const uint64_t k = static_cast<uint64_t>(row - numberedFrom_) + 1;
    uint64_t offset = 0, low = 1, digits = 1;
    while (k >= low * 10) {
        offset += 9 * low * digits;
        low *= 10;
        ++digits;
    }
    offset += (k - low) * digits;
    return std::string_view(numbers_).substr(offset, digits);
}

std::string_view TImportGrid::Cells(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0) return {};
    if (col == 0) return col0Cell(row);
    return rowCell(rows_[static_cast<size_t>(row)], static_cast<size_t>(col) - 1);
}

void TImportGrid::clearCells(size_t rows) {
    if (rows > rows_.capacity()) {
        rows_.clear();
        ReserveToWrite(rows_, rows);
    }
    rows_.assign(rows, Row{});
    cellText_.clear();
    cellEnds_.clear();
    deadText_ = deadEnds_ = 0;
}

void TImportGrid::appendRowCell(Row& r, std::string_view text) {
    const uint64_t length = cellText_.size() + text.size() - r.text;
    if (length > std::numeric_limits<uint32_t>::max()) throw Exception("Line too long");
    if (r.cells >= kMaxCells) throw Exception("Line too long");
    cellText_.append(text);
    cellEnds_.push_back(static_cast<uint32_t>(length));
    ++r.cells;
}

void TImportGrid::moveRowToEnd(Row& r) {
    const uint32_t length = rowLength(r);
    if (r.text + length == cellText_.size() && r.ends + r.cells == cellEnds_.size()) return;
    const uint64_t text = cellText_.size(), ends = cellEnds_.size();
    cellText_.resize(text + length);
    std::memcpy(cellText_.data() + text, cellText_.data() + r.text, length);
    cellEnds_.resize(ends + r.cells);
    std::copy_n(cellEnds_.data() + r.ends, r.cells, cellEnds_.data() + ends);
    deadText_ += length;
    deadEnds_ += r.cells;
    r.text = text;
    r.ends = ends;
}

void TImportGrid::dropRowCells(Row& r, uint32_t keep) {
    if (keep >= r.cells) return;
    const uint32_t length = rowLength(r);
    const uint32_t kept = keep == 0 ? 0 : cellEnds_[r.ends + keep - 1];
    if (r.text + length == cellText_.size() && r.ends + r.cells == cellEnds_.size()) {
        cellText_.resize(r.text + kept);
        cellEnds_.resize(r.ends + keep);
    } else {
        deadText_ += length - kept;
        deadEnds_ += r.cells - keep;
    }
    r.cells = keep;
}

void TImportGrid::compactCells() {
    // Reclaimed once the room left behind outweighs the cells in use (and is worth a pass).
    if ((deadText_ < (size_t(1) << 16) || deadText_ < cellText_.size() / 2) &&
        (deadEnds_ < (size_t(1) << 14) || deadEnds_ < cellEnds_.size() / 2))
        return;
    std::string text;
    std::vector<uint32_t> ends;
    text.reserve(cellText_.size() - deadText_);
    ends.reserve(cellEnds_.size() - deadEnds_);
    for (Row& r : rows_) {
        const uint64_t t = text.size(), e = ends.size();
        text.append(cellText_, r.text, rowLength(r));
        ends.insert(ends.end(), cellEnds_.begin() + static_cast<ptrdiff_t>(r.ends),
                    cellEnds_.begin() + static_cast<ptrdiff_t>(r.ends + r.cells));
        r.text = t;
        r.ends = e;
    }
    cellText_ = std::move(text);
    cellEnds_ = std::move(ends);
    deadText_ = deadEnds_ = 0;
}

void TImportGrid::setRowCell(size_t row, size_t k, std::string_view text) {
    Row& r = rows_[row];
    if (k >= r.cells && text.empty()) return;
    // Text taken from the grid itself is copied first: the arenas may move.
    std::string own;
    if (!cellText_.empty() && text.data() >= cellText_.data() &&
        text.data() < cellText_.data() + cellText_.size()) {
        own.assign(text);
        text = own;
    }
    const uint32_t length = rowLength(r);
    const uint32_t begin = k == 0 ? 0 : (k <= r.cells ? cellEnds_[r.ends + k - 1] : length);
    const uint32_t oldLength = k < r.cells ? cellEnds_[r.ends + k] - begin : 0;
    if (uint64_t(length) - oldLength + text.size() > std::numeric_limits<uint32_t>::max())
        throw Exception("Line too long");
    if (k >= r.cells || text.size() > oldLength) {
        // Growing: only the last row of the arenas grows in place.
        moveRowToEnd(r);
        while (r.cells < k) appendRowCell(r, {});
        if (k == r.cells) {
            appendRowCell(r, text);
            compactCells();
            return;
        }
        const size_t grow = text.size() - oldLength;
        cellText_.insert(r.text + begin + oldLength, grow, '\0');
    } else if (text.size() < oldLength) {
        // Shrinking in place: the rest of the row moves up, the bytes it frees are left behind.
        const size_t shrink = oldLength - text.size();
        char* row0 = cellText_.data() + r.text;
        std::memmove(row0 + begin + text.size(), row0 + begin + oldLength,
                     length - begin - oldLength);
        if (r.text + length == cellText_.size()) cellText_.resize(cellText_.size() - shrink);
        else deadText_ += shrink;
    }
    if (!text.empty()) std::memcpy(cellText_.data() + r.text + begin, text.data(), text.size());
    const int64_t delta = static_cast<int64_t>(text.size()) - oldLength;
    if (delta != 0)
        for (size_t i = k; i < r.cells; ++i)
            cellEnds_[r.ends + i] = static_cast<uint32_t>(cellEnds_[r.ends + i] + delta);
    compactCells();
}

void TImportGrid::SetCells(int col, int row, std::string_view text) {
    if (col < 0 || row < 0) return;
    ++changes_;
    if (row >= RowCount()) {
        if (text.empty()) return;
        rows_.resize(static_cast<size_t>(row) + 1);
    }
    if (col >= colCount_) colCount_ = col + 1;
    if (col == 0) col0_[row].assign(text.data(), text.size());
    else setRowCell(static_cast<size_t>(row), static_cast<size_t>(col) - 1, text);
}

void TImportGrid::Reset() {
    ++changes_;
    clearCells(3);
    col0_.clear();
    numberedFrom_ = numberedTo_ = 0;
    numbers_.clear();
    colCount_ = 2;
    SetCells(0, 0, "Title:");
    SetCells(0, 1, "Type:");
    useTitles_ = false;
    Sheets.clear();
    UpdateCounts();
}

// ---- text sources ---------------------------------------------------------------------------

namespace {

bool isAscii(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    // Eight bytes at a time, a block of 64 before each look at the result.
    while (n >= 64) {
        uint64_t any = 0;
        for (int i = 0; i < 8; ++i) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            any |= w;
        }
        if (any & 0x8080808080808080ULL) return false;
        p += 64;
        n -= 64;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<uint8_t>(*p) >= 0x80) return false;
    return true;
}

// The encoding of bytes given whole (DecodeText, LoadText).
TTextEncoding encodingOf(std::string_view bytes) {
    return SniffTextEncoding(bytes.substr(0, kTextSniffBytes), bytes.size());
}

bool needsDecoding(std::string_view bytes, TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Utf8Bom:
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: return true;
    case TTextEncoding::Bytes: return !isAscii(bytes) && isValidUtf8(bytes);
    case TTextEncoding::NotText: return false;
    }
    return false;
}

std::string decoded(std::string_view bytes, TTextEncoding encoding) {
    const std::string_view body = bytes.substr(ByteOrderMarkLength(bytes, encoding));
    switch (encoding) {
    case TTextEncoding::Utf16LE: return Utf16ToCp1252(body, false);
    case TTextEncoding::Utf16BE: return Utf16ToCp1252(body, true);
    default: return needsDecoding(bytes, encoding) ? utf8ToCp1252(body) : std::string(bytes);
    }
}

}  // namespace

std::string TImportGrid::DecodeText(std::string_view bytes) { return decoded(bytes, encodingOf(bytes)); }

void TImportGrid::LoadText(std::string_view bytes) {
    text_.clear();
    const TTextEncoding encoding = encodingOf(bytes);
    if (needsDecoding(bytes, encoding)) {
        text_.assign(decoded(bytes, encoding));
    } else {
        text_.reserve(bytes.size());
        text_.assign(bytes);
    }
    loadLines();
}

void TImportGrid::LoadTextFile(const std::string& fileName) {
    std::string bytes;
    TTextEncoding encoding;
    {
        FileStream f(fileName, FileStream::Mode::OpenRead);  // a FIFO or device: refused here
        const auto size = static_cast<uint64_t>(f.size());
        // The first bytes tell a file that is no text before the rest is read.
        std::string head(static_cast<size_t>(std::min<uint64_t>(size, kTextSniffBytes)), '\0');
        f.readExact(head.data(), head.size());
        encoding = SniffTextEncoding(head, size);
        if (encoding == TTextEncoding::NotText) throw Exception("'" + fileName + "' is not a text file.");
        // The load holds the text twice at most: the file's bytes beside the text converted from
        // them, then the text beside its cut cells (the bytes go once converted).
        CheckLoadFits("'" + fileName + "'", size, 2 * size);
        ReserveToWrite(bytes, static_cast<size_t>(size));
        bytes.assign(head);
        bytes.resize(static_cast<size_t>(size));
        f.readExact(bytes.data() + head.size(), bytes.size() - head.size());
    }
    if (needsDecoding(bytes, encoding)) {
        text_.clear();
        text_.assign(decoded(bytes, encoding));
        std::string().swap(bytes);  // the cut below needs the room
    } else {
        text_ = std::move(bytes);
    }
    loadLines();
}

void TImportGrid::loadLines() {
    lineStarts_.clear();
    lineEnds_.clear();
    const char* const p = text_.data();
    const size_t n = text_.size();
    const bool lfOnly = std::memchr(p, '\r', n) == nullptr;
    const size_t breaks = countByte(text_, '\n') + (lfOnly ? 0 : countByte(text_, '\r'));
    // Each line becomes a grid row (an int, after the two head rows) with its two ends; the cut
    // cells take as much again as the text.
    if (breaks >= static_cast<size_t>(std::numeric_limits<int>::max() - 3))
        throw Exception("The text has more lines than the preview holds (" +
                        std::to_string(std::numeric_limits<int>::max() - 3) + " at most).");
    CheckLoadFits("The text", n, n + (breaks + 1) * (2 * sizeof(size_t) + sizeof(Row) + sizeof(uint32_t)));
    ReserveToWrite({&lineStarts_, &lineEnds_}, breaks + 1);
    size_t start = 0;
    if (lfOnly) {
        while (start < n) {
            const auto* lf = static_cast<const char*>(std::memchr(p + start, '\n', n - start));
            if (!lf) break;
            lineStarts_.push_back(start);
            lineEnds_.push_back(static_cast<size_t>(lf - p));
            start = static_cast<size_t>(lf - p) + 1;
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (c != '\r' && c != '\n') continue;
            lineStarts_.push_back(start);
            lineEnds_.push_back(i);
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
            start = i + 1;
        }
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

size_t TImportGrid::cutLine(std::string_view s, int row, size_t at) {
    Row& r = rows_[static_cast<size_t>(row)];
    r.text = at;
    r.ends = cellEnds_.size();
    r.cells = 0;
    bool delimiter[256] = {};
    delimiter[uint8_t(',')] = Comma;
    delimiter[uint8_t(' ')] = Space;
    delimiter[uint8_t('\t')] = Tab;
    const bool quote = Quote;
    // The cut is written straight into the room ParseText made: it is never longer than the line.
    // Unquoted runs go eight bytes at a time while no delimiter is among them; the bytes stored
    // past the run's end are overwritten next (the cut never overtakes the line).
    const uint64_t comma = Comma ? broadcast(',') : 0, tab = Tab ? broadcast('\t') : 0,
                   space = Space ? broadcast(' ') : 0;
    auto anyDelimiter = [&](uint64_t w) {
        return (Comma ? bytesEqual(w, comma) : 0) | (Tab ? bytesEqual(w, tab) : 0) |
               (Space ? bytesEqual(w, space) : 0);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto* const end = p + s.size();
    char* const first = cellText_.data() + at;
    char* out = first;
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        bool quoted = quote && p < end && *p == '"';
        if (quoted) ++p;
        // Up to the closing quote, then up to the delimiter.
        for (;;) {
            if (!quoted) {
                while (end - p >= 8) {
                    uint64_t w;
                    std::memcpy(&w, p, 8);
                    std::memcpy(out, &w, 8);
                    const uint64_t hit = anyDelimiter(w);
                    if (hit) {
                        const int n = __builtin_ctzll(hit) / 8;
                        p += n;
                        out += n;
                        break;
                    }
                    p += 8;
                    out += 8;
                }
                while (p < end && !delimiter[*p]) *out++ = static_cast<char>(*p++);
                if (p < end) ++p;  // the delimiter
                break;
            }
            while (p < end && *p != '"') *out++ = static_cast<char>(*p++);
            if (p == end) break;
            ++p;
            quoted = false;
        }
        const auto length = static_cast<uint64_t>(out - first);
        if (length > std::numeric_limits<uint32_t>::max() || r.cells >= kMaxCells)
            throw Exception("Line too long");
        cellEnds_.push_back(static_cast<uint32_t>(length));
        ++r.cells;
    }
    if (static_cast<int>(r.cells) + 1 > colCount_) colCount_ = static_cast<int>(r.cells) + 1;
    return at + static_cast<size_t>(out - first);
}

void TImportGrid::ParseText() {
    ++changes_;
    const std::string title0(Cells(0, 0)), type0(Cells(0, 1));
    // The title and type rows keep their cells.
    std::vector<std::string> head[2];
    for (int r = 0; r < 2 && r < RowCount(); ++r)
        for (uint32_t k = 0; k < rows_[static_cast<size_t>(r)].cells; ++k)
            head[r].emplace_back(rowCell(rows_[static_cast<size_t>(r)], k));
    clearCells(lineEnds_.size() + 2);
    col0_.erase(col0_.lower_bound(2), col0_.end());
    numberedFrom_ = numberedTo_ = 0;
    numbers_.clear();
    size_t headBytes = 0;
    for (const auto& h : head)
        for (const std::string& cell : h) headBytes += cell.size();
    ReserveToWrite(cellText_, text_.size() + headBytes);
    for (int r = 0; r < 2; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        row.text = cellText_.size();
        row.ends = cellEnds_.size();
        for (const std::string& cell : head[r]) appendRowCell(row, cell);
    }
    colCount_ = 2;
    // The cut is never longer than the text. The cells to expect are taken from a sample of
    // the lines.
    size_t at = cellText_.size();
    cellText_.resize(at + text_.size());
    const size_t lines = lineEnds_.size();
    const size_t sample = lines > 1024 ? 64 : lines;
    for (size_t i = 0; i < lines; ++i) {
        if (i == sample && sample < lines) {
            const size_t sampled = std::max<size_t>(1, lineEnds_[i - 1] - lineStarts_[0]);
            const double perByte = static_cast<double>(cellEnds_.size()) / static_cast<double>(sampled);
            const double expected = perByte * 1.125 * static_cast<double>(text_.size());
            ReserveToWrite(cellEnds_, static_cast<size_t>(expected) + lines);
        }
        at = cutLine(std::string_view(text_).substr(lineStarts_[i], lineEnds_[i] - lineStarts_[i]),
                     static_cast<int>(i) + 2, at);
    }
    cellText_.resize(at);
    if (rows_.size() < 3) rows_.resize(3);  // an empty source still shows one empty row
    // Titles and types of columns the new cut no longer has are dropped.
    for (int r = 0; r < 2; ++r)
        dropRowCells(rows_[static_cast<size_t>(r)], static_cast<uint32_t>(colCount_ - 1));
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
    lineStarts_.shrink_to_fit();
    lineEnds_.clear();
    lineEnds_.shrink_to_fit();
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

namespace {

// A sheet file's bytes, once its size is weighed against the memory left: the reader holds the
// bytes and the cells it puts into the grid, at least as much again.
std::vector<uint8_t> readSheetFile(const std::string& fileName) {
    FileStream f(fileName, FileStream::Mode::OpenRead);
    const auto size = static_cast<uint64_t>(f.size());
    CheckLoadFits("'" + fileName + "'", size, 2 * size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    f.readExact(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

void TImportGrid::LoadExcelFile(const std::string& fileName) {
    const std::vector<uint8_t> bytes = readSheetFile(fileName);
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
    const std::vector<uint8_t> bytes = readSheetFile(fileName);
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
    ++changes_;
    dataRowCount_ = RowCount() - (useTitles_ ? 3 : 2);
    // Column 0 of the title line is empty, the data rows are numbered from 1.
    col0_.erase(col0_.lower_bound(2), col0_.end());
    numberedFrom_ = HeaderRows() + 1;
    numberedTo_ = RowCount();
    numbers_.clear();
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

namespace {

// Cells as the run time reads them, with the common shapes read here at once: a plain decimal
// Integer of up to nine digits, and a Float of [-]digits[separator digits] whose digits make an
// integer below 2^53 and whose fraction has at most 22 digits. That integer and the power of ten
// are exact doubles, so their quotient is the correctly rounded value the run time's conversion
// gives, bit for bit. Every other text goes to the run time.
std::optional<int32_t> cellInteger(std::string_view s) {
    const size_t n = s.size();
    const size_t i = n > 0 && s[0] == '-' ? 1 : 0;
    if (n > i && n - i <= 9) {
        int32_t v = 0;
        size_t j = i;
        for (; j < n; ++j) {
            const unsigned d = static_cast<unsigned>(static_cast<uint8_t>(s[j])) - '0';
            if (d > 9) break;
            v = v * 10 + static_cast<int32_t>(d);
        }
        if (j == n) return i ? -v : v;
    }
    return TryStrToInt(s);
}

// The value goes straight to `out` (true), or the text is refused (false).
bool cellFloat(std::string_view s, const FormatSettings& fs, double& out) {
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t n = s.size();
    size_t i = n > 0 && s[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    auto digit = [&s](size_t k) { return static_cast<unsigned>(static_cast<uint8_t>(s[k])) - '0'; };
    uint64_t m = 0;
    size_t digits = 0, fraction = 0;
    for (; i < n && digit(i) <= 9; ++i, ++digits) m = m * 10 + digit(i);
    if (i < n && s[i] == fs.decimalSeparator) {
        ++i;
        for (; i < n && digit(i) <= 9; ++i, ++fraction) m = m * 10 + digit(i);
        digits += fraction;
    }
    if (i == n && digits > 0 && digits <= 19 && fraction <= 22 && m <= (uint64_t(1) << 53)) {
        const double v = static_cast<double>(m) / kPow10[fraction];
        out = negative ? -v : v;
        return true;
    }
    const std::optional<double> v = TryStrToFloat(s, fs);
    if (v) out = *v;
    return v.has_value();
}

}  // namespace

std::optional<TImportError> TImportGrid::ValidateCells() {
    const char sep = Settings.thousandSeparator;
    const bool sepIsDelimiter = isDelimiter(sep);
    constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
    parsedAt_ = UINT64_MAX;
    parsed_.assign(static_cast<size_t>(colCount_), {});
    const int first = HeaderRows() + 1;
    const int rows = RowCount();
    const size_t dataRows = static_cast<size_t>(std::max(0, rows - first));
    enum Kind : uint8_t { kText, kInt, kFloat, kDate, kBool };
    std::vector<Kind> kinds(static_cast<size_t>(colCount_), kText);
    std::vector<double*> numbers(static_cast<size_t>(colCount_), nullptr);
    std::vector<TCellBuffer*> numberColumns;
    for (int c = 1; c < colCount_; ++c) {
        const std::string_view type = Cells(c, 1);
        Kind& kind = kinds[static_cast<size_t>(c)];
        kind = type == kImportTypeInteger ? kInt
               : type == kImportTypeFloat ? kFloat
               : type == kImportTypeDate  ? kDate
               : type == kImportTypeBoolean ? kBool
                                            : kText;
        if (kind == kInt || kind == kFloat) numberColumns.push_back(&parsed_[static_cast<size_t>(c)]);
    }
    ReserveToWrite(std::span<TCellBuffer* const>(numberColumns), dataRows * sizeof(double));
    for (size_t c = 0; c < parsed_.size(); ++c) {
        if (parsed_[c].capacity() == 0) continue;
        parsed_[c].resize(dataRows * sizeof(double));
        numbers[c] = reinterpret_cast<double*>(parsed_[c].data());
    }
    // Row by row, as the cells lie in memory; the fault reported is the first in column order,
    // so columns after one found faulty are no longer read. Integer cells written back without
    // their thousands separator are written once the fault is known: only those before it.
    int badCol = colCount_, badRow = 0;
    const char* badMessage = nullptr;
    struct Rewrite {
        int col, row;
        std::string text;
    };
    std::vector<Rewrite> rewrites;
    for (int r = first; r < rows; ++r) {
        const Row& row = rows_[static_cast<size_t>(r)];
        const size_t i = static_cast<size_t>(r - first);
        const char* const text = cellText_.data() + row.text;
        const uint32_t* const ends = cellEnds_.data() + row.ends;
        uint32_t begin = 0;
        for (int c = 1; c < badCol; ++c) {
            const Kind kind = kinds[static_cast<size_t>(c)];
            std::string_view cell;
            if (static_cast<uint32_t>(c) <= row.cells) {
                cell = std::string_view(text + begin, ends[c - 1] - begin);
                begin = ends[c - 1];
            }
            const char* fault = nullptr;
            if (cell.empty()) {
                if (kind == kInt || kind == kFloat) numbers[static_cast<size_t>(c)][i] = kEmpty;
                continue;
            }
            switch (kind) {
            case kInt: {
                std::optional<int32_t> v;
                const size_t p = sepIsDelimiter ? std::string_view::npos : cell.find(sep);
                if (p == std::string_view::npos) {
                    v = cellInteger(cell);
                } else {
                    std::string s(cell);
                    s.erase(p, 1);
                    if ((v = TryStrToInt(s))) rewrites.push_back({c, r, std::move(s)});
                }
                if (v) numbers[static_cast<size_t>(c)][i] = *v;
                else fault = "Invalid Integer";
                break;
            }
            case kFloat:
                if (!cellFloat(cell, Settings, numbers[static_cast<size_t>(c)][i]))
                    fault = "Invalid Floating-Point number";
                break;
            case kDate:
                if (!TryStrToDateTime(cell, Settings)) fault = "Invalid Date";
                break;
            case kBool: {
                const std::string u = UpperCase(cell);
                if (u != "TRUE" && u != "FALSE")
                    fault = "Invalid Boolean (must be either True or False";
                break;
            }
            case kText: break;
            }
            if (fault) {
                badCol = c;
                badRow = r;
                badMessage = fault;
            }
        }
    }
    for (Rewrite& w : rewrites)
        if (w.col < badCol || (w.col == badCol && w.row < badRow)) SetCells(w.col, w.row, w.text);
    if (badMessage) return TImportError{badCol, badRow, badMessage};
    parsedAt_ = changes_;
    return std::nullopt;
}

std::optional<std::span<const double>> TImportGrid::ParsedNumbers(int col) const {
    if (parsedAt_ != changes_ || col < 1 || static_cast<size_t>(col) >= parsed_.size()) return std::nullopt;
    const TCellBuffer& v = parsed_[static_cast<size_t>(col)];
    const size_t rows = static_cast<size_t>(std::max(0, RowCount() - HeaderRows() - 1));
    if (v.size() != rows * sizeof(double) || v.capacity() == 0) return std::nullopt;
    return std::span<const double>(reinterpret_cast<const double*>(v.data()), rows);
}

TCellBuffer TImportGrid::TakeParsedNumbers(int col) {
    if (!ParsedNumbers(col)) return {};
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
                                    "underscore character (a..z,A..Z,0..9,_)"};
        std::string key = UpperCase(t);
        if (seen.count(key)) return TImportError{c, 2, "Duplicate Title found in Column " + num};
        if (TExprParse::IsExprKeyword(t) || key == "RECNO")
            return TImportError{c, 2, "Keyword found as Title in Column " + num};
        seen.insert(std::move(key));
    }
    return std::nullopt;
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
    return TImportError{widest, longestRow[static_cast<size_t>(widest)],
                        "Text too long in Column " + std::to_string(widest) + " (" +
                            std::to_string(longest[static_cast<size_t>(widest)]) + " characters)"};
}

std::optional<TImportError> TImportGrid::Validate() {
    if (auto e = ValidateCells()) return e;
    if (auto e = ValidateWidths()) return e;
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
        dropRowCells(rows_[static_cast<size_t>(first)], 0);
        col0_.erase(first);
        ++first;
    }
    for (int r = first; r <= last; ++r) dropRowCells(rows_[static_cast<size_t>(r)], 0);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    compactCells();
    // Row numbers of rows that moved up are rewritten by the counts; stale ones past the end go.
    UpdateCounts();
}

void TImportGrid::DeleteCols(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, colCount_ - 1);
    if (first > last) return;
    ++changes_;
    const bool all = last - first + 1 == colCount_ - 1;
    // Every row is written again without the deleted columns (and with an empty first one when
    // all go), into fresh arenas.
    const std::string oldText = std::move(cellText_);
    const std::vector<uint32_t> oldEnds = std::move(cellEnds_);
    cellText_.clear();
    cellEnds_.clear();
    cellText_.reserve(oldText.size() - deadText_);
    cellEnds_.reserve(oldEnds.size() - deadEnds_);
    deadText_ = deadEnds_ = 0;
    for (Row& r : rows_) {
        const Row old = r;
        r = Row{cellText_.size(), cellEnds_.size(), 0};
        for (uint32_t k = 0; k < old.cells; ++k) {
            const int c = static_cast<int>(k) + 1;
            if (c >= first && c <= last && !(all && c == first)) continue;
            const uint32_t b = k == 0 ? 0 : oldEnds[old.ends + k - 1];
            const std::string_view cell =
                (all && c == first)
                    ? std::string_view{}
                    : std::string_view(oldText).substr(old.text + b, oldEnds[old.ends + k] - b);
            appendRowCell(r, cell);
        }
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

}  // namespace korb
