// The analysis settings of a data window (TAppOptions) and the application's chart style.
// Every window's options start from the built-in defaults overlaid by the application defaults in
// the registry, and travel in the window's data file as block 40, so a file keeps its settings.
// This is the data model; the settings dialog sits on top of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/FontSpec.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/rtl/Stream.h"

namespace korb {

using TColorValue = int32_t;  // $00BBGGRR, or $FF000000 + a system colour index

// The data file's block tag of a window's options.
constexpr int16_t kOptionsTag = 40;

class TAppOptions {
public:
    // Field order follows the block's item order.
    int32_t MissingData = 0;  // 0 skip records, 1 substitute the mean
    double CorrelationAlpha = 0.05;
    double CorrelationTolerance = 0.35;
    bool Significant = true;
    int32_t ThumbnailSize = 100;
    bool ShowZones = true;
    bool ShowSpecs = true;
    double PercentMeanDiff = 25;
    double AlphaLevel = 0.01;
    double BetaLevel = 0.1;
    double WeightFactor = 0.25;
    bool HighlightPts = true;
    double AddStepFTol = 4;
    double DelStepFTol = 3.9;
    double AddFProb = 0.01;
    double DelFProb = 0.05;
    bool WarnOutliers = false;
    uint8_t EigenSource = 0;  // 0 correlation, 1 variance/covariance
    TColorValue DataColor = 0x800000;
    bool ShowLimits = true;
    TColorValue LimitColor = 0x008000;
    int32_t LimitSize = 1;  // 1 small, 2 large
    double PCAAlpha = 0.01;
    double HistAlphaLev = 0.001;
    double EvalAlphaLev = 0.001;
    double TrendPossibleAlpha = 0.1;
    double TrendExistsAlpha = 0.05;
    bool IsDefault = false;

    // Built-in defaults overlaid by the registry's application defaults (when a store is given).
    explicit TAppOptions(SettingsStore* store = nullptr);

    void SetDefaults();
    void LoadFromRegistry(SettingsStore& store);
    // Every field, and the chart style's title, axis-title and axis-label fonts and background.
    void SaveToRegistry(SettingsStore& store) const;

    // Block 40 of the data file: the tag, the items (id, a length when the version is above 90,
    // the data) and the end marker 13. The reader takes the items in any order, skips unknown ones
    // by their length and raises "Invalid file format." for an unknown item without one.
    void SaveToStream(Stream& stream, int version) const;
    void LoadFromStream(Stream& stream, int version);  // tag already consumed

    // Settings that live only in the registry, under "Chart" (true when absent).
    static bool GetWarnExcessTime(SettingsStore& store);
    static void SetWarnExcessTime(SettingsStore& store, bool value);
    static bool GetConfirmFileOptions(SettingsStore& store);
    static void SetConfirmFileOptions(SettingsStore& store, bool value);

    // The palette entry `index` modulo 16 of the application's chart style.
    static TColorValue SeriesColor(int index);

    bool operator==(const TAppOptions&) const = default;

private:
    struct BuiltInDefaults {};
    explicit TAppOptions(BuiltInDefaults) {}
};

// The application-wide chart style: four fonts, a background colour and 16 series colours.
struct TChartStyle {
    TFontSpec TitleFont, SubTitleFont, AxisTitleFont, AxisLabelFont;
    TColorValue BackgroundColor = static_cast<TColorValue>(0xFF00000F);  // button face
    std::array<TColorValue, 16> Palette{};

    TChartStyle() { ResetDefaults(); }
    void ResetDefaults();
    void Load(SettingsStore& store);  // missing values keep their current value
    void Save(SettingsStore& store) const;
    bool operator==(const TChartStyle&) const = default;
};

// The one chart style of the application.
TChartStyle& ChartStyle();

extern const char* const kOptionsRegistryRoot;  // "\Software\Brevandor Tech\Korbinet"

}  // namespace korb
