#include "io/XLSRead.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <unordered_map>

#include "io/BIFFRecs.h"
#include "io/XLSRead_Internal.h"
#include "platform/cfb/Cfb.h"
#include "platform/cfb/CfbFormat.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace xlsread {

std::string hex(unsigned value, int digits) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kDigits[value & 15];
    return s;
}

void damaged(uint16_t id) { throw EXLSReadError("Damaged record [" + hex(id, 4) + "]"); }

// Records of one cell or of a run of cells in a row.
bool isCellRecord(uint16_t id) {
    switch (id) {
        case BIFF_INTEGER_B2: case BIFF_NUMBER_B2: case BIFF_LABEL_B2: case BIFF_BOOLERR_B2: case BIFF_FORMULA:
        case BIFF_FORMULA_B3: case BIFF_FORMULA_B4: case BIFF_RK_B3: case BIFF_RK:
        case BIFF_RSTRING: case BIFF_LABELSST: case BIFF_BLANK: case BIFF_NUMBER: case BIFF_LABEL:
        case BIFF_BOOLERR: case BIFF_MULRK: case BIFF_MULBLANK: return true;
        default: return false;
    }
}

// A cell record whose column lies beyond the last column of every BIFF sheet: no writer makes
// one, and a reader that went on would be asked to build a sheet from it. The file is damaged.
void checkCellColumn(uint16_t id, const uint8_t* body, size_t length) {
    size_t last = 0;
    if (isCellRecord(id) && id != BIFF_MULRK && id != BIFF_MULBLANK && length >= 4) {
        last = le16(body + 2);
    } else if ((id == BIFF_MULRK || id == BIFF_MULBLANK) && length >= 6) {
        const size_t count = (length - 6) / (id == BIFF_MULRK ? 6 : 2);
        last = le16(body + 2) + (count > 0 ? count - 1 : 0);
    }
    if (last > kXLSMaxCol) throw EXLSDamagedFile("Damaged record [" + hex(id, 4) + "]");
}

std::string fromCp1252(const uint8_t* p, size_t n) {
    return cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

std::string fromLatin1(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

// The converter of the last code page asked for, one per thread.
struct SystemConverter {
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    int codepage = -1;
    iconv_t cd = kNone;
    SystemConverter() = default;
    SystemConverter(const SystemConverter&) = delete;
    SystemConverter& operator=(const SystemConverter&) = delete;
    ~SystemConverter() {
        if (cd != kNone) iconv_close(cd);
    }
    bool use(int page) {
        if (page != codepage) {
            if (cd != kNone) iconv_close(cd);
            codepage = page;
            cd = iconv_open("UTF-8", ("CP" + std::to_string(page)).c_str());
        }
        return cd != kNone;
    }
};

}  // namespace

std::string fromSystemCodepage(int codepage, const uint8_t* p, size_t n) {
    switch (codepage) {
        case 0: case 367: case 1200: case 1252: case 0x8001: return fromCp1252(p, n);
        default: break;
    }
    thread_local SystemConverter converter;
    if (!converter.use(codepage)) return fromCp1252(p, n);
    iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    std::string out(3 * n + 16, '\0');
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(p));
    size_t inLeft = n;
    char* o = out.data();
    size_t outLeft = out.size();
    auto room = [&](size_t bytes) {
        if (outLeft >= bytes) return;
        const size_t used = static_cast<size_t>(o - out.data());
        out.resize(2 * out.size() + bytes);
        o = out.data() + used;
        outLeft = out.size() - used;
    };
    while (inLeft > 0 && iconv(converter.cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
        if (errno == E2BIG) {
            room(out.size());
            continue;
        }
        // A byte the code page does not define, or a character cut off at the text's end.
        room(3);
        std::memcpy(o, "\xEF\xBF\xBD", 3);
        o += 3, outLeft -= 3;
        ++in, --inLeft;
    }
    room(16);
    iconv(converter.cd, nullptr, nullptr, &o, &outLeft);  // what a stateful page still holds
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

void appendUtf16(std::u16string& out, const uint8_t* p, size_t units) {
    for (size_t i = 0; i < units; ++i) out.push_back(static_cast<char16_t>(le16(p + 2 * i)));
}

std::string fromUtf16(const uint8_t* p, size_t units) {
    std::u16string s;
    appendUtf16(s, p, units);
    return cfb::utf16ToUtf8(s);
}

}  // namespace xlsread

using namespace xlsread;
using cfb::utf16ToUtf8;

namespace {

// The colour of palette index 0 to 63 when a workbook has no PALETTE record, as $00BBGGRR.
constexpr uint32_t defaultColor(int index) {
    const uint32_t rgb = BIFF_DEFAULT_PALETTE[index < 8 ? index : index - 8];
    return (rgb >> 16) | (rgb & 0x00FF00) | ((rgb & 0xFF) << 16);
}

constexpr uint8_t kErrorNum = 0x24;  // #NUM!

// Records of array formulas and data tables, which this reader passes to OnUnhandled but which
// may stand between a FORMULA record and its STRING record. BIFF2 has its own identifiers,
// and a second TABLE record for tables with two inputs.
constexpr uint16_t kArray = 0x0221, kTable = 0x0236;
constexpr uint16_t kArrayB2 = 0x0021, kTableB2 = 0x0036, kTable2B2 = 0x0037;

// Names of the built-in defined names, by the code that stands for the name text.
const char* const kBuiltinNames[] = {
    "Consolidate_Area", "Auto_Open",   "Auto_Close",    "Extract",          "Database",
    "Criteria",         "Print_Area",  "Print_Titles",  "Recorder",         "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};

}  // namespace

TXLSRead::TXLSRead() = default;
TXLSRead::~TXLSRead() = default;

double TXLSRead::DecodeRK(uint32_t rk) {
    double value;
    if (rk & 2) {
        // A signed 30-bit integer in the high bits.
        value = static_cast<double>(static_cast<int32_t>(rk & 0xFFFFFFFCu) / 4);
    } else {
        // The high 32 bits of a double whose low 32 bits are zero.
        value = leF64(std::array<uint8_t, 8>{0, 0, 0, 0, static_cast<uint8_t>(rk & 0xFC),
                                             static_cast<uint8_t>(rk >> 8), static_cast<uint8_t>(rk >> 16),
                                             static_cast<uint8_t>(rk >> 24)}.data());
    }
    return rk & 1 ? value / 100 : value;
}

std::string TXLSRead::ErrorCodeText(uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: return "#???";
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void TXLSRead::Read() {
    if (reading_) return;
    if (Trim(FileName).empty()) throw EXLSReadError("Filename is missing");
    const std::vector<uint8_t> file = readFileBytes(FileName);
    ReadFromMemory(file);
}

void TXLSRead::ReadFromMemory(std::span<const uint8_t> fileBytes) {
    if (reading_) return;
    struct Guard {
        TXLSRead& r;
        ~Guard() {
            r.reading_ = false;
            r.stream_ = {};
            r.ownedStream_ = {};
            r.sst_.clear();
        }
    } guard{*this};
    reading_ = true;
    OpenBytes(fileBytes);
    ReadRecords();
}

void TXLSRead::OpenBytes(std::span<const uint8_t> fileBytes) {
    pos_ = 0;
    singleSheet_ = false;
    if (CfbReader::isStorage(fileBytes)) {
        const CfbReader storage = CfbReader::fromSpan(fileBytes);
        // "Workbook" wins over "Book" when a file holds both (the names compare in any case);
        // the name only finds the stream, its first BOF tells the version.
        const char* name;
        if (storage.hasStream("Workbook")) name = "Workbook";
        else if (storage.hasStream("Book")) name = "Book";
        else throw EXLSReadError("File is not a Excel Workbook");
        // A stream stored in one run of sectors is read in place; another is gathered first.
        if (const auto view = storage.streamView(name)) {
            stream_ = *view;
        } else {
            ownedStream_ = storage.readStream(name);
            stream_ = ownedStream_;
        }
        if (stream_.size() < 4 || le16(stream_.data()) != BIFF_BOF) throw EXLSReadError("File is not a Excel Workbook");
    } else {
        // A stream file starts with its BOF: the identifier's high byte tells the version.
        if (fileBytes.size() < 4 || fileBytes[0] != 0x09) throw EXLSReadError("File is not a Excel file");
        stream_ = fileBytes;
        switch (fileBytes[1]) {
            case 0x00: fileVersion_ = 1; break;
            case 0x02: fileVersion_ = 2; break;
            case 0x04: fileVersion_ = 3; break;
            case 0x08: break;  // a BIFF5 or BIFF8 workbook stream on its own: as in a compound file
            default: throw EXLSReadError("File is not a Excel file");
        }
        const size_t bofLength = le16(stream_.data() + 2);
        if (fileBytes[1] != 0x08) {
            maxRecordSize_ = BIFF_MAXRECSIZE_B5;
            sheetFileType_ = bofLength >= 4 && stream_.size() >= 8 ? le16(stream_.data() + 6) : BIFF_BOF_WORKSHEET;
            pos_ = std::min<size_t>(4 + bofLength, stream_.size());  // skip the BOF body
            globalsVersion_ = fileVersion_;
            singleSheet_ = true;
            return;
        }
        // A worksheet's BOF with a version word before BIFF5 (0 from some writers) and no
        // globals: one sheet whose cells have the BIFF2 to BIFF5 layouts (8-bit texts).
        if (bofLength >= 4 && stream_.size() >= 8 && le16(stream_.data() + 4) < BIFF_VERSION_BIFF5 &&
            le16(stream_.data() + 6) == BIFF_BOF_WORKSHEET) {
            fileVersion_ = globalsVersion_ = 5;
            maxRecordSize_ = BIFF_MAXRECSIZE_B8;  // the record number's own limit
            sheetFileType_ = BIFF_BOF_WORKSHEET;
            pos_ = std::min<size_t>(4 + bofLength, stream_.size());
            singleSheet_ = true;
            return;
        }
    }
    // The globals' BOF decides the layout of the whole stream: its version word 0x0600 (or a
    // later one) BIFF8, anything else the BIFF5 layout, a word before 0x0500 being refused when
    // the record loop reads that BOF.
    const bool biff8 = le16(stream_.data() + 2) >= 2 && stream_.size() >= 6 &&
                       le16(stream_.data() + 4) >= BIFF_VERSION_BIFF8;
    fileVersion_ = biff8 ? 6 : 5;
    maxRecordSize_ = biff8 ? BIFF_MAXRECSIZE_B8 : BIFF_MAXRECSIZE_B5;
    globalsVersion_ = fileVersion_;
}

void TXLSRead::Clear() {
    xfs_.clear();
    xfIsDate_.clear();
    formats_.clear();
    fonts_.clear();
    palette_.clear();
    names_.assign(1, {"<Np0>", 0});
    externNames_.assign(1, "<Ep0>");
    sheets_.clear();
    dimensions_ = {};
    sheetIndex_ = -1;
    inWorksheet_ = false;
    globalsOpen_ = false;
    worksheetBofMet_ = false;
    sheetEntry_ = -1;
    sheetsInOrder_ = false;
    worksheetSubstreams_ = 0;
    xfFormat_.clear();
    formatAt_.clear();
    ixfe_ = 0;
    fontCodepage_ = 0;
    sstCount_ = 0;
    pendingText_.reset();
    sst_.clear();
    xtiRefs_.clear();
    supbookInternal_.clear();
    recordCount_ = 0;
    stop_ = false;
    sheetAtOffset_.clear();
    date1904_ = false;
    textCodepage_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The record loop

void TXLSRead::ReadRecords() {
    Clear();
    if (singleSheet_) {
        // A BIFF2-4 file is one sheet: a worksheet is read as it stands; a chart or a macro
        // sheet holds no cells to read, as those substreams of later workbooks do not.
        if (sheetFileType_ == BIFF_BOF_CHART || sheetFileType_ == BIFF_BOF_MACRO) {
            stop_ = true;
        } else {
            sheetIndex_ = 0;
            inWorksheet_ = true;
        }
    }
    bufferSize_ = maxRecordSize_;
    const size_t step = std::max<size_t>(1, stream_.size() / 100);
    size_t threshold = step;
    while (!stop_ && stream_.size() - pos_ >= 4) {
        const uint16_t id = le16(stream_.data() + pos_);
        const size_t length = le16(stream_.data() + pos_ + 2);
        pos_ += 4;
        ++recordCount_;
        try {
            if (length > stream_.size() - pos_) {
                pos_ = stream_.size();
                CutShort(id);  // the body runs past the end of the stream
            }
            if (length > maxRecordSize_ || length > bufferSize_) {
                pos_ += length;  // too long for the buffer: skipped unread
            } else {
                const Record r{id, stream_.data() + pos_, length};
                checkCellColumn(id, r.p, length);
                if (OnRecord) OnRecord(id, static_cast<int>(length), r.p);
                if (id == BIFF_SST) {
                    ReadSST(length);
                } else {
                    pos_ += length;
                    HandleRecord(id, r);
                }
            }
            if (pendingText_) TakeFormulaString();
        } catch (const EXLSDamagedFile&) {
            throw;  // whatever ErrorLevel says: nothing after it can be trusted
        } catch (const EXLSEncrypted&) {
            throw;  // whatever ErrorLevel says: what follows is not plain records
        } catch (const Exception& e) {
            pendingText_.reset();
            if (!HandleError(e.message())) {
                stop_ = true;  // ErrorLevel ends the read
                break;
            }
        }
        if (OnProgress && pos_ >= threshold) {
            // The step is rounded down, so the quotient may pass 100 near the end.
            OnProgress(static_cast<int>(std::min<size_t>(pos_ / step, 100)));
            threshold += step;
        }
    }
    if (!stop_) CheckComplete();  // the stream ran out
    if (OnProgress) OnProgress(100);
    for (TXLSFont& f : fonts_) {
        const int i = f.ColorIndex;
        if (i >= 8 && i < 64 && size_t(i - 8) < palette_.size()) f.Color = palette_[size_t(i - 8)];
        else if (i >= 0 && i < 64) f.Color = defaultColor(i);
        else f.Color = 0;  // system colours: window text is black
    }
}

void TXLSRead::CutShort(uint16_t id) const {
    if (NeedsWhole())
        throw EXLSDamagedFile("The workbook is damaged: record [" + hex(id, 4) + "] runs past the end of the file");
    damaged(id);
}

// The stream ran out without a worksheet's EOF ending the read (a wanted worksheet that is not
// the last one, or none wanted): the globals must have ended, and when their sheet list names
// worksheets, one of them must have been met.
void TXLSRead::CheckComplete() const {
    if (globalsOpen_) throw EXLSDamagedFile("The workbook is damaged: the file ends inside its globals");
    const bool worksheetsNamed =
        std::any_of(sheets_.begin(), sheets_.end(), [](const TXLSSheet& s) { return s.Type == 0; });
    if (fileVersion_ >= 5 && worksheetsNamed && !worksheetBofMet_)
        throw EXLSDamagedFile("The workbook is damaged: the file ends before its worksheets");
}

bool TXLSRead::HandleError(const std::string& message) {
    switch (ErrorLevel) {
        case xelException:
            if (OnShowError) OnShowError(message);
            return false;
        case xelMessage:
            return OnAskContinue &&
                   OnAskContinue(message + "\nRec# " + std::to_string(recordCount_) + "\nContinue?");
        case xelIgnore:
        default:
            return true;
    }
}

void TXLSRead::HandleRecord(uint16_t id, const Record& r) {
    if ((id & 0xFF) == 0x09) {
        ReadBOF(r);
        return;
    }
    const bool biff8 = fileVersion_ == 6;
    switch (id) {
        case BIFF_INTEGER_B2:
            NumberEvent(r.u16(2), r.u16(0), -1, r.u16(7), false, IsBiff2Date(r, 4));
            break;
        case BIFF_NUMBER_B2:
            NumberEvent(r.u16(2), r.u16(0), -1, r.f64(7), false, IsBiff2Date(r, 4));
            break;
        case BIFF_LABEL_B2: {
            const size_t len = r.u8(7);
            r.need(8, len);
            if (OnStringCell) OnStringCell(r.u16(2), r.u16(0), -1, Text8(r.p + 8, len), false);
            break;
        }
        case BIFF_BOOLERR_B2:
            // The value at offset 7, the error flag at offset 8, as in BOOLERR one byte later.
            if (r.u8(8)) {
                if (OnStringCell) OnStringCell(r.u16(2), r.u16(0), -1, ErrorCodeText(r.u8(7)), false);
            } else if (OnBoolCell) {
                OnBoolCell(r.u16(2), r.u16(0), -1, r.u8(7) != 0, false);
            }
            break;
        case BIFF_IXFE_B2:
            ixfe_ = r.u16(0);
            break;
        case BIFF_FORMULA: ReadFormula(r, fileVersion_ == 1 ? 2 : 5); break;
        case BIFF_FORMULA_B3:
        case BIFF_FORMULA_B4: ReadFormula(r, 3); break;
        case BIFF_EOF:
            // A wanted worksheet after which the sheet list places no other sheet ends the read.
            if (inWorksheet_ && !SheetFollows()) stop_ = true;
            inWorksheet_ = false;
            globalsOpen_ = false;
            break;
        case BIFF_DATEMODE:
            date1904_ = r.u16(0) == 1;
            break;
        case BIFF_CODEPAGE:
            textCodepage_ = r.u16(0);
            break;
        case BIFF_EXTERNSHEET:
            // The reference table lives in the workbook globals. Inside a sheet (where this
            // program's own writer puts a short "own sheet" entry) it is passed over.
            if (biff8 && sheetIndex_ < 0) {
                const size_t count = r.u16(0);
                r.need(2, count * 6);
                xtiRefs_.clear();
                for (size_t i = 0; i < count; ++i)
                    xtiRefs_.push_back({r.u16(2 + 6 * i), r.u16(4 + 6 * i), r.u16(6 + 6 * i)});
            }
            break;
        case BIFF_NAME:
        case BIFF_NAME_B3: {
            // Flags, the name's length and where the name starts differ by version.
            uint16_t options;
            size_t len, at;
            if (id == BIFF_NAME_B3) options = r.u16(0), len = r.u8(3), at = 6;
            else if (fileVersion_ == 1) options = r.u8(0), len = r.u8(2), at = 4;
            else options = r.u16(0), len = r.u8(3), at = 14;
            std::string name;
            if ((options & 0x20) && len >= 1) {
                // A built-in name is one code byte after the string's option byte in BIFF8.
                const uint8_t code = r.u8(biff8 ? at + 1 : at);
                name = code < std::size(kBuiltinNames) ? kBuiltinNames[code] : "Builtin_" + hex(code, 2);
            } else {
                name = ReadString(r, at, len);
            }
            names_.push_back({std::move(name), options});
            break;
        }
        case BIFF_FORMAT_B2: {
            // BIFF2 and BIFF3: the format text alone, numbered by the record's position.
            TExcelMask mask;
            mask.FormatNumber = static_cast<int>(formats_.size());
            mask.SetMask(ReadString(r, 1, r.u8(0)));
            formatAt_.try_emplace(mask.FormatNumber, formats_.size());
            formats_.push_back(std::move(mask));
            xfIsDate_.clear();
            break;
        }
        case BIFF_EXTERNNAME:
        case BIFF_EXTERNNAME_B3: {
            size_t len, at;
            if (id == BIFF_EXTERNNAME_B3) len = r.u8(2), at = 3;
            else if (fileVersion_ == 1) len = r.u8(0), at = 1;
            else len = r.u8(6), at = 7;
            externNames_.push_back(ReadString(r, at, len));
            break;
        }
        case BIFF_FILEPASS: throw EXLSEncrypted("Can not read, file is encrypted");
        case BIFF_FONT:
        case BIFF_FONT_B3: {
            TXLSFont f;
            const uint16_t height = r.u16(0), options = r.u16(2);
            f.Size = height / 20.0;
            f.Italic = options & 0x02;
            f.StrikeOut = options & 0x08;
            size_t len, at;
            if (id == BIFF_FONT && fileVersion_ >= 5) {
                f.ColorIndex = r.u16(4);
                f.Bold = r.u16(6) > 699;
                f.Underline = r.u8(10);
                f.Charset = r.u8(12);
                len = r.u8(14), at = 15;
                // Without a CODEPAGE record the first font's character set names the code
                // page of 8-bit text; BIFF8 text is Unicode whatever the fonts say.
                if (fonts_.empty() && fileVersion_ == 5) fontCodepage_ = CodepageOfCharset(f.Charset);
            } else {
                f.Bold = options & 0x01;
                f.Underline = options & 0x04 ? 1 : 0;
                if (id == BIFF_FONT_B3) f.ColorIndex = r.u16(4), len = r.u8(6), at = 7;
                else len = r.u8(4), at = 5;
            }
            f.Name = ReadString(r, at, len);
            fonts_.push_back(std::move(f));
            break;
        }
        case BIFF_COLINFO:
            if (OnCol) OnCol(r.u16(0), r.u16(2), r.u16(6), r.u16(4));
            break;
        case BIFF_RK_B3:
        case BIFF_RK:
            NumberEvent(r.u16(2), r.u16(0), r.u16(4), DecodeRK(r.u32(6)), false);
            break;
        case BIFF_BOUNDSHEET: {
            TXLSSheet sheet;
            sheet.Offset = r.u32(0);
            sheet.Type = r.u8(5);
            sheet.Name = ReadString(r, 7, r.u8(6));
            if (!sheetAtOffset_.try_emplace(sheet.Offset, sheets_.size()).second) sheetsInOrder_ = true;
            CheckSheetOffset(sheet, pos_);
            sheets_.push_back(std::move(sheet));
            break;
        }
        case BIFF_PALETTE: {
            const size_t count = r.u16(0);
            r.need(2, count * 4);
            palette_.resize(count);
            for (size_t i = 0; i < count; ++i) palette_[i] = le32(r.p + 2 + 4 * i);
            break;
        }
        case BIFF_SHRFMLA_B5:
        case BIFF_SHRFMLA:
            if (OnFormulaCell) ReadSharedFormula(r);
            break;
        case BIFF_MULRK: {
            if (!OnNumberCell) break;
            r.need(0, 6);
            const int row = r.u16(0), first = r.u16(2);
            const size_t count = (r.n - 6) / 6;
            for (size_t i = 0; i < count; ++i)
                NumberEvent(first + static_cast<int>(i), row, le16(r.p + 4 + 6 * i),
                            DecodeRK(le32(r.p + 6 + 6 * i)), false);
            break;
        }
        case BIFF_MULBLANK: {
            r.need(0, 6);
            const int row = r.u16(0), first = r.u16(2);
            const size_t count = (r.n - 6) / 2;
            if (OnBlankCell)
                for (size_t i = 0; i < count; ++i)
                    OnBlankCell(first + static_cast<int>(i), row, le16(r.p + 4 + 2 * i));
            break;
        }
        case BIFF_RSTRING: {
            const size_t len = r.u16(6);
            size_t end;
            const std::string text = ReadContinuedString(r, 8, len, &end);
            // The runs follow the text: a count, then 4 bytes a run in BIFF8, 2 before. A count
            // the record cannot hold keeps the runs that fit, a text that went on in CONTINUE
            // records none; the text stands in any case.
            TRichRuns runs;
            const size_t countSize = biff8 ? 2 : 1, runSize = biff8 ? 4 : 2;
            if (r.n >= end + countSize) {
                const size_t declared = biff8 ? le16(r.p + end) : r.p[end];
                const size_t at = end + countSize;
                const size_t count = std::min(declared, (r.n - at) / runSize);
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t* run = r.p + at + runSize * i;
                    runs.push_back(biff8 ? TRichRun{le16(run), le16(run + 2)} : TRichRun{run[0], run[1]});
                }
            }
            StringEvent(r.u16(2), r.u16(0), r.u16(4), text, &runs);
            break;
        }
        case BIFF_XF:
        case BIFF_XF_B2:
        case BIFF_XF_B3:
        case BIFF_XF_B4:
            // The number format: a 16-bit number at offset 2 from BIFF5 on, a byte at offset 1
            // in BIFF3 and BIFF4, the low six bits of offset 2 in BIFF2.
            xfFormat_.push_back(id == BIFF_XF ? r.u16(2) : id == BIFF_XF_B2 ? (r.u8(2) & 0x3F) : r.u8(1));
            xfs_.emplace_back(r.p, r.p + r.n);
            xfIsDate_.clear();
            break;
        case BIFF_LABELSST: {
            const uint32_t index = r.u32(6);
            if (index >= sst_.size() && index < sstCount_)
                throw EXLSReadError("Text of cell " + columnName(r.u16(2)) + std::to_string(r.u16(0) + 1) +
                                    " cannot be read (SST string " + std::to_string(index) + ")");
            if (index >= sst_.size()) damaged(id);
            const SstString& s = sst_[index];
            StringEvent(r.u16(2), r.u16(0), r.u16(4), s.text, &s.runs);
            break;
        }
        case BIFF_SUPBOOK:
            // This workbook's own SUPBOOK holds the sheet count and the marker 01 04.
            supbookInternal_.push_back(r.n >= 4 && r.u16(2) == 0x0401);
            break;
        case BIFF_DIMENSIONS: {
            auto clampInt = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT_MAX)); };
            if (biff8)
                dimensions_ = {clampInt(r.u32(0)), clampInt(r.u32(4)), r.u16(8), r.u16(10)};
            else
                dimensions_ = {r.u16(0), r.u16(2), r.u16(4), r.u16(6)};
            break;
        }
        case BIFF_BLANK:
            if (OnBlankCell) OnBlankCell(r.u16(2), r.u16(0), r.u16(4));
            break;
        case BIFF_NUMBER: NumberEvent(r.u16(2), r.u16(0), r.u16(4), r.f64(6), false); break;
        case BIFF_LABEL: {
            // A text longer than its record goes on in CONTINUE records; some writers give a
            // long text its full length but only the characters that fit the record, and no
            // CONTINUE: the text is cut at the record's end.
            const std::string text = ReadContinuedString(r, 8, r.u16(6));
            if (OnStringCell) OnStringCell(r.u16(2), r.u16(0), r.u16(4), text, false);
            break;
        }
        case BIFF_BOOLERR:
            if (r.u8(7)) {
                if (OnStringCell) OnStringCell(r.u16(2), r.u16(0), r.u16(4), ErrorCodeText(r.u8(6)), false);
            } else if (OnBoolCell) {
                OnBoolCell(r.u16(2), r.u16(0), r.u16(4), r.u8(6) != 0, false);
            }
            break;
        case BIFF_ROW: {
            if (!OnRow) break;
            const uint16_t height = r.u16(6);
            const int xf = (r.u16(12) & 0x80) ? (r.u16(14) & 0x0FFF) : -1;
            OnRow(r.u16(0), r.u16(2), r.u16(4) - 1, xf, (height & 0x8000) ? -1 : (height & 0x7FFF));
            break;
        }
        case BIFF_FORMAT: {
            // BIFF5 and BIFF8 give the format's number; BIFF4 leaves those two bytes unused and
            // numbers formats by their position, as BIFF2 and BIFF3 do.
            TExcelMask mask;
            mask.FormatNumber = fileVersion_ <= 3 ? static_cast<int>(formats_.size()) : r.u16(0);
            if (biff8) mask.SetMask(ReadString(r, 4, r.u16(2)));
            else mask.SetMask(ReadString(r, 3, r.u8(2)));
            formatAt_.try_emplace(mask.FormatNumber, formats_.size());
            formats_.push_back(std::move(mask));
            xfIsDate_.clear();
            break;
        }
        default:
            if (OnUnhandled) OnUnhandled(id, static_cast<int>(r.n), r.p);
            break;
    }
}

// A string of `chars` characters at `at`: in a BIFF8 workbook an option byte comes first
// (bit 0: 16-bit characters), before BIFF8 the 8-bit characters start at once.
std::string TXLSRead::ReadString(const Record& r, size_t at, size_t chars, size_t* end) const {
    if (fileVersion_ == 6) {
        const bool wide = r.u8(at) & 1;
        r.need(at + 1, chars * (wide ? 2 : 1));
        if (end) *end = at + 1 + chars * (wide ? 2 : 1);
        return wide ? fromUtf16(r.p + at + 1, chars) : fromLatin1(r.p + at + 1, chars);
    }
    r.need(at, chars);
    if (end) *end = at + chars;
    return Text8(r.p + at, chars);
}

std::string TXLSRead::Text8(const uint8_t* p, size_t n) const { return fromCodepage(CodepageInUse(), p, n); }

int TXLSRead::CodepageOfCharset(uint8_t charset) {
    switch (charset) {
        case 238: return 1250;  // Central European
        case 204: return 1251;  // Cyrillic
        case 161: return 1253;  // Greek
        case 162: return 1254;  // Turkish
        case 177: return 1255;  // Hebrew
        case 178: return 1256;  // Arabic
        case 186: return 1257;  // Baltic
        case 163: return 1258;  // Vietnamese
        case 128: return 932;   // Shift-JIS
        case 129: return 949;   // Hangul
        case 130: return 1361;  // Johab
        case 134: return 936;   // GB 2312
        case 136: return 950;   // Big5
        case 222: return 874;   // Thai
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Substreams and sheets

void TXLSRead::ReadBOF(const Record& r) {
    const uint16_t version = r.u16(0), type = r.u16(2);
    if (version < BIFF_VERSION_BIFF5) throw EXLSReadError("File is not a Excel 95/97 Workbook");
    // The layout stays the globals' (see OpenBytes): newer Excel writes the BIFF8 version word
    // into the worksheet BOFs of a BIFF5 workbook.
    globalsOpen_ = type == BIFF_BOF_GLOBALS;
    if (type == BIFF_BOF_GLOBALS) return;
    if (type == BIFF_BOF_WORKSHEET) worksheetBofMet_ = true;
    // A worksheet is the substream its BOUNDSHEET entry points at, of the worksheet kind and
    // no dialog sheet. A workbook without BOUNDSHEET records counts its worksheets in order.
    // A worksheet substream that holds cells is read whatever the type of the entry that points
    // at it says.
    const size_t bofAt = pos_ - 4 - r.n;
    const bool cells = type == BIFF_BOF_WORKSHEET && SubstreamHoldsCells(pos_);
    const TXLSSheet* entry = type == BIFF_BOF_WORKSHEET ? WorksheetEntry(bofAt, cells) : nullptr;
    const bool worksheet = type == BIFF_BOF_WORKSHEET && (sheets_.empty() || entry) && !IsDialogSheet();
    if (!worksheet) {
        // Charts, macro sheets, dialog sheets, modules, and charts inside a worksheet.
        SkipSubstream();
        return;
    }
    sheetEntry_ = entry ? static_cast<int>(entry - sheets_.data()) : -1;
    ++sheetIndex_;
    bool readIt = sheetIndex_ == 0;
    if (OnSheet) OnSheet(entry ? entry->Name : std::string(), sheetIndex_, readIt);
    inWorksheet_ = readIt;
    if (!readIt) {
        SkipSubstream();
        if (!SheetFollows()) stop_ = true;
    }
}

// By its offset, the entry that points at this BOF, when it is a worksheet entry. When the
// offsets cannot be trusted, the n-th worksheet substream of the stream is the n-th worksheet
// entry of the sheet list (dialog sheets, which are worksheets by both kinds, counted alike).
const TXLSSheet* TXLSRead::WorksheetEntry(size_t bofAt, bool cells) {
    if (!sheetsInOrder_) {
        if (bofAt > UINT32_MAX) return nullptr;
        const auto found = sheetAtOffset_.find(static_cast<uint32_t>(bofAt));
        if (found == sheetAtOffset_.end()) return nullptr;
        const TXLSSheet& entry = sheets_[found->second];
        return entry.Type == 0 || cells ? &entry : nullptr;
    }
    size_t n = worksheetSubstreams_++;
    for (const TXLSSheet& entry : sheets_)
        if (entry.Type == 0 && n-- == 0) return &entry;
    return nullptr;
}

// A sheet entry's offset must lead to a BOF after the globals' records read so far, of the
// sheet's kind as far as worksheets go (a worksheet entry to a worksheet BOF, any other entry to
// another BOF). Another writer's offsets may be off: then every sheet is found in stream order.
void TXLSRead::CheckSheetOffset(const TXLSSheet& sheet, size_t globalsAt) {
    const size_t at = sheet.Offset;
    if (at < globalsAt || stream_.size() < 8 || at > stream_.size() - 8 || le16(stream_.data() + at) != BIFF_BOF) {
        sheetsInOrder_ = true;
        return;
    }
    // An entry of another type over a worksheet that holds cells is that worksheet's entry.
    const bool worksheetBof = le16(stream_.data() + at + 6) == BIFF_BOF_WORKSHEET;
    if (worksheetBof != (sheet.Type == 0) &&
        !(worksheetBof && SubstreamHoldsCells(at + 4 + le16(stream_.data() + at + 2))))
        sheetsInOrder_ = true;
}

bool TXLSRead::SubstreamHoldsCells(size_t from) const {
    int depth = 1;
    for (size_t at = from; depth > 0 && at <= stream_.size() && stream_.size() - at >= 4;) {
        const uint16_t id = le16(stream_.data() + at);
        const size_t length = le16(stream_.data() + at + 2);
        if (id == BIFF_BOF) ++depth;
        else if (id == BIFF_EOF) --depth;
        else if (depth == 1 && isCellRecord(id)) return true;
        at += 4 + length;
    }
    return false;
}

// Passes over the substream whose BOF was just read, up to and including its EOF; substreams
// inside it (charts in a worksheet) are passed over with it.
void TXLSRead::SkipSubstream() {
    int depth = 1;
    while (depth > 0 && stream_.size() - pos_ >= 4) {
        const uint16_t id = le16(stream_.data() + pos_);
        const size_t length = le16(stream_.data() + pos_ + 2);
        pos_ = std::min(stream_.size(), pos_ + 4 + length);
        if (id == BIFF_BOF) ++depth;
        else if (id == BIFF_EOF) --depth;
    }
}

// Whether the worksheet substream whose BOF was just read is a dialog sheet: its WSBOOL record,
// which stands among the sheet's settings before its DIMENSIONS and cells, has the dialog flag
// (bit 4). The look stops at the first record that ends those settings.
bool TXLSRead::IsDialogSheet() const {
    for (size_t at = pos_; stream_.size() - at >= 4;) {
        const uint16_t id = le16(stream_.data() + at);
        const size_t length = le16(stream_.data() + at + 2);
        if (length > stream_.size() - at - 4) break;
        if (id == BIFF_WSBOOL && length >= 1) return stream_[at + 4] & 0x10;
        if (id == BIFF_BOF || id == BIFF_EOF || id == BIFF_DIMENSIONS || id == BIFF_ROW || isCellRecord(id)) break;
        at += 4 + length;
    }
    return false;
}

bool TXLSRead::SheetFollows() const {
    if (sheets_.empty() || sheetEntry_ < 0) return true;
    if (sheetsInOrder_) return size_t(sheetEntry_) + 1 < sheets_.size();
    const uint32_t at = sheets_[size_t(sheetEntry_)].Offset;
    return std::any_of(sheets_.begin(), sheets_.end(), [at](const TXLSSheet& s) { return s.Offset > at; });
}

// A format number names the FORMAT record that carries it. In BIFF5 and BIFF8 a number that no
// FORMAT record carries is a built-in format, never a user format, however many the workbook
// has: dates and times are 14 to 22 and 45 to 47 (mm:ss, [h]:mm:ss, mm:ss.0), and the Far East
// dates and times 27 to 36, 50 to 58 and 71 to 81. BIFF2 to BIFF4 files list every format they
// use, built-in ones included, so a number without its FORMAT record is General there.
bool TXLSRead::IsDateFormatNumber(int number) const {
    if (const auto it = formatAt_.find(number); it != formatAt_.end()) return formats_[it->second].IsDateTime();
    if (fileVersion_ <= 3) return false;
    return (number >= 14 && number <= 22) || (number >= 27 && number <= 36) || (number >= 45 && number <= 47) ||
           (number >= 50 && number <= 58) || (number >= 71 && number <= 81);
}

bool TXLSRead::IsDateFormat(int xfIndex) {
    if (xfIndex < 0 || size_t(xfIndex) >= xfFormat_.size()) return false;
    if (xfIsDate_.size() != xfFormat_.size()) xfIsDate_.assign(xfFormat_.size(), -1);
    int8_t& cached = xfIsDate_[size_t(xfIndex)];
    if (cached < 0) cached = IsDateFormatNumber(xfFormat_[size_t(xfIndex)]) ? 1 : 0;
    return cached == 1;
}

// BIFF2 cell attributes: the low six bits of the first byte are the cell's XF index (63: the
// index of the last IXFE record), those of the second its number format. A file with XF records
// goes by the XF; one without (Excel 2.0) by the format in the attributes.
bool TXLSRead::IsBiff2Date(const Record& r, size_t at) {
    r.need(at, 3);
    if (!xfFormat_.empty()) {
        const int xf = r.p[at] & 0x3F;
        return IsDateFormat(xf == 0x3F ? ixfe_ : xf);
    }
    return IsDateFormatNumber(r.p[at + 1] & 0x3F);
}

// ---------------------------------------------------------------------------------------------
// Cells

void TXLSRead::NumberEvent(int col, int row, int xf, double value, bool isFormulaValue) {
    NumberEvent(col, row, xf, value, isFormulaValue, OnDateTimeCell && IsDateFormat(xf));
}

void TXLSRead::NumberEvent(int col, int row, int xf, double value, bool isFormulaValue, bool isDate) {
    if (!std::isfinite(value)) {
        // No spreadsheet number: the cell shows the error a calculation gives for one.
        if (OnStringCell) OnStringCell(col, row, xf, ErrorCodeText(kErrorNum), isFormulaValue);
        return;
    }
    const double date = date1904_ ? value + kDays1904 : value;
    // A number in a date format beyond the days a date can show (years 1 to 9999) stays a number.
    if (OnDateTimeCell && isDate && date >= kMinDateTime && date <= kMaxDateTime)
        OnDateTimeCell(col, row, xf, date, isFormulaValue);
    else if (OnNumberCell) OnNumberCell(col, row, xf, value, isFormulaValue);
}

void TXLSRead::StringEvent(int col, int row, int xf, const std::string& text, const TRichRuns* runs) {
    if (runs && !runs->empty() && OnRichCell) OnRichCell(col, row, xf, text, *runs);
    else if (OnStringCell) OnStringCell(col, row, xf, text, false);
}

// FORMULA layouts: 2 = BIFF2 (result at 7, token size byte at 16, tokens at 17), 3 = BIFF3 and
// BIFF4 (result at 6, size at 16, tokens at 18), 5 = BIFF5 and BIFF8 (result at 6, size at 20,
// tokens at 22). Array constants follow the tokens.
void TXLSRead::ReadFormula(const Record& r, int layout) {
    const int row = r.u16(0), col = r.u16(2);
    int xf = -1;
    size_t resultAt, tokensAt, size;
    if (layout == 2) {
        resultAt = 7, size = r.u8(16), tokensAt = 17;
    } else {
        xf = r.u16(4);
        resultAt = 6;
        if (layout == 3) size = r.u16(16), tokensAt = 18;
        else size = r.u16(20), tokensAt = 22;
    }
    r.need(tokensAt, size);
    if (OnFormulaCell) {
        const std::span<const uint8_t> tokens(r.p + tokensAt, size);
        const std::span<const uint8_t> extra(r.p + tokensAt + size, r.n - tokensAt - size);
        // A cell of a shared formula: its text comes with the SHRFMLA record.
        if (!(layout == 5 && size >= 1 && tokens[0] == 0x01))
            OnFormulaCell(col, row, DecodeFormula(tokens, extra, row, col, false));
    }
    ReadFormulaResult(r, resultAt, col, row, xf);
}

void TXLSRead::ReadFormulaResult(const Record& r, size_t at, int col, int row, int xf) {
    r.need(at, 8);
    if (le16(r.p + at + 6) != 0xFFFF) {
        const double value = leF64(r.p + at);
        // BIFF2 formulas carry attribute bytes, not an XF index, as BIFF2's other cells do.
        if (xf < 0 && fileVersion_ == 1) NumberEvent(col, row, -1, value, true, IsBiff2Date(r, 4));
        else NumberEvent(col, row, xf, value, true);
        return;
    }
    switch (r.p[at]) {
        case 0:
            // Text: in the STRING record that follows (see TakeFormulaString).
            pendingText_ = PendingText{col, row, xf};
            break;
        case 1:
            if (OnBoolCell) OnBoolCell(col, row, xf, r.p[at + 2] != 0, true);
            break;
        case 2:
            if (OnStringCell) OnStringCell(col, row, xf, ErrorCodeText(r.p[at + 2]), true);
            break;
        default: break;  // an empty result: no cell value
    }
}

// The record loop calls this after the FORMULA record of a text result and after each record
// that may stand between that FORMULA and its STRING: the SHRFMLA, ARRAY or TABLE record that
// goes with the first cell of a shared formula, an array formula or a data table. Those are
// left for the loop to handle as usual and the cell keeps waiting. A STRING record is taken
// here and gives the cell's text; any other record is left for the loop and the cell gets no
// value.
void TXLSRead::TakeFormulaString() {
    if (stream_.size() - pos_ < 4) {
        pendingText_.reset();
        return;
    }
    const uint16_t id = le16(stream_.data() + pos_);
    const size_t length = le16(stream_.data() + pos_ + 2);
    const bool biff2 = fileVersion_ == 1;
    switch (id) {
        case BIFF_SHRFMLA_B5:
        case BIFF_SHRFMLA:
        case kArray:
        case kTable:
            return;
        case kArrayB2:
        case kTableB2:
        case kTable2B2:
            if (biff2) return;
            break;
        default: break;
    }
    const PendingText cell = *pendingText_;
    pendingText_.reset();
    if (!(id == BIFF_STRING || (biff2 && id == BIFF_STRING_B2))) return;
    if (length > stream_.size() - pos_ - 4 || length > maxRecordSize_) return;
    const Record s{id, stream_.data() + pos_ + 4, length};
    pos_ += 4 + length;
    // BIFF2's STRING has an 8-bit length, the later one a 16-bit length; a long text goes on in
    // CONTINUE records.
    const std::string text =
        id == BIFF_STRING_B2 ? ReadString(s, 1, s.u8(0)) : ReadContinuedString(s, 2, s.u16(0));
    if (OnStringCell) OnStringCell(cell.col, cell.row, cell.xf, text, true);
}

void TXLSRead::ReadSharedFormula(const Record& r) {
    const int firstRow = r.u16(0), lastRow = r.u16(2), firstCol = r.u8(4), lastCol = r.u8(5);
    const size_t size = r.u16(8);
    r.need(10, size);
    const std::span<const uint8_t> tokens(r.p + 10, size);
    const std::span<const uint8_t> extra(r.p + 10 + size, r.n - 10 - size);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = firstCol; col <= lastCol; ++col)
            OnFormulaCell(col, row, DecodeFormula(tokens, extra, row, col, true));
}

// ---------------------------------------------------------------------------------------------
// Texts across CONTINUE records, and the shared strings

// A record's body read on into the CONTINUE records after it: the SST, and a text longer than
// its record (a formula's text result, a LABEL). A string's characters go on in the next
// CONTINUE record, which in BIFF8 first gives their width again (0 8-bit, 1 16-bit); before
// BIFF8 the bytes simply go on. Writers differ in where they cut: an empty CONTINUE, a CONTINUE
// that holds the width byte alone and a byte too few for a 16-bit character at a record's end
// hold no characters and are passed over. Every record consumed moves the read on past it.
struct TXLSRead::Continued {
    TXLSRead& reader;
    uint16_t id;  // the record that goes on
    size_t at;    // read position in the stream
    size_t end;   // end of the current record's body

    size_t left() const { return end - at; }
    void need(size_t n) const {
        if (left() >= n) return;
        if (id == BIFF_SST) throw EXLSReadError("SST Buffer owerflow (" + std::to_string(n) + ")");
        damaged(id);
    }
    // Whether another record follows that is no CONTINUE: a text that claims more characters
    // than its record holds ends there.
    bool otherRecordFollows() const {
        const auto s = reader.stream_;
        return s.size() - end >= 4 && le16(s.data() + end) != BIFF_CONTINUE;
    }
    void nextRecord() {
        const auto s = reader.stream_;
        if (s.size() - end < 4) reader.CutShort(id);
        if (le16(s.data() + end) != BIFF_CONTINUE) throw EXLSReadError("CONTINUE record missing");
        const size_t length = le16(s.data() + end + 2);
        if (length > s.size() - end - 4) {
            reader.pos_ = s.size();
            reader.CutShort(BIFF_CONTINUE);
        }
        at = end + 4;
        end = at + length;
        reader.pos_ = end;  // the loop goes on after every record consumed
        ++reader.recordCount_;
    }
    // The next part of a string's characters: their width, from the next CONTINUE record that
    // holds anything (true: 16-bit).
    bool nextPart() {
        do nextRecord();
        while (left() == 0);
        const uint8_t width = *take(1);
        if (width > 1) {
            throw EXLSReadError("Unknown string [" + hex(width, 2) + "] in " +
                                (id == BIFF_SST ? std::string("SST") : "record [" + hex(id, 4) + "]"));
        }
        return width == 1;
    }
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = reader.stream_.data() + at;
        at += n;
        return p;
    }
    // BIFF8: `chars` characters from here, 16-bit when `is16`, the 8-bit ones Latin-1. With
    // `cutAtEnd` a text ends where another record than a CONTINUE follows.
    std::u16string wide(size_t chars, bool is16, bool cutAtEnd) {
        std::u16string text;
        while (chars > 0) {
            const size_t width = is16 ? 2 : 1;
            if (left() < width) {
                if (cutAtEnd && otherRecordFollows()) break;
                is16 = nextPart();
                continue;
            }
            const size_t n = std::min(chars, left() / width);
            const uint8_t* p = take(n * width);
            if (is16) appendUtf16(text, p, n);
            else for (size_t k = 0; k < n; ++k) text.push_back(p[k]);  // Latin-1
            chars -= n;
        }
        return text;
    }
    // Before BIFF8: `count` bytes from here, on into CONTINUE records; the text ends where
    // another record than a CONTINUE follows.
    std::string bytes(size_t count) {
        std::string out;
        while (count > 0) {
            if (left() == 0) {
                if (otherRecordFollows()) break;
                nextRecord();
                continue;
            }
            const size_t k = std::min(count, left());
            out.append(reinterpret_cast<const char*>(take(k)), k);
            count -= k;
        }
        return out;
    }
    // Bytes that may run on into the next record (runs, phonetic data).
    void skipSpanning(size_t n, std::vector<uint8_t>* keep) {
        while (n > 0) {
            if (left() == 0) nextRecord();
            const size_t k = std::min(n, left());
            const uint8_t* p = take(k);
            if (keep) keep->insert(keep->end(), p, p + k);
            n -= k;
        }
    }
};

// A string whose record holds all of it is read from the record; one longer than its record
// goes on in the CONTINUE records that follow (the read passes them), and without them ends at
// its record's end, as some writers cut it. `end` receives the offset just past the string in
// its record, or the record's length when the string went on.
std::string TXLSRead::ReadContinuedString(const Record& r, size_t at, size_t chars, size_t* end) {
    const bool biff8 = fileVersion_ == 6;
    const bool is16 = biff8 && (r.u8(at) & 1);
    const size_t first = biff8 ? at + 1 : at;
    if (first > r.n || chars <= (r.n - first) / (is16 ? 2 : 1)) return ReadString(r, at, chars, end);
    const size_t base = static_cast<size_t>(r.p - stream_.data());
    Continued c{*this, r.id, base + first, base + r.n};
    if (end) *end = r.n;
    if (biff8) return utf16ToUtf8(c.wide(chars, is16, true));
    const std::string bytes = c.bytes(chars);
    return Text8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The SST and its CONTINUE records: a string's character count and option byte lie in one
// record (the one or two bytes left at a record's end that cannot hold them are passed over);
// its characters, formatting runs and phonetic data may go on into the next records.
// The strings read before a failure are kept; a cell that shows one after it says so when it
// is read (LABELSST).
void TXLSRead::ReadSST(size_t length) {
    Continued c{*this, BIFF_SST, pos_, pos_ + length};
    pos_ += length;
    c.take(8);  // total and unique counts
    const uint32_t unique = le32(stream_.data() + c.at - 4);
    sstCount_ = unique;
    std::vector<uint8_t> runBytes;
    for (uint32_t i = 0; i < unique; ++i) {
        while (c.left() < 3) c.nextRecord();
        const uint8_t* h = c.take(3);
        const size_t chars = le16(h);
        const uint8_t options = h[2];
        if (options > 1 && !(options & 0x0C))
            throw EXLSReadError("Unhandled string in SST [" + hex(options, 2) + "]");
        size_t runCount = 0, phoneticSize = 0;
        if (options & 0x08) runCount = le16(c.take(2));
        if (options & 0x04) phoneticSize = le32(c.take(4));
        // The text stands even when its runs or phonetic data cannot be read.
        sst_.push_back({utf16ToUtf8(c.wide(chars, options & 0x01, false)), {}});
        if (runCount) {
            runBytes.clear();
            c.skipSpanning(runCount * 4, &runBytes);
            TRichRuns& runs = sst_.back().runs;
            runs.reserve(runCount);
            for (size_t k = 0; k < runCount; ++k)
                runs.push_back({le16(&runBytes[4 * k]), le16(&runBytes[4 * k + 2])});
        }
        c.skipSpanning(phoneticSize, nullptr);
    }
}

}  // namespace korb
