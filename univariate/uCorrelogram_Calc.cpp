#include "univariate/uCorrelogram_Calc.h"

#include "platform/rtl/AccurateSum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace korb {

namespace {

constexpr double kPresentBelow = 1.7e307;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool validChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

std::optional<double> LagCorrelation(const std::vector<double>& key, const std::vector<double>& variable,
                                     int lag) {
    const size_t rows = std::min(key.size(), variable.size());
    const size_t shift = size_t(std::abs(int64_t(lag)));
    if (shift >= rows) return std::nullopt;
    const size_t count = rows - shift;
    const double* k = key.data() + (lag > 0 ? shift : 0);
    const double* v = variable.data() + (lag < 0 ? shift : 0);
    // Two passes: the means of the pairs, then the centred sums. Both sum differences from the
    // first pair (exact for values far from zero, so the means keep the digits of the spread),
    // in doubles over blocks of rows added into extended totals.
    constexpr size_t kBlock = 256;
    size_t first = 0;
    while (first < count && !(k[first] < kPresentBelow && v[first] < kPresentBelow)) ++first;
    if (first == count) return std::nullopt;
    const double k0 = k[first], v0 = v[first];
    size_t n = 0;
    long double sk = 0, sv = 0;
    for (size_t from = first; from < count; from += kBlock) {
        double bk = 0, bv = 0;
        for (size_t m = from; m < std::min(count, from + kBlock); ++m) {
            if (k[m] < kPresentBelow && v[m] < kPresentBelow) {
                ++n;
                bk += k[m] - k0;
                bv += v[m] - v0;
            }
        }
        sk += bk, sv += bv;
    }
    if (n <= 2) return std::nullopt;
    const double mk = double(sk / n), mv = double(sv / n);  // the means less k0 and v0
    // The deviations over the power of two of each series' range (see SpreadExponent): their
    // products stay finite for any finite range, and the correlation does not depend on it.
    double kLo = k0, kHi = k0, vLo = v0, vHi = v0;
    for (size_t m = first; m < count; ++m)
        if (k[m] < kPresentBelow && v[m] < kPresentBelow) {
            kLo = std::min(kLo, k[m]), kHi = std::max(kHi, k[m]);
            vLo = std::min(vLo, v[m]), vHi = std::max(vHi, v[m]);
        }
    const double kDown = std::ldexp(1.0, -SpreadExponent(kHi - kLo));
    const double vDown = std::ldexp(1.0, -SpreadExponent(vHi - vLo));
    long double skk = 0, svv = 0, skv = 0;
    for (size_t from = first; from < count; from += kBlock) {
        double bkk = 0, bvv = 0, bkv = 0;
        for (size_t m = from; m < std::min(count, from + kBlock); ++m) {
            if (k[m] < kPresentBelow && v[m] < kPresentBelow) {
                const double dk = ((k[m] - k0) - mk) * kDown, dv = ((v[m] - v0) - mv) * vDown;
                bkk += dk * dk;
                bvv += dv * dv;
                bkv += dk * dv;
            }
        }
        skk += bkk, svv += bvv, skv += bkv;
    }
    if (!(skk > 0 && svv > 0)) return std::nullopt;
    const double r = double(skv / std::sqrt(skk * svv));
    if (!std::isfinite(r)) return std::nullopt;
    return std::fabs(r);
}

TCorrelogramResult ComputeCorrelogram(const std::vector<double>& key,
                                      const std::vector<TCorrelogramVariable>& variables, int past,
                                      int future) {
    TCorrelogramResult res;
    res.Points.resize(variables.size());
    for (int lag = past; lag >= -future; --lag) {
        for (size_t i = 0; i < variables.size(); ++i) {
            const TCorrelogramVariable& var = variables[i];
            if (var.IsKey && lag == 0) continue;
            const size_t rows = std::min(key.size(), var.Values->size());
            const size_t shift = size_t(std::abs(int64_t(lag)));
            // Count the pairs first: only too few of them raise the note.
            size_t n = 0;
            if (shift < rows) {
                const double* k = key.data() + (lag > 0 ? shift : 0);
                const double* v = var.Values->data() + (lag < 0 ? shift : 0);
                for (size_t m = 0; m < rows - shift && n <= 2; ++m)
                    if (k[m] < kPresentBelow && v[m] < kPresentBelow) ++n;
            }
            if (n <= 2) {
                res.NotEnoughData = true;
                continue;
            }
            if (const auto r = LagCorrelation(key, *var.Values, lag)) res.Points[i].push_back({-double(lag), *r});
        }
    }
    return res;
}

bool FieldNameExists(const std::vector<std::string>& fieldNames, std::string_view name) {
    for (const std::string& f : fieldNames) {
        if (f.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < f.size() && same; ++i) same = lowerAscii(f[i]) == lowerAscii(name[i]);
        if (same) return true;
    }
    return false;
}

std::string MakeValidFieldName(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    // Replacing "__" until none is left is the same as collapsing every run of "_" to one.
    for (char c : name) {
        const char out = validChar(c) ? c : '_';
        if (out == '_' && !s.empty() && s.back() == '_') continue;
        s.push_back(out);
    }
    return s;
}

TTypedFieldName CheckTypedFieldName(std::string_view typed, const std::vector<std::string>& fieldNames,
                                    std::string& name) {
    size_t b = 0, e = typed.size();
    while (b < e && static_cast<unsigned char>(typed[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(typed[e - 1]) <= ' ') --e;
    name = MakeValidFieldName(typed.substr(b, e - b));
    if (name.empty()) return TTypedFieldName::Empty;
    if (FieldNameExists(fieldNames, name)) return TTypedFieldName::Exists;
    return TTypedFieldName::Ok;
}

std::optional<std::string> LagFieldExpression(std::string_view variable, int lag) {
    if (variable.find('"') != std::string_view::npos) return std::nullopt;
    std::string e = "Lag(\"";
    e.append(variable).append("\", ").append(std::to_string(lag)).append(")");
    return e;
}

}  // namespace korb
