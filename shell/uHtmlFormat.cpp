#include "shell/uHtmlFormat.h"

#include <cstdio>

#include "shell/uOptions.h"

namespace korb {

const char* const kHtmlRegistryKey = "\\Software\\Brevandor Tech\\Html";

namespace {

constexpr THtmlColor kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0xFF0000;
constexpr THtmlColor kBtnFace = static_cast<THtmlColor>(0xFF00000F);

// Selector texts keep their blanks: two after "body", four after the others.
const char* const kSelectors[kHtmlElementCount] = {"body  {", "h1    {", "h2    {",
                                                   "h3    {", "th    {", "td    {"};

const THtmlStyle kDefaults[kHtmlElementCount] = {
    {kWhite, kBlack, "Arial", 10, false, false},  // page body
    {kBlack, kWhite, "Arial", 16, true, false},   // heading 1
    {kWhite, kBlack, "Arial", 14, true, false},   // heading 2
    {kWhite, kBlue, "Arial", 13, false, false},   // heading 3
    {kBtnFace, kBlack, "Arial", 10, false, false},// table header cell
    {kWhite, kBlack, "Arial", 10, false, false},  // table cell
};

// Without a GUI the few system colours a report can name take the classic light scheme.
THtmlColor lightSchemeColor(int index) {
    switch (index) {
        case 5: case 14: case 20: return kWhite;        // window, highlight text, button highlight
        case 15: case 4: case 30: return 0xF0F0F0;      // button face, menu, menu bar
        case 16: return 0xA0A0A0;                       // button shadow
        case 24: return 0xE1FFFF;                       // info background
        default: return kBlack;
    }
}

SystemColorResolver& resolver() {
    static SystemColorResolver r = lightSchemeColor;
    return r;
}

bool validIndex(int n) { return n >= 0 && n < kHtmlElementCount; }

std::string alignAttr(int align, int defaultAlign) {
    if (align == defaultAlign) return {};
    if (align == haLeft) return "align=\"left\" ";
    if (align == haCenter) return "align=\"center\" ";
    return "align=\"right\" ";
}

std::string wrap(const char* tag, std::string_view text) {
    std::string s;
    s.reserve(text.size() + 12);
    s.append("<").append(tag).append(">").append(text).append("</").append(tag).append(">\r\n");
    return s;
}

}  // namespace

THtmlStyles& HtmlStyles() {
    static THtmlStyles styles = [] {
        THtmlStyles s;
        for (int i = 0; i < kHtmlElementCount; ++i) s[size_t(i)] = kDefaults[i];
        return s;
    }();
    return styles;
}

THtmlStyle DefaultHtmlStyle(int n) { return validIndex(n) ? kDefaults[n] : THtmlStyle{}; }

void ResetHtmlStyles(int n) {
    if (n == -1) {
        for (int i = 0; i < kHtmlElementCount; ++i) HtmlStyles()[size_t(i)] = kDefaults[i];
    } else if (validIndex(n)) {
        HtmlStyles()[size_t(n)] = kDefaults[n];
    }
}

void LoadHtmlStyles(SettingsStore& store) {
    const std::string key = kHtmlRegistryKey;
    for (int n = 0; n < kHtmlElementCount; ++n) {
        THtmlStyle& s = HtmlStyles()[size_t(n)];
        const std::string i = std::to_string(n);
        if (auto v = store.readInteger(key, "BGColor" + i);
            v && *v >= INT32_MIN && *v <= UINT32_MAX)
            s.BGColor = THtmlColor(uint32_t(*v));
        if (auto v = store.readString(key, "FontName" + i); v && !v->empty()) s.FontName = *v;
        if (auto v = store.readInteger(key, "FontSize" + i); v && *v > 0 && *v <= 1638)
            s.FontSize = int32_t(*v);
        if (auto v = store.readBool(key, "FontBold" + i)) s.Bold = *v;
        if (auto v = store.readBool(key, "FontItalic" + i)) s.Italic = *v;
    }
}

void SaveHtmlStyles(SettingsStore& store) {
    const std::string key = kHtmlRegistryKey;
    for (int n = 0; n < kHtmlElementCount; ++n) {
        const THtmlStyle& s = HtmlStyles()[size_t(n)];
        const std::string i = std::to_string(n);
        store.writeInteger(key, "BGColor" + i, s.BGColor);
        store.writeString(key, "FontName" + i, s.FontName);
        store.writeInteger(key, "FontSize" + i, s.FontSize);
        store.writeBool(key, "FontBold" + i, s.Bold);
        store.writeBool(key, "FontItalic" + i, s.Italic);
    }
}

void SetHtmlSystemColorResolver(SystemColorResolver r) {
    resolver() = r ? std::move(r) : SystemColorResolver(lightSchemeColor);
}

std::string HtmlColor(THtmlColor color) {
    uint32_t c = uint32_t(color);
    if ((c & 0xFF000000u) == 0xFF000000u) c = uint32_t(resolver()(int(c & 0xFF)));
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"#%.2x%.2x%.2x\"", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string HtmlStyleRule(int n) {
    if (!validIndex(n)) return {};
    const THtmlStyle& s = HtmlStyles()[size_t(n)];
    std::string r = kSelectors[n];
    r += " font-family: " + s.FontName;
    r += "; font-size: " + std::to_string(s.FontSize) + "pt";
    r += "; color: " + HtmlColor(s.FontColor);
    r += "; background-color: " + HtmlColor(s.BGColor);
    if (s.Bold) r += "; font-weight: bold";
    if (s.Italic) r += "; font-style: italic";
    r += " }";
    return r;
}

std::string HtmlHeader() {
    std::string h =
        "<html>\r\n"
        "<meta name=\"GENERATOR\" content=\"Brevandor Technologies Korbinet 4.0\">\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
        "<style>\r\n<!--\r\n";
    for (int n = 0; n < kHtmlElementCount; ++n) h += HtmlStyleRule(n) + "\r\n";
    h += "-->\r\n</style>\r\n\r\n<body>";
    return h;
}

std::string HtmlFooter() { return "</body>\r\n</html>"; }
std::string HtmlH1(std::string_view text) { return wrap("h1", text); }
std::string HtmlH2(std::string_view text) { return wrap("h2", text); }
std::string HtmlH3(std::string_view text) { return wrap("h3", text); }

std::string HtmlTableStart(bool border, bool fullWidth) {
    std::string s = "<table";
    if (border)
        s += " bordercolor=\"#000000\" cellspacing=0 bordercolordark=\"#FFFFFF\" border=\"1\" "
             "bordercolorlight=\"#000000\"";
    if (fullWidth) s += " width=\"100%\"";
    return s + ">";
}

std::string HtmlTH(std::string_view text, int align, std::string_view attributes) {
    std::string s = "<th " + alignAttr(align, haCenter);
    s.append(attributes).append(">").append(text).append("</th>");
    return s;
}

std::string HtmlTD(std::string_view text, int align, std::string_view attributes) {
    std::string s = "<td " + alignAttr(align, haLeft);
    s.append(attributes).append(">").append(text).append("</td>");
    return s;
}

void GridToHtml(const THtmlGridSource& grid, std::vector<std::string>& lines) {
    lines.push_back(HtmlTableStart(true, true));
    const int rows = grid.rowCount(), cols = grid.columnCount(), fixed = grid.fixedRows();
    for (int r = 0; r < rows; ++r) {
        const bool head = r < fixed;
        std::string line = head ? "<tr bgcolor=\"silver\">" : "<tr>";
        for (int c = 0; c < cols; ++c) {
            const std::string text = grid.cell(c, r);
            line += head ? "<th>" : "<td>";
            line += text.empty() ? "&nbsp;" : HtmlEscape(text);
            line += head ? "</th>\r\n" : "</td>\r\n";
        }
        line += "</tr>";
        lines.push_back(std::move(line));
    }
    lines.push_back("</table>");
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

}  // namespace korb

namespace korb {

void ResetStyleDefaults() {
    ResetHtmlStyles(-1);
    ChartStyle().ResetDefaults();
}

void LoadStyleSettings(SettingsStore& store) {
    ChartStyle().Load(store);
    LoadHtmlStyles(store);
}

void SaveStyleSettings(SettingsStore& store) {
    ChartStyle().Save(store);
    SaveHtmlStyles(store);
}

std::string LocalDecimals(std::string_view text, const FormatSettings& fs) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '%') {
            // index, justification, width and precision of a specification, then its type
            ++i;
            while (i < out.size() && (digit(out[i]) || out[i] == ':' || out[i] == '-' || out[i] == '.' || out[i] == '*'))
                ++i;
        } else if (out[i] == '.' && i > 0 && i + 1 < out.size() && digit(out[i - 1]) && digit(out[i + 1])) {
            out[i] = fs.decimalSeparator;
        }
    }
    return out;
}

}  // namespace korb
