// Text sources of the import grid: the text kept line by line and each line cut into cells.
#include "io/uImportGrid.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "io/uImportGrid_Internal.h"
#include "platform/rtl/MemoryCheck.h"
#include "io/uImportGrid_Text.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Stream.h"

namespace korb {

using namespace importgrid;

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

}  // namespace

void TImportGrid::LoadText(std::string_view bytes, std::string_view what) {
    text_.clear();
    replacedAt_.clear();
    const TTextEncoding encoding = TextEncodingOf(bytes);
    if (NeedsDecoding(bytes, encoding)) {
        text_.assign(DecodedText(bytes, encoding, &replacedAt_));
    } else {
        text_.reserve(bytes.size());
        text_.assign(bytes);
    }
    loadLines(what);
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
    replacedAt_.clear();
    if (NeedsDecoding(bytes, encoding)) {
        text_.clear();
        text_.assign(DecodedText(bytes, encoding, &replacedAt_));
        std::string().swap(bytes);  // the cut below needs the room
    } else {
        text_ = std::move(bytes);
    }
    loadLines("'" + fileName + "'");
}

void TImportGrid::loadLines(std::string_view what) {
    // An empty text would come in as one empty record.
    if (text_.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Exception(std::string(what) + " holds no data.");
    if (GuessDelimiters) GuessDelimitersOf(text_);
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
    TitlesOverRowNames();
    FinishLoad();
}

bool TImportGrid::OffersListSeparator(const FormatSettings& fs) {
    const char c = fs.listSeparator;
    return c != ',' && c != ' ' && c != '\t' && c != '"' && c != '\0' && c != '\r' && c != '\n';
}

void TImportGrid::UseDefaultDelimiters() {
    Comma = Settings.decimalSeparator != ',';
    Tab = true;
    Space = false;
    Quote = true;
    semicolonBox_ = false;
    ListSeparator = OffersListSeparator(Settings);
}

char TImportGrid::ListSeparatorChar() const {
    if (OffersListSeparator(Settings)) return Settings.listSeparator;
    return semicolonBox_ ? ';' : '\0';
}

bool TImportGrid::isDelimiter(char c) const {
    return (c == ',' && Comma) || (c == ' ' && Space) || (c == '\t' && Tab) ||
           (ListSeparator && c != '\0' && c == ListSeparatorChar());
}

size_t TImportGrid::cutRecord(size_t& line, int row, size_t at) {
    Row& r = rows_[static_cast<size_t>(row)];
    r.text = at;
    r.ends = cellEnds_.size();
    r.cells = 0;
    bool delimiter[256] = {};
    delimiter[uint8_t(',')] = Comma;
    delimiter[uint8_t(' ')] = Space;
    delimiter[uint8_t('\t')] = Tab;
    const char listChar = ListSeparatorChar();
    const bool list = ListSeparator && listChar != '\0';
    if (list) delimiter[uint8_t(listChar)] = true;
    const bool quote = Quote;
    // The cut is written straight into the room ParseText made: it is never longer than the text
    // it is cut from (a doubled quote gives one, a line break inside quotes is copied as it
    // stands). Unquoted runs go eight bytes at a time while no delimiter is among them; the bytes
    // stored past the run's end are overwritten next (the cut never overtakes the text).
    const uint64_t comma = Comma ? broadcast(',') : 0, tab = Tab ? broadcast('\t') : 0,
                   space = Space ? broadcast(' ') : 0,
                   listSeparator = list ? broadcast(static_cast<uint8_t>(listChar)) : 0;
    auto anyDelimiter = [&](uint64_t w) {
        return (Comma ? bytesEqual(w, comma) : 0) | (Tab ? bytesEqual(w, tab) : 0) |
               (Space ? bytesEqual(w, space) : 0) | (list ? bytesEqual(w, listSeparator) : 0);
    };
    const auto* const text = reinterpret_cast<const uint8_t*>(text_.data());
    const size_t lines = lineEnds_.size();
    const uint8_t* p = text + lineStarts_[line];
    const uint8_t* end = text + lineEnds_[line];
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
            // Inside quotes a doubled quote is one quote, and a line break belongs to the cell:
            // the record goes on on the next line. A quote left open at the end of the text
            // takes the rest of it.
            while (p < end && *p != '"') *out++ = static_cast<char>(*p++);
            if (p == end) {
                if (line + 1 >= lines) break;
                for (const uint8_t* b = end; b < text + lineStarts_[line + 1]; ++b) *out++ = static_cast<char>(*b);
                ++line;
                p = text + lineStarts_[line];
                end = text + lineEnds_[line];
                continue;
            }
            if (end - p >= 2 && p[1] == '"') {
                *out++ = '"';
                p += 2;
                continue;
            }
            ++p;
            quoted = false;
        }
        const auto length = static_cast<uint64_t>(out - first);
        if (length > std::numeric_limits<uint32_t>::max() || r.cells >= kMaxCells)
            throw Exception("Line too long");
        // A '?' the decoding put in lies in this cell when the cut has passed it now (nothing
        // between cells, blanks and delimiters, can be one).
        if (replacedNext_ < replacedAt_.size() && replacedAt_[replacedNext_] < static_cast<size_t>(p - text)) {
            ++replacedCells_;
            while (replacedNext_ < replacedAt_.size() && replacedAt_[replacedNext_] < static_cast<size_t>(p - text))
                ++replacedNext_;
        }
        cellEnds_.push_back(static_cast<uint32_t>(length));
        ++r.cells;
    }
    ++line;
    if (r.cells == 0) r = Row{};  // a row with no cells holds no offsets
    if (static_cast<int>(r.cells) + 1 > colCount_) colCount_ = static_cast<int>(r.cells) + 1;
    return at + static_cast<size_t>(out - first);
}

void TImportGrid::ParseText() {
    ++changes_;
    replacedNext_ = 0;
    replacedCells_ = 0;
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
        if (head[r].empty()) continue;
        Row& row = rows_[static_cast<size_t>(r)];
        row.text = cellText_.size();
        row.ends = cellEnds_.size();
        for (const std::string& cell : head[r]) {
            cellText_.append(cell);
            cellEnds_.push_back(static_cast<uint32_t>(cellText_.size() - row.text));
        }
        row.cells = static_cast<uint32_t>(head[r].size());
    }
    colCount_ = 2;
    // The cut is never longer than the text. The cells to expect are taken from a sample of
    // the lines.
    size_t at = cellText_.size();
    cellText_.resize(at + text_.size());
    // Each record is a line, or several when quotes hold line breaks: rows left over at the end
    // are dropped.
    const size_t lines = lineEnds_.size();
    const size_t sample = lines > 1024 ? 64 : lines;
    bool sampled = sample == lines;
    int row = 2;
    for (size_t line = 0; line < lines; ++row) {
        if (!sampled && line >= sample) {
            sampled = true;
            const size_t bytes = std::max<size_t>(1, lineEnds_[line - 1] - lineStarts_[0]);
            const double perByte = static_cast<double>(cellEnds_.size()) / static_cast<double>(bytes);
            const double expected = perByte * 1.125 * static_cast<double>(text_.size());
            ReserveToWrite(cellEnds_, static_cast<size_t>(expected) + lines);
        }
        at = cutRecord(line, row, at);
    }
    cellText_.resize(at);
    rows_.resize(std::max<size_t>(3, static_cast<size_t>(row)));  // an empty source still shows one empty row
    // Titles and types of columns the new cut no longer has are dropped.
    for (int r = 0; r < 2; ++r)
        dropRowCells(rows_[static_cast<size_t>(r)], static_cast<uint32_t>(colCount_ - 1));
    SetCells(0, 0, title0.empty() ? "Title:" : title0);
    SetCells(0, 1, type0.empty() ? "Type:" : type0);
}

void TImportGrid::ReparseText() {
    // Types the user chose stay with their columns; the others are detected again, since the
    // cells under them are new (another delimiter cuts other cells).
    std::vector<std::string> chosen;
    for (int c = 0; c < colCount_; ++c) chosen.emplace_back(TypeSetByUser(c) ? Cells(c, 1) : std::string_view{});
    const std::vector<bool> typedByUser = typedByUser_;
    ParseText();
    TitlesOverRowNames();
    if (useTitles_) DropOwnRecordNumbers();
    ApplyTitles();
    typedByUser_ = typedByUser;
    typedByUser_.resize(static_cast<size_t>(colCount_));
    for (int c = 1; c < colCount_; ++c)
        SetCells(c, 1, TypeSetByUser(c) ? chosen[static_cast<size_t>(c)] : DetectColumnType(c));
}

void TImportGrid::ClearTextBuffer() {
    replacedAt_.clear();
    replacedAt_.shrink_to_fit();
    replacedNext_ = 0;
    text_.clear();
    text_.shrink_to_fit();
    lineStarts_.clear();
    lineStarts_.shrink_to_fit();
    lineEnds_.clear();
    lineEnds_.shrink_to_fit();
}

}  // namespace korb
