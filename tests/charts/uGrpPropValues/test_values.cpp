#include <gtest/gtest.h>

#include "charts/uGrpPropValues.h"

using namespace korb;

namespace {

// Labels packed as the chart keeps them.
struct Labels {
    std::string bytes;
    std::vector<uint32_t> offsets{0};
    explicit Labels(std::initializer_list<const char*> texts) {
        for (const char* t : texts) {
            bytes += t;
            offsets.push_back(uint32_t(bytes.size()));
        }
    }
};

ValuesSeries series(std::string title, std::vector<ValuesColumn> lists, const Labels* labels = nullptr) {
    ValuesSeries s;
    s.title = std::move(title);
    s.lists = std::move(lists);
    if (labels) {
        s.labelBytes = labels->bytes;
        s.labelOffsets = labels->offsets;
    }
    return s;
}

const FormatSettings kEnglish = FormatSettings::english();

}  // namespace

// Two series: the first labelled with X and Y under titled axes, the second unlabelled and one
// point longer. Rows run until the longest list ends; the shorter one leaves its cells empty.
TEST(ChartValuesText, TwoSeriesCsvLaysOutTitlesNamesAndRows) {
    const Labels labels{"a", "b"};
    const std::vector<double> x1{1, 2}, y1{10, 20.5}, x2{1, 2, 3}, y2{-1, 0.001, 1e20};
    const std::vector<ValuesSeries> s{
        series("First", {{"Time", x1}, {"Weight", y1}}, &labels),
        series("Second", {{"Time", x2}, {"Weight", y2}})};
    EXPECT_EQ(ChartValuesText({"Chart title"}, s, kCsvSeparator, "\r\n", kEnglish),
              "Chart title\r\n"
              "\"First\", , , \"Second\", \r\n"
              "XLabel, \"Time\", \"Weight\", \"Time\", \"Weight\"\r\n"
              "a, 1, 10, 1, -1\r\n"
              "b, 2, 20.5, 2, 0.001\r\n"
              ", , , 3, 1E20\r\n");
}

TEST(ChartValuesText, NoSeriesGivesTitlesAndTwoEmptyLines) {
    EXPECT_EQ(ChartValuesText({"One", "Two"}, {}, kCsvSeparator, "\r\n", kEnglish),
              "One\r\nTwo\r\n\r\n\r\n");
    EXPECT_EQ(ChartValuesText({}, {}, kTabSeparator, "\n", kEnglish), "\n\n");
}

TEST(ChartValuesText, TabTextDatesAndExtraLists) {
    const std::vector<double> x{45000, 45001}, y{1.5, 2.5}, extra{7, 8};
    const std::vector<ValuesSeries> s{
        series("Dated", {{"X", x, true}, {"Y", y}, {"Low", extra}})};
    EXPECT_EQ(ChartValuesText({}, s, kTabSeparator, "\n", kEnglish),
              "\"Dated\"\t\t\n"
              "\"X\"\t\"Y\"\t\"Low\"\n"
              "3/15/2023\t1.5\t7\n"
              "3/16/2023\t2.5\t8\n");
}

// Cells that would split or end a CSV cell are quoted, inner quotes doubled; the chart's
// labels go through unchanged otherwise.
TEST(ChartValuesText, CellsHoldingSeparatorsQuotesOrBreaksAreQuoted) {
    const Labels labels{"plain", "x, y", "say \"hi\"", "two\nlines"};
    const std::vector<double> y{1.5, 2, 3, 4};
    FormatSettings comma = kEnglish;
    comma.decimalSeparator = ',';
    const std::vector<ValuesSeries> s{series("A \"quoted\" title", {{"Y", y}}, &labels)};
    EXPECT_EQ(ChartValuesText({"Title, with comma"}, s, kCsvSeparator, "\r\n", comma),
              "\"Title, with comma\"\r\n"
              "\"A \"\"quoted\"\" title\", \r\n"
              "XLabel, \"Y\"\r\n"
              "plain, \"1,5\"\r\n"
              "\"x, y\", 2\r\n"
              "\"say \"\"hi\"\"\", 3\r\n"
              "\"two\nlines\", 4\r\n");
    // With tabs only tabs, quotes and breaks need quoting.
    EXPECT_EQ(ChartValuesText({}, s, kTabSeparator, "\n", comma),
              "\"A \"\"quoted\"\" title\"\t\n"
              "XLabel\t\"Y\"\n"
              "plain\t1,5\n"
              "x, y\t2\n"
              "\"say \"\"hi\"\"\"\t3\n"
              "\"two\nlines\"\t4\n");
}

// The label column exists only when the first point has a label.
TEST(ChartValuesText, NoLabelColumnWhenTheFirstLabelIsEmpty) {
    const Labels labels{"", "b"};
    const std::vector<double> y{1, 2};
    const std::vector<ValuesSeries> s{series("S", {{"Y", y}}, &labels)};
    EXPECT_EQ(ChartValuesText({}, s, kCsvSeparator, "\n", kEnglish), "\"S\"\n\"Y\"\n1\n2\n");
}
