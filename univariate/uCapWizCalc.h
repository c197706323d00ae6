// The computing half of the capability wizard, without Qt: the estimate of the process mean and
// standard deviation from subgroup ranges, the indices Cp, Cpu, Cpl and Cpk with their rating,
// the wording of the report and the geometry of the normal curve drawn against the limits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

enum class TCapEstimateStatus {
    TooFew,      // two values or fewer: the wizard does not open, nothing is said
    NotEnough,   // fewer values than one subgroup: "ERROR: Not enough observations."
    Ok,
};

struct TCapEstimate {
    TCapEstimateStatus Status = TCapEstimateStatus::TooFew;
    double Mean = 0, Sigma = 0;
};

// k = N div m subgroups of consecutive values (blanks already left out). μ = the mean of the
// subgroup means; σ = R̄ / d2(m) for m from 2 to 25, and the pooled standard deviation of the k
// subgroups for larger m, where the factor table has no entry.
TCapEstimate EstimateCapability(std::span<const double> values, int32_t subgroupSize);

struct TCapIndices {
    double Cp = 1, Cpu = 1, Cpl = 1, Cpk = 1;
    bool HasUpper = false, HasLower = false;
};

// The indices for the limits given; with no limit every index stays 1.
TCapIndices ComputeCapability(double mean, double sigma, std::optional<double> usl,
                              std::optional<double> lsl);

// An index in fixed format with two decimals ("1.33").
std::string CapabilityIndexText(double value, const FormatSettings& fs);
// The Cp label: the index and its rating (not capable up to 1, marginally capable below 1.33).
std::string CapabilityRatingText(double cp, const FormatSettings& fs);

// The lines of the report between its "<p>" and "</p>": the limits as typed (trimmed) and the
// variable's name are HTML-escaped here.
std::vector<std::string> CapabilityReportBody(const TCapIndices& ix, const std::string& uslText,
                                              const std::string& lslText, const std::string& variable,
                                              const FormatSettings& fs);

// The picture of the curve on a paint box of width x height pixels.
struct TCapCurvePixel {
    int x = 0, y = 0;
    bool red = false;   // a tail beyond a given limit
};
struct TCapCurveLimit {
    int x = 0;              // a column of the box
    int textX = 0;          // the middle of its text: x, moved in where the text would leave the box
    const char* text = "";  // "USL" or "LSL"
};
struct TCapCurve {
    int baseY = 0;                         // black baseline from (0, baseY) to (width, baseY)
    std::vector<TCapCurvePixel> pixels;    // empty when σ or the range cannot be drawn
    std::vector<TCapCurveLimit> limits;    // a line from (x, baseY) to (x, 4), text below the baseline
};

// The curve runs from μ - 3.5σ to μ + 3.5σ, widened to a σ beyond any given limit that does not
// lie inside that range, so both limits and their texts (labelWidth pixels wide) are in the box.
// σ <= 0, a σ or mean that is not finite, or an empty range give the baseline and limit lines only.
TCapCurve CapabilityCurve(double mean, double sigma, std::optional<double> usl, std::optional<double> lsl,
                          int width, int height, int textHeight, int labelWidth = 0);

}  // namespace korb
