// Lotus worksheets: the cell reader and the WKS writer.
#include "io/uWks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"

namespace korb {

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

double f64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);  // the file's doubles are little-endian, as ours are
    return v;
}

// A NUMBER or a formula's value as a cell: a value that is no number (NaN, an infinity: the
// sheet's error values) is the error text "#NUM!", as a workbook's error cells are, never "NAN";
// a serial in a date format beyond the days a date can show (years 1 to 9999) stays a number.
Value numberCell(double v, bool isDate) {
    if (!std::isfinite(v)) return Value(std::string(kWksErrorText));
    if (isDate && v >= kMinDateTime && v <= kMaxDateTime) return Value::date(v);
    return Value(v);
}

// Fixed parts of the cell bodies: format byte, column, row; then the value or the prefix.
constexpr size_t kCellHeader = 5;
constexpr size_t kIntegerBody = kCellHeader + 2;
constexpr size_t kNumberBody = kCellHeader + 8;
constexpr size_t kLabelFixed = kCellHeader + 1;  // the prefix character

// A cell text that starts `offset` bytes into its body (after the prefix of a LABEL, straight
// after the row of a STRING): up to the first zero byte, at most 240 characters.
std::string cellText(const uint8_t* body, size_t length, size_t offset) {
    const uint8_t* text = body + offset;
    size_t n = length - offset;
    if (n > size_t(kWksMaxLabel)) n = kWksMaxLabel;
    const void* zero = std::memchr(text, 0, n);
    if (zero) n = size_t(static_cast<const uint8_t*>(zero) - text);
    return std::string(reinterpret_cast<const char*>(text), n);
}

// The place of a cell outside the sheet that the format (and the writer) holds.
std::string outsideSheet(int row, int col) {
    return "Row " + std::to_string(row) + ", column " + std::to_string(col) +
           " is outside a Lotus worksheet (rows 0 to 32767, columns 0 to 255).";
}

// A cell read from a file: one outside the sheet is no damage that reading can stop at quietly,
// since the cells before it would be taken as a sheet that large. The file is refused.
void checkCellPlace(int row, int col) {
    if (row > kWksMaxRow || col > kWksMaxCol) throw Exception(outsideSheet(row, col));
}

// The first record tells what the file is. A WKS or WK1 sheet (and a Symphony sheet, which
// shares their records) begins with a BOF of version 0x0404 to 0x0406; the later Lotus formats
// begin with a longer BOF of version 0x1000 and up, and the spreadsheets of Microsoft Works 3
// and later with a record of type 0xFF of their own. Their records are laid out otherwise, so
// they are refused by name rather than read as cells (or as nothing).
void checkFirstRecord(std::span<const uint8_t> bytes) {
    const char* const saveAs = ", which cannot be read; save it as WK1.";
    if (bytes.size() >= 6) {
        const uint16_t type = u16(bytes.data());
        const uint16_t length = u16(bytes.data() + 2);
        const uint16_t version = u16(bytes.data() + 4);
        if (type == kWksBOF && length >= 2) {
            if (version >= kWksVersionFirst && version <= kWksVersionLast) return;
            if (version >= 0x1000 && version <= 0x10FF)
                throw Exception(std::string("This file is a Lotus 1-2-3 release 3 or later "
                                            "worksheet (WK3, WK4 or 123)") + saveAs);
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", unsigned(version));
            throw Exception(std::string("This file is a Lotus worksheet of an unknown version (") +
                            hex + ")" + saveAs);
        }
        if (type == kWorksBOF && length == 2)
            throw Exception("This file is a Microsoft Works 3 or later spreadsheet, which cannot "
                            "be read; save it in Lotus 1-2-3 format (WKS or WK1).");
    }
    throw Exception("This file is not a Lotus 1-2-3 worksheet (WKS or WK1).");
}

}  // namespace

bool WksIsDateFormat(uint8_t format) {
    if (((format >> 4) & 7) != 7) return false;
    const int special = format & 0x0F;
    return (special >= 2 && special <= 4) || (special >= 7 && special <= 12);
}

TLotusWks::~TLotusWks() = default;

bool TLotusWks::LoadFromFile(const std::string& fileName) {
    const std::vector<uint8_t> bytes = readFileBytes(fileName);  // EFOpenError when unreadable
    LoadFromBytes(bytes);
    return true;
}

void TLotusWks::LoadFromBytes(std::span<const uint8_t> bytes) {
    checkFirstRecord(bytes);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    // Each record is checked whole against the bytes left before its body is looked at; a
    // record that does not fit, or a cell record shorter than its fixed fields, is damage and
    // ends reading.
    while (left >= 4) {
        const uint16_t type = u16(p);
        const size_t length = u16(p + 2);
        if (length > left - 4) return;
        const uint8_t* body = p + 4;
        p += 4 + length;
        left -= 4 + length;
        switch (type) {
            case kWksInteger:
            case kWksNumber:
            case kWksFormula: {
                const size_t need = type == kWksInteger ? kIntegerBody : kNumberBody;
                if (length < need) return;
                const uint8_t format = body[0];
                const int col = u16(body + 1);
                const int row = u16(body + 3);
                checkCellPlace(row, col);
                const bool isDate = WksIsDateFormat(format);
                if (!OnCell) break;
                if (type == kWksInteger) {
                    const int16_t v = int16_t(u16(body + kCellHeader));
                    OnCell(row, isDate ? Value::date(v) : Value(int32_t(v)), col);
                } else {
                    const double v = f64(body + kCellHeader);
                    OnCell(row, numberCell(v, isDate), col);
                }
                break;  // a formula's own bytes follow its value and are passed over
            }
            case kWksLabel:
            case kWksString: {
                // A LABEL's text follows its prefix character; a STRING (a formula's text
                // result) has no prefix.
                const size_t offset = type == kWksLabel ? kLabelFixed : kCellHeader;
                if (length < offset) return;
                checkCellPlace(u16(body + 3), u16(body + 1));
                if (OnCell) OnCell(u16(body + 3), Value(cellText(body, length, offset)), u16(body + 1));
                break;
            }
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TLotusWks::begin(Stream& stream) {
    out_ = &stream;
    out_->writeU16(kWksBOF);
    out_->writeU16(2);
    out_->writeU16(0x0404);
}

void TLotusWks::CreateFile(const std::string& fileName) {
    buffer_ = std::make_unique<MemoryStream>();
    out_ = nullptr;
    fileName_ = fileName;
    begin(*buffer_);
}

void TLotusWks::CreateStream(Stream& stream) {
    buffer_.reset();
    fileName_.clear();
    begin(stream);
}

void TLotusWks::cellHeader(uint16_t type, uint16_t length, uint8_t format, int row, int col) {
    if (!out_) throw Exception("No Lotus worksheet is open.");
    if (row < 0 || row > kWksMaxRow || col < 0 || col > kWksMaxCol) throw Exception(outsideSheet(row, col));
    uint8_t head[9];
    head[0] = uint8_t(type);
    head[1] = uint8_t(type >> 8);
    head[2] = uint8_t(length);
    head[3] = uint8_t(length >> 8);
    head[4] = format;
    head[5] = uint8_t(col);
    head[6] = uint8_t(col >> 8);
    head[7] = uint8_t(row);
    head[8] = uint8_t(row >> 8);
    out_->writeExact(head, sizeof head);
}

void TLotusWks::writeDouble(uint16_t type, uint8_t format, int row, int col, double value) {
    cellHeader(type, uint16_t(kNumberBody), format, row, col);
    out_->writeF64(value);
}

void TLotusWks::WriteNumber(int row, int col, double value) {
    writeDouble(kWksNumber, 0x01, row, col, value);
}

void TLotusWks::WriteInteger(int row, int col, int32_t value) {
    if (value < -32768 || value > 32767) return WriteNumber(row, col, value);
    cellHeader(kWksInteger, uint16_t(kIntegerBody), 0x00, row, col);
    out_->writeI16(int16_t(value));
}

void TLotusWks::WriteLabel(int row, int col, std::string_view text) {
    if (text.size() > size_t(kWksMaxLabel)) text = text.substr(0, kWksMaxLabel);
    cellHeader(kWksLabel, uint16_t(text.size() + kLabelFixed + 1), 0xF5, row, col);
    out_->writeU8('\'');
    out_->writeBytes(text);
    out_->writeU8(0);
}

void TLotusWks::WriteBoolean(int row, int col, bool value) { WriteInteger(row, col, value ? 1 : 0); }

void TLotusWks::WriteDate(int row, int col, double serial) {
    writeDouble(kWksNumber, 0x72, row, col, serial);
}

void TLotusWks::CloseFile() {
    if (!out_) return;
    out_->writeU16(kWksEOF);
    out_->writeU16(0);
    out_ = nullptr;
    if (buffer_) {
        const std::unique_ptr<MemoryStream> done = std::move(buffer_);
        writeFileAtomically(fileName_, done->bytes());
    }
}

}  // namespace korb
