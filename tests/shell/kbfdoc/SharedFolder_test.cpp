// Saves of a data file in folders several users share, each save by a second user in a child
// process (setresuid): only root may become another user, so run as anyone else the program
// says so and ctest shows it skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ChildProcess.h"
#include "SaveFaults.h"
#include "SharedFolder.h"
#include "platform/rtl/Errors.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"
#include "tests/shell/kbfdoc/SmallDocument.h"

using namespace korb;
namespace fs = std::filesystem;

int main(int argc, char** argv) { return test::RunRootOnlyTests(argc, argv); }

namespace {

std::string g_sharedFile;
void touchSharedFile() { ::utimensat(AT_FDCWD, g_sharedFile.c_str(), nullptr, 0); }

// What stat, getfacl and getfattr show of a plain file of this owner, group and mode, with no
// ACL and no attribute: what a kept copy must show.
std::string PlainRights(const fs::path& scratch, uid_t owner, gid_t group, mode_t mode) {
    const std::string probe = (scratch / "probe").string();
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    std::fclose(f);
    if (::chown(probe.c_str(), owner, group) != 0 || ::chmod(probe.c_str(), mode) != 0) return "cannot make the probe";
    const std::string rights = test::FileRights(probe);
    fs::remove(probe);
    return rights;
}

}  // namespace

// Saves of a data file in shared folders by a second user (and by its owner, and root), each in
// a window of its own: the file keeps its owner, group, mode, ACL and extended attributes, and
// takes the new content; where a rename would change any of them, or the folder may not be
// written, it is written in place. A colleague's save that fails before it overwrites anything,
// having changed the file's time, leaves the file the window's own, and saving again works; a
// copy kept by a save that failed half way takes the file's group where the colleague is in it
// and the file's mode, so the owner reads it, and is named by the file's every name; where even
// the colleague's state folder cannot take the copy, the save is refused and the file unchanged.
TEST(DataFile, SavesInSharedFoldersKeepTheFilesOwnerAndRights) {
    using test::kColleagueGid, test::kColleagueUid, test::kOwnerUid, test::kOwnersOtherGid, test::kSharedGid;
    enum class Way { Rename, InPlace, ReadOnly, Refused };
    enum class Fault { None, BeforeOverwriting, HalfWay };
    struct Case {
        const char* name;
        mode_t folderMode;
        gid_t folderGroup;  // the folder is root's
        gid_t group;        // of the file, which kOwnerUid owns
        mode_t mode;
        bool acl;        // the colleague may read and write by the file's ACL
        bool attribute;  // a user extended attribute
        bool twoNames;
        uid_t saver;
        std::vector<gid_t> groups;  // the saver's, its own first
        Way way;
        Fault fault = Fault::None;
        gid_t copyGroup = 0;  // of the copy a save that failed half way keeps, and its mode
        mode_t copyMode = 0;
        bool stateWritable = true;  // the saver may make its state folder
    };
    const std::vector<gid_t> colleague{kColleagueGid, kSharedGid}, alone{kColleagueGid}, owner{kSharedGid};
    const Case cases[] = {
        {"a colleague in the group, group-writable folder", 02775, kSharedGid, kSharedGid, 0664, false, true, false, kColleagueUid, colleague, Way::InPlace},
        {"a colleague in a sticky folder", 01777, 0, kSharedGid, 0664, false, false, false, kColleagueUid, colleague, Way::InPlace},
        {"a colleague the file's ACL lets write", 0777, 0, kOwnersOtherGid, 0644, true, true, false, kColleagueUid, alone, Way::InPlace},
        {"the owner: ACL and attribute taken over by the rename", 02775, kSharedGid, kSharedGid, 0664, true, true, false, kOwnerUid, owner, Way::Rename},
        {"the owner of a file whose group is not theirs", 02775, kSharedGid, kOwnersOtherGid, 0664, false, false, false, kOwnerUid, owner, Way::InPlace},
        {"root: owner and group given back", 0755, 0, kSharedGid, 0666, true, true, false, 0, {0}, Way::Rename},
        {"a colleague the file does not let write", 02775, kSharedGid, kSharedGid, 0644, false, false, false, kColleagueUid, colleague, Way::ReadOnly},
        {"a colleague's save fails before overwriting", 02775, kSharedGid, kSharedGid, 0664, true, true, false, kColleagueUid, colleague, Way::InPlace, Fault::BeforeOverwriting},
        {"a colleague's save fails half way, two names: the copy is the group's", 02775, kSharedGid, kSharedGid, 0664, false, false, true, kColleagueUid, colleague, Way::InPlace, Fault::HalfWay, kSharedGid, 0664},
        {"a colleague the ACL lets write fails half way: the copy readable as the file", 0777, 0, kOwnersOtherGid, 0644, true, false, false, kColleagueUid, alone, Way::InPlace, Fault::HalfWay, kColleagueGid, 0604},
        {"a colleague who may write the file, not its folder", 0755, 0, kSharedGid, 0666, false, true, false, kColleagueUid, alone, Way::InPlace},
        {"a colleague who may write the file, not its folder, with an ACL", 0755, 0, kOwnersOtherGid, 0640, true, true, false, kColleagueUid, alone, Way::InPlace},
        {"not its folder, half way, two names: the copy in the state folder", 0755, 0, kSharedGid, 0666, false, false, true, kColleagueUid, colleague, Way::InPlace, Fault::HalfWay, kSharedGid, 0666},
        {"not its folder, nor a state folder", 0755, 0, kSharedGid, 0666, false, false, false, kColleagueUid, colleague, Way::Refused, Fault::None, 0, 0, false},
    };
    test::TempDir dir;
    const fs::path folder = dir.path / "shared";
    const std::string a = (folder / "a.kbf").string(), b = (folder / "b.kbf").string();
    for (const Case& c : cases) {
        const std::string what = c.name;
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_TRUE(::chown(folder.c_str(), 0, c.folderGroup) == 0 && ::chmod(folder.c_str(), c.folderMode) == 0);
        // The saver's own state home, or one it may not write.
        const fs::path stateHome = dir.path / ("state-" + std::to_string(c.saver));
        fs::remove_all(stateHome);
        fs::create_directory(stateHome);
        ASSERT_EQ(::chown(stateHome.c_str(), c.stateWritable ? c.saver : 0, c.groups[0]), 0);
        ASSERT_EQ(::chmod(stateHome.c_str(), 0755), 0);
        const fs::path stateFolder = stateHome / "korbinet" / "saves";
        const std::vector<uint8_t> old = test::saveSmall(a);
        // A year old, so that any touch of the file moves its time.
        const timespec aged[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 365 * 86400, 0}};
        ASSERT_TRUE(::chown(a.c_str(), kOwnerUid, c.group) == 0 && ::chmod(a.c_str(), c.mode) == 0 &&
                    ::utimensat(AT_FDCWD, a.c_str(), aged, 0) == 0);
        std::string out;
        if (c.acl) {
            ASSERT_TRUE(test::RunCommand("setfacl -m u:" + std::to_string(kColleagueUid) + ":rw " + test::Quoted(a), &out)) << out;
        }
        if (c.attribute) {
            ASSERT_TRUE(test::RunCommand("setfattr -n user.origin -v line3 " + test::Quoted(a), &out)) << out;
        }
        if (c.twoNames) fs::create_hard_link(a, b);
        const std::string rights = test::FileRights(a);
        const FileIdentity before = *FileIdentityOf(a);
        TKorbDocument expected;
        expected.LoadFromBytes(old);
        test::ChangeSmall(expected);
        const std::vector<uint8_t> fresh = test::KbfBytes(expected);
        g_sharedFile = a;

        const test::ChildOutcome child = test::AsUser(c.saver, c.groups, [&]() -> std::string {
            ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
            TKorbDocument doc;
            doc.LoadFromFile(a);
            if (doc.ReadOnly()) return "read-only";
            test::ChangeSmall(doc);
            std::string said;
            if (c.fault != Fault::None) {
                test::SaveFaults faults;
                if (c.fault == Fault::BeforeOverwriting) {
                    faults.before("fallocate", touchSharedFile);
                    faults.fail("rename to kept copy", EIO);
                } else {
                    faults.fail("half written in place", EIO);
                }
                try {
                    doc.SaveToFile(doc.FileName());
                    said = "saved with a fault | ";
                } catch (const ESaveLeftCopy& e) {
                    said = "left a copy | ";
                } catch (const Exception& e) {
                    said = std::string("failed: ") + e.what() + " | ";
                }
            }
            try {
                doc.SaveToFile(doc.FileName());
            } catch (const Exception& e) {
                return said + "failed: " + e.what();
            }
            return said + "saved";
        });
        const std::string saved = c.fault == Fault::HalfWay ? "left a copy | saved"
                                  : c.fault == Fault::BeforeOverwriting
                                      ? "failed: Cannot write file \"" + a +
                                            "\". Keeping a copy of the new content beside the file failed: " + std::strerror(EIO) +
                                            ". | saved"
                                      : "saved";
        const std::string refused = "failed: Cannot write file \"" + a + "\". Its folder cannot be written (" +
                                    std::strerror(EACCES) + "), and no copy of the new content could be kept in \"" +
                                    stateFolder.string() + "\" (" + std::strerror(EACCES) + "). The file is unchanged.";
        EXPECT_EQ(child.output, c.way == Way::ReadOnly ? "read-only" : c.way == Way::Refused ? refused : saved) << what;
        EXPECT_EQ(test::FileRights(a), rights) << what << ": the file keeps its owner and rights";
        const bool unchanged = c.way == Way::ReadOnly || c.way == Way::Refused;
        EXPECT_EQ(readFileBytes(a), unchanged ? old : fresh) << what;
        EXPECT_EQ(FileIdentityOf(a)->sameFile(before), c.way != Way::Rename) << what << ": the way it was saved";
        std::vector<std::string> left = test::FilesBesides(folder, a, b);
        for (const std::string& f : test::FilesIn(stateFolder)) left.push_back(f);
        if (c.fault != Fault::HalfWay) {
            EXPECT_EQ(left, std::vector<std::string>{}) << what;
            continue;
        }
        // The copy the failed save kept: readable by whoever could read the file, and named
        // whichever name opens the file. Beside the file the owner finds it; in the saver's
        // state folder, the saver.
        ASSERT_EQ(left.size(), 1u) << what;
        const bool away = c.saver != 0 && c.folderMode == 0755;  // a folder only root writes
        EXPECT_EQ(left[0].starts_with(stateFolder.string() + "/"), away) << what << ": " << left[0];
        EXPECT_EQ(readFileBytes(left[0]), fresh) << what;
        EXPECT_EQ(test::FileRights(left[0]), PlainRights(dir.path, c.saver, c.copyGroup, c.copyMode)) << what << ": the copy's rights";
        const uid_t finder = away ? c.saver : kOwnerUid;
        const std::vector<gid_t>& finderGroups = away ? c.groups : owner;
        if (!away) {
            const test::ChildOutcome read = test::AsUser(kOwnerUid, owner, [&] {
                return std::string(readFileBytes(left[0]) == fresh ? "read" : "different");
            });
            EXPECT_EQ(read.output, "read") << what << ": the owner reads the copy";
        }
        for (const std::string& name : c.twoNames ? std::vector<std::string>{a, b} : std::vector<std::string>{a}) {
            const test::ChildOutcome opened = test::AsUser(finder, finderGroups, [&] {
                ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
                TKorbDocument doc;
                doc.LoadFromFile(name);
                return doc.KeptCopyNotice().value_or("no notice");
            });
            EXPECT_EQ(opened.output, KeptCopyMessage(name, left)) << what << ", opened as " << name;
        }
    }
}
