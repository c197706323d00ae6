// FormatDateTime and the text-to-date conversions.
#include <cmath>
#include <string>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtils_Date.h"

namespace korb {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool startsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
    return !word.empty() && pos <= s.size() && SameText(s.substr(pos, word.size()), word);
}

std::string padded(int value, int width) {
    std::string s = std::to_string(value);
    if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
    return s;
}

// Whether an "h" at `pos` shows a 12-hour clock: an AM/PM specifier follows before the next "h".
bool twelveHourClock(std::string_view f, size_t pos) {
    char quote = 0;
    for (size_t i = pos; i < f.size(); ++i) {
        const char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == 'h' || c == 'H') {
            return false;
        } else if (c == 'a' || c == 'A') {
            if (startsWithNoCase(f, i, "am/pm") || startsWithNoCase(f, i, "a/p") ||
                startsWithNoCase(f, i, "ampm"))
                return true;
        }
    }
    return false;
}

class DateTimeWriter {
public:
    DateTimeWriter(TDateTime dt, const FormatSettings& fs)
        : dt_(dt), fs_(fs), date_(DecodeDate(dt)), time_(DecodeTime(dt)) {}

    // Nested formats ("c", "ddddd", "t", ...) expand two levels deep at most, so a settings
    // format that names itself cannot recurse without end.
    void append(std::string_view f, int level) {
        char lastToken = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char c = f[i];
            char token = upper(c);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H') token = 'N';  // "h:mm" is minutes
                lastToken = token;
            }
            const size_t count = runLength(f, i);
            switch (token) {
                case 'Y':
                    out_ += count <= 2 ? padded(date_.year % 100, 2) : padded(date_.year, 4);
                    i += count;
                    break;
                case 'M':
                    if (count <= 2)
                        out_ += padded(date_.month, int(count));
                    else
                        out_ += monthName(count == 3);
                    i += count;
                    break;
                case 'D':
                    if (count <= 2)
                        out_ += padded(date_.day, int(count));
                    else if (count <= 4)
                        out_ += dayName(count == 3);
                    else if (level < 2)
                        append(count == 5 ? fs_.shortDateFormat : fs_.longDateFormat, level + 1);
                    i += count;
                    break;
                case 'H': {
                    int hour = time_.hour;
                    if (twelveHourClock(f, i + count)) {
                        hour %= 12;
                        if (hour == 0) hour = 12;
                    }
                    out_ += padded(hour, count >= 2 ? 2 : 1);
                    i += count;
                    break;
                }
                case 'N':
                    out_ += padded(time_.minute, count >= 2 ? 2 : 1);
                    i += count;
                    break;
                case 'S':
                    out_ += padded(time_.second, count >= 2 ? 2 : 1);
                    i += count;
                    break;
                case 'Z':
                    out_ += padded(time_.millisecond, count >= 3 ? 3 : 1);
                    i += count;
                    break;
                case 'T':
                    if (level < 2)
                        append(count == 1 ? fs_.shortTimeFormat : fs_.longTimeFormat, level + 1);
                    i += count;
                    break;
                case 'C':
                    if (level < 2) {
                        append(fs_.shortDateFormat, level + 1);
                        // Milliseconds alone do not count: the long time format hides them.
                        if (time_.hour || time_.minute || time_.second) {
                            out_ += ' ';
                            append(fs_.longTimeFormat, level + 1);
                        }
                    }
                    i += 1;
                    break;
                case 'A':
                    i = appendAmPm(f, i);
                    break;
                case '/':
                    out_ += fs_.dateSeparator;
                    ++i;
                    break;
                case ':':
                    out_ += fs_.timeSeparator;
                    ++i;
                    break;
                case '"':
                case '\'': {
                    const size_t end = f.find(c, i + 1);
                    const size_t stop = end == std::string_view::npos ? f.size() : end;
                    out_.append(f.substr(i + 1, stop - i - 1));
                    i = stop == f.size() ? stop : stop + 1;
                    break;
                }
                default:
                    out_ += c;
                    ++i;
                    break;
            }
        }
    }

    const std::string& text() const { return out_; }

private:
    // How many times the letter at `i` repeats (any case); 1 for anything else.
    static size_t runLength(std::string_view f, size_t i) {
        const char t = upper(f[i]);
        if (t < 'A' || t > 'Z') return 1;
        size_t j = i + 1;
        while (j < f.size() && upper(f[j]) == t) ++j;
        return j - i;
    }

    std::string monthName(bool shortName) const {
        if (date_.month < 1 || date_.month > 12) return std::string();
        return shortName ? fs_.shortMonthNames[size_t(date_.month - 1)]
                         : fs_.longMonthNames[size_t(date_.month - 1)];
    }

    std::string dayName(bool shortName) const {
        const int dow = DayOfWeek(dt_);
        if (dow < 1 || dow > 7) return std::string();
        return shortName ? fs_.shortDayNames[size_t(dow - 1)] : fs_.longDayNames[size_t(dow - 1)];
    }

    // "am/pm" and "a/p" keep the case written in the format; "ampm" shows the settings' texts.
    size_t appendAmPm(std::string_view f, size_t i) {
        const bool pm = time_.hour >= 12;
        if (startsWithNoCase(f, i, "am/pm")) {
            out_.append(f.substr(pm ? i + 3 : i, 2));
            return i + 5;
        }
        if (startsWithNoCase(f, i, "a/p")) {
            out_ += f[pm ? i + 2 : i];
            return i + 3;
        }
        if (startsWithNoCase(f, i, "ampm")) {
            out_ += pm ? fs_.timePMString : fs_.timeAMString;
            return i + 4;
        }
        out_ += f[i];
        return i + 1;
    }

    TDateTime dt_;
    const FormatSettings& fs_;
    DateParts date_;
    TimeParts time_;
    std::string out_;
};

}  // namespace

std::string FourDigitYearFormat(std::string_view format) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        if (format[i] == 'y' || format[i] == 'Y') {
            size_t j = i;
            while (j < format.size() && (format[j] == 'y' || format[j] == 'Y')) ++j;
            out += "yyyy";
            i = j;
        } else {
            out += format[i++];
        }
    }
    return out;
}

std::string FormatDateTime(std::string_view format, TDateTime dt, const FormatSettings& fs) {
    DateTimeWriter w(dt, fs);
    w.append(format.empty() ? std::string_view("c") : format, 0);
    return w.text();
}

std::string DateToStr(TDateTime dt, const FormatSettings& fs) {
    return FormatDateTime("ddddd", dt, fs);
}

std::string TimeToStr(TDateTime dt, const FormatSettings& fs) {
    return FormatDateTime("tt", dt, fs);
}

std::string DateTimeToStr(TDateTime dt, const FormatSettings& fs) {
    return FormatDateTime("c", dt, fs);
}

// ---- Text to dates ----------------------------------------------------------------------------

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The order of day, month and year comes from the first of them in the short date format.
DateOrder dateOrder(std::string_view shortDateFormat) {
    for (char c : shortDateFormat) {
        switch (upper(c)) {
            case 'Y':
            case 'E': return DateOrder::YMD;
            case 'M': return DateOrder::MDY;
            case 'D': return DateOrder::DMY;
            default: break;
        }
    }
    return DateOrder::MDY;
}

class Scanner {
public:
    Scanner(std::string_view s, const FormatSettings& fs, TDayMonthDates dayMonth = TDayMonthDates::ThisYear)
        : s_(s), fs_(fs), dayMonth_(dayMonth) {}

    bool atEnd() const { return pos_ >= s_.size(); }

    void skipBlanks() {
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    }

    // Up to four digits (reading stops once the number reaches 1000); `length` is the count.
    bool number(int& value, int& length) {
        skipBlanks();
        size_t i = pos_;
        int v = 0;
        while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9' && v < 1000) v = v * 10 + (s_[i++] - '0');
        if (i == pos_) return false;
        length = int(i - pos_);
        value = v;
        pos_ = i;
        return true;
    }

    bool character(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool word(std::string_view w) {
        skipBlanks();
        if (!startsWithNoCase(s_, pos_, w)) return false;
        pos_ += w.size();
        return true;
    }

    std::optional<TDateTime> date() {
        int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
        if (!(number(n1, l1) && character(fs_.dateSeparator) && number(n2, l2))) return std::nullopt;
        int year = 0, month = 0, day = 0;
        const DateOrder order = dateOrder(fs_.shortDateFormat);
        if (character(fs_.dateSeparator)) {
            if (!number(n3, l3)) return std::nullopt;
            int yearLength = l3;
            switch (order) {
                case DateOrder::MDY: year = n3, month = n1, day = n2; break;
                case DateOrder::DMY: year = n3, month = n2, day = n1; break;
                case DateOrder::YMD: year = n1, month = n2, day = n3, yearLength = l1; break;
            }
            // A year of one or two digits lies in the century window around the current year;
            // "0005" is the year 5.
            if (yearLength <= 2) year = ExpandTwoDigitYear(year, fs_.twoDigitYearCenturyWindow);
        } else {
            // Day and month only: this year.
            if (dayMonth_ == TDayMonthDates::Refused) return std::nullopt;
            year = DecodeDate(Now()).year;
            if (order == DateOrder::DMY)
                day = n1, month = n2;
            else
                month = n1, day = n2;
        }
        character('.');  // some locales end the date with a period
        skipBlanks();
        return TryEncodeDate(year, month, day);
    }

    std::optional<TDateTime> time() {
        int baseHour = -1;
        auto amPm = [&] {
            if (word(fs_.timeAMString) || word("AM"))
                baseHour = 0;
            else if (word(fs_.timePMString) || word("PM"))
                baseHour = 12;
        };
        amPm();
        int hour = 0, minute = 0, second = 0, ms = 0, length = 0;
        if (!number(hour, length)) return std::nullopt;
        if (character(fs_.timeSeparator)) {
            if (!number(minute, length)) return std::nullopt;
            if (character(fs_.timeSeparator)) {
                if (!number(second, length)) return std::nullopt;
                if (character(fs_.decimalSeparator) && !number(ms, length)) return std::nullopt;
            }
        }
        if (baseHour < 0) amPm();
        if (baseHour >= 0) {
            if (hour == 0 || hour > 12) return std::nullopt;
            if (hour == 12) hour = 0;
            hour += baseHour;
        }
        skipBlanks();
        return TryEncodeTime(hour, minute, second, ms);
    }

    size_t position() const { return pos_; }

private:
    std::string_view s_;
    const FormatSettings& fs_;
    TDayMonthDates dayMonth_;
    size_t pos_ = 0;
};

// A date with a time of day, as the conversions add them (the time runs away from day 0).
TDateTime withTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

// The year-first form of ISO 8601 that files from other programs carry, read in every locale:
// "yyyy-mm-dd", optionally followed by 'T' or blanks and "hh:mm", "hh:mm:ss" or "hh:mm:ss.fff"
// (',' also marks the fraction; digits beyond milliseconds are dropped). A zone designator is not
// read: the program's dates carry no zone, and shifting or dropping it would change the time.
class IsoScanner {
public:
    explicit IsoScanner(std::string_view s) : s_(s) {
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    }

    std::optional<TDateTime> date() {
        int year = 0, month = 0, day = 0;
        if (!(digits(4, year) && character('-') && digits(2, month) && character('-') && digits(2, day)))
            return std::nullopt;
        return TryEncodeDate(year, month, day);
    }

    // After a date: nothing, or the time of day.
    std::optional<TDateTime> timeOfDay() {
        if (pos_ < s_.size() && (s_[pos_] == 'T' || s_[pos_] == 't')) {
            ++pos_;
        } else {
            const size_t before = pos_;
            while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
            if (pos_ == before) return std::nullopt;
        }
        int hour = 0, minute = 0, second = 0, ms = 0;
        if (!(digits(2, hour) && character(':') && digits(2, minute))) return std::nullopt;
        if (character(':')) {
            if (!digits(2, second)) return std::nullopt;
            if (character('.') || character(',')) {
                int count = 0;
                while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                    if (count < 3) ms = ms * 10 + (s_[pos_] - '0');
                    ++count;
                    ++pos_;
                }
                if (count == 0) return std::nullopt;
                for (; count < 3; ++count) ms *= 10;
            }
        }
        return TryEncodeTime(hour, minute, second, ms);
    }

    // Only blanks remain (they are not consumed: they may part the date from a time).
    bool atEnd() const {
        size_t i = pos_;
        while (i < s_.size() && s_[i] == ' ') ++i;
        return i == s_.size();
    }

private:
    bool digits(int count, int& value) {
        value = 0;
        for (int k = 0; k < count; ++k, ++pos_) {
            if (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9') return false;
            value = value * 10 + (s_[pos_] - '0');
        }
        return true;
    }

    bool character(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

std::optional<TDateTime> isoDate(std::string_view text) {
    IsoScanner sc(text);
    const auto d = sc.date();
    if (!d || !sc.atEnd()) return std::nullopt;
    return d;
}

std::optional<TDateTime> isoDateTime(std::string_view text) {
    IsoScanner sc(text);
    const auto d = sc.date();
    if (!d) return std::nullopt;
    if (sc.atEnd()) return d;
    const auto t = sc.timeOfDay();
    if (!t || !sc.atEnd()) return std::nullopt;
    return withTime(*d, *t);
}

}  // namespace

// The ISO forms come first: a text that starts with a four-digit year and a dash is never meant
// as a day or a month, though a day-first locale with '-' as separator might read it so.
std::optional<TDateTime> TryStrToDate(std::string_view text, const FormatSettings& fs) {
    if (const auto iso = isoDate(text)) return iso;
    Scanner sc(text, fs);
    const auto d = sc.date();
    if (!d || !sc.atEnd()) return std::nullopt;
    return d;
}

std::optional<TDateTime> TryStrToTime(std::string_view text, const FormatSettings& fs) {
    Scanner sc(text, fs);
    const auto t = sc.time();
    if (!t || !sc.atEnd()) return std::nullopt;
    return t;
}

std::optional<TDateTime> TryStrToDateTime(std::string_view text, const FormatSettings& fs) {
    return TryStrToDateTime(text, fs, TDayMonthDates::ThisYear);
}

std::optional<TDateTime> TryStrToDateTime(std::string_view text, const FormatSettings& fs,
                                          TDayMonthDates dayMonth) {
    // An ISO 8601 date and time; failing that, a date, optionally followed by a time; failing
    // that, a time alone. Nothing may follow.
    if (const auto iso = isoDateTime(text)) return iso;
    Scanner sc(text, fs, dayMonth);
    const auto d = sc.date();
    if (d) {
        if (sc.atEnd()) return d;
        const auto t = sc.time();
        if (t && sc.atEnd()) return withTime(*d, *t);
    }
    return TryStrToTime(text, fs);
}

TDateTime StrToDate(std::string_view text, const FormatSettings& fs) {
    if (auto d = TryStrToDate(text, fs)) return *d;
    throw EConvertError(QuotedValue(text) + " is not a valid date");
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs) {
    if (auto d = TryStrToDateTime(text, fs)) return *d;
    throw EConvertError(QuotedValue(text) + " is not a valid date and time");
}

}  // namespace korb
