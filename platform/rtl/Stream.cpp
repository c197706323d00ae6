#include "platform/rtl/Stream.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
        if (!file_)
            throw EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(errno));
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

// Whether the file's mode lets this process write it. The rename would replace a file the user
// may not write (and root passes every access() test), so the mode bits decide: the owner's,
// the group's or the others' write bit, by who we are.
static bool modeAllowsWriting(const struct ::stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    bool member = st.st_gid == ::getegid();
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n && !member; ++i) member = groups[i] == st.st_gid;
    if (member) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// ---- AtomicFileStream -------------------------------------------------------------------------

namespace {

// Temporaries are named ".NAME.XXXXXX.korbsave" beside the file NAME: hidden, and told apart
// from every other file by the random middle part and the suffix.
constexpr std::string_view kTemporarySuffix = ".korbsave";
constexpr size_t kTemporaryRandom = 6;  // letters and digits
constexpr std::string_view kKeptCopySuffix = ".korbcopy";

// Whether `name` is ".TARGET.XXXXXX" and `suffix`: a temporary or a kept copy of TARGET.
bool isSaveNameOf(std::string_view name, const std::string& target, std::string_view suffix) {
    const size_t head = 1 + target.size() + 1;
    if (name.size() != head + kTemporaryRandom + suffix.size()) return false;
    if (name[0] != '.' || name.substr(1, target.size()) != target || name[head - 1] != '.')
        return false;
    if (name.substr(head + kTemporaryRandom) != suffix) return false;
    const std::string_view random = name.substr(head, kTemporaryRandom);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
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

// The name a temporary takes once it holds the whole new content of a file written in place:
// not a temporary any more, so that no clean-up takes the one whole copy a crash may leave.
std::string keptCopyName(const std::string& temporary) {
    return temporary.substr(0, temporary.size() - kTemporarySuffix.size()) + std::string(kKeptCopySuffix);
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

// Makes the folder's names durable (a rename or a new name in it). Returns 0 or the error.
// A file system that cannot sync a folder (EINVAL) gives no more durability than it has.
int syncFolderOf(const std::string& file) {
    const int dfd = faultAt("open folder") ? -1 : ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    int error = 0;
    if (faultAt("fsync folder") || ::fsync(dfd) != 0) error = errno == EINVAL ? 0 : errno;
    ::close(dfd);
    return error;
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
    throw EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(ELOOP));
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
        if (!isSaveNameOf(candidate.filename().string(), name, kTemporarySuffix)) continue;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A write going on holds its temporary locked until the temporary has its final name.
        // Once locked here, the name must still be that very file: a write that just ended
        // has renamed it into place.
        struct ::stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(candidate.c_str());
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
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        struct ::stat st {};
        if (isSaveNameOf(it->path().filename().string(), name, kKeptCopySuffix) &&
            ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            copies.push_back(it->path().string());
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
    if (struct ::stat old {}; ::stat(path.c_str(), &old) == 0 && !modeAllowsWriting(old))
        throw EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(EACCES));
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
        fillRandomName(name, name.size() - kTemporarySuffix.size() - kTemporaryRandom);
        const int fd = faultAt("open temporary") ? -1 : ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            throw EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(errno));
        struct ::stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            fd_ = fd;
            tmp_ = name;
        } else {
            ::close(fd);
        }
    }
    if (tmp_.empty())
        throw EFCreateError("Cannot create file \"" + PathInMessage(path) + "\". " + std::strerror(EEXIST));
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

void AtomicFileStream::prepareCommit() {
    flush();
    // Keep the old file's permissions where there is one; a new file has the 0666 less umask
    // it was made with.
    struct ::stat st {};
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    if (faultAt("fsync temporary") || ::fsync(fd_) != 0)
        fail(failedAt("Flushing the new content to the disk", errno));
}

// The file has its final name: make the rename itself durable. A folder that cannot be synced
// fails nothing here: the new file is in place, and a crash before the folder reaches the disk
// brings back the old file whole, never a mix.
void AtomicFileStream::finishCommit() {
    tmp_.clear();
    syncFolderOf(target_);
}

namespace {

// A file system that cannot do what was asked of a rename, rather than a failure of it.
bool renameFlagUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

// Gives the synced temporary the name of a kept copy, by a rename that never replaces a file:
// an earlier crash's copy may hold the only whole content of another save.
void AtomicFileStream::keepCopy() {
    std::string copy = keptCopyName(tmp_);
    for (int attempt = 0;; ++attempt) {
        if (!faultAt("rename to kept copy") &&
            ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0)
            break;
        int error = errno;
        if (renameFlagUnsupported(error)) {
            // A second name made by link() is just as exclusive; the temporary name then goes.
            if (!faultAt("link kept copy") && ::link(tmp_.c_str(), copy.c_str()) == 0) {
                if (!faultAt("unlink temporary") && ::unlink(tmp_.c_str()) == 0) break;
                error = errno;
                ::unlink(copy.c_str());
                fail(failedAt("Keeping a copy of the new content beside the file", error));
            }
            error = errno;
        }
        if (error != EEXIST || attempt == 63)
            fail(failedAt("Keeping a copy of the new content beside the file", error));
        fillRandomName(copy, copy.size() - kKeptCopySuffix.size() - kTemporaryRandom);
    }
    tmp_ = copy;  // removed by a failure from here on, until the file is being overwritten
}

// A file with names besides the one saved through (hard links): renamed over, only this name
// would see the new content. The new content, synced beside the file under a name no clean-up
// takes (a kept copy), is copied into the file itself through `fd`, which must be open for
// writing. Nothing is overwritten before room for the new size is reserved (the file keeping
// its size and bytes should that fail) and the copy's name is on the disk; a failure before
// then leaves the file as it was and removes the copy. From the first byte overwritten on, a
// crash or a failure leaves the copy whole until the file is whole and synced, and the message
// of a failure (ESaveLeftCopy) names it.
void AtomicFileStream::writeInPlace(int fd) {
    // Reserving room marks the file modified, though its size and bytes stay: a failure before
    // the first byte is overwritten gives it back its time, so that it is the file it was.
    struct ::stat before {};
    const bool timed = ::fstat(fd, &before) == 0;
    bool overwritten = false;  // from the first byte written in place on, the copy stays
    try {
        reserveAndKeepCopy(fd);
        copyInPlace(fd, overwritten);
    } catch (const ESaveLeftCopy&) {
        throw;
    } catch (...) {
        if (timed && !overwritten) {
            const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            ::futimens(fd, times);
        }
        throw;
    }
}

void AtomicFileStream::reserveAndKeepCopy(int fd) {
    // (The test hook fails the call after it is made, as a disk that fills part way does.)
    if (end_ > 0 && (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(end_)) != 0 || faultAt("fallocate")) &&
        errno != EOPNOTSUPP)
        fail(failedAt("Reserving room for the new content", errno));
    keepCopy();
    if (const int error = syncFolderOf(tmp_))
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
    faultAt("close temporary");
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
    prepareCommit();
    if (hasOtherNames(-1, target_)) {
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
    const int claim = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        if (errno == EEXIST) conflict(ESaveConflict::Kind::NameTaken);
        fail(failedAt("Putting the new file in place", errno));
    }
    const std::optional<FileIdentity> claimed = FileIdentityOfHandle(claim);
    ::close(claim);
    if (!claimed) fail(std::strerror(EIO));
    placeOver(*claimed);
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
        if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            // The other file stays under the temporary's name: never removed here.
            const int error = errno;
            tmp_.clear();
            fail(std::strerror(error));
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
    prepareCommit();
    if (expected && hasOtherNames(holder, target_)) {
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
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    writeFileAtomically(path, [&](Stream& out) { out.writeExact(bytes.data(), bytes.size()); });
}

}  // namespace korb
