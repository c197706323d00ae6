/*
 * Tests the run time's date and time code: the day-number calendar whose day 0 is 1899-12-30,
 * encoding and decoding of dates and times including values before that day, millisecond time
 * stamps counted from 0001-01-01, the clock and the two-digit year window, and formatting and
 * reading texts under fixed settings. A FixedClock object pins Now and Date for one scope, so that
 * two-digit years and texts without a year resolve against a known year. british() and iso() give
 * settings whose date order differs from the US one. Most tests walk a table of cases in a loop
 * and stream the case name into any failure message.
 */
#include "platform/rtl/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

using namespace korb;
using testing::ThrowsMessage;

namespace {

// Installs a fixed clock for one test and restores the system clock afterwards.
class FixedClock {
public:
    // The lambda holds its own copy of the moment, so every call to Now during the object's life
    // returns the same value.
    explicit FixedClock(TDateTime now) {
        SetClock([now] { return now; });
    }
    // An empty function hands the clock back to the system; the last check of
    // ClockAndTwoDigitYears relies on this once its scope has closed.
    ~FixedClock() { SetClock({}); }
};

// Day first with a 24-hour long time; every other field keeps whatever a default FormatSettings
// holds.
FormatSettings british() {
    FormatSettings fs;
    fs.shortDateFormat = "dd/MM/yyyy";
    fs.longTimeFormat = "HH:mm:ss";
    return fs;
}

// Year first with '-' between the parts.
FormatSettings iso() {
    FormatSettings fs;
    fs.dateSeparator = '-';
    fs.shortDateFormat = "yyyy-MM-dd";
    return fs;
}

}  // namespace

// The calendar against std::chrono's: every 3rd day from 0001-01-01 to 9999-12-31 (and the
// last day) encodes to its day number, decodes back and has the right day of the week.
TEST(DateTime, CalendarAgreesWithChrono) {
    using namespace std::chrono;
    // A serial is the count of days from this day, negative before it: 1899-12-31 is 1 and
    // 1899-12-29 is -1.
    const sys_days epoch = sys_days(year{1899} / December / 30);
    const sys_days first = sys_days(year{1} / January / 1);
    const sys_days last = sys_days(year{9999} / December / 31);
    auto check = [&](sys_days day) {
        const year_month_day ymd(day);
        const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
        const double serial = double((day - epoch).count());
        ASSERT_EQ(EncodeDate(y, m, d), serial) << y << "-" << m << "-" << d;
        // Before the epoch the time of day is subtracted from the day number.
        const DateParts p = DecodeDate(serial >= 0 ? serial + 0.75 : serial - 0.75);
        // For serial -1 the decoder gets -1.75, which must still give 1899-12-29; adding the
        // fraction in the wrong direction would land on another day.
        ASSERT_TRUE(p.year == y && p.month == m && p.day == d) << y << "-" << m << "-" << d;
        // DayOfWeek counts Sunday as 1, while chrono's c_encoding counts it as 0, hence the added
        // one.
        ASSERT_EQ(DayOfWeek(serial), int(weekday(day).c_encoding()) + 1) << y << "-" << m << "-" << d;
    };
    // Stepping by three days may pass over 9999-12-31, so the last day is checked separately
    // below.
    for (sys_days day = first; day <= last; day += days(3)) check(day);
    check(last);
    EXPECT_EQ(EncodeDate(1, 1, 1), kMinDateTime);
    // The sum is compared within 1e-8 because adding the day number and the fraction of a day in
    // floating point is not exact.
    EXPECT_NEAR(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999), kMaxDateTime, 1e-8);
}

// Each bad date must both fail TryEncodeDate and make EncodeDate throw this fixed message. 1900 is
// no leap year because it is divisible by 100 but not by 400.
TEST(DateTime, EncodeRejectsInvalidParts) {
    struct Case {
        const char* name;
        int y, m, d;
    };
    const Case dates[] = {
        {"29 February of a common year", 2023, 2, 29}, {"29 February 1900", 1900, 2, 29},
        {"month 13", 2020, 13, 1},                     {"day 0", 2020, 1, 0},
        {"year 0", 0, 1, 1},                           {"year 10000", 10000, 1, 1},
        {"30 February", 2020, 2, 30},                  {"31 April", 2021, 4, 31},
    };
    for (const auto& c : dates) {
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d)) << c.name;
        EXPECT_THAT([&] { EncodeDate(c.y, c.m, c.d); },
                    ThrowsMessage<EConvertError>("Invalid argument to date encode"))
            << c.name;
    }
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29));  // divisible by 400
    // Hours run from 0 to 23, minutes from 0 to 59 and milliseconds from 0 to 999; a negative part
    // throws.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, DecodesTimeAndNegativeValues) {
    struct Case {
        const char* name;
        TDateTime value;
        DateParts date;
        TimeParts time;
    };
    // The whole part of the value picks the day and the size of the fraction picks the time
    // forward from midnight. -1.25 is therefore 1899-12-29 at 06:00, and 0.25 + 1/96 is 6:00 plus
    // 15 minutes.
    const Case cases[] = {
        {"zero is the epoch", 0.0, {1899, 12, 30}, {0, 0, 0, 0}},
        {"quarter past six", 0.25 + 1.0 / 96, {1899, 12, 30}, {6, 15, 0, 0}},
        {"negative: day back, time forward", -1.25, {1899, 12, 29}, {6, 0, 0, 0}},
        {"small negative stays on the epoch day", -0.5, {1899, 12, 30}, {12, 0, 0, 0}},
        {"rounds to the nearest millisecond", 0.5 + 0.4 / kMsPerDay, {1899, 12, 30}, {12, 0, 0, 0}},
        {"a hair before midnight is the next day", 1.0 - 0.4 / kMsPerDay, {1899, 12, 31}, {0, 0, 0, 0}},
        {"milliseconds", EncodeTime(23, 59, 59, 999), {1899, 12, 30}, {23, 59, 59, 999}},
        {"before year 1 decodes to zeros", -700000.0, {0, 0, 0}, {0, 0, 0, 0}},
        {"not a number decodes to zeros", std::nan(""), {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DateParts d = DecodeDate(c.value);
        const TimeParts t = DecodeTime(c.value);
        EXPECT_TRUE(d.year == c.date.year && d.month == c.date.month && d.day == c.date.day)
            << c.name << ": " << d.year << "-" << d.month << "-" << d.day;
        // The time parts are compared only for numbers above kMinDateTime; for NaN and values
        // before year 1 only the zero date is checked.
        if (!std::isnan(c.value) && c.value > kMinDateTime) {
            EXPECT_TRUE(t.hour == c.time.hour && t.minute == c.time.minute &&
                        t.second == c.time.second && t.millisecond == c.time.millisecond)
                << c.name << ": " << t.hour << ":" << t.minute << ":" << t.second << "." << t.millisecond;
        }
    }
    EXPECT_EQ(DayOfWeek(0.0), 7);    // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(-1.25), 6);  // and the day before a Friday
}

TEST(DateTime, TimeStampsCountFromDayOne) {
    // Day 1 is 0001-01-01, so its midnight is one day of milliseconds; 0 is the blank date.
    EXPECT_EQ(DateTimeToTimeStampMs(kMinDateTime), kMsPerDay);
    // The stamp's day is the serial plus kDateDelta, so serial 0 lies kDateDelta days of
    // milliseconds in and 0001-01-01 lies one day in.
    EXPECT_EQ(DateTimeToTimeStampMs(0.0), int64_t(kDateDelta) * kMsPerDay);
    EXPECT_EQ(DateTimeToTimeStampMs(1.5), (int64_t(kDateDelta) + 1) * kMsPerDay + kMsPerDay / 2);
    // -1.25 gives one day back plus a quarter day forward, the same rule the decoder keeps.
    EXPECT_EQ(DateTimeToTimeStampMs(-1.25), (int64_t(kDateDelta) - 1) * kMsPerDay + kMsPerDay / 4);
    // Stamps are whole milliseconds, so a value comes back only within half a millisecond.
    for (TDateTime dt : {0.0, 1.5, -1.25, 45000.123456789, kMinDateTime, 2958465.5}) {
        const TDateTime back = TimeStampMsToDateTime(DateTimeToTimeStampMs(dt));
        EXPECT_NEAR(back, dt, 0.5 / kMsPerDay) << dt;
    }
    // A stamp of zero or below, NaN or one far past 9999 has no date; the throwing forms raise
    // EConvertError for the same inputs.
    EXPECT_FALSE(TryTimeStampMsToDateTime(0));
    EXPECT_FALSE(TryTimeStampMsToDateTime(-5));
    EXPECT_FALSE(TryTimeStampMsToDateTime(std::nan("")));
    EXPECT_FALSE(TryTimeStampMsToDateTime(1e300));
    EXPECT_FALSE(TryDateTimeToTimeStampMs(kMinDateTime - 1));
    EXPECT_FALSE(TryDateTimeToTimeStampMs(std::nan("")));
    EXPECT_THROW(TimeStampMsToDateTime(0), EConvertError);
    EXPECT_THROW(DateTimeToTimeStampMs(1e300), EConvertError);
}

TEST(DateTime, ClockAndTwoDigitYears) {
    {
        const FixedClock clock(EncodeDate(2025, 6, 15) + EncodeTime(14, 30, 0, 0));
        EXPECT_EQ(Now(), EncodeDate(2025, 6, 15) + EncodeTime(14, 30, 0, 0));
        EXPECT_EQ(Date(), EncodeDate(2025, 6, 15));
        // Window 50 in 2025: 1975 .. 2074.
        EXPECT_EQ(ExpandTwoDigitYear(74), 2074);
        EXPECT_EQ(ExpandTwoDigitYear(75), 1975);
        EXPECT_EQ(ExpandTwoDigitYear(0), 2000);
        EXPECT_EQ(ExpandTwoDigitYear(99), 1999);
    }
    struct Case {
        int twoDigit, window, currentYear, expected;
    };
    // With window w the year falls between currentYear - w and currentYear - w + 99: window 10 in
    // 2025 covers 2015..2114, so 14 becomes 2114. Window 0 keeps the current century instead, so
    // 30 in 2025 is 2030 and 10 is 2010.
    const Case cases[] = {
        {49, 50, 2000, 2049}, {50, 50, 2000, 1950}, {0, 50, 2050, 2000}, {99, 50, 2050, 2099},
        {10, 0, 2025, 2010},  {30, 0, 2025, 2030},  {25, 10, 2025, 2025}, {14, 10, 2025, 2114},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTwoDigitYear(c.twoDigit, c.window, c.currentYear), c.expected)
            << c.twoDigit << " window " << c.window << " in " << c.currentYear;
    // The system clock is back and plausible.
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(FormatDateTime, GoldenTable) {
    const TDateTime afternoon = EncodeDate(2024, 2, 9) + EncodeTime(13, 5, 7, 45);
    const TDateTime morning = EncodeDate(2024, 11, 30) + EncodeTime(0, 4, 0, 0);
    // The US settings: month first, '/' between the parts, and a 12-hour long time with AM and PM.
    const FormatSettings us = FormatSettings::english();
    struct Case {
        const char* name;
        const char* format;
        TDateTime value;
        const char* expected;
    };
    // "c" writes the short date and the long time, leaving the time out at midnight. An am/pm
    // token turns the hours to a 12-hour clock, so 13:05 becomes 01:05 and hour 0 becomes 12; "t"
    // and "tt" take the AM and PM texts from the settings.
    const Case cases[] = {
        {"short date", "ddddd", afternoon, "2/9/2024"},
        {"long date", "dddddd", afternoon, "Friday, February 9, 2024"},
        {"c with a time", "c", afternoon, "2/9/2024 1:05:07 PM"},
        {"c leaves out midnight", "c", EncodeDate(2024, 2, 9), "2/9/2024"},
        {"empty format is c", "", EncodeDate(2024, 2, 9), "2/9/2024"},
        {"padded parts", "yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2024-02-09 13:05:07.045"},
        {"unpadded parts", "yy m d h n s z", afternoon, "24 2 9 13 5 7 45"},
        {"names", "ddd dddd mmm mmmm", afternoon, "Fri Friday Feb February"},
        {"m after h is minutes", "h:m", afternoon, "13:5"},
        {"12-hour clock with am/pm", "hh:mm am/pm", afternoon, "01:05 pm"},
        {"am/pm keeps its case", "h AM/PM", morning, "12 AM"},
        {"a/p", "h:nna/p", morning, "12:04a"},
        {"ampm takes the settings' texts", "t", afternoon, "1:05 PM"},
        {"long time", "tt", morning, "12:04:00 AM"},
        {"quoted text is literal", "'day' d \"of\" mmmm", afternoon, "day 9 of February"},
        {"separators from the settings", "m/d/yy h:nn", afternoon, "2/9/24 13:05"},
        {"negative values", "yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, us), c.expected) << c.name;
    // The British short date is day first and its long time has a 24-hour clock, so no AM or PM
    // appears.
    EXPECT_EQ(FormatDateTime("c", afternoon, british()), "09/02/2024 13:05:07");
    EXPECT_EQ(FormatDateTime("ddddd", afternoon, iso()), "2024-02-09");
    EXPECT_EQ(DateToStr(afternoon, us), "2/9/2024");
    EXPECT_EQ(TimeToStr(afternoon, us), "1:05:07 PM");
    EXPECT_EQ(DateTimeToStr(morning, us), "11/30/2024 12:04:00 AM");

    // A settings format that names itself expands a bounded number of times.
    FormatSettings loop;
    loop.shortDateFormat = "c ddddd";
    // "c" expands to the short date format, which holds "c" again; the length bound holds only if
    // that expansion stops.
    EXPECT_LT(FormatDateTime("c", afternoon, loop).size(), 100u);
}

TEST(StrToDate, GoldenTable) {
    // With the clock in 2025, "74" becomes 2074 and "99" becomes 1999 under the window of 50, and
    // a text with no year such as "3/4" takes 2025.
    const FixedClock clock(EncodeDate(2025, 6, 15));
    const FormatSettings us = FormatSettings::english();
    struct Case {
        const char* name;
        const char* text;
        FormatSettings fs;
        std::optional<TDateTime> expected;
    };
    const std::optional<TDateTime> none;
    // Four written digits are taken as they stand, so "0005" is year 5 and is never widened.
    // TryStrToDate accepts a date alone, so a trailing time makes the text no date.
    const Case cases[] = {
        {"month day year", "12/31/1999", us, EncodeDate(1999, 12, 31)},
        {"day month year", "31/12/1999", british(), EncodeDate(1999, 12, 31)},
        {"year month day", "1999-12-31", iso(), EncodeDate(1999, 12, 31)},
        {"two-digit year in the past", "1/2/99", us, EncodeDate(1999, 1, 2)},
        {"two-digit year in the future", "1/2/74", us, EncodeDate(2074, 1, 2)},
        {"four digits keep a small year", "1/2/0005", us, EncodeDate(5, 1, 2)},
        {"day and month: this year", "3/4", us, EncodeDate(2025, 3, 4)},
        {"day and month, day first", "3/4", british(), EncodeDate(2025, 4, 3)},
        {"blanks around the parts", " 1 / 2 / 2020 ", us, EncodeDate(2020, 1, 2)},
        {"trailing period", "1/2/2020.", us, EncodeDate(2020, 1, 2)},
        {"no 29 February", "2/29/2023", us, none},
        {"month 13", "13/1/2020", us, none},
        {"wrong separator", "1-2-2020", us, none},
        {"trailing text", "1/2/2020x", us, none},
        {"a time is no date", "1/2/2020 10:00", us, none},
        {"empty", "", us, none},
        {"five-digit year", "1/2/20201", us, none},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToDate(c.text, c.fs), c.expected) << c.name;
    // The exception's message quotes the rejected text.
    EXPECT_THAT([&] { StrToDate("2/30/2020", us); },
                ThrowsMessage<EConvertError>("'2/30/2020' is not a valid date"));
}

TEST(StrToDateTime, GoldenTable) {
    const FixedClock clock(EncodeDate(2025, 6, 15));
    const FormatSettings us = FormatSettings::english();
    const TDateTime jan2 = EncodeDate(2020, 1, 2);
    struct Case {
        const char* name;
        const char* text;
        std::optional<TDateTime> expected;
    };
    const std::optional<TDateTime> none;
    // Milliseconds are read as a count, so ".5" is 5 ms, not half a second as in the ISO form
    // below. A 12-hour marker after hour 13 is refused, and 12 am means hour 0.
    const Case cases[] = {
        {"date only", "1/2/2020", jan2},
        {"date and time", "1/2/2020 13:45", jan2 + EncodeTime(13, 45, 0, 0)},
        {"seconds and milliseconds as written", "1/2/2020 13:45:10.5", jan2 + EncodeTime(13, 45, 10, 5)},
        {"pm", "1/2/2020 1:45 PM", jan2 + EncodeTime(13, 45, 0, 0)},
        {"twelve am is midnight", "1/2/2020 12:10 am", jan2 + EncodeTime(0, 10, 0, 0)},
        {"am before the time", "1/2/2020 AM 9:00", jan2 + EncodeTime(9, 0, 0, 0)},
        {"time alone", "10:30", EncodeTime(10, 30, 0, 0)},
        {"hour 13 pm", "1/2/2020 13:00 PM", none},
        {"minute 60", "1/2/2020 10:60", none},
        {"trailing text after the time", "1/2/2020 10:30 xyz", none},
        {"no minutes after the separator", "1/2/2020 10:", none},
        {"before 1899 the time still counts forward", "12/29/1899 06:00",
         EncodeDate(1899, 12, 29) - 0.25},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToDateTime(c.text, us), c.expected) << c.name;
    EXPECT_EQ(TryStrToTime("1:45:30 pm", us), EncodeTime(13, 45, 30, 0));
    EXPECT_FALSE(TryStrToTime("1/2/2020", us));
    EXPECT_THAT([&] { StrToDateTime("soon", us); },
                ThrowsMessage<EConvertError>("'soon' is not a valid date and time"));
    // What the text writer makes, the reader takes back.
    const TDateTime t = jan2 + EncodeTime(17, 8, 9, 0);
    // The text the writer makes reads back to the same moment under both the US and the British
    // settings.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(t, us), us), t);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(t, british()), british()), t);
}

// Year-first ISO 8601 texts are dates whatever the settings' own order and separators; the
// settings' forms keep their meaning, and a text that is not quite the ISO form stays no date.
TEST(StrToDateTime, IsoFormsInEverySettings) {
    FormatSettings german;
    german.dateSeparator = '.';
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    german.shortDateFormat = "dd.MM.yyyy";
    german.longTimeFormat = "HH:mm:ss";
    // German and Dutch settings put the day before the month and use '.' or '-', unlike the
    // default order.
    FormatSettings dutch;  // day first with '-': "2024-01-31" must not be read as day 2024
    dutch.dateSeparator = '-';
    dutch.shortDateFormat = "d-M-yyyy";
    const FormatSettings settings[] = {FormatSettings::english(), british(), german, dutch};

    const TDateTime jan31 = EncodeDate(2024, 1, 31);
    struct Case {
        const char* name;
        const char* text;
        std::optional<TDateTime> dateTime;  // TryStrToDateTime
        bool dateAlone;                     // TryStrToDate gives the same
    };
    const std::optional<TDateTime> none;
    // In the ISO form the digits after the point are a fraction of a second: .25 is 250 ms, ,5 is
    // 500 ms, and digits past the third are cut, so .9999 gives 999. A text carrying a time is
    // never a date alone. Zone marks, one-digit fields and slashes make the text no ISO date.
    const Case cases[] = {
        {"date", "2024-01-31", jan31, true},
        {"blanks around", "  2024-01-31 ", jan31, true},
        {"leap day", "2024-02-29", EncodeDate(2024, 2, 29), true},
        {"before 1899", "1850-07-04", EncodeDate(1850, 7, 4), true},
        {"first year", "0001-01-01", EncodeDate(1, 1, 1), true},
        {"date and time with a blank", "2024-01-31 13:45:00", jan31 + EncodeTime(13, 45, 0, 0), false},
        {"date and time with T", "2024-01-31T13:45", jan31 + EncodeTime(13, 45, 0, 0), false},
        {"milliseconds", "2024-01-31T13:45:07.25", jan31 + EncodeTime(13, 45, 7, 250), false},
        {"comma before the fraction", "2024-01-31 13:45:07,5", jan31 + EncodeTime(13, 45, 7, 500), false},
        {"digits beyond milliseconds dropped", "2024-01-31T00:00:00.9999", jan31 + EncodeTime(0, 0, 0, 999), false},
        {"time before 1899 counts forward", "1899-12-29 06:00", EncodeDate(1899, 12, 29) - 0.25, false},
        {"no 29 February", "2023-02-29", none, false},
        {"month 13", "2024-13-01", none, false},
        {"day 0", "2024-01-00", none, false},
        {"year 0", "0000-01-01", none, false},
        {"one-digit month", "2024-1-31", none, false},
        {"five-digit year", "20240-01-31", none, false},
        {"hour 24", "2024-01-31 24:00", none, false},
        {"minute 60", "2024-01-31T10:60", none, false},
        {"one-digit hour", "2024-01-31 9:00", none, false},
        {"T without a time", "2024-01-31T", none, false},
        {"fraction without digits", "2024-01-31T10:00:00.", none, false},
        {"zone designator", "2024-01-31T10:00:00Z", none, false},
        {"zone offset", "2024-01-31T10:00:00+01:00", none, false},
        {"trailing text", "2024-01-31x", none, false},
        {"slashes", "2024/01/31", none, false},
    };
    // Every case runs under all four settings, so the ISO reading must not depend on the settings'
    // order or separator.
    for (const FormatSettings& fs : settings) {
        for (const auto& c : cases) {
            const std::string where = std::string(c.name) + " in " + fs.shortDateFormat;
            EXPECT_EQ(TryStrToDateTime(c.text, fs), c.dateTime) << where;
            EXPECT_EQ(TryStrToDate(c.text, fs), c.dateAlone ? c.dateTime : none) << where;
        }
        // The settings' own forms still read as before.
        EXPECT_EQ(TryStrToDateTime(DateTimeToStr(jan31 + EncodeTime(8, 5, 0, 0), fs), fs),
                  jan31 + EncodeTime(8, 5, 0, 0)) << fs.shortDateFormat;
    }
    EXPECT_EQ(StrToDateTime("2024-01-31 13:45:00", german), jan31 + EncodeTime(13, 45, 0, 0));
    // The German settings throw for this text like any other invalid one, with the message quoting
    // it.
    EXPECT_THAT([&] { StrToDateTime("2024-01-31Z", german); },
                ThrowsMessage<EConvertError>("'2024-01-31Z' is not a valid date and time"));
}
