// The atomic writer every file the user names goes through (AtomicFileStream), and the kept
// copies of its saves in place. Its rules:
//
// 1. A failed save never leaves a half-written file without a whole copy of the new content.
//    The bytes go through a buffer into a temporary file, locked from its making; commit()
//    flushes and fsyncs it, then puts it in place. Until the commit succeeds the file is
//    untouched, and a stream destroyed without a commit removes its temporary.
// 2. By rename where a rename keeps the file what it is: beside the file, ".NAME.XXXXXX.korbsave"
//    in the file's folder, it takes the old file's owner and group (where the system lets this
//    user give them), its extended attributes with its POSIX ACL, and its mode, and is renamed
//    over it; the folder is then fsynced (a folder that cannot be synced leaves the save
//    standing, unconfirmed). A symbolic link stays; the file it leads to is the one written.
// 3. In place where a rename would change the file: a colleague's file (its owner or group
//    cannot be given, an attribute cannot be set), a file with more than one name (hard links,
//    which a rename would leave the old content), and a file whose folder this user may not
//    write (the temporary then lives in the user's own state folder, SaveStateFolder()). The
//    synced temporary is renamed, never replacing a file, to a kept copy: beside the file
//    ".NAME.XXXXXX.INODE.korbcopy", in the state folder "NAME.XXXXXX.DEVICE.INODE.korbcopy", so
//    that every name of the file finds it (KeptSaveCopiesOf). The copy carries what the file
//    carries as far as the saver may give it; one that cannot be given the file's owner takes
//    the file's group where the saver is in it and the file's permission bits (the group's only
//    with the group, never set-id or sticky bits), so whoever could read the file can read it.
// 4. Nothing in the file is changed before room for the new size is reserved and the copy's
//    name is on the disk: its folder fsynced, or, where the file system cannot sync a folder
//    (EINVAL), the whole file system (syncfs); a failure up to there removes the copy and leaves
//    the file as it was (its time put back where it moved; a colleague, who may not set it,
//    is told by ESaveWroteInPlace). From the first byte overwritten on, and cutting the file to
//    a shorter length counts (an empty save too), a failure raises ESaveLeftCopy, which names
//    the copy, and a crash leaves it: the file may be partly written, the copy is whole. Once
//    the file is whole and synced the copy goes.
// 5. Whether `path` may be written is asked of the system (faccessat, which knows ACLs and every
//    group); only root, whom every such test passes, is held to the file's mode bits. A file
//    that may be written in a folder that may not, where the state folder cannot be made either,
//    is refused in words that say so; the file is unchanged.
// 6. New files are made with mode 0666 for the kernel to take the umask off (the mask is never
//    read or changed); a new name is taken only where no file has it.
//
// Write-only: reads return nothing. Seeking back to patch earlier bytes works. Raises
// EFCreateError when the temporary cannot be made or `path` may not be written, and EWriteError
// ("Cannot write file ...", with what failed and the system's reason) when a write or a step of
// the commit fails; either leaves `path` as it was, but for ESaveWroteInPlace and ESaveLeftCopy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

namespace korb {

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

// A save in place failed once it had begun to overwrite the file (a byte written, or the file
// cut): the file may be partly written; its whole new content is kept in keptCopy(), which the
// message names.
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

// The user's own folder for what a save cannot keep beside its file (rule 3):
// $XDG_STATE_HOME/korbinet/saves, $XDG_STATE_HOME being ~/.local/state when unset or not an
// absolute path. Only named here; a save makes it (mode 0700) when it needs it.
std::string SaveStateFolder();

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
    // A file written in place (rule 3) is written through `holder` when it is a descriptor of
    // the expected file open for writing (the one returned then shares its lock), else through
    // one opened here.
    int commitReplacing(const std::optional<FileIdentity>& expected, int holder = -1);
    const std::string& path() const { return path_; }
    // After a commit by rename: empty when the system confirmed that the new file's name reached
    // the disk, else the words to tell the user (NotConfirmedMessage).
    const std::string& unconfirmed() const { return unconfirmed_; }

    static constexpr size_t kDefaultBuffer = 1 << 20;

protected:
    int64_t pos_() const override { return pos; }

private:
    int makeTemporary(const std::string& folder, const std::string& head, mode_t mode, const char* point);
    void flush();
    [[nodiscard]] bool prepareCommit();
    [[nodiscard]] bool takeOverAttributes(const struct ::stat& old);
    [[nodiscard]] bool copyAttributes();
    void shareCopyWithReaders(const struct ::stat& old);
    void finishCommit();
    void placeNew();
    void placeOver(const FileIdentity& expected);
    void writeInPlace(int fd);
    void reserveAndKeepCopy(int fd, const struct ::stat& file);
    void keepCopy(const struct ::stat& file);
    void syncCopysName();
    void copyInPlace(int fd, bool& overwritten);
    void closeTemporary();
    [[noreturn]] void conflict(ESaveConflict::Kind kind);
    void writeAt(const uint8_t* bytes, size_t count, int64_t offset);
    void startWriteBack();
    [[noreturn]] void fail(const std::string& reason);
    void discard() noexcept;

    std::string path_, target_, tmp_;
    std::string unconfirmed_;
    // The temporary lives in the state folder: the file's own folder may not be written.
    bool away_ = false;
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
// the call's name: "open temporary" (beside the file), "open temporary in state folder" (where
// the folder may not be written), "flock temporary", "write temporary", "truncate temporary"
// (setSize), "fchown", "listxattr", "getxattr", "fsetxattr", "fremovexattr" (the old file's
// attributes given to the temporary), "fchmod", "fsync temporary", "rename into place",
// "link into place" and "claim" (a new name taken where the rename cannot refuse to replace),
// "rename over" (where it cannot exchange), "unlink temporary", "unlink old file", "open
// folder", "fsync folder", "syncfs" (where the folder cannot be synced, before the file is
// written in place), "open in place", "rename to kept copy", "link kept copy", "read kept copy",
// "write in place", "truncate in place", "fsync in place", "unlink kept copy", "futimens" (the
// time put back after a failed save in place changed it), "exchange back" (the file another
// program put in place meanwhile, given back its name), "rename to kept name" and "link kept
// name" (that file, when it could not be given back), and by the clean-up "flock stale
// temporary"; also "half written in place", before the write that passes the middle of a file
// written in place. A hook that returns an error number makes that call fail with it; 0 lets the
// call go on. A hook may also end the process there, as a crash would. "fallocate" is asked
// after the call is made, so that it fails as on a disk that fills part way. Not asked: close
// (the content is synced before, so its answer changes nothing); the making of the state folder
// (its failure is the temporary's there); the group and mode given to a kept copy (their failure
// changes only who may read it); the lock taken on a file written in place through a descriptor
// opened for it (its failure leaves the file saved and held without a lock, as on a file system
// without locks); the copy of a holder's descriptor that a save in place returns (fcntl); the
// removal of what a failed save made (its temporary, which the next clean-up takes should it
// stay, and an empty claim); sync_file_range (a hint); the clean-up's open and unlink; and the
// calls that only look (stat, readdir, the temporary's own attributes).
using SaveFaultHook = int (*)(const char* point);
void SetSaveFaultHook(SaveFaultHook hook);

// The file that writing `path` replaces: `path` itself, or the file a symbolic link there leads
// to (through a chain of links; a dangling link leads to the file it names). Raises
// EFCreateError for a loop of links.
std::string saveTargetOf(const std::string& path);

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
