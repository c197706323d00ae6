// The atomic writer and its kept copies. The rules are in Stream_Atomic.h; the clean-up of what
// a killed save leaves is in Stream_CleanUp.cpp.
#include "platform/rtl/Stream_Atomic.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/Stream_Internal.h"

namespace korb {

using namespace streamdetail;

// Whether the file's mode lets root write it. Root passes every access test of the system, and a
// save would replace a file whose mode says no one may write it, so for root the mode bits
// decide: the owner's, the group's or the others' write bit, by who it is (at most 256 groups,
// no ACL: root's own files need no more).
static bool modeAllowsWriting(const struct ::stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    bool member = st.st_gid == ::getegid();
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n && !member; ++i) member = groups[i] == st.st_gid;
    if (member) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Why this process may not write the file at `path` (0: it may). Asked of the system with the
// effective ids, which knows every group and the file's ACL; root is held to the mode bits.
static int writingRefused(const std::string& path, const struct ::stat& st) {
    if (::geteuid() == 0) return modeAllowsWriting(st) ? 0 : EACCES;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    return errno == ENOENT ? 0 : errno;  // gone meanwhile: made anew
}

// ---- AtomicFileStream -------------------------------------------------------------------------

namespace {

// Puts kTemporaryRandom letters and digits at `at` in `name`.
void fillRandomName(std::string& name, size_t at) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[kTemporaryRandom];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static std::atomic<uint64_t> counter{0};
        uint64_t x = (uint64_t(::getpid()) << 32) ^ uint64_t(counter++) ^
                     uint64_t(std::random_device{}());
        for (uint8_t& b : bytes) {
            b = uint8_t(x);
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b ^= uint8_t(x >> 33);
        }
    }
    for (size_t i = 0; i < kTemporaryRandom; ++i) name[at + i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

SaveFaultHook g_saveFaultHook = nullptr;

// Makes the folder's names durable (a rename or a new name in it). Returns 0 or the error; a
// file system that cannot sync a folder answers EINVAL, which the callers weigh.
int syncFolderOf(const std::string& file) {
    const int dfd = faultAt("open folder") ? -1 : ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    int error = 0;
    if (faultAt("fsync folder") || ::fsync(dfd) != 0) error = errno;
    ::close(dfd);
    return error;
}

// The names of a file's extended attributes through `list` (listxattr or flistxattr); false
// when they cannot be read. A file system without extended attributes gives none.
template <class List>
bool readAttributeNames(List list, const char* point, std::vector<std::string>& names) {
    names.clear();
    for (int attempt = 0; attempt < 8; ++attempt) {  // the list may grow between the two calls
        if (point && faultAt(point)) return false;
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        if (size == 0) return true;
        std::string buffer(size_t(size), '\0');
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        for (size_t at = 0; at < size_t(got);) {
            const size_t end = buffer.find('\0', at);
            if (end == std::string::npos || end == at) break;
            names.push_back(buffer.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    return false;
}

// An extended attribute's value through `get` (getxattr or fgetxattr); nothing when it cannot
// be read.
template <class Get>
std::optional<std::string> readAttribute(Get get, const char* point) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (point && faultAt(point)) return std::nullopt;
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(size_t(size), '\0');
        const ssize_t got = size == 0 ? 0 : get(value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.resize(size_t(got));
        return value;
    }
    return std::nullopt;
}

// A file system that cannot do what was asked of a rename, rather than a failure of it.
bool renameFlagUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Gives the file `from` the name `to`, by a rename that never replaces a file (where the file
// system cannot refuse in a rename, by a second name made with link(), which is just as
// exclusive, and the first name taken away); a name that is taken has its random part, at
// `randomAt`, drawn again. Returns 0 or the error; `from` keeps its name on a failure.
struct FreshNamePoints {
    const char* rename;
    const char* link;
    const char* unlink;
};
int moveToFreshName(const std::string& from, std::string& to, size_t randomAt, const FreshNamePoints& points) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (attempt > 0) fillRandomName(to, randomAt);
        if (!faultAt(points.rename) && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        int error = errno;
        if (renameFlagUnsupported(error)) {
            if (!faultAt(points.link) && ::link(from.c_str(), to.c_str()) == 0) {
                if (!faultAt(points.unlink) && ::unlink(from.c_str()) == 0) return 0;
                error = errno;
                ::unlink(to.c_str());
                return error;
            }
            error = errno;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// A temporary's name without its suffix, ".NAME.XXXXXX": the start of every name made from it.
std::string stemOf(const std::string& temporary) {
    return temporary.substr(0, temporary.size() - kTemporarySuffix.size());
}

// Where the random part of a temporary's name, and of every name made from it, starts.
size_t randomPartOf(const std::string& temporary) {
    return temporary.size() - kTemporarySuffix.size() - kTemporaryRandom;
}

// "What failed: reason.", for the message of a failed save.
std::string failedAt(const char* what, int error) {
    return std::string(what) + " failed: " + std::strerror(error) + ".";
}

}  // namespace

std::string saveTargetOf(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p(path);
    for (int links = 0; links < 40; ++links) {  // the system's own bound on a chain of links
        struct ::stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
        std::error_code ec;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p.string();
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    throw streamdetail::cannotCreate(path, ELOOP);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void SetSaveFaultHook(SaveFaultHook hook) { g_saveFaultHook = hook; }

bool streamdetail::faultAt(const char* point) {
    if (!g_saveFaultHook) return false;
    const int error = g_saveFaultHook(point);
    if (error == 0) return false;
    errno = error;
    return true;
}

std::string SaveStateFolder() {
    namespace fs = std::filesystem;
    // XDG: a relative path in the variable is to be ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return (fs::path(state) / "korbinet" / "saves").string();
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') home = h;
    else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return (fs::path(home.empty() ? "/" : home) / ".local" / "state" / "korbinet" / "saves").string();
}

namespace {

// Makes the state folder where it is missing, private to the user (0700), as its parents that
// are missing. Returns 0, or why it cannot be had: it must be a folder of this user's.
int makeStateFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct ::stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return st.st_uid == ::geteuid() ? 0 : EPERM;
}

// The words of a save refused because neither the file's folder nor the state folder could take
// its temporary.
std::string folderRefusedMessage(const std::string& path, int folderError, const std::string& state, int stateError) {
    return "Cannot write file \"" + PathInMessage(path) + "\". Its folder cannot be written (" +
           std::strerror(folderError) + "), and no copy of the new content could be kept in \"" +
           PathInMessage(state) + "\" (" + std::strerror(stateError) + "). The file is unchanged.";
}

}  // namespace

AtomicFileStream::AtomicFileStream(const std::string& path, size_t bufferBytes)
    : path_(path), target_(saveTargetOf(path)) {
    namespace fs = std::filesystem;
    // Replacing is writing: refused, as creating the file would be, when it may not be written.
    struct ::stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists)
        if (const int refused = writingRefused(path, old)) throw streamdetail::cannotCreate(path, refused);
    removeStaleSaveTemporaries(target_);
    const fs::path target(target_);
    capacity_ = std::max<size_t>(bufferBytes, 1);
    buffer_.reset(new uint8_t[capacity_]);  // before the temporary, which the destructor removes
    // A new file is made with mode 0666 for the kernel to take the umask off, as for any new
    // file: the mask is never read, which would mean changing it for every thread of the process
    // for an instant. A replacement is private until it takes the old file's mode at commit.
    const mode_t mode = ::access(target_.c_str(), F_OK) == 0 ? 0600 : 0666;
    const std::string name = target.filename().string();
    const int error = makeTemporary(folderOf(target).string(), temporaryHead(name, false), mode, "open temporary");
    if (error == 0) return;
    // A file this user may write in a folder it may not: written in place, behind a copy kept in
    // the user's own state folder. A new file needs the folder.
    if ((error != EACCES && error != EPERM) || !exists || !S_ISREG(old.st_mode))
        throw streamdetail::cannotCreate(path, error);
    const std::string state = SaveStateFolder();
    int stateError = makeStateFolder(state);
    if (stateError == 0)
        stateError = makeTemporary(state, temporaryHead(name, true), 0600, "open temporary in state folder");
    if (stateError != 0) throw EFCreateError(folderRefusedMessage(path, error, state, stateError));
    away_ = true;
}

// Makes the temporary in `folder` as HEAD + "XXXXXX.korbsave", locked from the start, so that a
// clean-up by another program leaves it alone; should a clean-up have taken it in the instant
// before the lock, it is gone: another is made. Returns 0 or the error.
int AtomicFileStream::makeTemporary(const std::string& folder, const std::string& head, mode_t mode, const char* point) {
    namespace fs = std::filesystem;
    const std::string pattern =
        (fs::path(folder) / (head + std::string(kTemporaryRandom, 'X') + std::string(kTemporarySuffix))).string();
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = pattern;
        fillRandomName(name, randomPartOf(name));
        const int fd = faultAt(point) ? -1 : ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        if (faultAt("flock temporary") || ::flock(fd, LOCK_EX) != 0) {
            // Unlocked, a clean-up could take it: the save is refused, and the temporary goes.
            const int error = errno;
            struct ::stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(named, held))
                ::unlink(name.c_str());
            ::close(fd);
            return error;
        }
        struct ::stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            fd_ = fd;
            tmp_ = name;
            return 0;
        }
        ::close(fd);
    }
    return EEXIST;
}

AtomicFileStream::~AtomicFileStream() { discard(); }

void AtomicFileStream::discard() noexcept {
    if (!tmp_.empty()) ::unlink(tmp_.c_str());  // while still locked
    tmp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AtomicFileStream::fail(const std::string& reason) {
    discard();
    throw EWriteError("Cannot write file \"" + PathInMessage(path_) + "\". " + reason);
}

size_t AtomicFileStream::read(void*, size_t) { return 0; }

void AtomicFileStream::writeAt(const uint8_t* bytes, size_t count, int64_t offset) {
    if (fd_ < 0) fail("The file was already closed.");
    while (count > 0) {
        const ssize_t n = faultAt("write temporary") ? -1 : ::pwrite(fd_, bytes, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(std::strerror(n < 0 ? errno : ENOSPC));
        bytes += n;
        count -= size_t(n);
        offset += n;
    }
}

void AtomicFileStream::flush() {
    writeAt(buffer_.get(), used_, bufferAt_);
    bufferAt_ += int64_t(used_);
    used_ = 0;
    startWriteBack();
}

// The disk starts on what is written while the rest is still being produced, so that commit's
// fsync has little left to wait for. Only a hint to the system: its failure changes nothing.
void AtomicFileStream::startWriteBack() {
    constexpr int64_t kStep = 8 << 20;
    if (bufferAt_ - writeBackFrom_ < kStep) return;
    ::sync_file_range(fd_, writeBackFrom_, bufferAt_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = bufferAt_;
}

size_t AtomicFileStream::write(const void* data, size_t count) {
    if (count == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The buffer holds one run of bytes; a write elsewhere (after a seek) starts a new run.
    if (pos != bufferAt_ + int64_t(used_)) {
        flush();
        bufferAt_ = pos;
    }
    if (used_ + count > capacity_) {
        flush();
        if (count >= capacity_) {  // more than a buffer: straight to the file
            writeAt(bytes, count, pos);
            bufferAt_ = pos + int64_t(count);
            startWriteBack();
            pos = bufferAt_;
            end_ = std::max(end_, pos);
            return count;
        }
    }
    std::memcpy(buffer_.get() + used_, bytes, count);
    used_ += count;
    pos += int64_t(count);
    end_ = std::max(end_, pos);
    return count;
}

int64_t AtomicFileStream::seek(int64_t offset, SeekOrigin origin) {
    pos = streamdetail::newPosition(pos, end_, offset, origin);
    return pos;
}

void AtomicFileStream::setSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError();
    flush();
    if (fd_ < 0 || faultAt("truncate temporary") || ::ftruncate(fd_, off_t(newSize)) != 0)
        fail(std::strerror(errno));
    end_ = newSize;
    pos = std::min(pos, newSize);
    bufferAt_ = pos;
}

// Flushes the new content to the disk, having given the temporary what the old file carries.
// Returns whether a rename would keep all of that and can be made (the temporary lies beside the
// file); a new file has the 0666 less umask it was made with, and a rename keeps it. Where it
// would not, the temporary is to be the file's kept copy, readable by whoever reads the file.
bool AtomicFileStream::prepareCommit() {
    flush();
    bool renameKeepsFile = true;
    if (struct ::stat old {}; ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        renameKeepsFile = takeOverAttributes(old);
        if (!renameKeepsFile) shareCopyWithReaders(old);
    }
    if (faultAt("fsync temporary") || ::fsync(fd_) != 0)
        fail(failedAt("Flushing the new content to the disk", errno));
    return renameKeepsFile && !away_;
}

// Gives the temporary the old file's owner and group, extended attributes (its POSIX ACL among
// them) and mode, so that a rename changes nothing but the content. False when any of it cannot
// be given: this user may not give the owner or the group (only root gives a file away; a user
// gives only a group of its own), or an attribute cannot be set. The file is then written in
// place, and the temporary becomes its kept copy (see shareCopyWithReaders).
bool AtomicFileStream::takeOverAttributes(const struct ::stat& old) {
    struct ::stat own {};
    if (::fstat(fd_, &own) != 0) return false;
    // First: a change of owner clears the set-user-id and set-group-id bits, which the mode
    // puts back.
    if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
        (faultAt("fchown") || ::fchown(fd_, old.st_uid, old.st_gid) != 0))
        return false;
    if (!copyAttributes()) return false;
    // After the ACL: its mask is the mode's group bits, which the old mode has from the old ACL.
    if (faultAt("fchmod") || ::fchmod(fd_, old.st_mode & 07777) != 0) return false;
    // The system drops what this user may not set (a set-group-id bit for a group not its own).
    return ::fstat(fd_, &own) == 0 && own.st_uid == old.st_uid && own.st_gid == old.st_gid &&
           (own.st_mode & 07777) == (old.st_mode & 07777);
}

// The old file's extended attributes given to the temporary, and those it has that the old file
// has not (an ACL inherited from the folder's default ACL) taken away. Attributes this user
// cannot see (trusted.* to anyone but root) cannot be kept, nor found missing.
bool AtomicFileStream::copyAttributes() {
    std::vector<std::string> names, own;
    if (!readAttributeNames([&](char* b, size_t n) { return ::listxattr(target_.c_str(), b, n); }, "listxattr", names) ||
        !readAttributeNames([&](char* b, size_t n) { return ::flistxattr(fd_, b, n); }, nullptr, own))
        return false;
    for (const std::string& name : names) {
        const std::optional<std::string> value = readAttribute(
            [&](void* b, size_t n) { return ::getxattr(target_.c_str(), name.c_str(), b, n); }, "getxattr");
        if (!value) return false;
        // One the temporary has already (a security label given at its making) is left alone.
        if (std::find(own.begin(), own.end(), name) != own.end() &&
            readAttribute([&](void* b, size_t n) { return ::fgetxattr(fd_, name.c_str(), b, n); }, nullptr) == value)
            continue;
        if (faultAt("fsetxattr") || ::fsetxattr(fd_, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    for (const std::string& name : own)
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            (faultAt("fremovexattr") || ::fremovexattr(fd_, name.c_str()) != 0))
            return false;
    return true;
}

// A kept copy that could not become the file's own (its owner not given) is the saver's: it takes
// the file's group where the saver is one of its members, and the file's permission bits, the
// group's only where the group is the file's (another group must not read what it could not
// read in the file), set-id and sticky bits never (a copy is data, and the saver's). The saver
// keeps reading and writing it. Failures leave the copy private to the saver (0600), which loses
// nothing but others' reading.
void AtomicFileStream::shareCopyWithReaders(const struct ::stat& old) {
    struct ::stat own {};
    if (::fstat(fd_, &own) != 0) return;
    if (own.st_gid != old.st_gid && ::fchown(fd_, uid_t(-1), old.st_gid) == 0) own.st_gid = old.st_gid;
    mode_t mode = S_IRUSR | S_IWUSR | (old.st_mode & (S_IRWXU | S_IRWXO));
    if (own.st_gid == old.st_gid) mode |= old.st_mode & S_IRWXG;
    (void)::fchmod(fd_, mode);
}

// The file has its final name: make the rename itself durable. A folder that cannot be synced
// fails nothing here (the new file is in place, and a crash before the folder reaches the disk
// brings back the old file whole, never a mix), but the save is not confirmed on the disk, and
// the caller tells the user so.
void AtomicFileStream::finishCommit() {
    tmp_.clear();
    if (const int error = syncFolderOf(target_)) unconfirmed_ = NotConfirmedMessage(path_, error);
}

// Gives the synced temporary the name of a kept copy of `file`, by a rename that never replaces a
// file: an earlier crash's copy may hold the only whole content of another save. Beside the file
// the name records its inode (its device is the folder's); in the state folder its device too.
void AtomicFileStream::keepCopy(const struct ::stat& file) {
    std::string copy = stemOf(tmp_) + (away_ ? "." + std::to_string(uint64_t(file.st_dev)) : std::string()) + "." +
                       std::to_string(uint64_t(file.st_ino)) + std::string(kKeptCopySuffix);
    if (const int error = moveToFreshName(tmp_, copy, randomPartOf(tmp_),
                                          {"rename to kept copy", "link kept copy", "unlink temporary"}))
        fail(failedAt(away_ ? "Keeping a copy of the new content in your state folder"
                            : "Keeping a copy of the new content beside the file",
                      error));
    tmp_ = copy;  // removed by a failure from here on, until the file is being overwritten
}

// The copy's name on the disk before the file is overwritten: its folder synced, or where the
// file system cannot sync a folder (EINVAL), the whole file system the copy lies on.
void AtomicFileStream::syncCopysName() {
    const int error = syncFolderOf(tmp_);
    if (error == 0) return;
    if (error != EINVAL) fail(failedAt("Syncing the folder", error));
    if (faultAt("syncfs") || ::syncfs(fd_) != 0) fail(failedAt("Syncing the file system of the kept copy", errno));
}

namespace {

// Whether the file's modification time is still `before`, or could be put back to it.
bool timeKeptOrPutBack(int fd, const struct ::stat& before) {
    struct ::stat now {};
    if (::fstat(fd, &now) != 0) return true;  // nothing to tell
    if (now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec) return true;
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    return !faultAt("futimens") && ::futimens(fd, times) == 0;
}

}  // namespace

// A file with names besides the one saved through (hard links), renamed over, would show the new
// content under this name alone; one a rename would not keep the owner, group or attributes of
// would lose them (see takeOverAttributes); one whose folder may not be written cannot be renamed
// over. The new content, synced under a name no clean-up takes (a kept copy, beside the file or in
// the state folder), is copied into the file itself through `fd`, which must be open for writing.
// Nothing is overwritten or cut before room for the new size is reserved (the file keeping its
// size and bytes should that fail) and the copy's name is on the disk; a failure before then
// leaves the file as it was and removes the copy. From the first byte overwritten or the first cut
// on, a crash or a failure leaves the copy whole until the file is whole and synced, and the
// message of a failure (ESaveLeftCopy) names it.
void AtomicFileStream::writeInPlace(int fd) {
    // Reserving room may mark the file modified, though its size and bytes stay: a failure
    // before the first byte is overwritten gives it back its time, so that it is the file it
    // was. Only the owner may set a time; a colleague's failure leaves the new time, and says
    // so (ESaveWroteInPlace), so that whoever holds the file takes it for its own write.
    struct ::stat before {};
    if (::fstat(fd, &before) != 0) fail(failedAt("Looking at the file", errno));
    bool overwritten = false;  // from the first byte written in place on, the copy stays
    try {
        reserveAndKeepCopy(fd, before);
        copyInPlace(fd, overwritten);
    } catch (const ESaveWroteInPlace&) {
        throw;
    } catch (const EWriteError& e) {
        if (!overwritten && !timeKeptOrPutBack(fd, before)) throw ESaveWroteInPlace(e.what());
        throw;
    } catch (...) {
        if (!overwritten) (void)timeKeptOrPutBack(fd, before);
        throw;
    }
}

void AtomicFileStream::reserveAndKeepCopy(int fd, const struct ::stat& file) {
    if (end_ > 0) {
        int error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(end_)) != 0 ? errno : 0;
        // Asked after the call is made, as a disk that fills part way fails it.
        if (faultAt("fallocate")) error = errno;
        if (error != 0 && error != EOPNOTSUPP) fail(failedAt("Reserving room for the new content", error));
    }
    keepCopy(file);
    syncCopysName();
}

void AtomicFileStream::copyInPlace(int fd, bool& overwritten) {
    const std::string copy = tmp_;
    const auto failKeepingCopy = [&](const char* what, int error) {
        if (!overwritten) fail(failedAt(what, error));
        tmp_.clear();
        discard();
        throw ESaveLeftCopy("Cannot write file \"" + PathInMessage(path_) + "\". " + failedAt(what, error) +
                                " The file may be partly written; its whole new content is kept in \"" +
                                PathInMessage(copy) + "\".",
                            copy);
    };
    // In two pieces at least, so that every file has a state half written (for the test hook).
    std::vector<uint8_t> chunk(std::min<size_t>(size_t(end_ + 1) / 2 + 1, size_t(1) << 20));
    bool halfReached = false;
    for (int64_t at = 0; at < end_;) {
        const ssize_t n = faultAt("read kept copy")
                              ? -1
                              : ::pread(fd_, chunk.data(), std::min<size_t>(chunk.size(), size_t(end_ - at)), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failKeepingCopy("Reading the kept copy", n < 0 ? errno : EIO);
        const bool half = !halfReached && at > 0 && at >= end_ / 2;
        halfReached = halfReached || half;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = (half && done == 0 && faultAt("half written in place")) || faultAt("write in place")
                                  ? -1
                                  : ::pwrite(fd, chunk.data() + done, size_t(n - done), off_t(at + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failKeepingCopy("Writing the file in place", w < 0 ? errno : ENOSPC);
            overwritten = true;
            done += w;
        }
        at += n;
    }
    // Cutting the file changes it as writing does (an empty save writes no byte but cuts all).
    if (struct ::stat now {}; !overwritten && (::fstat(fd, &now) != 0 || now.st_size != end_)) overwritten = true;
    if (faultAt("truncate in place") || ::ftruncate(fd, off_t(end_)) != 0)
        failKeepingCopy("Cutting the file to its new length", errno);
    if (faultAt("fsync in place") || ::fsync(fd) != 0)
        failKeepingCopy("Flushing the file to the disk", errno);
    // The file is whole and on the disk: the copy has done its work. Should it stay (a failing
    // unlink, or a crash before the folder is written), the next open names it beside a whole
    // file, which loses nothing.
    if (!faultAt("unlink kept copy")) ::unlink(copy.c_str());
    tmp_.clear();
    closeTemporary();
}

// The temporary's descriptor, once the file holds its content: a failure to close loses nothing.
void AtomicFileStream::closeTemporary() {
    ::close(fd_);
    fd_ = -1;
}

// Whether the file to be replaced has other names, from a descriptor of it or its name.
static bool hasOtherNames(int fd, const std::string& path) {
    struct ::stat st {};
    const int r = fd >= 0 ? ::fstat(fd, &st) : ::stat(path.c_str(), &st);
    return r == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

// A descriptor of `path` open for writing, or -1.
static int openForWritingInPlace(const std::string& path) {
    if (faultAt("open in place")) return -1;
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

static bool openForWriting(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

void AtomicFileStream::commit() {
    const bool renameKeepsFile = prepareCommit();
    if (!renameKeepsFile || hasOtherNames(-1, target_)) {
        const int fd = openForWritingInPlace(target_);
        if (fd < 0) fail(failedAt("Opening the file to write it in place", errno));
        try {
            writeInPlace(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        return;
    }
    // Renamed while still open and locked: a clean-up never takes it on the way.
    if (faultAt("rename into place") || ::rename(tmp_.c_str(), target_.c_str()) != 0)
        fail(failedAt("Putting the new file in place", errno));
    finishCommit();
    closeTemporary();  // the bytes are on the disk already
}

namespace {

FileIdentity identityFrom(const struct ::stat& st) {
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
            int64_t(st.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileIdentity> FileIdentityOf(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityFrom(st);
}

std::optional<FileIdentity> FileIdentityOfHandle(int fd) {
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identityFrom(st);
}

void AtomicFileStream::conflict(ESaveConflict::Kind kind) {
    discard();
    const bool taken = kind == ESaveConflict::Kind::NameTaken;
    throw ESaveConflict(kind, (taken ? "Cannot create file \"" : "Cannot write file \"") + PathInMessage(path_) +
                                  "\". " +
                                  (taken ? "Another program made a file of this name meanwhile."
                                         : "Another program replaced or changed the file meanwhile."));
}

// The target must not exist: the name is taken in one step that fails when it does.
void AtomicFileStream::placeNew() {
    if (!faultAt("rename into place") &&
        ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EEXIST) conflict(ESaveConflict::Kind::NameTaken);
    if (!renameFlagUnsupported(error)) fail(failedAt("Putting the new file in place", error));
    // A second name made by link() is just as exclusive; the temporary name then goes (should
    // it stay, it is a temporary like any other: the next open's clean-up takes it).
    if (!faultAt("link into place") && ::link(tmp_.c_str(), target_.c_str()) == 0) {
        if (!faultAt("unlink temporary")) ::unlink(tmp_.c_str());
        return;
    }
    error = errno;
    if (error == EEXIST) conflict(ESaveConflict::Kind::NameTaken);
    // Neither: an empty file made exclusively claims the name, and is then replaced.
    const int claim = faultAt("claim") ? -1 : ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        if (errno == EEXIST) conflict(ESaveConflict::Kind::NameTaken);
        fail(failedAt("Putting the new file in place", errno));
    }
    const std::optional<FileIdentity> claimed = FileIdentityOfHandle(claim);
    ::close(claim);
    if (!claimed) fail(std::strerror(EIO));
    try {
        placeOver(*claimed);
    } catch (const ESaveConflict&) {
        throw;  // another program's file is there now
    } catch (...) {
        // The claim is no one's file: a save that fails takes it away, where it is still the one made.
        if (FileIdentityOf(target_) == claimed) ::unlink(target_.c_str());
        throw;
    }
}

// The target must be the expected file, unchanged. Exchanged with it in one step, the old file
// is then looked at under the temporary's name: not the expected one, it is put back.
void AtomicFileStream::placeOver(const FileIdentity& expected) {
    if (!faultAt("rename into place") &&
        ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        struct ::stat displaced {};
        if (::lstat(tmp_.c_str(), &displaced) == 0 && identityFrom(displaced) == expected) {
            // Who has the old file open keeps it until they close it. Should the name stay, the
            // old file is a temporary like any other: the next open's clean-up takes it.
            if (!faultAt("unlink old file")) ::unlink(tmp_.c_str());
            return;
        }
        if (faultAt("exchange back") ||
            ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            // The other program's file is beside the new one, under the temporary's name, which
            // a clean-up would take: it gets a name no clean-up takes, which the message gives.
            const int error = errno;
            std::string kept = stemOf(tmp_) + std::string(kKeptOtherSuffix);
            const bool renamed =
                moveToFreshName(tmp_, kept, randomPartOf(tmp_), {"rename to kept name", "link kept name", "unlink temporary"}) == 0;
            const std::string other = renamed ? kept : tmp_;
            tmp_.clear();
            fail("Another program replaced the file meanwhile, and putting its file back failed: " +
                 std::string(std::strerror(error)) + ". The new content is in \"" + PathInMessage(target_) +
                 "\"; the other program's file is kept in \"" + PathInMessage(other) + "\"" +
                 (renamed ? "." : ", which the next save of this file may remove: give it another name to keep it."));
        }
        conflict(ESaveConflict::Kind::FileChanged);
    }
    const int error = errno;
    if (error == ENOENT) conflict(ESaveConflict::Kind::FileChanged);  // removed meanwhile
    if (!renameFlagUnsupported(error)) fail(failedAt("Putting the new file in place", error));
    // Without an exchange: looked at, then replaced.
    if (FileIdentityOf(target_) != expected) conflict(ESaveConflict::Kind::FileChanged);
    if (faultAt("rename over") || ::rename(tmp_.c_str(), target_.c_str()) != 0)
        fail(failedAt("Putting the new file in place", errno));
}

int AtomicFileStream::commitReplacing(const std::optional<FileIdentity>& expected, int holder) {
    const bool renameKeepsFile = prepareCommit();
    // A temporary in the state folder was made for a file that is there: no new file is made
    // from it.
    if (away_ && !expected) conflict(ESaveConflict::Kind::NameTaken);
    if (expected && (!renameKeepsFile || hasOtherNames(holder, target_))) {
        // Written in place: the file must be the expected one, unchanged, and named so still.
        // A holder open for reading only is no way to write: the file is opened here then.
        const bool throughHolder = holder >= 0 && openForWriting(holder);
        const int own = throughHolder ? -1 : openForWritingInPlace(target_);
        const int fd = throughHolder ? holder : own;
        if (fd < 0) fail(failedAt("Opening the file to write it in place", errno));
        const std::optional<FileIdentity> held = FileIdentityOfHandle(fd);
        const std::optional<FileIdentity> named = FileIdentityOf(target_);
        if (!held || *held != *expected || !named || !named->sameFile(*held)) {
            if (own >= 0) ::close(own);
            conflict(ESaveConflict::Kind::FileChanged);
        }
        try {
            writeInPlace(fd);
        } catch (...) {
            if (own >= 0) ::close(own);
            throw;
        }
        if (own >= 0) {
            ::flock(own, LOCK_EX | LOCK_NB);
            return own;
        }
        // A second descriptor of the holder's open file shares its lock: the lock never lapses.
        const int kept = ::fcntl(holder, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) throw EWriteError("Cannot write file \"" + PathInMessage(path_) + "\". " + std::strerror(errno));
        return kept;
    }
    if (expected) placeOver(*expected);
    else placeNew();
    finishCommit();
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void writeFileAtomically(const std::string& path, const std::function<void(Stream&)>& produce) {
    AtomicFileStream out(path);
    produce(out);
    out.commit();
    if (!out.unconfirmed().empty()) throw ESaveNotConfirmed(out.unconfirmed());
}

std::string NotConfirmedMessage(const std::string& path, int error) {
    return "The file \"" + PathInMessage(path) + "\" is saved, but the system did not confirm that it reached the "
           "disk (syncing its folder failed: " + std::string(std::strerror(error)) +
           "). Should the computer stop before the disk has it, the file may come back as it was before this save.";
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    writeFileAtomically(path, [&](Stream& out) { out.writeExact(bytes.data(), bytes.size()); });
}

}  // namespace korb
