#include "shell/uKorbDoc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/StatData_File.h"
#include "core/uMatrix_VarInfo.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/MemoryCheck.h"
#include "platform/rtl/OpenFile.h"

namespace korb {

namespace {

constexpr int16_t kVersionTag = 10;
constexpr int16_t kVariableInfoTag = 30;
constexpr int16_t kWorklogTag = 50;
constexpr int16_t kFilterHistoryTag = 60;
constexpr int16_t kVariableGroupsTag = 70;
constexpr int kVersionWithoutVersionBlock = 80;
constexpr int kTextHistoryVersion = 98;
// Measured with a data window showing the file (see MemoryToHold).
constexpr uint64_t kMemoryPerRecord = 64;

void WriteStrings(const std::vector<std::string>& list, Stream& s) {
    s.writeI32(int32_t(list.size()));
    for (const std::string& t : list) s.writeLenString(t);
}

// Clears `list` first; the count is checked against the remaining bytes (4 at least per text).
void ReadStrings(std::vector<std::string>& list, Stream& s) {
    list.clear();
    const int32_t n = s.readI32();  // untrusted
    if (n <= 0) return;
    s.requireRemaining(uint64_t(n) * 4);
    list.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) list.push_back(s.readLenString());
}

// The filter history of version 98: text lines to the end of the file, each ended by CR LF.
std::vector<std::string> readTextLines(Stream& s) {
    const std::string text = s.readBytes(size_t(s.remaining()));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Everything a file holds, read before any of it replaces the document.
struct LoadedFile {
    int version = kVersionWithoutVersionBlock;
    std::unique_ptr<TStatDSData> store = std::make_unique<TStatDSData>();
    TVariableInfoSet variableInfo;
    TAppOptions options;
    std::vector<TWorklog> worklog;
    std::vector<std::string> history;
    std::vector<TVariableGroup> groups;
};

// What holding a data set of `records` records whose block has `blockBytes` bytes takes, beyond
// the cells themselves (no more than the block's bytes): per record the store's flags, comment
// and index entries, the table model and the two grids' row headers, which keep an entry for
// every row; and the load's own buffers.
uint64_t MemoryToHold(uint64_t blockBytes, uint64_t records) {
    return blockBytes + records * kMemoryPerRecord + (uint64_t(16) << 20);
}

// Refuses a file whose data set would not fit in the memory left, before anything is allocated
// for it: the field and record counts are read ahead and the stream put back. Each field's
// description takes 12 bytes at least and each record a byte at least: a count beyond what the
// bytes left can hold is damage, which the block's reader refuses with the stream's read error,
// not a need for memory.
void checkDataFits(Stream& s, const std::string& checkedAs, int64_t fileBytes) {
    if (checkedAs.empty() || s.remaining() < 8) return;
    const int64_t at = s.position();
    const int32_t fields = s.readI32();   // untrusted
    const int32_t records = s.readI32();  // untrusted
    const uint64_t left = uint64_t(s.remaining());
    s.setPosition(at);
    if (fields < 0 || records < 0) return;  // the block's reader refuses them
    const uint64_t descriptions = uint64_t(fields) * 12;
    const uint64_t recordsHeld = left > descriptions ? left - descriptions : 0;
    if (uint64_t(records) > recordsHeld) return;
    CheckLoadFits(checkedAs, uint64_t(fileBytes), MemoryToHold(left + 8, uint64_t(records)));
}

void readBlocks(Stream& s, LoadedFile& f, const std::string& checkedAs) {
    const int64_t fileBytes = s.size();
    while (s.remaining() > 0) {
        const int16_t tag = s.readI16();
        switch (tag) {
            case kVersionTag:
                f.version = s.readI32();
                break;
            case kDataSetBlockTag:
                checkDataFits(s, checkedAs, fileBytes);
                LoadFromStream(*f.store, s, f.version);
                break;
            case kVariableInfoTag:
                f.variableInfo.LoadFromStream(s);
                break;
            case kOptionsTag:
                f.options.LoadFromStream(s, f.version);
                break;
            case kWorklogTag: {
                f.worklog.clear();
                const int32_t n = s.readI32();  // untrusted
                if (n > 0) s.requireRemaining(uint64_t(n) * 20);  // five lengths per page
                for (int32_t i = 0; i < n; ++i) {
                    TWorklog page;
                    page.LoadFromStream(s);
                    f.worklog.push_back(std::move(page));
                }
                break;
            }
            case kFilterHistoryTag:
                if (f.version == kTextHistoryVersion) f.history = readTextLines(s);
                else ReadStrings(f.history, s);
                break;
            case kVariableGroupsTag: {
                f.groups.clear();
                const int32_t n = s.readI32();  // untrusted
                if (n > 0) s.requireRemaining(uint64_t(n) * 8);  // name length and member count
                for (int32_t i = 0; i < n; ++i) {
                    TVariableGroup g;
                    g.Name = s.readLenString();
                    ReadStrings(g.Members, s);
                    f.groups.push_back(std::move(g));
                }
                break;
            }
            default:
                throw EReadError(kUnknownFileTag);
        }
    }
}

}  // namespace

int VersionForSaveAsFilter(int filterIndex) {
    switch (filterIndex) {
        case 2: return 96;
        case 3: return 94;
        case 4: return 92;
        default: return 99;
    }
}

int SaveAsFilterForVersion(int version) {
    if (version <= 92) return 4;
    if (version <= 94) return 3;
    if (version > 96) return 1;
    return 2;
}

int VersionToWrite(int version) { return version < 92 ? 99 : version; }

// ---- TOpenDataFile ----------------------------------------------------------------------------

std::string ReadOnlySaveRefusedMessage(const std::string& path) {
    return std::string(kReadOnlySaveRefused) + "\n\"" + PathInMessage(path) + "\"";
}

std::string FileLostMessage(const std::string& path) {
    return "The file \"" + PathInMessage(path) +
           "\" was replaced or changed by another program since it was opened here. This "
           "document is now read-only: use Save As to keep your changes under another name.";
}

std::string NameTakenMessage(const std::string& path) {
    return "Cannot create file \"" + PathInMessage(path) +
           "\". Another program made a file of this name while this document was being saved. "
           "Nothing was replaced and your changes are not saved.";
}

std::string ChangedSinceConfirmedMessage(const std::string& path) {
    return "Cannot write file \"" + PathInMessage(path) +
           "\". Another program changed the file after you chose to replace it. Nothing was "
           "replaced and your changes are not saved.";
}

std::string FileInUseMessage(const std::string& path) {
    return "Cannot write file \"" + PathInMessage(path) +
           "\". It is open in another window or program. Nothing was replaced and your changes "
           "are not saved.";
}

TOpenDataFile::TOpenDataFile(const std::string& path) : path_(path) {
    // A save elsewhere replaces the file by renaming a new one over it, locked before the
    // rename: a lock won on a file that is no longer the one named was won on a file the other
    // program has just let go. Looked up again, the name leads to the file that is now held.
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        int fd = -1;
        try {
            fd = OpenRegularFile(path, O_RDWR);
        } catch (const ENotAFile&) {
            throw;
        } catch (const EFOpenError&) {
            break;  // not writable here: read-only
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            break;
        }
        const std::optional<FileIdentity> held = FileIdentityOfHandle(fd);
        const std::optional<FileIdentity> named = FileIdentityOf(path);
        if (held && named && held->sameFile(*named)) {
            fd_ = fd;
            identity_ = *held;
        } else {
            ::close(fd);
        }
    }
    if (fd_ < 0) {
        readOnly_ = true;
        fd_ = OpenRegularFile(path, O_RDONLY);
        identity_ = FileIdentityOfHandle(fd_).value_or(FileIdentity{});
    }
}

TOpenDataFile::TOpenDataFile(const std::string& path, int fd) : path_(path), fd_(fd) {
    identity_ = FileIdentityOfHandle(fd_).value_or(FileIdentity{});
}

TOpenDataFile::~TOpenDataFile() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

bool TOpenDataFile::heldAt(const std::string& path) const {
    const std::optional<FileIdentity> now = FileIdentityOfHandle(fd_);
    const std::optional<FileIdentity> named = FileIdentityOf(path);
    return now && named && *now == identity_ && *named == identity_;
}

void TOpenDataFile::wroteHere() { identity_ = FileIdentityOfHandle(fd_).value_or(identity_); }

void TOpenDataFile::letGo() {
    if (!readOnly_) ::flock(fd_, LOCK_UN);
    readOnly_ = true;
}

TOpenDataFile::Contents TOpenDataFile::readAll() const {
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) throw EReadError();
    Contents c;
    c.size = size_t(st.st_size);
    c.data.reset(new uint8_t[c.size ? c.size : 1]);
    size_t done = 0;
    while (done < c.size) {
        const ssize_t n = ::pread(fd_, c.data.get() + done, c.size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EReadError();
        done += size_t(n);
    }
    return c;
}

namespace {

// Reads the file a TOpenDataFile holds, through its descriptor: what is read is the file that
// is held, whatever the name leads to meanwhile. Buffered, as the blocks are read in small
// pieces.
class HeldFileReader : public Stream {
public:
    explicit HeldFileReader(const TOpenDataFile& file) : fd_(file.handle()) {
        struct ::stat st {};
        if (::fstat(fd_, &st) != 0) throw EReadError();
        size_ = st.st_size;
    }
    size_t read(void* buffer, size_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < count && pos_at < size_) {
            if (pos_at >= bufferAt_ + int64_t(used_) || pos_at < bufferAt_) {
                if (count - done >= kBuffer) {  // a large piece goes straight to its place
                    const size_t n = readAt(out + done, count - done);
                    if (n == 0) break;
                    done += n;
                    pos_at += int64_t(n);
                    continue;
                }
                bufferAt_ = pos_at;
                used_ = readAt(buffer_.get(), kBuffer);
                if (used_ == 0) break;
            }
            const size_t offset = size_t(pos_at - bufferAt_);
            const size_t n = std::min(count - done, used_ - offset);
            std::memcpy(out + done, buffer_.get() + offset, n);
            done += n;
            pos_at += int64_t(n);
        }
        return done;
    }
    size_t write(const void*, size_t) override { throw EWriteError(); }
    int64_t seek(int64_t offset, SeekOrigin origin) override {
        const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_at : size_;
        if (base + offset < 0) throw EReadError("Stream seek before the start");
        pos_at = base + offset;
        return pos_at;
    }
    int64_t size() const override { return size_; }
    void setSize(int64_t) override { throw EWriteError(); }

protected:
    int64_t pos_() const override { return pos_at; }

private:
    static constexpr size_t kBuffer = 64 << 10;
    size_t readAt(uint8_t* into, size_t count) {
        for (;;) {
            const ssize_t n = ::pread(fd_, into, count, off_t(pos_at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EReadError(std::string("Stream read error: ") + std::strerror(errno));
            return size_t(n);
        }
    }
    int fd_;
    int64_t size_ = 0;
    int64_t pos_at = 0;
    std::unique_ptr<uint8_t[]> buffer_{new uint8_t[kBuffer]};
    int64_t bufferAt_ = 0;
    size_t used_ = 0;
};

}  // namespace

// ---- TKorbDocument ----------------------------------------------------------------------------

TKorbDocument::TKorbDocument(SettingsStore* registry) : Options(registry) {}

TKorbDocument::~TKorbDocument() = default;

void TKorbDocument::SaveToStream(Stream& s, int version) const {
    const int v = VersionToWrite(version);
    const TStatDSData& store = *DataSet.DataStore();
    s.writeI16(kVersionTag);
    s.writeI32(v);
    korb::SaveToStream(store, s, v);
    if (v <= 94) {
        TVariableInfoSet info;
        for (int32_t c = 0; c < store.GetFieldCount(); ++c) {
            const TStatCol& col = *store.GetColumn(c);
            TVariableInfo& item = *info.GetItem(info.Add(col.Name));
            item.Mean = col.Mean;
            item.StdDev = col.StdDev;
            item.LowerSpec = col.LowerSpec;
            item.UpperSpec = col.UpperSpec;
        }
        info.SaveToStream(s, v);
    }
    Options.SaveToStream(s, v);
    if (v > 95) {
        s.writeI16(kWorklogTag);
        s.writeI32(int32_t(Worklog.size()));
        for (const TWorklog& page : Worklog) page.SaveToStream(s);
    }
    if (v > 97) {
        s.writeI16(kFilterHistoryTag);
        if (v == kTextHistoryVersion) {
            for (const std::string& t : FilterHistory) s.writeBytes(t + "\r\n");
        } else {
            WriteStrings(FilterHistory, s);
        }
    }
    if (v > 98) {
        s.writeI16(kVariableGroupsTag);
        s.writeI32(int32_t(VariableGroups.size()));
        for (const TVariableGroup& g : VariableGroups) {
            s.writeLenString(g.Name);
            WriteStrings(g.Members, s);
        }
    }
}

namespace {

// Reads a whole file from `s` and, only when all of it was read, puts it in place of the
// document's content. The data set is left open.
void loadDocument(TKorbDocument& doc, Stream& s, const std::string& checkedAs = {}) {
    LoadedFile f;
    f.options = doc.Options;  // items a file lacks keep the window's values
    readBlocks(s, f, checkedAs);
    // Block 30 gives older files their variable parameters: the first column of the same
    // name, without regard to case, takes each entry's values.
    for (int i = 0; i < f.variableInfo.GetCount(); ++i) {
        const TVariableInfo& item = *f.variableInfo.GetItem(i);
        if (TStatCol* col = f.store->FindColumn(item.Name)) {
            col->Mean = item.Mean;
            col->StdDev = item.StdDev;
            col->LowerSpec = item.LowerSpec;
            col->UpperSpec = item.UpperSpec;
        }
    }
    doc.DataSet.DisableControls();
    doc.DataSet.Close();
    doc.DataSet.SetDataStore(std::move(f.store));
    doc.Options = f.options;
    doc.Worklog = std::move(f.worklog);
    doc.FilterHistory = std::move(f.history);
    doc.VariableGroups = std::move(f.groups);
    doc.FileVersion = f.version;
    doc.DataSet.Open();
    doc.DataSet.EnableControls();
}

}  // namespace

void TKorbDocument::LoadFromBytes(std::span<const uint8_t> bytes) {
    SpanStream s(bytes);
    loadDocument(*this, s);
}

std::string KeptCopyMessage(const std::string& path, const std::vector<std::string>& copies) {
    std::string names;
    for (size_t i = 0; i < copies.size(); ++i)
        names += (i == 0 ? "" : i + 1 == copies.size() ? " and " : ", ") + ("\"" + PathInMessage(copies[i]) + "\"");
    return "A save of \"" + PathInMessage(path) + "\" did not finish: the whole content it was writing is kept in " +
           names + ", and the file may be partly written. To use that content, give the copy a name "
           "ending in .kbf and open it.";
}

void TKorbDocument::LoadFromFile(const std::string& path) {
    auto file = std::make_unique<TOpenDataFile>(path);
    // What a save of this file killed part way left beside it goes now; a save in place that
    // did not finish left a copy of its content, which stays, and the user is told of it.
    removeStaleSaveTemporaries(path);
    const std::vector<std::string> copies = KeptSaveCopiesOf(path);
    // Read as a stream, a chunk at a time, into the new store: no copy of the whole file is
    // held beside the store it fills.
    HeldFileReader in(*file);
    try {
        loadDocument(*this, in, "'" + PathInMessage(path) + "'");
    } catch (const Exception& e) {
        if (copies.empty()) throw;
        std::string text = e.what();
        if (!text.empty() && text.back() != '.') text += '.';
        text += " " + KeptCopyMessage(path, copies);
        if (dynamic_cast<const EReadError*>(&e)) throw EReadError(text);
        throw Exception(text);
    }
    keptCopyNotice_ = copies.empty() ? std::nullopt : std::optional(KeptCopyMessage(path, copies));
    readOnly_ = file->readOnly();
    file_ = std::move(file);
    fileName_ = path;
    Modified = false;
}

void TKorbDocument::SaveToFile(const std::string& path, const std::optional<FileIdentity>& replacing) {
    // The file this document holds, by its name or by another name of the same file (Linux
    // file names are case-sensitive: only the very same name or a link is the same file).
    const std::optional<FileIdentity> named = FileIdentityOf(path);
    const bool own = file_ && (path == file_->path() || (named && named->sameFile(file_->identity())));
    if (own && readOnly_) throw Exception(ReadOnlySaveRefusedMessage(path));
    const auto lose = [&] {
        file_->letGo();
        readOnly_ = true;
        throw Exception(FileLostMessage(path));
    };
    std::optional<FileIdentity> expected;
    // A file the user agreed to replace is held locked until it is replaced, so that no
    // other window takes it for writing meanwhile.
    int replacedLock = -1;
    struct CloseOnExit {
        int& fd;
        ~CloseOnExit() { if (fd >= 0) ::close(fd); }
    } closeReplaced{replacedLock};
    if (own) {
        if (!file_->heldAt(path)) lose();
        expected = file_->identity();
    } else if (replacing && named) {
        if (*named != *replacing) throw Exception(ChangedSinceConfirmedMessage(path));
        replacedLock = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (replacedLock < 0) replacedLock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (replacedLock >= 0 && ::flock(replacedLock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            throw Exception(FileInUseMessage(path));
        expected = *replacing;
    } else if (named) {
        throw Exception(NameTakenMessage(path));  // not to be replaced unasked
    }
    // Streamed: the blocks go to the temporary file as they are written, without a copy of
    // the whole file in memory. The temporary, locked from its start, becomes the held file;
    // a file with other names is written in place through the locked descriptor held here.
    int written = -1;
    std::string unconfirmed;
    saveNotice_.reset();
    try {
        AtomicFileStream out(path);
        SaveToStream(out, FileVersion);
        written = out.commitReplacing(expected, own ? file_->handle() : replacedLock);
        unconfirmed = out.unconfirmed();
    } catch (const ESaveConflict&) {
        if (own) lose();
        if (expected) throw Exception(ChangedSinceConfirmedMessage(path));
        throw Exception(NameTakenMessage(path));
    } catch (const ESaveWroteInPlace&) {
        // The held file was written in place (part of its bytes, or only its time), under this
        // window's lock: it is still this window's, in the state this write left it.
        if (own) file_->wroteHere();
        throw;
    }
    file_ = std::make_unique<TOpenDataFile>(path, written);
    readOnly_ = false;
    Modified = false;
    if (!unconfirmed.empty()) saveNotice_ = unconfirmed;
}

void TKorbDocument::SaveAs(const std::string& path, int filterIndex,
                           const std::optional<FileIdentity>& replacing) {
    const int previous = FileVersion;
    FileVersion = VersionForSaveAsFilter(filterIndex);
    try {
        SaveToFile(path, replacing);
    } catch (...) {
        FileVersion = previous;
        throw;
    }
    fileName_ = path;
    readOnly_ = false;
}

TKorbDocument::FileSettings TKorbDocument::StoredFileSettings() const {
    FileSettings fs;
    const TStatDSData& store = *DataSet.DataStore();
    for (int32_t c = 0; c < store.GetFieldCount(); ++c)
        if (!store.GetColumn(c)->Visible) fs.hiddenFields = true;
    for (int32_t r = 0; r < store.GetRecordFlagCount(); ++r)
        if (!store.GetRecordVisible(r)) {
            fs.hiddenRecords = true;
            break;
        }
    fs.filter = !store.Index().FilterText.empty();
    fs.worklog = !Worklog.empty();
    return fs;
}

void TKorbDocument::ApplyFileSettings(bool keepFieldVisibility, bool keepRecordVisibility,
                                      bool keepFilter, bool keepWorklog) {
    if (!keepWorklog) Worklog.clear();
    if (keepFieldVisibility && keepRecordVisibility && keepFilter) return;
    DataSet.DisableControls();
    DataSet.Close();
    TStatDSData& store = *DataSet.DataStore();
    if (!keepFieldVisibility)
        for (int32_t c = 0; c < store.GetFieldCount(); ++c) store.GetColumn(c)->Visible = true;
    if (!keepRecordVisibility)
        for (int32_t r = 0; r < store.GetRecordFlagCount(); ++r) store.SetRecordVisible(r, true);
    if (!keepFilter) store.Index().SetFilter("");
    store.Index().Rebuild();
    DataSet.Open();
    DataSet.EnableControls();
}

}  // namespace korb
