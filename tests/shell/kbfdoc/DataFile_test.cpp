#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <csignal>
#include <ctime>
#include <cstring>
#include <filesystem>

#include "ChildProcess.h"
#include "SaveFaults.h"
#include "SharedFolder.h"
#include "core/StatData.h"
#include "core/StatData_File.h"
#include "platform/rtl/Errors.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"
#include "tests/shell/kbfdoc/SmallDocument.h"

using namespace korb;
using test::fill, test::saveSmall, test::TempDir;
namespace fs = std::filesystem;

// Saves that keep their copy in the user's state folder keep it in this run's own.
const test::ScopedStateHome g_stateHome(test::TestStateHome());

namespace {

std::vector<uint8_t> block20(const TStatDSData& st, int version) {
    MemoryStream m;
    SaveToStream(st, m, version);
    return m.bytes();
}

}  // namespace

TEST(DataSetBlock, GoldenBytesOfVersion99) {
    TKorbDocument doc;
    fill(doc);
    const auto bytes = block20(*doc.DataSet.DataStore(), 99);
    MemoryStream e;
    e.writeI16(20);
    e.writeI32(2);
    e.writeI32(2);
    for (auto [name, type, size, dec, mean, usl] :
         {std::tuple{"S", 1, 5, -1, 1.7e308, 1.7e308}, std::tuple{"x", 6, 8, 2, 1.5, 9.0}}) {
        e.writeLenString(name);
        e.writeLenString("");
        e.writeLenString("");
        e.writeI32(type);
        e.writeI32(size);
        e.writeI16(int16_t(dec));
        e.writeU8(1);
        e.writeF64(mean);
        e.writeF64(1.7e308);
        e.writeF64(1.7e308);
        e.writeF64(usl);
    }
    // "abcde" fills its five bytes with no zero; "ab" is followed by zeros.
    e.writeBytes("abcde");
    e.writeF64(2.5);
    e.writeU8(1);
    e.writeLenString("c");
    e.writeBytes(std::string("ab\0\0\0", 5));
    e.writeF64(1.7e308);
    e.writeU8(1);
    e.writeLenString("");
    e.writeLenString("");  // no filter
    EXPECT_EQ(bytes, e.bytes());
}

TEST(DataSetBlock, SizeIsKnownBeforeWriting) {
    TKorbDocument doc;
    fill(doc);
    for (int v : {80, 92, 94, 96, 99})
        EXPECT_EQ(block20(*doc.DataSet.DataStore(), v).size(),
                  DataSetBlockSize(*doc.DataSet.DataStore(), v)) << v;
}

TEST(DataSetBlock, EmptyStoreWritesZeroCounts) {
    TStatDSData st;
    const std::vector<uint8_t> expected{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(block20(st, 99), expected);
}

TEST(DataFile, VersionsWriteTheirBlocksAndReadBack) {
    for (int v : {99, 98, 96, 94, 92}) {
        TKorbDocument doc;
        fill(doc);
        doc.FileVersion = v;
        doc.FilterHistory = {"x > 1", "S = \"ab\""};
        doc.Worklog.push_back(TWorklog("p", {"<h>", "</h>"}));
        doc.VariableGroups = {{"G", {"x"}}};
        const auto bytes = test::KbfBytes(doc);
        TKorbDocument back;
        back.LoadFromBytes(bytes);
        EXPECT_EQ(back.FileVersion, v);
        const TStatDSData& st = *back.DataSet.DataStore();
        ASSERT_EQ(st.GetFieldCount(), 2) << v;
        EXPECT_EQ(st.GetColumn(0)->GetText(0), "abcde");
        EXPECT_EQ(st.GetColumn(0)->GetText(1), "ab");
        EXPECT_EQ(st.GetColumn(1)->GetFloat(0), 2.5);
        // Parameters travel in block 20 above 94 and in block 30 up to 94.
        EXPECT_EQ(st.GetColumn(1)->Mean, 1.5) << v;
        EXPECT_EQ(st.GetColumn(1)->UpperSpec, 9) << v;
        EXPECT_EQ(st.GetComment(0), v > 96 ? "c" : "") << v;
        EXPECT_EQ(back.Worklog.size(), v > 95 ? 1u : 0u) << v;
        EXPECT_EQ(back.FilterHistory.size(), v > 97 ? 2u : 0u) << v;
        EXPECT_EQ(back.VariableGroups.size(), v > 98 ? 1u : 0u) << v;
        // Saved again, the document gives the same bytes.
        EXPECT_EQ(test::KbfBytes(back), bytes) << v;
    }
}

TEST(DataFile, VariableInformationIsCopiedByNameIgnoringCase) {
    TKorbDocument doc;
    fill(doc);
    doc.FileVersion = 92;
    auto bytes = test::KbfBytes(doc);
    // Rename the field in block 20 to "X": block 30 still says "x".
    for (size_t i = 0; i + 5 < bytes.size(); ++i)
        if (bytes[i] == 1 && bytes[i + 1] == 0 && bytes[i + 4] == 'x') {
            bytes[i + 4] = 'X';
            break;
        }
    TKorbDocument back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.DataSet.DataStore()->GetColumn(1)->Name, "X");
    EXPECT_EQ(back.DataSet.DataStore()->GetColumn(1)->Mean, 1.5);
}

TEST(DataFile, OldFileWithoutVersionBlockSavesAs99) {
    TKorbDocument doc;
    fill(doc);
    MemoryStream m;
    SaveToStream(*doc.DataSet.DataStore(), m, 80);
    doc.Options.SaveToStream(m, 80);
    TKorbDocument back;
    back.LoadFromBytes(m.bytes());
    EXPECT_EQ(back.FileVersion, 80);
    EXPECT_EQ(SaveAsFilterForVersion(back.FileVersion), 4);
    const auto saved = test::KbfBytes(back);
    SpanStream s(saved);
    EXPECT_EQ(s.readI16(), 10);
    EXPECT_EQ(s.readI32(), 99);
}

TEST(DataFile, FilterHistoryOfVersion98IsTextToTheEnd) {
    TKorbDocument doc;
    fill(doc);
    doc.FileVersion = 98;
    doc.FilterHistory = {"a > 1", "", "b"};
    const auto bytes = test::KbfBytes(doc);
    const std::string tail(bytes.end() - 14, bytes.end());
    EXPECT_EQ(tail, std::string("\x3C\0a > 1\r\n\r\nb\r\n", 14));  // tag 60, then the lines
    TKorbDocument back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.FilterHistory, doc.FilterHistory);
    EXPECT_EQ(test::KbfBytes(back), bytes);
}

TEST(DataFile, DamagedFilesRaiseAndLeaveTheDocumentAsItWas) {
    TKorbDocument src;
    fill(src);
    src.Worklog.push_back(TWorklog("p", {"<h>", "</h>"}, TWorklog::Bytes{1, 2}));
    src.VariableGroups = {{"G", {"x"}}};
    const auto good = test::KbfBytes(src);

    // Every truncation of a good file fails cleanly, and so does an unknown tag.
    int refused = 0;
    for (size_t n = 1; n < good.size(); ++n) {
        TKorbDocument doc;
        fill(doc);
        doc.Options.ThumbnailSize = 321;
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        try {
            doc.LoadFromBytes(cut);
            continue;  // a cut exactly between blocks is a shorter, valid file
        } catch (const EReadError&) {
            ++refused;
        }
        ASSERT_EQ(doc.DataSet.DataStore()->GetFieldCount(), 2) << "cut at " << n;
        ASSERT_EQ(doc.DataSet.DataStore()->GetColumn(0)->GetText(0), "abcde");
        ASSERT_EQ(doc.Options.ThumbnailSize, 321);
        ASSERT_TRUE(doc.DataSet.Active());
    }
    EXPECT_GT(refused, int(good.size()) - 8);
    TKorbDocument doc;
    fill(doc);
    std::vector<uint8_t> bad = good;
    bad.push_back(99);
    bad.push_back(0);
    try {
        doc.LoadFromBytes(bad);
        FAIL() << "unknown tag accepted";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Unknown file tag.");
    }
    // Counts that no file of this size can hold are refused before anything is allocated.
    MemoryStream huge;
    huge.writeI16(20);
    huge.writeI32(1);
    huge.writeI32(0x7FFFFFFF);
    huge.writeLenString("a");
    huge.writeLenString("");
    huge.writeLenString("");
    huge.writeI32(6);
    huge.writeI32(8);
    EXPECT_THROW(doc.LoadFromBytes(huge.bytes()), EReadError);
    // A String field declared larger than any record could be, even with no records.
    MemoryStream wide;
    wide.writeI16(20);
    wide.writeI32(1);
    wide.writeI32(0);
    wide.writeLenString("s");
    wide.writeLenString("");
    wide.writeLenString("");
    wide.writeI32(1);
    wide.writeI32(0x70000000);
    EXPECT_THROW(doc.LoadFromBytes(wide.bytes()), EReadError);
    MemoryStream strange;
    strange.writeI16(20);
    strange.writeI32(1);
    strange.writeI32(1);
    strange.writeLenString("a");
    strange.writeLenString("");
    strange.writeLenString("");
    strange.writeI32(7);  // no such field type
    strange.writeI32(8);
    strange.writeBytes(std::string(20, '\0'));
    EXPECT_THROW(doc.LoadFromBytes(strange.bytes()), EReadError);
}

TEST(DataFile, SavesWholeAndKeepsStateOnFailure) {
    TempDir dir;
    const std::string path = dir.file("a.kbf");
    {
        TKorbDocument big;
        fill(big);
        for (int i = 0; i < 50; ++i) big.Worklog.push_back(TWorklog("page", {"<p>long</p>"}));
        big.SaveToFile(path);
    }
    TKorbDocument small;
    fill(small);
    small.SaveToFile(path, FileIdentityOf(path));  // replacing it, as agreed
    EXPECT_EQ(fs::file_size(path), test::KbfBytes(small).size());

    TKorbDocument doc;
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.FileName(), path);
    doc.Modified = true;
    const std::string bad = dir.file("missing/b.kbf");
    EXPECT_THROW(doc.SaveAs(bad, 4), Exception);
    EXPECT_EQ(doc.FileName(), path);
    EXPECT_EQ(doc.FileVersion, 99);
    EXPECT_TRUE(doc.Modified);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    // A differently cased name is another file.
    doc.SaveAs(dir.file("A.kbf"), 3);
    EXPECT_EQ(doc.FileVersion, 94);
    EXPECT_TRUE(fs::exists(dir.file("a.kbf")));
    EXPECT_TRUE(fs::exists(dir.file("A.kbf")));
    EXPECT_FALSE(doc.Modified);
}

TEST(DataFile, SecondOpenerIsReadOnlyUntilSavedElsewhere) {
    TempDir dir;
    const std::string path = dir.file("shared.kbf");
    {
        TKorbDocument first;  // holds the file it saved until it goes
        fill(first);
        first.SaveToFile(path);
    }
    TKorbDocument owner;
    owner.LoadFromFile(path);
    EXPECT_FALSE(owner.ReadOnly());
    TKorbDocument second;
    second.LoadFromFile(path);
    EXPECT_TRUE(second.ReadOnly());
    try {
        second.SaveToFile(path);
        FAIL() << "saved over a file another window holds";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), std::string(kReadOnlySaveRefused) + "\n\"" + path + "\"");
    }
    second.SaveAs(dir.file("copy.kbf"), 1);
    EXPECT_FALSE(second.ReadOnly());
    second.SaveToFile(second.FileName());  // Save works now
    EXPECT_EQ(second.FileName(), dir.file("copy.kbf"));
}

TEST(DataFile, FileSettingsOfferOnlyWhatIsStored) {
    TKorbDocument doc;
    fill(doc);
    auto fs0 = doc.StoredFileSettings();
    EXPECT_FALSE(fs0.any());
    doc.DataSet.Close();
    doc.DataSet.DataStore()->SetRecordVisible(1, false);
    doc.DataSet.DataStore()->Index().SetFilter("x > 1");
    doc.DataSet.DataStore()->Index().Rebuild();
    doc.DataSet.Open();
    TKorbDocument back;
    back.LoadFromBytes(test::KbfBytes(doc));
    const auto stored = back.StoredFileSettings();
    EXPECT_FALSE(stored.hiddenFields);
    EXPECT_TRUE(stored.hiddenRecords);
    EXPECT_TRUE(stored.filter);
    EXPECT_FALSE(stored.worklog);
    back.ApplyFileSettings(true, false, false, true);
    EXPECT_FALSE(back.StoredFileSettings().any());
    EXPECT_TRUE(back.DataSet.DataStore()->GetRecordVisible(1));
}

namespace {

// A String cell holds the file's bytes up to the first zero byte and zeros after them, whatever
// follows the zero in the file, for sizes around the eight-byte steps the reader takes.
TEST(DataSetBlock, TextCellsEndAtTheFirstZeroByte) {
    for (const int32_t size : {1, 3, 7, 8, 9, 15, 16, 17, 20, 33}) {
        SCOPED_TRACE(size);
        const std::string full(size_t(size), 'q');
        std::vector<std::pair<std::string, std::string>> cells;  // file bytes, text expected
        cells.push_back({std::string(size_t(size), '\0'), ""});
        cells.push_back({full, full});
        for (int32_t at = 0; at < size; ++at) {
            std::string bytes = full;
            bytes[size_t(at)] = '\0';
            for (int32_t j = at + 1; j < size; ++j) bytes[size_t(j)] = char(j % 2 ? 'Z' : 1);  // left behind
            cells.push_back({bytes, full.substr(0, size_t(at))});
        }
        MemoryStream f;
        f.writeI16(10);
        f.writeI32(99);
        f.writeI16(20);
        f.writeI32(1);
        f.writeI32(int32_t(cells.size()));
        f.writeLenString("S");
        f.writeLenString("");
        f.writeLenString("");
        f.writeI32(1);
        f.writeI32(size);
        f.writeI16(-1);
        f.writeU8(1);
        for (int i = 0; i < 4; ++i) f.writeF64(1.7e308);
        for (const auto& cell : cells) {
            f.writeBytes(cell.first);
            f.writeU8(1);
            f.writeLenString("");
        }
        f.writeLenString("");
        TKorbDocument doc;
        doc.LoadFromBytes(f.bytes());
        const TStatDSData& st = *doc.DataSet.DataStore();
        ASSERT_EQ(st.GetRecordCount(), int32_t(cells.size()));
        const TStatCol& col = *st.GetColumn(0);
        for (size_t r = 0; r < cells.size(); ++r) {
            EXPECT_EQ(col.GetText(int32_t(r)), cells[r].second) << r;
            // The whole slot, as record buffers copy it: the text, then zeros only.
            std::string expected = cells[r].second;
            expected.resize(size_t(col.SlotWidth()), '\0');
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(col.Slots(int32_t(r))), expected.size()), expected) << r;
        }
    }
}

// The whole file of a one-field, one-record document, laid out item by item from the block tables.
std::vector<uint8_t> expectedSmallFile(int v, const TAppOptions& options) {
    MemoryStream e;
    e.writeI16(10);
    e.writeI32(v);
    // Block 20: one Integer field "N" holding 7, one visible record with comment "c".
    e.writeI16(20);
    e.writeI32(1);
    e.writeI32(1);
    e.writeLenString("N");
    e.writeLenString("");
    e.writeLenString("");
    e.writeI32(3);
    e.writeI32(8);
    e.writeI16(-1);
    e.writeU8(1);
    if (v > 94)
        for (int i = 0; i < 4; ++i) e.writeF64(1.7e308);
    e.writeI32(7);
    e.writeI32(0);  // the unused half of an Integer cell
    e.writeU8(1);
    if (v > 96) e.writeLenString("c");
    e.writeLenString("");  // filter
    if (v <= 94) {
        // Block 30: length of what follows, count, then name and the four parameters.
        e.writeU16(30);
        e.writeI32(4 + 4 + 1 + 32);
        e.writeI32(1);
        e.writeLenString("N");
        for (int i = 0; i < 4; ++i) e.writeF64(1.7e308);
    }
    options.SaveToStream(e, v);
    if (v > 95) {
        e.writeI16(50);
        e.writeI32(1);
        e.writeLenString("P");
        e.writeI32(2);
        e.writeLenString("<a>");
        e.writeLenString("</a>");
        e.writeI32(0);
        e.writeI32(0);
    }
    if (v > 97) {
        e.writeI16(60);
        e.writeI32(1);
        e.writeLenString("N > 1");
    }
    if (v > 98) {
        e.writeI16(70);
        e.writeI32(1);
        e.writeLenString("G");
        e.writeI32(1);
        e.writeLenString("N");
    }
    return e.bytes();
}

}  // namespace

TEST(DataFile, WholeSmallFilesByteForByte) {
    for (int v : {99, 96, 94}) {
        TKorbDocument doc;
        doc.DataSet.Close();
        TStatDSData& st = *doc.DataSet.DataStore();
        st.AddField("N", "", ftInteger, 8, -1, "");
        st.GetColumn(0)->SetInteger(st.AppendBlankRecord(0), 7);
        st.SetComment(0, "c");
        doc.DataSet.Open();
        doc.Worklog.push_back(TWorklog("P", {"<a>", "</a>"}));
        doc.FilterHistory = {"N > 1"};
        doc.VariableGroups = {{"G", {"N"}}};
        doc.FileVersion = v;
        EXPECT_EQ(test::KbfBytes(doc), expectedSmallFile(v, doc.Options)) << "version " << v;
    }
}

namespace {

// A store of 3,000 records (or `records`) over several write tiles and read chunks: every field
// type, blank cells, texts that fill their cell, every fifth record hidden, short comments, and
// one comment longer than a read chunk.
void fillLarge(TKorbDocument& doc, int32_t records = 3000) {
    doc.DataSet.Close();
    TStatDSData& st = *doc.DataSet.DataStore();
    st.AddField("S", "", ftString, 7, -1, "");
    st.AddField("N", "", ftInteger, 8, -1, "");
    st.AddField("B", "", ftBoolean, 2, -1, "");
    st.AddField("X", "", ftFloat, 8, 3, "");
    st.AddField("D", "", ftDateTime, 8, -1, "");
    st.AddField("C", "", ftFloat, 8, -1, "X * 2");
    for (int32_t r = 0; r < records; ++r) {
        const int32_t p = st.AppendBlankRecord(r);
        st.GetColumn(0)->SetText(p, std::string(size_t(r % 9), char('a' + r % 26)));
        if (r % 11) st.GetColumn(1)->SetInteger(p, r * 7 - 5000);
        st.GetColumn(2)->SetBoolean(p, int16_t(r % 3 == 0));
        if (r % 13) st.GetColumn(3)->SetFloat(p, r * 0.25 - 100);
        if (r % 4) st.GetColumn(4)->SetFloat(p, 63082368000000.0 + 1000.0 * r);
        if (r % 5 == 2) st.SetRecordVisible(p, false);
        if (r % 97 == 1) st.SetComment(p, std::string(size_t(r % 300), 'k'));
    }
    st.SetComment(1500, std::string(1536 * 1024, 'L'));
    st.Index().SetFilter("X > 0");
    doc.DataSet.Open();
    doc.FilterHistory = {"X > 0", "N < 3"};
}

// Block 20 as the file lays it out, written record by record: the reference for the tiles.
std::vector<uint8_t> recordByRecordBlock(const TStatDSData& st, int v) {
    MemoryStream m;
    m.writeI16(20);
    m.writeI32(st.GetFieldCount());
    m.writeI32(st.GetRecordCount());
    for (int32_t c = 0; c < st.GetFieldCount(); ++c) {
        const TStatCol& col = *st.GetColumn(c);
        m.writeLenString(col.Name);
        if (v > 80) m.writeLenString(col.Label), m.writeLenString(col.Expression());
        m.writeI32(col.FieldType);
        m.writeI32(col.FieldType == ftString ? col.Size : col.FieldType == ftBoolean ? 2 : 8);
        if (v > 91) m.writeI16(col.Decimals);
        if (v > 92) m.writeU8(col.Visible);
        if (v > 94) m.writeF64(col.Mean), m.writeF64(col.StdDev), m.writeF64(col.LowerSpec), m.writeF64(col.UpperSpec);
    }
    for (int32_t r = 0; r < st.GetRecordCount(); ++r) {
        for (int32_t c = 0; c < st.GetFieldCount(); ++c) {
            const TStatCol& col = *st.GetColumn(c);
            switch (col.FieldType) {
                case ftString: {
                    std::string cell(col.GetText(r));
                    cell.resize(size_t(col.Size), '\0');
                    m.writeBytes(cell);
                    break;
                }
                case ftInteger: m.writeI32(col.GetInteger(r)), m.writeI32(0); break;
                case ftBoolean: m.writeI16(col.GetBoolean(r)); break;
                default: m.writeF64(col.GetFloat(r)); break;
            }
        }
        if (v > 92) m.writeU8(st.GetRecordVisible(r));
        if (v > 96) m.writeLenString(st.GetComment(r));
    }
    if (v > 92) m.writeLenString(st.Index().FilterText);
    return m.bytes();
}

// Cells, visibility, the filter and (when the version stores them) comments.
void expectSameStore(const TStatDSData& a, const TStatDSData& b, bool comments) {
    ASSERT_EQ(a.GetRecordCount(), b.GetRecordCount());
    ASSERT_EQ(a.GetFieldCount(), b.GetFieldCount());
    for (int32_t r = 0; r < a.GetRecordCount(); ++r) {
        ASSERT_EQ(a.GetRecordVisible(r), b.GetRecordVisible(r)) << "record " << r;
        if (comments) {
            ASSERT_EQ(a.GetComment(r), b.GetComment(r)) << "record " << r;
        }
        for (int32_t c = 0; c < a.GetFieldCount(); ++c) {
            uint8_t x[9] = {}, y[9] = {};
            a.GetColumn(c)->CopyCellOut(r, x);
            b.GetColumn(c)->CopyCellOut(r, y);
            ASSERT_EQ(std::memcmp(x, y, std::min<size_t>(9, size_t(a.GetColumn(c)->DataSize()))), 0)
                << "record " << r << " field " << c;
        }
    }
    EXPECT_EQ(a.Index().FilterText, b.Index().FilterText);
    EXPECT_EQ(a.Index().Entries(), b.Index().Entries());
}

}  // namespace

TEST(DataFile, LargeFilesWriteInTilesAndReadInChunks) {
    TempDir dir;
    TKorbDocument src;
    fillLarge(src);
    for (int v : {99, 96, 94, 92}) {
        src.FileVersion = v;
        const std::vector<uint8_t> bytes = test::KbfBytes(src);
        EXPECT_EQ(block20(*src.DataSet.DataStore(), v), recordByRecordBlock(*src.DataSet.DataStore(), v))
            << "version " << v;
        const std::string path = dir.file(("large" + std::to_string(v) + ".kbf").c_str());
        src.SaveToFile(path);
        TKorbDocument fromFile, fromBytes;
        fromFile.LoadFromFile(path);
        fromBytes.LoadFromBytes(bytes);
        for (TKorbDocument* back : {&fromFile, &fromBytes}) {
            TStatDSData& st = *back->DataSet.DataStore();
            if (v <= 92) {  // without visibility and comments
                EXPECT_EQ(st.GetComment(1500), "");
                continue;
            }
            expectSameStore(*src.DataSet.DataStore(), st, v > 96);
            EXPECT_EQ(test::KbfBytes(*back), bytes) << "version " << v;
            EXPECT_EQ(back->FilterHistory.size(), v > 97 ? 2u : 0u);
        }
    }
}

// Records of more than 8 MiB have their Integer, Float and DateTime cells stored past the caches:
// every cell, blank or not, and the block written again, are as they were.
TEST(DataFile, RecordsOfManyMegabytesReadBackWhole) {
    TKorbDocument src;
    fillLarge(src, 250000);  // 41 bytes of cells a record: some 10 MB
    const std::vector<uint8_t> bytes = test::KbfBytes(src);
    TKorbDocument back;
    back.LoadFromBytes(bytes);
    expectSameStore(*src.DataSet.DataStore(), *back.DataSet.DataStore(), true);
    EXPECT_EQ(test::KbfBytes(back), bytes);
}

TEST(DataFile, LargeFilesCutAnywhereRaiseAndChangeNothing) {
    TKorbDocument src;
    fillLarge(src);
    const std::vector<uint8_t> bytes = test::KbfBytes(src);
    const size_t chunk = 1 << 20;
    // In descriptors, in the records before the long comment, at a chunk border inside it,
    // in the records after it, one byte before the filter.
    const size_t head = block20(*src.DataSet.DataStore(), 99).size();
    for (size_t cut : {size_t(40), size_t(300), size_t(40000), chunk - 1, chunk, chunk + 1,
                       head - 20000, head - 20, head - 1}) {
        ASSERT_LT(cut, head);
        TKorbDocument doc;
        fill(doc);
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        EXPECT_THROW(doc.LoadFromBytes(part), EReadError) << "cut at " << cut;
        EXPECT_EQ(doc.DataSet.DataStore()->GetFieldCount(), 2) << "cut at " << cut;
        EXPECT_EQ(doc.DataSet.DataStore()->GetRecordCount(), 2) << "cut at " << cut;
    }
}

TEST(DataFile, SavedFileHoldsTheBytesOfTheMemoryPath) {
    TempDir dir;
    TKorbDocument src;
    fillLarge(src, 60000);  // some 4 MB: several write buffers, and a comment longer than one
    const std::string path = dir.file("streamed.kbf");
    for (int v : {99, 98, 96, 94, 92}) {
        src.FileVersion = v;
        src.SaveToFile(path);
        EXPECT_EQ(readFileBytes(path), test::KbfBytes(src)) << "version " << v;
    }
}

namespace {

// The process's file size limit lowered for a scope, its signal ignored: a write beyond the limit
// fails as on a full disk.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

}  // namespace

TEST(DataFile, SaveFailingHalfWayLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("old.kbf");
    const std::vector<uint8_t> before = saveSmall(path);
    TKorbDocument doc;
    fillLarge(doc);
    doc.Modified = true;
    {
        FileSizeLimit limit(256 << 10);  // the new file is about 1.7 MB
        try {
            doc.SaveToFile(path, FileIdentityOf(path));
            ADD_FAILURE() << "saved beyond the file size limit";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.what(), "Cannot write file \"" + path + "\". File too large");
        }
    }
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    EXPECT_TRUE(doc.Modified);
    doc.SaveToFile(path, FileIdentityOf(path));  // with room again
    EXPECT_EQ(readFileBytes(path), test::KbfBytes(doc));
    EXPECT_FALSE(doc.Modified);
}

// As the program runs: the file-size signal ignored at start-up, so a save beyond the limit
// fails with its message, in a child process whose limit is lowered.
TEST(DataFile, SaveBeyondTheFileSizeLimitReportsItAndTheProgramGoesOn) {
    TempDir dir;
    const std::string path = dir.file("old.kbf");
    const std::vector<uint8_t> before = saveSmall(path);
    const test::ChildOutcome child = test::runInChild([&] {
        IgnoreFileSizeSignal();
        TKorbDocument doc;
        fillLarge(doc);
        doc.Modified = true;
        test::lowerFileSizeLimit(256 << 10);  // the new file is about 1.7 MB
        std::string out;
        try {
            doc.SaveToFile(path, FileIdentityOf(path));
            out = "saved";
        } catch (const EWriteError& e) {
            out = e.what();
        }
        return out + (doc.Modified ? " | modified" : " | not modified");
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, "Cannot write file \"" + path + "\". File too large | modified");
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST(DataFile, SaveThroughALinkKeepsTheLink) {
    TempDir dir;
    fs::create_directories(dir.path / "store");
    const std::string target = dir.file("store/real.kbf"), link = dir.file("link.kbf");
    {
        TKorbDocument first;
        fill(first);
        first.SaveToFile(target);
    }
    fs::create_symlink("store/real.kbf", link);
    TKorbDocument doc;
    doc.LoadFromFile(link);
    EXPECT_FALSE(doc.ReadOnly());
    doc.DataSet.DataStore()->GetColumn(0)->SetText(1, "new");
    doc.Modified = true;
    doc.SaveToFile(doc.FileName());  // Save
    EXPECT_FALSE(doc.Modified);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFileBytes(target), test::KbfBytes(doc));
    doc.SaveToFile(doc.FileName());  // and again, with the new file held open
    EXPECT_EQ(readFileBytes(target), test::KbfBytes(doc));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "store"), fs::directory_iterator()), 1);
    TKorbDocument again;
    again.LoadFromFile(link);
    EXPECT_EQ(again.DataSet.DataStore()->GetColumn(0)->GetText(1), "new");
}

// A data file with two names (hard links): a save through either name, by Save or by replacing
// it under Save As, is seen through both; the file stays locked by the window that saved it.
TEST(DataFile, SaveThroughEitherOfTwoNamesIsSeenThroughBoth) {
    TempDir dir;
    const std::string a = dir.file("a.kbf"), b = dir.file("b.kbf");
    struct Case {
        const char* name;
        bool openA;       // the window holds the file under a.kbf (else b.kbf)
        bool saveAsOther;  // Save As over the other name, agreed to; else Save
        const char* text;
    };
    const Case cases[] = {
        {"Save through the first name", true, false, "one"},
        {"Save through the second name", false, false, "two"},
        {"Save As over the other name, replacing it", true, true, "three"},
        {"and the other way round", false, true, "four"},
    };
    {
        TKorbDocument first;
        fill(first);
        first.SaveToFile(a);
    }
    fs::create_hard_link(a, b);
    for (const Case& c : cases) {
        TKorbDocument doc;
        doc.LoadFromFile(c.openA ? a : b);
        ASSERT_FALSE(doc.ReadOnly()) << c.name;
        doc.DataSet.DataStore()->GetColumn(0)->SetText(1, c.text);
        const std::string other = c.openA ? b : a;
        if (c.saveAsOther) {
            doc.SaveAs(other, 1, FileIdentityOf(other));  // the window's own file by another name
        } else {
            doc.SaveToFile(doc.FileName());
        }
        const std::vector<uint8_t> expected = test::KbfBytes(doc);
        EXPECT_EQ(readFileBytes(a), expected) << c.name;
        EXPECT_EQ(readFileBytes(b), expected) << c.name;
        EXPECT_TRUE(FileIdentityOf(a)->sameFile(*FileIdentityOf(b))) << c.name << ": still one file";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2)
            << c.name << ": nothing left beside it";
        TKorbDocument second;
        second.LoadFromFile(a);
        EXPECT_TRUE(second.ReadOnly()) << c.name << ": the saving window still holds the lock";
        EXPECT_EQ(second.DataSet.DataStore()->GetColumn(0)->GetText(1), c.text) << c.name;
        doc.SaveToFile(doc.FileName());  // and again, through the descriptor kept from the save
        EXPECT_EQ(readFileBytes(c.saveAsOther ? other : (c.openA ? a : b)), expected) << c.name;
    }
}

TEST(DataFile, OpeningClearsTemporariesOfAKilledSave) {
    TempDir dir;
    const std::string path = dir.file("a.kbf");
    std::vector<uint8_t> part;
    {
        TKorbDocument first;
        fill(first);
        first.SaveToFile(path);
        part = test::KbfBytes(first);
    }
    // What a save killed part way leaves: a hidden temporary with part of the file; and a file
    // of the user's that only looks alike.
    part.resize(10);
    writeFileAtomically(dir.file(".a.kbf.x7Kq2Z.korbsave"), part);
    writeFileAtomically(dir.file(".a.kbf.x7Kq2Z.korbsave.txt"), part);
    TKorbDocument doc;
    doc.LoadFromFile(path);
    EXPECT_FALSE(fs::exists(dir.file(".a.kbf.x7Kq2Z.korbsave")));
    EXPECT_TRUE(fs::exists(dir.file(".a.kbf.x7Kq2Z.korbsave.txt")));
    EXPECT_EQ(doc.DataSet.DataStore()->GetRecordCount(), 2);
}

namespace {

// A data file under one name, or two (hard links), holding the small document; a window that
// opens it by the first name and changes a cell.
struct SavedScene {
    TempDir dir;
    bool linked;
    std::string a = dir.file("a.kbf"), b = dir.file("b.kbf"), c = dir.file("c.kbf");
    std::vector<uint8_t> old;
    explicit SavedScene(bool twoNames) : linked(twoNames) {}
    void reset() {
        SetSaveFaultHook(nullptr);
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        for (const std::string& f : test::FilesIn(SaveStateFolder())) fs::remove(f);
        old = saveSmall(a);
        if (linked) fs::create_hard_link(a, b);
    }
    static void change(TKorbDocument& doc) { test::ChangeSmall(doc); }
    // Besides the names, in the folder and in the user's state folder.
    std::vector<std::string> others() const {
        std::vector<std::string> v = test::FilesBesides(dir.path, a, b);
        for (const std::string& f : test::FilesIn(SaveStateFolder())) v.push_back(f);
        return v;
    }
};

// How a window's save goes: Save of its file under one name, or under two, or Save As to a new
// name beside it (c.kbf).
enum class SaveWay { OneName, TwoNames, NewName };

// The calls of each, in order.
const std::vector<std::string> kRenameSaveCalls = {
    "open temporary", "flock temporary", "write temporary", "listxattr", "fchmod", "fsync temporary",
    "rename into place", "unlink old file", "open folder", "fsync folder"};
const std::vector<std::string> kInPlaceSaveCalls = {
    "open temporary", "flock temporary", "write temporary", "listxattr", "fchmod", "fsync temporary",
    "fallocate", "rename to kept copy", "open folder", "fsync folder", "read kept copy", "write in place",
    "half written in place", "truncate in place", "fsync in place", "unlink kept copy"};
const std::vector<std::string> kNewNameSaveCalls = {
    "open temporary", "flock temporary", "write temporary", "fsync temporary", "rename into place",
    "open folder", "fsync folder"};

std::string g_savedFile;
// A file system whose fallocate marks the file modified: the file's time moves on.
void touchSavedFile() { ::utimensat(AT_FDCWD, g_savedFile.c_str(), nullptr, 0); }

}  // namespace

// A window's save with calls failing, under one name, under two and to a new name: each row's
// outcome is pinned. Whatever happens, the window keeps its data, and its changes stay unsaved
// and its file locked unless the save stands; the message names what failed; the file holds
// its old bytes or the new ones, or a copy the message names holds the new ones; and saving
// again writes the file whole. Every row's faults are at calls the save makes.
TEST(DataFile, EachFailingCallOfASaveKeepsTheWindowsDataAndLock) {
    enum class Outcome {
        Refused,           // the message; the file as it was; nothing left
        Saved,             // saved; nothing left
        SavedUnconfirmed,  // saved, and the notice says the disk did not confirm it
        SavedLeftover,     // saved; a temporary left, which the next open clears
        SavedCopyLeft,     // saved; the kept copy left, which the next open names
        LeftCopy,          // ESaveLeftCopy: the file partly written, the copy named and whole
    };
    struct Case {
        const char* name;
        SaveWay way;
        std::vector<std::pair<const char*, int>> faults;
        Outcome outcome;
        void (*beforeFallocate)() = nullptr;
    };
    const Case cases[] = {
        {"one name: open", SaveWay::OneName, {{"open temporary", EIO}}, Outcome::Refused},
        {"one name: lock", SaveWay::OneName, {{"flock temporary", ENOLCK}}, Outcome::Refused},
        {"one name: write", SaveWay::OneName, {{"write temporary", EIO}}, Outcome::Refused},
        {"one name: attributes not listed, saved in place", SaveWay::OneName, {{"listxattr", EIO}}, Outcome::Saved},
        {"one name: mode not given, saved in place", SaveWay::OneName, {{"fchmod", EPERM}}, Outcome::Saved},
        {"one name: fsync", SaveWay::OneName, {{"fsync temporary", EIO}}, Outcome::Refused},
        {"one name: rename", SaveWay::OneName, {{"rename into place", EIO}}, Outcome::Refused},
        {"one name: no exchange, renamed over", SaveWay::OneName, {{"rename into place", EINVAL}}, Outcome::Saved},
        {"one name: no exchange, rename over fails", SaveWay::OneName, {{"rename into place", EINVAL}, {"rename over", EIO}}, Outcome::Refused},
        {"one name: the old file not unlinked", SaveWay::OneName, {{"unlink old file", EIO}}, Outcome::SavedLeftover},
        {"one name: open folder", SaveWay::OneName, {{"open folder", EIO}}, Outcome::SavedUnconfirmed},
        {"one name: fsync folder", SaveWay::OneName, {{"fsync folder", EIO}}, Outcome::SavedUnconfirmed},
        {"one name: a folder that cannot be synced", SaveWay::OneName, {{"fsync folder", EINVAL}}, Outcome::SavedUnconfirmed},
        {"two names: open", SaveWay::TwoNames, {{"open temporary", EIO}}, Outcome::Refused},
        {"two names: lock", SaveWay::TwoNames, {{"flock temporary", ENOLCK}}, Outcome::Refused},
        {"two names: write", SaveWay::TwoNames, {{"write temporary", EIO}}, Outcome::Refused},
        {"two names: fsync", SaveWay::TwoNames, {{"fsync temporary", EIO}}, Outcome::Refused},
        {"two names: fallocate", SaveWay::TwoNames, {{"fallocate", ENOSPC}}, Outcome::Refused},
        {"two names: rename to the copy", SaveWay::TwoNames, {{"rename to kept copy", EIO}}, Outcome::Refused},
        {"two names: the time not put back", SaveWay::TwoNames, {{"rename to kept copy", EIO}, {"futimens", EPERM}}, Outcome::Refused, touchSavedFile},
        {"two names: open folder", SaveWay::TwoNames, {{"open folder", EIO}}, Outcome::Refused},
        {"two names: fsync folder", SaveWay::TwoNames, {{"fsync folder", EIO}}, Outcome::Refused},
        {"two names: a folder that cannot be synced", SaveWay::TwoNames, {{"fsync folder", EINVAL}}, Outcome::Saved},
        {"two names: nor its file system", SaveWay::TwoNames, {{"fsync folder", EINVAL}, {"syncfs", EIO}}, Outcome::Refused},
        {"one name: the folder may not be written, saved in place", SaveWay::OneName, {{"open temporary", EACCES}}, Outcome::Saved},
        {"one name: the folder may not be written, nor the state folder", SaveWay::OneName, {{"open temporary", EACCES}, {"open temporary in state folder", EACCES}}, Outcome::Refused},
        {"two names: the folder may not be written, half way", SaveWay::TwoNames, {{"open temporary", EACCES}, {"half written in place", EIO}}, Outcome::LeftCopy},
        {"two names: read the copy", SaveWay::TwoNames, {{"read kept copy", EIO}}, Outcome::Refused},
        {"two names: first write in place", SaveWay::TwoNames, {{"write in place", EIO}}, Outcome::Refused},
        {"two names: write half way", SaveWay::TwoNames, {{"half written in place", EIO}}, Outcome::LeftCopy},
        {"two names: truncate in place", SaveWay::TwoNames, {{"truncate in place", EIO}}, Outcome::LeftCopy},
        {"two names: fsync in place", SaveWay::TwoNames, {{"fsync in place", EIO}}, Outcome::LeftCopy},
        {"two names: unlink the copy", SaveWay::TwoNames, {{"unlink kept copy", EIO}}, Outcome::SavedCopyLeft},
        {"new name: rename", SaveWay::NewName, {{"rename into place", EIO}}, Outcome::Refused},
        {"new name: no rename flag, linked into place", SaveWay::NewName, {{"rename into place", EINVAL}}, Outcome::Saved},
        {"new name: linked, the temporary not unlinked", SaveWay::NewName, {{"rename into place", EINVAL}, {"unlink temporary", EIO}}, Outcome::SavedLeftover},
        {"new name: no link, the name claimed and renamed over", SaveWay::NewName, {{"rename into place", EINVAL}, {"link into place", EPERM}}, Outcome::Saved},
        {"new name: the claim fails", SaveWay::NewName, {{"rename into place", EINVAL}, {"link into place", EPERM}, {"claim", EIO}}, Outcome::Refused},
        {"new name: claimed, rename over fails", SaveWay::NewName, {{"rename into place", EINVAL}, {"link into place", EPERM}, {"rename over", EIO}}, Outcome::Refused},
        {"new name: a folder that cannot be synced", SaveWay::NewName, {{"fsync folder", EINVAL}}, Outcome::SavedUnconfirmed},
    };
    const auto save = [](TKorbDocument& doc, const SavedScene& scene, SaveWay way) {
        if (way == SaveWay::NewName) doc.SaveAs(scene.c, 1);
        else doc.SaveToFile(doc.FileName());
    };
    // Unfaulted, each way makes the calls the table covers, in this order.
    for (SaveWay way : {SaveWay::OneName, SaveWay::TwoNames, SaveWay::NewName}) {
        SavedScene scene(way == SaveWay::TwoNames);
        scene.reset();
        TKorbDocument doc;
        doc.LoadFromFile(scene.a);
        SavedScene::change(doc);
        test::SaveFaults faults;
        save(doc, scene, way);
        EXPECT_EQ(test::SaveFaults::seen(),
                  way == SaveWay::TwoNames ? kInPlaceSaveCalls : way == SaveWay::OneName ? kRenameSaveCalls : kNewNameSaveCalls);
    }
    for (const Case& c : cases) {
        const std::string what = c.name;
        SavedScene scene(c.way == SaveWay::TwoNames);
        scene.reset();
        g_savedFile = scene.a;
        auto window = std::make_unique<TKorbDocument>();
        TKorbDocument& doc = *window;
        doc.LoadFromFile(scene.a);
        SavedScene::change(doc);
        const std::vector<uint8_t> fresh = test::KbfBytes(doc);
        const std::string target = c.way == SaveWay::NewName ? scene.c : scene.a;
        std::string message, copy;
        std::vector<std::string> seen;
        {
            test::SaveFaults faults;
            for (const auto& [point, error] : c.faults) faults.fail(point, error);
            if (c.beforeFallocate) faults.before("fallocate", c.beforeFallocate);
            try {
                save(doc, scene, c.way);
            } catch (const ESaveLeftCopy& e) {
                message = e.what();
                copy = e.keptCopy();
            } catch (const Exception& e) {
                message = e.what();
            }
            seen = test::SaveFaults::seen();
        }
        for (const auto& [point, error] : c.faults)
            EXPECT_NE(std::find(seen.begin(), seen.end(), point), seen.end()) << what << ": no call at " << point;
        const bool saved = c.outcome != Outcome::Refused && c.outcome != Outcome::LeftCopy;
        EXPECT_EQ(message.empty(), saved) << what << ": " << message;
        EXPECT_EQ(doc.Modified, !saved) << what;
        EXPECT_EQ(doc.FileName(), saved ? target : scene.a) << what;
        EXPECT_EQ(doc.SaveNotice(), c.outcome == Outcome::SavedUnconfirmed
                                        ? std::optional(NotConfirmedMessage(target, c.faults.back().second))
                                        : std::nullopt)
            << what;
        std::vector<std::string> left = scene.others();
        std::erase(left, scene.c);
        if (!saved) {
            const bool notMade = c.faults.size() == 1 && (c.faults[0].first == std::string("open temporary") ||
                                                           c.faults[0].first == std::string("flock temporary"));
            const std::string lead = notMade ? "Cannot create file \"" : "Cannot write file \"";
            EXPECT_EQ(message.rfind(lead + target + "\". ", 0), 0u) << what << ": " << message;
            EXPECT_TRUE(std::any_of(c.faults.begin(), c.faults.end(),
                                    [&](const auto& f) { return message.find(std::strerror(f.second)) != std::string::npos; }))
                << what << ": " << message;
            if (c.outcome == Outcome::Refused) {
                EXPECT_EQ(readFileBytes(scene.a), scene.old) << what;
            }
            EXPECT_EQ(fs::exists(scene.c), false) << what << ": nothing is made under the new name";
        } else {
            EXPECT_EQ(readFileBytes(target), fresh) << what;
        }
        if (c.outcome == Outcome::LeftCopy) {
            EXPECT_NE(message.find("\"" + copy + "\""), std::string::npos) << what << ": " << message;
            EXPECT_EQ(readFileBytes(copy), fresh) << what << ": the kept copy is whole";
            EXPECT_NE(readFileBytes(scene.a), scene.old) << what << ": partly written";
            EXPECT_EQ(left, std::vector<std::string>{copy}) << what;
        } else if (c.outcome == Outcome::SavedCopyLeft) {
            EXPECT_EQ(left, KeptSaveCopiesOf(scene.a)) << what;
            EXPECT_EQ(left.size(), 1u) << what;
        } else if (c.outcome == Outcome::SavedLeftover) {
            ASSERT_EQ(left.size(), 1u) << what;
            EXPECT_TRUE(left[0].ends_with(".korbsave")) << what << ": " << left[0];
        } else {
            EXPECT_EQ(left, std::vector<std::string>{}) << what;
        }
        EXPECT_EQ(test::KbfBytes(doc), fresh) << what << ": the window keeps its data";
        EXPECT_TRUE(TOpenDataFile(doc.FileName()).readOnly()) << what << ": and holds its file locked";
        if (c.way == SaveWay::TwoNames) {
            EXPECT_TRUE(FileIdentityOf(scene.a)->sameFile(*FileIdentityOf(scene.b))) << what;
        }
        // Saved again, the file is whole (under both names); a kept copy stays for the user.
        try {
            doc.SaveToFile(doc.FileName());
        } catch (const Exception& e) {
            ADD_FAILURE() << what << ": saving again: " << e.what();
        }
        EXPECT_FALSE(doc.Modified) << what;
        EXPECT_EQ(readFileBytes(doc.FileName()), fresh) << what;
        if (c.way == SaveWay::TwoNames) {
            EXPECT_EQ(readFileBytes(scene.b), fresh) << what;
        }
        // Once the window is closed, past the next open only a kept copy stays, and the open
        // names it.
        const std::string held = doc.FileName();
        window.reset();
        TKorbDocument next;
        next.LoadFromFile(held);
        std::vector<std::string> afterOpen = scene.others();
        std::erase(afterOpen, scene.c);
        const std::vector<std::string> kept = KeptSaveCopiesOf(held);
        EXPECT_EQ(afterOpen, kept) << what;
        EXPECT_EQ(kept.size(), c.outcome == Outcome::LeftCopy || c.outcome == Outcome::SavedCopyLeft ? 1u : 0u) << what;
        if (!copy.empty()) {
            EXPECT_EQ(kept, std::vector<std::string>{copy}) << what;
        }
        EXPECT_EQ(next.KeptCopyNotice(), kept.empty() ? std::nullopt : std::optional(KeptCopyMessage(held, kept))) << what;
    }
}

// A save killed at each of its calls, under one name and under two: each point has its one
// outcome at the next open. Before the rename, or before the copy has its name in place, the old
// content and nothing else; after the rename the new; in place, from the copy's name on, the
// copy named (the file opening as it is, or refused with the copy named) beside the old content,
// a file half written, or the new content.
TEST(DataFile, SaveKilledAtEachCallIsFoundOutAtTheNextOpen) {
    enum class Killed { Old, OldAndCopy, HalfAndCopy, NewAndCopy, New };
    const std::vector<std::pair<const char*, Killed>> byRename = {
        {"open temporary", Killed::Old}, {"flock temporary", Killed::Old}, {"write temporary", Killed::Old},
        {"listxattr", Killed::Old}, {"fchmod", Killed::Old}, {"fsync temporary", Killed::Old},
        {"rename into place", Killed::Old}, {"unlink old file", Killed::New}, {"open folder", Killed::New},
        {"fsync folder", Killed::New}};
    const std::vector<std::pair<const char*, Killed>> inPlace = {
        {"open temporary", Killed::Old}, {"flock temporary", Killed::Old}, {"write temporary", Killed::Old},
        {"listxattr", Killed::Old}, {"fchmod", Killed::Old}, {"fsync temporary", Killed::Old},
        {"fallocate", Killed::Old}, {"rename to kept copy", Killed::Old}, {"open folder", Killed::OldAndCopy},
        {"fsync folder", Killed::OldAndCopy}, {"read kept copy", Killed::OldAndCopy},
        {"write in place", Killed::OldAndCopy}, {"half written in place", Killed::HalfAndCopy},
        {"truncate in place", Killed::NewAndCopy}, {"fsync in place", Killed::NewAndCopy},
        {"unlink kept copy", Killed::NewAndCopy}};
    // The tables cover every call of each way, in order.
    for (const auto& [calls, table] : {std::pair{&kRenameSaveCalls, &byRename}, std::pair{&kInPlaceSaveCalls, &inPlace}}) {
        std::vector<std::string> points;
        for (const auto& [point, outcome] : *table) points.push_back(point);
        EXPECT_EQ(points, *calls);
    }
    for (bool twoNames : {false, true}) {
        SavedScene scene(twoNames);
        for (const auto& [point, outcome] : twoNames ? inPlace : byRename) {
            const std::string what = std::string(twoNames ? "two names, killed at " : "one name, killed at ") + point;
            scene.reset();
            std::vector<uint8_t> fresh;
            {
                TKorbDocument doc;
                doc.LoadFromFile(scene.a);
                SavedScene::change(doc);
                fresh = test::KbfBytes(doc);
            }
            const std::string killPoint = point;  // a lambda takes no structured binding (clang)
            const test::ChildOutcome child = test::runInChild([&] {
                TKorbDocument doc;
                doc.LoadFromFile(scene.a);
                SavedScene::change(doc);
                test::SaveFaults faults;
                faults.killAt(killPoint);
                doc.SaveToFile(doc.FileName());
                return std::string("saved");
            });
            EXPECT_EQ(child.signal, SIGKILL) << what << ": " << child.output;
            const std::vector<uint8_t> now = readFileBytes(scene.a);
            TKorbDocument next;
            std::string failure;
            try {
                next.LoadFromFile(scene.a);
            } catch (const Exception& e) {
                failure = e.what();
            }
            const std::vector<std::string> copies = KeptSaveCopiesOf(scene.a);
            EXPECT_EQ(scene.others(), copies) << what << ": only a kept copy stays past the open";
            const bool copy = outcome == Killed::OldAndCopy || outcome == Killed::HalfAndCopy || outcome == Killed::NewAndCopy;
            ASSERT_EQ(copies.size(), copy ? 1u : 0u) << what;
            switch (outcome) {
                case Killed::Old:
                case Killed::OldAndCopy: EXPECT_EQ(now, scene.old) << what; break;
                case Killed::New:
                case Killed::NewAndCopy: EXPECT_EQ(now, fresh) << what; break;
                case Killed::HalfAndCopy: {
                    // The new bytes up to where the second half starts, the old ones after.
                    const size_t half = fresh.size() / 2 + 1;
                    ASSERT_EQ(now.size(), std::max(scene.old.size(), half)) << what;
                    EXPECT_TRUE(std::equal(now.begin(), now.begin() + half, fresh.begin())) << what;
                    EXPECT_TRUE(std::equal(now.begin() + half, now.end(), scene.old.begin() + half)) << what;
                    break;
                }
            }
            if (!copy) {
                EXPECT_EQ(failure, "") << what;
                EXPECT_FALSE(next.KeptCopyNotice()) << what;
                continue;
            }
            EXPECT_EQ(readFileBytes(copies[0]), fresh) << what << ": the kept copy is whole";
            const std::string notice = KeptCopyMessage(scene.a, copies);
            EXPECT_NE(notice.find("\"" + copies[0] + "\""), std::string::npos) << notice;
            if (failure.empty()) EXPECT_EQ(next.KeptCopyNotice(), notice) << what;
            else EXPECT_TRUE(failure.ends_with(" " + notice)) << what << ": " << failure;
        }
    }
}
