#include "shell/uWorklog.h"

#include "platform/rtl/Errors.h"

namespace korb {

namespace {

void writeStream(Stream& s, const std::optional<TWorklog::Bytes>& bytes) {
    if (!bytes || bytes->empty()) {
        s.writeI32(0);
        return;
    }
    if (bytes->size() > size_t(INT32_MAX)) throw EWriteError();
    s.writeI32(int32_t(bytes->size()));
    s.writeExact(bytes->data(), bytes->size());
}

std::optional<TWorklog::Bytes> readStream(Stream& s) {
    const int32_t n = s.readI32();  // untrusted
    if (n <= 0) return std::nullopt;
    s.requireRemaining(uint64_t(n));
    TWorklog::Bytes bytes(static_cast<size_t>(n));
    s.readExact(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

void TWorklog::SaveToStream(Stream& s) const {
    s.writeLenString(Title);
    s.writeI32(int32_t(HtmlLines.size()));
    for (const std::string& line : HtmlLines) s.writeLenString(line);
    writeStream(s, ChartStream);
    writeStream(s, PlotStream);
}

void TWorklog::LoadFromStream(Stream& s) {
    TWorklog read;
    read.Title = s.readLenString();
    const int32_t count = s.readI32();  // untrusted
    if (count > 0) {
        // Every line takes at least its 4-byte length.
        s.requireRemaining(uint64_t(count) * 4);
        read.HtmlLines.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) read.HtmlLines.push_back(s.readLenString());
    }
    read.ChartStream = readStream(s);
    read.PlotStream = readStream(s);
    *this = std::move(read);
}

void AddWorklogPage(std::vector<TWorklog>& pages, TWorklog page) {
    if (int(pages.size()) >= kMaxWorklogPages) pages.pop_back();
    pages.push_back(std::move(page));
}

}  // namespace korb
