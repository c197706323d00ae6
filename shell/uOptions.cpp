/*
 * Keeps a data window's analysis settings and the application's single chart style, and moves them
 * between the settings store and the data file's options block. The table kItems ties each
 * setting's block id, registry subkey, value name and member pointer together. The registry and
 * stream routines walk that table and dispatch on the member's type with std::visit, so one new
 * row carries a setting through both. Stream reading fills a copy that replaces the object only
 * after the end marker. The chart style is one lazily built object shared by SaveToRegistry,
 * SeriesColor and the style's own Load and Save.
 */
#include "shell/uOptions.h"

#include <variant>

#include "platform/rtl/Errors.h"

namespace korb {

const char* const kOptionsRegistryRoot = "\\Software\\Brevandor Tech\\Korbinet";

namespace {

// Ends the block: reading stops at the first item id equal to it, so no item row may use this id.
constexpr int16_t kEndMarker = 13;
// Accepted on reading with a fixed four-byte body, whatever length field preceded it; no row
// writes it.
constexpr int16_t kDroppedItem = 200;  // an old item, read and ignored
const char* const kInvalidFormat = "Invalid file format.";

using Member = std::variant<int32_t TAppOptions::*, double TAppOptions::*, bool TAppOptions::*,
                            uint8_t TAppOptions::*>;

// One row per setting. The variant alternative held by member decides how the value is encoded in
// the stream and which store call reads or writes it.
struct Item {
    int16_t id;
    const char* key;   // subkey of the options root
    const char* name;  // registry value
    Member member;
};

// One row per setting, in the order the block is written.
const Item kItems[] = {
    {600, "Data", "MissingData", &TAppOptions::MissingData},
    {700, "ExStats", "CorrelationAlpha", &TAppOptions::CorrelationAlpha},
    {701, "ExStats", "CorrelationTolerance", &TAppOptions::CorrelationTolerance},
    {702, "ExStats", "Significant", &TAppOptions::Significant},
    {500, "Chart", "ThumbnailSize", &TAppOptions::ThumbnailSize},
    {300, "Univariate", "ShowZones", &TAppOptions::ShowZones},
    {301, "Univariate", "ShowSpecs", &TAppOptions::ShowSpecs},
    {302, "Univariate", "PercentMeanDiff", &TAppOptions::PercentMeanDiff},
    {303, "Univariate", "AlphaLevel", &TAppOptions::AlphaLevel},
    {304, "Univariate", "BetaLevel", &TAppOptions::BetaLevel},
    {305, "Univariate", "WeightFactor", &TAppOptions::WeightFactor},
    {306, "Univariate", "HighlightPts", &TAppOptions::HighlightPts},
    {400, "Regression", "AddStepFTol", &TAppOptions::AddStepFTol},
    {401, "Regression", "DelStepFTol", &TAppOptions::DelStepFTol},
    {402, "Regression", "AddFProb", &TAppOptions::AddFProb},
    {403, "Regression", "DelFProb", &TAppOptions::DelFProb},
    {404, "Regression", "WarnOutliers", &TAppOptions::WarnOutliers},
    {100, "PCA", "EigenSource", &TAppOptions::EigenSource},
    {101, "PCA", "DataColor", &TAppOptions::DataColor},
    {102, "PCA", "ShowLimits", &TAppOptions::ShowLimits},
    {103, "PCA", "LimitColor", &TAppOptions::LimitColor},
    {104, "PCA", "LimitSize", &TAppOptions::LimitSize},
    {105, "PCA", "Alpha", &TAppOptions::PCAAlpha},
    {201, "T2", "HistAlphaLev", &TAppOptions::HistAlphaLev},
    {202, "T2", "EvalAlphaLev", &TAppOptions::EvalAlphaLev},
    {800, "Trend", "TrendPossibleAlpha", &TAppOptions::TrendPossibleAlpha},
    {801, "Trend", "TrendExistsAlpha", &TAppOptions::TrendExistsAlpha},
};

// Example: keyOf("PCA") gives the options root followed by "\PCA".
std::string keyOf(const char* sub) { return std::string(kOptionsRegistryRoot) + "\\" + sub; }

// The length written before each item's data in files above version 90. It matches what writeData
// emits, so a bool counts as one byte rather than sizeof(bool); an int32_t gives 4 and a double 8.
int32_t dataSize(const Member& m) {
    return std::visit(
        [](auto p) -> int32_t {
            using T = std::remove_reference_t<decltype(std::declval<TAppOptions&>().*p)>;
            return std::is_same_v<T, bool> ? 1 : int32_t(sizeof(T));
        },
        m);
}

// Encodes by the member's type: a bool as one byte 0 or 1, a uint8_t as one byte, an int32_t
// (colours included) as four bytes, and the remaining type, double, as eight.
void writeData(Stream& s, const TAppOptions& o, const Member& m) {
    std::visit(
        [&](auto p) {
            const auto v = o.*p;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) s.writeU8(v ? 1 : 0);
            else if constexpr (std::is_same_v<T, uint8_t>) s.writeU8(v);
            else if constexpr (std::is_same_v<T, int32_t>) s.writeI32(v);
            else s.writeF64(v);
        },
        m);
}

// Mirror of writeData; any non-zero byte reads back as true.
void readData(Stream& s, TAppOptions& o, const Member& m) {
    std::visit(
        [&](auto p) {
            auto& v = o.*p;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) v = s.readU8() != 0;
            else if constexpr (std::is_same_v<T, uint8_t>) v = s.readU8();
            else if constexpr (std::is_same_v<T, int32_t>) v = s.readI32();
            else v = s.readF64();
        },
        m);
}

// Value names are the prefix plus a suffix, all under the Chart subkey: "ChartTitle" gives
// "ChartTitleName" through "ChartTitleStrike", the last one holding StrikeOut.
void saveFont(SettingsStore& store, const std::string& prefix, const TFontSpec& font) {
    const std::string key = keyOf("Chart");
    store.writeString(key, prefix + "Name", font.Name);
    store.writeInteger(key, prefix + "Size", font.Size);
    store.writeInteger(key, prefix + "Color", font.Color);
    store.writeBool(key, prefix + "Italic", font.Italic);
    store.writeBool(key, prefix + "Bold", font.Bold);
    store.writeBool(key, prefix + "Underline", font.Underline);
    store.writeBool(key, prefix + "Strike", font.StrikeOut);
}

// Each value absent from the store leaves that part of the font unchanged.
void loadFont(SettingsStore& store, const std::string& prefix, TFontSpec& font) {
    const std::string key = keyOf("Chart");
    if (auto v = store.readString(key, prefix + "Name")) font.Name = *v;
    if (auto v = store.readInteger(key, prefix + "Size")) font.Size = int32_t(*v);
    if (auto v = store.readInteger(key, prefix + "Color")) font.Color = TColorValue(*v);
    if (auto v = store.readBool(key, prefix + "Italic")) font.Italic = *v;
    if (auto v = store.readBool(key, prefix + "Bold")) font.Bold = *v;
    if (auto v = store.readBool(key, prefix + "Underline")) font.Underline = *v;
    if (auto v = store.readBool(key, prefix + "Strike")) font.StrikeOut = *v;
}

// Linear search over kItems; nullptr for an id with no row, which the reader then handles as
// dropped or unknown.
const Item* findItem(int16_t id) {
    for (const Item& it : kItems)
        if (it.id == id) return &it;
    return nullptr;
}

}  // namespace

// Without a store the object holds only the built-in defaults.
TAppOptions::TAppOptions(SettingsStore* store) {
    SetDefaults();
    if (store) LoadFromRegistry(*store);
}

// Resets every setting but IsDefault. The tagged private constructor is used because the public
// one calls SetDefaults and would recurse.
void TAppOptions::SetDefaults() {
    const bool keepDefaultFlag = IsDefault;
    *this = TAppOptions(BuiltInDefaults{});
    IsDefault = keepDefaultFlag;
}

// A value missing from the store leaves its field as it is, so loading over the defaults yields
// defaults overlaid by the registry. Integers are narrowed to the field's type with static_cast.
void TAppOptions::LoadFromRegistry(SettingsStore& store) {
    for (const Item& it : kItems) {
        std::visit(
            [&](auto p) {
                auto& v = this->*p;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, double>) {
                    if (auto r = store.readFloat(keyOf(it.key), it.name)) v = *r;
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (auto r = store.readBool(keyOf(it.key), it.name)) v = *r;
                } else {
                    if (auto r = store.readInteger(keyOf(it.key), it.name)) v = static_cast<T>(*r);
                }
            },
            it.member);
    }
}

// Writes each row with the store call for its type, then the shared style's parts kept with the
// application defaults. TChartStyle::Save writes the same value names, so whichever runs later
// decides those keys.
void TAppOptions::SaveToRegistry(SettingsStore& store) const {
    for (const Item& it : kItems) {
        std::visit(
            [&](auto p) {
                const auto v = this->*p;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, double>) store.writeFloat(keyOf(it.key), it.name, v);
                else if constexpr (std::is_same_v<T, bool>) store.writeBool(keyOf(it.key), it.name, v);
                else store.writeInteger(keyOf(it.key), it.name, v);
            },
            it.member);
    }
    // With the settings go the chart style's title, axis-title and axis-label fonts and its
    // background; the sub-title font and the palette are written with the style itself.
    const TChartStyle& style = ChartStyle();
    saveFont(store, "ChartTitle", style.TitleFont);
    saveFont(store, "ChartAxisTitle", style.AxisTitleFont);
    saveFont(store, "ChartAxisLabel", style.AxisLabelFont);
    store.writeInteger(keyOf("Chart"), "ChartBackgroundColor", style.BackgroundColor);
}

// Above version 90, MissingData goes out as id 600 (2 bytes), length 4 (4 bytes) and its value (4
// bytes), 10 bytes in all; a bool row takes 7. At version 90 or below the length is left out.
void TAppOptions::SaveToStream(Stream& s, int version) const {
    s.writeI16(kOptionsTag);
    for (const Item& it : kItems) {
        s.writeI16(it.id);
        if (version > 90) s.writeI32(dataSize(it.member));
        writeData(s, *this, it.member);
    }
    s.writeI16(kEndMarker);
}

void TAppOptions::LoadFromStream(Stream& s, int version) {
    // Read into a copy so that a damaged block changes nothing.
    TAppOptions read = *this;
    // Items may come in any order, and a repeated id keeps its last value. Any exception leaves
    // *this as it was, since the copy is assigned only after the loop.
    for (;;) {
        const int16_t id = s.readI16();
        if (id == kEndMarker) break;
        int32_t length = -1;
        if (version > 90) {
            length = s.readI32();  // untrusted
            // A negative length is refused even for a known item, although a known item's data is
            // read by its type and not by this length.
            if (length < 0) throw EReadError(kInvalidFormat);
        }
        if (const Item* it = findItem(id)) {
            readData(s, read, it->member);
        } else if (id == kDroppedItem) {
            s.skip(4);
        } else {
            // At version 90 or below no length was read, so it is still -1 and an unknown id
            // cannot be passed over.
            if (length < 0) throw EReadError(kInvalidFormat);
            s.skip(length);  // checked against the remaining bytes
        }
    }
    *this = read;
}

// An absent value reads as true. These keys have no row in kItems, so they never go into a data
// file.
bool TAppOptions::GetWarnExcessTime(SettingsStore& store) {
    return store.readBool(keyOf("Chart"), "WarnExcessTime").value_or(true);
}
void TAppOptions::SetWarnExcessTime(SettingsStore& store, bool value) {
    store.writeBool(keyOf("Chart"), "WarnExcessTime", value);
}
bool TAppOptions::GetConfirmFileOptions(SettingsStore& store) {
    return store.readBool(keyOf("Chart"), "ConfirmFileOpt").value_or(true);
}
void TAppOptions::SetConfirmFileOptions(SettingsStore& store, bool value) {
    store.writeBool(keyOf("Chart"), "ConfirmFileOpt", value);
}

// Wraps negative indexes as well: index -1 gives -1 % 16 = -1, plus 16 is 15, so entry 15; index
// 17 gives entry 1.
TColorValue TAppOptions::SeriesColor(int index) {
    const int i = ((index % 16) + 16) % 16;
    return ChartStyle().Palette[size_t(i)];
}

// ---- chart style ------------------------------------------------------------------------------

namespace {
const char* const kFontNames[4] = {"ChartTitle", "ChartSubTitle", "ChartAxisTitle", "ChartAxisLabel"};
}

// Called by the constructor, so every style starts from these values before Load overlays stored
// ones.
void TChartStyle::ResetDefaults() {
    TitleFont = TFontSpec{"Arial", 10, 0x800000};
    SubTitleFont = TFontSpec{"Arial", 8, 0x800000};
    AxisTitleFont = TFontSpec{"Arial", 8, 0x000000};
    AxisLabelFont = TFontSpec{"Arial", 8, 0x000000};
    BackgroundColor = static_cast<TColorValue>(0xFF00000F);
    Palette = {0xFF0000, 0x0000FF, 0xFFFF00, 0x800000, 0x00FFFF, 0x808080, 0xFFFFFF, 0x008000,
               0x00FF00, 0xC0C0C0, 0x000080, 0x808000, 0xFF00FF, 0x008080, 0x800080, 0x000000};
}

// Reads the four fonts under the names in kFontNames, then the background and ChartSeriesColor0
// through ChartSeriesColor15; each absent value keeps the current one.
void TChartStyle::Load(SettingsStore& store) {
    const std::string key = keyOf("Chart");
    TFontSpec* fonts[4] = {&TitleFont, &SubTitleFont, &AxisTitleFont, &AxisLabelFont};
    for (int f = 0; f < 4; ++f) loadFont(store, kFontNames[f], *fonts[f]);
    if (auto v = store.readInteger(key, "ChartBackgroundColor")) BackgroundColor = TColorValue(*v);
    for (int i = 0; i < 16; ++i)
        if (auto v = store.readInteger(key, "ChartSeriesColor" + std::to_string(i)))
            Palette[size_t(i)] = TColorValue(*v);
}

// Writes everything Load reads, including the sub-title font and the palette that SaveToRegistry
// leaves out.
void TChartStyle::Save(SettingsStore& store) const {
    const std::string key = keyOf("Chart");
    const TFontSpec* fonts[4] = {&TitleFont, &SubTitleFont, &AxisTitleFont, &AxisLabelFont};
    for (int f = 0; f < 4; ++f) saveFont(store, kFontNames[f], *fonts[f]);
    store.writeInteger(key, "ChartBackgroundColor", BackgroundColor);
    for (int i = 0; i < 16; ++i)
        store.writeInteger(key, "ChartSeriesColor" + std::to_string(i), Palette[size_t(i)]);
}

// Built on the first call and kept until the program ends; every caller gets the same object, so a
// change made through one is seen by all.
TChartStyle& ChartStyle() {
    static TChartStyle style;
    return style;
}

}  // namespace korb
