// The memory check under a limit of the address space, and the heap's arenas under many threads:
// both run in a child process, whose limits and heap settings the other tests never see.
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/MemoryCheck.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace korb;

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

uint64_t addressSpaceBytes() {
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Runs `child` in a forked process and returns the text it wrote.
std::string inChild(const std::function<std::string()>& child) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string text = child();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// Limits the address space to what the process has now plus `headroom`.
void limitAddressSpace(uint64_t headroom) {
    const rlim_t bytes = rlim_t(addressSpaceBytes() + headroom);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

// What is free under the limit leaves room for the threads and libraries beside the data: a
// load that would only just fit in the address space is refused in words, before it starts.
TEST(MemoryCheck, AnAddressSpaceLimitLeavesRoomBesideTheData) {
    struct Case {
        const char* name;
        uint64_t headroom;
        uint64_t loMB, hiMB;  // FreeMemoryBytes in MB lies in [lo, hi]
    };
    const uint64_t reserveMB = kAddressSpaceReserveBytes / MB;
    const Case cases[] = {
        {"ample room", 400 * MB, 400 - reserveMB - 8, 400 - reserveMB},
        {"room just above the reserve", (reserveMB + 20) * MB, 12, 20},
        {"less room than the reserve", (reserveMB / 2) * MB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = inChild([&] {
            limitAddressSpace(c.headroom);
            return std::to_string(FreeMemoryBytes() / MB);
        });
        const uint64_t freeMB = std::strtoull(out.c_str(), nullptr, 10);
        EXPECT_GE(freeMB, c.loMB) << out;
        EXPECT_LE(freeMB, c.hiMB) << out;
    }
    // 300 MB of need with 320 MB of address space left: it would fit to the last page, and the
    // program could then not start a thread to show it.
    const std::string refusal = inChild([] {
        limitAddressSpace(320 * MB);
        try {
            CheckLoadFits("'big.kbf'", 200 * MB, 300 * MB);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("loaded");
    });
    EXPECT_EQ(refusal.rfind("'big.kbf' is too large to load: its 200 MB need about 300 MB of memory, and ", 0), 0u)
        << refusal;
}

// Many threads allocating at once share a few heap arenas: each arena of its own would reserve
// 64 MB of address space, taken from the data under a limit.
TEST(MemoryCheck, ManyThreadsShareTheHeapsFewArenas) {
    const std::string out = inChild([] {
        KeepFreedMemoryForReuse();
        constexpr int kThreads = 12;
        std::barrier allocated(kThreads + 1), done(kThreads + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                void* volatile p = std::malloc(1000);
                allocated.arrive_and_wait();
                done.arrive_and_wait();
                std::free(p);
            });
        allocated.arrive_and_wait();
        const uint64_t grown = addressSpaceBytes();
        done.arrive_and_wait();
        for (std::thread& t : threads) t.join();
        return std::to_string(grown / MB);
    });
    const uint64_t before = addressSpaceBytes() / MB;
    const uint64_t with = std::strtoull(out.c_str(), nullptr, 10);
    // The threads' stacks (8 MB each at most) and kHeapArenas arenas at most; an arena per
    // thread would add 12 x 64 MB.
    EXPECT_LE(with, before + 12 * 9 + uint64_t(kHeapArenas) * 64 + 16) << out;
}

namespace {

// A process's view of its cgroups, made up in a folder: its cgroup and mountinfo files, and the
// hierarchy mounted below it with the limits and use of each cgroup on the way.
struct FakeCgroups {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("korb_cgroup_" + std::to_string(::getpid()));
    FakeCgroups() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "self");
    }
    ~FakeCgroups() { std::filesystem::remove_all(root); }
    std::string self() const { return (root / "self").string(); }
    void write(const std::filesystem::path& file, const std::string& text) const {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

}  // namespace

// The limits of the process's cgroup and of those above it, as memory.max less memory.current;
// where none is set, or the process is in no unified hierarchy, no bound.
TEST(MemoryCheck, TheCgroupsMemoryLimitBoundsWhatIsFree) {
    struct Level {
        const char* dir;  // below the mount point
        const char* max;  // nullptr: no such file
        const char* current;
    };
    struct Case {
        const char* name;
        std::string cgroup;    // /proc/self/cgroup
        std::string mountRoot; // the mount's root within the hierarchy
        std::vector<Level> levels;
        std::optional<uint64_t> left;
    };
    const Case cases[] = {
        {"no limit anywhere", "0::/user.slice/app.scope\n", "/",
         {{"user.slice/app.scope", "max", "1000"}, {"user.slice", "max", "5000"}}, std::nullopt},
        {"the process's own cgroup", "0::/user.slice/app.scope\n", "/",
         {{"user.slice/app.scope", "1073741824", "314572800"}, {"user.slice", "max", "5000"}}, 1073741824 - 314572800},
        {"a slice above it, nearer its limit", "0::/user.slice/app.scope\n", "/",
         {{"user.slice/app.scope", "1073741824", "300"}, {"user.slice", "536870912", "524288000"}}, 536870912 - 524288000},
        {"use beyond the limit", "0::/a\n", "/", {{"a", "1000", "4000"}}, 0},
        {"a level without its figures", "0::/a/b\n", "/", {{"a/b", "2000", nullptr}, {"a", "9000", "1000"}}, 8000},
        {"a container's own part of the hierarchy", "0::/\n", "/", {{"", "max", "1"}}, std::nullopt},
        {"a mount of part of the hierarchy", "0::/kube/pod1/c\n", "/kube/pod1", {{"c", "4096", "96"}}, 4000},
        {"only the older hierarchies", "4:memory:/a\n1:cpu:/\n", "/", {{"a", "1000", "10"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeCgroups fake;
        const std::filesystem::path mount = fake.root / "mnt dir";  // a blank, escaped in mountinfo
        fake.write(fake.root / "self" / "cgroup", c.cgroup);
        fake.write(fake.root / "self" / "mountinfo",
                   "22 1 0:20 / /proc rw - proc proc rw\n"
                   "41 31 0:38 " + c.mountRoot + " " + (fake.root / "mnt\\040dir").string() +
                       " rw,relatime - cgroup2 cgroup2 rw\n");
        for (const Level& l : c.levels) {
            if (l.max) fake.write(mount / l.dir / "memory.max", std::string(l.max) + "\n");
            if (l.current) fake.write(mount / l.dir / "memory.current", std::string(l.current) + "\n");
        }
        EXPECT_EQ(CgroupMemoryLeft(fake.self()), c.left) << c.name;
        if (c.left) {
            EXPECT_LE(FreeMemoryBytes(fake.self()), *c.left) << c.name;
        }
    }
    // A program in a slice with 100 MB left refuses a load of 300 MB in words.
    FakeCgroups fake;
    fake.write(fake.root / "self" / "cgroup", "0::/app.slice\n");
    fake.write(fake.root / "self" / "mountinfo", "41 31 0:38 / " + (fake.root / "mnt").string() + " rw - cgroup2 cgroup2 rw\n");
    fake.write(fake.root / "mnt" / "app.slice" / "memory.max", "524288000\n");
    fake.write(fake.root / "mnt" / "app.slice" / "memory.current", "419430400\n");
    EXPECT_EQ(TooLargeToLoad("'big.kbf'", 200 * MB, 300 * MB, FreeMemoryBytes(fake.self())),
              "'big.kbf' is too large to load: its 200 MB need about 300 MB of memory, and 100 MB are free.");
}
