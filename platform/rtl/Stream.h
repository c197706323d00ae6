// Byte streams with little-endian readers and writers, over memory and files.
// Every read checks the bytes that remain and raises EReadError instead of reading past the end;
// every count or length taken from outside is checked with requireRemaining() before anything
// is allocated from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/rtl/Errors.h"

namespace korb {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;

    // Raw transfer: returns the bytes actually moved.
    virtual size_t read(void* buffer, size_t count) = 0;
    virtual size_t write(const void* buffer, size_t count) = 0;
    // Returns the new position. Seeking before the start raises EReadError.
    virtual int64_t seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t size() const = 0;
    virtual void setSize(int64_t newSize) = 0;

    int64_t position() const { return pos_(); }
    void setPosition(int64_t p) { seek(p, SeekOrigin::Begin); }
    int64_t remaining() const;

    // Raise EReadError unless at least `count` bytes remain.
    void requireRemaining(uint64_t count) const;
    // Exact transfer: EReadError / EWriteError when short.
    void readExact(void* buffer, size_t count);
    void writeExact(const void* buffer, size_t count);
    // Skip forward `count` bytes; a negative or too large count raises EReadError.
    void skip(int64_t count);

    uint8_t readU8();
    int8_t readI8();
    uint16_t readU16();
    int16_t readI16();
    uint32_t readU32();
    int32_t readI32();
    uint64_t readU64();
    int64_t readI64();
    float readF32();
    double readF64();
    // 80-bit extended real (10 bytes), as the original files store extended values.
    long double readF80();
    bool readBool();  // one byte, non-zero is true
    // `count` bytes as a string (checked against the remaining bytes first).
    std::string readBytes(size_t count);
    // An int32 length followed by that many bytes (Windows-1252 text in the program's files).
    // A negative length or one beyond the remaining bytes raises EReadError.
    std::string readLenString();

    void writeU8(uint8_t v);
    void writeI8(int8_t v);
    void writeU16(uint16_t v);
    void writeI16(int16_t v);
    void writeU32(uint32_t v);
    void writeI32(int32_t v);
    void writeU64(uint64_t v);
    void writeI64(int64_t v);
    void writeF32(float v);
    void writeF64(double v);
    void writeF80(long double v);
    void writeBool(bool v);
    void writeBytes(std::string_view bytes);
    void writeLenString(std::string_view text);

    // Copy `count` bytes (all remaining when count < 0) from another stream; returns bytes copied.
    int64_t copyFrom(Stream& source, int64_t count);

protected:
    virtual int64_t pos_() const = 0;
};

// A growable stream in memory (the class library's TMemoryStream).
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    MemoryStream(const void* bytes, size_t count);

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    int64_t size() const override { return static_cast<int64_t>(data_.size()); }
    void setSize(int64_t newSize) override;

    // Room for `count` bytes in all, so that a large document is written without regrowing.
    void reserve(size_t count);
    const std::vector<uint8_t>& bytes() const { return data_; }
    std::vector<uint8_t> takeBytes() { pos = 0; return std::move(data_); }
    std::span<const uint8_t> view() const { return data_; }
    void clear() { data_.clear(); pos = 0; }

protected:
    int64_t pos_() const override { return pos; }

private:
    std::vector<uint8_t> data_;
    int64_t pos = 0;
};

// A read-only stream over bytes owned by someone else (no copy).
class SpanStream : public Stream {
public:
    explicit SpanStream(std::span<const uint8_t> bytes) : data_(bytes) {}
    SpanStream(const void* bytes, size_t count)
        : data_(static_cast<const uint8_t*>(bytes), count) {}

    size_t read(void* buffer, size_t count) override;
    size_t write(const void*, size_t) override;  // raises EWriteError
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    int64_t size() const override { return static_cast<int64_t>(data_.size()); }
    void setSize(int64_t) override;  // raises EWriteError

protected:
    int64_t pos_() const override { return pos; }

private:
    std::span<const uint8_t> data_;
    int64_t pos = 0;
};

// A file on disk (the class library's TFileStream). Opening failures raise EFOpenError or
// EFCreateError with the file name and the system's reason. An existing file is opened through
// OpenRegularFile: a FIFO, device or folder is refused at once with ENotAFile.
class FileStream : public Stream {
public:
    enum class Mode { OpenRead, OpenReadWrite, Create };
    FileStream(const std::string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    int64_t size() const override;
    void setSize(int64_t newSize) override;

    // Flush the C library's buffer and the kernel's to the disk (fsync).
    void flushToDisk();
    int handle() const;
    const std::string& path() const { return path_; }

protected:
    int64_t pos_() const override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    // Bytes written since the last flush. Only then does size() need to flush: flushing or
    // seeking a stream that is being read throws away its read buffer.
    mutable bool unflushed_ = false;
};

// Whole-file read. Raises EFOpenError / EReadError.
std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace korb

// The atomic writer every user file goes through, and the clean-up of what killed saves left.
#include "platform/rtl/Stream_Atomic.h"
#include "platform/rtl/Stream_CleanUp.h"
