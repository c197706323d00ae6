// One worklog page: a titled HTML report with an optional chart and an optional 3-D spin plot,
// the chart and plot kept as the bytes of their own streams so that a page read from a file is
// written back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Stream.h"

namespace korb {

class TWorklog {
public:
    using Bytes = std::vector<uint8_t>;

    TWorklog() = default;
    TWorklog(std::string title, std::vector<std::string> htmlLines,
             std::optional<Bytes> chartStream = std::nullopt,
             std::optional<Bytes> plotStream = std::nullopt)
        : Title(std::move(title)), HtmlLines(std::move(htmlLines)),
          ChartStream(std::move(chartStream)), PlotStream(std::move(plotStream)) {}

    std::string Title;
    std::vector<std::string> HtmlLines;
    std::optional<Bytes> ChartStream;  // absent: no chart
    std::optional<Bytes> PlotStream;   // absent: no plot

    // The page record: title, line count, lines, chart length and bytes, plot length and bytes
    // (int32 lengths, 8-bit text). A length of 0 or less means no stream.
    void SaveToStream(Stream& stream) const;
    // Replaces the title and the lines and sets or removes both streams. Every count and length is
    // checked against the remaining bytes before anything is allocated; a record that ends early
    // raises the stream's read error and leaves the page unchanged.
    void LoadFromStream(Stream& stream);

    bool operator==(const TWorklog&) const = default;
};

// A data window keeps at most this many pages.
constexpr int kMaxWorklogPages = 40;

// Appends a page; when the list is full the most recently added page is dropped first.
void AddWorklogPage(std::vector<TWorklog>& pages, TWorklog page);

}  // namespace korb
