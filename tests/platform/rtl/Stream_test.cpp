#include "platform/rtl/Stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ChildProcess.h"
#include "SaveFaults.h"
#include "SharedFolder.h"
#include "platform/rtl/Errors.h"

using namespace korb;

// Saves that keep their copy in the user's state folder keep it in this run's own.
const test::ScopedStateHome g_stateHome(test::TestStateHome());

TEST(Stream, LittleEndianRoundTrip) {
    MemoryStream m;
    m.writeI16(-2);
    m.writeI32(0x01020304);
    m.writeF64(-1.7e308);
    m.writeLenString("Temp\xB0");
    m.writeF80(1.0L / 3.0L);
    EXPECT_EQ(m.size(), 2 + 4 + 8 + 4 + 5 + 10);
    EXPECT_EQ(m.bytes()[2], 0x04);  // least significant byte first
    m.setPosition(0);
    EXPECT_EQ(m.readI16(), -2);
    EXPECT_EQ(m.readI32(), 0x01020304);
    EXPECT_EQ(m.readF64(), -1.7e308);
    EXPECT_EQ(m.readLenString(), "Temp\xB0");
    EXPECT_EQ(m.readF80(), 1.0L / 3.0L);
    EXPECT_EQ(m.remaining(), 0);
}

TEST(Stream, ReadsPastTheEndAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        void (*read)(Stream&);
    };
    const Case cases[] = {
        {"int32 from three bytes", {1, 2, 3}, [](Stream& s) { s.readI32(); }},
        {"negative string length", {0xFF, 0xFF, 0xFF, 0xFF}, [](Stream& s) { s.readLenString(); }},
        {"length beyond the bytes", {10, 0, 0, 0, 'a'}, [](Stream& s) { s.readLenString(); }},
        {"huge length allocates nothing", {0xFF, 0xFF, 0xFF, 0x7F}, [](Stream& s) { s.readLenString(); }},
        {"skip backwards", {1, 2}, [](Stream& s) { s.skip(-1); }},
        {"skip past the end", {1, 2}, [](Stream& s) { s.skip(3); }},
        {"seek before the start", {1, 2}, [](Stream& s) { s.seek(-1, SeekOrigin::Begin); }},
    };
    for (const Case& c : cases) {
        SpanStream s(c.bytes);
        EXPECT_THROW(c.read(s), EReadError) << c.name;
    }
}

TEST(Stream, AtomicWriteReplacesTheFileWhole) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "korb_stream_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "a.bin").string();
    const std::vector<uint8_t> first{1, 2, 3}, second{9, 8};
    writeFileAtomically(path, first);
    writeFileAtomically(path, second);
    EXPECT_EQ(readFileBytes(path), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    EXPECT_THROW(writeFileAtomically((dir / "missing" / "b.bin").string(), first), EFCreateError);
    // A file stream's size counts bytes still in its buffer, and reads stay bounded by it.
    {
        FileStream f((dir / "c.bin").string(), FileStream::Mode::Create);
        f.writeI32(7);
        EXPECT_EQ(f.size(), 4);
        f.writeF64(2.5);
        EXPECT_EQ(f.size(), 12);
        f.setPosition(0);
        EXPECT_EQ(f.readI32(), 7);
        EXPECT_EQ(f.readF64(), 2.5);
        EXPECT_EQ(f.remaining(), 0);
        EXPECT_THROW(f.readU8(), EReadError);
    }
    EXPECT_THROW(readFileBytes((dir / "none.bin").string()), EFOpenError);
    fs::remove_all(dir);
}

namespace {

namespace fs = std::filesystem;

struct ScratchDir {
    static fs::path at() { return fs::temp_directory_path() / ("korb_atomic_" + std::to_string(::getpid())); }
    fs::path path = at();
    ScratchDir() { fs::remove_all(path); fs::create_directories(path); }
    ~ScratchDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    ptrdiff_t entries() const { return std::distance(fs::directory_iterator(path), fs::directory_iterator()); }
};

// Writes of every size against the buffer, and a length placeholder patched after a seek back,
// as the data file's variable-information block does.
void produceSample(Stream& s) {
    std::vector<uint8_t> run(5000);
    for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i * 7 + 1);
    s.writeU16(30);
    const int64_t lengthAt = s.position();
    s.writeI32(0);
    for (size_t i = 0; i < 3; ++i) {
        s.writeLenString("abc");
        s.writeExact(run.data(), run.size() - i);
    }
    const int64_t end = s.position();
    s.setPosition(lengthAt);
    s.writeI32(int32_t(end - lengthAt - 4));
    s.setPosition(end);
    s.writeF64(2.5);
}

}  // namespace

TEST(AtomicFileStream, StreamsThroughItsBufferAndReplacesOnCommit) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    MemoryStream expected;
    produceSample(expected);
    for (size_t buffer : {size_t(1), size_t(7), size_t(4096), AtomicFileStream::kDefaultBuffer}) {
        const std::vector<uint8_t> previous{uint8_t(buffer), 2, 3};
        writeFileAtomically(path, previous);
        {
            AtomicFileStream out(path, buffer);
            produceSample(out);
            EXPECT_EQ(out.size(), expected.size()) << "buffer " << buffer;
            EXPECT_EQ(readFileBytes(path), previous) << "untouched before the commit, buffer " << buffer;
            EXPECT_EQ(dir.entries(), 2) << "the temporary file sits beside it";
            out.commit();
        }
        EXPECT_EQ(readFileBytes(path), expected.bytes()) << "buffer " << buffer;
        EXPECT_EQ(dir.entries(), 1) << "no temporary file is left behind, buffer " << buffer;
    }
}

TEST(AtomicFileStream, FailuresLeaveTheOldFileAsItWas) {
    ScratchDir dir;
    const std::string path = dir.file("old.bin");
    const std::vector<uint8_t> old{4, 5, 6};
    struct Case {
        const char* name;
        mode_t mode;  // of the old file
        void (*produce)(Stream&);
        std::string message;
    };
    const Case cases[] = {
        {"the producer raises half way", 0644,
         [](Stream& s) {
             s.writeU32(7);
             throw EReadError();
         },
         "Stream read error"},
        {"a file the user may not write", 0444, [](Stream& s) { s.writeU32(7); },
         "Cannot create file \"" + path + "\". Permission denied"},
    };
    for (const Case& c : cases) {
        if (fs::exists(path)) ::chmod(path.c_str(), 0644);
        writeFileAtomically(path, old);
        ::chmod(path.c_str(), c.mode);
        try {
            writeFileAtomically(path, std::function<void(Stream&)>(c.produce));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(readFileBytes(path), old) << c.name;
        EXPECT_EQ(dir.entries(), 1) << c.name << ": no temporary file is left behind";
    }
}

namespace {

size_t countEntries(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFileStream, WritesThroughALinkIntoTheFileItLeadsTo) {
    ScratchDir dir;
    const fs::path data = dir.path / "data";
    fs::create_directories(data);
    const std::vector<uint8_t> old{1, 2, 3}, fresh{7, 8, 9, 10};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
        std::string target;                                     // the file the save replaces
        bool targetExists;
    };
    const std::string abs = (data / "real.bin").string();
    const Case cases[] = {
        {"relative link into another folder", {{"link.bin", "data/real.bin"}}, abs, true},
        {"absolute link", {{"link.bin", abs}}, abs, true},
        {"chain of two links",
         {{"link.bin", "mid.bin"}, {"mid.bin", "data/real.bin"}},
         abs,
         true},
        {"dangling link: the named file is made", {{"link.bin", "data/new.bin"}},
         (data / "new.bin").string(), false},
    };
    for (const Case& c : cases) {
        fs::remove_all(data);
        fs::create_directories(data);
        for (const char* name : {"link.bin", "mid.bin"}) fs::remove(dir.path / name);
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir.path / link);
        if (c.targetExists) writeFileAtomically(c.target, old);
        const std::string link = dir.file("link.bin");
        {
            AtomicFileStream out(link);
            out.writeExact(fresh.data(), fresh.size());
            EXPECT_EQ(countEntries(data), c.targetExists ? 2u : 1u)
                << c.name << ": the temporary sits beside the target";
            out.commit();
        }
        EXPECT_EQ(readFileBytes(c.target), fresh) << c.name;
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path / name)) << c.name << ": " << name << " stays a link";
            EXPECT_EQ(fs::read_symlink(dir.path / name).string(), to) << c.name;
        }
        EXPECT_EQ(countEntries(data), 1u) << c.name << ": no temporary is left behind";
        EXPECT_EQ(countEntries(dir.path), 1 + c.links.size()) << c.name;
    }
    // A loop of links is refused, and nothing is made.
    fs::remove(dir.path / "link.bin");
    fs::remove(dir.path / "mid.bin");
    fs::create_symlink("mid.bin", dir.path / "link.bin");
    fs::create_symlink("link.bin", dir.path / "mid.bin");
    EXPECT_THROW(writeFileAtomically(dir.file("link.bin"), fresh), EFCreateError);
    EXPECT_EQ(countEntries(dir.path), 3u);
}

TEST(AtomicFileStream, ClearsOnlyTheTemporariesItsOwnKilledWritesLeft) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    const std::vector<uint8_t> old{4, 5, 6}, fresh{1};
    writeFileAtomically(path, old);
    const fs::path precious = dir.path / "precious.bin";
    writeFileAtomically(precious.string(), old);
    struct Entry {
        const char* name;
        bool stale;  // left by a killed write of a.bin: removed
    };
    const Entry entries[] = {
        {".a.bin.Ab3xY9.korbsave", true},
        {".a.bin.000000.korbsave", true},
        {".b.bin.Ab3xY9.korbsave", false},    // another file's
        {"a.bin.Ab3xY9.korbsave", false},     // not hidden
        {".a.bin.Ab3xY.korbsave", false},     // five random letters
        {".a.bin.Ab3x-9.korbsave", false},    // not a letter or digit
        {".a.bin.Ab3xY9.korbsave~", false},   // an editor's backup of one
        {".a.bin.Ab3xY9", false},             // no suffix
        {".xa.bin.Ab3xY9.korbsave", false},   // a longer name
    };
    const auto plant = [&] {
        for (const Entry& e : entries) writeFileAtomically(dir.file(e.name), old);
        fs::create_directory(dir.path / ".a.bin.Dir000.korbsave");
        fs::remove(dir.path / ".a.bin.Lnk000.korbsave");
        fs::create_symlink(precious, dir.path / ".a.bin.Lnk000.korbsave");
    };
    const auto check = [&](const char* when) {
        for (const Entry& e : entries)
            EXPECT_EQ(fs::exists(dir.path / e.name), !e.stale) << when << ": " << e.name;
        EXPECT_TRUE(fs::is_directory(dir.path / ".a.bin.Dir000.korbsave")) << when;
        EXPECT_TRUE(fs::is_symlink(dir.path / ".a.bin.Lnk000.korbsave")) << when;
        EXPECT_EQ(readFileBytes(precious.string()), old) << when;
    };
    plant();
    writeFileAtomically(path, fresh);
    EXPECT_EQ(readFileBytes(path), fresh);
    check("after a save");
    plant();
    removeStaleSaveTemporaries(path);
    check("after a clean-up");

    // A write still going on keeps its temporary, and a link to the file clears beside its target.
    {
        AtomicFileStream busy(path);
        busy.writeExact(old.data(), old.size());
        const size_t before = countEntries(dir.path);
        fs::create_symlink("a.bin", dir.path / "alias.bin");
        writeFileAtomically(dir.file(".a.bin.Zz9Zz9.korbsave"), old);
        removeStaleSaveTemporaries(dir.file("alias.bin"));
        EXPECT_EQ(countEntries(dir.path), before + 1) << "the busy write's temporary stays";
        busy.commit();
    }
    EXPECT_EQ(readFileBytes(path), old);
}

TEST(AtomicFileStream, WriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.file("big.bin");
    const std::vector<uint8_t> old{4, 5, 6};
    writeFileAtomically(path, old);
    const test::ChildOutcome child = test::runInChild([&] {
        IgnoreFileSizeSignal();
        test::lowerFileSizeLimit(64 << 10);
        try {
            writeFileAtomically(path, std::vector<uint8_t>(3 << 20, 0x5A));
        } catch (const EWriteError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    });
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
    EXPECT_EQ(child.output, "Cannot write file \"" + path + "\". " + std::strerror(EFBIG));
    EXPECT_EQ(readFileBytes(path), old);
    EXPECT_EQ(dir.entries(), 1) << "no temporary file is left behind";
}

namespace {

// The process's file-creation mask as the kernel holds it now, read without changing it.
int umaskNow() {
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return -1;
    char line[256];
    int mask = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
    return mask;
}

mode_t modeOf(const std::string& path) {
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct UmaskRestorer {
    mode_t saved = ::umask(022);
    ~UmaskRestorer() { ::umask(saved); }
};

}  // namespace

TEST(AtomicFileStream, NewFilesTakeTheUmaskWhichNoOtherThreadSeesChange) {
    ScratchDir dir;
    UmaskRestorer restore;
    const std::vector<uint8_t> bytes{1, 2, 3};
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002), mode_t(0), mode_t(0777)}) {
        ::umask(mask);
        const std::string path = dir.file(("new" + std::to_string(mask)).c_str());
        writeFileAtomically(path, bytes);
        EXPECT_EQ(modeOf(path), 0666 & ~mask) << "umask " << std::oct << mask;
        // A file that is there keeps its own mode, whatever the mask.
        ::chmod(path.c_str(), 0604);
        writeFileAtomically(path, bytes);
        EXPECT_EQ(modeOf(path), 0604u) << "umask " << std::oct << mask;
    }
    if (umaskNow() < 0) GTEST_SKIP() << "the kernel does not show the umask";
    // While new files are saved, another thread never sees the mask change.
    ::umask(027);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0}, wrong{-1};
    std::thread watcher([&] {
        while (!done) {
            const int m = umaskNow();
            ++seen;
            if (m != 027) wrong = m;
        }
    });
    for (int i = 0; i < 400; ++i) {
        const std::string path = dir.file("fresh");
        fs::remove(path);
        writeFileAtomically(path, bytes);
    }
    done = true;
    watcher.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(wrong.load(), -1) << "a thread saw the umask " << std::oct << wrong.load();
}

// Two names of one file: a save through either name is seen through both, the file keeps its
// inode and mode, and nothing is left beside it.
TEST(AtomicFileStream, FileWithTwoNamesIsWrittenInPlaceThroughEither) {
    ScratchDir dir;
    fs::create_directories(dir.path / "sub");
    const std::string a = dir.file("a.bin"), b = dir.file("sub/b.bin");
    enum class Way { Commit, ReplacingWithHolder, ReplacingReadOnlyHolder, ReplacingNoHolder };
    struct Case {
        const char* name;
        Way way;
        bool throughA;
        size_t size;  // shorter and longer than before: the file ends where the new content does
    };
    const Case cases[] = {
        {"commit through the first name", Way::Commit, true, 5000},
        {"commit through the second name, shorter", Way::Commit, false, 3},
        {"replacing with a writable holder", Way::ReplacingWithHolder, true, (3 << 20) + 17},
        {"replacing through the second name", Way::ReplacingWithHolder, false, 1},
        {"replacing with a read-only holder", Way::ReplacingReadOnlyHolder, true, 70000},
        {"replacing with no holder", Way::ReplacingNoHolder, false, 0},
    };
    writeFileAtomically(a, std::vector<uint8_t>(4000, 9));
    ::chmod(a.c_str(), 0640);
    fs::create_hard_link(a, b);
    const FileIdentity first = *FileIdentityOf(a);
    uint8_t seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> fresh(c.size);
        for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = uint8_t(i * 31 + seed);
        ++seed;
        const std::string& via = c.throughA ? a : b;
        {
            AtomicFileStream out(via, 4096);
            out.writeExact(fresh.data(), fresh.size());
            if (c.way == Way::Commit) {
                out.commit();
            } else {
                const int holder = c.way == Way::ReplacingWithHolder ? ::open(via.c_str(), O_RDWR)
                                   : c.way == Way::ReplacingReadOnlyHolder ? ::open(via.c_str(), O_RDONLY)
                                                                           : -1;
                const int fd = out.commitReplacing(FileIdentityOf(via), holder);
                EXPECT_GE(fd, 0) << c.name;
                EXPECT_TRUE(FileIdentityOfHandle(fd)->sameFile(first)) << c.name << ": the descriptor returned holds the file";
                ::close(fd);
                if (holder >= 0) ::close(holder);
            }
        }
        EXPECT_EQ(readFileBytes(a), fresh) << c.name;
        EXPECT_EQ(readFileBytes(b), fresh) << c.name;
        EXPECT_TRUE(FileIdentityOf(a)->sameFile(first)) << c.name;
        EXPECT_TRUE(FileIdentityOf(b)->sameFile(first)) << c.name;
        EXPECT_EQ(modeOf(a), 0640u) << c.name;
        EXPECT_EQ(countEntries(dir.path), 2u) << c.name << ": nothing left beside the first name";
        EXPECT_EQ(countEntries(dir.path / "sub"), 1u) << c.name << ": nor beside the second";
    }
    // A file changed since it was looked at is not written, in place or otherwise.
    const std::vector<uint8_t> before = readFileBytes(a);
    const FileIdentity stale = *FileIdentityOf(a);
    {
        std::FILE* f = std::fopen(b.c_str(), "ab");
        std::fputc('x', f);
        std::fclose(f);
    }
    const std::vector<uint8_t> changed = readFileBytes(a);
    ASSERT_NE(changed, before);
    AtomicFileStream out(a);
    out.writeU8(1);
    EXPECT_THROW(out.commitReplacing(stale), ESaveConflict);
    EXPECT_EQ(readFileBytes(a), changed);
    EXPECT_EQ(countEntries(dir.path), 2u);
}

namespace {

// One file under one name or two (hard links) with its old content, saved through the first
// name; what the folder holds besides the names. The file may carry an ACL and a user extended
// attribute, belong to another user, or lie in a folder whose default ACL new files inherit.
struct SaveScene {
    ScratchDir dir;
    bool linked;
    std::string a = dir.file("a.bin"), b = dir.file("b.bin");
    std::vector<uint8_t> old = pattern(200 << 10, 1), fresh = pattern(300 << 10, 2);

    static std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed + i / 4093);
        return v;
    }
    explicit SaveScene(bool twoNames) : linked(twoNames) {}
    enum Dress { Plain = 0, WithAttributes = 1, OfAnotherUser = 2, InDefaultAclFolder = 4 };
    void reset(int dress = Plain) {
        test::RunCommand("setfacl -k " + test::Quoted(dir.path.string()));
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        for (const std::string& f : test::FilesIn(SaveStateFolder())) fs::remove(f);
        writeFileAtomically(a, old);
        std::string out;
        if (dress & WithAttributes) {
            EXPECT_TRUE(test::RunCommand("setfacl -m u:" + std::to_string(test::kColleagueUid) + ":rw " + test::Quoted(a), &out) &&
                        test::RunCommand("setfattr -n user.origin -v line3 " + test::Quoted(a), &out))
                << out;
        }
        // Root is held to the mode bits: another user's file is one anyone may write.
        if (dress & OfAnotherUser) {
            EXPECT_TRUE(::chown(a.c_str(), test::kOwnerUid, test::kSharedGid) == 0 && ::chmod(a.c_str(), 0666) == 0);
        }
        if (dress & InDefaultAclFolder) {
            EXPECT_TRUE(test::RunCommand("setfacl -d -m u:" + std::to_string(test::kColleagueUid) + ":r " +
                                             test::Quoted(dir.path.string()), &out))
                << out;
        }
        if (linked) fs::create_hard_link(a, b);
    }
    // Besides the names, in the folder and in the user's state folder.
    std::vector<std::string> others() const {
        std::vector<std::string> v = test::FilesBesides(dir.path, a, b);
        for (const std::string& f : test::FilesIn(SaveStateFolder())) v.push_back(f);
        return v;
    }
    // The two names still lead to one file.
    void checkNames(const std::string& what) const {
        if (linked) {
            EXPECT_TRUE(FileIdentityOf(a)->sameFile(*FileIdentityOf(b))) << what;
        }
    }
};

// The calls of a save through commit(), in order, on each path.
const std::vector<std::string> kOneNameCalls = {
    "open temporary", "flock temporary", "write temporary", "listxattr", "fchmod", "fsync temporary",
    "rename into place", "open folder", "fsync folder"};
const std::vector<std::string> kInPlaceCalls = {
    "open temporary", "flock temporary", "write temporary", "listxattr", "fchmod", "fsync temporary",
    "open in place", "fallocate", "rename to kept copy", "open folder", "fsync folder", "read kept copy",
    "write in place", "half written in place", "truncate in place", "fsync in place", "unlink kept copy"};

enum class After {
    Refused,          // raises; the file holds its old bytes; nothing else is left
    RefusedTouched,   // the same, but ESaveWroteInPlace: the file's time could not be put back
    Saved,            // the file holds the new bytes; nothing else is left
    SavedUnconfirmed, // the same, but ESaveNotConfirmed once the file is in place
    SavedCopyLeft,    // the new bytes, and a kept copy of them beside the file
    LeftCopy,         // raises ESaveLeftCopy naming the kept copy, which holds the new bytes
};
enum class Way { Rename, InPlace };  // how a save that stands put the new bytes in place

// The file the scene saves, for the actions a fault runs before its call.
std::string g_sceneFile;

// Plants a kept copy of the name the save's own copy would take: a copy of an earlier save
// that did not finish.
const char* const kEarlierCopy = "an earlier save's copy";
void plantEarlierCopy() {
    const std::string inode = std::to_string(FileIdentityOf(g_sceneFile)->inode);
    for (const auto& e : fs::directory_iterator(fs::path(g_sceneFile).parent_path())) {
        std::string name = e.path().string();
        if (!name.ends_with(".korbsave")) continue;
        name.replace(name.size() - 9, 9, "." + inode + ".korbcopy");
        std::FILE* f = std::fopen(name.c_str(), "wb");
        std::fputs(kEarlierCopy, f);
        std::fclose(f);
    }
}

// A file system whose fallocate marks the file modified: the file's time moves on.
void touchSceneFile() { ::utimensat(AT_FDCWD, g_sceneFile.c_str(), nullptr, 0); }

// Puts the scene file's time a year back, so that any later touch changes it.
void ageSceneFile() {
    struct ::stat st {};
    ::stat(g_sceneFile.c_str(), &st);
    const timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 365 * 86400, 0}};
    ::utimensat(AT_FDCWD, g_sceneFile.c_str(), times, 0);
}

}  // namespace

// Each call a save makes fails in turn, on both paths: the file keeps its old bytes or takes the
// new ones, with what it carried besides them (owner, group, mode, ACL and attributes), or the
// new ones are kept whole in a copy the message names; nothing else stays. Every row's faults
// are at calls the save makes.
TEST(AtomicFileStream, EachCallOfASaveFailsInTurnAndLosesNothing) {
    struct Case {
        const char* name;
        bool twoNames;
        std::vector<std::pair<const char*, int>> faults;
        After after;
        std::string words;  // in the message
        Way way = Way::Rename;
        int dress = SaveScene::Plain;
        bool plantCopy = false;
        bool setsSize = false;                   // the producer cuts the file to its length
        std::pair<const char*, void (*)()> before{nullptr, nullptr};
        bool empty = false;                      // the new content is empty
    };
    const std::string in = "Cannot write file \"";
    const std::string scene0 = ScratchDir::at().append("a.bin").string();  // every scene's file
    const std::string unconfirmed = "is saved, but the system did not confirm that it reached the disk (syncing its folder failed: ";
    const std::vector<Case> cases = {
        {"one name: open", false, {{"open temporary", EIO}}, After::Refused, "Cannot create file \"" + scene0 + "\". " + std::strerror(EIO)},
        {"one name: the folder may not be written, the copy kept in the state folder", false, {{"open temporary", EACCES}}, After::Saved, "", Way::InPlace},
        {"one name: the folder may not be written, nor the state folder", false, {{"open temporary", EACCES}, {"open temporary in state folder", EACCES}}, After::Refused,
         "Cannot write file \"" + scene0 + "\". Its folder cannot be written (Permission denied), and no copy of the new content could be kept in \"" + SaveStateFolder() + "\" (Permission denied). The file is unchanged."},
        {"one name: the folder may not be written, the state folder copy not named", false, {{"open temporary", EPERM}, {"rename to kept copy", EIO}}, After::Refused, "Keeping a copy of the new content in your state folder failed: Input/output error.", Way::InPlace},
        {"one name: the folder may not be written, write half way", false, {{"open temporary", EACCES}, {"half written in place", EIO}}, After::LeftCopy, "Writing the file in place failed: Input/output error."},
        {"one name: the folder may not be written, the state folder cannot be synced", false, {{"open temporary", EACCES}, {"fsync folder", EINVAL}}, After::Saved, "", Way::InPlace},
        {"one name: lock", false, {{"flock temporary", ENOLCK}}, After::Refused, "Cannot create file \"" + scene0 + "\". No locks available"},
        {"one name: write", false, {{"write temporary", ENOSPC}}, After::Refused, std::strerror(ENOSPC)},
        {"one name: cut the temporary", false, {{"truncate temporary", EIO}}, After::Refused, std::strerror(EIO), Way::Rename, 0, false, true},
        {"one name: attributes not listed", false, {{"listxattr", EIO}}, After::Saved, "", Way::InPlace, SaveScene::WithAttributes},
        {"one name: an attribute not read", false, {{"getxattr", EACCES}}, After::Saved, "", Way::InPlace, SaveScene::WithAttributes},
        {"one name: an attribute not given", false, {{"fsetxattr", ENOTSUP}}, After::Saved, "", Way::InPlace, SaveScene::WithAttributes},
        {"one name: an inherited ACL not taken away", false, {{"fremovexattr", EPERM}}, After::Saved, "", Way::InPlace, SaveScene::InDefaultAclFolder},
        {"one name: the owner not given", false, {{"fchown", EPERM}}, After::Saved, "", Way::InPlace, SaveScene::OfAnotherUser},
        {"one name: the mode not given", false, {{"fchmod", EPERM}}, After::Saved, "", Way::InPlace},
        {"one name: fsync", false, {{"fsync temporary", EIO}}, After::Refused, "Flushing the new content to the disk failed: Input/output error."},
        {"one name: rename", false, {{"rename into place", EIO}}, After::Refused, "Putting the new file in place failed: Input/output error."},
        {"one name: open folder after the rename", false, {{"open folder", EIO}}, After::SavedUnconfirmed, unconfirmed + std::strerror(EIO)},
        {"one name: fsync folder after the rename", false, {{"fsync folder", EIO}}, After::SavedUnconfirmed, unconfirmed + std::strerror(EIO)},
        {"one name: a folder that cannot be synced", false, {{"fsync folder", EINVAL}}, After::SavedUnconfirmed, unconfirmed + std::strerror(EINVAL)},
        {"one name, attributes kept by the rename", false, {}, After::Saved, "", Way::Rename, SaveScene::WithAttributes | SaveScene::OfAnotherUser},
        {"one name, an inherited ACL taken away", false, {}, After::Saved, "", Way::Rename, SaveScene::InDefaultAclFolder},
        {"two names: open", true, {{"open temporary", EIO}}, After::Refused, "Cannot create file"},
        {"two names: lock", true, {{"flock temporary", ENOLCK}}, After::Refused, std::strerror(ENOLCK)},
        {"two names: write", true, {{"write temporary", ENOSPC}}, After::Refused, std::strerror(ENOSPC)},
        {"two names: fsync", true, {{"fsync temporary", EIO}}, After::Refused, "Flushing the new content to the disk failed"},
        {"two names: open in place", true, {{"open in place", EACCES}}, After::Refused, "Opening the file to write it in place failed: Permission denied."},
        {"two names: fallocate", true, {{"fallocate", ENOSPC}}, After::Refused, "Reserving room for the new content failed: No space left on device."},
        {"two names: rename to the copy", true, {{"rename to kept copy", EIO}}, After::Refused, "Keeping a copy of the new content beside the file failed: Input/output error."},
        {"two names: the time put back", true, {{"rename to kept copy", EIO}}, After::Refused, "Keeping a copy", Way::InPlace, 0, false, false, {"fallocate", touchSceneFile}},
        {"two names: the time not put back", true, {{"rename to kept copy", EIO}, {"futimens", EPERM}}, After::RefusedTouched, "Keeping a copy", Way::InPlace, 0, false, false, {"fallocate", touchSceneFile}},
        {"two names: no rename flag, link instead", true, {{"rename to kept copy", EINVAL}}, After::Saved, "", Way::InPlace},
        {"two names: no rename flag, link fails", true, {{"rename to kept copy", ENOSYS}, {"link kept copy", EIO}}, After::Refused, "Keeping a copy of the new content beside the file failed"},
        {"two names: no rename flag, unlink fails", true, {{"rename to kept copy", EINVAL}, {"unlink temporary", EIO}}, After::Refused, "Keeping a copy of the new content beside the file failed"},
        {"two names: a copy of the name is there", true, {}, After::Saved, "", Way::InPlace, 0, true},
        {"two names: no rename flag, a copy of the name is there", true, {{"rename to kept copy", EINVAL}}, After::Saved, "", Way::InPlace, 0, true},
        {"two names: open folder", true, {{"open folder", EIO}}, After::Refused, "Syncing the folder failed: Input/output error."},
        {"two names: fsync folder", true, {{"fsync folder", EIO}}, After::Refused, "Syncing the folder failed: Input/output error."},
        {"two names: a folder that cannot be synced, the file system synced", true, {{"fsync folder", EINVAL}}, After::Saved, "", Way::InPlace},
        {"two names: a folder that cannot be synced, nor its file system", true, {{"fsync folder", EINVAL}, {"syncfs", EIO}}, After::Refused, "Syncing the file system of the kept copy failed: Input/output error."},
        {"two names: read the copy", true, {{"read kept copy", EIO}}, After::Refused, "Reading the kept copy failed"},
        {"two names: first write in place", true, {{"write in place", ENOSPC}}, After::Refused, "Writing the file in place failed: No space left on device."},
        {"two names: write half way", true, {{"half written in place", EIO}}, After::LeftCopy, "Writing the file in place failed: Input/output error."},
        {"two names: truncate", true, {{"truncate in place", EIO}}, After::LeftCopy, "Cutting the file to its new length failed"},
        {"two names: fsync in place", true, {{"fsync in place", EIO}}, After::LeftCopy, "Flushing the file to the disk failed"},
        {"two names, empty: the cut file not synced", true, {{"fsync in place", EIO}}, After::LeftCopy, "Flushing the file to the disk failed", Way::InPlace, 0, false, false, {}, true},
        {"two names, empty: the cut fails", true, {{"truncate in place", EIO}}, After::LeftCopy, "Cutting the file to its new length failed", Way::InPlace, 0, false, false, {}, true},
        {"two names, empty: saved", true, {}, After::Saved, "", Way::InPlace, 0, false, false, {}, true},
        {"two names: unlink the copy", true, {{"unlink kept copy", EIO}}, After::SavedCopyLeft, "", Way::InPlace},
        {"two names, attributes kept in place", true, {}, After::Saved, "", Way::InPlace, SaveScene::WithAttributes | SaveScene::OfAnotherUser},
    };
    // Unfaulted, each path makes the calls the table covers, in this order.
    for (bool twoNames : {false, true}) {
        SaveScene scene(twoNames);
        scene.reset();
        test::SaveFaults faults;
        writeFileAtomically(scene.a, scene.fresh);
        EXPECT_EQ(test::SaveFaults::seen(), twoNames ? kInPlaceCalls : kOneNameCalls);
    }
    // Another user's file is made by giving it away, which only root may do: run as anyone
    // else, those rows are left out and named.
    std::vector<std::string> leftOut;
    for (const Case& c : cases) {
        if ((c.dress & SaveScene::OfAnotherUser) && ::geteuid() != 0) {
            leftOut.push_back(c.name);
            continue;
        }
        SaveScene scene(c.twoNames);
        scene.reset(c.dress);
        g_sceneFile = scene.a;
        ageSceneFile();
        const std::string rights = test::FileRights(scene.a);
        const FileIdentity before = *FileIdentityOf(scene.a);
        test::SaveFaults faults;
        for (const auto& [point, error] : c.faults) faults.fail(point, error);
        if (c.plantCopy) faults.before("rename to kept copy", plantEarlierCopy);
        if (c.before.first) faults.before(c.before.first, c.before.second);
        std::string message, copy;
        bool leftCopy = false, touched = false, notConfirmed = false;
        const std::vector<uint8_t> fresh = c.empty ? std::vector<uint8_t>{} : scene.fresh;
        try {
            writeFileAtomically(scene.a, [&](Stream& out) {
                out.writeExact(fresh.data(), fresh.size());
                if (c.setsSize) out.setSize(int64_t(fresh.size()));
            });
        } catch (const ESaveLeftCopy& e) {
            message = e.what();
            copy = e.keptCopy();
            leftCopy = true;
        } catch (const ESaveWroteInPlace& e) {
            message = e.what();
            touched = true;
        } catch (const ESaveNotConfirmed& e) {
            message = e.what();
            notConfirmed = true;
        } catch (const Exception& e) {
            message = e.what();
        }
        SetSaveFaultHook(nullptr);
        const std::vector<std::string> seen = test::SaveFaults::seen();
        for (const auto& [point, error] : c.faults)
            EXPECT_NE(std::find(seen.begin(), seen.end(), point), seen.end()) << c.name << ": no call at " << point;
        if (c.before.first) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), c.before.first), seen.end()) << c.name << ": no call at " << c.before.first;
        }
        scene.checkNames(c.name);
        std::vector<std::string> others = scene.others();
        if (c.plantCopy) {
            ASSERT_EQ(others.size(), 1u) << c.name;
            EXPECT_EQ(readFileBytes(others[0]), std::vector<uint8_t>(kEarlierCopy, kEarlierCopy + std::strlen(kEarlierCopy)))
                << c.name << ": the earlier copy is never replaced";
            others.clear();
        }
        const std::vector<uint8_t> now = readFileBytes(scene.a);
        EXPECT_EQ(test::FileRights(scene.a), rights) << c.name << ": the file keeps what it carried";
        const bool sameInode = FileIdentityOf(scene.a)->sameFile(before);
        switch (c.after) {
            case After::Refused:
            case After::RefusedTouched:
                EXPECT_FALSE(leftCopy) << c.name;
                EXPECT_EQ(touched, c.after == After::RefusedTouched) << c.name << ": " << message;
                EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
                EXPECT_EQ(now, scene.old) << c.name;
                EXPECT_TRUE(sameInode) << c.name;
                // The time is the old one, but where it could not be put back.
                EXPECT_EQ(FileIdentityOf(scene.a) == before, c.after == After::Refused) << c.name;
                EXPECT_EQ(others, std::vector<std::string>{}) << c.name;
                break;
            case After::Saved:
            case After::SavedUnconfirmed:
                EXPECT_EQ(notConfirmed, c.after == After::SavedUnconfirmed) << c.name << ": " << message;
                if (notConfirmed) {
                    EXPECT_EQ(message.rfind("The file \"" + scene.a + "\" " + c.words, 0), 0u) << c.name << ": " << message;
                } else {
                    EXPECT_EQ(message, "") << c.name;
                }
                EXPECT_EQ(now, fresh) << c.name;
                EXPECT_EQ(sameInode, c.way == Way::InPlace) << c.name << ": the way it was saved";
                EXPECT_EQ(others, std::vector<std::string>{}) << c.name;
                break;
            case After::SavedCopyLeft:
                EXPECT_EQ(message, "") << c.name;
                EXPECT_EQ(now, fresh) << c.name;
                ASSERT_EQ(others.size(), 1u) << c.name;
                EXPECT_EQ(KeptSaveCopiesOf(scene.a), others) << c.name << ": found by the name saved through";
                break;
            case After::LeftCopy:
                EXPECT_TRUE(leftCopy) << c.name;
                EXPECT_EQ(message.rfind(in + scene.a + "\". " + c.words, 0), 0u) << c.name << ": " << message;
                EXPECT_NE(message.find("\"" + copy + "\""), std::string::npos) << c.name << ": " << message;
                EXPECT_EQ(others, std::vector<std::string>{copy}) << c.name;
                EXPECT_EQ(readFileBytes(copy), fresh) << c.name << ": the kept copy is whole";
                EXPECT_EQ(KeptSaveCopiesOf(scene.a), others) << c.name;
                break;
        }
        // A clean-up as at the next open takes nothing of this.
        removeStaleSaveTemporaries(scene.a);
        removeStaleSaveTemporaries(scene.b);
        EXPECT_EQ(scene.others().size(), c.plantCopy ? 1u : others.size()) << c.name;
    }
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& n : leftOut) names += "\n  " + n;
        GTEST_SKIP() << "not run as root: another user's file cannot be made for" << names;
    }
}

// A kept copy is found by the file it holds the content of, whichever of the file's names in the
// folder asks; a copy of another file, or one that records no inode, by its name alone.
TEST(AtomicFileStream, KeptCopiesAreFoundByEveryNameOfTheirFile) {
    SaveScene scene(true);
    scene.reset();
    g_sceneFile = scene.a;
    std::string copy;
    {
        test::SaveFaults faults;
        faults.fail("half written in place", EIO);
        try {
            writeFileAtomically(scene.a, scene.fresh);
        } catch (const ESaveLeftCopy& e) {
            copy = e.keptCopy();
        }
    }
    ASSERT_FALSE(copy.empty());
    const std::string inode = std::to_string(FileIdentityOf(scene.a)->inode);
    EXPECT_TRUE(copy.ends_with("." + inode + ".korbcopy")) << copy;
    // Beside it: a copy of another file, with a number that is not this file's inode; a copy
    // saved through the second name that records no inode; the same as a folder.
    const std::string otherFile = scene.dir.file(".a.bin.Zz9Zz9.1.korbcopy");
    const std::string unrecorded = scene.dir.file(".b.bin.Yy8Yy8.korbcopy");
    writeFileAtomically(otherFile, scene.old);
    writeFileAtomically(unrecorded, scene.old);
    fs::create_directory(scene.dir.path / (".a.bin.Xx7Xx7." + inode + ".korbcopy"));
    EXPECT_EQ(KeptSaveCopiesOf(scene.a), std::vector<std::string>{copy});
    EXPECT_EQ(KeptSaveCopiesOf(scene.b), (std::vector<std::string>{copy, unrecorded}));
    // And through a link to either name.
    fs::create_symlink("b.bin", scene.dir.path / "link.bin");
    EXPECT_EQ(KeptSaveCopiesOf(scene.dir.file("link.bin")), (std::vector<std::string>{copy, unrecorded}));
}

// The file another program put in place while a save was replacing the file, which the save then
// could not give back its name: kept beside the new one under a name no clean-up takes, which
// the message gives.
namespace {
const std::vector<uint8_t> kTheirs{'t', 'h', 'e', 'i', 'r', 's'};
void anotherProgramReplacesTheFile() {
    const std::string theirs = g_sceneFile + ".theirs";
    std::FILE* f = std::fopen(theirs.c_str(), "wb");
    std::fwrite(kTheirs.data(), 1, kTheirs.size(), f);
    std::fclose(f);
    ::rename(theirs.c_str(), g_sceneFile.c_str());
}
}  // namespace

TEST(AtomicFileStream, AnotherProgramsFileThatCannotBePutBackIsKept) {
    for (const bool keptNameFails : {false, true}) {
        SaveScene scene(false);
        scene.reset();
        g_sceneFile = scene.a;
        const FileIdentity expected = *FileIdentityOf(scene.a);
        std::string message;
        {
            test::SaveFaults faults;
            faults.before("rename into place", anotherProgramReplacesTheFile);
            faults.fail("exchange back", EIO);
            if (keptNameFails) faults.fail("rename to kept name", EIO);
            AtomicFileStream out(scene.a);
            out.writeExact(scene.fresh.data(), scene.fresh.size());
            try {
                ::close(out.commitReplacing(expected));
                ADD_FAILURE() << "no error";
            } catch (const EWriteError& e) {
                message = e.what();
            }
        }
        const std::vector<std::string> others = scene.others();
        ASSERT_EQ(others.size(), 1u) << message;
        EXPECT_EQ(readFileBytes(others[0]), kTheirs);
        EXPECT_EQ(readFileBytes(scene.a), scene.fresh);
        EXPECT_EQ(message, "Cannot write file \"" + scene.a +
                               "\". Another program replaced the file meanwhile, and putting its file back failed: " +
                               std::strerror(EIO) + ". The new content is in \"" + scene.a +
                               "\"; the other program's file is kept in \"" + others[0] + "\"" +
                               (keptNameFails ? ", which the next save of this file may remove: give it another name to keep it."
                                              : "."));
        if (keptNameFails) continue;
        EXPECT_TRUE(others[0].ends_with(".korbkept")) << others[0];
        removeStaleSaveTemporaries(scene.a);
        EXPECT_EQ(scene.others(), others) << "no clean-up takes it";
        EXPECT_EQ(KeptSaveCopiesOf(scene.a), std::vector<std::string>{}) << "nor is it a copy of a save";
    }
}

namespace {

// As NFS, which emulates flock() with POSIX locks: an exclusive lock on a descriptor that is not
// open for writing is refused with EBADF. Asked before the clean-up locks a stale temporary, it
// looks at how the process holds every temporary open.
int lockLikeNfs(const char* point) {
    if (std::string_view(point) != "flock stale temporary") return 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec || !target.string().ends_with(".korbsave")) continue;
        std::FILE* info = std::fopen(("/proc/self/fdinfo/" + e.path().filename().string()).c_str(), "re");
        if (!info) continue;
        char line[128];
        unsigned flags = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "flags: %o", &flags) == 1) break;
        std::fclose(info);
        if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
    }
    return 0;
}
int refuseEveryLock(const char* point) { return std::string_view(point) == "flock stale temporary" ? ENOLCK : 0; }

}  // namespace

// A stale temporary on a network folder is cleared: the clean-up locks it through a descriptor
// that NFS's locks accept. One that cannot be locked at all is never removed. (Another user's
// temporaries: StreamShared_test.cpp.)
TEST(AtomicFileStream, StaleTemporariesClearOnAFileSystemWithNfsLocks) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin"), stale = dir.file(".a.bin.Ab3xY9.korbsave");
    const std::vector<uint8_t> bytes{1, 2, 3};
    writeFileAtomically(path, bytes);
    for (const auto& [hook, cleared] : {std::pair{&lockLikeNfs, true}, std::pair{&refuseEveryLock, false}}) {
        writeFileAtomically(stale, bytes);
        SetSaveFaultHook(hook);
        removeStaleSaveTemporaries(path);
        SetSaveFaultHook(nullptr);
        EXPECT_EQ(fs::exists(stale), !cleared) << (cleared ? "NFS locks" : "no locks");
    }
}

// A save killed at each of its calls, on each path: every point has its one outcome. Before the
// file is renamed over or its first byte overwritten, the old bytes and nothing else once the
// next open has cleaned up; after the rename, the new bytes; in place, from the moment the copy
// has its name, a kept copy holding the new bytes whole (no clean-up takes it) beside the old
// bytes, the first half of the new ones, or the new ones whole.
namespace {
enum class Killed { Old, OldAndCopy, HalfAndCopy, NewAndCopy, New };
struct KillPoint {
    const char* point;
    Killed outcome;
};
const std::vector<KillPoint> kKilledByRename = {
    {"open temporary", Killed::Old}, {"flock temporary", Killed::Old}, {"write temporary", Killed::Old},
    {"listxattr", Killed::Old}, {"fchmod", Killed::Old}, {"fsync temporary", Killed::Old},
    {"rename into place", Killed::Old}, {"open folder", Killed::New}, {"fsync folder", Killed::New}};
// In place; behind a copy in the state folder the same from "open temporary in state folder" on.
const std::vector<KillPoint> kKilledInPlace = {
    {"open temporary", Killed::Old}, {"open temporary in state folder", Killed::Old}, {"flock temporary", Killed::Old},
    {"write temporary", Killed::Old}, {"listxattr", Killed::Old}, {"fchmod", Killed::Old},
    {"fsync temporary", Killed::Old}, {"open in place", Killed::Old}, {"fallocate", Killed::Old},
    {"rename to kept copy", Killed::Old}, {"open folder", Killed::OldAndCopy}, {"fsync folder", Killed::OldAndCopy},
    {"read kept copy", Killed::OldAndCopy}, {"write in place", Killed::OldAndCopy},
    {"half written in place", Killed::HalfAndCopy}, {"truncate in place", Killed::NewAndCopy},
    {"fsync in place", Killed::NewAndCopy}, {"unlink kept copy", Killed::NewAndCopy}};
}  // namespace

TEST(AtomicFileStream, SaveKilledAtEachCallHasOneOutcomeAtEachPoint) {
    enum class Path { OneName, TwoNames, FolderNotWritable };
    for (Path path : {Path::OneName, Path::TwoNames, Path::FolderNotWritable}) {
        SaveScene scene(path == Path::TwoNames);
        const char* const pathName = path == Path::OneName ? "one name" : path == Path::TwoNames ? "two names" : "folder not writable";
        size_t reached = 0;
        for (const KillPoint& k : path == Path::OneName ? kKilledByRename : kKilledInPlace) {
            const std::string what = std::string(pathName) + ", killed at " + k.point;
            const bool away = path == Path::FolderNotWritable;
            // Beside the file there is no temporary in the state folder; the refused folder is
            // the first call there, and no kill point.
            if ((!away && k.point == std::string("open temporary in state folder")) ||
                (away && k.point == std::string("open temporary")))
                continue;
            scene.reset();
            const test::ChildOutcome child = test::runInChild([&] {
                test::SaveFaults faults;
                if (away) faults.fail("open temporary", EACCES);
                faults.killAt(k.point);
                writeFileAtomically(scene.a, scene.fresh);
                return std::string("saved");
            });
            EXPECT_EQ(child.signal, SIGKILL) << what << ": " << child.output;
            scene.checkNames(what);
            removeStaleSaveTemporaries(scene.a);
            removeStaleSaveTemporaries(scene.b);
            const std::vector<uint8_t> now = readFileBytes(scene.a);
            const std::vector<std::string> copies = KeptSaveCopiesOf(scene.a);
            EXPECT_EQ(scene.others(), copies) << what << ": only a kept copy stays";
            const bool copy = k.outcome == Killed::OldAndCopy || k.outcome == Killed::HalfAndCopy || k.outcome == Killed::NewAndCopy;
            ASSERT_EQ(copies.size(), copy ? 1u : 0u) << what;
            if (copy) {
                EXPECT_EQ(readFileBytes(copies[0]), scene.fresh) << what << ": the kept copy is whole";
                EXPECT_EQ(copies[0].starts_with(SaveStateFolder() + "/"), away) << what << ": " << copies[0];
            }
            switch (k.outcome) {
                case Killed::Old:
                case Killed::OldAndCopy: EXPECT_EQ(now, scene.old) << what; break;
                case Killed::New:
                case Killed::NewAndCopy: EXPECT_EQ(now, scene.fresh) << what; break;
                case Killed::HalfAndCopy: {
                    // The new bytes up to where the second half starts, the old ones after.
                    ASSERT_EQ(now.size(), scene.old.size()) << what;
                    const size_t half = scene.fresh.size() / 2 + 1;
                    EXPECT_TRUE(std::equal(now.begin(), now.begin() + half, scene.fresh.begin())) << what;
                    EXPECT_TRUE(std::equal(now.begin() + half, now.end(), scene.old.begin() + half)) << what;
                    break;
                }
            }
            ++reached;
        }
        EXPECT_EQ(reached, path == Path::OneName ? kKilledByRename.size() : kKilledInPlace.size() - 1) << pathName;
    }
}

// Another program's clean-up running over and over while the held file is saved again and again:
// the old file, for an instant under the temporary's name after the exchange, is no stale
// temporary, and no save is taken for another program's doing.
TEST(AtomicFileStream, CleanUpsDuringSavesNeverTakeTheDisplacedFile) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    const std::vector<uint8_t> bytes{1, 2, 3};
    writeFileAtomically(path, bytes);
    int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::atomic<bool> saving{true};
    std::thread other([&] {
        while (saving) removeStaleSaveTemporaries(path);
    });
    std::string failure;
    for (int i = 0; i < 3000 && failure.empty(); ++i) {
        try {
            AtomicFileStream out(path);
            out.writeExact(bytes.data(), bytes.size());
            const int next = out.commitReplacing(FileIdentityOfHandle(holder), holder);
            ::close(holder);
            holder = next;
        } catch (const std::exception& e) {
            failure = "save " + std::to_string(i) + ": " + e.what();
        }
    }
    saving = false;
    other.join();
    ::close(holder);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readFileBytes(path), bytes);
    EXPECT_EQ(countEntries(dir.path), 1u) << "no temporary is left behind";
}
