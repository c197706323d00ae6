// Fields of the data set: typed reads and writes of the current record with the conversions
// between the five field types, and display texts.
#include <cmath>
#include <cstring>

#include "core/StatData.h"
#include "core/StatData_Cells.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace statdata;

namespace statdata {

// Two routes: a String value is parsed as the store parses typed-in text, and any other value is
// first brought to the field's own kind and then written with the store's cell rules. For example,
// Float 3.6 into an ftInteger field passes the roundToInt32 check but stays a Float in typed, so
// valueToSlot decides how it lands in the cell.
void fieldValueToSlot(const Value& v, TFieldType type, int32_t size, uint8_t* slot,
                      const FormatSettings& fs, const std::string& name) {
    if (v.kind() == ValueKind::String) {  // read as the store reads a text into a cell
        textToSlot(v.asString(), type, size, slot, fs, name);
        return;
    }
    auto cannotConvert = [&name](const char* kind) {
        throw EDatabaseError("Cannot access field '" + name + "' as type " + kind);
    };
    // Bring the value to the field's own kind first, raising when it has no such form; the
    // slot is then written with the store's cell rules.
    Value typed;
    switch (type) {
        case ftString: typed = Value(valueText(v, fs)); break;
        case ftInteger:
            switch (v.kind()) {
                case ValueKind::Integer:
                    // Integer values are 64-bit here, so the 32-bit range is checked first:
                    // 3000000000 raises "3000000000 is not a valid value for field ...".
                    if (v.asInteger() < INT32_MIN || v.asInteger() > INT32_MAX)
                        throw EDatabaseError(IntToStr(v.asInteger()) +
                                             " is not a valid value for field '" + name + "'");
                    typed = v;
                    break;
                case ValueKind::Float:
                    // Only a Float for which roundToInt32 yields a result is accepted. The
                    // unrounded value is passed on.
                    if (!roundToInt32(v.asFloat()))
                        throw EDatabaseError(FloatToStr(v.asFloat(), fs) +
                                             " is not a valid value for field '" + name + "'");
                    typed = v;
                    break;
                default: cannotConvert("Integer");
            }
            break;
        case ftFloat:
            switch (v.kind()) {
                case ValueKind::Integer:
                case ValueKind::Float:
                case ValueKind::Date: typed = Value(v.toDouble()); break;
                default: cannotConvert("Float");
            }
            break;
        case ftBoolean:
            switch (v.kind()) {
                case ValueKind::Boolean: typed = v; break;
                default: cannotConvert("Boolean");
            }
            break;
        case ftDateTime: {
            double days = 0;
            switch (v.kind()) {
                case ValueKind::Integer:
                case ValueKind::Float:
                case ValueKind::Date: days = v.toDouble(); break;
                default: cannotConvert("DateTime");
            }
            // The days must also convert to a millisecond time stamp, which is how pseudo fields
            // hold a DateTime (see valueOf). Days outside that range are refused here rather than
            // stored.
            if (!TryDateTimeToTimeStampMs(days))
                throw EDatabaseError("Invalid date and time value for field '" + name + "'");
            typed = Value::date(days);
            break;
        }
        // Any other field type, ftUnknown included, raises with that type's name.
        default: cannotConvert(typeName(type));
    }
    valueToSlot(typed, type, size, slot, fs);
}

}  // namespace statdata


TField::TField(TStatDataSet& ds, std::string name, TFieldType type, int32_t size, int32_t index,
               int32_t column, bool readOnly)
    : ds_(ds), name_(std::move(name)), type_(type), size_(size), index_(index), column_(column),
      readOnly_(readOnly) {}

void TField::cannotConvert(const char* typeName) const {
    throw EDatabaseError("Cannot access field '" + name_ + "' as type " + typeName);
}

namespace {
// A record-buffer slot big enough for any field: short texts stay on the stack.
struct Slot {
    // 64 bytes cover any field up to size 63 plus one extra byte, without a heap allocation.
    uint8_t small[64];
    std::vector<uint8_t> large;
    uint8_t* data = small;
    explicit Slot(int32_t size) {
        std::memset(small, 0, sizeof small);
        // A slot needs size + 1 bytes. Size 63 fits in small; size 64 needs 65 bytes and moves to
        // large.
        if (size + 1 > int32_t(sizeof small)) {
            large.assign(size_t(size) + 1, 0);
            data = large.data();
        }
    }
};
}  // namespace

// A read that reports no data gives a Blank value. Blank is the null that every As* reader maps to
// 0, false or empty text.
Value TField::valueOf(bool isRow, int32_t row) const {
    Slot slot(size_);
    const bool present = isRow ? ds_.getFieldDataAt(*this, row, slot.data)
                               : ds_.getFieldData(*this, slot.data);
    if (!present) return Value();
    // Pseudo DateTime fields hold a millisecond time stamp as a double. It is turned into days,
    // and a stamp that cannot be converted reads as Blank rather than raising.
    if (IsPseudo() && type_ == ftDateTime) {
        if (auto dt = TryTimeStampMsToDateTime(load<double>(slot.data))) return Value::date(*dt);
        return Value();
    }
    return slotValue(type_, slot.data);
}

bool TField::IsNull() const {
    Slot slot(size_);
    // Only the presence flag is used. The slot is filled just because getFieldData needs somewhere
    // to write.
    return !ds_.getFieldData(*this, slot.data);
}

Value TField::AsValue() const { return valueOf(false, 0); }
Value TField::ValueAt(int32_t row) const { return valueOf(true, row); }

double TField::AsFloat() const {
    // An ftFloat cell is a double, so an 8-byte buffer suffices. A null cell reads as 0.0.
    if (type_ == ftFloat) {  // the common read, without a value in between
        uint8_t slot[8];
        return ds_.getFieldData(*this, slot) ? load<double>(slot) : 0.0;
    }
    const Value v = AsValue();
    switch (v.kind()) {
        case ValueKind::Blank: return 0.0;
        case ValueKind::String: return StrToFloat(v.asString(), ds_.DataStore()->Settings);
        // cannotConvert always throws, so these switch arms need no return.
        case ValueKind::Boolean: cannotConvert("Float");
        default: return v.toDouble();
    }
}

int32_t TField::AsInteger() const {
    const Value v = AsValue();
    switch (v.kind()) {
        case ValueKind::Blank: return 0;
        case ValueKind::Integer: return static_cast<int32_t>(v.asInteger());
        case ValueKind::Float:
            // An out-of-range Float raises EConvertError, not the EDatabaseError that the writing
            // side raises.
            if (auto i = roundToInt32(v.asFloat())) return *i;
            throw EConvertError("'" + FloatToStr(v.asFloat(), ds_.DataStore()->Settings) +
                                "' is not a valid integer value");
        // A String is parsed by StrToInt, which decides what happens with text that is not a
        // number.
        case ValueKind::String: return StrToInt(v.asString());
        default: cannotConvert("Integer");
    }
}

std::string TField::AsString() const { return textOf(AsValue(), false); }

bool TField::AsBoolean() const {
    const Value v = AsValue();
    switch (v.kind()) {
        case ValueKind::Blank: return false;
        case ValueKind::Boolean: return v.asBoolean();
        case ValueKind::String:
            // Known boolean texts come first. Only then does empty text mean false; any other text
            // raises.
            if (auto b = booleanText(v.asString())) return *b;
            if (v.asString().empty()) return false;
            throw EDatabaseError("'" + v.asString() + "' is not a valid boolean value for field '" +
                                 name_ + "'");
        default: cannotConvert("Boolean");
    }
}

TDateTime TField::AsDateTime() const {
    const Value v = AsValue();
    switch (v.kind()) {
        // Null reads as 0, the day-zero DateTime.
        case ValueKind::Blank: return 0;
        case ValueKind::String: return StrToDateTime(v.asString(), ds_.DataStore()->Settings);
        case ValueKind::Boolean: cannotConvert("DateTime");
        default: return v.toDouble();
    }
}

std::string TField::textOf(const Value& v, bool display) const {
    const FormatSettings& fs = ds_.DataStore()->Settings;
    // Only numbers with a display format set go through FormatFloat. AsString passes
    // display=false, so it always gets the plain text.
    if (display && v.isNumber() && !displayFormat_.empty())
        return FormatFloat(displayFormat_, v.toDouble(), fs);
    return valueText(v, fs);
}

std::string TField::DisplayText() const { return textOf(AsValue(), true); }
std::string TField::DisplayTextAt(int32_t row) const { return textOf(ValueAt(row), true); }

void TField::write(const uint8_t* data) { ds_.setFieldData(*this, data); }

// Null data tells setFieldData to make the field null.
void TField::Clear() { write(nullptr); }

void TField::SetValue(const Value& v) {
    // A Blank value clears the field rather than writing a zero cell.
    if (v.isBlank()) {
        Clear();
        return;
    }
    Slot slot(size_);
    // Conversion errors are thrown before write, so a refused value leaves the record's field as
    // it was.
    fieldValueToSlot(v, type_, size_, slot.data, ds_.DataStore()->Settings, name_);
    write(slot.data);
}

// Every typed setter goes through SetValue and fieldValueToSlot. So SetAsInteger(5) on an ftFloat
// field stores 5.0, and SetAsString parses the text by the field's type.
void TField::SetAsFloat(double v) { SetValue(Value(v)); }
void TField::SetAsInteger(int32_t v) { SetValue(Value(v)); }
void TField::SetAsString(const std::string& v) { SetValue(Value(v)); }
void TField::SetAsBoolean(bool v) { SetValue(Value(v)); }
void TField::SetAsDateTime(TDateTime v) { SetValue(Value::date(v)); }

}  // namespace korb
