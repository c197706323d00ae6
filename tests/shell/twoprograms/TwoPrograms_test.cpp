// Two copies of the program on one data file, each in a child process: one saving while the
// other opens never both have the file for writing; of two saves of one new name exactly one
// succeeds and the other keeps its data unsaved; a file taken from a document behind its back
// turns the document read-only; a file is replaced by Save As only as the user agreed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"

using namespace korb;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korb_two_" + std::to_string(::getpid()));
    TempDir() { fs::remove_all(path); fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// One String field holding `text` in each of `records` records.
void fill(TKorbDocument& doc, const std::string& text, int records) {
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    st.AddField("S", "", ftString, 16, -1, "");
    for (int r = 0; r < records; ++r) st.GetColumn(0)->SetText(st.AppendBlankRecord(r + 1), text);
    ds.Open();
}

void setText(TKorbDocument& doc, const std::string& text) {
    TStatDSData& st = *doc.DataSet.DataStore();
    for (int32_t r = 0; r < st.GetRecordCount(); ++r) st.GetColumn(0)->SetText(r, text);
    doc.Modified = true;
}

std::string textOf(const TKorbDocument& doc) { return std::string(doc.DataSet.DataStore()->GetColumn(0)->GetText(0)); }

std::string textOfFile(const std::string& path) {
    TKorbDocument doc;
    doc.LoadFromFile(path);
    return textOf(doc);
}

void touch(const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); }

// Waits for another process's sign; a sign that never comes ends the wait after a minute.
bool waitFor(const std::string& path) {
    for (int i = 0; i < 600000 && !fs::exists(path); ++i) ::usleep(100);
    return fs::exists(path);
}

// A file of `text` at `path` in place of any there, held by no document.
void writeFresh(const std::string& path, const std::string& text) {
    fs::remove(path);
    TKorbDocument first;
    fill(first, text, 3);
    first.SaveToFile(path);
}

// Another program's file of other content put in place of `path` by a rename.
void replaceBehindTheBack(const TempDir& dir, const std::string& path) {
    TKorbDocument other;
    fill(other, "theirs", 3);
    other.SaveToFile(dir.file("theirs.tmp"));
    fs::rename(dir.file("theirs.tmp"), path);
}

// Another program's content written into `path` itself, the lock ignored.
void writeInPlace(const std::string& path) {
    TKorbDocument other;
    fill(other, "theirs", 5);
    const std::vector<uint8_t> bytes = test::KbfBytes(other);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

}  // namespace

TEST(TwoPrograms, OneSavingWhileTheOtherOpensNeverBothWrite) {
    TempDir dir;
    const std::string path = dir.file("shared.kbf"), ready = dir.file("ready"), done = dir.file("done");
    constexpr int kRecords = 40, kSaves = 150;
    // The opener's sign that it has opened the file holding save `n`. The saver waits for it
    // after its first save and after its middle one, so the opens fall between saves on any
    // machine, however the two are scheduled.
    const auto seenSign = [&](const std::string& text) { return dir.file("seen_" + text); };
    const std::set<std::string> awaited = {"v1", "v" + std::to_string(kSaves / 2)};
    {
        TKorbDocument first;
        fill(first, "v0", kRecords);
        first.SaveToFile(path);
    }
    test::RunningChild saver([&] {
        TKorbDocument doc;
        doc.LoadFromFile(path);
        if (doc.ReadOnly()) return std::string("opened read-only");
        touch(ready);
        std::string failures;
        for (int i = 1; i <= kSaves; ++i) {
            setText(doc, "v" + std::to_string(i));
            try {
                doc.SaveToFile(doc.FileName());
            } catch (const std::exception& e) {
                failures += std::string(e.what()) + "; ";
            }
            if (awaited.count("v" + std::to_string(i)) && !waitFor(seenSign("v" + std::to_string(i))))
                failures += "no open of save " + std::to_string(i) + "; ";
        }
        touch(done);
        return "saved" + (failures.empty() ? std::string() : ", but: " + failures) +
               (doc.ReadOnly() ? " | read-only" : "");
    });
    test::RunningChild opener([&] {
        if (!waitFor(ready)) return std::string("no sign from the saver");
        int writable = 0, incomplete = 0;
        // The saves each open saw, counted only for opens that ended before the saver's sign
        // that it is done: opens that overlapped the saving. Two or more different saves seen
        // means the opens ran between saves, where the lock is tried; the saver waits for the
        // opens of its first and its middle save, so every run sees at least those two.
        std::set<std::string> seen;
        while (!fs::exists(done)) {
            TKorbDocument doc;
            doc.LoadFromFile(path);
            // The saver lets the file go only after it has left its sign that it is done: a
            // writable open before that sign is one that the saver's lock should have refused.
            const bool during = !fs::exists(done);
            if (!doc.ReadOnly() && during) ++writable;
            if (doc.DataSet.DataStore()->GetRecordCount() != kRecords) ++incomplete;
            else if (during) {
                seen.insert(textOf(doc));
                if (awaited.count(textOf(doc))) touch(seenSign(textOf(doc)));
            }
        }
        return std::to_string(writable) + " writable, " + std::to_string(incomplete) + " incomplete, " +
               (seen.size() >= 2 ? std::string("opened during the saves")
                                 : std::to_string(seen.size()) + " saves seen");
    });
    const test::ChildOutcome opened = opener.wait();
    const test::ChildOutcome saved = saver.wait();
    EXPECT_EQ(saved.output, "saved");
    EXPECT_EQ(opened.output, "0 writable, 0 incomplete, opened during the saves");
    EXPECT_EQ(textOfFile(path), "v" + std::to_string(kSaves));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 5)
        << "the file and the four signs: no temporary is left behind";
}

TEST(TwoPrograms, TwoSavesOfOneNewNameExactlyOneSucceeds) {
    TempDir dir;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = dir.file("new" + std::to_string(round) + ".kbf");
        const std::string go = dir.file("go" + std::to_string(round));
        const auto saveAs = [&](const std::string& text) {
            return [&, text] {
                TKorbDocument doc;
                fill(doc, text, 3000);  // long enough to write that the two saves overlap
                doc.Modified = true;
                if (!waitFor(go)) return std::string("no sign to start");
                std::string out;
                try {
                    doc.SaveAs(path, 1);
                    out = "saved";
                } catch (const std::exception& e) {
                    out = e.what();
                }
                return out + (doc.Modified ? " | modified" : "") + " | " + doc.FileName() + " | " +
                       textOf(doc);
            };
        };
        test::RunningChild a(saveAs("first")), b(saveAs("second"));
        touch(go);
        const std::string outA = a.wait().output, outB = b.wait().output;
        const bool aWon = outA.starts_with("saved");
        EXPECT_NE(aWon, outB.starts_with("saved")) << outA << "\n" << outB;
        const std::string winner = aWon ? "first" : "second", loser = aWon ? "second" : "first";
        EXPECT_EQ(aWon ? outA : outB, "saved | " + path + " | " + winner);
        EXPECT_EQ(aWon ? outB : outA, NameTakenMessage(path) + " | modified |  | " + loser)
            << "the other is told, keeps its data and stays modified and unnamed";
        EXPECT_EQ(textOfFile(path), winner);
    }
    // Only the files and the signs: no temporary is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 12);
}

// What another program does to the file behind the document's back; each time the document's
// Save puts nothing in place, tells why, and the document turns read-only and stays modified.
TEST(TwoPrograms, FileTakenFromTheDocumentTurnsItReadOnly) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;
        bool fileStays;
    };
    const Case cases[] = {
        {"another file renamed over it", [&](const std::string& p) { replaceBehindTheBack(dir, p); }, true},
        {"removed", [](const std::string& p) { fs::remove(p); }, false},
        {"written in place, the lock ignored", writeInPlace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("mine.kbf");
        writeFresh(path, "old");
        TKorbDocument doc;
        doc.LoadFromFile(path);
        ASSERT_FALSE(doc.ReadOnly());
        setText(doc, "mine");
        c.act(path);
        const std::vector<uint8_t> there = c.fileStays ? readFileBytes(path) : std::vector<uint8_t>{};
        try {
            doc.SaveToFile(doc.FileName());
            ADD_FAILURE() << "saved over a file that is no longer the document's";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), FileLostMessage(path));
        }
        EXPECT_TRUE(doc.ReadOnly());
        EXPECT_TRUE(doc.Modified);
        EXPECT_EQ(fs::exists(path), c.fileStays);
        if (c.fileStays) {
            EXPECT_EQ(readFileBytes(path), there) << "the other program's file is untouched";
            TKorbDocument next;
            next.LoadFromFile(path);
            EXPECT_FALSE(next.ReadOnly()) << "the document no longer holds it";
        }
        try {
            doc.SaveToFile(doc.FileName());
            ADD_FAILURE() << "a read-only document saved under its own name";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), std::string(kReadOnlySaveRefused) + "\n\"" + path + "\"");
        }
        const std::string elsewhere = dir.file(std::string("kept ") + c.name + ".kbf");
        doc.SaveAs(elsewhere, 1);
        EXPECT_FALSE(doc.ReadOnly());
        EXPECT_FALSE(doc.Modified);
        EXPECT_EQ(textOfFile(elsewhere), "mine");
    }
}

// Save As onto an existing file: only the file the user agreed to replace, as it was then.
TEST(TwoPrograms, SaveAsReplacesOnlyTheFileTheUserAgreedTo) {
    TempDir dir;
    struct Case {
        const char* name;
        bool agreed;
        std::function<void(const std::string&)> meanwhile;  // after the question
        std::string (*message)(const std::string&);         // nullptr: saved
        bool holdIt = false;                                // another window has it open
    };
    const auto nothing = [](const std::string&) {};
    const Case cases[] = {
        {"agreed, unchanged", true, nothing, nullptr},
        {"agreed, then removed: made anew", true, [](const std::string& p) { fs::remove(p); }, nullptr},
        {"not asked", false, nothing, NameTakenMessage},
        {"agreed, then replaced", true, [&](const std::string& p) { replaceBehindTheBack(dir, p); },
         ChangedSinceConfirmedMessage},
        {"agreed, then written", true, writeInPlace, ChangedSinceConfirmedMessage},
        {"agreed, open in another window", true, nothing, FileInUseMessage, true},
    };
    // In a folder whose name the program's messages must give in its own characters.
    fs::create_directories(dir.path / "Pr\u00fcfung");
    const std::string folderInMessages = "/Pr\xfc" "fung/";  // Windows-1252
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("Pr\u00fcfung/target.kbf");
        writeFresh(path, "old");
        TKorbDocument holder;
        if (c.holdIt) holder.LoadFromFile(path);
        const std::optional<FileIdentity> agreed = c.agreed ? FileIdentityOf(path) : std::nullopt;
        c.meanwhile(path);
        const bool existed = fs::exists(path);
        const std::vector<uint8_t> before = existed ? readFileBytes(path) : std::vector<uint8_t>{};
        TKorbDocument doc;
        fill(doc, "mine", 3);
        doc.Modified = true;
        try {
            doc.SaveAs(path, 1, agreed);
            EXPECT_EQ(c.message, nullptr) << "saved";
            EXPECT_FALSE(doc.Modified);
            EXPECT_EQ(doc.FileName(), path);
            EXPECT_EQ(textOfFile(path), "mine");
        } catch (const Exception& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(e.message(), c.message(path));
            EXPECT_NE(e.message().find(folderInMessages + "target.kbf\""), std::string::npos) << e.message();
            EXPECT_TRUE(doc.Modified);
            EXPECT_EQ(doc.FileName(), "");
            EXPECT_EQ(readFileBytes(path), before) << "nothing was replaced";
        }
    }
}
