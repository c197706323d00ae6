// Excel workbook writer: a BIFF4 worksheet as a plain stream file, or a BIFF5 ("Book") or BIFF8
// ("Workbook") workbook inside a compound file. Cells are written one by one with a choice of
// cell formats; the workbook globals, sheet records and (BIFF8) the shared-string table are
// produced around them.
//
// Text is Windows-1252 bytes, as the core keeps it. BIFF4 and BIFF5 store those bytes as they
// are (BIFF5 declares code page 1252). BIFF8 stores Unicode: a text whose characters all lie in
// U+0000..U+00FF is written in the 8-bit form, any other (the euro sign, typographic quotes,
// dashes and the rest of 0x80..0x9F) in the 16-bit form.
//
// The whole file is built in memory and written when it is closed, through a temporary file and
// a rename, so a failure never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/BIFFRecs.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// A set of enumeration values whose ordinals lie below 32 (a Pascal set).
template <class E>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E v : values) include(v);
    }
    constexpr bool contains(E v) const { return (bits_ >> unsigned(v)) & 1u; }
    constexpr void include(E v) { bits_ |= 1u << unsigned(v); }
    constexpr void exclude(E v) { bits_ &= ~(1u << unsigned(v)); }
    constexpr bool empty() const { return bits_ == 0; }
    friend constexpr bool operator==(EnumSet, EnumSet) = default;

private:
    uint32_t bits_ = 0;
};

using TExcelFontStyles = EnumSet<TExcelFontStyle>;
using TCellProtections = EnumSet<TCellProtection>;
using TCellBorders = EnumSet<TCellBorder>;
using TSheetOptions = EnumSet<TSheetOption>;
using TPageSetupOptions = EnumSet<TPageSetupOption>;

// The BIFF colour index of a colour (FONT records, cell fills): xcBlack 8, xcWhite 9,
// xcNoColor 64.
int ExcelColorIndex(TExcelColor color);

struct TExcelFont {
    uint8_t Charset = 0;  // ANSI
    TExcelColor Color = xcBlack;
    std::string Name = "Arial";  // Windows-1252
    int Size = 10;               // points
    TExcelFontStyles Style;
    TExcelSubSuperscript SubSuperScript = xssNone;
    TExcelUnderline Underline = xulNone;

    friend bool operator==(const TExcelFont&, const TExcelFont&) = default;

    // The body of a FONT record: 8-bit name for BIFF5, 16-bit name for BIFF8.
    std::vector<uint8_t> BuildFontRecord(bool biff8) const;
};

struct TCellFormat {
    std::string Name;
    TExcelFont Font;
    TTextFormat TextFormat = tfGeneral;
    std::string TextFormatUser;  // the number format of tfUser
    bool WrapText = false;
    TExcelColor CellColor = xcNoColor;
    TCellProtections Protection;
    TCellHorizAlignment HorizAlignment = chaGeneral;
    TCellVertAlignment VertAlignment = cvaTop;
    TCellBorders Border;
};

// The cell formats of a workbook; cell format i is XF 16 + i. References stay valid as formats
// are added.
class TCellFormats {
public:
    // A new format named "Format " followed by its index.
    TCellFormat& Add();
    int Count() const { return int(items_.size()); }
    TCellFormat& operator[](int i) { return items_.at(size_t(i)); }
    const TCellFormat& operator[](int i) const { return items_.at(size_t(i)); }
    void Clear() { items_.clear(); }

private:
    std::deque<TCellFormat> items_;
};

struct TPageSetup {
    uint16_t Copies = 0;
    double FooterMargin = 0.0;
    double HeaderMargin = 0.0;
    TPageSetupOptions Options{psoPortrait};
    uint16_t ScalingFactor = 46;
    uint16_t StartingPage = 1;
    // Inches; a negative margin writes no margin record.
    double MarginLeft = -1.0;
    double MarginRight = -1.0;
    double MarginTop = -1.0;
    double MarginBottom = -1.0;
};

class TXLSWrite {
public:
    // Called before every record is written with its identifier, body length and a buffer of
    // MaxBuffsize() bytes holding the body; it may change all three. Records reach it in file
    // order; a sheet's cell records come when the sheet ends, after its DIMENSIONS, which
    // depends on them.
    using TRecordEvent = std::function<void(uint16_t& id, int& length, uint8_t* body)>;

    TXLSWrite();
    ~TXLSWrite();  // closes an open file; errors are swallowed there, call CloseFile to see them
    TXLSWrite(const TXLSWrite&) = delete;
    TXLSWrite& operator=(const TXLSWrite&) = delete;

    // Creates the file: a BIFF4 worksheet or a workbook with the globals written (and, unless
    // WriteGlobalData, the first sheet begun).
    void OpenFile();
    // Ends the current sheet (or the globals) and begins the next of Sheets.
    void NextSheet();
    // One cell each. Rows and columns count from 0. formatIndex -1 is the default cell format,
    // i is Formats[i]; BIFF4 cells always take XF 0. A cell outside the sheet (rows 0..65535 in
    // BIFF8, 0..16383 in BIFF4 and BIFF5; columns 0..255) is refused with an error naming it.
    // Text is Windows-1252; an empty text writes no cell.
    void WriteNumber(int col, int row, double value, int formatIndex = -1);
    void WriteString(int col, int row, std::string_view text, int formatIndex = -1);
    void WriteBoolean(int col, int row, bool value, int formatIndex = -1);
    // Finishes the remaining sheets and writes the file. Does nothing when no file is open.
    void CloseFile();

    int CurrSheetIndex() const { return sheetsBegun_ - 1; }
    bool FileIsOpen() const { return open_; }
    int MaxBuffsize() const;
    int ReservedExtnamesSize() const { return reservedExtnamesSize_; }
    void SetReservedExtnamesSize(int size);
    TXLSVersion XLSVersion() const { return version_; }
    void SetXLSVersion(TXLSVersion version);

    std::string FileName;
    TExcelFont Font;
    TCellFormats Formats;
    TSheetOptions Options{soGridlines, soRowColHeadings};
    std::vector<std::string> Sheets{"Sheet1"};
    bool WriteGlobalData = false;
    TPageSetup PageSetup;
    TRecordEvent OnWriteData;
    // Short date and time formats and the currency layout of the FORMAT records, and the
    // default argument separator.
    FormatSettings Locale;
    // Formula-encoder settings: kept for the caller, not written (this writer writes no formulas).
    char FuncArgSeparator;
    bool RecalcFormulas = true;
    std::string StrTRUE = "TRUE";
    std::string StrFALSE = "FALSE";

private:
    struct SharedString {
        uint32_t offset;  // into sstChars_
        uint32_t chars;
        bool wide;        // UTF-16LE characters, else 8-bit (U+0000..U+00FF)
    };

    void openBIFF4File();
    void closeBIFF4File();
    void openWorkbook();
    void closeWorkbook();
    void beginOpen();
    void releaseFile();
    void saveFile();

    void writeGlobals();
    void writeBOF(uint16_t type);
    void writeFormatRecords();
    void writeFormatRecord(int number, std::string_view text);
    void writeXFRecords();
    void writeFontRecords();
    void writePalette();
    void beginSheet();
    void endSheet();
    void beginDimensions();
    void finishDimensions();
    std::vector<uint8_t> dimensionsBody() const;
    void writeSST();

    void checkCell(int col, int row) const;
    uint16_t cellXF(int formatIndex) const;
    void putCellHeader(uint8_t* body, int col, int row, int formatIndex) const;
    uint32_t addSSTString(std::string_view cp1252);

    // Appends one record (header and body) after OnWriteData has seen it.
    void emit(uint16_t id, const uint8_t* body, size_t length);
    void emit(uint16_t id, const std::vector<uint8_t>& body) { emit(id, body.data(), body.size()); }
    void emitU16(uint16_t id, uint16_t value);
    // A cell record: emitted (or held, see heldCells_) and counted into the sheet's extent.
    void emitCell(uint16_t id, int col, int row, const uint8_t* body, size_t length);

    TXLSVersion version_ = xls50;
    int reservedExtnamesSize_ = 256;
    bool open_ = false;
    int sheetsBegun_ = 0;
    bool globalsJustWritten_ = false;

    std::vector<uint8_t> out_;       // the BIFF stream being built
    std::vector<uint8_t> sstTable_;  // BIFF8: SST and CONTINUE records, inserted at sstPos_
    std::vector<uint8_t>* sink_ = &out_;
    std::vector<uint8_t> buffer_;  // MaxBuffsize bytes handed to OnWriteData
    std::vector<TExcelFont> fontList_;
    std::vector<size_t> boundSheetOffsetPos_;  // where each BOUNDSHEET's BOF offset goes
    std::vector<uint32_t> boundSheetOffsets_;  // each begun sheet's BOF, before the SST goes in
    size_t sstPos_ = 0;                        // where the SST is inserted at closing

    // The current sheet's DIMENSIONS: the rows and columns its cells span, known only when the
    // sheet ends although the record stands before the cells. Without OnWriteData the record is
    // written at once and its body filled in at the end. With OnWriteData the sheet's cell
    // records are held back unseen and pass the event after DIMENSIONS when the sheet ends, so
    // the event sees every record as it is finally written and in file order.
    int firstRow_ = 0, lastRow_ = -1, firstCol_ = 0, lastCol_ = -1;  // lastRow_ < 0: no cell
    size_t dimensionsPos_ = 0;        // the DIMENSIONS record in out_ (without OnWriteData)
    bool holdCells_ = false;
    std::vector<uint8_t> heldCells_;  // held cell records, headers included

    // Looked up by string_view without building a string for every cell.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> sstIndex_;
    std::vector<SharedString> sstStrings_;
    std::vector<uint8_t> sstChars_;
};

}  // namespace korb
