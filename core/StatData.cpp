#include "core/StatData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "core/StatData_Cells.h"
#include "core/StatData_Kept.h"
#include "core/uParse_Block.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace statdata;

// ---------------------------------------------------------------------------------------------
// Cell formats

namespace statdata {

bool isKnownType(TFieldType type) {
    return type == ftString || type == ftInteger || type == ftBoolean || type == ftFloat ||
           type == ftDateTime;
}

const char* typeName(TFieldType type) {
    switch (type) {
        case ftString: return "String";
        case ftInteger: return "Integer";
        case ftBoolean: return "Boolean";
        case ftFloat: return "Float";
        case ftDateTime: return "DateTime";
        default: return "Unknown";
    }
}

Value slotValue(TFieldType type, const uint8_t* slot) {
    switch (type) {
        case ftString: return Value(std::string(reinterpret_cast<const char*>(slot)));
        case ftInteger: {
            const int32_t v = load<int32_t>(slot);
            return v == kBlankInteger ? Value() : Value(v);
        }
        case ftBoolean: return Value(load<int16_t>(slot) != 0);
        case ftFloat: {
            const double v = load<double>(slot);
            return v >= kReadBlankFloat ? Value() : Value(v);
        }
        case ftDateTime: {
            if (auto dt = TryTimeStampMsToDateTime(load<double>(slot))) return Value::date(*dt);
            return Value();
        }
        default: return Value();
    }
}

void blankSlot(TFieldType type, int32_t size, uint8_t* slot) {
    switch (type) {
        case ftString: std::memset(slot, 0, size_t(size) + 1); break;
        case ftInteger: std::memset(slot, 0, 8); store<int32_t>(slot, kBlankInteger); break;
        case ftBoolean: store<int16_t>(slot, 0); break;
        case ftFloat: store<double>(slot, kBlankFloat); break;
        case ftDateTime: store<double>(slot, kBlankDateTime); break;
        default: break;
    }
}

std::string valueText(const Value& v, const FormatSettings& fs) {
    switch (v.kind()) {
        case ValueKind::Blank: return {};
        case ValueKind::Integer: return IntToStr(v.asInteger());
        case ValueKind::Float: return FloatToStr(v.asFloat(), fs);
        case ValueKind::String: return v.asString();
        case ValueKind::Boolean: return v.asBoolean() ? "True" : "False";
        case ValueKind::Date: return DateTimeToStr(v.asDate(), fs);
    }
    return {};
}

// A value as a number (day numbers for dates); nothing when it is none.
static std::optional<double> valueNumber(const Value& v, const FormatSettings& fs) {
    switch (v.kind()) {
        case ValueKind::Integer:
        case ValueKind::Float:
        case ValueKind::Date: return v.toDouble();
        case ValueKind::Boolean: return v.asBoolean() ? 1.0 : 0.0;
        case ValueKind::String: return TryStrToFloat(v.asString(), fs);
        default: return std::nullopt;
    }
}

void valueToSlot(const Value& v, TFieldType type, int32_t size, uint8_t* slot,
                 const FormatSettings& fs) {
    blankSlot(type, size, slot);
    if (v.isBlank()) return;
    switch (type) {
        case ftString: {
            const std::string text = valueText(v, fs);
            std::memcpy(slot, text.data(), std::min<size_t>(text.size(), size_t(size)));
            break;
        }
        case ftInteger:
            if (auto d = valueNumber(v, fs))
                if (auto i = roundToInt32(*d)) store<int32_t>(slot, *i);
            break;
        case ftBoolean:
            if (v.kind() == ValueKind::String) {
                store<int16_t>(slot, textIsTrue(v.asString()) ? 1 : 0);
            } else if (auto d = valueNumber(v, fs)) {
                store<int16_t>(slot, *d != 0 ? 1 : 0);
            }
            break;
        case ftFloat:
            if (auto d = valueNumber(v, fs)) store<double>(slot, *d);
            break;
        case ftDateTime: {
            std::optional<double> days = v.kind() == ValueKind::String
                                             ? TryStrToDateTime(v.asString(), fs)
                                             : valueNumber(v, fs);
            if (days)
                if (auto ms = TryDateTimeToTimeStampMs(*days)) store<double>(slot, double(*ms));
            break;
        }
        default: break;
    }
}

bool textIsTrue(std::string_view text) { return !text.empty() && (text[0] == 'T' || text[0] == 't'); }

std::optional<bool> booleanText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Read by the one rule; only the start of the word it reads is taken.
    const bool value = textIsTrue(text);
    const std::string_view word = value ? "True" : "False";
    if (text.size() <= word.size() && SameText(text, word.substr(0, text.size()))) return value;
    return std::nullopt;
}

void textToSlot(std::string_view text, TFieldType type, int32_t size, uint8_t* slot,
                const FormatSettings& fs, const std::string& name) {
    if (text.empty()) {
        blankSlot(type, size, slot);
        return;
    }
    const std::string s(text);
    // The text is read into the field's own kind first (raising when it has none), then stored
    // by the cell rules.
    Value typed;
    switch (type) {
        case ftString: typed = Value(s); break;
        case ftInteger: typed = Value(StrToInt(s)); break;
        case ftFloat: typed = Value(StrToFloat(s, fs)); break;
        case ftBoolean:
            if (auto b = booleanText(s)) {
                typed = Value(*b);
                break;
            }
            throw EDatabaseError("'" + s + "' is not a valid boolean value for field '" + name + "'");
        case ftDateTime: {
            const double days = StrToDateTime(s, fs);
            if (!TryDateTimeToTimeStampMs(days))
                throw EDatabaseError("Invalid date and time value for field '" + name + "'");
            typed = Value::date(days);
            break;
        }
        default:
            throw EDatabaseError("Cannot access field '" + name + "' as type " + typeName(type));
    }
    valueToSlot(typed, type, size, slot, fs);
}

int compareValues(const Value& a, const Value& b) {
    if (a.isBlank() || b.isBlank()) return int(!a.isBlank()) - int(!b.isBlank());
    if (a.kind() == ValueKind::String && b.kind() == ValueKind::String) {
        const int c = a.asString().compare(b.asString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.kind() == ValueKind::Boolean && b.kind() == ValueKind::Boolean)
        return int(a.asBoolean()) - int(b.asBoolean());
    if (a.kind() == ValueKind::Integer && b.kind() == ValueKind::Integer)
        return a.asInteger() < b.asInteger() ? -1 : (a.asInteger() > b.asInteger() ? 1 : 0);
    // Numbers and dates by their value; a NaN sorts below every number so the order is total.
    // Kinds that never meet in one typed column fall back to the order of their kinds.
    const double x = a.toDouble(), y = b.toDouble();
    if (std::isnan(x) || std::isnan(y)) {
        if (std::isnan(x) && std::isnan(y)) return int(a.kind()) - int(b.kind());
        return std::isnan(x) ? -1 : 1;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool valueIsTrue(const Value& v) { return ExprValueIsTrue(v); }

}  // namespace statdata

// ---------------------------------------------------------------------------------------------
// TStatCol

TStatCol::TStatCol(std::string name, std::string label, TFieldType type, int32_t size,
                   int16_t decimals)
    : Name(std::move(name)), Label(std::move(label)), FieldType(type), Size(size),
      Decimals(decimals) {
    setLayout();
}

TStatCol::~TStatCol() = default;

void TStatCol::setLayout() {
    switch (FieldType) {
        case ftString: stride_ = size_t(std::max(Size, 0)) + 1; break;
        case ftInteger: stride_ = 4; break;  // the cell's other 4 bytes carry nothing
        case ftBoolean: stride_ = 2; break;
        case ftFloat:
        case ftDateTime: stride_ = 8; break;
        default: stride_ = 0; break;
    }
}

void TStatCol::SetExpression(const std::string& text) {
    if (text == expression_) return;
    expression_ = text;
    if (Parser) {
        Parser->ClearError();
        Parser->Parse(expression_);
    }
}

double TStatCol::GetFloat(int32_t pos) const { return load<double>(cell(pos)); }
void TStatCol::SetFloat(int32_t pos, double v) { store<double>(cell(pos), v); }
int32_t TStatCol::GetInteger(int32_t pos) const { return load<int32_t>(cell(pos)); }
void TStatCol::SetInteger(int32_t pos, int32_t v) { store<int32_t>(cell(pos), v); }
int16_t TStatCol::GetBoolean(int32_t pos) const { return load<int16_t>(cell(pos)); }
void TStatCol::SetBoolean(int32_t pos, int16_t v) { store<int16_t>(cell(pos), v); }

std::string_view TStatCol::GetText(int32_t pos) const {
    const char* p = reinterpret_cast<const char*>(cell(pos));
    return std::string_view(p, strnlen(p, size_t(Size)));
}

void TStatCol::SetText(int32_t pos, std::string_view text) {
    uint8_t* p = cell(pos);
    const size_t n = std::min(text.size(), size_t(Size));
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, size_t(stride_) - n);
}

void TStatCol::SetBlank(int32_t pos) {
    if (!stride_) return;
    if (FieldType == ftInteger) {
        SetInteger(pos, kBlankInteger);
    } else {
        blankSlot(FieldType, Size, cell(pos));
    }
}

void TStatCol::SetCellText(int32_t pos, std::string_view text, const FormatSettings& fs) {
    if (!stride_) return;
    uint8_t small[64];
    std::vector<uint8_t> large;
    uint8_t* slot = small;
    if (size_t(DataSize()) > sizeof small) {
        large.resize(size_t(DataSize()));
        slot = large.data();
    }
    textToSlot(text, FieldType, Size, slot, fs, Name);
    CopyCellIn(pos, slot);
}

void TStatCol::CopyCellOut(int32_t pos, uint8_t* dst) const {
    if (FieldType == ftInteger) {
        std::memset(dst, 0, 8);
        std::memcpy(dst, cell(pos), 4);
    } else if (stride_) {
        std::memcpy(dst, cell(pos), size_t(stride_));
    }
}

void TStatCol::CopyCellIn(int32_t pos, const uint8_t* src) {
    if (!stride_) return;
    std::memcpy(cell(pos), src, size_t(stride_));
    if (FieldType == ftString) cell(pos)[Size] = 0;  // the text always ends inside its cell
}

void TStatCol::reserveCells(int32_t count) {
    const size_t need = size_t(count) * size_t(stride_);
    ReserveLarge(cells_, need);
}

void TStatCol::insertBlankCells(int32_t pos, int32_t count) {
    if (!stride_ || count <= 0) return;
    // Grow by an eighth, not by doubling: a store of a million records keeps within a few
    // percent of its raw size while records are appended one at a time.
    const size_t need = cells_.size() + size_t(count) * size_t(stride_);
    if (cells_.capacity() < need)
        ReserveLarge(cells_, std::max(need, cells_.capacity() + cells_.capacity() / 8 + 64 * size_t(stride_)));
    uint8_t blank[8] = {};
    if (FieldType == ftString || FieldType == ftBoolean || FieldType == ftDateTime) {
        cells_.insert(cells_.begin() + ptrdiff_t(size_t(pos) * stride_), size_t(count) * stride_, 0);
        return;
    }
    if (FieldType == ftInteger) store<int32_t>(blank, kBlankInteger);
    else store<double>(blank, kBlankFloat);
    const auto at = cells_.begin() + ptrdiff_t(size_t(pos) * stride_);
    cells_.insert(at, size_t(count) * stride_, 0);
    for (int32_t i = 0; i < count; ++i) std::memcpy(cell(pos + i), blank, size_t(stride_));
}

void TStatCol::eraseCell(int32_t pos) {
    if (!stride_) return;
    const auto at = cells_.begin() + ptrdiff_t(size_t(pos) * stride_);
    cells_.erase(at, at + stride_);
}

void TStatCol::eraseCells(std::span<const int32_t> ascending) {
    if (!stride_ || ascending.empty()) return;
    const size_t stride = size_t(stride_);
    const size_t cells = cells_.size() / stride;
    uint8_t* base = cells_.data();
    size_t to = size_t(ascending[0]);
    for (size_t k = 0; k < ascending.size(); ++k) {
        const size_t from = size_t(ascending[k]) + 1;
        const size_t end = k + 1 < ascending.size() ? size_t(ascending[k + 1]) : cells;
        std::memmove(base + to * stride, base + from * stride, (end - from) * stride);
        to += end - from;
    }
    cells_.resize(to * stride);
}

// ---------------------------------------------------------------------------------------------
// TStatDSData: columns

TStatDSData::TStatDSData() : index_(*this) {}
TStatDSData::~TStatDSData() = default;

int32_t TStatDSData::GetRecordCount() const {
    return columns_.empty() ? 0 : static_cast<int32_t>(ids_.size());
}

TStatCol* TStatDSData::GetColumn(int32_t index) const {
    if (index < 0 || index >= GetFieldCount()) return nullptr;
    return columns_[size_t(index)].get();
}

int32_t TStatDSData::FindColumnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameText(columns_[i]->Name, name)) return static_cast<int32_t>(i);
    return -1;
}

TStatCol* TStatDSData::FindColumn(std::string_view name) const {
    return GetColumn(FindColumnIndex(name));
}

int32_t TStatDSData::GetFieldOffset(int32_t fieldNo) const {
    if (fieldNo < 0 || size_t(fieldNo) >= FieldMap.size()) return -1;
    const TStatCol* col = GetColumn(FieldMap[size_t(fieldNo)]);
    return col ? col->Offset : -1;
}

void TStatDSData::checkNewType(TFieldType type, int32_t& size) const {
    switch (type) {
        case ftString:
            if (size > 0 && size <= kMaxStringSize) return;
            break;
        case ftInteger:
        case ftFloat:
        case ftDateTime: size = 8; return;
        case ftBoolean: size = 2; return;
        default: break;
    }
    throw EDatabaseError(kInvalidFieldTypeOrSize);
}

std::unique_ptr<TStatCol> TStatDSData::makeColumn(const std::string& name,
                                                  const std::string& label, TFieldType type,
                                                  int32_t size, int16_t decimals,
                                                  const std::string& expression) const {
    auto col = std::make_unique<TStatCol>(name, label, type, size, decimals);
    if (!expression.empty()) {
        col->Kind = fkInternalCalc;
        col->expression_ = expression;
    }
    return col;
}

void TStatDSData::giveCells(TStatCol& col) const {
    col.reserveCells(static_cast<int32_t>(ids_.size()));
    col.insertBlankCells(0, static_cast<int32_t>(ids_.size()));
}

void TStatDSData::AddField(const std::string& name, const std::string& label, TFieldType type,
                           int32_t size, int16_t decimals, const std::string& expression) {
    InsertField(GetFieldCount(), name, label, type, size, decimals, expression);
}

void TStatDSData::InsertField(int32_t index, const std::string& name, const std::string& label,
                              TFieldType type, int32_t size, int16_t decimals,
                              const std::string& expression) {
    checkNewType(type, size);
    auto col = makeColumn(name, label, type, size, decimals, expression);
    index = std::clamp(index, 0, GetFieldCount());
    // The first column of a store gets no cells: a store without columns holds no records.
    if (!columns_.empty()) giveCells(*col);
    columns_.insert(columns_.begin() + index, std::move(col));
    if (index_.Sorted && index_.SortColumn >= index) ++index_.SortColumn;
    fieldsChanged();
}

static void checkColumnIndex(int32_t index, int32_t count) {
    if (index < 0 || index >= count)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStatDSData::DeleteField(int32_t index) {
    checkColumnIndex(index, GetFieldCount());
    if (index_.Sorted && index_.SortColumn == index) throw EDatabaseError(kIndexColumnOperation);
    columns_.erase(columns_.begin() + index);
    if (index_.SortColumn > index) --index_.SortColumn;
    if (index_.Filtered) index_.NeedsRebuild = true;  // the filter may name the deleted field
    if (columns_.empty()) Clear();  // a store without columns holds no records
    fieldsChanged();
}

void TStatDSData::ExchangeFields(int32_t index1, int32_t index2) {
    checkColumnIndex(index1, GetFieldCount());
    checkColumnIndex(index2, GetFieldCount());
    std::swap(columns_[size_t(index1)], columns_[size_t(index2)]);
    // The index stays sorted by the same column, wherever it now stands.
    if (index_.SortColumn == index1) index_.SortColumn = index2;
    else if (index_.SortColumn == index2) index_.SortColumn = index1;
    fieldsChanged();
}

void TStatDSData::ChangeField(int32_t index, const std::string& name, const std::string& label,
                              TFieldType type, int32_t size, int16_t decimals,
                              const std::string& expression) {
    checkColumnIndex(index, GetFieldCount());
    if (index_.Sorted && index_.SortColumn == index) throw EDatabaseError(kIndexColumnOperation);
    TStatCol& old = *columns_[size_t(index)];
    if (old.IsCalculated() || !expression.empty()) {
        // A new column in the same place. It is made beside the old one and swapped in, so
        // the records survive even when this is the store's only column.
        checkNewType(type, size);
        auto col = makeColumn(name, label, type, size, decimals, expression);
        giveCells(*col);
        columns_[size_t(index)] = std::move(col);
    } else {
        if (type != old.FieldType || (type == ftString && size != old.Size)) {
            try {
                checkNewType(type, size);
            } catch (const EDatabaseError&) {
                return;  // an invalid pair leaves the whole call without effect
            }
            convertColumn(old, type, size);
        }
        old.Decimals = decimals;
        old.Name = name;
        old.Label = label;
    }
    if (index_.Filtered) index_.NeedsRebuild = true;
    fieldsChanged();
}

// Compiled expressions reach variables through slots numbered by column place, so every field
// change recompiles them; the filter parser is made afresh at its next use.
void TStatDSData::fieldsChanged() {
    if (hasParsers_)  // a store of data columns only is not walked on every added field
        for (auto& col : columns_)
            if (col->Parser) compile(*col);
    index_.FilterParser.reset();
}

void TStatDSData::compile(TStatCol& col) {
    col.Parser->Settings = Settings;
    col.Parser->Parse(col.expression_);
}

void TStatDSData::PrepareCalcFields() {
    for (auto& col : columns_) {
        if (!col->IsCalculated() || col->Parser) continue;
        col->Parser = std::make_unique<TExprParse>(Settings);
        hasParsers_ = true;
        InstallHostEvents(*col->Parser);
        compile(*col);
    }
}

bool TStatDSData::CheckExpression(const std::string& text) {
    TExprParse parser(Settings);
    InstallHostEvents(parser, /*lookupsOnly=*/true);
    parser.Parse(text);
    return !parser.Error();
}

// ---------------------------------------------------------------------------------------------
// ChangeField conversions

namespace {

// The text as a decimal integer: optional blanks and sign, then digits only.
std::optional<int32_t> decimalInteger(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

void TStatDSData::convertColumn(TStatCol& col, TFieldType type, int32_t size) {
    TStatCol to(col.Name, col.Label, type, size, col.Decimals);
    giveCells(to);
    const int32_t n = static_cast<int32_t>(ids_.size());
    const FormatSettings& fs = Settings;
    // A day number as a time stamp cell; one before 0001-01-01 (or none) leaves the cell blank.
    const auto setDate = [&to](int32_t p, std::optional<TDateTime> days) {
        if (days)
            if (auto ms = TryDateTimeToTimeStampMs(*days)) to.SetFloat(p, double(*ms));
    };
    for (int32_t p = 0; p < n; ++p) {
        // Read the old cell as a value with the rules of this conversion, then store it.
        switch (col.FieldType) {
            case ftString: {
                const std::string_view text = col.GetText(p);
                switch (type) {
                    case ftString: to.SetText(p, text); break;
                    case ftInteger:
                        if (auto v = decimalInteger(text)) to.SetInteger(p, *v);
                        break;
                    case ftBoolean:
                        to.SetBoolean(p, textIsTrue(text));
                        break;
                    case ftFloat:
                        if (auto v = TryStrToFloat(text, fs)) to.SetFloat(p, *v);
                        break;
                    case ftDateTime: setDate(p, TryStrToDateTime(text, fs)); break;
                }
                break;
            }
            case ftInteger: {
                const int32_t v = col.GetInteger(p);
                const bool blank = v == kBlankInteger;
                switch (type) {
                    case ftString:
                        if (!blank) to.SetText(p, IntToStr(v));
                        break;
                    case ftBoolean: to.SetBoolean(p, !blank && v != 0); break;  // blank is false
                    case ftFloat:
                        if (!blank) to.SetFloat(p, v);
                        break;
                    case ftDateTime:
                        if (!blank) setDate(p, double(v));
                        break;
                }
                break;
            }
            case ftBoolean: {
                const bool v = col.GetBoolean(p) != 0;
                switch (type) {
                    case ftString: to.SetText(p, v ? "True" : "False"); break;
                    case ftInteger: to.SetInteger(p, v ? 1 : 0); break;
                    case ftFloat: to.SetFloat(p, v ? 1.0 : 0.0); break;
                    case ftDateTime: break;  // blank
                }
                break;
            }
            case ftFloat: {
                const double v = col.GetFloat(p);
                switch (type) {
                    case ftString:
                        if (v <= kTextBlankFloat) to.SetText(p, FloatToStr(v, fs));
                        break;
                    case ftInteger:
                        if (v < kReadBlankFloat && std::fabs(v) < 2147483647.0)
                            if (auto i = roundToInt32(v)) to.SetInteger(p, *i);
                        break;
                    case ftBoolean: to.SetBoolean(p, v < kReadBlankFloat && v != 0); break;
                    case ftDateTime: setDate(p, v); break;
                }
                break;
            }
            case ftDateTime: {
                const double ms = col.GetFloat(p);
                const auto dt = TryTimeStampMsToDateTime(ms);
                switch (type) {
                    case ftString:
                        if (dt) to.SetText(p, DateTimeToStr(*dt, fs));
                        break;
                    case ftInteger:
                        if (dt)
                            if (auto i = truncToInt32(*dt)) to.SetInteger(p, *i);
                        break;
                    case ftBoolean: to.SetBoolean(p, ms != 0); break;
                    case ftFloat:
                        if (dt) to.SetFloat(p, *dt);
                        break;
                }
                break;
            }
        }
    }
    col.FieldType = type;
    col.Size = size;
    col.stride_ = to.stride_;
    col.cells_ = std::move(to.cells_);
}

// ---------------------------------------------------------------------------------------------
// Per-record lists and records

bool TStatDSData::SetRecordVisible(int32_t position, bool visible) {
    if (position < 0 || position >= GetRecordFlagCount()) return false;
    visible_[size_t(position)] = visible ? 1 : 0;
    return true;
}

bool TStatDSData::GetRecordVisible(int32_t position) const {
    return position >= 0 && position < GetRecordFlagCount() && visible_[size_t(position)] != 0;
}

int32_t TStatDSData::GetRecordId(int32_t position) const {
    if (position < 0 || size_t(position) >= ids_.size()) return -1;
    return ids_[size_t(position)];
}

int32_t TStatDSData::FindRecordId(int32_t id) const {
    // After an open the identifiers are 1..n in entry order; look there first.
    if (id >= 1 && size_t(id) <= ids_.size() && ids_[size_t(id) - 1] == id) return id - 1;
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : static_cast<int32_t>(it - ids_.begin());
}

void TStatDSData::RenumberRecordIds() {
    for (size_t i = 0; i < ids_.size(); ++i) ids_[i] = static_cast<int32_t>(i) + 1;
}

std::optional<TDateTime> TStatDSData::GetCreationTime(int32_t position) const {
    if (position < 0 || size_t(position) >= created_.size()) return std::nullopt;
    return created_[size_t(position)];
}

bool TStatDSData::SetCreationTime(int32_t position, TDateTime time) {
    if (position < 0 || size_t(position) >= created_.size()) return false;
    created_[size_t(position)] = time;
    return true;
}

std::string TStatDSData::GetComment(int32_t position) const {
    if (position < 0 || size_t(position) >= comments_.size()) return {};
    return comments_[size_t(position)];
}

bool TStatDSData::SetComment(int32_t position, const std::string& text) {
    if (position < 0 || size_t(position) >= ids_.size()) return false;
    if (size_t(position) >= comments_.size()) {
        if (text.empty()) return true;
        comments_.resize(size_t(position) + 1);
    }
    comments_[size_t(position)] = text;
    return true;
}

Value TStatDSData::GetCellValue(int32_t position, int32_t columnIndex) {
    TStatCol* col = GetColumn(columnIndex);
    if (!col || position < 0 || position >= GetRecordCount()) return Value();
    CurrentRecord = position;
    if (col->IsCalculated()) {
        try {
            return evaluateCalc(*col, position);
        } catch (const std::exception&) {
            return Value();
        }
    }
    uint8_t slot[8];
    if (col->FieldType == ftString) return Value(std::string(col->GetText(position)));
    if (!isKnownType(col->FieldType)) return Value();
    col->CopyCellOut(position, slot);
    return slotValue(col->FieldType, slot);
}

void TStatDSData::Clear() {
    columns_.clear();
    ids_.clear();
    created_.clear();
    visible_.clear();
    comments_.clear();
    index_.clear();
    index_.FilterParser.reset();
}

void TStatDSData::ReserveRecords(int32_t count) {
    if (count <= 0) return;
    ReserveLarge(ids_, size_t(count));
    ReserveLarge(created_, size_t(count));
    ReserveLarge(visible_, size_t(count));
    for (auto& col : columns_) col->reserveCells(count);
}

int32_t TStatDSData::AppendBlankRecords(int32_t count, int32_t firstId) {
    return AppendRecordsToFill(count, firstId, {});
}

int32_t TStatDSData::AppendRecordsToFill(int32_t count, int32_t firstId,
                                         std::span<TStatCol* const> filled,
                                         std::span<TCellBuffer> given) {
    const int32_t position = static_cast<int32_t>(ids_.size());
    if (count <= 0) return position;
    const TDateTime now = Now();
    // The lists grow at least twofold, as push_back grows them: an exact reserve per call would
    // copy them at every record appended one at a time. The comments list is not grown: the new
    // records have none. The room the lists and the filled columns take anew is mapped in one
    // go, shared out among a few threads, before anything is written into it.
    BuffersToFill fresh;
    const auto grow = [&](auto& list) {
        const size_t need = list.size() + size_t(count);
        if (list.capacity() < need) fresh.Reserve(list, std::max(need, 2 * list.capacity()));
    };
    grow(ids_);
    grow(created_);
    grow(visible_);
    // Cells given whole are taken by columns that have none yet.
    const auto givenFor = [&](size_t k) -> TCellBuffer* {
        return k < given.size() && !given[k].empty() ? &given[k] : nullptr;
    };
    for (size_t k = 0; k < filled.size(); ++k) {
        TCellBuffer* cells = givenFor(k);
        TStatCol& col = *filled[k];
        if (cells && position == 0 && col.cells_.empty() && col.stride_ && cells->size() == size_t(count) * col.stride_)
            col.cells_.swap(*cells);
    }
    // Looked up sorted: a fill of every column of a wide store stays linear in the columns.
    std::vector<TStatCol*> sorted(filled.begin(), filled.end());
    std::sort(sorted.begin(), sorted.end());
    for (auto& col : columns_)
        if (std::binary_search(sorted.begin(), sorted.end(), col.get()) && col->CellCount() < position + count &&
            col->stride_)
            fresh.ResizeZeroed(col->cells_, col->cells_.size() + size_t(count) * size_t(col->stride_));
    fresh.MapForWriting();
    for (size_t k = 0; k < filled.size(); ++k)
        if (const TCellBuffer* cells = givenFor(k))
            std::memcpy(filled[k]->Slots(position), cells->data(),
                        std::min(cells->size(), size_t(count) * filled[k]->stride_));
    ids_.resize(ids_.size() + size_t(count));
    std::iota(ids_.begin() + position, ids_.end(), firstId);
    created_.resize(created_.size() + size_t(count), now);
    visible_.resize(visible_.size() + size_t(count), uint8_t(1));
    for (auto& col : columns_)
        if (!std::binary_search(sorted.begin(), sorted.end(), col.get())) col->insertBlankCells(position, count);
    return position;
}

int32_t TStatDSData::AppendBlankRecord(int32_t id) { return AppendBlankRecords(1, id); }

void TStatDSData::InsertRecord(int32_t position, const uint8_t* buffer, int32_t id) {
    if (columns_.empty()) return;  // a store without columns holds no records
    const int32_t n = static_cast<int32_t>(ids_.size());
    const bool appending = position < 0 || position >= n;
    if (appending) position = n;
    const auto at = [position](auto& list) { return list.begin() + position; };
    ids_.insert(at(ids_), id);
    created_.insert(at(created_), Now());
    visible_.insert(at(visible_), uint8_t(1));
    if (size_t(position) < comments_.size()) comments_.insert(at(comments_), std::string());
    for (auto& col : columns_) col->insertBlankCells(position, 1);
    if (buffer)
        for (int32_t c : FieldMap)
            if (TStatCol* col = GetColumn(c)) col->CopyCellIn(position, buffer + col->Offset);
    if (!appending) index_.shiftUp(position);
    index_.InsertRecord(position);
}

namespace {
// Removes the elements at distinct ascending positions (those past the end are ignored).
template <class Vector>
void eraseAscending(Vector& v, std::span<const int32_t> ascending) {
    size_t to = 0, k = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (k < ascending.size() && size_t(ascending[k]) == i) {
            ++k;
            continue;
        }
        if (to != i) v[to] = std::move(v[i]);
        ++to;
    }
    v.resize(to);
}
}  // namespace

int32_t TStatDSData::DeleteRecords(std::vector<int32_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    const auto inRange = std::lower_bound(positions.begin(), positions.end(), 0);
    positions.erase(positions.begin(), inRange);
    positions.erase(std::lower_bound(positions.begin(), positions.end(), GetRecordCount()), positions.end());
    if (positions.empty()) return 0;
    if (positions.size() == 1) {
        DeleteRecord(positions[0]);
        return 1;
    }
    index_.removeAndShiftDown(positions);
    eraseAscending(ids_, positions);
    eraseAscending(created_, positions);
    eraseAscending(visible_, positions);
    eraseAscending(comments_, positions);
    for (auto& col : columns_) col->eraseCells(positions);
    return static_cast<int32_t>(positions.size());
}

void TStatDSData::DeleteRecord(int32_t position) {
    if (position < 0 || size_t(position) >= ids_.size()) return;
    index_.removeAndShiftDown(position);  // finds the entry while the cells still exist
    ids_.erase(ids_.begin() + position);
    created_.erase(created_.begin() + position);
    visible_.erase(visible_.begin() + position);
    if (size_t(position) < comments_.size()) comments_.erase(comments_.begin() + position);
    for (auto& col : columns_) col->eraseCell(position);
}

void TStatDSData::ReadCell(int32_t position, int32_t columnIndex, uint8_t* dst) {
    TStatCol* col = GetColumn(columnIndex);
    if (!col || position < 0 || position >= GetRecordCount()) return;
    if (!col->IsCalculated()) {
        col->CopyCellOut(position, dst);
        return;
    }
    Value v;
    try {
        v = evaluateCalc(*col, position);
    } catch (const std::exception&) {
        v.clear();
    }
    valueToSlot(v, col->FieldType, col->Size, dst, Settings);
}

void TStatDSData::ReadField(uint8_t* buffer, int32_t indexPosition, int32_t fieldNo) {
    const int32_t position = index_.IndexToPosition(indexPosition);
    if (position < 0 || fieldNo < 0 || size_t(fieldNo) >= FieldMap.size()) return;
    TStatCol* col = GetColumn(FieldMap[size_t(fieldNo)]);
    if (!col) return;
    CurrentRecord = position;
    ReadCell(position, FieldMap[size_t(fieldNo)], buffer + col->Offset);
}

void TStatDSData::WriteField(const uint8_t* buffer, int32_t indexPosition, int32_t fieldNo) {
    const int32_t position = index_.IndexToPosition(indexPosition);
    if (position < 0 || fieldNo < 0 || size_t(fieldNo) >= FieldMap.size()) return;
    TStatCol* col = GetColumn(FieldMap[size_t(fieldNo)]);
    if (col && !col->IsCalculated()) col->CopyCellIn(position, buffer + col->Offset);
}

}  // namespace korb
