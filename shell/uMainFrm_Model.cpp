/*
 * Holds the main window's rules that need no window: the recent-file list, the Open dialog's
 * filter choice, the progress arithmetic, the command-line path, the settings of the main key, the
 * fitting of a stored placement onto a screen and the finding of help pages. The functions share
 * no state. TMainSettings::Load rebuilds the recent list through TRecentFiles::Add, and Save
 * writes it back in the same order Load reads it. HelpKeywordPage falls back on HelpPageFor.
 */
#include "shell/uMainFrm_Model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace korb {

const char* const kMainRegistryKey = "\\Software\\Brevandor Tech\\Korbinet";

// Erasing the old copy first keeps each path at most once. For example, [a,b,c] plus c gives
// [c,a,b], while six entries plus g drop the sixth.
void TRecentFiles::Add(const std::string& path) {
    auto it = std::find(items_.begin(), items_.end(), path);
    if (it != items_.end()) items_.erase(it);
    items_.insert(items_.begin(), path);
    if (int(items_.size()) > kMaxEntries) items_.resize(kMaxEntries);
}

// The list is left unchanged and false returned when the path is absent.
bool TRecentFiles::Remove(const std::string& path) {
    auto it = std::find(items_.begin(), items_.end(), path);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

namespace {

// The extension of a file name without its dot, upper-cased; empty when there is none.
std::string upperExtension(const std::string& fileName) {
    const std::string ext = std::filesystem::path(fileName).extension().string();
    // substr(1) drops the leading dot that extension() keeps: "a.txt" gives ".txt", then "TXT". A
    // name with no extension stays empty.
    std::string out = ext.empty() ? ext : ext.substr(1);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

// The filter whose pattern the extension matches (all files aside); 0 for none.
int filterOfExtension(const std::string& ext) {
    if (ext == "TXT" || ext == "CSV" || ext == "DAT") return ofText;
    if (ext == "XLS") return ofExcel;
    // Any three-letter extension starting with WK (WK1, WKS) is taken for the *.wk? pattern.
    if (ext.size() == 3 && ext.compare(0, 2, "WK") == 0) return ofLotus;
    if (ext == "KBF") return ofDataFile;
    return 0;
}

}  // namespace

int OpenFilterForFile(const std::string& fileName, int filterIndex) {
    if (filterIndex < ofText || filterIndex > ofAllFiles) return filterIndex;  // not the dialog's
    const std::string ext = upperExtension(fileName);
    // The text filter fits only TXT, so "x.csv" chosen under it falls through and still comes back
    // as text by extension. "x.xls" chosen under text becomes Excel.
    const bool fits = filterIndex == ofAllFiles || (filterIndex == ofText && ext == "TXT") ||
                      (filterIndex == ofExcel && ext == "XLS") ||
                      (filterIndex == ofLotus && filterOfExtension(ext) == ofLotus) ||
                      (filterIndex == ofDataFile && ext == "KBF");
    if (fits) return filterIndex;
    if (const int byExtension = filterOfExtension(ext)) return byExtension;
    // An unknown extension such as "x.doc" keeps Excel under Excel, but turns the data-file filter
    // into all files.
    return filterIndex == ofDataFile ? ofAllFiles : filterIndex;
}

bool TProgressState::Apply(double fraction) {
    const bool oldVisible = visible;
    const int oldPosition = position;
    if (!(fraction >= 0.01)) {  // NaN hides too
        visible = false;
    } else {
        visible = true;
        // Past 1 the bar cycles: position 95 becomes 5, and a hidden bar at 0 shows 10.
        if (fraction > 1) position = (position + 10) % 100;
        else position = int(fraction * 100);  // in [1, 100]: truncation is safe
    }
    // Position changes while the bar stays hidden do not count as a change.
    return visible != oldVisible || (visible && position != oldPosition);
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string path;
    // Element 0 (the program) is skipped. {"prog","My","File.txt"} gives "My File.txt", and a
    // vector of one or none gives an empty string.
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) path += ' ';
        path += args[i];
    }
    return path;
}

namespace {
std::optional<int> readInt(SettingsStore& s, const char* name, int64_t lo, int64_t hi) {
    auto v = s.readInteger(kMainRegistryKey, name);
    // The range is checked on the 64-bit value before narrowing, so an absent or out-of-range
    // value leaves the caller's default.
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return int(*v);
}
}  // namespace

std::optional<TPlacement> FitPlacement(const TPlacement& stored, const std::vector<TPlacement>& workAreas) {
    // In 64 bits: a stored value of +-32000 plus a width of 32000 is safe from overflow.
    const auto overlap = [&](const TPlacement& a) {
        const int64_t w = std::min<int64_t>(int64_t(stored.X) + stored.Width, int64_t(a.X) + a.Width) -
                          std::max<int64_t>(stored.X, a.X);
        const int64_t h = std::min<int64_t>(int64_t(stored.Y) + stored.Height, int64_t(a.Y) + a.Height) -
                          std::max<int64_t>(stored.Y, a.Y);
        // Areas that only touch or miss give 0, so ties at 0 go to the centre distance.
        return w > 0 && h > 0 ? w * h : 0;
    };
    const auto centreDistance = [&](const TPlacement& a) {
        // Doubled coordinates compare centres without halving. Only the ordering of the squared
        // values matters.
        const int64_t dx = (2 * int64_t(stored.X) + stored.Width) - (2 * int64_t(a.X) + a.Width);
        const int64_t dy = (2 * int64_t(stored.Y) + stored.Height) - (2 * int64_t(a.Y) + a.Height);
        return dx * dx + dy * dy;
    };
    const TPlacement* best = nullptr;
    for (const TPlacement& a : workAreas) {
        if (!best) {
            best = &a;
            continue;
        }
        const int64_t o = overlap(a), bo = overlap(*best);
        // The first area starts as best. Among equal positive overlaps the earlier one stays.
        if (o > bo || (o == bo && o == 0 && centreDistance(a) < centreDistance(*best))) best = &a;
    }
    // Refusing small work areas here keeps the clamps below valid, since their low bound never
    // exceeds their high bound.
    if (!best || best->Width < kMinMainWidth || best->Height < kMinMainHeight) return std::nullopt;
    TPlacement fit = stored;
    fit.Width = std::clamp(stored.Width, kMinMainWidth, best->Width);
    fit.Height = std::clamp(stored.Height, kMinMainHeight, best->Height);
    // With X 1800 and width 400 on an area from 0 to 1920, X becomes 1520.
    fit.X = std::clamp(stored.X, best->X, best->X + best->Width - fit.Width);
    fit.Y = std::clamp(stored.Y, best->Y, best->Y + best->Height - fit.Height);
    return fit;
}

void TMainSettings::Load(SettingsStore& s) {
    const std::string key = kMainRegistryKey;
    if (auto v = readInt(s, "Monitor", 0, 63)) Monitor = *v;
    if (auto v = s.readString(key, "HelpFilePath")) HelpFilePath = *v;
    if (auto v = s.readBool(key, "Maximized")) Maximized = *v;
    // A maximized window reads no placement and leaves HasPlacement as it was.
    if (!Maximized) {
        auto x = readInt(s, "LocationX", -32000, 32000), y = readInt(s, "LocationY", -32000, 32000);
        auto w = readInt(s, "Width", 100, 32000), h = readInt(s, "Height", 100, 32000);
        if (x) LocationX = *x;
        if (y) LocationY = *y;
        if (w) Width = *w;
        if (h) Height = *h;
        HasPlacement = x && y && w && h;
    }
    // The list is cleared even when MRUCount is missing.
    RecentTopFirst.clear();
    if (auto count = readInt(s, "MRUCount", 0, 1000)) {
        // Added from the bottom up, so the list ends in the stored order.
        TRecentFiles recent;
        // Reading from the highest index down with Add leaves MRUFile0 on top. Missing or empty
        // entries are skipped, and only the six lowest indexes survive the cap.
        for (int n = *count - 1; n >= 0; --n)
            if (auto f = s.readString(key, "MRUFile" + std::to_string(n)); f && !f->empty())
                recent.Add(*f);
        RecentTopFirst = recent.Items();
    }
    if (auto v = s.readBool(key, "DataPreview")) DataPreview = *v;
    if (auto v = readInt(s, "SideBar", 0, 2000)) SideBar = *v;
}

void TMainSettings::Save(SettingsStore& s) const {
    const std::string key = kMainRegistryKey;
    // An unset monitor writes nothing. The placement below is written even while maximized.
    if (Monitor) s.writeInteger(key, "Monitor", *Monitor);
    s.writeBool(key, "Maximized", Maximized);
    s.writeInteger(key, "LocationX", LocationX);
    s.writeInteger(key, "LocationY", LocationY);
    s.writeInteger(key, "Width", Width);
    s.writeInteger(key, "Height", Height);
    s.writeInteger(key, "MRUCount", int64_t(RecentTopFirst.size()));
    for (size_t n = 0; n < RecentTopFirst.size(); ++n)
        s.writeString(key, "MRUFile" + std::to_string(n), RecentTopFirst[n]);
    s.writeBool(key, "DataPreview", DataPreview);
    s.writeInteger(key, "SideBar", SideBar);
}

std::string HelpPageFor(const std::string& helpFolder, int context) {
    namespace fs = std::filesystem;
    if (helpFolder.empty()) return {};
    // The error_code overloads turn a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    // "HelpFilePath" may name one help page instead of a folder: every topic opens it.
    if (fs::is_regular_file(helpFolder, ec)) return helpFolder;
    const fs::path page = fs::path(helpFolder) /
                          (context > 0 ? std::to_string(context) + ".html" : "index.html");
    if (fs::is_regular_file(page, ec)) return page.string();
    const fs::path index = fs::path(helpFolder) / "index.html";
    // For a context of 0 or less the page tried was already index.html. For 42, "42.html" is
    // tried, then index.html.
    if (context > 0 && fs::is_regular_file(index, ec)) return index.string();
    return {};
}

std::string HelpKeywordPage(const std::string& helpFolder) {
    namespace fs = std::filesystem;
    if (helpFolder.empty()) return {};
    std::error_code ec;
    if (fs::is_regular_file(helpFolder, ec)) return helpFolder;
    const fs::path keywords = fs::path(helpFolder) / "keywords.html";
    if (fs::is_regular_file(keywords, ec)) return keywords.string();
    // Context 0 asks for the contents page.
    return HelpPageFor(helpFolder, 0);
}

std::string DefaultHelpFolder(const std::string& programDir) {
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(programDir) / "help";
    // lexically_normal folds the "..": "/opt/bin" gives "/opt/share/korbinet/help".
    const fs::path installed = (fs::path(programDir) / ".." / "share" / "korbinet" / "help").lexically_normal();
    std::error_code ec;
    for (const fs::path& folder : {beside, installed})
        if (fs::is_regular_file(folder / "index.html", ec)) return folder.string();
    // When neither folder has index.html, the folder beside the program is returned anyway.
    return beside.string();
}

}  // namespace korb
