// Text at the GUI edge: the core keeps Windows-1252 bytes, Qt wants QString.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korb {

QString fromCp1252(std::string_view cp1252);
// Characters with no Windows-1252 code become '?'.
std::string toCp1252(const QString& text);
// The short form the screens use for the core's texts.
inline QString q(const std::string& cp1252) { return fromCp1252(cp1252); }
// The record a chart point's label names (a whole number, not negative), or none.
inline std::optional<int32_t> recordOfLabel(const QString& label) {
    bool ok = false;
    const int value = label.trimmed().toInt(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

}  // namespace korb
