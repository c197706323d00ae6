#include "platform/ui/LocaleSettings.h"

#include <QDate>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace korb {

namespace {

// The blanks locales put in numbers and times (no-break and narrow spaces) are the one blank
// Windows-1252 has for them; in patterns they are plain blanks.
bool isBlank(QChar c) { return c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009); }

// One character of a locale's text as a run time separator; `fallback` when it has none.
char separatorOf(const QString& text, char fallback) {
    if (text.size() != 1) return fallback;
    if (isBlank(text[0])) return '\xA0';
    const std::string b = toCp1252(text);
    return b.size() == 1 && b[0] != '?' ? b[0] : fallback;
}

// The first character between two fields of a pattern that is no letter, quote or blank.
char fieldSeparator(const QString& pattern, char fallback) {
    bool afterField = false;
    for (QChar c : pattern) {
        if (c.isLetter()) afterField = true;
        else if (afterField && c != QChar('\'') && c != QChar(' ') && !isBlank(c)) return separatorOf(QString(c), fallback);
    }
    return fallback;
}

std::string cp1252(const QString& s) { return toCp1252(s); }

}  // namespace

std::string DateTimePatternFromQt(const QString& pattern, bool fourDigitYear) {
    std::string out;
    char lastLetter = 0;  // the last format letter written, lower-cased
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QChar('\'')) {
            // Quoted text ('' is a quote): passed on quoted, in double quotes.
            if (i + 1 < n && pattern[i + 1] == QChar('\'')) {
                out += "\"'\"";
                i += 2;
                continue;
            }
            QString text;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (pattern[j] == QChar('\'')) {
                    if (j + 1 < n && pattern[j + 1] == QChar('\'')) {
                        text += QChar('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                text += pattern[j];
            }
            if (!text.isEmpty()) out += "\"" + cp1252(text) + "\"";
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c) ++run;
        const char ch = c.unicode() < 0x80 ? char(c.unicode()) : 0;
        switch (ch) {
        case 'y':
            out += fourDigitYear || run > 2 ? "yyyy" : "yy";
            lastLetter = 'y';
            break;
        case 'M': out += std::string(size_t(std::min<qsizetype>(run, 4)), 'M'), lastLetter = 'M'; break;
        case 'd': out += std::string(size_t(std::min<qsizetype>(run, 4)), 'd'), lastLetter = 'd'; break;
        case 'h':
        case 'H': out += run >= 2 ? "hh" : "h", lastLetter = 'h'; break;
        case 'm':
            // Minutes: "m" right after an hour reads as minutes, elsewhere "n" says so.
            out += std::string(size_t(std::min<qsizetype>(run, 2)), lastLetter == 'h' ? 'm' : 'n');
            lastLetter = 'm';
            break;
        case 's': out += run >= 2 ? "ss" : "s", lastLetter = 's'; break;
        case 'z': out += run >= 2 ? "zzz" : "z", lastLetter = 'z'; break;
        case 'a':
        case 'A':
            // "AP", "ap", "A", "a": the locale's AM/PM texts.
            if (i + run < n && (pattern[i + run] == QChar('p') || pattern[i + run] == QChar('P'))) ++run;
            out += "AMPM";
            lastLetter = 'a';
            break;
        case 't':
            // The time zone: dates here carry none. The blank before it goes with it.
            while (!out.empty() && out.back() == ' ') out.pop_back();
            break;
        default:
            for (qsizetype k = 0; k < run; ++k) {
                if (isBlank(c) || c == QChar(' ')) out += ' ';
                else if (c.isLetter()) out += "\"" + cp1252(QString(c)) + "\"";
                else out += cp1252(QString(c));
            }
            break;
        }
        i += run;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

FormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    FormatSettings fs = FormatSettings::english();
    if (locale.language() == QLocale::C) return fs;

    fs.decimalSeparator = separatorOf(locale.decimalPoint(), fs.decimalSeparator);
    fs.thousandSeparator = separatorOf(locale.groupSeparator(), fs.thousandSeparator);
    if (fs.thousandSeparator == fs.decimalSeparator) fs.thousandSeparator = fs.decimalSeparator == ',' ? '.' : ',';

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    fs.shortDateFormat = DateTimePatternFromQt(shortDate, true);
    fs.longDateFormat = DateTimePatternFromQt(locale.dateFormat(QLocale::LongFormat), false);
    fs.shortTimeFormat = DateTimePatternFromQt(locale.timeFormat(QLocale::ShortFormat), false);
    fs.longTimeFormat = DateTimePatternFromQt(longTime, false);
    fs.dateSeparator = fieldSeparator(shortDate, fs.dateSeparator);
    fs.timeSeparator = fieldSeparator(longTime, fs.timeSeparator);
    // A time separator that is the decimal separator would read the seconds' fraction as a field.
    if (fs.timeSeparator == fs.decimalSeparator) fs.timeSeparator = ':';
    if (!locale.amText().isEmpty()) fs.timeAMString = cp1252(locale.amText());
    if (!locale.pmText().isEmpty()) fs.timePMString = cp1252(locale.pmText());

    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames[size_t(m - 1)] = cp1252(locale.monthName(m, QLocale::ShortFormat));
        fs.longMonthNames[size_t(m - 1)] = cp1252(locale.monthName(m, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt counts from Monday, the run time from Sunday
        fs.shortDayNames[size_t(d)] = cp1252(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.longDayNames[size_t(d)] = cp1252(locale.dayName(qtDay, QLocale::LongFormat));
    }
    // A comma that separates decimals cannot separate arguments as well.
    fs.listSeparator = fs.decimalSeparator == ',' ? ';' : ',';

    // Money: the symbol, its decimals and the layouts of 1 and -1 that the locale writes.
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty()) {
        fs.currencyString = cp1252(symbol);
        auto plain = [](QString s) {
            for (QChar& c : s)
                if (isBlank(c)) c = QChar(' ');
            return cp1252(s);
        };
        const std::string one = plain(locale.toCurrencyString(1.0, symbol));
        if (const size_t p = one.find(fs.decimalSeparator); p != std::string::npos) {
            int decimals = 0;
            for (size_t i = p + 1; i < one.size() && one[i] >= '0' && one[i] <= '9'; ++i) ++decimals;
            fs.currencyDecimals = decimals;
        } else {
            fs.currencyDecimals = 0;
        }
        FormatSettings probe = fs;
        for (int f = 0; f < 4; ++f) {
            probe.currencyFormat = f;
            if (FloatToStrF(1.0, FloatFormat::Currency, 15, fs.currencyDecimals, probe) == one) fs.currencyFormat = f;
        }
        // Amounts the symbol leads keep the US parentheses "($1.00)"; where the symbol follows,
        // negative amounts take the locale's own layout.
        if (fs.currencyFormat == 1 || fs.currencyFormat == 3) {
            const std::string minusOne = plain(locale.toCurrencyString(-1.0, symbol));
            probe.currencyFormat = fs.currencyFormat;
            for (int f = 0; f < 16; ++f) {
                probe.negCurrFormat = f;
                if (FloatToStrF(-1.0, FloatFormat::Currency, 15, fs.currencyDecimals, probe) == minusOne) {
                    fs.negCurrFormat = f;
                    break;
                }
            }
        }
    }
    return fs;
}

void UseSystemFormatSettings() { SetRunFormatSettings(FormatSettingsFromLocale(QLocale::system())); }

}  // namespace korb
