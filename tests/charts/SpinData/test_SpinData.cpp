/*
 * Pins the TSpinData byte stream and its point preparation with GoogleTest. A local Bytes builder
 * writes the expected stream item by item in little-endian order, so save and load are checked
 * against bytes the class did not produce. Damaged or cut streams must raise EReadError and leave
 * the plot unchanged. Further tests trace the centre, standardisation, Extent and Project by hand,
 * and the last one compares projections with values read from a CSV fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "charts/SpinData.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

using namespace korb;

namespace {

// An independent writer of the spin-plot stream, item by item, so that the tests pin the layout
// rather than restate SaveToStream.
struct Bytes {
    // Holds the bytes appended so far. Every writer returns *this so that items can be chained.
    std::vector<uint8_t> b;
    Bytes& i32(int32_t v) {
        // Writes the least significant byte first. Going through uint32_t makes a negative value
        // such as -1 come out as FF FF FF FF.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& f64(double v) {
        uint64_t u;
        // memcpy takes the IEEE bit pattern of the double, which is then written low byte first
        // like the integers.
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) b.push_back(uint8_t(u >> (8 * i)));
        return *this;
    }
    Bytes& str(const std::string& s) {
        // A string is its byte count as a 32-bit integer followed by the bytes, with no
        // terminator, so an 11-byte name takes 15 bytes.
        i32(int32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& font(const std::string& name, int size, bool bold, int color) {
        // A font is its name, its size, a bold byte, three zero bytes and its colour: 4 + n + 4 +
        // 1 + 3 + 4, that is 16 bytes plus the name.
        return str(name).i32(size).u8(bold).u8(0).u8(0).u8(0).i32(color);
    }
    Bytes& matrix(const TMatrix4& m) {
        // Writes sixteen doubles, 128 bytes, in the matrix's own element order.
        for (double v : m) f64(v);
        return *this;
    }
};

std::vector<uint8_t> save(const TSpinData& d) {
    MemoryStream s;
    d.SaveToStream(s);
    return s.bytes();
}

void load(TSpinData& d, const std::vector<uint8_t>& bytes) {
    SpanStream s(bytes.data(), bytes.size());
    d.LoadFromStream(s);
}

// Header items up to the point count, as an empty default plot writes them.
Bytes defaultHeader() {
    Bytes b;
    // Writes the back colour, the proximity, four single-byte settings and the title line count.
    // The count is zero here, so no title strings follow.
    b.i32(0xFFFFFF).i32(2).u8(0).u8(0).u8(1).u8(2).i32(0);
    // The title font comes next, then the title location byte.
    b.font("DejaVu Sans", 8, false, 0).u8(3);
    // The caption and colour of each of the three axes.
    b.str("").i32(0).str("").i32(0).str("").i32(0);
    // Axis visibility, then the labels font, the labels location and the labels visibility.
    b.u8(0).font("DejaVu Sans", 8, false, 0).u8(3).u8(0);
    return b;
}

}  // namespace

TEST(SpinStream, EmptyPlotHasOnlyTheFixedItems) {
    const std::vector<uint8_t> bytes = save(TSpinData());
    // 176 fixed bytes and two fonts of 16 bytes plus the name.
    EXPECT_EQ(bytes.size(), 176u + 2 * (16 + std::strlen("DejaVu Sans")));
    // An empty plot adds only a zero point count and the identity view matrix.
    EXPECT_EQ(bytes, defaultHeader().i32(0).matrix(Identity4()).b);
}

TEST(SpinStream, FullPlotReadsFromIndependentBytesAndWritesThemBack) {
    TMatrix4 view = RotationX(0.3);
    Bytes b;
    // Settings are chosen away from the defaults and the title has two lines. The second line
    // carries a byte outside ASCII that must come back unchanged.
    b.i32(0x00FF00).i32(5).u8(1).u8(1).u8(0).u8(1).i32(2).str("Scores").str("PC1 \xE9");
    b.font("Arial", 12, true, 0x0000FF).u8(1);
    b.str("X").i32(0xFF0000).str("Y").i32(0x00FF00).str("").i32(0x808080);
    b.u8(1).font("Mono", 7, false, 0x123456).u8(2).u8(1);
    b.i32(2);
    // Each point takes 40 bytes plus its label: three doubles, then colour, size and tag, then the
    // label.
    b.f64(1.5).f64(-2).f64(1e300).i32(0x0000FF).i32(3).i32(17).str("first");
    b.f64(0).f64(0).f64(0).i32(0).i32(1).i32(18).str("");
    b.matrix(view);
    b.u8(0xEE);  // a container's next item: not read

    SpanStream s(b.b.data(), b.b.size());
    TSpinData d;
    d.LoadFromStream(s);
    // The trailing 0xEE is left unread, so the position ends one byte short of the end.
    EXPECT_EQ(s.position(), int64_t(b.b.size()) - 1) << "reads exactly its items";
    EXPECT_EQ(d.BackColor, 0x00FF00);
    EXPECT_EQ(d.Proximity, 5);
    EXPECT_TRUE(d.Standardized);
    EXPECT_TRUE(d.ShowToolbar);
    EXPECT_FALSE(d.DrawAxes);
    // Alignment byte 1 reads as taRightJustify, title location 1 as tlLeft and labels location 2
    // as tlRight.
    EXPECT_EQ(d.Title.Alignment, taRightJustify);
    EXPECT_EQ(d.Title.Text, (std::vector<std::string>{"Scores", "PC1 \xE9"}));
    EXPECT_EQ(d.Title.Font.Name, "Arial");
    EXPECT_TRUE(d.Title.Font.Bold);
    EXPECT_EQ(d.Title.Location, tlLeft);
    EXPECT_EQ(d.AxisY.Caption, "Y");
    EXPECT_EQ(d.AxisZ.Color, 0x808080);
    EXPECT_TRUE(d.AxisVisible);
    EXPECT_EQ(d.Labels.Location, tlRight);
    EXPECT_TRUE(d.Labels.Visible);
    ASSERT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Points()[0], (TDataPoint{1.5, -2, 1e300, 0x0000FF, 3, 17, "first"}));
    EXPECT_EQ(d.ViewMatrix, view);
    // With Standardized set, the title lines end with an added line "Standardized".
    EXPECT_EQ(d.TitleLines().back(), "Standardized");

    // Once the unread byte is dropped, saving must reproduce the input exactly.
    b.b.pop_back();
    EXPECT_EQ(save(d), b.b);
}

TEST(SpinStream, DamageRaisesTheReadErrorAndLeavesThePlotAsItWas) {
    TSpinData source;
    source.Title.Text = {"t"};
    source.AddPoint(1, 2, 3, 0, 2, 1, "a");
    source.AddPoint(4, 5, 6, 0, 2, 2, "bb");
    const std::vector<uint8_t> good = save(source);

    TSpinData d;
    d.AddPoint(9, 9, 9, 0, 1, 7, "kept");
    const std::vector<uint8_t> before = save(d);
    // Every truncation fails.
    for (size_t len = 0; len < good.size(); ++len) {
        // Each prefix, from empty up to one byte short, is loaded into the same d.
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(len));
        EXPECT_THROW(load(d, cut), EReadError) << "length " << len;
    }
    // d still saves its own single point, so no failed load changed it.
    EXPECT_EQ(save(d), before);

    struct Case { const char* name; std::vector<uint8_t> bytes; };
    const size_t countAt = defaultHeader().b.size();
    // Writes the header, a point count n, and then only 24 bytes, while one point with an empty
    // label needs 40.
    auto withCount = [&](int32_t n) {
        Bytes b = defaultHeader();
        b.i32(n);
        for (int i = 0; i < 3; ++i) b.f64(0);  // far fewer bytes than the count needs
        return b.b;
    };
    Bytes badAlign = defaultHeader();
    badAlign.b[15] = 3;
    Bytes badLoc = defaultHeader();
    badLoc.b[16 + 4 + 16 + 11] = 4;
    Bytes negLines;
    // Puts a title line count of -1 right after the first 12 bytes.
    negLines.i32(0).i32(0).u8(0).u8(0).u8(0).u8(2).i32(-1);
    Bytes hugeLines;
    // Puts a title line count of 0x7FFFFFFF with no strings after it.
    hugeLines.i32(0).i32(0).u8(0).u8(0).u8(0).u8(2).i32(0x7FFFFFFF);
    const Case cases[] = {
        {"point count beyond the bytes", withCount(0x7FFFFFFF)},
        {"negative point count", withCount(-1)},
        {"one point short of 40 bytes", withCount(1)},
        {"title alignment 3", badAlign.b},
        {"title location 4", badLoc.b},
        {"negative title line count", negLines.b},
        {"title line count beyond the bytes", hugeLines.b},
    };
    // The patched header keeps its length, so the point count still sits at countAt.
    ASSERT_EQ(badAlign.b.size(), countAt);
    for (const Case& c : cases) {
        // Each damaged stream must throw, and saving d afterwards must give the same bytes as
        // before.
        EXPECT_THROW(load(d, c.bytes), EReadError) << c.name;
        EXPECT_EQ(save(d), before) << c.name;
    }
}

// BaseMatrix element 3 is expected to be minus the x centre, taken as the sorted values' element
// at index n / 2. For example, 4, 2, 1, 3 sorts to 1, 2, 3, 4 and gives 3, and 2, 2, 1, 2, 1 sorts
// to 1, 1, 2, 2, 2 and gives 2.
TEST(SpinPreparation, CentreIsTheUpperMedianOrTheFirstOfFewPoints) {
    struct Case {
        const char* name;
        std::vector<double> xs;
        double centre;
    };
    const Case cases[] = {
        {"one point", {7}, 7},
        {"two points: the first, not the middle", {5, 1}, 5},
        {"three points", {9, 1, 4}, 4},
        {"four points: the upper middle", {4, 2, 1, 3}, 3},
        {"ties", {2, 2, 1, 2, 1}, 2},
    };
    for (const Case& c : cases) {
        TSpinData d;
        d.BeginUpdate();
        // Each point has size 1, colour 0, tag 0 and no label; only x varies.
        for (double x : c.xs) d.AddPoint(x, 0, 0, 0, 1, 0, "");
        d.EndUpdate();
        EXPECT_EQ(d.BaseMatrix()[3], -c.centre) << c.name;
    }
}

// x = 1..4 has mean 2.5 and sample variance 5/3. y = 10x scales both by ten, so its standardised
// values equal those of x. z is constant, so its deviation is taken as one and its values become
// zero.
TEST(SpinPreparation, StandardisesWithDeviationOneForConstantAxes) {
    TSpinData d;
    d.Standardized = true;
    d.BeginUpdate();
    // Z constant at a value whose sums leave a rounding residue.
    for (double x : {1.0, 2.0, 3.0, 4.0}) d.AddPoint(x, 10 * x, 0.1, 0, 1, 0, "");
    d.EndUpdate();
    const double s = std::sqrt(5.0 / 3.0);  // sample deviation of 1..4
    EXPECT_DOUBLE_EQ(d.PreparedX()[0], (1 - 2.5) / s);
    EXPECT_DOUBLE_EQ(d.PreparedY()[3], (40 - 25.0) / (10 * s));
    for (double z : d.PreparedZ()) EXPECT_EQ(z, 0.0);  // (0.1 - 0.1) / 1, no NaN
    EXPECT_DOUBLE_EQ(d.BaseMatrix()[3], -(3 - 2.5) / s);  // centre standardised too
    // The extent is the standardised range, (4 - 1) / s, which is the same for x and y.
    EXPECT_DOUBLE_EQ(d.Extent(), 3 / s);
}

// With no spread the extent falls back to 1. Every point then lands on the rectangle's centre,
// ((10 + 110) / 2, (20 + 220) / 2) = (60, 120).
TEST(SpinPreparation, IdenticalPointsHaveExtentOneAndProjectToTheCentre) {
    TSpinData d;
    d.BeginUpdate();
    for (int i = 0; i < 5; ++i) d.AddPoint(3, 3, 3, 0, 1, 0, "");
    d.EndUpdate();
    EXPECT_EQ(d.Extent(), 1);
    for (auto p : d.Project(10, 20, 110, 220)) EXPECT_EQ(p, (std::pair{60, 120}));
}

namespace {
// The unit cube's corners on the axes, centred at the origin (upper medians are 0).
TSpinData axesCloud() {
    TSpinData d;
    d.BeginUpdate();
    d.AddPoint(0, 0, 0, 0, 1, 0, "");
    d.AddPoint(1, 0, 0, 0, 1, 0, "");
    d.AddPoint(0, 1, 0, 0, 1, 0, "");
    d.AddPoint(0, 0, 1, 0, 1, 0, "");
    d.EndUpdate();
    return d;
}
}  // namespace

TEST(SpinProjection, FrontAndRotatedViewsByHand) {
    TSpinData d = axesCloud();
    ASSERT_EQ(d.Extent(), 1);
    // s = 100 * 0.7 = 70 around (50, 50); y runs up the screen.
    using P = std::vector<std::pair<int, int>>;
    // Screen x is 50 + 70x and screen y is 50 - 70y. So (1,0,0) gives (120, 50), (0,1,0) gives
    // (50, -20), and the z point sits on the centre.
    EXPECT_EQ(d.Project(0, 0, 100, 100), (P{{50, 50}, {120, 50}, {50, -20}, {50, 50}}));
    d.RotateY(std::numbers::pi / 2);  // z comes to -x
    // After the quarter turn the x point falls on the centre and the z point moves to screen x 50
    // - 70 = -20.
    EXPECT_EQ(d.Project(0, 0, 100, 100), (P{{50, 50}, {50, 50}, {50, -20}, {-20, 50}}));
    d.ViewMatrix = Identity4();
    d.RotateX(std::numbers::pi / 2);  // y goes into the screen, z comes up
    // cos(pi/2) leaves 50 - 4e-15 for the y point, which truncates to 49.
    EXPECT_EQ(d.Project(0, 0, 100, 100), (P{{50, 50}, {120, 50}, {50, 49}, {50, -20}}));
    // Axis ends at 0.45 extent; the z of an end pointing away is negative.
    const auto axes = d.ProjectAxes(0, 0, 100, 100);
    // axes[3].y is expected at 50 - 0.45 * 70 = 18.5.
    EXPECT_NEAR(axes[3].y, 50 - 0.45 * 70, 1e-9);
    EXPECT_NEAR(axes[2].z, -0.45 * 16 * 70 / 100, 1e-9);
}

TEST(SpinProjection, ArrowKeyStepsUndoEachOther) {
    TSpinData d = axesCloud();
    // Starting from a turned view, a step of pi / 32 one way and then back restores every element
    // to within 1e-15.
    d.RotateX(0.4);
    const TMatrix4 start = d.ViewMatrix;
    d.RotateY(std::numbers::pi / 32);
    d.RotateY(-std::numbers::pi / 32);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(d.ViewMatrix[i], start[i], 1e-15);
    // A non-finite angle yields no turn at all.
    EXPECT_EQ(RotationX(NAN), Identity4());
    EXPECT_EQ(RotationY(INFINITY), Identity4());
}

TEST(SpinProjection, EmptyRectangleAndNonFinitePoints) {
    TSpinData d = axesCloud();
    // A zero width or zero height gives no positions, and so does an empty plot.
    EXPECT_TRUE(d.Project(0, 0, 0, 100).empty());
    EXPECT_TRUE(d.Project(0, 0, 100, 0).empty());
    EXPECT_TRUE(TSpinData().Project(0, 0, 100, 100).empty());

    d.AddPoint(NAN, 0, 0, 0, 1, 0, "");
    d.AddPoint(INFINITY, 0, 0, 0, 1, 0, "");
    const auto p = d.Project(0, 0, 100, 100);
    ASSERT_EQ(p.size(), 6u);
    // NaN and infinite coordinates project to kNoPosition instead of to a pixel.
    EXPECT_EQ(p[4], kNoPosition);
    EXPECT_EQ(p[5], kNoPosition);
    EXPECT_EQ(d.Extent(), 1) << "the infinite point does not shrink the others";
    // With the centre at 1, x = 0 maps to 50 + 70 * (0 - 1) = -20.
    EXPECT_EQ(p[0], (std::pair{-20, 50}));  // the median of 0, 0, 0, 1, inf, NaN is 1

    // A range that overflows to infinity: extent 1, the far points are not drawn.
    TSpinData wide;
    wide.BeginUpdate();
    for (double x : {-1e308, 0.0, 1e308}) wide.AddPoint(x, 0, 0, 0, 1, 0, "");
    wide.EndUpdate();
    // The range of 2e308 overflows to infinity, so the extent is 1. The outer points are not
    // drawn, and 0, the centre, sits at (50, 50).
    EXPECT_EQ(wide.Project(0, 0, 100, 100),
              (std::vector<std::pair<int, int>>{kNoPosition, {50, 50}, kNoPosition}));
}

TEST(SpinData, AssignAppendsSettingsButNotTheView) {
    TSpinData screen = axesCloud();
    screen.Title.Text = {"Plot"};
    screen.BackColor = 0x123456;
    screen.AxisX.Caption = "Width";
    screen.Standardized = true;
    screen.RotateX(1);
    TSpinData view;
    view.AddPoint(5, 5, 5, 0, 1, 99, "own");
    // AssignTo appends screen's four points after view's own point and copies the settings. view
    // keeps the identity matrix, and its prepared arrays cover all five points.
    screen.AssignTo(view);
    ASSERT_EQ(view.Count(), 5);
    EXPECT_EQ(view.Points()[0].Tag, 99);
    EXPECT_EQ(view.Title.Text, screen.Title.Text);
    EXPECT_EQ(view.BackColor, 0x123456);
    EXPECT_EQ(view.AxisX.Caption, "Width");
    EXPECT_TRUE(view.Standardized);
    EXPECT_EQ(view.ViewMatrix, Identity4());
    EXPECT_EQ(view.PreparedX().size(), 5u);

    TTitle title;
    TLabels labels;
    try {
        // Assigning between a title and labels throws Exception in either direction, with the
        // message checked below.
        title.Assign(labels);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Source must be a TTitle");
    }
    try {
        labels.Assign(title);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Source must be a TLabels");
    }
}

TEST(SpinData, GetPointOutsideTheRangeWritesNothing) {
    TSpinData d = axesCloud();
    double x = -1, y = -1, z = -1;
    std::string label = "u";
    int tag = -1;
    // Index 4 is one past the last of four points. Neither it nor -1 touches the output arguments.
    EXPECT_FALSE(d.GetPoint(4, x, y, z, label, tag));
    EXPECT_FALSE(d.GetPoint(-1, x, y, z, label, tag));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(label, "u");
    EXPECT_TRUE(d.GetPoint(1, x, y, z, label, tag));
    EXPECT_EQ(x, 1);
}

// Projections frozen by scripts/oracles/spin3d_projection.py (numpy): centre, standardisation,
// Extent, the pre-multiplied turns and the truncation, for a cloud, a standardised cloud, a
// plot whose Z values are all equal and two points.
TEST(SpinProjection, MatchesNumpy) {
    // KORB_TEST_DATA names the fixture directory. Each CSV row carries a case name, the
    // standardised flag, the turns, the rectangle, a point and its expected screen position.
    std::ifstream in(std::string(KORB_TEST_DATA) + "/charts/spin3d/spin_projection.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    // Skips the header row.
    std::getline(in, line);
    struct Case {
        bool standardized = false;
        std::string turns;
        int rect[4] = {};
        std::vector<std::array<double, 5>> rows;  // x, y, z, px, py
    };
    std::map<std::string, Case> cases;
    std::vector<std::string> order;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
        ASSERT_EQ(f.size(), 12u);
        // order keeps the cases in file order, because the map sorts them by name.
        if (!cases.count(f[0])) order.push_back(f[0]);
        Case& c = cases[f[0]];
        // The per-case settings are rewritten by every row, so the rows of one case are taken to
        // agree.
        c.standardized = f[1] == "1";
        c.turns = f[2];
        for (int k = 0; k < 4; ++k) c.rect[k] = std::stoi(f[3 + k]);
        c.rows.push_back({std::stod(f[7]), std::stod(f[8]), std::stod(f[9]), std::stod(f[10]), std::stod(f[11])});
    }
    ASSERT_EQ(order.size(), 4u);
    for (const std::string& name : order) {
        const Case& c = cases[name];
        TSpinData d;
        d.Standardized = c.standardized;
        d.BeginUpdate();
        // Points are added in file order, so got[i] pairs with rows[i].
        for (const auto& r : c.rows) d.AddPoint(r[0], r[1], r[2], 0, 2, 0, "");
        d.EndUpdate();
        std::stringstream turns(c.turns);
        for (std::string t; turns >> t;) {
            // Each turn is a letter, Y or else X, followed by an angle, and the turns are applied
            // in file order.
            if (t[0] == 'Y') d.RotateY(std::stod(t.substr(1)));
            else d.RotateX(std::stod(t.substr(1)));
        }
        const auto got = d.Project(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        ASSERT_EQ(got.size(), c.rows.size()) << name;
        for (size_t i = 0; i < got.size(); ++i) {
            const double px = c.rows[i][3], py = c.rows[i][4];
            // Truncated like the plot; a value a hair from a whole number may fall either way.
            auto near = [](int v, double exact) {
                // Accepts the truncated exact value. When the exact value is within 1e-9 of a
                // whole number, any result is accepted.
                return v == int(std::trunc(exact)) || std::fabs(exact - std::nearbyint(exact)) < 1e-9;
            };
            EXPECT_TRUE(near(got[i].first, px)) << name << " point " << i << " x " << got[i].first << " vs " << px;
            EXPECT_TRUE(near(got[i].second, py)) << name << " point " << i << " y " << got[i].second << " vs " << py;
        }
    }
}
