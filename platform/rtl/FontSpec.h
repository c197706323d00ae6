// A font as settings and files keep it, free of Qt: the chart style's fonts in the registry and
// the spin plot's title and label fonts in its stream. Charts draw with kchart::Font; the one
// conversion between the two, and to and from Qt's fonts, is in platform/kchart/Fonts.h.
#pragma once

#include <cstdint>
#include <string>

namespace korb {

struct TFontSpec {
    std::string Name = "DejaVu Sans";  // Windows-1252
    int32_t Size = 8;                  // points
    int32_t Color = 0x000000;          // $00BBGGRR or a system colour
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFontSpec&) const = default;
};

}  // namespace korb
