// Excel workbook reader: reads BIFF2, BIFF3 and BIFF4 worksheet files and BIFF5 and BIFF8
// workbooks (a compound file's "Workbook" or "Book" stream, or the same stream as a file of its
// own) record by record and hands every cell to the owner through callbacks, in file order. No
// sheet is built in memory.
//
// Version: the first BOF record of the workbook stream (its globals) decides the layout of the
// whole stream (0x0600 BIFF8, 0x0500 BIFF5; the BOF identifier in BIFF2 to BIFF4 files). The
// stream's name only finds the stream ("Workbook" before "Book", in any case), and a later
// worksheet BOF never changes the layout: newer Excel writes the BIFF8 word into the worksheet
// BOFs of its 5.0/95 format.
//
// Text: every text this reader hands out (cells, sheet names, formula text, fonts, formats) is
// UTF-8. 8-bit text of BIFF2 to BIFF5 is in the code page the workbook's CODEPAGE record names:
// Windows-1250 to 1258 and Mac Roman by tables of this reader's own, any other (the Far East
// double-byte pages 932, 936, 949 and 950, DOS pages, ...) through the C library's converter
// (iconv); Windows-1252 when it names none, or one the converter does not know. Without a
// CODEPAGE record the character set of the first font names it (Cyrillic: Windows-1251,
// Shift-JIS: 932, ...). BIFF8 stores text as UTF-16 (or its 8-bit compressed form, which is
// Latin-1), so characters beyond U+00FF come through intact and the caller decides how to store
// them. A text longer than its record (a formula's text result in its STRING record, a LABEL)
// goes on in the CONTINUE records that follow, in BIFF8 each with its own width byte, as the
// shared strings do.
//
// Sheets: each worksheet substream is matched to its BOUNDSHEET entry by the entry's BOF offset;
// when an offset does not lead to the BOF of its kind of sheet, the worksheets are matched to
// the worksheet entries in stream order instead. A worksheet substream that holds cells is read
// whatever the type byte of the entry that points at it says (an entry marked as a chart over a
// worksheet's cells), as other spreadsheets read it. Charts, macro sheets, dialog sheets and modules are passed over
// and never counted, so OnSheet numbers worksheets only. An unwanted worksheet is passed over
// whole. A stream file that starts with a worksheet's BOF under the BIFF5/8 record number but a
// version word before BIFF5 (0: no workbook globals follow) is one sheet, read as a BIFF2-4
// file is, its cells in the BIFF2 to BIFF5 layouts.
//
// Number formats: an XF names its number format; BIFF5 and BIFF8 FORMAT records carry their
// number, those of BIFF2 to BIFF4 are numbered by their position. BIFF2 cells without an XF
// index carry the format in their attribute bytes (or an XF index there, in files with XF
// records). A number cell whose format shows a date or a time is reported as a date.
//
// Dates: a workbook of the 1904 date system (DATEMODE 1) has its date-time cells moved by the
// 1,462 days between the two systems, so every date comes out in the 1900 system.
//
// Numbers: a number that is no number (NaN) or an infinity, in any record that holds one (NUMBER,
// RK, MULRK, a formula's result), is the error value #NUM!, reported as the other error values
// are (OnStringCell "#NUM!"), never as a number or a date. A number in a date format beyond the
// days a date can show (years 1 to 9999) is reported as the number it is.
//
// Damaged input: every field, count, index and offset is checked against the record and stream
// lengths; a record that does not hold what it claims raises EXLSReadError ("Damaged record
// [id]") and is treated by ErrorLevel like every other record failure. A shared string that
// cannot be read is reported so by each cell that shows it. The whole file is damaged
// (EXLSDamagedFile, raised to the caller whatever ErrorLevel says) when a cell lies beyond the
// last column of a sheet, or when the file is cut short where the read needs it whole: a record
// of the globals or of the worksheet being read that runs past the end of the stream, a stream
// that ends inside its globals, or one that ends after its globals while their sheet list names
// worksheets none of which is there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/ExcelMask.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// The reader's own error: opening failures ("Filename is missing", "File is not a Excel
// Workbook", "File is not a Excel file") and failures of one record.
class EXLSReadError : public Exception {
public:
    using Exception::Exception;
};

// A file no BIFF writer makes (a cell beyond column kXLSMaxCol): raised to the caller of Read
// whatever ErrorLevel says, with the damaged record's message.
class EXLSDamagedFile : public EXLSReadError {
public:
    using EXLSReadError::EXLSReadError;
};

// A password-protected workbook (FILEPASS record): its records are encrypted, so the read ends
// there with "Can not read, file is encrypted", raised to the caller whatever ErrorLevel says.
class EXLSEncrypted : public EXLSReadError {
public:
    using EXLSReadError::EXLSReadError;
};

constexpr int kXLSMaxCol = 255;  // the last column of a sheet in every BIFF version

enum TXLSErrorLevel : uint8_t { xelException, xelMessage, xelIgnore };

// A formatting run of rich text: from character `Position` on, font `FontIndex`.
struct TRichRun {
    int Position = 0;
    int FontIndex = 0;
    bool operator==(const TRichRun&) const = default;
};
using TRichRuns = std::vector<TRichRun>;

struct TXLSFont {
    std::string Name;
    double Size = 10;  // points (height in twips / 20)
    bool Bold = false, Italic = false, StrikeOut = false;
    uint8_t Underline = 0;
    uint8_t Charset = 0;
    int ColorIndex = 0x7FFF;  // palette index as stored; 0x7FFF is the window text colour
    uint32_t Color = 0;       // $00BBGGRR, from the palette after reading
};

struct TXLSSheet {
    std::string Name;
    uint32_t Offset = 0;  // stream offset of the sheet's BOF record
    uint8_t Type = 0;     // 0 worksheet or dialog sheet, 1 macro sheet, 2 chart, 6 module
};

struct TXLSName {
    std::string Name;
    uint16_t Options = 0;
};

struct TXLSDimensions {
    int FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
};

class TXLSRead {
public:
    TXLSRead();
    ~TXLSRead();
    TXLSRead(const TXLSRead&) = delete;
    TXLSRead& operator=(const TXLSRead&) = delete;

    // Properties.
    std::string FileName;
    std::string StrTRUE = "TRUE";
    std::string StrFALSE = "FALSE";
    TXLSErrorLevel ErrorLevel = xelMessage;
    char FuncArgSeparator = FormatSettings().listSeparator;
    // Numbers in formula text use these settings' decimal separator.
    FormatSettings Settings;
    // Code page for narrowing 16-bit text; kept for callers that set it, but text comes out as
    // UTF-8 and needs no narrowing (0 = the system's ANSI code page; negative values store 0).
    int Codepage() const { return codepage_; }
    void SetCodepage(int cp) { codepage_ = cp < 0 ? 0 : cp; }

    // Events. Rows and columns are zero-based; FormatIndex is the cell's XF index, -1 in BIFF2.
    std::function<void(int percent)> OnProgress;
    std::function<void(uint16_t id, int length, const uint8_t* data)> OnRecord;
    std::function<void(uint16_t id, int length, const uint8_t* data)> OnUnhandled;
    std::function<void(int col, int row, int formatIndex)> OnBlankCell;
    std::function<void(int col, int row, int formatIndex, bool value, bool isFormulaValue)> OnBoolCell;
    std::function<void(int col, int row, int formatIndex, double value, bool isFormulaValue)> OnNumberCell;
    std::function<void(int col, int row, int formatIndex, TDateTime value, bool isFormulaValue)> OnDateTimeCell;
    std::function<void(int col, int row, int formatIndex, const std::string& value, bool isFormulaValue)> OnStringCell;
    std::function<void(int col, int row, int formatIndex, const std::string& value, const TRichRuns& runs)> OnRichCell;
    std::function<void(int col, int row, const std::string& formula)> OnFormulaCell;
    std::function<void(int col1, int col2, int formatIndex, int width)> OnCol;
    // col2 is the last column that holds a cell (the record stores it plus one).
    std::function<void(int row, int col1, int col2, int formatIndex, int height)> OnRow;
    // Each worksheet, numbered from 0 in stream order (other sheet kinds are not counted).
    std::function<void(const std::string& name, int index, bool& readIt)> OnSheet;

    // How ErrorLevel's boxes are shown: an error box with an OK button (xelException) and a
    // Yes/No question (xelMessage; true = Yes, go on). Unassigned, the error is not shown and
    // reading stops.
    std::function<void(const std::string& text)> OnShowError;
    std::function<bool(const std::string& text)> OnAskContinue;

    // Reads FileName. Opening failures raise (EXLSReadError, EStorageError, EFOpenError); record
    // failures are treated by ErrorLevel. Does nothing while a read is under way.
    void Read();
    // The same on a file's bytes already in memory (a compound file or a BIFF2-4 stream file);
    // the bytes are read in place.
    void ReadFromMemory(std::span<const uint8_t> fileBytes);

    // What the last read kept.
    int FileVersion() const { return fileVersion_; }  // 1 BIFF2, 2 BIFF3, 3 BIFF4, 5 BIFF5, 6 BIFF8
    bool Date1904() const { return date1904_; }       // DATEMODE 1
    int TextCodepage() const { return textCodepage_; }  // CODEPAGE record, 0 when none
    // The code page 8-bit text was read in: the CODEPAGE record's, else the first font's
    // character set's (BIFF5 and older), else 0 (Windows-1252).
    int CodepageInUse() const { return textCodepage_ ? textCodepage_ : fontCodepage_; }
    const std::vector<TXLSFont>& Fonts() const { return fonts_; }
    const std::vector<std::vector<uint8_t>>& XFs() const { return xfs_; }
    const std::vector<TExcelMask>& Formats() const { return formats_; }
    const std::vector<TXLSName>& Names() const { return names_; }
    const std::vector<std::string>& ExternNames() const { return externNames_; }
    const std::vector<TXLSSheet>& Sheets() const { return sheets_; }
    // Worksheets the last read met (wanted or not): 0 for a workbook of charts, macro sheets or
    // dialog sheets alone, or for a BIFF2-4 chart or macro sheet file.
    int WorksheetsMet() const { return sheetIndex_ + 1; }
    const std::vector<uint32_t>& Palette() const { return palette_; }
    const TXLSDimensions& Dimensions() const { return dimensions_; }

    // The number an RK value stands for.
    static double DecodeRK(uint32_t rk);
    // "#NULL!", "#DIV/0!", ... ; "#???" for an unknown code.
    static std::string ErrorCodeText(uint8_t code);
    // Days from a 1904-system date serial to the same day's 1900-system serial.
    static constexpr double kDays1904 = 1462;
    // Whether a cell of this XF index shows a date or time.
    bool IsDateFormat(int xfIndex);
    // The Windows code page a FONT record's character set stands for; 0 for the sets that
    // name none (ANSI, symbol, OEM, Mac).
    static int CodepageOfCharset(uint8_t charset);

private:
    struct Record;  // one record's body with bounds-checked field reads
    struct Continued;  // a record's body read on into the CONTINUE records after it

    void OpenBytes(std::span<const uint8_t> fileBytes);
    void Clear();
    void ReadRecords();
    void HandleRecord(uint16_t id, const Record& r);
    bool HandleError(const std::string& message);  // false: stop reading

    void ReadBOF(const Record& r);
    void SkipSubstream();
    bool IsDialogSheet() const;
    // Whether the sheet list places a sheet after the worksheet being read.
    bool SheetFollows() const;
    // The sheet entry of the worksheet substream whose BOF is at `bofAt`, or none.
    // `cells`: the substream holds cells, so an entry of any type at its offset is its entry.
    const TXLSSheet* WorksheetEntry(size_t bofAt, bool cells);
    // Whether the substream whose body starts at `from` (after its BOF) holds a cell record of
    // its own before its EOF (substreams inside it aside).
    bool SubstreamHoldsCells(size_t from) const;
    void CheckSheetOffset(const TXLSSheet& sheet, size_t globalsAt);
    void ReadSST(size_t length);
    // Whether the records being read are needed whole: the workbook globals, the worksheet
    // being read, the one sheet of a BIFF2-4 file.
    bool NeedsWhole() const { return globalsOpen_ || inWorksheet_; }
    // A record `id` that runs past the end of the stream: the file is damaged where the read
    // needs it whole (EXLSDamagedFile), else the record is (EXLSReadError).
    [[noreturn]] void CutShort(uint16_t id) const;
    // After the last record: a stream that ended inside its globals, or before any of the
    // worksheets they name, is damaged.
    void CheckComplete() const;
    // A text of `chars` characters at `at` of record `r` (BIFF8: after its option byte) that
    // may go on in the CONTINUE records after it, which the read then passes.
    std::string ReadContinuedString(const Record& r, size_t at, size_t chars, size_t* end = nullptr);
    void ReadFormula(const Record& r, int layout);
    void ReadFormulaResult(const Record& r, size_t at, int col, int row, int xf);
    void TakeFormulaString();
    void ReadSharedFormula(const Record& r);
    void NumberEvent(int col, int row, int xf, double value, bool isFormulaValue);
    // A number cell whose date test is already made (BIFF2 cells, which carry no XF index).
    void NumberEvent(int col, int row, int xf, double value, bool isFormulaValue, bool isDate);
    // Whether a BIFF2 cell shows a date, by its three attribute bytes at `at`.
    bool IsBiff2Date(const Record& r, size_t at);
    bool IsDateFormatNumber(int number) const;
    void StringEvent(int col, int row, int xf, const std::string& text, const TRichRuns* runs);
    // `end`, when given, receives the offset just past the string.
    std::string ReadString(const Record& r, size_t at, size_t chars, size_t* end = nullptr) const;
    // 8-bit text before BIFF8, in the workbook's code page: the one place it is decoded.
    std::string Text8(const uint8_t* p, size_t n) const;

    // Formula tokens to text (XLSRead_Formula.cpp). `extra` is the data that follows the
    // tokens (array constants); row and col are the cell's, used by shared formulas.
    std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                              int row, int col, bool shared) const;
    std::string SheetPrefix3D(int ref, int first, int last, bool biff8) const;

    int codepage_ = 0;
    bool reading_ = false;

    std::vector<uint8_t> ownedStream_;  // a stream taken out of a compound file
    std::span<const uint8_t> stream_;   // the whole workbook stream being read
    size_t pos_ = 0;
    bool stop_ = false;
    int fileVersion_ = 0;
    int globalsVersion_ = 0;
    size_t maxRecordSize_ = 2080;
    size_t bufferSize_ = 2080;
    int recordCount_ = 0;

    std::vector<std::vector<uint8_t>> xfs_;
    std::vector<uint16_t> xfFormat_;  // each XF's number format, whatever its layout
    std::vector<int8_t> xfIsDate_;  // cache of IsDateFormat, -1 unknown
    std::vector<TExcelMask> formats_;
    // Format number -> position of its FORMAT record (the first, where numbers repeat).
    std::unordered_map<int, size_t> formatAt_;
    int ixfe_ = 0;  // BIFF2: the XF index of cells whose attributes name XF 63 (IXFE record)
    std::vector<TXLSFont> fonts_;
    std::vector<uint32_t> palette_;
    std::vector<TXLSName> names_;
    std::vector<std::string> externNames_;
    std::vector<TXLSSheet> sheets_;
    TXLSDimensions dimensions_;
    int sheetIndex_ = -1;        // worksheets met so far, minus one
    bool inWorksheet_ = false;   // reading a wanted worksheet (a BIFF2-4 file: its sheet)
    bool globalsOpen_ = false;   // reading the workbook globals, up to their EOF
    bool worksheetBofMet_ = false;  // a worksheet BOF met, dialog sheets included
    uint16_t sheetFileType_ = 0;    // a BIFF2-4 file's BOF type (worksheet, chart, macro sheet)
    bool singleSheet_ = false;      // a file of one sheet without globals (BIFF2-4, or see above)
    int sheetEntry_ = -1;        // its entry in the sheet list, -1 none
    std::unordered_map<uint32_t, size_t> sheetAtOffset_;  // BOF offset -> first sheet entry
    // An offset that leads to no BOF of its sheet's kind: worksheet substreams are matched to
    // the worksheet entries in stream order, counted in worksheetSubstreams_.
    bool sheetsInOrder_ = false;
    size_t worksheetSubstreams_ = 0;
    bool date1904_ = false;
    int textCodepage_ = 0;
    int fontCodepage_ = 0;       // the first font's character set, before BIFF8
    // A formula cell whose text result is still to come in a STRING record.
    struct PendingText {
        int col, row, xf;
    };
    std::optional<PendingText> pendingText_;
    struct SstString {
        std::string text;
        TRichRuns runs;
    };
    std::vector<SstString> sst_;
    size_t sstCount_ = 0;  // the strings the SST announces; those past sst_ could not be read
    // BIFF8 references of 3-D formula tokens: EXTERNSHEET entries and whether each SUPBOOK
    // is this workbook.
    struct XtiRef {
        uint16_t supbook, first, last;
    };
    std::vector<XtiRef> xtiRefs_;
    std::vector<bool> supbookInternal_;
};

}  // namespace korb
