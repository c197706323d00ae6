#include "io/ExcelMask.h"

#include <algorithm>
#include <cctype>

namespace korb {

namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

TMaskColor colorNamed(const std::string& upperName) {
    static const std::pair<const char*, TMaskColor> colors[] = {
        {"BLACK", TMaskColor::Black}, {"CYAN", TMaskColor::Cyan},   {"MAGENTA", TMaskColor::Magenta},
        {"WHITE", TMaskColor::White}, {"BLUE", TMaskColor::Blue},   {"GREEN", TMaskColor::Green},
        {"RED", TMaskColor::Red},     {"YELLOW", TMaskColor::Yellow}};
    for (const auto& [name, color] : colors)
        if (upperName == name) return color;
    return TMaskColor::None;
}

bool isElapsedCode(const std::string& upperCode) {
    return upperCode == "H" || upperCode == "HH" || upperCode == "M" || upperCode == "MM" ||
           upperCode == "S" || upperCode == "SS";
}

// Format codes are read without regard to case, as spreadsheets write and read them
// ("DD/MM/YYYY", "HH:MM").
bool isDateLetter(char c) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l == 'd' || l == 'h' || l == 'm' || l == 's' || l == 'y';
}

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
    return true;
}

// A section shows a date or time when it holds a date letter (any case, outside quotes,
// escapes and brackets), a half-day marker or an elapsed-time code, and its first digit placeholder or decimal
// point is not a digit placeholder: "mm:ss.0" is a time, "0.00" is not. The keyword General
// holds none of the date letters, so it stays a number format in any case.
TMaskSection compileSection(std::string_view s) {
    TMaskSection sec;
    bool sawDateCode = false;
    bool firstNumericSeen = false, firstNumericIsDigit = false;
    bool afterDecimal = false;
    auto add = [&](TMaskElementKind kind, std::string text) {
        if (kind == TMaskElementKind::Literal && !sec.elements.empty() &&
            sec.elements.back().kind == TMaskElementKind::Literal)
            sec.elements.back().text += text;
        else
            sec.elements.push_back({kind, std::move(text)});
    };
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            const size_t end = s.find('"', i + 1);
            const size_t stop = end == std::string_view::npos ? s.size() : end;
            add(TMaskElementKind::Literal, std::string(s.substr(i + 1, stop - i - 1)));
            i = stop == s.size() ? stop : stop + 1;
        } else if (c == '\\' || c == '_') {
            if (i + 1 < s.size()) add(TMaskElementKind::Literal, c == '\\' ? std::string(1, s[i + 1]) : " ");
            i += 2;
        } else if (c == '*') {
            i += 2 <= s.size() - i ? 2 : 1;  // the fill character that follows is skipped too
        } else if (c == '[') {
            const size_t end = s.find(']', i + 1);
            const size_t stop = end == std::string_view::npos ? s.size() : end;
            const std::string code = upper(s.substr(i + 1, stop - i - 1));
            if (isElapsedCode(code)) {
                sawDateCode = true;
                add(TMaskElementKind::DateTime, "[" + code + "]");
            } else if (TMaskColor color = colorNamed(code); color != TMaskColor::None) {
                sec.color = color;
            } else {
                add(TMaskElementKind::Literal, std::string(s.substr(i, stop - i + (end != std::string_view::npos))));
            }
            i = stop == s.size() ? stop : stop + 1;
        } else if (startsWithNoCase(s, i, "am/pm")) {
            // A half-day marker shows the time of day even without an hour code ("AM/PM").
            sawDateCode = true;
            add(TMaskElementKind::HalfDay, std::string(s.substr(i, 5)));
            i += 5;
        } else if (startsWithNoCase(s, i, "a/p")) {
            sawDateCode = true;
            add(TMaskElementKind::HalfDay, std::string(s.substr(i, 3)));
            i += 3;
        } else if (isDateLetter(c)) {
            size_t j = i;
            while (j < s.size() && s[j] == c) ++j;
            sawDateCode = true;
            add(TMaskElementKind::DateTime, std::string(s.substr(i, j - i)));
            i = j;
        } else if (c == '0' || c == '#' || c == '?') {
            if (!firstNumericSeen) {
                firstNumericSeen = true;
                firstNumericIsDigit = true;
            }
            if (afterDecimal) ++sec.decimals;
            add(TMaskElementKind::Digit, std::string(1, c));
            ++i;
        } else if (c == '.') {
            if (!firstNumericSeen) firstNumericSeen = true;
            if (!sec.decimalPoint) {
                sec.decimalPoint = true;
                afterDecimal = true;
                add(TMaskElementKind::DecimalPoint, ".");
            } else {
                add(TMaskElementKind::Literal, ".");
            }
            ++i;
        } else if (c == ',') {
            // Between placeholders a thousands separator, after the last one a scaling by 1000.
            size_t j = i + 1;
            while (j < s.size() && s[j] == ',') ++j;
            const bool digitFollows = j < s.size() && (s[j] == '0' || s[j] == '#' || s[j] == '?');
            if (digitFollows && firstNumericSeen) {
                sec.thousands = true;
                add(TMaskElementKind::Thousands, ",");
            } else if (firstNumericSeen) {
                for (size_t k = i; k < j && sec.scaling < 4; ++k) ++sec.scaling;
                add(TMaskElementKind::Scaling, std::string(s.substr(i, j - i)));
            } else {
                add(TMaskElementKind::Literal, std::string(s.substr(i, j - i)));
            }
            i = j;
        } else if (c == '%') {
            sec.percent = true;
            add(TMaskElementKind::Percent, "%");
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            add(TMaskElementKind::Exponent, std::string(s.substr(i, 2)));
            i += 2;
        } else {
            add(TMaskElementKind::Literal, std::string(1, c));
            ++i;
        }
    }
    sec.dateTime = sawDateCode && !firstNumericIsDigit;
    return sec;
}

}  // namespace

void TExcelMask::SetMask(std::string_view mask) {
    // The limit counts characters; the text is UTF-8.
    const auto characters = std::count_if(mask.begin(), mask.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (static_cast<size_t>(characters) > kMaxMaskLength) throw Exception("Format string more than 255 characthers");
    mask_ = std::string(mask);
    sections_ = {};
    sectionCount_ = 0;
    // Sections split at ';' outside double quotes (an escaped ';' stays in its section).
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= mask.size() && sectionCount_ < 4; ++i) {
        if (i < mask.size() && mask[i] == '"') quoted = !quoted;
        if (i + 1 < mask.size() && mask[i] == '\\' && !quoted) {
            ++i;
            continue;
        }
        if (i == mask.size() || (mask[i] == ';' && !quoted)) {
            sections_[static_cast<size_t>(sectionCount_++)] = compileSection(mask.substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace korb
