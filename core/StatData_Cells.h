// Cell formats shared by the store, the index and the data set (not part of the interface).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/StatData.h"

namespace korb::statdata {

template <class T>
inline T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool isKnownType(TFieldType type);
const char* typeName(TFieldType type);

// A slot of DataSize bytes (record-buffer format) as a value, by the field-read NULL rules:
// Integer 2147483647, Float >= 1.69e308 and DateTime 0 are blank; a time stamp that is no
// valid date also reads as blank. String and Boolean are never blank.
Value slotValue(TFieldType type, const uint8_t* slot);
// A value into a slot of DataSize bytes, as the data set stores calculated values and field
// writes: blank gives the marker, numbers are rounded (halves to even) for Integer, dates become
// time stamps, texts are cut to size. Values no cell of the type holds give the blank marker.
void valueToSlot(const Value& v, TFieldType type, int32_t size, uint8_t* slot,
                 const FormatSettings& fs);
// A value that is not blank into a slot of DataSize bytes as a field of this type written with it
// stores it: a text as textToSlot reads it; a number, Boolean or date brought to the type's own
// kind first (an Integer beyond 32 bits, a Float no Integer holds, a date out of range, a kind the
// type has no form for raise the field write's error naming `name`, the slot then left as it
// was), then written by valueToSlot.
void fieldValueToSlot(const Value& v, TFieldType type, int32_t size, uint8_t* slot,
                      const FormatSettings& fs, const std::string& name);
// The blank marker of a type into a slot.
void blankSlot(TFieldType type, int32_t size, uint8_t* slot);
// A text into a slot of DataSize bytes as a field written with that text stores it: an empty
// text gives the blank marker, a String is cut to size, Integer, Float and DateTime texts are
// read with `fs`, a Boolean takes the start of "True" or "False" in any case. A text the type
// holds no value for raises the field write's error (naming the field `name`), the slot then
// left as it was.
void textToSlot(std::string_view text, TFieldType type, int32_t size, uint8_t* slot,
                const FormatSettings& fs, const std::string& name);
// A text as a Boolean, the one rule wherever a text becomes a Boolean (a calculated value stored
// in a Boolean cell, a String column changed to Boolean, a Boolean field written with a text):
// true when it starts with "T" or "t", else false.
bool textIsTrue(std::string_view text);
// Texts a Boolean field may be written with: the start of "True" or "False" in any case, read by
// textIsTrue; nothing else.
std::optional<bool> booleanText(std::string_view text);
// A value as text: numbers in the shortest form (15 digits), "True"/"False", date-times in
// short date and long time (no time at midnight), blank as "".
std::string valueText(const Value& v, const FormatSettings& fs);
// Ordering of values of one kind: blank below everything; numbers numerically, texts by their
// 8-bit codes, false before true, dates in time order.
int compareValues(const Value& a, const Value& b);
// The Boolean a filter takes: blank false, numbers non-zero.
bool valueIsTrue(const Value& v);

}  // namespace korb::statdata
