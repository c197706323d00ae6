// Files that several users share: what a file carries besides its content, read by the system's
// own tools (stat, getfacl, getfattr from the acl and attr packages), and work done as another
// user in a child process. The tests run as root, which may become any user.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace korb::test {

// Ids of the users and groups of a shared folder; no account needs to exist for them.
inline constexpr uid_t kOwnerUid = 4101, kColleagueUid = 4102;
inline constexpr gid_t kSharedGid = 4100, kOwnersOtherGid = 4103, kColleagueGid = 4104;

// A path as one word of a shell command.
inline std::string Quoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What `command` writes to standard output; `ok` says whether it ended well.
inline std::string CommandOutput(const std::string& command, bool* ok = nullptr) {
    std::string out;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        if (ok) *ok = false;
        return out;
    }
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = ::pclose(p);
    if (ok) *ok = status == 0;
    return out;
}

// Runs a shell command; false (with its output in `output`) when it fails.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
    bool ok = false;
    const std::string out = CommandOutput(command, &ok);
    if (output) *output = out;
    return ok;
}

// Owner, group and mode, the ACL as getfacl gives it and every extended attribute as getfattr
// dumps it: what a save must leave as it was.
inline std::string FileRights(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char head[96];
    std::snprintf(head, sizeof head, "owner %u group %u mode %o\n", unsigned(st.st_uid), unsigned(st.st_gid),
                  unsigned(st.st_mode & 07777));
    std::string attributes = CommandOutput("getfattr -d -m - -e hex --absolute-names " + Quoted(path));
    if (const size_t eol = attributes.find('\n'); attributes.starts_with("# file:") && eol != std::string::npos)
        attributes.erase(0, eol + 1);
    return head + CommandOutput("getfacl -npc --absolute-names " + Quoted(path)) + attributes;
}

// The user's state folder (XDG_STATE_HOME) pointed at `folder` while this lives, so that a save
// that keeps its copy there never reaches the real home; the previous setting comes back after,
// and the folder goes. A test program holds one for its whole run (TestStateHome()).
class ScopedStateHome {
public:
    explicit ScopedStateHome(const std::filesystem::path& folder) : folder_(folder) {
        if (const char* old = std::getenv("XDG_STATE_HOME")) saved_ = old, had_ = true;
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~ScopedStateHome() {
        if (had_) ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ScopedStateHome(const ScopedStateHome&) = delete;
    ScopedStateHome& operator=(const ScopedStateHome&) = delete;

private:
    std::filesystem::path folder_;
    std::string saved_;
    bool had_ = false;
};

// A state folder of this test process's own, in the temporary folder.
inline std::filesystem::path TestStateHome() {
    return std::filesystem::temp_directory_path() / ("korb_state_" + std::to_string(::getpid()));
}

// The files in a folder, sorted; none when it is not there.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> v;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        v.push_back(it->path().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Runs `body` in a child process as the user `uid` with the groups `groups` (the first its
// own), as a colleague's program would run; its text comes back as the outcome's output.
inline ChildOutcome AsUser(uid_t uid, const std::vector<gid_t>& groups, const std::function<std::string()>& body) {
    return runInChild([&]() -> std::string {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(groups[0], groups[0], groups[0]) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            return "cannot become user " + std::to_string(uid);
        return body();
    });
}

// The exit status by which a test program says its tests were skipped: ctest shows the test as
// skipped where its SKIP_RETURN_CODE is this.
inline constexpr int kSkippedExit = 77;

// The main of a test program whose tests become other users (setresuid), which only root may:
// run as anyone else it says so and exits with kSkippedExit, rather than pass with nothing run.
inline int RunRootOnlyTests(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::printf("Skipped: these tests become other users, which needs root.\n");
        return kSkippedExit;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace korb::test
