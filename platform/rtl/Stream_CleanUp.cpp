// The clean-up of what killed saves left, and the kept copies of saves in place that did not
// finish. The rules are in Stream_CleanUp.h.
#include "platform/rtl/Stream_CleanUp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/rtl/Stream.h"
#include "platform/rtl/Stream_Internal.h"

namespace korb {

using namespace streamdetail;

namespace {

namespace fs = std::filesystem;

// Removes `candidate`, a temporary by its name, where it is stale (rules 1 and 2); `target` is
// the file it was a temporary of.
void removeIfStale(const fs::path& candidate, const fs::path& target) {
    // Opened for writing: NFS takes an exclusive lock only on a descriptor open for writing
    // (it refuses others with EBADF), and every file system that offers locks takes that
    // one. A temporary this user may not write (its mode taken from a read-only file) is
    // opened for reading, which local file systems lock.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(candidate.c_str(), O_RDWR | kFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(candidate.c_str(), O_RDONLY | kFlags);
    if (fd < 0) return;
    // A write going on holds its temporary locked until the temporary has its final name.
    // Once locked here, the name must still be that very file: a write that just ended
    // has renamed it into place. A temporary that is another name of the file itself (a
    // save linked it into place and could not take the temporary's name away) holds nothing
    // of its own: its name goes, though whoever holds the file has it locked. Both names
    // are looked at now, the file's first: a save exchanging its temporary with the file
    // swaps the two names' files in one step, so that no moment has both naming one file,
    // yet the temporary's name looked at first could see its file before the swap and the
    // file's name see the same one after it.
    struct ::stat held {}, named {}, file {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()) {
        const bool locked = !faultAt("flock stale temporary") && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || (::stat(target.c_str(), &file) == 0 && sameFile(file, held))) &&
            ::lstat(candidate.c_str(), &named) == 0 && sameFile(named, held))
            ::unlink(candidate.c_str());
    }
    ::close(fd);
}

// The temporaries of `target` in `folder`, by their names.
void removeStaleIn(const fs::path& folder, const fs::path& target, bool inStateFolder) {
    const std::string head = temporaryHead(target.filename().string(), inStateFolder);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isTemporaryOf(it->path().filename().string(), head)) removeIfStale(it->path(), target);
}

// What the name of a kept copy beside its file says: the name it was saved through, and the
// file's inode when it records one.
struct KeptCopyName {
    std::string_view target;
    std::optional<uint64_t> inode;
};
std::optional<KeptCopyName> parseKeptCopyName(std::string_view name) {
    if (name.size() < 1 + kKeptCopySuffix.size() || name[0] != '.' || !name.ends_with(kKeptCopySuffix))
        return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 1 - kKeptCopySuffix.size());
    KeptCopyName parsed;
    std::string_view before = rest;
    if (const std::optional<uint64_t> inode = splitLastNumber(before);
        inode && before.size() > kTemporaryRandom + 1 && isRandomPart(before.substr(before.size() - kTemporaryRandom))) {
        parsed.inode = inode;
        rest = before;
    }
    if (rest.size() < kTemporaryRandom + 2 || rest[rest.size() - kTemporaryRandom - 1] != '.' ||
        !isRandomPart(rest.substr(rest.size() - kTemporaryRandom)))
        return std::nullopt;
    parsed.target = rest.substr(0, rest.size() - kTemporaryRandom - 1);
    return parsed;
}

// The device and inode a kept copy in the state folder records: "NAME.XXXXXX.DEVICE.INODE.korbcopy".
std::optional<std::pair<uint64_t, uint64_t>> parseStateCopyName(std::string_view name) {
    if (!name.ends_with(kKeptCopySuffix)) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - kKeptCopySuffix.size());
    const std::optional<uint64_t> inode = splitLastNumber(rest);
    const std::optional<uint64_t> device = inode ? splitLastNumber(rest) : std::nullopt;
    if (!device || rest.size() < kTemporaryRandom + 2 || rest[rest.size() - kTemporaryRandom - 1] != '.' ||
        !isRandomPart(rest.substr(rest.size() - kTemporaryRandom)))
        return std::nullopt;
    return std::pair{*device, *inode};
}

}  // namespace

void removeStaleSaveTemporaries(const std::string& path) {
    fs::path target;
    try {
        target = saveTargetOf(path);
    } catch (const Exception&) {
        return;
    }
    removeStaleIn(folderOf(target), target, false);
    removeStaleIn(SaveStateFolder(), target, true);
}

std::vector<std::string> KeptSaveCopiesOf(const std::string& path) {
    std::vector<std::string> copies;
    fs::path target;
    try {
        target = saveTargetOf(path);
    } catch (const Exception&) {
        return copies;
    }
    const std::string name = target.filename().string();
    struct ::stat file {};
    const bool known = ::stat(target.c_str(), &file) == 0;
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const std::optional<KeptCopyName> kept = parseKeptCopyName(entry);
        struct ::stat st {};
        if (!kept || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A copy lives in the folder of a name of its file, so on the file's file system: its
        // own device is the file's (a device number recorded would not survive a remount).
        const bool ofThisFile = kept->inode ? known && *kept->inode == uint64_t(file.st_ino) && st.st_dev == file.st_dev
                                            : kept->target == name;
        if (ofThisFile) copies.push_back(it->path().string());
    }
    // A copy in the state folder may lie on another file system: it records the file's device.
    // A file system mounted again under another device number (NFS may be) no longer finds it.
    std::error_code stateEc;
    for (fs::directory_iterator it(SaveStateFolder(), stateEc), end; known && !stateEc && it != end; it.increment(stateEc)) {
        const auto recorded = parseStateCopyName(it->path().filename().string());
        struct ::stat st {};
        if (recorded && recorded->first == uint64_t(file.st_dev) && recorded->second == uint64_t(file.st_ino) &&
            ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            copies.push_back(it->path().string());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace korb
