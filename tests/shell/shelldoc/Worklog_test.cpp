#include "shell/uWorklog.h"

#include <gtest/gtest.h>

#include "platform/rtl/Errors.h"

using namespace korb;

TEST(Worklog, PageRecordRoundTripsAndKeepsStreamBytes) {
    const TWorklog page("T\xB2 chart", {"<html>", "<p>x</p>", "</html>"},
                        TWorklog::Bytes{'K', 'C', 'H', 'S', 0, 1, 2}, std::nullopt);
    MemoryStream m;
    page.SaveToStream(m);
    // title (4 + 8) + count 4 + lines (4+6, 4+8, 4+7) + chart (4 + 7) + plot 4
    EXPECT_EQ(m.size(), 12 + 4 + 33 + 11 + 4);
    m.setPosition(0);
    TWorklog back("old", {"x"}, std::nullopt, TWorklog::Bytes{9});
    back.LoadFromStream(m);
    EXPECT_EQ(back, page);
    EXPECT_FALSE(back.PlotStream.has_value());
}

TEST(Worklog, PageWithoutChartOrPlotHasTwoZeroLengths) {
    MemoryStream m;
    TWorklog("t", {}).SaveToStream(m);
    const std::vector<uint8_t> expected{1, 0, 0, 0, 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m.bytes(), expected);
}

TEST(Worklog, DamagedRecordsAreRefusedAndChangeNothing) {
    auto record = [](int32_t lines, int32_t chart) {
        MemoryStream m;
        m.writeLenString("t");
        m.writeI32(lines);
        for (int i = 0; i < std::min(lines, 2); ++i) m.writeLenString("l");
        m.writeI32(chart);
        m.writeI32(0);
        return m.bytes();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"line count beyond the bytes", record(0x7FFFFFFF, 0)},
        {"chart length beyond the bytes", record(1, 1 << 30)},
        {"truncated", std::vector<uint8_t>{1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TWorklog page("keep", {"a", "b"});
        const TWorklog before = page;
        SpanStream s(c.bytes);
        EXPECT_THROW(page.LoadFromStream(s), EReadError) << c.name;
        EXPECT_EQ(page, before) << c.name;
    }
    // A negative stream length means no stream, as a zero does.
    TWorklog page;
    const auto noChart = record(0, -5);
    SpanStream s(noChart);
    page.LoadFromStream(s);
    EXPECT_FALSE(page.ChartStream.has_value());
}

TEST(Worklog, FortyPagesAtMostTheNewestReplaced) {
    std::vector<TWorklog> pages;
    for (int i = 0; i < 40; ++i) AddWorklogPage(pages, TWorklog("p" + std::to_string(i), {}));
    AddWorklogPage(pages, TWorklog("new", {}));
    ASSERT_EQ(pages.size(), 40u);
    EXPECT_EQ(pages[38].Title, "p38");
    EXPECT_EQ(pages[39].Title, "new");
}

