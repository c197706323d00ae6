// Arbitrary bytes as a text or clipboard source of the import grid, then a sequence of the user's
// edits. The first byte picks the delimiter and quote boxes and the locale; the low four bits of
// the second byte count the edits that follow, three bytes each (what, and two places: the edit
// is `what` % 12; for the edits that change the cells, `what` / 12 above 0 makes allocation
// number `what` / 12 - 1 of the edit fail, 0 none); its high
// four bits, 14 or 15, repeat the text 1,500 or 3,000 times (32 KiB at most) so that the grid
// holds thousands of rows, and stretch the edits' rows as far; the rest is the text. Validations
// may come between the edits, as the preview's Import button makes them.
//
// Beside the grid runs a plain model, rows of strings edited by the obvious code; after every
// edit every cell of the grid must equal the model's and the grid's storage must keep its rules
// (CheckStorage). The storage is reclaimed at the lowest thresholds, so that small inputs compact
// it as often as large files do. An edit may fail only in the program's own words
// (korb::Exception), or for want of memory where an allocation was made to fail
// (std::bad_alloc), and then must leave every cell as it was. Loading, validation, the overview,
// the edits and the fill of a data set must neither crash nor leave the grid inconsistent.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/StatData.h"
#include "io/uImportGrid.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "tests/io/FailingAllocation.h"

namespace {

using korb::test::FailingAllocation;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "import_text: %s\n", what.c_str());
    std::abort();
}

void checkError(const korb::TImportGrid& g, const std::optional<korb::TImportError>& error) {
    if (error && (error->Col < 1 || error->Col >= g.ColCount() || error->Row < 2 ||
                  error->Row >= g.RowCount()))
        fail("an error outside the data cells");
}

// Up to `n` characters of `text` from `from`, wherever `from` lies.
std::string_view part(std::string_view text, size_t from, size_t n = std::string_view::npos) {
    return from >= text.size() ? std::string_view{} : text.substr(from, n);
}

// The grid as rows of strings: cells[r][c] for columns 1..cols - 1 (column 0 unused).
struct Model {
    std::vector<std::vector<std::string>> cells;
    int cols = 0;
    bool useTitles = false;

    int rows() const { return static_cast<int>(cells.size()); }
    std::string& at(int c, int r) { return cells[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
    std::string_view cell(int c, int r) const {
        if (r < 0 || r >= rows() || c < 1 || c >= cols) return {};
        return cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
    }
    // Writing column c widens the grid to it.
    void widen(int c) {
        if (c < cols) return;
        cols = c + 1;
        for (auto& row : cells) row.resize(static_cast<size_t>(cols));
    }
    // Row 0 of columns first..last follows the title line, with titles.
    void titlesFollow(int first, int last) {
        if (!useTitles) return;
        for (int c = std::max(first, 1); c <= last && c < cols; ++c) at(c, 0) = korb::Trim(at(c, 2));
    }
};

Model modelOf(const korb::TImportGrid& g) {
    Model m;
    m.cols = g.ColCount();
    m.useTitles = g.UseTitles();
    m.cells.resize(static_cast<size_t>(g.RowCount()));
    for (int r = 0; r < m.rows(); ++r) {
        m.cells[static_cast<size_t>(r)].resize(static_cast<size_t>(m.cols));
        for (int c = 1; c < m.cols; ++c) m.at(c, r) = g.Cell(c, r);
    }
    return m;
}

void compare(const korb::TImportGrid& g, const Model& m, const char* after) {
    if (const auto fault = g.CheckStorage()) fail(std::string("storage after ") + after + ": " + *fault);
    if (g.RowCount() != m.rows() || g.ColCount() != m.cols)
        fail(std::string("size after ") + after + ": " + std::to_string(g.ColCount()) + " x " +
             std::to_string(g.RowCount()) + ", model " + std::to_string(m.cols) + " x " + std::to_string(m.rows()));
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 1; c <= m.cols + 1; ++c)
            if (g.Cells(c, r) != m.cell(c, r))
                fail(std::string("cell (") + std::to_string(c) + ", " + std::to_string(r) + ") after " + after +
                     ": '" + g.Cell(c, r) + "', model '" + std::string(m.cell(c, r)) + "'");
}

// The model's search test and replacement, written plainly.
bool sameText(std::string_view a, std::string_view b, bool matchCase) {
    return matchCase ? a == b : korb::SameText(a, b);
}
bool contains(std::string_view hay, std::string_view needle, bool matchCase) {
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (sameText(hay.substr(i, needle.size()), needle, matchCase)) return true;
    return false;
}
bool matches(const korb::TImportSearch& s, std::string_view cell) {
    if (s.ExactMatch) return sameText(cell, s.Text, s.MatchCase);
    return !s.Text.empty() && contains(cell, s.Text, s.MatchCase);
}
std::string replacedText(const korb::TImportSearch& s, const std::string& cell) {
    if (s.ReplaceCell) return s.Replacement;
    if (s.Text.empty()) return cell;
    std::string out;
    for (size_t i = 0; i < cell.size();) {
        if (i + s.Text.size() <= cell.size() && sameText(std::string_view(cell).substr(i, s.Text.size()), s.Text, s.MatchCase)) {
            out += s.Replacement;
            i += s.Text.size();
        } else {
            out += cell[i++];
        }
    }
    return out;
}

void modelDeleteCols(Model& m, int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, m.cols - 1);
    if (first > last) return;
    const bool all = last - first + 1 == m.cols - 1;
    for (auto& row : m.cells) {
        if (all) row[static_cast<size_t>(first)].clear();
        row.erase(row.begin() + first + (all ? 1 : 0), row.begin() + last + 1);
    }
    m.cols -= last - first + 1 - (all ? 1 : 0);
}

void modelDeleteRows(Model& m, int first, int last) {
    first = std::max(first, 2);
    last = std::min(last, m.rows() - 1);
    if (first > last) return;
    if (last - first + 1 == m.rows() - 2) {
        for (auto& cell : m.cells[static_cast<size_t>(first)]) cell.clear();
        ++first;
    }
    m.cells.erase(m.cells.begin() + first, m.cells.begin() + last + 1);
}

int modelReplaceAll(Model& m, const korb::TImportSearch& s, int col, int row) {
    if (s.FromStart) {
        col = 1;
        row = 2;
    }
    int count = 0;
    const auto visit = [&](int c, int r) {
        if (!matches(s, m.cell(c, r))) return;
        m.at(c, r) = replacedText(s, m.at(c, r));
        if (r == 2) m.titlesFollow(c, c);  // row 0 follows the title line
        ++count;
    };
    if (s.LeftToRight) {
        for (int c = std::max(col, 1); c < m.cols; ++c)
            for (int r = c == col ? std::max(row, 2) : 2; r < m.rows(); ++r) visit(c, r);
    } else {
        for (int r = std::max(row, 2); r < m.rows(); ++r)
            for (int c = r == row ? std::max(col, 1) : 1; c < m.cols; ++c) visit(c, r);
    }
    return count;
}

void modelPaste(Model& m, int col, int row, std::string_view text) {
    col = std::max(col, 1);
    row = std::max(row, 2);
    // Lines end at CR LF, CR or LF; a break at the very end starts no line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            lines.back() += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i + 1 < text.size()) lines.emplace_back();
    }
    int lastCol = col, r = row;
    for (size_t i = 0; i < lines.size() && row + static_cast<int>(i) < m.rows(); ++i) {
        r = row + static_cast<int>(i);
        int c = col;
        std::string cell;
        for (size_t j = 0; j <= lines[i].size() && c < m.cols; ++j) {
            if (j < lines[i].size() && lines[i][j] != '\t') {
                cell += lines[i][j];
                continue;
            }
            m.at(c, r) = cell;
            lastCol = std::max(lastCol, c);
            cell.clear();
            ++c;
        }
    }
    if (row == 2) m.titlesFollow(col, lastCol);
}

std::string modelCopy(const Model& m, int left, int top, int right, int bottom) {
    std::string out;
    for (int r = std::max(0, top); r <= bottom && r < m.rows(); ++r) {
        if (r > std::max(0, top)) out += "\r\n";
        for (int c = std::max(0, left); c <= right && c < m.cols; ++c) {
            if (c > std::max(0, left)) out += '\t';
            out += m.cell(c, r);  // `left` is never column 0 here
        }
    }
    return out;
}

// Validation writes back only Integer cells of data rows, each without the first of a
// separator it held; every other cell stays.
void modelValidated(const korb::TImportGrid& g, Model& m) {
    if (g.RowCount() != m.rows() || g.ColCount() != m.cols) fail("validation changed the grid's size");
    const int firstData = g.UseTitles() ? 3 : 2;
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 1; c < m.cols; ++c) {
            const std::string_view now = g.Cells(c, r), was = m.cell(c, r);
            if (now == was) continue;
            size_t p = 0;
            while (p < now.size() && p < was.size() && now[p] == was[p]) ++p;
            std::string cleaned(was);
            if (p < cleaned.size()) cleaned.erase(p, 1);
            if (r < firstData || m.cell(c, 1) != korb::kImportTypeInteger || now != cleaned ||
                was.find(was[p]) != p)
                fail("validation wrote cell (" + std::to_string(c) + ", " + std::to_string(r) + ")");
            m.at(c, r) = cleaned;
        }
}

// One edit of the preview on the grid and on the model; `a` and `b` pick places within (and just
// past) the grid, rows `stride` apart.
void edit(korb::TImportGrid& g, Model& m, uint8_t what, uint8_t a, uint8_t b, std::string_view text, int stride) {
    static constexpr std::string_view kTypes[] = {
        korb::kImportTypeInteger, korb::kImportTypeFloat, korb::kImportTypeDate,
        korb::kImportTypeBoolean, korb::kImportTypeCharacter};
    static constexpr const char* kNames[] = {"DeleteCols", "DeleteRows", "SetColumnType", "Validate",
                                             "ReplaceAll", "EditCells", "SetUseTitles", "AutoCorrectTitles",
                                             "PasteCells", "CutCells", "SetCells", "DetectColumnTypes"};
    const int cols = g.ColCount(), rows = g.RowCount();
    const int col = 1 + a % cols;
    const int row = 2 + static_cast<int>((static_cast<int64_t>(a) * stride) % (rows > 2 ? rows - 1 : 1));
    const int col2 = col + b % 3, row2 = row + (b % 4) * stride;
    // The edits of the cells, every one whole or not at all, may be made to fail at the chosen
    // allocation; the model's own work never is.
    const long failAt = what / 12 - 1;
    const auto failing = [failAt](auto&& run) {
        FailingAllocation f(failAt);
        return run();
    };
    // Each case edits the grid first and the model after it, so that an edit that throws leaves
    // the model as the grid was.
    try {
        switch (what % 12) {
        case 0:
            failing([&] { g.DeleteCols(col, col2); });
            modelDeleteCols(m, col, col2);
            break;
        case 1:
            failing([&] { g.DeleteRows(row, row2); });
            modelDeleteRows(m, row, row2);
            break;
        case 2:
            g.SetColumnType(col, kTypes[b % 5]);
            if (col < m.cols) m.at(col, 1) = kTypes[b % 5];
            break;
        case 3:
            checkError(g, g.Validate());
            modelValidated(g, m);
            break;
        case 4: {
            g.Search.Text = part(text, 0, b % 3);
            g.Search.Replacement = part(text, b % 5, b % 2);
            g.Search.ReplaceCell = b & 8;
            g.Search.FromStart = b & 16;
            g.Search.MatchCase = b & 32;
            g.Search.LeftToRight = !(b & 64);
            g.Search.ExactMatch = b & 128;
            const int count = failing([&] { return g.ReplaceAll(col, row); });
            if (count != modelReplaceAll(m, g.Search, col, row)) fail("Replace All counted otherwise");
            break;
        }
        case 5: {
            // From the type row down, the text must name a type, which the type row takes by
            // its name; otherwise nothing changes.
            const int top = b & 128 ? 1 : row;
            const std::string_view t = top == 1 && (b & 64) ? kTypes[b % 5] : part(text, 0, b % 7);
            const std::optional<std::string> refused =
                failing([&] { return g.EditCells(col, top, col2, row2, col, top, t); });
            const korb::TImportType* type = top == 1 ? korb::ImportTypeTyped(t) : nullptr;
            if (refused.has_value() != (top == 1 && !type)) fail("Edit Cell(s) refused otherwise than its type row says");
            if (refused) break;
            for (int c = col; c <= col2 && c < m.cols; ++c)
                for (int r = top; r <= row2 && r < m.rows(); ++r) m.at(c, r) = r == 1 ? type->Name : t;
            if (top == 2 && m.useTitles) {
                m.widen(col);
                m.at(col, 0) = t;
            }
            break;
        }
        case 6:
            failing([&] { g.SetUseTitles(!g.UseTitles()); });
            m.useTitles = !m.useTitles;
            for (int c = 1; c < m.cols; ++c) m.at(c, 0) = m.useTitles ? korb::Trim(m.at(c, 2)) : "Var" + std::to_string(c);
            break;
        case 7:
            // How a title is made valid is not the storage's business: the titles are taken as
            // they come, the same in row 0 and the title line; every other cell must stay.
            // Without Use Titles only row 0 is corrected.
            failing([&] { g.AutoCorrectTitles(); });
            for (int c = 1; c < m.cols; ++c) {
                if (!m.useTitles) {
                    m.at(c, 0) = g.Cell(c, 0);
                    continue;
                }
                if (g.Cells(c, 0) != g.Cells(c, 2)) fail("a corrected title differs from its title line");
                m.at(c, 0) = m.at(c, 2) = g.Cell(c, 2);
            }
            break;
        case 8:
            failing([&] { g.PasteCells(col, row, part(text, b % 16)); });
            modelPaste(m, col, row, part(text, b % 16));
            break;
        case 9: {
            const std::string cut = failing([&] { return g.CutCells(col, row, col2, row2); });
            if (cut != modelCopy(m, col, row, col2, row2)) fail("Cut gave other text than the cells");
            for (int r = row; r <= row2 && r < m.rows(); ++r)
                for (int c = col; c <= col2 && c < m.cols; ++c) m.at(c, r).clear();
            if (row == 2) m.titlesFollow(col, col2);
            break;
        }
        case 10:
            if (b & 64) {
                // A data row typed over, a cell at a time as the grid's editor writes it: a row
                // of the grid; one past the last column widens the grid.
                const int c = b & 32 ? cols : col, r = std::min(row, rows - 1);
                const std::string_view t = part(text, b % 5, b % 9);
                failing([&] { g.SetCells(c, r, t); });
                m.widen(c);  // even by an empty cell
                m.at(c, r) = t;
            } else {
                failing([&] { g.SetCells(col, 1, kTypes[b % 5]); });  // the type row typed over
                m.widen(col);
                m.at(col, 1) = kTypes[b % 5];
            }
            break;
        case 11:
            // What the detection finds is not the storage's business: the type row is taken as
            // it comes, every other cell must stay.
            g.DetectColumnTypes();
            for (int c = 1; c < m.cols; ++c) m.at(c, 1) = g.Cell(c, 1);
            break;
        }
    } catch (const korb::Exception&) {
        // Refused in the program's words: nothing may have changed (compared below).
    } catch (const std::bad_alloc&) {
        // Only where an allocation was made to fail: nothing may have changed (compared below).
        if (failAt < 0) {
            compare(g, m, kNames[what % 12]);
            fail(std::string(kNames[what % 12]) + " ran out of memory with none made to fail");
        }
    } catch (const std::exception& e) {
        compare(g, m, kNames[what % 12]);
        fail(std::string(kNames[what % 12]) + " failed in a library's words: " + e.what());
    }
    if (g.RowCount() < 3 || g.ColCount() < 2) fail("fewer than one data row or column");
    compare(g, m, kNames[what % 12]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 64 * 1024) return 0;
    const uint8_t flags = data[0];
    const size_t edits = data[1] & 15u;
    if (size < 2 + 3 * edits) return 0;
    const uint8_t* ops = data + 2;
    const std::string_view text(reinterpret_cast<const char*>(ops + 3 * edits), size - 2 - 3 * edits);
    // Repeated, the text makes a grid of thousands of rows, which the edits reach as far.
    const size_t repeat = data[1] >> 4;
    const size_t copies = repeat < 14 || text.empty() ? 1 : std::max<size_t>(1, std::min((repeat - 13) * 1500, (size_t(32) << 10) / text.size()));
    std::string source;
    source.reserve(text.size() * copies);
    for (size_t k = 0; k < copies; ++k) source.append(text);
    // Reclaimed as soon as the room left behind outweighs the cells in use.
    korb::TImportGrid g(korb::TImportGridCompaction{.MinDeadBytes = 1, .MinDeadEnds = 1});
    g.Comma = flags & 1;
    g.Tab = flags & 2;
    g.Space = flags & 4;
    g.Quote = flags & 8;
    // The second byte's fifth bit (also the lowest of the repeat count above): the boxes from
    // the first lines.
    g.GuessDelimiters = data[1] & 16;
    if (flags & 16) {  // a locale with comma decimals and point thousands
        g.Settings.decimalSeparator = ',';
        g.Settings.thousandSeparator = '.';
        g.Settings.shortDateFormat = "dd.MM.yy";
        g.Settings.dateSeparator = '.';
    }
    try {
        g.LoadText(source);
    } catch (const korb::Exception& e) {
        // A text of nothing but blanks and line breaks is refused: nothing to edit.
        if (std::string_view(e.what()) != "The text holds no data.") fail(std::string("LoadText: ") + e.what());
        return 0;
    }
    if (g.RowCount() < 3 || g.ColCount() < 2) fail("an empty load shows no cell");
    Model m = modelOf(g);
    compare(g, m, "LoadText");
    checkError(g, g.Validate());
    modelValidated(g, m);
    compare(g, m, "Validate");
    if (flags & 32) {
        const korb::TImportOverview ov = g.Overview();
        if (ov.Pixels.size() != 100u * 100u) fail("an overview of another size");
    }
    for (size_t k = 0; k < edits; ++k)
        edit(g, m, ops[3 * k], ops[3 * k + 1], ops[3 * k + 2], text, static_cast<int>(copies));
    if (flags & 64) {
        checkError(g, g.Validate());
        modelValidated(g, m);
        compare(g, m, "Validate");
    }
    korb::TStatDataSet ds;
    ds.SetShowRecordNumber(flags & 128);
    try {
        korb::ImportGridToDataSet(g, ds, korb::TImportNames::TitlesOrVars);
    } catch (const korb::Exception&) {
        // A name the store refuses is reported, not a crash.
    }
    return 0;
}
