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

// A file written whole in place of `path`, streamed as it is produced: the bytes go through a
// buffer into a temporary file in the same folder; commit() flushes it, fsyncs it, renames it
// over `path` and fsyncs the folder. Until commit() succeeds `path` is untouched, and a stream
// destroyed without a commit (an exception on the way) removes its temporary file.
// When `path` is a symbolic link, the file it leads to is written this way and the link stays.
// The file keeps what it carries besides its content: before the rename the temporary takes the
// old file's owner and group (where the system lets this user give them), its extended
// attributes with its POSIX ACL among them, and its mode. Where it cannot take all of them (the
// saver is not the owner, the group is not one of the saver's, an attribute cannot be set), a
// rename would hand the file to the saver or drop a right, so the file is written in place, as
// a file with more than one name (hard links) is, which a rename would leave the other names
// with the old content of: the new content, synced beside it, is renamed to a kept copy
// ".NAME.XXXXXX.INODE.korbcopy" (never replacing a file; INODE is the file's, so the copy is
// found whichever name in the folder opens the file), and once room is reserved and the copy's
// name is on the disk it is copied into the file in place. A failure before the first byte is
// overwritten leaves the file as it was and removes the copy; a failure or a crash after it may
// leave the file partly written, but the copy whole: the failure raises ESaveLeftCopy, which
// names it, and opening the file again finds it (KeptSaveCopiesOf).
// The temporary is locked while the stream owns it; temporaries of earlier writes of the same
// file that were killed part way are removed as the stream starts (removeStaleSaveTemporaries),
// kept copies never.
// Whether `path` may be written is asked of the system (faccessat, which knows ACLs and every
// group); only root, whom every such test passes, is held to the file's mode bits.
// Write-only: reads return nothing. Seeking back to patch earlier bytes works.
// Raises EFCreateError when the temporary cannot be made or `path` may not be written, and
// EWriteError ("Cannot write file ...", with what failed and the system's reason) when a write
// or a step of the commit fails; on both paths such a failure leaves `path` as it was, but for
// ESaveWroteInPlace.
// Which file a path names and its state: enough to tell whether the file a save would replace
// is still the one its writer expects (the same file, not written since).
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0;
    bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool operator==(const FileIdentity&) const = default;
};
// The file `path` names now, through symbolic links; nothing when there is none.
std::optional<FileIdentity> FileIdentityOf(const std::string& path);
// The file an open descriptor holds; nothing when the system cannot say.
std::optional<FileIdentity> FileIdentityOfHandle(int fd);

// A save found at its path what it did not expect, and replaced nothing: a file of the name
// appeared meanwhile, or the file it was to replace was replaced, removed or written by another
// program.
class ESaveConflict : public EWriteError {
public:
    enum class Kind { NameTaken, FileChanged };
    ESaveConflict(Kind kind, const std::string& message) : EWriteError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A save in place failed after it had changed the file it writes, which is still the writer's
// own: not its bytes, but its modification time, which the system would not let the writer put
// back (only the owner may set it). Whoever holds the file takes its new state for its own write.
class ESaveWroteInPlace : public EWriteError {
public:
    using EWriteError::EWriteError;
};

// A save in place failed once it had begun to overwrite the file: the file may be partly
// written; its whole new content is kept in keptCopy(), which the message names.
class ESaveLeftCopy : public ESaveWroteInPlace {
public:
    ESaveLeftCopy(const std::string& message, std::string copy)
        : ESaveWroteInPlace(message), copy_(std::move(copy)) {}
    const std::string& keptCopy() const { return copy_; }

private:
    std::string copy_;
};

// A file put in place by a rename whose folder the system could not sync afterwards: the save
// stands, but the system did not confirm that it reached the disk (after a crash the old file
// may come back, whole). Raised by writeFileAtomically once the file is in place; the message
// is NotConfirmedMessage.
class ESaveNotConfirmed : public Exception {
public:
    using Exception::Exception;
};
// "The file "PATH" is saved, but ..." with the system's reason.
std::string NotConfirmedMessage(const std::string& path, int error);

class AtomicFileStream : public Stream {
public:
    explicit AtomicFileStream(const std::string& path, size_t bufferBytes = kDefaultBuffer);
    ~AtomicFileStream() override;
    AtomicFileStream(const AtomicFileStream&) = delete;
    AtomicFileStream& operator=(const AtomicFileStream&) = delete;

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    int64_t seek(int64_t offset, SeekOrigin origin) override;
    int64_t size() const override { return end_; }
    void setSize(int64_t newSize) override;

    void commit();
    // Puts the file in place only where `path` holds what the caller expects, at the very moment
    // it does so: no file at all (`expected` empty: of two saves to one new name exactly one
    // succeeds), or the file `expected` describes, unchanged. Anything else raises
    // ESaveConflict and leaves `path` as it is. On success returns the new file's descriptor,
    // open for reading and writing and still locked: the caller owns it (closing it drops the
    // lock), so the file is never unlocked between the write and its use.
    // A file with other names (hard links), or one a rename would not keep the owner, group or
    // attributes of, is written in place (see writeInPlace): through `holder` when it is a
    // descriptor of the expected file open for writing (the one returned then shares its lock),
    // else through one opened here.
    int commitReplacing(const std::optional<FileIdentity>& expected, int holder = -1);
    const std::string& path() const { return path_; }
    // After a commit by rename: empty when the system confirmed that the new file's name reached
    // the disk, else the words to tell the user (NotConfirmedMessage).
    const std::string& unconfirmed() const { return unconfirmed_; }

    static constexpr size_t kDefaultBuffer = 1 << 20;

protected:
    int64_t pos_() const override { return pos; }

private:
    void flush();
    [[nodiscard]] bool prepareCommit();
    [[nodiscard]] bool takeOverAttributes(const struct ::stat& old);
    [[nodiscard]] bool copyAttributes();
    void finishCommit();
    void placeNew();
    void placeOver(const FileIdentity& expected);
    void writeInPlace(int fd);
    void reserveAndKeepCopy(int fd, uint64_t inode);
    void keepCopy(uint64_t inode);
    void copyInPlace(int fd, bool& overwritten);
    void closeTemporary();
    [[noreturn]] void conflict(ESaveConflict::Kind kind);
    void writeAt(const uint8_t* bytes, size_t count, int64_t offset);
    void startWriteBack();
    [[noreturn]] void fail(const std::string& reason);
    void discard() noexcept;

    std::string path_, target_, tmp_;
    std::string unconfirmed_;
    int fd_ = -1;
    // Bytes for the file from bufferAt_ on, not yet written. Left uninitialised: a small file
    // touches only the pages it uses.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0, used_ = 0;
    int64_t bufferAt_ = 0;
    int64_t writeBackFrom_ = 0;  // the file up to here has been handed to the disk
    int64_t pos = 0;
    int64_t end_ = 0;
};

// For tests: asked before each system call of a save that a failure of changes the outcome, by
// the call's name: "open temporary", "flock temporary", "write temporary", "truncate temporary"
// (setSize), "fchown", "listxattr", "getxattr", "fsetxattr", "fremovexattr" (the old file's
// attributes given to the temporary), "fchmod", "fsync temporary", "rename into place",
// "link into place" and "claim" (a new name taken where the rename cannot refuse to replace),
// "rename over" (where it cannot exchange), "unlink temporary", "unlink old file", "open
// folder", "fsync folder", "open in place", "rename to kept copy", "link kept copy",
// "read kept copy", "write in place", "truncate in place", "fsync in place", "unlink kept copy",
// "futimens" (the time put back after a failed save in place changed it), "exchange back" (the
// file another program put in place meanwhile, given back its name), "rename to kept name" and
// "link kept name" (that file, when it could not be given back), and by the clean-up
// "flock stale temporary"; also "half written in place", before the write that passes the
// middle of a file written in place. A hook that returns an error number makes that call fail
// with it; 0 lets the call go on. A hook may also end the process there, as a crash would.
// "fallocate" is asked after the call is made, so that it fails as on a disk that fills part
// way. Not asked: close (the content is synced before, so its answer changes nothing); the lock
// taken on a file written in place through a descriptor opened for it (its failure leaves the
// file saved and held without a lock, as on a file system without locks); the copy of a
// holder's descriptor that a save in place returns (fcntl); the removal of what a failed save
// made (its temporary, which the next clean-up takes should it stay, and an empty claim);
// sync_file_range (a hint); the clean-up's open and unlink; and the calls that only look (stat,
// readdir, the temporary's own attributes).
using SaveFaultHook = int (*)(const char* point);
void SetSaveFaultHook(SaveFaultHook hook);

// Whole-file helpers. readFileBytes raises EFOpenError / EReadError.
std::vector<uint8_t> readFileBytes(const std::string& path);
// The file that writing `path` replaces: `path` itself, or the file a symbolic link there leads
// to (through a chain of links; a dangling link leads to the file it names). Raises
// EFCreateError for a loop of links.
std::string saveTargetOf(const std::string& path);

// Removes what writes of `path` through an AtomicFileStream left behind when they were killed
// part way: the hidden temporaries beside the file (beside the link's target for a link), by
// their name pattern, owned by this user and not locked by a write still going on (locked
// through a descriptor open for writing, which NFS's locks need), or that are only another name
// of the file itself. Nothing else is touched, and failures are ignored.
void removeStaleSaveTemporaries(const std::string& path);

// The kept copies of saves written in place that did not finish of the file `path` names now
// (beside it, beside the link's target for a link): ".NAME.XXXXXX.INODE.korbcopy" of any NAME
// whose INODE is the file's, on its file system, so that a save through one name is found by
// every name of the file in that folder; and ".NAME.XXXXXX.korbcopy", which records no inode,
// by its name. Sorted by path.
std::vector<std::string> KeptSaveCopiesOf(const std::string& path);

// A write beyond the process's file-size limit (RLIMIT_FSIZE, how a quota looks to a process)
// raises SIGXFSZ, which by default ends the process. Ignoring it makes the write fail with
// EFBIG, which the stream reports as any other write error. Called once at start-up.
void IgnoreFileSizeSignal();

// Writes through an AtomicFileStream, so a failure never leaves a half-written file.
// Raises EFCreateError / EWriteError, and ESaveNotConfirmed once the file is in place when the
// system did not confirm that it reached the disk.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
// The same for content that `produce` writes into the stream as it goes (no whole-file buffer);
// whatever `produce` raises leaves `path` untouched and passes on.
void writeFileAtomically(const std::string& path, const std::function<void(Stream&)>& produce);

}  // namespace korb
