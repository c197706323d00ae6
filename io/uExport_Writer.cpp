// The export's encoders: delimited text, Excel 97, Lotus and the data file of version 92.
#include "io/uExport_Writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/StatData_File.h"
#include "io/XLSWrite.h"
#include "io/uWks.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// True when no byte has its high bit set. Such text reads the same in Windows-1252 and in UTF-8,
// so appendText can copy it unchanged.
bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Windows-1252 text appended as it stands or as UTF-8.
void appendText(std::string& out, std::string_view cp1252, bool utf8) {
    if (!utf8 || isAscii(cp1252)) out += cp1252;
    else out += cp1252ToUtf8(cp1252);
}

// In double quotes, a quote inside doubled (as CSV readers expect).
void appendQuoted(std::string& out, std::string_view cp1252, bool utf8) {
    out += '"';
    if (cp1252.find('"') == std::string_view::npos) {
        appendText(out, cp1252, utf8);
    } else {
        // Each quote is written twice. For example, ab"c becomes ab""c, which is then wrapped as
        // "ab""c".
        std::string doubled;
        for (char c : cp1252) {
            if (c == '"') doubled += '"';
            doubled += c;
        }
        appendText(out, doubled, utf8);
    }
    out += '"';
}

void appendInteger(std::string& out, int64_t v) {
    char buf[24];
    // Twenty-four bytes is more than enough, since the longest int64_t, -9223372036854775808,
    // takes 20 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

[[noreturn]] void tooMany(const char* what, const char* sheet, size_t count, int most) {
    throw Exception(std::string("Too many ") + what + " for " + sheet + ": " +
                    std::to_string(count) + ", at most " + std::to_string(most));
}

}  // namespace

// Controls of the data set off while it is read, on again on every path.
class TExportWriter::ControlsOff {
public:
    explicit ControlsOff(TStatDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlsOff() { ds_.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    TStatDataSet& ds_;
};

TExportWriter::TExportWriter(TStatDataSet& source, std::vector<std::string> names,
                             std::vector<int32_t> recordNumbers, TExportOptions options)
    : ds_(source), names_(std::move(names)), options_(std::move(options)) {
    // Every later read goes through the data set's fields and store, so a closed data set is
    // refused at construction.
    if (!ds_.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    const TStatDSData& store = *ds_.DataStore();
    for (const std::string& name : names_) {
        const TField* field = ds_.FindField(name);
        fields_.push_back(field);
        const TStatCol* col = field && !field->IsPseudo() ? store.GetColumn(field->ColumnIndex()) : nullptr;
        // A column qualifies for direct reads only if it is stored (not calculated), is Float or
        // Integer, and the data set is in browse state. appendRecord then reads its cells straight
        // from the store. For every other name a null entry sends appendRecord through the field's
        // values.
        const bool direct = col && !col->IsCalculated() && ds_.State() == TDataSetState::dsBrowse &&
                            (col->FieldType == ftFloat || col->FieldType == ftInteger);
        numberColumns_.push_back(direct ? col : nullptr);
    }
    if (recordNumbers.empty()) {
        // With no record numbers given, every visible row is exported in index order: 0, 1, …,
        // RecordCount-1.
        rows_.resize(size_t(ds_.RecordCount()));
        for (int32_t i = 0; i < int32_t(rows_.size()); ++i) rows_[size_t(i)] = i;
    } else {
        // A record number the data set does not show (hidden, filtered out, no such record)
        // is passed over rather than exported as some other record.
        for (int32_t n : recordNumbers) {
            // Record numbers are 1-based positions. Number 3 looks up position 2, and any number
            // below 1 is dropped.
            const int32_t row = n >= 1 ? store.PositionToIndex(n - 1) : -1;
            if (row >= 0) rows_.push_back(row);
        }
    }
    textSettings_ = store.Settings;
    // Dates in exported text always carry four-digit years, so that reading the text back (the
    // import's two-digit-year window) gives the same date.
    textSettings_.shortDateFormat = FourDigitYearFormat(textSettings_.shortDateFormat);
}

// Only the spreadsheet destinations have limits. Both writers call this before their file is
// opened, so a sheet that is too large fails without creating a file.
void TExportWriter::CheckSize() {
    const size_t columns = names_.size();
    switch (options_.Target) {
        case TExportTarget::Lotus:
            if (rows_.size() > size_t(kLotusMaxRecords))
                tooMany("records", "a Lotus worksheet", rows_.size(), kLotusMaxRecords);
            if (columns > size_t(kSheetMaxColumns))
                tooMany("fields", "a Lotus worksheet", columns, kSheetMaxColumns);
            break;
        case TExportTarget::Excel:
            if (rows_.size() > size_t(kExcelMaxRecords))
                tooMany("records", "an Excel 97 worksheet", rows_.size(), kExcelMaxRecords);
            if (columns > size_t(kSheetMaxColumns))
                tooMany("fields", "an Excel 97 worksheet", columns, kSheetMaxColumns);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Delimited text

void TExportWriter::appendValue(std::string& line, const TField& field, int32_t row, bool utf8) {
    const Value v = field.ValueAt(row);
    switch (v.kind()) {
        // A blank value adds nothing, leaving an empty cell between two separators.
        case ValueKind::Blank: return;
        case ValueKind::Integer: return appendInteger(line, v.asInteger());
        case ValueKind::Float: line += FloatToStr(v.asFloat(), textSettings_); return;
        case ValueKind::Boolean: line += v.asBoolean() ? "True" : "False"; return;
        case ValueKind::Date: line += DateTimeToStr(v.asDate(), textSettings_); return;
        case ValueKind::String: {
            // Only String fields are trimmed and quoted.
            const bool isString = field.DataType() == ftString;
            std::string_view text = v.asString();
            std::string trimmed;
            if (isString && options_.Trim) {
                trimmed = Trim(text);
                text = trimmed;
            }
            if (isString && options_.Quotes) appendQuoted(line, text, utf8);
            else appendText(line, text, utf8);
            return;
        }
    }
}

// Tab unless comma is chosen. When the decimal separator is itself a comma, the list separator is
// used if it cannot be confused with a number, a quote or nothing; otherwise ';' is used. For
// example, decimal ',' with list ';' gives ';', and decimal ',' with list ',' also gives ';'.
char TExportWriter::fieldSeparator() const {
    if (!options_.Comma) return '\t';
    if (textSettings_.decimalSeparator != ',') return ',';
    const char list = textSettings_.listSeparator;
    return list != ',' && list != textSettings_.decimalSeparator && list != '"' && list != '\0' ? list : ';';
}

void TExportWriter::appendHeader(std::string& out, bool utf8) {
    const char separator = fieldSeparator();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) out += separator;
        // Header names are quoted whenever Quotes is set, whatever the type of their field.
        if (options_.Quotes) appendQuoted(out, names_[i], utf8);
        else appendText(out, names_[i], utf8);
    }
}

// Text built in place: room is made in large steps of uninitialised memory and numbers are
// written straight into it, so that a million records take no call per cell and no byte is
// written twice.
char* TExportText::room(size_t n) {
    // The buffer grows to at least twice its size and always to 64 KiB beyond the request.
    // Starting empty, a request for 100 bytes allocates 65,636. room does not move used_; callers
    // advance it by what they wrote.
    if (used_ + n > capacity_) {
        const size_t capacity = std::max(capacity_ * 2, used_ + n + 65536);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (used_) std::memcpy(grown.get(), buf_.get(), used_);
        buf_ = std::move(grown);
        capacity_ = capacity;
    }
    return buf_.get() + used_;
}

void TExportText::reserve(size_t n) {
    // Makes sure the total capacity is at least n, where n counts bytes already used.
    if (n > capacity_) room(n - used_);
}

void TExportText::put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
}

void TExportWriter::appendRecord(TExportText& out, int32_t row, bool utf8) {
    const char separator = fieldSeparator();
    // Number columns are read by store position, while field values are read by row index, so both
    // forms of the same record are kept.
    const int32_t position = ds_.DataStore()->IndexToPosition(row);
    std::string value;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) out.put(separator);
        if (const TStatCol* col = numberColumns_[i]) {
            // The cell as the field would read it, without a value in between.
            char* dst = out.room(kFloatTextBufferSize);
            if (col->FieldType == ftFloat) {
                const double v = col->GetFloat(position);
                if (v < kReadBlankFloat) out.advance(FloatToStrBuffer(dst, v, textSettings_));
            } else {
                const int32_t v = col->GetInteger(position);
                if (v != kBlankInteger) out.advance(size_t(std::to_chars(dst, dst + 12, v).ptr - dst));
            }
        } else if (fields_[i]) {
            value.clear();
            appendValue(value, *fields_[i], row, utf8);
            out.put(value);
        }
    }
}

std::string TExportWriter::RecordToText(int32_t row) {
    TExportText line;
    // Unlike Text, this keeps the Windows-1252 bytes as they are, with no UTF-8 conversion.
    appendRecord(line, row, false);
    return std::string(line.view());
}

TExportText TExportWriter::Text() {
    const ControlsOff off(ds_);
    TExportText out;
    // This is only a size estimate: about 8 bytes per cell plus a newline per row. For 1,000 rows
    // of 5 fields that is 1000·41+4096 = 45,096 bytes; room grows the buffer further when lines
    // are longer.
    out.reserve(rows_.size() * (fields_.size() * 8 + 1) + 4096);  // grows when short
    std::string header;
    // Text is always built as UTF-8, for both the clipboard and text files. Lines end with a
    // single '\n'.
    appendHeader(header, true);
    out.put(header);
    out.put('\n');
    for (int32_t row : rows_) {
        appendRecord(out, row, true);
        out.put('\n');
    }
    return out;
}

void TExportWriter::WriteTextFile(const TExportText& text) {
    const std::string_view bytes = text.view();
    writeFileAtomically(options_.FileName,
                        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// ---------------------------------------------------------------------------------------------
// Spreadsheets

// Every present value of the sheet's cells: f(row, column, value) with the names in row 0 and
// record k in row k; nulls and names that are no field give no call. Strings come trimmed when
// the option says so.
template <class F>
void TExportWriter::eachSheetCell(F f) {
    // Row 0 holds the names, so the first record goes to row 1. The row counter advances even when
    // all of a record's cells are blank, so record k always stays at row k. Columns follow the
    // position of the names even when a name has no field, so cells line up under their header.
    int row = 1;
    for (int32_t r : rows_) {
        for (size_t c = 0; c < fields_.size(); ++c) {
            if (!fields_[c]) continue;
            Value v = fields_[c]->ValueAt(r);
            if (v.isBlank()) continue;
            // Unlike text export, trimming here applies to any string value, not only to the
            // values of String fields.
            if (v.kind() == ValueKind::String && options_.Trim) v = Value(Trim(v.asString()));
            f(row, int(c), v);
        }
        ++row;
    }
}

void TExportWriter::WriteExcel() {
    CheckSize();
    const ControlsOff off(ds_);
    TXLSWrite xls;
    xls.SetXLSVersion(xls97);
    xls.Options = {soGridlines, soRowColHeadings};
    xls.Sheets = {"Sheet1"};
    xls.FuncArgSeparator = ',';
    xls.WriteGlobalData = false;
    xls.SetReservedExtnamesSize(256);
    xls.Font = TExcelFont{};  // Arial 10
    xls.PageSetup = TPageSetup{};  // scaling 46, first page 1, portrait, no copies, no margins
    xls.Locale = ds_.DataStore()->Settings;
    // The first format added is index 0, which the date cells below pass to WriteNumber so that
    // they show as dates.
    TCellFormat& date = xls.Formats.Add();  // "Format 0": the short date
    date.TextFormat = tfDate;
    date.Font = TExcelFont{};
    date.CellColor = xcNoColor;
    date.HorizAlignment = chaGeneral;
    date.VertAlignment = cvaTop;
    date.WrapText = false;
    xls.FileName = options_.FileName;
    xls.OpenFile();
    // TXLSWrite takes the column before the row, while TLotusWks takes the row first.
    for (size_t c = 0; c < names_.size(); ++c) xls.WriteString(int(c), 0, names_[c]);
    eachSheetCell([&](int row, int col, const Value& v) {
        switch (v.kind()) {
            case ValueKind::Date: xls.WriteNumber(col, row, v.asDate(), 0); break;
            case ValueKind::Boolean: xls.WriteBoolean(col, row, v.asBoolean()); break;
            case ValueKind::String: xls.WriteString(col, row, v.asString()); break;
            // Integers and floats both go to Excel as doubles.
            default: xls.WriteNumber(col, row, v.toDouble()); break;
        }
    });
    xls.CloseFile();
}

void TExportWriter::WriteLotus() {
    CheckSize();
    const ControlsOff off(ds_);
    TLotusWks wks;
    wks.CreateFile(options_.FileName);
    for (size_t c = 0; c < names_.size(); ++c) wks.WriteLabel(0, int(c), names_[c]);
    eachSheetCell([&](int row, int col, const Value& v) {
        switch (v.kind()) {
            // Lotus keeps integers apart from floats and writes them as 32-bit values.
            case ValueKind::Integer: wks.WriteInteger(row, col, int32_t(v.asInteger())); break;
            case ValueKind::Date: wks.WriteDate(row, col, v.asDate()); break;
            case ValueKind::Boolean: wks.WriteBoolean(row, col, v.asBoolean()); break;
            case ValueKind::String: wks.WriteLabel(row, col, v.asString()); break;
            default: wks.WriteNumber(row, col, v.toDouble()); break;
        }
    });
    wks.CloseFile();
}

// ---------------------------------------------------------------------------------------------
// The data file

void TExportWriter::WriteKorbinet() {
    const ControlsOff off(ds_);
    TStatDSData store;
    // The fields among the chosen names, in the data set's field order.
    std::vector<const TField*> chosen;
    // Columns follow the data set's field order, not the order of the chosen names. A field is
    // included when one of the names matches it by SameText.
    for (int32_t f = 0; f < ds_.FieldCount(); ++f) {
        const TField& field = ds_.Field(f);
        for (const std::string& name : names_)
            if (SameText(name, field.FieldName())) {
                chosen.push_back(&field);
                break;
            }
    }
    for (const TField* field : chosen) {
        std::string name = field->FieldName();
        std::string label = field->DisplayLabel();
        TFieldType type = field->DataType();
        // The record-number field becomes an Integer column named with "#" before "RecNo",
        // as many as it takes for a name no other chosen field has.
        if (SameText(name, "RecNo")) {
            const auto taken = [&](const std::string& n) {
                for (const TField* other : chosen)
                    if (SameText(other->FieldName(), n)) return true;
                return false;
            };
            // The prefix is added at least once and again while the name is taken. If "#RecNo" is
            // also chosen, the result is "##RecNo".
            do name = "#" + name;
            while (taken(name));
            label.clear();
            type = ftInteger;
        }
        store.AddField(name, label, type, field->Size(), -1, "");
    }
    const int32_t count = int32_t(rows_.size());
    // The records start blank, so any cell the loops below leave alone stays blank. Nothing is
    // appended when there are no fields or no rows.
    if (!chosen.empty() && count > 0) store.AppendBlankRecords(count, 1);
    const TStatDSData& source = *ds_.DataStore();
    for (size_t c = 0; c < chosen.size(); ++c) {
        TStatCol& col = *store.GetColumn(int32_t(c));
        const TField& field = *chosen[c];
        const TStatCol* from = field.IsPseudo() ? nullptr : source.GetColumn(field.ColumnIndex());
        // Outside browse state, or for a calculated or pseudo field, values are read through the
        // field instead of the store.
        if (from && !from->IsCalculated() && ds_.State() == TDataSetState::dsBrowse) {
            // A stored column of a data set being browsed: cell by cell, without values.
            for (int32_t i = 0; i < count; ++i) {
                const int32_t p = source.IndexToPosition(rows_[size_t(i)]);
                switch (col.FieldType) {
                    case ftFloat: {
                        const double v = from->GetFloat(p);
                        // Float cells at or above kReadBlankFloat are skipped and stay blank.
                        // Date, integer, boolean and text cells are copied as stored.
                        if (v < kReadBlankFloat) col.SetFloat(i, v);
                        break;
                    }
                    case ftDateTime: col.SetFloat(i, from->GetFloat(p)); break;
                    case ftInteger: col.SetInteger(i, from->GetInteger(p)); break;
                    case ftBoolean: col.SetBoolean(i, from->GetBoolean(p)); break;
                    default: col.SetText(i, from->GetText(p)); break;
                }
            }
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            const Value v = field.ValueAt(rows_[size_t(i)]);
            switch (v.kind()) {
                case ValueKind::Blank: break;  // the record was appended blank
                case ValueKind::Integer: col.SetInteger(i, int32_t(v.asInteger())); break;
                case ValueKind::Float: col.SetFloat(i, v.asFloat()); break;
                case ValueKind::Boolean: col.SetBoolean(i, v.asBoolean() ? 1 : 0); break;
                case ValueKind::String: col.SetText(i, v.asString()); break;
                case ValueKind::Date:
                    // The Value path stores a date as a millisecond timestamp. A date that cannot
                    // be converted leaves its cell blank.
                    if (auto ms = TryDateTimeToTimeStampMs(v.asDate())) col.SetFloat(i, double(*ms));
                    break;
            }
        }
    }
    writeFileAtomically(options_.FileName, [&store](Stream& out) {
        // The stream begins with this 16-bit value and the version, and then the store saved at
        // that same version.
        out.writeI16(10);
        out.writeI32(kExportKbfVersion);
        SaveToStream(store, out, kExportKbfVersion);
    });
}

void TExportWriter::WriteFile() {
    switch (options_.Target) {
        // Nothing is written for the clipboard: the dialog places Text() there itself.
        case TExportTarget::Clipboard: break;
        case TExportTarget::Text: WriteTextFile(Text()); break;
        case TExportTarget::Excel: WriteExcel(); break;
        case TExportTarget::Lotus: WriteLotus(); break;
        case TExportTarget::Korbinet: WriteKorbinet(); break;
    }
}

}  // namespace korb
