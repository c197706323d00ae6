// The document of a data window as the data file holds it: the data set, the per-file options,
// the worklog, the filter history and the variable groups, with the file's format version.
// The file is a sequence of tagged blocks (10 version, 20 data set, 30 variable information,
// 40 options, 50 worklog, 60 filter history, 70 variable groups); which blocks a version holds:
//   99: 10 20 40 50 60 70     98: 10 20 40 50 60(text)     96: 10 20 40 50     94, 92: 10 20 30 40
// A file without block 10 is version 80; a version below 92 is saved as 99.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/rtl/Stream.h"
#include "shell/uOptions.h"
#include "shell/uWorklog.h"

namespace korb {

struct TVariableGroup {
    std::string Name;
    std::vector<std::string> Members;
    bool operator==(const TVariableGroup&) const = default;
};

// Texts of the container's errors.
inline constexpr const char* kUnknownFileTag = "Unknown file tag.";
inline constexpr const char* kReadOnlySaveRefused =
    "This file is Read-Only. You must use a different file name.";
inline constexpr const char* kReadOnlyWarning =
    "File is read-only or may currently opened by another user. You will not be able to save "
    "changes to this document.";

// A save of a read-only file under its own name refused: kReadOnlySaveRefused, and the file's
// name on a second line.
std::string ReadOnlySaveRefusedMessage(const std::string& path);
// Why a save put nothing in place; the name of the file follows the opening words.
std::string FileLostMessage(const std::string& path);
std::string NameTakenMessage(const std::string& path);
std::string ChangedSinceConfirmedMessage(const std::string& path);
std::string FileInUseMessage(const std::string& path);
// What a kept copy of a save in place that did not finish (see AtomicFileStream) holds, and how
// to take it; named at the next open of the file.
std::string KeptCopyMessage(const std::string& path, const std::vector<std::string>& copies);

// The version each filter of the Save As dialog writes, and the filter preselected for a version.
int VersionForSaveAsFilter(int filterIndex);  // 1 -> 99, 2 -> 96, 3 -> 94, 4 -> 92
int SaveAsFilterForVersion(int version);
// The version a document of `version` is written as.
int VersionToWrite(int version);

// An open data file, kept open (and locked against other writers) while its window lives.
class TOpenDataFile {
public:
    // Opens for reading and writing with an exclusive lock; when that fails (no write access,
    // or another program holds the lock) for reading only. Raises EFOpenError when neither works.
    // A file locked for writing is always the one the path names once the lock is had: a file
    // replaced in the instant between the open and the lock is let go and the new one taken.
    explicit TOpenDataFile(const std::string& path);
    // Takes over `fd`, the file just written at `path`, open for reading and writing and locked.
    TOpenDataFile(const std::string& path, int fd);
    ~TOpenDataFile();
    TOpenDataFile(const TOpenDataFile&) = delete;
    TOpenDataFile& operator=(const TOpenDataFile&) = delete;

    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    int handle() const { return fd_; }
    // The file as it was opened or last written here.
    const FileIdentity& identity() const { return identity_; }
    // Whether `path` names this very file, unchanged since it was opened or written here.
    bool heldAt(const std::string& path) const;
    // The file was written here, in place, by a save that failed part way: still this window's.
    void wroteHere();
    // The file is no longer this window's to write: its lock goes.
    void letGo();
    // The whole file. The buffer is not zeroed first: the read fills every byte.
    struct Contents {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        std::span<const uint8_t> bytes() const { return {data.get(), size}; }
    };
    Contents readAll() const;

private:
    std::string path_;
    int fd_ = -1;
    bool readOnly_ = false;
    FileIdentity identity_;
};

class TKorbDocument {
public:
    // A new document: options from the built-in defaults and the registry's defaults.
    explicit TKorbDocument(SettingsStore* registry = nullptr);
    ~TKorbDocument();

    TStatDataSet DataSet;
    TAppOptions Options;
    std::vector<TWorklog> Worklog;
    std::vector<std::string> FilterHistory;
    std::vector<TVariableGroup> VariableGroups;
    int FileVersion = 99;

    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }
    bool Modified = false;

    // The whole document as a file of `version` (below 92: 99).
    void SaveToStream(Stream& stream, int version) const;
    // Reads a whole file's bytes. All or nothing: a damaged or truncated file raises
    // EReadError (the stream's read error, "Unknown file tag." or "Invalid file format.") and
    // leaves the document as it was. The data set is left open.
    void LoadFromBytes(std::span<const uint8_t> bytes);

    // Opens `path` (read-only when it cannot be had for writing), reads it, and keeps it open.
    // Kept copies of saves of it that did not finish (KeptSaveCopiesOf) are named: in
    // KeptCopyNotice() after the load, in the message of a load that fails.
    void LoadFromFile(const std::string& path);
    const std::optional<std::string>& KeptCopyNotice() const { return keptCopyNotice_; }
    // Writes the document to `path` in FileVersion (below 92: 99), through a temporary file
    // put in place of the old one, and keeps the new file open and locked from the moment it
    // is written (its lock never lapses). What may be at `path`:
    //  - the file this document holds, unchanged since it was opened or last saved here;
    //    saving it read-only raises Exception(ReadOnlySaveRefusedMessage). Replaced, removed or
    //    written by another program, it is no longer this document's: the document turns
    //    read-only and Exception(FileLostMessage) is raised;
    //  - the file `replacing` describes, which the user agreed to replace, unchanged since,
    //    and held by no other window (ChangedSinceConfirmedMessage, FileInUseMessage);
    //  - nothing: the file is made only when no other file of the name appears meanwhile
    //    (NameTakenMessage).
    // Any failure leaves the files on disk, the file name and the document's state (Modified
    // too) as they were, but for the read-only turn above, and for a file with other names
    // (hard links) whose save in place failed part way: it may be partly written, and the
    // message (ESaveLeftCopy) names the copy that holds the new content whole; the document
    // keeps the file and its lock, and saving again writes it whole. A save in place that
    // failed having changed only the file's time (which only the owner may put back) leaves the
    // file this document's too (ESaveWroteInPlace).
    // A save that stands, but that the system did not confirm on the disk, says so in
    // SaveNotice() (NotConfirmedMessage); empty after any other save.
    void SaveToFile(const std::string& path,
                    const std::optional<FileIdentity>& replacing = std::nullopt);
    const std::optional<std::string>& SaveNotice() const { return saveNotice_; }
    // Save As: the filter's version, the save, then the new name; the window becomes writable.
    void SaveAs(const std::string& path, int filterIndex,
                const std::optional<FileIdentity>& replacing = std::nullopt);

    // What the "Apply File Settings" question is about after a load.
    struct FileSettings {
        bool hiddenFields = false, hiddenRecords = false, filter = false, worklog = false;
        bool any() const { return hiddenFields || hiddenRecords || filter || worklog; }
    };
    FileSettings StoredFileSettings() const;
    // Drops the stored settings the user chose not to keep.
    void ApplyFileSettings(bool keepFieldVisibility, bool keepRecordVisibility, bool keepFilter,
                           bool keepWorklog);

private:
    std::string fileName_;
    bool readOnly_ = false;
    std::unique_ptr<TOpenDataFile> file_;
    std::optional<std::string> keptCopyNotice_;
    std::optional<std::string> saveNotice_;
};

}  // namespace korb
