// The parts of the main window that are plain rules: the recent-file list, the progress bar's
// arithmetic, the command line's path and the registry values of the main key. The window
// (uMainFrm.h) shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/SettingsStore.h"

namespace korb {

// "Recent": at most six paths, the latest first. Paths are compared exactly, as the file system
// does, so two files whose names differ only in case stay two entries.
class TRecentFiles {
public:
    static constexpr int kMaxEntries = 6;
    // Moves a listed path to the top, else inserts it there and drops the last beyond six.
    void Add(const std::string& path);
    bool Remove(const std::string& path);
    const std::vector<std::string>& Items() const { return items_; }
    void Clear() { items_.clear(); }

private:
    std::vector<std::string> items_;
};

// The progress bar: a fraction below 0.01 hides it; up to 1 it shows the fraction times 100,
// truncated; above 1 it advances by 10, wrapping at 100 (work of unknown length).
struct TProgressState {
    bool visible = false;
    int position = 0;
    // Applies one report; true when what the bar shows changed (only then does it repaint).
    bool Apply(double fraction);
};

// The Open dialog's filters, by index: 1 text (*.txt), 2 Excel (*.xls), 3 Lotus (*.wk?), 4 data
// files (*.kbf), 5 all files (read as text).
enum TOpenFilter { ofText = 1, ofExcel = 2, ofLotus = 3, ofDataFile = 4, ofAllFiles = 5 };

// The filter a chosen file is read under. The index the user chose stands when its pattern fits
// the file's name; otherwise the extension decides (txt, csv, dat: text; xls: Excel; wk?: Lotus;
// kbf: data file). An unknown extension keeps the chosen reader, except that the data-file
// filter, which reads nothing but data files, gives way to all files: a text file chosen under it
// is imported rather than turned into an empty window.
int OpenFilterForFile(const std::string& fileName, int filterIndex);

// Arguments 1..N joined with single blanks: a path with blanks arrives in pieces.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The main key "\Software\Brevandor Tech\Korbinet" as the main window reads and writes it.
// Values of a wrong type or out of range keep the defaults.
struct TMainSettings {
    std::optional<int> Monitor;
    std::string HelpFilePath;
    bool Maximized = false;
    int LocationX = 0, LocationY = 0, Width = 1024, Height = 720;
    bool HasPlacement = false;  // the four placement values were all present and sensible
    std::vector<std::string> RecentTopFirst;
    bool DataPreview = false;
    int SideBar = 72;

    void Load(SettingsStore& store);
    void Save(SettingsStore& store) const;
};
extern const char* const kMainRegistryKey;
constexpr int kDefaultSideBarWidth = 72;

// A window's place on the desktop: left, top, width and height in pixels.
struct TPlacement {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TPlacement&) const = default;
};
// The smallest main window the stored placement may give.
constexpr int kMinMainWidth = 100, kMinMainHeight = 100;
// The stored placement fitted into the work area of the screen nearest to it (the one it
// overlaps most; when it overlaps none, the one whose centre is nearest to its centre): made
// no larger than the work area, then moved inside it. Nothing when it cannot be (no screen, or
// a work area smaller than the smallest main window): the default placement is used then.
std::optional<TPlacement> FitPlacement(const TPlacement& stored, const std::vector<TPlacement>& workAreas);

// Help: the page of a context number in the help folder ("<n>.html"), the contents page
// ("index.html") for 0, falling back to the contents page; a path naming a file is that file for
// every context. Empty when nothing is there.
std::string HelpPageFor(const std::string& helpFolder, int context);
// The keyword index of the help folder ("keywords.html"), else the contents page; a path naming
// a file is that file. Empty when nothing is there.
std::string HelpKeywordPage(const std::string& helpFolder);
// Where the help pages of a program in `programDir` are: "help" beside it (the build tree and a
// plain copy), else "../share/korbinet/help" (an installed program); "help" beside it when
// neither holds a contents page.
std::string DefaultHelpFolder(const std::string& programDir);

}  // namespace korb
