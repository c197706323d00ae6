#include "platform/rtl/Stream.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <random>

#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/LargeBuffer.h"

namespace korb {

namespace {

template <typename T>
T loadLE(const uint8_t* p) {
    // Little-endian host (amd64): a plain copy; kept in one place should that ever change.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

int64_t newPosition(int64_t current, int64_t size, int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? current : size;
    if (offset < 0 && base < -offset) throw EReadError("Stream seek before the start");
    if (offset > 0 && base > INT64_MAX - offset) throw EReadError("Stream seek out of range");
    return base + offset;
}

// "Cannot create file "PATH". " and the system's reason.
EFCreateError cannotCreate(const std::string& path, int error) {
    return EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(error));
}

}  // namespace

int64_t Stream::remaining() const {
    int64_t r = size() - position();
    return r > 0 ? r : 0;
}

void Stream::requireRemaining(uint64_t count) const {
    if (count > static_cast<uint64_t>(remaining())) throw EReadError();
}

void Stream::readExact(void* buffer, size_t count) {
    if (count == 0) return;
    requireRemaining(count);
    if (read(buffer, count) != count) throw EReadError();
}

void Stream::writeExact(const void* buffer, size_t count) {
    if (count == 0) return;
    if (write(buffer, count) != count) throw EWriteError();
}

void Stream::skip(int64_t count) {
    if (count < 0) throw EReadError();
    requireRemaining(static_cast<uint64_t>(count));
    seek(count, SeekOrigin::Current);
}

#define KORB_READ(T, name)              \
    T Stream::name() {                  \
        uint8_t b[sizeof(T)];           \
        readExact(b, sizeof(T));        \
        return loadLE<T>(b);            \
    }
KORB_READ(uint8_t, readU8)
KORB_READ(int8_t, readI8)
KORB_READ(uint16_t, readU16)
KORB_READ(int16_t, readI16)
KORB_READ(uint32_t, readU32)
KORB_READ(int32_t, readI32)
KORB_READ(uint64_t, readU64)
KORB_READ(int64_t, readI64)
KORB_READ(float, readF32)
KORB_READ(double, readF64)
#undef KORB_READ

long double Stream::readF80() {
    uint8_t b[10];
    readExact(b, 10);
    long double v = 0;  // amd64 long double is the 80-bit format in the low 10 of 16 bytes
    std::memcpy(&v, b, 10);
    return v;
}

bool Stream::readBool() { return readU8() != 0; }

std::string Stream::readBytes(size_t count) {
    requireRemaining(count);
    std::string s(count, '\0');
    readExact(s.data(), count);
    return s;
}

std::string Stream::readLenString() {
    const int32_t n = readI32();  // untrusted
    if (n < 0) throw EReadError();
    return readBytes(static_cast<size_t>(n));
}

#define KORB_WRITE(T, name)                 \
    void Stream::name(T v) {                \
        uint8_t b[sizeof(T)];               \
        std::memcpy(b, &v, sizeof(T));      \
        writeExact(b, sizeof(T));           \
    }
KORB_WRITE(uint8_t, writeU8)
KORB_WRITE(int8_t, writeI8)
KORB_WRITE(uint16_t, writeU16)
KORB_WRITE(int16_t, writeI16)
KORB_WRITE(uint32_t, writeU32)
KORB_WRITE(int32_t, writeI32)
KORB_WRITE(uint64_t, writeU64)
KORB_WRITE(int64_t, writeI64)
KORB_WRITE(float, writeF32)
KORB_WRITE(double, writeF64)
#undef KORB_WRITE

void Stream::writeF80(long double v) {
    uint8_t b[sizeof(long double)] = {};
    std::memcpy(b, &v, sizeof(long double));
    writeExact(b, 10);
}

void Stream::writeBool(bool v) { writeU8(v ? 1 : 0); }

void Stream::writeBytes(std::string_view bytes) { writeExact(bytes.data(), bytes.size()); }

void Stream::writeLenString(std::string_view text) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError();
    writeI32(static_cast<int32_t>(text.size()));
    writeBytes(text);
}

int64_t Stream::copyFrom(Stream& source, int64_t count) {
    if (count < 0) count = source.remaining();
    source.requireRemaining(static_cast<uint64_t>(count));
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        source.readExact(buf.data(), n);
        writeExact(buf.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

// ---- MemoryStream -----------------------------------------------------------------------------

MemoryStream::MemoryStream(const void* bytes, size_t count)
    : data_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count) {}

size_t MemoryStream::read(void* buffer, size_t count) {
    if (pos >= size()) return 0;
    size_t n = std::min<size_t>(count, static_cast<size_t>(size() - pos));
    std::memcpy(buffer, data_.data() + pos, n);
    pos += static_cast<int64_t>(n);
    return n;
}

void MemoryStream::reserve(size_t count) {
    if (count > data_.capacity()) GrowToAppend(data_, count);
}

size_t MemoryStream::write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    const size_t end = static_cast<size_t>(pos) + count;
    if (end > data_.size()) {
        // Appending: grow geometrically ourselves so that resize() never reallocates in steps.
        if (end > data_.capacity()) reserve(std::max(end, data_.capacity() * 2));
        data_.resize(end);
    }
    std::memcpy(data_.data() + pos, buffer, count);
    pos = static_cast<int64_t>(end);
    return count;
}

int64_t MemoryStream::seek(int64_t offset, SeekOrigin origin) {
    pos = newPosition(pos, size(), offset, origin);
    return pos;
}

void MemoryStream::setSize(int64_t newSize) {
    if (newSize < 0) throw EWriteError();
    data_.resize(static_cast<size_t>(newSize));
    if (pos > newSize) pos = newSize;
}

// ---- SpanStream -------------------------------------------------------------------------------

size_t SpanStream::read(void* buffer, size_t count) {
    if (pos >= size()) return 0;
    size_t n = std::min<size_t>(count, static_cast<size_t>(size() - pos));
    std::memcpy(buffer, data_.data() + pos, n);
    pos += static_cast<int64_t>(n);
    return n;
}

size_t SpanStream::write(const void*, size_t) { throw EWriteError(); }

int64_t SpanStream::seek(int64_t offset, SeekOrigin origin) {
    pos = newPosition(pos, size(), offset, origin);
    return pos;
}

void SpanStream::setSize(int64_t) { throw EWriteError(); }

// ---- FileStream -------------------------------------------------------------------------------

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
    if (mode == Mode::Create) {
        file_ = std::fopen(path.c_str(), "w+b");
        if (!file_) throw cannotCreate(path, errno);
        return;
    }
    // An existing file is read: only a regular one, without waiting on anything else.
    const bool write = mode == Mode::OpenReadWrite;
    const int fd = OpenRegularFile(path, write ? O_RDWR : O_RDONLY);
    file_ = ::fdopen(fd, write ? "r+b" : "rb");
    if (!file_) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + PathInMessage(path) + "\". " + reason);
    }
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

size_t FileStream::read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

size_t FileStream::write(const void* buffer, size_t count) {
    unflushed_ = true;
    return std::fwrite(buffer, 1, count, file_);
}

int64_t FileStream::seek(int64_t offset, SeekOrigin origin) {
    const int64_t target = newPosition(pos_(), size(), offset, origin);
    if (fseeko(file_, target, SEEK_SET) != 0) throw EReadError();
    return target;
}

int64_t FileStream::size() const {
    if (unflushed_) {
        std::fflush(file_);
        unflushed_ = false;
    }
    struct ::stat st {};
    return ::fstat(fileno(file_), &st) == 0 ? int64_t(st.st_size) : 0;
}

void FileStream::setSize(int64_t newSize) {
    std::fflush(file_);
    unflushed_ = false;
    if (newSize < 0 || ftruncate(fileno(file_), newSize) != 0) throw EWriteError();
    if (pos_() > newSize) fseeko(file_, newSize, SEEK_SET);
}

void FileStream::flushToDisk() {
    unflushed_ = false;
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) throw EWriteError();
}

int FileStream::handle() const { return fileno(file_); }

int64_t FileStream::pos_() const { return ftello(file_); }

// ---- whole files ------------------------------------------------------------------------------

std::vector<uint8_t> readFileBytes(const std::string& path) {
    FileStream f(path, FileStream::Mode::OpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(f.size()));
    f.readExact(bytes.data(), bytes.size());
    return bytes;
}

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

// Temporaries are named ".NAME.XXXXXX.korbsave" beside the file NAME: hidden, and told apart
// from every other file by the random middle part and the suffix.
constexpr std::string_view kTemporarySuffix = ".korbsave";
constexpr size_t kTemporaryRandom = 6;  // letters and digits
// A kept copy of a save in place that did not finish: ".NAME.XXXXXX.INODE.korbcopy", INODE the
// file's (older copies: ".NAME.XXXXXX.korbcopy"). Another program's file found in the place of
// the file and not put back: ".NAME.XXXXXX.korbkept". No clean-up takes either.
constexpr std::string_view kKeptCopySuffix = ".korbcopy";
constexpr std::string_view kKeptOtherSuffix = ".korbkept";

// Whether the two are one file.
bool sameFile(const struct ::stat& a, const struct ::stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `part` is the random part of a save's name: kTemporaryRandom letters and digits.
bool isRandomPart(std::string_view part) {
    return part.size() == kTemporaryRandom && std::all_of(part.begin(), part.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// Whether `name` is ".TARGET.XXXXXX.korbsave": a temporary of TARGET.
bool isTemporaryOf(std::string_view name, const std::string& target) {
    const size_t head = 1 + target.size() + 1;
    if (name.size() != head + kTemporaryRandom + kTemporarySuffix.size()) return false;
    if (name[0] != '.' || name.substr(1, target.size()) != target || name[head - 1] != '.')
        return false;
    if (name.substr(head + kTemporaryRandom) != kTemporarySuffix) return false;
    return isRandomPart(name.substr(head, kTemporaryRandom));
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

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

// A temporary's name without its suffix, ".NAME.XXXXXX": the start of every name made from it.
std::string stemOf(const std::string& temporary) {
    return temporary.substr(0, temporary.size() - kTemporarySuffix.size());
}

// The name a temporary takes once it holds the whole new content of the file `inode` written in
// place: not a temporary any more, so that no clean-up takes the one whole copy a crash may
// leave; the inode tells which file it is a copy of, whichever of its names opens it.
std::string keptCopyName(const std::string& temporary, uint64_t inode) {
    return stemOf(temporary) + "." + std::to_string(inode) + std::string(kKeptCopySuffix);
}

// Where the random part of a temporary's name, and of every name made from it, starts.
size_t randomPartOf(const std::string& temporary) {
    return temporary.size() - kTemporarySuffix.size() - kTemporaryRandom;
}

// What the name of a kept copy says: the name it was saved through, and the file's inode when
// it records one.
struct KeptCopyName {
    std::string_view target;
    std::optional<uint64_t> inode;
};
std::optional<KeptCopyName> parseKeptCopyName(std::string_view name) {
    if (name.size() < 1 + kKeptCopySuffix.size() || name[0] != '.' || !name.ends_with(kKeptCopySuffix))
        return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 1 - kKeptCopySuffix.size());
    KeptCopyName parsed;
    if (const size_t dot = rest.rfind('.'); dot != std::string_view::npos) {
        const std::string_view digits = rest.substr(dot + 1);
        uint64_t inode = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
        const std::string_view before = rest.substr(0, dot);
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
            before.size() > kTemporaryRandom + 1 && isRandomPart(before.substr(before.size() - kTemporaryRandom))) {
            parsed.inode = inode;
            rest = before;
        }
    }
    if (rest.size() < kTemporaryRandom + 2 || rest[rest.size() - kTemporaryRandom - 1] != '.' ||
        !isRandomPart(rest.substr(rest.size() - kTemporaryRandom)))
        return std::nullopt;
    parsed.target = rest.substr(0, rest.size() - kTemporaryRandom - 1);
    return parsed;
}

SaveFaultHook g_saveFaultHook = nullptr;

// Whether the test hook makes the call at `point` fail; errno then holds the error it chose.
bool faultAt(const char* point) {
    if (!g_saveFaultHook) return false;
    const int error = g_saveFaultHook(point);
    if (error == 0) return false;
    errno = error;
    return true;
}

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
    throw cannotCreate(path, ELOOP);
}

void removeStaleSaveTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target;
    try {
        target = saveTargetOf(path);
    } catch (const Exception&) {
        return;
    }
    const std::string name = target.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path();
        if (!isTemporaryOf(candidate.filename().string(), name)) continue;
        // Opened for writing: NFS takes an exclusive lock only on a descriptor open for writing
        // (it refuses others with EBADF), and every file system that offers locks takes that
        // one. A temporary this user may not write (its mode taken from a read-only file) is
        // opened for reading, which local file systems lock.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(candidate.c_str(), O_RDWR | kFlags);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(candidate.c_str(), O_RDONLY | kFlags);
        if (fd < 0) continue;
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
}

std::vector<std::string> KeptSaveCopiesOf(const std::string& path) {
    namespace fs = std::filesystem;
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
    std::sort(copies.begin(), copies.end());
    return copies;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void SetSaveFaultHook(SaveFaultHook hook) { g_saveFaultHook = hook; }

AtomicFileStream::AtomicFileStream(const std::string& path, size_t bufferBytes)
    : path_(path), target_(saveTargetOf(path)) {
    namespace fs = std::filesystem;
    // Replacing is writing: refused, as creating the file would be, when it may not be written.
    if (struct ::stat old {}; ::stat(path.c_str(), &old) == 0)
        if (const int refused = writingRefused(path, old)) throw cannotCreate(path, refused);
    removeStaleSaveTemporaries(target_);
    const fs::path target(target_);
    capacity_ = std::max<size_t>(bufferBytes, 1);
    buffer_.reset(new uint8_t[capacity_]);  // before the temporary, which the destructor removes
    const std::string pattern =
        (folderOf(target) / ("." + target.filename().string() + "." +
                             std::string(kTemporaryRandom, 'X') + std::string(kTemporarySuffix)))
            .string();
    // Locked from the start, so that a clean-up by another program leaves it alone; should a
    // clean-up have taken it in the instant before the lock, it is gone: make another.
    // A new file is made with mode 0666 for the kernel to take the umask off, as for any new
    // file: the mask is never read, which would mean changing it for every thread of the process
    // for an instant. A replacement is private until it takes the old file's mode at commit.
    const mode_t mode = ::access(target_.c_str(), F_OK) == 0 ? 0600 : 0666;
    for (int attempt = 0; attempt < 64 && tmp_.empty(); ++attempt) {
        std::string name = pattern;
        fillRandomName(name, randomPartOf(name));
        const int fd = faultAt("open temporary") ? -1 : ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw cannotCreate(path, errno);
        if (faultAt("flock temporary") || ::flock(fd, LOCK_EX) != 0) {
            // Unlocked, a clean-up could take it: the save is refused, and the temporary goes.
            const int error = errno;
            struct ::stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(named, held))
                ::unlink(name.c_str());
            ::close(fd);
            throw cannotCreate(path, error);
        }
        struct ::stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            fd_ = fd;
            tmp_ = name;
        } else {
            ::close(fd);
        }
    }
    if (tmp_.empty()) throw cannotCreate(path, EEXIST);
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
    pos = newPosition(pos, end_, offset, origin);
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
// Returns whether a rename would keep all of that; a new file has the 0666 less umask it was
// made with, and a rename keeps it.
bool AtomicFileStream::prepareCommit() {
    flush();
    bool renameKeepsFile = true;
    if (struct ::stat old {}; ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        renameKeepsFile = takeOverAttributes(old);
    if (faultAt("fsync temporary") || ::fsync(fd_) != 0)
        fail(failedAt("Flushing the new content to the disk", errno));
    return renameKeepsFile;
}

// Gives the temporary the old file's owner and group, extended attributes (its POSIX ACL among
// them) and mode, so that a rename changes nothing but the content. False when any of it cannot
// be given: this user may not give the owner or the group (only root gives a file away; a user
// gives only a group of its own), or an attribute cannot be set. The file is then written in
// place, and the temporary becomes its kept copy with what it was given: made private to the
// saver (0600), it stays so when not even the owner could be given.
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

// The file has its final name: make the rename itself durable. A folder that cannot be synced
// fails nothing here (the new file is in place, and a crash before the folder reaches the disk
// brings back the old file whole, never a mix), but the save is not confirmed on the disk, and
// the caller tells the user so.
void AtomicFileStream::finishCommit() {
    tmp_.clear();
    if (const int error = syncFolderOf(target_)) unconfirmed_ = NotConfirmedMessage(path_, error);
}

// Gives the synced temporary the name of a kept copy of the file `inode`, by a rename that never
// replaces a file: an earlier crash's copy may hold the only whole content of another save.
void AtomicFileStream::keepCopy(uint64_t inode) {
    std::string copy = keptCopyName(tmp_, inode);
    if (const int error = moveToFreshName(tmp_, copy, randomPartOf(tmp_),
                                          {"rename to kept copy", "link kept copy", "unlink temporary"}))
        fail(failedAt("Keeping a copy of the new content beside the file", error));
    tmp_ = copy;  // removed by a failure from here on, until the file is being overwritten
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
// would lose them (see takeOverAttributes). The new content, synced beside the file under a name no
// clean-up takes (a kept copy), is copied into the file itself through `fd`, which must be open for
// writing. Nothing is overwritten before room for the new size is reserved (the file keeping its
// size and bytes should that fail) and the copy's name is on the disk; a failure before then leaves
// the file as it was and removes the copy. From the first byte overwritten on, a crash or a failure
// leaves the copy whole until the file is whole and synced, and the message of a failure
// (ESaveLeftCopy) names it.
void AtomicFileStream::writeInPlace(int fd) {
    // Reserving room may mark the file modified, though its size and bytes stay: a failure
    // before the first byte is overwritten gives it back its time, so that it is the file it
    // was. Only the owner may set a time; a colleague's failure leaves the new time, and says
    // so (ESaveWroteInPlace), so that whoever holds the file takes it for its own write.
    struct ::stat before {};
    const bool timed = ::fstat(fd, &before) == 0;
    bool overwritten = false;  // from the first byte written in place on, the copy stays
    try {
        reserveAndKeepCopy(fd, timed ? uint64_t(before.st_ino) : 0);
        copyInPlace(fd, overwritten);
    } catch (const ESaveWroteInPlace&) {
        throw;
    } catch (const EWriteError& e) {
        if (timed && !overwritten && !timeKeptOrPutBack(fd, before)) throw ESaveWroteInPlace(e.what());
        throw;
    } catch (...) {
        if (timed && !overwritten) (void)timeKeptOrPutBack(fd, before);
        throw;
    }
}

void AtomicFileStream::reserveAndKeepCopy(int fd, uint64_t inode) {
    if (end_ > 0) {
        int error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(end_)) != 0 ? errno : 0;
        // Asked after the call is made, as a disk that fills part way fails it.
        if (faultAt("fallocate")) error = errno;
        if (error != 0 && error != EOPNOTSUPP) fail(failedAt("Reserving room for the new content", error));
    }
    keepCopy(inode);
    // A file system that cannot sync a folder (EINVAL) gives the copy's name no more durability
    // than it has; a save that ends has synced the file itself, which is all it needs then.
    if (const int error = syncFolderOf(tmp_); error != 0 && error != EINVAL)
        fail(failedAt("Syncing the folder", error));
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
