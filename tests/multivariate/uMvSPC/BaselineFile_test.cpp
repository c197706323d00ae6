// The baseline file: version 4 byte for byte, versions 1 to 3 read, refusals of damaged files.
// Fixtures from scripts/oracles/kpf_fixtures.py (values by the rule stated there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "multivariate/uMvSPC.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

namespace korb {
namespace {

std::vector<uint8_t> fixture(const std::string& name) {
    return readFileBytes(std::string(KORB_TEST_DATA) + "/t2/" + name);
}

double covRule(int i, int j) { return 2 + i + j + (i == j ? 0.25 : 0.0); }

// The baseline that kpf_fixtures.py writes as v4_3vars.kpf.
TMvBaseline ruleBaseline(int p) {
    TMvBaseline b;
    b.Means = TZelMatrix(1, p);
    b.Minima = TZelMatrix(1, p);
    b.Maxima = TZelMatrix(1, p);
    b.Covariance = TZelMatrix(p, p);
    b.SSCP = TZelMatrix(p + 1, p + 1);
    for (int i = 0; i < p; ++i) {
        b.VariableNames.push_back(std::string(1, static_cast<char>('A' + i)));
        b.Means->SetValue(0, i, 1.5 + i);
        b.Minima->SetValue(0, i, -1.0 - i);
        b.Maxima->SetValue(0, i, 10.0 + i);
        for (int j = 0; j < p; ++j) b.Covariance->SetValue(i, j, covRule(i, j));
    }
    for (int i = 0; i <= p; ++i)
        for (int j = 0; j <= p; ++j) b.SSCP->SetValue(i, j, 100 + 10 * i + j);
    b.MatchingNames = b.VariableNames;
    b.ObservationCount = 25;
    b.Alpha = 0.05;
    return b;
}

TMvBaseline load(const std::vector<uint8_t>& bytes) {
    SpanStream in(bytes.data(), bytes.size());
    TMvBaseline b;
    b.LoadFromStream(in);
    return b;
}

std::string loadError(const std::vector<uint8_t>& bytes) {
    try {
        load(bytes);
    } catch (const Exception& e) {
        return e.message();
    }
    return "(loaded)";
}

std::vector<uint8_t> header(int32_t version, int32_t p) {
    MemoryStream s;
    s.writeI32(version);
    s.writeI32(p);
    return s.bytes();
}

TEST(BaselineFile, VersionFourIsWrittenByteForByte) {
    MemoryStream out;
    ruleBaseline(3).SaveToStream(out);
    EXPECT_EQ(out.size(), 326);
    EXPECT_EQ(out.bytes(), fixture("v4_3vars.kpf"));
}

TEST(BaselineFile, VersionFourReadsBackEveryField) {
    const TMvBaseline b = load(fixture("v4_batch_unmapped.kpf"));
    EXPECT_EQ(b.Version, 4);
    EXPECT_EQ(b.ObservationCount, 25);
    EXPECT_EQ(b.Alpha, 0.05);
    EXPECT_EQ(b.BatchField, "Lot");
    EXPECT_EQ(b.VariableNames, (TStringList{"Temp", "Druck", "Flu\xDF"}));  // Windows-1252
    // An empty matching name means the variable's own name.
    EXPECT_EQ(b.MatchingNames, (TStringList{"T1", "Druck", "f"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.GetMean(i), 1.5 + i);
        EXPECT_EQ(b.Minima->GetValue(0, i), -1.0 - i);
        EXPECT_EQ(b.Maxima->GetValue(0, i), 10.0 + i);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(b.Covariance->GetValue(i, j), covRule(i, j));
    }
    EXPECT_EQ(b.SSCP->GetValue(3, 2), 132.0);
    EXPECT_TRUE(b.IsReady() == false) << "a batch field without groups";
}

struct OldVersion {
    const char* file;
    int32_t version;
    bool hasExtremes;
    bool hasSSCP;
};

TEST(BaselineFile, OlderVersionsRead) {
    // Versions 0 and below are read as version 1: the version-1 file with its number changed.
    for (const OldVersion& v : {OldVersion{"v3_3vars.kpf", 3, true, true},
                                OldVersion{"v2_3vars.kpf", 2, true, false},
                                OldVersion{"v1_3vars.kpf", 1, false, false},
                                OldVersion{"v1_3vars.kpf", 0, false, false},
                                OldVersion{"v1_3vars.kpf", -7, false, false}}) {
        SCOPED_TRACE(std::string(v.file) + " as version " + std::to_string(v.version));
        std::vector<uint8_t> bytes = fixture(v.file);
        const std::vector<uint8_t> version = header(v.version, 3);
        std::copy(version.begin(), version.begin() + 4, bytes.begin());
        SpanStream in(bytes.data(), bytes.size());
        TMvBaseline b;
        b.BatchField = "kept";
        b.LoadFromStream(in);
        EXPECT_EQ(in.remaining(), 0) << "the trailing value is consumed";
        EXPECT_EQ(b.Version, v.version);
        EXPECT_EQ(b.Alpha, 0.01);
        EXPECT_EQ(b.BatchField, "kept") << "older files carry no batch field";
        // Each name was stored with one extra character.
        EXPECT_EQ(b.VariableNames, (TStringList{"ABC", "DE", "F"}));
        EXPECT_EQ(b.MatchingNames, b.VariableNames);
        EXPECT_EQ(b.GetMean(2), 3.5);
        EXPECT_EQ(b.Covariance->GetValue(2, 1), covRule(2, 1));
        EXPECT_EQ(b.Maxima->GetValue(0, 1), v.hasExtremes ? 11.0 : 0.0);
        EXPECT_EQ(b.SSCP->GetValue(1, 2), v.hasSSCP ? 112.0 : 0.0);
    }
}

// Reading stops at the end of the layout: a file with bytes after its last value (as stored
// files may carry) reads as the same file without them, of every version, and the bytes after
// it are left unread.
TEST(BaselineFile, BytesAfterTheLastValueAreLeftUnread) {
    const std::vector<uint8_t> tails[] = {{0}, std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(100, 'x')};
    for (const char* file : {"v4_3vars.kpf", "v4_batch_unmapped.kpf", "v3_3vars.kpf", "v2_3vars.kpf", "v1_3vars.kpf"}) {
        const std::vector<uint8_t> plain = fixture(file);
        TMvBaseline want;
        SpanStream wantIn(plain.data(), plain.size());
        want.LoadFromStream(wantIn);
        for (const std::vector<uint8_t>& tail : tails) {
            SCOPED_TRACE(std::string(file) + " + " + std::to_string(tail.size()) + " bytes");
            std::vector<uint8_t> bytes = plain;
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            SpanStream in(bytes.data(), bytes.size());
            TMvBaseline b;
            ASSERT_NO_THROW(b.LoadFromStream(in));
            EXPECT_EQ(in.remaining(), int64_t(tail.size()));
            EXPECT_EQ(b.Version, want.Version);
            EXPECT_EQ(b.ObservationCount, want.ObservationCount);
            EXPECT_EQ(b.Alpha, want.Alpha);
            EXPECT_EQ(b.VariableNames, want.VariableNames);
            EXPECT_EQ(b.MatchingNames, want.MatchingNames);
            MemoryStream again, wanted;
            b.SaveToStream(again);
            want.SaveToStream(wanted);
            EXPECT_EQ(again.bytes(), wanted.bytes());
        }
    }
}

TEST(BaselineFile, RefusalsCarryTheirTexts) {
    const std::string invalid = "Invalid file format";
    EXPECT_EQ(loadError(fixture("v5_newer.kpf")), "File format newer than currently supported (v.5)");
    EXPECT_EQ(loadError(header(4, 32001)), invalid);
    EXPECT_EQ(loadError(header(4, -1)), invalid);
    EXPECT_EQ(loadError(header(4, INT32_MIN)), invalid);
    // A large count must be backed by its bytes before anything is allocated from it.
    EXPECT_EQ(loadError(header(4, 32000)), invalid);
    // The version is tested before the variable count: a newer file is named as such whatever
    // count it declares.
    for (const int32_t count : {32000, 32001, -1, INT32_MIN})
        EXPECT_EQ(loadError(header(5, count)), "File format newer than currently supported (v.5)") << count;
    EXPECT_EQ(loadError({}), invalid);
    EXPECT_EQ(loadError({4, 0, 0}), invalid);
}

TEST(BaselineFile, EveryTruncationIsRefused) {
    for (const char* name : {"v4_batch_unmapped.kpf", "v3_3vars.kpf", "v1_3vars.kpf"}) {
        const std::vector<uint8_t> bytes = fixture(name);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + cut);
            EXPECT_EQ(loadError(shortFile), "Invalid file format") << name << " cut at " << cut;
        }
    }
}

TEST(BaselineFile, StringLengthBeyondTheFileIsRefused) {
    std::vector<uint8_t> bytes = fixture("v4_3vars.kpf");
    bytes[20] = 0xFF;  // batch-field length 255 in a file with fewer bytes left
    EXPECT_EQ(loadError(bytes), "Invalid file format");
    bytes[20] = 0xFE;
    bytes[21] = bytes[22] = bytes[23] = 0xFF;  // length -2: the empty string, as 0 is
    EXPECT_EQ(load(bytes).BatchField, "");
}

TEST(BaselineFile, FailedLoadLeavesAnEmptyBaseline) {
    TMvBaseline b = ruleBaseline(3);
    const std::vector<uint8_t> v5 = fixture("v5_newer.kpf");
    SpanStream in5(v5.data(), v5.size());
    EXPECT_THROW(b.LoadFromStream(in5), Exception);
    EXPECT_EQ(b.Version, 5);
    EXPECT_FALSE(b.Means.has_value());
    EXPECT_TRUE(b.VariableNames.empty());
}

TEST(BaselineFile, BaselineWithoutStatisticsIsEightBytesAndReadsBack) {
    TMvBaseline empty;
    MemoryStream out;
    empty.SaveToStream(out);
    EXPECT_EQ(out.bytes(), header(4, 0));
    const TMvBaseline back = load(out.bytes());
    EXPECT_EQ(back.GetVariableCount(), 0);
    EXPECT_EQ(back.Version, 4);
}

TEST(BaselineFile, SavingOverALongerStreamCutsTheTail) {
    MemoryStream out;
    out.writeBytes(std::string(1000, 'x'));
    out.setPosition(0);
    ruleBaseline(3).SaveToStream(out);
    EXPECT_EQ(out.size(), 326);
}

TEST(BaselineFile, CloneIsIndependentAndMapsEmptyNames) {
    TMvBaseline original = ruleBaseline(2);
    original.MatchingNames[1] = "";
    original.BatchField = "Lot";
    original.GroupNames = {"G"};
    original.GroupMeans = TZelMatrix(1, 2);
    TMvBaseline copy = original.Clone();
    original.Means->SetValue(0, 0, -99);
    EXPECT_EQ(copy.GetMean(0), 1.5);
    EXPECT_EQ(copy.MatchingNames, (TStringList{"A", "B"}));
    EXPECT_EQ(copy.BatchField, "Lot");
    EXPECT_TRUE(copy.GroupNames.empty());
    EXPECT_FALSE(copy.GroupMeans.has_value());
    EXPECT_EQ(copy.Version, 4);
    EXPECT_EQ(copy.SSCP->GetValue(2, 2), 122.0);
}

TEST(BaselineFile, FileRoundTrip) {
    const auto dir = std::filesystem::temp_directory_path() / "korb_t2_kpf_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "baseline.kpf").string();
    ruleBaseline(3).SaveToFile(path);
    EXPECT_EQ(readFileBytes(path), fixture("v4_3vars.kpf"));
    TMvBaseline back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.VariableNames, (TStringList{"A", "B", "C"}));
    std::filesystem::remove_all(dir);
    EXPECT_THROW(back.LoadFromFile(path), EFOpenError);
}

}  // namespace
}  // namespace korb
