#include "core/StatData_File.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

bool knownType(int32_t type) {
    return type == ftString || type == ftInteger || type == ftBoolean || type == ftFloat ||
           type == ftDateTime;
}

// Bytes of one cell in the file: a String's declared size, 2 for Boolean, 8 for the others.
int32_t fileCellSize(TFieldType type, int32_t size) {
    return type == ftString ? size : type == ftBoolean ? 2 : 8;
}

// Records are written in tiles and read in chunks of about this many bytes.
constexpr int32_t kTileBytes = 64 << 10;
constexpr size_t kChunkBytes = 1 << 20;
constexpr size_t kRecordsAtATime = 128;  // records of a chunk put into the columns at a time
// A block whose records take at least this many bytes has its number cells stored straight to
// memory (see streamCells).
constexpr uint64_t kStreamedRecordBytes = uint64_t(8) << 20;

// One column's cells of records first .. first + n - 1 in the file's form, the cell of record
// first + i going to base + starts[i]: a String's text up to its first zero byte and zeros to
// its declared size, an Integer's 32 bits and 4 zero bytes, 2 bytes of Boolean, 8 of the
// others. Every byte of the cell is written, so the tile needs no clearing first.
void writeColumn(const TStatCol& col, int32_t first, int32_t n, int32_t size, uint8_t* base,
                 const size_t* starts) {
    switch (col.FieldType) {
        case ftString:
            for (int32_t i = 0; i < n; ++i) {
                const std::string_view t = col.GetText(first + i);
                const size_t k = std::min(t.size(), size_t(size));
                uint8_t* dst = base + starts[i];
                std::memcpy(dst, t.data(), k);
                std::memset(dst + k, 0, size_t(size) - k);
            }
            break;
        case ftInteger:
            for (int32_t i = 0; i < n; ++i) {
                const int64_t x = uint32_t(col.GetInteger(first + i));  // high half zero
                std::memcpy(base + starts[i], &x, 8);
            }
            break;
        case ftBoolean:
            for (int32_t i = 0; i < n; ++i) {
                const int16_t x = col.GetBoolean(first + i);
                std::memcpy(base + starts[i], &x, 2);
            }
            break;
        default:
            for (int32_t i = 0; i < n; ++i) {
                const double x = col.GetFloat(first + i);
                std::memcpy(base + starts[i], &x, 8);
            }
            break;
    }
}

// A String cell into a column slot of zero bytes: the first `size` bytes of src up to the first
// zero byte (so bytes a writer left after the zero are dropped). Eight bytes at a time.
void copyTextCell(uint8_t* dst, const uint8_t* src, size_t size) {
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (; k + 8 <= size; k += 8) {
            uint64_t x;
            std::memcpy(&x, src + k, 8);
            // Flags bytes that are zero (and maybe some after the first): the lowest is the first.
            const uint64_t zeros = (x - ones) & ~x & highs;
            if (zeros) {
                const int before = std::countr_zero(zeros) / 8;  // bytes ahead of the zero
                x &= before ? ~uint64_t(0) >> (64 - 8 * before) : 0;
                std::memcpy(dst + k, &x, 8);
                return;
            }
            std::memcpy(dst + k, &x, 8);
        }
    }
    for (; k < size && src[k]; ++k) dst[k] = src[k];
}

// Cells of Width bytes (4 or 8) at dst, dst + Width, ... from base + starts[i], stored past the
// caches where the machine has such stores and dst is aligned to the width; false where not, with
// nothing stored. A large load writes far more than the caches hold: its cells would only push out
// the chunk being read, and each line of fresh memory would first be read in to be written.
// storeFence() then orders these stores before anything that follows.
template <size_t Width>
bool streamCells(uint8_t* dst, const uint8_t* base, const size_t* starts, int32_t n) {
#if defined(__x86_64__)
    if (reinterpret_cast<uintptr_t>(dst) % Width != 0) return false;
    using Cell = std::conditional_t<Width == 8, long long, int>;
    for (int32_t i = 0; i < n; ++i, dst += Width) {
        Cell x;
        std::memcpy(&x, base + starts[i], Width);
        if constexpr (Width == 8) _mm_stream_si64(reinterpret_cast<long long*>(dst), x);
        else _mm_stream_si32(reinterpret_cast<int*>(dst), x);
    }
    return true;
#else
    (void)dst, (void)base, (void)starts, (void)n;
    return false;
#endif
}

void storeFence() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

// One column's cells of records pos .. pos + n - 1, zero bytes so far, from the file, the cell of
// record pos + i being size bytes at base + starts[i]: a String's text up to its first zero byte,
// an Integer's low 32 bits, 2 bytes of Boolean, 8 of the others. With stream, Integer, Float and
// DateTime cells go past the caches (the caller fences).
void readColumn(TStatCol& col, int32_t pos, int32_t n, int32_t size, const uint8_t* base,
                const size_t* starts, bool stream) {
    // Integer, Boolean, Float and DateTime cells keep the first bytes of the file's cell as
    // they are.
    const auto copy = [&](size_t width) {
        uint8_t* dst = col.Slots(pos);
        if (stream && width == 8 && streamCells<8>(dst, base, starts, n)) return;
        if (stream && width == 4 && streamCells<4>(dst, base, starts, n)) return;
        for (int32_t i = 0; i < n; ++i, dst += width) std::memcpy(dst, base + starts[i], width);
    };
    switch (col.FieldType) {
        case ftString: {
            const size_t width = col.SlotWidth();
            const size_t text = std::min(size_t(size), size_t(col.Size));  // the longest text kept
            uint8_t* dst = col.Slots(pos);
            for (int32_t i = 0; i < n; ++i, dst += width) copyTextCell(dst, base + starts[i], text);
            break;
        }
        case ftInteger:
            copy(4);
            break;
        case ftBoolean:
            copy(2);
            break;
        default:
            copy(8);
            break;
    }
}

struct Descriptor {
    std::string name, label, expression;
    TFieldType type = ftUnknown;
    int32_t size = 0;
    int16_t decimals = -1;
    bool visible = true;
    double mean = kParamNotSet, stdDev = kParamNotSet, lowerSpec = kParamNotSet,
           upperSpec = kParamNotSet;
};

}  // namespace

size_t DataSetBlockSize(const TStatDSData& store, int v) {
    const int32_t fieldCount = store.GetFieldCount();
    const int32_t recordCount = fieldCount > 0 ? store.GetRecordFlagCount() : 0;
    size_t n = 2 + 4 + 4;
    size_t record = (v > 92 ? 1 : 0) + (v > 96 ? 4 : 0);
    for (int32_t c = 0; c < fieldCount; ++c) {
        const TStatCol& col = *store.GetColumn(c);
        n += 4 + col.Name.size() + 4 + 4;
        if (v > 80) n += 4 + col.Label.size() + 4 + col.Expression().size();
        if (v > 91) n += 2;
        if (v > 92) n += 1;
        if (v > 94) n += 32;
        record += size_t(fileCellSize(col.FieldType, col.Size));
    }
    n += record * size_t(recordCount);
    if (v > 96)
        for (int32_t r = 0; r < recordCount; ++r) n += store.GetComment(r).size();
    if (v > 92) n += 4 + store.Index().FilterText.size();
    return n;
}

void SaveToStream(const TStatDSData& store, Stream& s, int v) {
    const int32_t fieldCount = store.GetFieldCount();
    const int32_t recordCount = fieldCount > 0 ? store.GetRecordFlagCount() : 0;
    s.writeI16(kDataSetBlockTag);
    s.writeI32(fieldCount);
    s.writeI32(recordCount);
    int32_t recordBytes = 0;
    for (int32_t c = 0; c < fieldCount; ++c) {
        const TStatCol& col = *store.GetColumn(c);
        s.writeLenString(col.Name);
        if (v > 80) {
            s.writeLenString(col.Label);
            s.writeLenString(col.Expression());
        }
        s.writeI32(col.FieldType);
        const int32_t size = fileCellSize(col.FieldType, col.Size);
        s.writeI32(size);
        if (v > 91) s.writeI16(col.Decimals);
        if (v > 92) s.writeU8(col.Visible ? 1 : 0);
        if (v > 94) {
            s.writeF64(col.Mean);
            s.writeF64(col.StdDev);
            s.writeF64(col.LowerSpec);
            s.writeF64(col.UpperSpec);
        }
        recordBytes += size;
    }
    // Records in tiles of a few hundred (about kTileBytes, so a tile stays in the cache): each
    // tile's bytes are laid out in one buffer, column by column, and written at once.
    const int32_t trailer = (v > 92 ? 1 : 0) + (v > 96 ? 4 : 0);
    const int32_t perRecord = recordBytes + trailer;
    const int32_t tileRecords = std::max<int32_t>(1, kTileBytes / std::max(perRecord, 1));
    std::vector<uint8_t> tile;
    std::vector<size_t> starts;
    std::vector<std::string> comments;
    for (int32_t first = 0; first < recordCount; first += tileRecords) {
        const int32_t n = std::min(tileRecords, recordCount - first);
        starts.resize(size_t(n));
        if (v > 96) comments.resize(size_t(n));
        size_t bytes = 0;
        for (int32_t i = 0; i < n; ++i) {
            starts[size_t(i)] = bytes;
            bytes += size_t(perRecord);
            if (v > 96) {
                comments[size_t(i)] = store.GetComment(first + i);
                bytes += comments[size_t(i)].size();
            }
        }
        if (bytes == 0) continue;  // cells of no bytes and no record trailer
        if (tile.size() < bytes) tile.resize(bytes);
        int32_t offset = 0;
        for (int32_t c = 0; c < fieldCount; ++c) {
            const TStatCol& col = *store.GetColumn(c);
            const int32_t size = fileCellSize(col.FieldType, col.Size);
            writeColumn(col, first, n, size, tile.data() + offset, starts.data());
            offset += size;
        }
        for (int32_t i = 0; i < n && v > 92; ++i) {
            uint8_t* p = tile.data() + starts[size_t(i)] + size_t(recordBytes);
            *p++ = store.GetRecordVisible(first + i) ? 1 : 0;
            if (v > 96) {
                const std::string& comment = comments[size_t(i)];
                const int32_t length = static_cast<int32_t>(comment.size());
                std::memcpy(p, &length, 4);
                std::memcpy(p + 4, comment.data(), comment.size());
            }
        }
        s.writeExact(tile.data(), bytes);
    }
    if (v > 92) s.writeLenString(store.Index().FilterText);
}

namespace {

// The records of a block into the store's blank records from `first` on. The stream is read in
// chunks of whole records (a record longer than a chunk gets a chunk of its own); each chunk's
// cells go into the columns column by column. Bytes read past the last record are given back to
// the stream. A record that ends early, or a comment length that is negative or beyond the
// bytes left, raises EReadError.
void readRecords(TStatDSData& store, Stream& s, int v, int32_t first, int32_t recordCount,
                 const std::vector<Descriptor>& fields, uint64_t recordBytes) {
    const size_t fixed = size_t(recordBytes) + (v > 92 ? 1 : 0) + (v > 96 ? 4 : 0);
    std::vector<TStatCol*> columns;
    for (size_t c = 0; c < fields.size(); ++c) columns.push_back(store.GetColumn(int32_t(c)));
    const bool stream = uint64_t(recordCount) * recordBytes >= kStreamedRecordBytes;
    // Fenced however the reading ends, a damaged file's error included.
    struct FenceAtEnd {
        bool on;
        ~FenceAtEnd() {
            if (on) storeFence();
        }
    } fence{stream};
    std::vector<uint8_t> chunk;
    size_t filled = 0;  // bytes of chunk holding data
    std::vector<size_t> starts;
    int32_t done = 0;
    // More bytes into the chunk, at least `need` in all (EReadError when the stream has fewer).
    const auto fetch = [&](size_t need) {
        if (need > filled + uint64_t(s.remaining())) throw EReadError();
        const size_t want = std::max(need, std::min(kChunkBytes, filled + size_t(s.remaining())));
        if (chunk.size() < want) chunk.resize(want);
        const size_t got = s.read(chunk.data() + filled, want - filled);
        filled += got;
        if (filled < need) throw EReadError();
    };
    while (done < recordCount) {
        // Whole records from the front of the chunk.
        starts.clear();
        size_t at = 0;
        while (done + int32_t(starts.size()) < recordCount) {
            if (filled - at < fixed) {
                if (!starts.empty()) break;
                fetch(at + fixed);
            }
            size_t length = fixed;
            if (v > 96) {
                int32_t comment;
                std::memcpy(&comment, chunk.data() + at + fixed - 4, 4);
                if (comment < 0) throw EReadError();
                length += size_t(comment);
                if (filled - at < length) {
                    if (!starts.empty()) break;
                    fetch(at + length);
                }
            }
            // The record is whole in the chunk: its flag and comment are taken as it is found.
            if (v > 92) {
                const uint8_t* p = chunk.data() + at + recordBytes;
                const int32_t pos = first + done + int32_t(starts.size());
                if (p[0] == 0) store.SetRecordVisible(pos, false);
                if (length > fixed)
                    store.SetComment(pos, std::string(reinterpret_cast<const char*>(p + 5), length - fixed));
            }
            starts.push_back(at);
            at += length;
        }
        const int32_t n = static_cast<int32_t>(starts.size());
        // A few records at a time, all their columns, while those records are in the nearest cache.
        for (size_t b = 0; b < size_t(n); b += kRecordsAtATime) {
            const int32_t m = int32_t(std::min(kRecordsAtATime, size_t(n) - b));
            size_t offset = 0;
            for (size_t c = 0; c < fields.size(); ++c) {
                readColumn(*columns[c], first + done + int32_t(b), m, fields[c].size, chunk.data() + offset,
                           starts.data() + b, stream);
                offset += size_t(fields[c].size);
            }
        }
        done += n;
        // The partial record left over moves to the front.
        std::memmove(chunk.data(), chunk.data() + at, filled - at);
        filled -= at;
    }
    if (filled > 0) s.seek(-int64_t(filled), SeekOrigin::Current);
}

}  // namespace

void LoadFromStream(TStatDSData& store, Stream& s, int v) {
    const int32_t fieldCount = s.readI32();   // untrusted
    const int32_t recordCount = s.readI32();  // untrusted
    if (fieldCount < 0 || recordCount < 0) throw EReadError();
    // A descriptor takes at least its name length, type and size.
    s.requireRemaining(uint64_t(fieldCount) * 12);

    std::vector<Descriptor> fields;
    fields.reserve(size_t(fieldCount));
    uint64_t recordBytes = 0;
    for (int32_t c = 0; c < fieldCount; ++c) {
        Descriptor d;
        d.name = s.readLenString();
        if (v > 80) {
            d.label = s.readLenString();
            d.expression = s.readLenString();
        }
        const int32_t type = s.readI32();
        const int32_t size = s.readI32();
        // The writer never produces another type; without a known cell size the records that
        // follow cannot be read, so such a block is refused rather than misread.
        if (!knownType(type)) throw EReadError();
        d.type = TFieldType(type);
        d.size = fileCellSize(d.type, size);
        if (d.size < 0) throw EReadError();
        if (v > 91) d.decimals = s.readI16();
        if (v > 92) d.visible = s.readU8() != 0;
        if (v > 94) {
            d.mean = s.readF64();
            d.stdDev = s.readF64();
            d.lowerSpec = s.readF64();
            d.upperSpec = s.readF64();
        }
        recordBytes += uint64_t(d.size);
        fields.push_back(std::move(d));
    }
    if (fieldCount == 0 && recordCount != 0) throw EReadError();
    // The program never writes two fields of one name (compared without regard to case), and
    // every reader of the store finds a field by its name: such a block is not one of its files.
    std::unordered_set<std::string> names;
    names.reserve(fields.size());
    for (const Descriptor& d : fields)
        if (!names.insert(UpperCase(d.name)).second) throw EReadError(kInvalidFileFormat);
    // A record's cells also make the data set's edit buffer, whatever the record count: a
    // declared layout beyond any real data file is damage, not something to allocate.
    if (recordBytes > kMaxRecordBytes) throw EReadError();
    // Every record holds at least its cells (and a visibility byte, and a comment length).
    // With records present this also bounds one record's buffer by the bytes left.
    const uint64_t minRecord = recordBytes + (v > 92 ? 1 : 0) + (v > 96 ? 4 : 0);
    if (recordCount > 0 && (minRecord == 0 || uint64_t(recordCount) > uint64_t(s.remaining()) / minRecord))
        throw EReadError();

    store.Clear();
    for (const Descriptor& d : fields) {
        try {
            store.AddField(d.name, d.label, d.type, d.size, d.decimals, "");
        } catch (const EDatabaseError&) {
            throw EReadError();  // a size the store cannot hold: the file is damaged
        }
        TStatCol& col = *store.GetColumn(store.GetFieldCount() - 1);
        col.Visible = d.visible;
        col.Mean = d.mean;
        col.StdDev = d.stdDev;
        col.LowerSpec = d.lowerSpec;
        col.UpperSpec = d.upperSpec;
        if (!d.expression.empty()) {
            // Compiled once every column exists: an expression may name a later column.
            col.SetExpression(d.expression);
            col.Kind = fkInternalCalc;
        }
    }
    // readRecords writes every cell of the new records: they need no blank markers first.
    std::vector<TStatCol*> columns;
    for (int32_t c = 0; c < store.GetFieldCount(); ++c) columns.push_back(store.GetColumn(c));
    const int32_t first = store.AppendRecordsToFill(recordCount, 0, columns);
    readRecords(store, s, v, first, recordCount, fields, recordBytes);
    const std::string filter = v > 92 ? s.readLenString() : std::string();
    store.PrepareCalcFields();
    store.Index().SetFilter(filter);
    store.Index().Rebuild();
}

}  // namespace korb
