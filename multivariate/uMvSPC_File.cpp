// The baseline file (extension kpf): a flat little-endian stream of int32, float64 and strings
// (int32 length, then that many Windows-1252 bytes; a length below 1 is the empty string).
//
// Version 4, written:  version, p, n, alpha, batch field, then per variable its name, matching
// name, mean, minimum, maximum and covariance row (p values), then the (p+1) x (p+1) SSCP matrix.
// A baseline without statistics is the two int32 values 4 and 0.
// Versions 1 to 3, read only: no batch field; one string per variable whose text less its last
// character is both names; no minimum and maximum before version 2, no SSCP before version 3;
// one trailing float64 that is read and ignored.
//
// Every count is checked against the bytes that remain before anything is allocated from it,
// and a file that ends early is refused, so a damaged file never yields a half-read baseline.
// What a file holds must also be a baseline that can score anything: every value finite, every
// variance positive, alpha strictly between 0 and 1 and at least one observation; anything else
// is refused as a malformed file. Reading stops at the end of the layout: bytes after the last
// value (which stored files may carry) are left unread.
#include <algorithm>
#include <cmath>
#include <string>

#include "multivariate/uMvSPC.h"
#include "platform/rtl/Errors.h"

namespace korb {

namespace {

const char* const kInvalidFormat = "Invalid file format";
// The largest variable count a baseline file may declare.
constexpr int32_t kMaxFileVariables = 32000;

// Reads of the file's primitive types; running out of bytes is a malformed file.
class KpfReader {
public:
    explicit KpfReader(Stream& s) : s_(s) {}

    int32_t i32() { need(4); return s_.readI32(); }
    double f64() { need(8); return s_.readF64(); }
    std::string str() {
        const int32_t length = i32();
        if (length < 1) return {};
        need(static_cast<uint64_t>(length));
        return s_.readBytes(static_cast<size_t>(length));
    }
    int64_t remaining() const { return s_.remaining(); }
    void need(uint64_t count) const {
        if (static_cast<uint64_t>(std::max<int64_t>(s_.remaining(), 0)) < count)
            throw Exception(kInvalidFormat);
    }

private:
    Stream& s_;
};

// The fewest bytes that a file of this version with p variables holds after its 8-byte header
// (every string empty).
int64_t minimumBody(int32_t version, int64_t p) {
    const int64_t covRow = 8 * p;
    const int64_t sscp = 8 * (p + 1) * (p + 1);
    if (version >= 4) return 4 + 8 + 4 + p * (4 + 4 + 24 + covRow) + sscp;
    const int64_t perVariable = 4 + 8 + (version > 1 ? 16 : 0) + covRow;
    return 4 + 8 + p * perVariable + (version > 2 ? sscp : 0) + 8;
}

bool allFinite(const TZelMatrix& m) {
    for (int32_t i = 0; i < m.Rows(); ++i)
        for (int32_t j = 0; j < m.Cols(); ++j)
            if (!std::isfinite(m.GetValue(i, j))) return false;
    return true;
}

double valueOr0(const std::optional<TZelMatrix>& m, int32_t row, int32_t col) {
    return m ? m->GetValue(row, col) : 0.0;
}

const std::string& nameAt(const TStringList& list, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return list[static_cast<size_t>(i)];
}

}  // namespace

void TMvBaseline::SaveToStream(Stream& stream) const {
    stream.writeI32(kBaselineFileVersion);
    if (!Means) {
        stream.writeI32(0);
        return;
    }
    const int32_t p = Means->Cols();
    stream.writeI32(p);
    stream.writeI32(ObservationCount);
    stream.writeF64(Alpha);
    stream.writeLenString(BatchField);
    for (int32_t i = 0; i < p; ++i) {
        stream.writeLenString(nameAt(VariableNames, i));
        stream.writeLenString(nameAt(MatchingNames, i));
        stream.writeF64(Means->GetValue(0, i));
        stream.writeF64(valueOr0(Minima, 0, i));
        stream.writeF64(valueOr0(Maxima, 0, i));
        for (int32_t j = 0; j < p; ++j) stream.writeF64(valueOr0(Covariance, i, j));
    }
    for (int32_t i = 0; i <= p; ++i)
        for (int32_t j = 0; j <= p; ++j) stream.writeF64(valueOr0(SSCP, i, j));
    // A reused stream keeps no stale tail.
    stream.setSize(stream.position());
}

namespace {

// Reads a baseline; `checked` refuses content no baseline computed from data has (a copy of a
// baseline in memory is taken as it is).
void loadBaseline(TMvBaseline& b, Stream& stream, bool checked) {
    b.Clear();
    KpfReader in(stream);
    const int32_t version = in.i32();
    const int32_t p = in.i32();
    b.Version = version;
    // A newer file is named as such before its (possibly different) layout is judged.
    if (version > kBaselineFileVersion)
        throw Exception("File format newer than currently supported (v." +
                        std::to_string(version) + ")");
    if (p < 0 || p > kMaxFileVariables) throw Exception(kInvalidFormat);

    // A baseline without statistics is only its header: n, alpha and the batch field keep
    // their values. Anything else must hold at least its fixed-size content before the
    // matrices are allocated from p.
    const bool headerOnly = p == 0 && in.remaining() == 0;
    if (!headerOnly) in.need(static_cast<uint64_t>(minimumBody(version, p)));
    TZelMatrix means(1, p), minima(1, p), maxima(1, p), cov(p, p), sscp(p + 1, p + 1);
    TStringList variableNames, matchingNames;
    if (headerOnly) {
        b.Means = std::move(means);
        b.Minima = std::move(minima);
        b.Maxima = std::move(maxima);
        b.Covariance = std::move(cov);
        b.SSCP = std::move(sscp);
        return;
    }

    auto readCovarianceRow = [&](int32_t i) {
        for (int32_t j = 0; j < p; ++j) cov.SetValue(i, j, in.f64());
    };
    auto readSSCP = [&]() {
        for (int32_t i = 0; i <= p; ++i)
            for (int32_t j = 0; j <= p; ++j) sscp.SetValue(i, j, in.f64());
    };

    const int32_t n = in.i32();
    const double alpha = in.f64();
    std::string batchField = b.BatchField;
    if (version >= kBaselineFileVersion) {
        batchField = in.str();
        for (int32_t i = 0; i < p; ++i) {
            variableNames.push_back(in.str());
            std::string matching = in.str();
            matchingNames.push_back(matching.empty() ? variableNames.back() : std::move(matching));
            means.SetValue(0, i, in.f64());
            minima.SetValue(0, i, in.f64());
            maxima.SetValue(0, i, in.f64());
            readCovarianceRow(i);
        }
        readSSCP();
    } else {
        for (int32_t i = 0; i < p; ++i) {
            std::string name = in.str();
            if (!name.empty()) name.pop_back();  // stored with one trailing character
            variableNames.push_back(name);
            matchingNames.push_back(std::move(name));
            means.SetValue(0, i, in.f64());
            if (version > 1) {
                minima.SetValue(0, i, in.f64());
                maxima.SetValue(0, i, in.f64());
            }
            readCovarianceRow(i);
        }
        if (version > 2) readSSCP();
        (void)in.f64();  // a trailing value older versions wrote; not used
    }

    if (checked) {
        // A baseline without variables (saved from an empty one) has no observations to count.
        bool valid = (n >= 1 || p == 0) && std::isfinite(alpha) && alpha > 0 && alpha < 1 &&
                     allFinite(means) && allFinite(minima) &&
                     allFinite(maxima) && allFinite(cov) && allFinite(sscp);
        for (int32_t i = 0; valid && i < p; ++i) valid = cov.GetValue(i, i) > 0;
        if (!valid) throw Exception(kInvalidFormat);
    }

    b.ObservationCount = n;
    b.Alpha = alpha;
    b.BatchField = std::move(batchField);
    b.VariableNames = std::move(variableNames);
    b.MatchingNames = std::move(matchingNames);
    b.Means = std::move(means);
    b.Minima = std::move(minima);
    b.Maxima = std::move(maxima);
    b.Covariance = std::move(cov);
    b.SSCP = std::move(sscp);
}

}  // namespace

void TMvBaseline::LoadFromStream(Stream& stream) { loadBaseline(*this, stream, true); }



void TMvBaseline::SaveToFile(const std::string& fileName) const {
    MemoryStream bytes;
    SaveToStream(bytes);
    writeFileAtomically(fileName, bytes.view());
}

void TMvBaseline::LoadFromFile(const std::string& fileName) {
    FileStream file(fileName, FileStream::Mode::OpenRead);
    LoadFromStream(file);
}

TMvBaseline TMvBaseline::Clone() const {
    MemoryStream bytes;
    SaveToStream(bytes);
    bytes.setPosition(0);
    TMvBaseline copy;
    loadBaseline(copy, bytes, false);
    return copy;
}

}  // namespace korb
