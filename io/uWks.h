// Lotus 1-2-3 worksheets (WKS and WK1): the cells of a sheet read through a callback, and simple
// WKS sheets written cell by cell.
//
// A file is a sequence of records: a 16-bit type, a 16-bit body length and the body, all
// little-endian. Cell bodies begin with a format byte, a 16-bit column and a 16-bit row.
//   0 BOF      16-bit version (written 0x0404)
//   1 EOF      empty
//  13 INTEGER  format, column, row, signed 16-bit value
//  14 NUMBER   format, column, row, IEEE double
//  15 LABEL    format, column, row, prefix character, text, a zero byte
//  16 FORMULA  format, column, row, IEEE double (last computed value), the formula
//  51 STRING   format, column, row, a formula cell's text, a zero byte (no prefix character)
// The first record is a BOF of version 0x0404 (WKS), 0x0405 (Symphony) or 0x0406 (WK1); a file
// that begins otherwise is refused with what it is (a later Lotus release, Microsoft Works).
// Every other record (formats, column widths, ranges, ...) is passed over by its length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Stream.h"
#include "platform/rtl/Value.h"

namespace korb {

// Record types.
constexpr uint16_t kWksBOF = 0;
constexpr uint16_t kWksEOF = 1;
constexpr uint16_t kWksInteger = 13;
constexpr uint16_t kWksNumber = 14;
constexpr uint16_t kWksLabel = 15;
constexpr uint16_t kWksFormula = 16;
constexpr uint16_t kWksString = 51;
// The first record of a Microsoft Works 3 or later spreadsheet (its records are not Lotus's).
constexpr uint16_t kWorksBOF = 0xFF;
// What a NUMBER or FORMULA value that is no number reads as: an error cell, as in a workbook.
inline constexpr std::string_view kWksErrorText = "#NUM!";

// The BOF versions of the sheets read: WKS, Symphony, WK1.
constexpr uint16_t kWksVersionFirst = 0x0404;
constexpr uint16_t kWksVersionLast = 0x0406;

constexpr int kWksMaxLabel = 240;  // characters of a label text
// The sheet the writer accepts: the rows and columns that every common reader of WKS files
// takes (one reader stops after row 32,767).
constexpr int kWksMaxRow = 32767;
constexpr int kWksMaxCol = 255;

// True when a cell's format byte marks a date or a time: format kind 7 (bits 4-6, the special
// formats) with special format 2-4 (dates) or 7-12 (times, international dates and times).
bool WksIsDateFormat(uint8_t format);

class TLotusWks {
public:
    // row, value, column. The value is an integer (INTEGER), a float (NUMBER, FORMULA), a text
    // of Windows-1252 bytes (LABEL, STRING) or a date (a date or time format; the serial is
    // passed on as the file holds it, when it lies in years 1 to 9999, else as a float). A
    // NUMBER or FORMULA value that is no number (NaN, an infinity) is the text kWksErrorText.
    using TCellEvent = std::function<void(int row, const Value& value, int col)>;
    TCellEvent OnCell;

    TLotusWks() = default;
    ~TLotusWks();  // an unclosed sheet is dropped: nothing is written
    TLotusWks(const TLotusWks&) = delete;
    TLotusWks& operator=(const TLotusWks&) = delete;

    // Reads every cell of the file. A file that cannot be opened raises EFOpenError; a file
    // that is no WKS or WK1 sheet (no BOF first, or the BOF of a later release) raises
    // Exception naming what it is. Once read, damage (a short or truncated record) ends reading quietly, keeping the cells passed on.
    // A cell outside rows 0..kWksMaxRow or columns 0..kWksMaxCol raises Exception: such a file
    // is no worksheet, and its cells would make a sheet of that size.
    bool LoadFromFile(const std::string& fileName);
    // The same over bytes in memory.
    void LoadFromBytes(std::span<const uint8_t> bytes);

    // Begins a new sheet (an open one is dropped) and writes BOF. The file itself is written at
    // CloseFile, through a temporary file renamed over `fileName`, so a failed export leaves an
    // existing file as it was.
    void CreateFile(const std::string& fileName);
    // Begins a sheet written into `stream` (not owned) instead of a file.
    void CreateStream(Stream& stream);
    // Cells. A row outside 0..kWksMaxRow or a column outside 0..kWksMaxCol raises Exception.
    void WriteNumber(int row, int col, double value);
    // An INTEGER record holds 16 bits: a value outside -32768..32767 is written as a NUMBER.
    void WriteInteger(int row, int col, int32_t value);
    void WriteLabel(int row, int col, std::string_view text);  // cut to 240 characters
    void WriteBoolean(int row, int col, bool value);           // INTEGER 1 or 0
    void WriteDate(int row, int col, double serial);           // NUMBER, format 0x72
    // Writes EOF and the file; nothing happens when no sheet is open.
    void CloseFile();
    bool FileIsOpen() const { return out_ != nullptr; }

private:
    void begin(Stream& stream);
    void cellHeader(uint16_t type, uint16_t length, uint8_t format, int row, int col);
    void writeDouble(uint16_t type, uint8_t format, int row, int col, double value);

    std::string fileName_;                  // empty when writing into a caller's stream
    std::unique_ptr<MemoryStream> buffer_;  // the file being built
    Stream* out_ = nullptr;
};

}  // namespace korb
