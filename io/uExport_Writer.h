// What the export dialog writes: chosen fields of a data set as delimited text (for the clipboard
// or a file), an Excel 97 workbook, a Lotus worksheet or a data file of version 92.
//
// Records go out in the data set's order, with its filter, hidden records and sort, or, when
// record numbers are given, in the order of that list (numbers of records the data set does not
// show are passed over). The data set is read where it stands: its current record is not moved,
// and its controls are disabled while the export runs and enabled again on every path.
//
// A chosen name that is no field of the data set keeps its column (its name in the header, empty
// cells) in the text, Excel and Lotus exports, so that every column stays under its name; the
// data file takes only the fields among the chosen names, in field order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/StatData.h"

namespace korb {

enum class TExportTarget { Clipboard, Text, Excel, Lotus, Korbinet };

struct TExportOptions {
    TExportTarget Target = TExportTarget::Clipboard;
    bool Comma = false;  // comma-delimited text; tab-delimited otherwise
    bool Quotes = true;  // names and String values in double quotes
    bool Trim = false;   // String values trimmed (not for the data file)
    std::string FileName;  // a path in the file system's encoding (UTF-8)
};

// The version the export writes data files in.
constexpr int kExportKbfVersion = 92;

// The limits of the spreadsheet formats written: records below the header row, and columns.
constexpr int kLotusMaxRecords = 32767;
constexpr int kExcelMaxRecords = 65535;
constexpr int kSheetMaxColumns = 256;

// The delimited text of an export, UTF-8 with a line feed after every line.
class TExportText {
public:
    std::string_view view() const { return {buf_.get(), used_}; }

    // For the writer: room for n more bytes at the end (written, then taken with advance).
    char* room(size_t n);
    void advance(size_t n) { used_ += n; }
    void reserve(size_t n);
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view s);

private:
    std::unique_ptr<char[]> buf_;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

class TExportWriter {
public:
    // `names` are the chosen field names (Windows-1252) in export order; `recordNumbers` are
    // 1-based record numbers in export order, empty for every record. The data set must be open.
    TExportWriter(TStatDataSet& source, std::vector<std::string> names,
                  std::vector<int32_t> recordNumbers, TExportOptions options);

    // The header line and one line per record, each ended by a line feed, as UTF-8 (the
    // clipboard and the text file take the same text).
    TExportText Text();
    // One record's line of Windows-1252 text, without its line end: `row` is the record's place
    // in the data set's order.
    std::string RecordToText(int32_t row);
    // Raises Exception, before anything is written, when the records or columns do not fit
    // into the target's sheet.
    void CheckSize();
    void WriteTextFile(const TExportText& text);  // through a temporary file and a rename
    void WriteExcel();
    void WriteLotus();
    void WriteKorbinet();
    // The export as the dialog runs it for a file target (the text file included).
    void WriteFile();

    // The rows (places in the data set's order) exported, in export order.
    const std::vector<int32_t>& Rows() const { return rows_; }

private:
    class ControlsOff;
    void appendValue(std::string& line, const TField& field, int32_t row, bool utf8);
    void appendHeader(std::string& out, bool utf8);
    // Between fields: a tab, or with Comma the comma, except where the comma separates decimals:
    // there the locale's list separator, as the user's other programs write such text, so that
    // no number is cut in two by its own decimal comma.
    char fieldSeparator() const;
    void appendRecord(TExportText& out, int32_t row, bool utf8);
    template <class F> void eachSheetCell(F f);

    TStatDataSet& ds_;
    std::vector<std::string> names_;
    std::vector<const TField*> fields_;  // one per name; nullptr for a name that is no field
    // For each name, the store's column when its numbers can be read straight from the cells
    // (a stored Integer or Float column of a data set being browsed); nullptr otherwise.
    std::vector<const TStatCol*> numberColumns_;
    std::vector<int32_t> rows_;
    TExportOptions options_;
    FormatSettings textSettings_;  // the data set's settings with four-digit years
};

}  // namespace korb
