// The clean-up of a save's temporaries in a folder several users share, as a second user in a
// child process (setresuid): only root may become another user, so run as anyone else the
// program says so and ctest shows it skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SharedFolder.h"
#include "platform/rtl/Stream.h"

using namespace korb;
namespace fs = std::filesystem;

int main(int argc, char** argv) { return test::RunRootOnlyTests(argc, argv); }

// A temporary this user may not write (it took a read-only file's mode) is still locked and
// cleared; another user's is left alone.
TEST(AtomicFileStream, StaleTemporariesOfThisUserAloneAreCleared) {
    const fs::path dir = fs::temp_directory_path() / ("korb_atomic_shared_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    const std::string path = (dir / "a.bin").string(), stale = (dir / ".a.bin.Ab3xY9.korbsave").string();
    const std::vector<uint8_t> bytes{1, 2, 3};
    writeFileAtomically(path, bytes);
    writeFileAtomically(stale, bytes);
    ::chmod(stale.c_str(), 0400);
    const test::ChildOutcome child = test::AsUser(test::kOwnerUid, {test::kSharedGid}, [&] {
        const std::string own = (dir / ".a.bin.Cd4Ef5.korbsave").string();
        writeFileAtomically(own, bytes);
        ::chmod(own.c_str(), 0400);
        removeStaleSaveTemporaries(path);
        return std::string(fs::exists(own) ? "kept" : "cleared");
    });
    EXPECT_EQ(child.output, "cleared");
    EXPECT_TRUE(fs::exists(stale)) << "another user's temporary stays";
    fs::remove_all(dir);
}
