// Sheet sources of the import grid: Excel and Lotus cells put into the grid.
#include "io/uImportGrid.h"

#include <algorithm>
#include <cmath>

#include "io/XLSRead.h"
#include "platform/rtl/MemoryCheck.h"
#include "io/uWks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Value.h"
#include "platform/rtl/Win1252.h"

namespace korb {

void TImportGrid::PutCell(int row, int col, std::string_view text) {
    if (row < 0 || col < 0) return;
    ++changes_;
    if (RowCount() < row + 3) rows_.resize(static_cast<size_t>(row) + 3);
    if (colCount_ < col + 2) colCount_ = col + 2;
    SetCells(col + 1, row + 2, text);
}

std::string TImportGrid::DateText(double dateTime) const {
    // Two-digit years would re-read into the wrong century: always write four.
    std::string text = FormatDateTime(FourDigitYearFormat(Settings.shortDateFormat), dateTime, Settings);
    double whole;
    if (std::modf(dateTime, &whole) != 0.0)
        text += " " + FormatDateTime(Settings.longTimeFormat, dateTime, Settings);
    return text;
}

namespace {

// The workbook reader's UTF-8 texts (cells and sheet names) as the grid stores them, in
// Windows-1252: the one place they are narrowed.
std::string workbookText(const std::string& utf8) { return utf8ToCp1252(utf8); }
// `replaced` counts the characters Windows-1252 lacks, each stored as '?'.
std::string workbookText(const std::string& utf8, size_t& replaced) {
    return utf8ToCp1252(utf8, replaced);
}

}  // namespace

void TImportGrid::LoadExcel(std::span<const uint8_t> bytes) {
    replacedCells_ = 0;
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
        size_t replaced = 0;
        PutCell(row, col, workbookText(v, replaced));
        if (replaced > 0) ++replacedCells_;
    };
    // Every worksheet is listed under its number; names that are alike once in Windows-1252
    // (Cyrillic names all become "???") are told apart by a count: "???", "??? (2)".
    xls.OnSheet = [this](const std::string& utf8Name, int index, bool& readIt) {
        readIt = SelectedSheet <= 0 ? index == 0 : index + 1 == SelectedSheet;
        const bool listed = std::any_of(Sheets.begin(), Sheets.end(),
                                        [&](const TSheetEntry& s) { return s.Number == index + 1; });
        if (listed) return;
        auto taken = [this](const std::string& n) {
            return std::any_of(Sheets.begin(), Sheets.end(), [&](const TSheetEntry& s) { return s.Name == n; });
        };
        const std::string base = workbookText(utf8Name);
        std::string name = base;
        for (int k = 2; taken(name); ++k) name = base + " (" + std::to_string(k) + ")";
        Sheets.push_back({name, index + 1});
    };
    xls.ReadFromMemory(bytes);
    // A workbook of chart sheets alone (or none) would open as an empty preview.
    if (xls.WorksheetsMet() == 0) throw EXLSReadError("The workbook holds no worksheet");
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
    typedByUser_.clear();
    useTitles_ = GuessTitles();
    if (useTitles_) DropOwnRecordNumbers();
    ApplyTitles();
    DetectColumnTypes();
}

}  // namespace korb
