#include "charts/SpinData.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Stream.h"

namespace korb {

namespace {
// The companion objects take only their own class ("Source must be a TTitle").
template <class T>
const T& sourceAs(const TSpinPersistent& source, const char* message) {
    const auto* t = dynamic_cast<const T*>(&source);
    if (!t) throw Exception(message);
    return *t;
}
}  // namespace

void TAxis::Assign(const TSpinPersistent& source) {
    *this = sourceAs<TAxis>(source, "Source must be a TAxis");
}

void TTitle::Assign(const TSpinPersistent& source) {
    *this = sourceAs<TTitle>(source, "Source must be a TTitle");
}

void TLabels::Assign(const TSpinPersistent& source) {
    *this = sourceAs<TLabels>(source, "Source must be a TLabels");
}

TMatrix4 Identity4() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TMatrix4 Multiply4(const TMatrix4& a, const TMatrix4& b) {
    TMatrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    return r;
}

TMatrix4 RotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    if (!std::isfinite(c) || !std::isfinite(s)) return Identity4();
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

TMatrix4 RotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    if (!std::isfinite(c) || !std::isfinite(s)) return Identity4();
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

TSpinData::TSpinData()
    : ViewMatrix(Identity4()), base_(Identity4()),
      // centre (0, 0, 0) and the unit points, in columns
      axisEnds_{0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1} {}

void TSpinData::AppendPoints(std::vector<TDataPoint>&& points) {
    if (points_.empty()) points_.swap(points);
    else points_.insert(points_.end(), std::make_move_iterator(points.begin()), std::make_move_iterator(points.end()));
    points.clear();
    if (!updating_) Prepare();
}

void TSpinData::AddPoint(double X, double Y, double Z, TColor Color, int32_t Size, int32_t Tag,
                         const std::string& Label) {
    points_.push_back({X, Y, Z, Color, Size, Tag, Label});
    if (!updating_) Prepare();
}

void TSpinData::EndUpdate() {
    Prepare();
    updating_ = false;
}

bool TSpinData::GetPoint(int Index, double& X, double& Y, double& Z, std::string& Label,
                         int& Tag) const {
    if (Index < 0 || Index >= Count()) return false;
    const TDataPoint& p = points_[static_cast<size_t>(Index)];
    X = p.X;
    Y = p.Y;
    Z = p.Z;
    Label = p.Label;
    Tag = p.Tag;
    return true;
}

void TSpinData::AssignTo(TSpinData& target) const {
    if (&target == this) return;
    target.points_.insert(target.points_.end(), points_.begin(), points_.end());
    target.Title.Assign(Title);
    target.Labels.Assign(Labels);
    target.BackColor = BackColor;
    target.Proximity = Proximity;
    target.Standardized = Standardized;
    target.ShowToolbar = ShowToolbar;
    target.AxisVisible = AxisVisible;
    target.AxisX.Assign(AxisX);
    target.AxisY.Assign(AxisY);
    target.AxisZ.Assign(AxisZ);
    target.Prepare();
}

namespace {

// The value at position count div 2 of the ascending order. NaN sorts last so that the order
// stays a strict weak ordering whatever the data hold.
double medianUpper(std::vector<double>& v) {
    auto less = [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end(), less);
    return *mid;
}

// Mean and sample standard deviation. An axis whose values are all equal gets exactly 1, and a
// variance that the sums leave at or below zero counts as a deviation of 1 (no NaN).
void meanAndDeviation(const std::vector<double>& v, double& mean, double& sd) {
    const size_t n = v.size();
    long double sum = 0, sumSq = 0;
    bool allEqual = true;
    for (double x : v) {
        sum += x;
        sumSq += static_cast<long double>(x) * x;
        allEqual = allEqual && x == v[0];
    }
    mean = static_cast<double>(sum / n);
    const long double var = (sumSq - sum * sum / n) / (n - 1);
    sd = (allEqual || !(var > 0)) ? 1.0 : static_cast<double>(std::sqrt(var));
    if (sd == 0 || std::isnan(sd)) sd = 1.0;
}

}  // namespace

void TSpinData::Prepare() {
    const size_t n = points_.size();
    if (n == 0) {  // nothing to prepare; no arrays left over from replaced points
        px_.clear();
        py_.clear();
        pz_.clear();
        return;
    }
    px_.resize(n);
    py_.resize(n);
    pz_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        px_[i] = points_[i].X;
        py_[i] = points_[i].Y;
        pz_[i] = points_[i].Z;
    }
    double c[3];
    std::vector<double>* axes[3] = {&px_, &py_, &pz_};
    if (n < 3) {
        c[0] = points_[0].X;
        c[1] = points_[0].Y;
        c[2] = points_[0].Z;
    } else {
        std::vector<double> scratch;
        for (int a = 0; a < 3; ++a) {
            scratch = *axes[a];
            c[a] = medianUpper(scratch);
        }
    }
    if (Standardized && n >= 2) {
        for (int a = 0; a < 3; ++a) {
            std::vector<double>& v = *axes[a];
            double m, s;
            meanAndDeviation(v, m, s);
            c[a] = (c[a] - m) / s;
            for (double& x : v) x = (x - m) / s;
        }
    }
    // Ranges of the finite coordinates: a point that is never drawn must not shrink the rest.
    extent_ = 0;
    for (int a = 0; a < 3; ++a) {
        double lo = 1.7e308, hi = -1.7e308;
        for (double x : *axes[a]) {
            if (!std::isfinite(x)) continue;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (hi >= lo) extent_ = std::max(extent_, hi - lo);
    }
    if (extent_ == 0 || !std::isfinite(extent_)) extent_ = 1;
    base_ = Identity4();
    base_[3] = -c[0];
    base_[7] = -c[1];
    base_[11] = -c[2];
    const double d = 0.45 * extent_;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
            axisEnds_[row * 4 + col] = c[row] + (col == row + 1 ? d : 0.0);
    for (int col = 0; col < 4; ++col) axisEnds_[12 + col] = 1;
}

void TSpinData::RotateX(double a) { ViewMatrix = Multiply4(RotationX(a), ViewMatrix); }
void TSpinData::RotateY(double a) { ViewMatrix = Multiply4(RotationY(a), ViewMatrix); }

bool TSpinData::ProjectionMatrix(int Left, int Top, int Right, int Bottom, TMatrix4& m) const {
    const double w = static_cast<double>(Right) - Left, h = static_cast<double>(Bottom) - Top;
    if (w == 0 || h == 0 || extent_ == 0) return false;
    const double s = std::min(w, h) * 0.7 / extent_;
    TMatrix4 scale = Identity4();
    scale[0] = s;
    scale[5] = -s;
    scale[10] = 16 * s / w;
    TMatrix4 shift = Identity4();
    shift[3] = static_cast<double>((static_cast<int64_t>(Left) + Right) / 2);
    shift[7] = static_cast<double>((static_cast<int64_t>(Top) + Bottom) / 2);
    m = Multiply4(Multiply4(Multiply4(shift, scale), ViewMatrix), base_);
    return true;
}

namespace {
// Truncated pixel of a projected coordinate; huge values are clamped, not wrapped.
int toPixel(double v) { return clampToInt(std::trunc(v), -1'000'000'000, 1'000'000'000); }
}  // namespace

std::vector<std::pair<int, int>> TSpinData::Project(int Left, int Top, int Right,
                                                    int Bottom) const {
    std::vector<std::pair<int, int>> out;
    TMatrix4 m;
    if (points_.empty() || !ProjectionMatrix(Left, Top, Right, Bottom, m)) return out;
    const size_t n = px_.size();
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = m[0] * px_[i] + m[1] * py_[i] + m[2] * pz_[i] + m[3];
        const double y = m[4] * px_[i] + m[5] * py_[i] + m[6] * pz_[i] + m[7];
        out[i] = (std::isfinite(x) && std::isfinite(y)) ? std::pair{toPixel(x), toPixel(y)}
                                                         : kNoPosition;
    }
    return out;
}

std::array<TProjected, 4> TSpinData::ProjectAxes(int Left, int Top, int Right, int Bottom) const {
    std::array<TProjected, 4> out{};
    TMatrix4 m;
    if (!ProjectionMatrix(Left, Top, Right, Bottom, m)) return out;
    const TMatrix4 p = Multiply4(m, axisEnds_);
    for (int col = 0; col < 4; ++col) out[col] = {p[col], p[4 + col], p[8 + col]};
    return out;
}

std::vector<std::string> TSpinData::TitleLines() const {
    std::vector<std::string> lines = Title.Text;
    if (Standardized) lines.emplace_back("Standardized");
    return lines;
}

// ---- the spin-plot stream ----

namespace {

void writeFont(Stream& s, const TFontSpec& f) {
    s.writeLenString(f.Name);
    s.writeI32(f.Size);
    s.writeBool(f.Bold);
    s.writeBool(f.Italic);
    s.writeBool(f.Underline);
    s.writeBool(f.StrikeOut);
    s.writeI32(f.Color);
}

TFontSpec readFont(Stream& s) {
    TFontSpec f;
    f.Name = s.readLenString();
    f.Size = s.readI32();
    f.Bold = s.readBool();
    f.Italic = s.readBool();
    f.Underline = s.readBool();
    f.StrikeOut = s.readBool();
    f.Color = s.readI32();
    return f;
}

// Enumeration bytes outside their range are damage, not values to keep.
uint8_t readEnum(Stream& s, uint8_t last) {
    const uint8_t v = s.readU8();
    if (v > last) throw EReadError();
    return v;
}

void writeAxis(Stream& s, const TAxis& a) {
    s.writeLenString(a.Caption);
    s.writeI32(a.Color);
}

void readAxis(Stream& s, TAxis& a) {
    a.Caption = s.readLenString();
    a.Color = s.readI32();
}

}  // namespace

void TSpinData::SaveToStream(Stream& s) const {
    s.writeI32(BackColor);
    s.writeI32(Proximity);
    s.writeBool(Standardized);
    s.writeBool(ShowToolbar);
    s.writeBool(DrawAxes);
    s.writeU8(Title.Alignment);
    s.writeI32(static_cast<int32_t>(Title.Text.size()));
    for (const std::string& line : Title.Text) s.writeLenString(line);
    writeFont(s, Title.Font);
    s.writeU8(Title.Location);
    writeAxis(s, AxisX);
    writeAxis(s, AxisY);
    writeAxis(s, AxisZ);
    s.writeBool(AxisVisible);
    writeFont(s, Labels.Font);
    s.writeU8(Labels.Location);
    s.writeBool(Labels.Visible);
    s.writeI32(static_cast<int32_t>(points_.size()));
    for (const TDataPoint& p : points_) {
        s.writeF64(p.X);
        s.writeF64(p.Y);
        s.writeF64(p.Z);
        s.writeI32(p.Color);
        s.writeI32(p.Size);
        s.writeI32(p.Tag);
        s.writeLenString(p.Label);
    }
    for (double v : ViewMatrix) s.writeF64(v);
}

void TSpinData::LoadFromStream(Stream& s) {
    TSpinData r;  // read aside: damage leaves this plot as it was
    r.BackColor = s.readI32();
    r.Proximity = s.readI32();
    r.Standardized = s.readBool();
    r.ShowToolbar = s.readBool();
    r.DrawAxes = s.readBool();
    r.Title.Alignment = static_cast<TAlignment>(readEnum(s, taCenter));
    const int32_t lines = s.readI32();
    // Each title line takes at least its 4-byte length.
    if (lines < 0) throw EReadError();
    s.requireRemaining(static_cast<uint64_t>(lines) * 4);
    r.Title.Text.reserve(static_cast<size_t>(lines));
    for (int32_t i = 0; i < lines; ++i) r.Title.Text.push_back(s.readLenString());
    r.Title.Font = readFont(s);
    r.Title.Location = static_cast<TTitleLocation>(readEnum(s, tlTop));
    readAxis(s, r.AxisX);
    readAxis(s, r.AxisY);
    readAxis(s, r.AxisZ);
    r.AxisVisible = s.readBool();
    r.Labels.Font = readFont(s);
    r.Labels.Location = static_cast<TTitleLocation>(readEnum(s, tlTop));
    r.Labels.Visible = s.readBool();
    const int32_t count = s.readI32();
    // A point takes at least 40 bytes: three doubles, three integers and a label length.
    if (count < 0) throw EReadError();
    s.requireRemaining(static_cast<uint64_t>(count) * 40);
    r.points_.resize(static_cast<size_t>(count));
    for (TDataPoint& p : r.points_) {
        p.X = s.readF64();
        p.Y = s.readF64();
        p.Z = s.readF64();
        p.Color = s.readI32();
        p.Size = s.readI32();
        p.Tag = s.readI32();
        p.Label = s.readLenString();
    }
    for (double& v : r.ViewMatrix) v = s.readF64();

    BackColor = r.BackColor;
    Proximity = r.Proximity;
    Standardized = r.Standardized;
    ShowToolbar = r.ShowToolbar;
    DrawAxes = r.DrawAxes;
    Title = std::move(r.Title);
    AxisX = std::move(r.AxisX);
    AxisY = std::move(r.AxisY);
    AxisZ = std::move(r.AxisZ);
    AxisVisible = r.AxisVisible;
    Labels = std::move(r.Labels);
    points_ = std::move(r.points_);
    ViewMatrix = r.ViewMatrix;
    Prepare();
}

}  // namespace korb
