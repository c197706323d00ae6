// Plain streams over memory and files, and the whole-file read. The atomic writer is in
// Stream_Atomic.cpp, the clean-up of what its killed saves leave in Stream_CleanUp.cpp.
#include "platform/rtl/Stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Stream_Internal.h"

namespace korb {

namespace {

template <typename T>
T loadLE(const uint8_t* p) {
    // Little-endian host (amd64): a plain copy; kept in one place should that ever change.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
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
    pos = streamdetail::newPosition(pos, size(), offset, origin);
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
    pos = streamdetail::newPosition(pos, size(), offset, origin);
    return pos;
}

void SpanStream::setSize(int64_t) { throw EWriteError(); }

// ---- FileStream -------------------------------------------------------------------------------

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
    if (mode == Mode::Create) {
        file_ = std::fopen(path.c_str(), "w+b");
        if (!file_) throw streamdetail::cannotCreate(path, errno);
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
    const int64_t target = streamdetail::newPosition(pos_(), size(), offset, origin);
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

}  // namespace korb
