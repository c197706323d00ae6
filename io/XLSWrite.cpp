// Lifecycle, sheets, cells and the shared-string table of the workbook writer. The fixed
// records of the globals (formats, XFs, fonts, palette) are in XLSWrite_Globals.cpp.
#include "io/XLSWrite.h"

#include <algorithm>
#include <cstring>

#include "io/XLSWrite_Body.h"
#include "platform/cfb/Cfb.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// Excel 97 and later hold 65,536 rows; Excel 5/95 and Excel 4 sheets 16,384. Both hold 256
// columns. Rows and columns are 16-bit fields, so a larger number would silently wrap onto an
// earlier cell.
constexpr int kMaxRowsBiff8 = 65536;
constexpr int kMaxRowsBiff5 = 16384;
constexpr int kMaxCols = 256;

// The stream is built in one vector whose address space is reserved up front: pages are only
// backed when first written, so a small file costs no more, and a large one (650,000 cells are
// about 12 MB) is never copied while it grows. Faulting in fresh pages is the dominant cost of
// writing a large workbook.
constexpr size_t kStreamReserve = size_t(64) << 20;

[[noreturn]] void throwTooLarge(size_t max) {
    throw Exception("Data size to large, max " + std::to_string(max) + " bytes");
}

std::string cellPrefix(int row, int col) {
    return "Cell R" + std::to_string(row) + ",C" + std::to_string(col) + ": ";
}

}  // namespace

TCellFormat& TCellFormats::Add() {
    TCellFormat& f = items_.emplace_back();
    f.Name = "Format " + std::to_string(items_.size() - 1);
    return f;
}

TXLSWrite::TXLSWrite() : FuncArgSeparator(Locale.listSeparator) {}

TXLSWrite::~TXLSWrite() {
    try {
        CloseFile();
    } catch (...) {
        // A destructor must not throw; the file is left as far as it was written.
    }
}

int TXLSWrite::MaxBuffsize() const {
    return version_ == xls97 ? BIFF_MAXRECSIZE_B8 : BIFF_MAXRECSIZE_B5;
}

void TXLSWrite::SetReservedExtnamesSize(int size) {
    if (size < 256) return;
    reservedExtnamesSize_ = std::min(size, MaxBuffsize());
}

void TXLSWrite::SetXLSVersion(TXLSVersion version) {
    if (open_) throw Exception("Version can not be changed while file is open");
    version_ = version;
}

void TXLSWrite::OpenFile() {
    for (const std::string& name : Sheets)
        if (name.empty()) throw Exception("Sheet Name is missing");
    if (version_ == xls40)
        openBIFF4File();
    else
        openWorkbook();
}

void TXLSWrite::CloseFile() {
    if (!open_) return;
    try {
        if (version_ == xls40)
            closeBIFF4File();
        else
            closeWorkbook();
        saveFile();
    } catch (...) {
        releaseFile();
        throw;
    }
    releaseFile();
}

void TXLSWrite::beginOpen() {
    out_.clear();
    out_.reserve(kStreamReserve);
    sstTable_.clear();
    sink_ = &out_;
    sstPos_ = 0;
    buffer_.assign(size_t(MaxBuffsize()), 0);
    sheetsBegun_ = 0;
    globalsJustWritten_ = false;
    holdCells_ = false;
    heldCells_.clear();
    boundSheetOffsetPos_.clear();
    boundSheetOffsets_.clear();
    fontList_.clear();
    sstIndex_.clear();
    sstStrings_.clear();
    sstChars_.clear();
    open_ = true;
}

void TXLSWrite::releaseFile() {
    open_ = false;
    std::vector<uint8_t>().swap(out_);
    std::vector<uint8_t>().swap(sstTable_);
    std::vector<uint8_t>().swap(buffer_);
    std::vector<uint8_t>().swap(heldCells_);
    sstIndex_.clear();
    std::vector<SharedString>().swap(sstStrings_);
    std::vector<uint8_t>().swap(sstChars_);
}

// The stream is the globals up to sstPos_, the shared-string table, then the rest: the table
// goes in with one move of the bytes behind it.
void TXLSWrite::saveFile() {
    out_.insert(out_.begin() + std::ptrdiff_t(sstPos_), sstTable_.begin(), sstTable_.end());
    if (version_ == xls40) {
        writeFileAtomically(FileName, out_);
        return;
    }
    CfbWriter storage;
    storage.addStream(version_ == xls97 ? "Workbook" : "Book", std::move(out_));
    storage.saveToFile(FileName);
}

// ---- BIFF4 worksheet file ----

void TXLSWrite::openBIFF4File() {
    if (open_) throw Exception("File is already open");
    if (Trim(FileName).empty()) throw Exception("Filename is missing");
    beginOpen();
    sheetsBegun_ = 1;  // the file is its one worksheet
    emit(BIFF_BOF_B4, Body().u16(0x0400).u16(BIFF_BOF_WORKSHEET).u16(0).u16(0).bytes());
    writeXFRecords();
    beginDimensions();
}

void TXLSWrite::closeBIFF4File() {
    finishDimensions();
    emit(BIFF_WINDOW1, Body().u16(120).u16(45).u16(6450).u16(5565).u16(0).bytes());
    uint16_t options = 0x00B0;
    if (Options.contains(soGridlines)) options |= 0x0002;
    if (Options.contains(soRowColHeadings)) options |= 0x0004;
    emit(BIFF_WINDOW2, Body().u16(options).zeros(8).bytes());
    emit(BIFF_EOF, nullptr, 0);
}

// ---- Workbook ----

void TXLSWrite::openWorkbook() {
    if (open_) throw Exception("File is allready open");
    if (Trim(FileName).empty()) throw Exception("Filename is missing");
    // A workbook needs at least one sheet; without one the first NextSheet would fail after
    // the globals were written, leaving a workbook no reader can open.
    if (Sheets.empty()) throw Exception("Sheet index out of range");
    beginOpen();
    writeGlobals();
    globalsJustWritten_ = true;
    if (!WriteGlobalData) NextSheet();
}

void TXLSWrite::closeWorkbook() {
    while (sheetsBegun_ < int(Sheets.size())) NextSheet();
    if (!globalsJustWritten_) endSheet();
    if (version_ == xls97) writeSST();
    emit(BIFF_EOF, nullptr, 0);
}

void TXLSWrite::writeBOF(uint16_t type) {
    if (version_ == xls97)
        emit(BIFF_BOF, Body().u16(BIFF_VERSION_BIFF8).u16(type).u16(0).u16(1998).u32(0).u32(6).bytes());
    else
        emit(BIFF_BOF, Body().u16(BIFF_VERSION_BIFF5).u16(type).u16(3515).u16(1998).bytes());
}

void TXLSWrite::writeGlobals() {
    const bool biff8 = version_ == xls97;
    writeBOF(BIFF_BOF_GLOBALS);
    if (biff8) {
        emit(BIFF_WRITEACCESS, Body().u16(1).u8(0).u8('X').fill(108, ' ').bytes());
        emitU16(BIFF_CODEPAGE, 1200);
        emitU16(BIFF_DSF, 0);
        Body tabs;
        for (size_t i = 0; i < Sheets.size(); ++i) tabs.u16(uint16_t(i + 1));
        emit(BIFF_TABID, tabs.bytes());
        emitU16(BIFF_FNGROUPCOUNT, 14);
    } else {
        emit(BIFF_WRITEACCESS, Body().u8(0).fill(30, ' ').u8(0).bytes());
        emitU16(BIFF_CODEPAGE, 1252);
        emitU16(BIFF_FNGROUPCOUNT, 14);
        emitU16(BIFF_EXTERNCOUNT, uint16_t(Sheets.size()));
        // Each sheet of this workbook as an "own sheet" reference (type byte 3).
        for (const std::string& name : Sheets)
            emit(BIFF_EXTERNSHEET, Body().u8(uint8_t(name.size() + 1)).u8(3).raw(name).bytes());
    }
    emitU16(BIFF_WINDOWPROTECT, 0);
    emitU16(BIFF_PROTECT, Options.contains(soProtected) ? 1 : 0);
    emitU16(BIFF_PASSWORD, 0);
    if (biff8) {
        emitU16(BIFF_PROT4REV, 0);
        emitU16(BIFF_PROT4REVPASS, 0);
    }
    emit(BIFF_WINDOW1, Body().u16(120).u16(120).u16(23820).u16(15720).u16(56).u16(0).u16(0)
                           .u16(1).u16(600).bytes());
    emitU16(BIFF_BACKUP, 0);
    emitU16(BIFF_HIDEOBJ, 0);
    emitU16(BIFF_DATEMODE, 0);  // dates count from 1900
    emitU16(BIFF_PRECISION, 1);
    emitU16(BIFF_REFRESHALL, 0);
    emitU16(BIFF_BOOKBOOL, 0);
    writeFormatRecords();
    writeXFRecords();
    writeFontRecords();
    static constexpr uint8_t kStyles[6][4] = {{0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF},
                                              {0x12, 0x80, 0x04, 0xFF}, {0x13, 0x80, 0x07, 0xFF},
                                              {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF}};
    for (const auto& style : kStyles) emit(BIFF_STYLE, style, sizeof style);
    writePalette();
    if (biff8) emitU16(BIFF_USESELFS, 1);
    for (const std::string& name : Sheets) {
        boundSheetOffsetPos_.push_back(out_.size() + 4);  // patched when the sheet begins
        Body b;
        b.u32(0).u16(0);
        if (biff8)
            b.biff8String(name, Body::Length8);
        else
            b.u8(uint8_t(name.size())).raw(name);
        emit(BIFF_BOUNDSHEET, b.bytes());
    }
    if (biff8) emit(BIFF_COUNTRY, Body().u16(1).u16(1).bytes());
    sstPos_ = out_.size();
}

void TXLSWrite::NextSheet() {
    if (!open_) throw Exception("Call to NextSheet without OpenFile");
    // A BIFF4 file is one worksheet, begun when the file is opened.
    if (version_ == xls40 || sheetsBegun_ >= int(Sheets.size()))
        throw Exception("Sheet index out of range");
    if (!globalsJustWritten_) endSheet();
    emit(BIFF_EOF, nullptr, 0);
    boundSheetOffsets_.push_back(uint32_t(out_.size()));
    putU32(out_.data() + boundSheetOffsetPos_[size_t(sheetsBegun_)], boundSheetOffsets_.back());
    ++sheetsBegun_;
    globalsJustWritten_ = false;
    beginSheet();
}

void TXLSWrite::beginSheet() {
    writeBOF(BIFF_BOF_WORKSHEET);
    emitU16(BIFF_UNCALCED, 0);
    emitU16(BIFF_CALCMODE, 1);
    emitU16(BIFF_CALCCOUNT, 100);
    emitU16(BIFF_REFMODE, 1);
    emitU16(BIFF_ITERATION, 0);
    emit(BIFF_DELTA, Body().f64(0.001).bytes());
    emitU16(BIFF_SAVERECALC, 1);
    emitU16(BIFF_PRINTHEADERS, 0);
    emitU16(BIFF_PRINTGRIDLINES, 0);
    emitU16(BIFF_GRIDSET, 1);
    emit(BIFF_GUTS, Body().zeros(8).bytes());
    emit(BIFF_DEFAULTROWHEIGHT, Body().u16(0).u16(255).bytes());
    emit(BIFF_COUNTRY, Body().u16(1).u16(1).bytes());
    emitU16(BIFF_WSBOOL, 0x04C1);
    emit(BIFF_HEADER, nullptr, 0);
    emit(BIFF_FOOTER, nullptr, 0);
    emitU16(BIFF_HCENTER, 0);
    emitU16(BIFF_VCENTER, 0);
    const std::pair<uint16_t, double> margins[] = {{BIFF_LEFTMARGIN, PageSetup.MarginLeft},
                                                   {BIFF_RIGHTMARGIN, PageSetup.MarginRight},
                                                   {BIFF_TOPMARGIN, PageSetup.MarginTop},
                                                   {BIFF_BOTTOMMARGIN, PageSetup.MarginBottom}};
    for (const auto& [id, margin] : margins)
        if (margin >= 0.0) emit(id, Body().f64(margin).bytes());
    uint16_t flags = 0;
    const TPageSetupOptions& o = PageSetup.Options;
    if (o.contains(psoLeftToRight)) flags |= 0x01;
    if (o.contains(psoPortrait)) flags |= 0x02;
    if (o.contains(psoNoColor)) flags |= 0x08;
    if (o.contains(psoDraftQuality)) flags |= 0x10;
    if (o.contains(psoPrintNotes)) flags |= 0x20;
    emit(BIFF_SETUP, Body().u16(0).u16(PageSetup.ScalingFactor).u16(PageSetup.StartingPage)
                         .u16(1).u16(1).u16(flags).u16(51794).u16(18)
                         .f64(PageSetup.HeaderMargin).f64(PageSetup.FooterMargin)
                         .u16(PageSetup.Copies).bytes());
    emitU16(BIFF_EXTERNCOUNT, 1);
    emit(BIFF_EXTERNSHEET, Body().u8(1).u8(2).bytes());  // one reference: this sheet
    // Room for external names, which a sheet would get when it ends. This writer defines none,
    // so the body stays zero (readers pass over a record of id 0 with a zero body).
    const size_t reserved = size_t(std::min(reservedExtnamesSize_, MaxBuffsize()));
    emit(0x0000, Body().zeros(reserved).bytes());
    emitU16(BIFF_DEFCOLWIDTH, 8);
    beginDimensions();
}

void TXLSWrite::endSheet() {
    finishDimensions();
    const bool biff8 = version_ == xls97;
    if (!biff8)
        emit(BIFF_WINDOW1, Body().u16(120).u16(120).u16(23820).u16(15720).u16(56).u16(0)
                               .u16(0).u16(1).u16(600).bytes());
    uint16_t options = CurrSheetIndex() == 0 ? 0x06B0 : 0x04B0;
    if (Options.contains(soGridlines)) options |= 0x0002;
    if (Options.contains(soRowColHeadings)) options |= 0x0004;
    emit(BIFF_WINDOW2, Body().u16(options).zeros(biff8 ? 16 : 8).bytes());
    // Pane 3, active cell A1, one selected range A1:A1.
    emit(BIFF_SELECTION, Body().u8(3).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0).bytes());
}

// ---- The sheet's extent ----

// First row, last row + 1, first column, last column + 1 and a reserved zero; rows are 32-bit
// in BIFF8 and 16-bit before. A sheet without cells spans nothing: all zero.
std::vector<uint8_t> TXLSWrite::dimensionsBody() const {
    const bool any = lastRow_ >= 0;
    const uint32_t rowFrom = any ? uint32_t(firstRow_) : 0, rowTo = any ? uint32_t(lastRow_ + 1) : 0;
    const uint16_t colFrom = any ? uint16_t(firstCol_) : 0, colTo = any ? uint16_t(lastCol_ + 1) : 0;
    Body b;
    if (version_ == xls97)
        b.u32(rowFrom).u32(rowTo);
    else
        b.u16(uint16_t(rowFrom)).u16(uint16_t(rowTo));
    return b.u16(colFrom).u16(colTo).u16(0).bytes();
}

void TXLSWrite::beginDimensions() {
    firstRow_ = firstCol_ = 0;
    lastRow_ = lastCol_ = -1;
    heldCells_.clear();
    holdCells_ = bool(OnWriteData);
    if (holdCells_) return;
    dimensionsPos_ = out_.size();
    emit(BIFF_DIMENSIONS, dimensionsBody());  // filled in when the sheet ends
}

void TXLSWrite::finishDimensions() {
    const std::vector<uint8_t> body = dimensionsBody();
    if (!holdCells_) {
        std::memcpy(out_.data() + dimensionsPos_ + 4, body.data(), body.size());
        return;
    }
    holdCells_ = false;
    emit(BIFF_DIMENSIONS, body);
    for (size_t at = 0; at < heldCells_.size();) {
        const uint16_t id = uint16_t(heldCells_[at] | heldCells_[at + 1] << 8);
        const size_t length = size_t(heldCells_[at + 2] | heldCells_[at + 3] << 8);
        emit(id, heldCells_.data() + at + 4, length);
        at += 4 + length;
    }
    std::vector<uint8_t>().swap(heldCells_);
}

void TXLSWrite::emitCell(uint16_t id, int col, int row, const uint8_t* body, size_t length) {
    if (holdCells_) {
        uint8_t header[4];
        putU16(header, id);
        putU16(header + 2, uint16_t(length));
        heldCells_.insert(heldCells_.end(), header, header + 4);
        heldCells_.insert(heldCells_.end(), body, body + length);
    } else {
        emit(id, body, length);
    }
    if (lastRow_ < 0) {
        firstRow_ = lastRow_ = row;
        firstCol_ = lastCol_ = col;
        return;
    }
    firstRow_ = std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    firstCol_ = std::min(firstCol_, col);
    lastCol_ = std::max(lastCol_, col);
}

// ---- Cells ----

void TXLSWrite::checkCell(int col, int row) const {
    if (!open_) throw Exception("Can not write cells when file is closed");
    const int maxRows = version_ == xls97 ? kMaxRowsBiff8 : kMaxRowsBiff5;
    if (row < 0 || row >= maxRows)
        throw Exception(cellPrefix(row, col) + "Row out of range (0 to " +
                        std::to_string(maxRows - 1) + ")");
    if (col < 0 || col >= kMaxCols)
        throw Exception(cellPrefix(row, col) + "Column out of range (0 to " +
                        std::to_string(kMaxCols - 1) + ")");
}

uint16_t TXLSWrite::cellXF(int formatIndex) const {
    if (version_ == xls40) return 0;
    return formatIndex < 0 ? 15 : uint16_t(16 + formatIndex);
}

// Row, column and XF: the first six bytes of every cell record.
void TXLSWrite::putCellHeader(uint8_t* body, int col, int row, int formatIndex) const {
    putU16(body, uint16_t(row));
    putU16(body + 2, uint16_t(col));
    putU16(body + 4, cellXF(formatIndex));
}

void TXLSWrite::WriteNumber(int col, int row, double value, int formatIndex) {
    checkCell(col, row);
    uint8_t body[14];
    putCellHeader(body, col, row, formatIndex);
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) body[6 + i] = uint8_t(bits >> (8 * i));
    emitCell(BIFF_NUMBER, col, row, body, sizeof body);
}

void TXLSWrite::WriteBoolean(int col, int row, bool value, int formatIndex) {
    checkCell(col, row);
    uint8_t body[8];
    putCellHeader(body, col, row, formatIndex);
    body[6] = value ? 1 : 0;
    body[7] = 0;  // a Boolean, not an error code
    emitCell(BIFF_BOOLERR, col, row, body, sizeof body);
}

void TXLSWrite::WriteString(int col, int row, std::string_view text, int formatIndex) {
    checkCell(col, row);
    if (text.empty()) return;
    if (version_ == xls97) {
        if (text.size() > 32767)
            throw Exception(cellPrefix(row, col) + "String length more than 32767 bytes");
        uint8_t body[10];
        putCellHeader(body, col, row, formatIndex);
        putU32(body + 6, addSSTString(text));
        emitCell(BIFF_LABELSST, col, row, body, sizeof body);
    } else {
        if (text.size() > 255)
            throw Exception(cellPrefix(row, col) + "String length more than 255 bytes");
        // Length, the 8-bit text and a trailing zero byte.
        uint8_t body[6 + 2 + 255 + 1];
        putCellHeader(body, col, row, formatIndex);
        putU16(body + 6, uint16_t(text.size()));
        std::memcpy(body + 8, text.data(), text.size());
        body[8 + text.size()] = 0;
        emitCell(BIFF_LABEL, col, row, body, 9 + text.size());
    }
}

// ---- Shared strings (BIFF8) ----

uint32_t TXLSWrite::addSSTString(std::string_view cp1252) {
    if (auto it = sstIndex_.find(cp1252); it != sstIndex_.end()) return it->second;
    std::string key(cp1252);
    const Biff8Text text = toBiff8Text(cp1252);
    const uint32_t index = uint32_t(sstStrings_.size());
    sstStrings_.push_back({uint32_t(sstChars_.size()), text.chars, text.wide});
    sstChars_.insert(sstChars_.end(), text.bytes.begin(), text.bytes.end());
    sstIndex_.emplace(std::move(key), index);
    return index;
}

// Lays the table out in records of at most MaxBuffsize bytes: SST holds the two counts and
// CONTINUE records follow. An entry (16-bit character count, option byte, characters) that does
// not fit into the rest of the current record starts a new one, so the count and option byte
// never straddle a record. An entry longer than a whole record fills records, each continuation
// opening with the option byte again. The first entry always starts in the SST record itself:
// readers take the first string right after the counts and fail on an SST body without one.
// The table goes in at the end of the globals when the file is saved, so every sheet's
// BOUNDSHEET offset grows by its size. No EXTSST is written.
void TXLSWrite::writeSST() {
    const size_t max = size_t(MaxBuffsize());
    const uint32_t count = uint32_t(sstStrings_.size());
    std::vector<uint8_t> rec;
    rec.reserve(max);
    Body counts;
    counts.u32(count).u32(count);
    rec = counts.bytes();
    bool first = true;
    sink_ = &sstTable_;
    auto flush = [&] {
        emit(first ? BIFF_SST : BIFF_CONTINUE, rec.data(), rec.size());
        first = false;
        rec.clear();
    };
    for (size_t i = 0; i < sstStrings_.size(); ++i) {
        const SharedString& s = sstStrings_[i];
        const size_t width = s.wide ? 2 : 1;
        const size_t entrySize = 3 + size_t(s.chars) * width;
        const bool firstEntry = i == 0;
        if (!firstEntry && rec.size() + entrySize > max) flush();
        rec.push_back(uint8_t(s.chars));
        rec.push_back(uint8_t(s.chars >> 8));
        const uint8_t option = s.wide ? 1 : 0;
        rec.push_back(option);
        const uint8_t* chars = sstChars_.data() + s.offset;
        size_t left = s.chars;
        for (;;) {
            const size_t fit = std::min(left, (max - rec.size()) / width);
            rec.insert(rec.end(), chars, chars + fit * width);
            chars += fit * width;
            left -= fit;
            if (left == 0) break;
            flush();
            rec.push_back(option);
        }
    }
    flush();
    sink_ = &out_;
    for (size_t i = 0; i < boundSheetOffsets_.size(); ++i)
        putU32(out_.data() + boundSheetOffsetPos_[i], boundSheetOffsets_[i] + uint32_t(sstTable_.size()));
}

// ---- Records ----

void TXLSWrite::emit(uint16_t id, const uint8_t* body, size_t length) {
    const size_t max = size_t(MaxBuffsize());
    if (length > max) throwTooLarge(max);
    if (OnWriteData) {
        if (length) std::memcpy(buffer_.data(), body, length);
        int len = int(length);
        OnWriteData(id, len, buffer_.data());
        if (len < 0 || size_t(len) > max) throwTooLarge(max);
        body = buffer_.data();
        length = size_t(len);
    }
    uint8_t header[4];
    putU16(header, id);
    putU16(header + 2, uint16_t(length));
    sink_->insert(sink_->end(), header, header + 4);
    sink_->insert(sink_->end(), body, body + length);
}

void TXLSWrite::emitU16(uint16_t id, uint16_t value) {
    uint8_t body[2];
    putU16(body, value);
    emit(id, body, 2);
}

}  // namespace korb
