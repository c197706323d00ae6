// Saved query files: Windows-1252 as the dialog writes them, UTF-8 as editors write them, any
// line ends; a round trip through the file keeps the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ChildProcess.h"
#include "io/uImpODBCQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

using namespace korb;

TEST(QueryFile, DecodesEncodingsAndLineEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"CR LF", "select *\r\nfrom t\r\n", "select *\nfrom t\n"},
        {"bare CR", "a\rb", "a\nb"},
        {"Windows-1252 stays", "x = '\xE4\x80'", "x = '\xE4\x80'"},
        {"UTF-8 becomes Windows-1252", "x = '\xC3\xA4\xE2\x82\xAC'", "x = '\xE4\x80'"},
        {"byte-order mark dropped", "\xEF\xBB\xBFselect 1", "select 1"},
        {"cut UTF-8 read as Windows-1252", "x\xC3", "x\xC3"},
        {"empty", "", ""},
    };
    // Each case pairs the raw file bytes with the text DecodeQueryFile must return; the case name
    // is streamed into any failure so the failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(DecodeQueryFile(c.bytes), c.text) << c.name;
}

TEST(QueryFile, RoundTripAndErrors) {
    const auto dir = std::filesystem::temp_directory_path() / "korb-qry-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "q.qry").string();
    // The text is written without a final line end and contains the single Windows-1252 byte E4.
    WriteQueryFile(path, "select *\nfrom \"T\xE4\"");
    // Reading it back gives the same text with a trailing newline added.
    EXPECT_EQ(ReadQueryFile(path), "select *\nfrom \"T\xE4\"\n");
    EXPECT_THROW(ReadQueryFile((dir / "missing.qry").string()), EFOpenError);
    // The folders in the path do not exist, and the write does not create them, so the file cannot
    // be made.
    EXPECT_THROW(WriteQueryFile((dir / "no" / "such" / "q.qry").string(), "x"), EFCreateError);
    std::filesystem::remove_all(dir);
}

TEST(QueryFile, FailedSaveKeepsTheOldFile) {
    // The process id keeps parallel runs apart; remove_all clears anything left by an earlier run.
    const auto dir = std::filesystem::temp_directory_path() / ("korb-qry-fail-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "q.qry").string();
    WriteQueryFile(path, "select 1");
    // The lowered size limit is set in a child process so that it does not affect this test
    // process.
    const test::ChildOutcome child = test::runInChild([&] {
        // Ignoring the signal makes a write past the limit fail with an error rather than end the
        // child.
        IgnoreFileSizeSignal();
        test::lowerFileSizeLimit(4096);
        try {
            // About 100000 bytes, far beyond the 4096-byte limit.
            WriteQueryFile(path, "select '" + std::string(100000, 'x') + "'");
        } catch (const EWriteError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, "Cannot write file \"" + path + "\". File too large");
    EXPECT_EQ(ReadQueryFile(path), "select 1\n");
    // Exactly one entry remains, so the failed save left no extra file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}
