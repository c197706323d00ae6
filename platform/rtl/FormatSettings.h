// The locale-dependent settings that every number and date conversion takes explicitly. The GUI
// fills one from the user's locale; tests pin their own.
#pragma once

#include <array>
#include <string>

namespace korb {

struct FormatSettings {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::string longDateFormat = "dddd, MMMM d, yyyy";
    std::string shortTimeFormat = "h:mm AMPM";
    std::string longTimeFormat = "h:mm:ss AMPM";
    std::string timeAMString = "AM";
    std::string timePMString = "PM";
    int twoDigitYearCenturyWindow = 50;  // two-digit years: 50 years before now to 49 after

    // Decimals of money ("%m") when the format gives no precision.
    int currencyDecimals = 2;

    // Names for "mmm", "mmmm", "ddd" and "dddd" (day names start with Sunday).
    std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Currency and list settings, as the run time names them: currencyFormat places the symbol
    // of a positive amount (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"), negCurrFormat picks one of the
    // 16 negative layouts (0 "($1)" ... 15 "(1 $)"); listSeparator separates function arguments.
    std::string currencyString = "$";
    int currencyFormat = 0;
    int negCurrFormat = 0;
    char listSeparator = ',';

    // US English, the settings tests use unless they say otherwise.
    static FormatSettings english() { return FormatSettings(); }

    bool operator==(const FormatSettings&) const = default;
};

// The settings of this run, the one place every conversion that shows or reads the user's texts
// takes them from: US English until start-up fills them from the user's locale (before any
// window or worker thread exists, so they are never written while read).
const FormatSettings& RunFormatSettings();
void SetRunFormatSettings(const FormatSettings& fs);

}  // namespace korb
