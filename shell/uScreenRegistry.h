// The analysis screens a data window can show, created by class name. The screen units do not
// register themselves (static registration is dropped by the linker): app/ registers every screen
// class at start-up, before the first data window opens, with RegisterScreenClass. A row of the
// screen table whose class is not registered is skipped; the table keeps its 13 rows.
#pragma once

#include <QString>

#include <array>
#include <functional>

namespace korb {

class TKorbinetChildForm;
class TfrmKorbForm;

// Makes a screen owned by the data window (its parent is the window's client panel).
using TScreenFactory = std::function<TKorbinetChildForm*(TfrmKorbForm* owner)>;

// Registers (or replaces) a class under its name, e.g. "TfrmExploreStats"; an empty factory
// forgets the name. Returns the factory it replaces (empty when there was none).
TScreenFactory RegisterScreenClass(const QString& className, TScreenFactory factory);
template <class TScreen>
void RegisterScreenClass(const QString& className) {
    RegisterScreenClass(className, [](TfrmKorbForm* owner) -> TKorbinetChildForm* {
        return new TScreen(owner);
    });
}
// The factory of a registered class; an empty function when none is registered.
TScreenFactory FindScreenClass(const QString& className);
bool IsScreenClassRegistered(const QString& className);

// Registers the shell's own screens (the data entry screen). Safe to call more than once; a data
// window calls it itself, so row 0 is always there.
void RegisterShellScreens();

// One row of the screen table: class name, caption and help context.
struct TScreenRow {
    const char* ClassName;
    const char* Caption;
    int HelpContext;
};

// Rows 0 to 7 are the analysis screens, 8 to 12 the tools.
enum TScreenIndex : int {
    scrDataEntry = 0, scrExploreStats = 1, scrGeneralGraphs = 2, scrUnivariate = 3,
    scrMultiRegress = 4, scrPrincipalComp = 5, scrT2Phase1 = 6, scrT2Phase2 = 7,
    scrNormTest = 8, scrMannKendall = 9, scrGroupTest = 10, scrSurfPlot = 11,
    scrCorrelogram = 12,
};
constexpr int kScreenCount = 13;
constexpr int kAnalysisScreenCount = 8;

inline constexpr std::array<TScreenRow, kScreenCount> kScreenTable{{
    {"TfrmDataEntry", "Data Entry", 1},
    {"TfrmExploreStats", "Exploratory Statistics", 2},
    {"TfrmGeneralGraphs", "Charts and Graphs", 3},
    {"TfrmUnivariate", "Univariate SPC", 4},
    {"TfrmMultiRegress", "Multiple Regression", 5},
    {"TfrmPrincipalComp", "Principal Components", 6},
    {"TfrmT2Phase1", "Create MvSPC Baseline", 7},
    {"TfrmT2Phase2", "MvSPC Evaluation", 8},
    {"TfrmNormTest", "Normality Test", 9},
    {"TfrmMannKendall", "Trends Test", 10},
    {"TfrmGroupTest", "Group Comparison Test", 11},
    {"TfrmSurfPlot", "Surface Plot", 12},
    {"TfrmCorrelogram", "Correlogram", 13},
}};

}  // namespace korb
