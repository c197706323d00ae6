#include "univariate/uScreenParts.h"

#include <QAbstractItemView>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/ChkList.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "core/StatData.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarGroups_Model.h"
#include "univariate/uCorrelogram.h"
#include "univariate/uExpStat.h"
#include "univariate/uMKTest.h"

namespace korb {

namespace {

// Reads each named column's cells over the shown records, the data set's cursor kept.
template <class F>
void forShownCells(TStatDataSet& ds, const std::vector<std::string>& names, F take) {
    TStatDSData* store = ds.DataStore();
    if (!store || !ds.Active()) return;
    const std::vector<int32_t> entries = store->Index().Entries();
    std::vector<Value> cells(entries.size());
    ds.DisableControls();
    const TBookmark mark = ds.GetBookmark();
    for (size_t c = 0; c < names.size(); ++c) {
        const int32_t column = store->FindColumnIndex(names[c]);
        if (column >= 0) store->GetCellValues(column, entries, cells);
        else std::fill(cells.begin(), cells.end(), Value());
        take(c, cells);
    }
    try {
        if (mark) ds.GotoBookmark(mark);
    } catch (const Exception&) {
    }
    ds.EnableControls();
}

}  // namespace

std::vector<std::vector<double>> ReadShownColumns(TStatDataSet& ds, const std::vector<std::string>& names) {
    std::vector<std::vector<double>> out(names.size());
    forShownCells(ds, names, [&](size_t c, const std::vector<Value>& cells) {
        std::vector<double>& col = out[c];
        col.resize(cells.size());
        for (size_t r = 0; r < cells.size(); ++r) {
            const Value& v = cells[r];
            const bool number = v.isNumber() || v.kind() == ValueKind::Date;
            col[r] = number ? v.toDouble() : 1.7e308;
            if (!(col[r] < 1.7e307)) col[r] = 1.7e308;  // NaN and beyond the threshold: blank
        }
    });
    return out;
}

std::vector<std::string> ReadShownTexts(TStatDataSet& ds, const std::string& name) {
    std::vector<std::string> out;
    const FormatSettings fs = ds.DataStore() ? ds.DataStore()->Settings : FormatSettings::english();
    forShownCells(ds, {name}, [&](size_t, const std::vector<Value>& cells) {
        out.resize(cells.size());
        for (size_t r = 0; r < cells.size(); ++r) {
            const Value& v = cells[r];
            switch (v.kind()) {
                case ValueKind::Blank: break;
                case ValueKind::String: out[r] = v.asString(); break;
                case ValueKind::Integer: out[r] = std::to_string(v.asInteger()); break;
                case ValueKind::Boolean: out[r] = v.asBoolean() ? "True" : "False"; break;
                default: out[r] = FloatToStr(v.toDouble(), fs); break;
            }
        }
    });
    return out;
}

std::vector<std::string> FieldNamesWhere(const TStatDataSet& ds, const std::function<bool(int type)>& keep) {
    std::vector<std::string> names;
    if (!ds.Active()) return names;
    for (int32_t i = 1; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Field(i);
        if (!f.IsPseudo() && keep(int(f.DataType()))) names.push_back(f.FieldName());
    }
    return names;
}

std::vector<std::string> CheckedNames(const TCheckList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i)
        if (list.isChecked(i)) names.push_back(toCp1252(list.item(i)->text()));
    return names;
}

void SetCheckedNames(TCheckList& list, const std::vector<std::string>& names) {
    QStringList texts;
    for (const std::string& n : names) texts << fromCp1252(n);
    list.SetCheckedNames(texts);
}

QMenu* MakeVariableGroupMenu(TKorbinetChildForm& screen, QWidget& list, std::function<void()> selectByGroup,
                             std::function<void()> createGroup) {
    auto* menu = new QMenu(&screen);
    menu->setObjectName(QStringLiteral("pmenuGroupVar"));
    menu->addAction(QStringLiteral("Select Variables by Group"), &screen, std::move(selectByGroup));
    QAction* create = menu->addAction(QStringLiteral("Create Variable Group"), &screen, std::move(createGroup));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    menu->addSeparator();
    if (TfrmKorbForm* owner = screen.Owner())
        if (auto* main = dynamic_cast<TfrmMain*>(&owner->Frame()))
            if (QAction* groups = main->Action(QStringLiteral("actDataVarGroups"))) menu->addAction(groups);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&list, &QWidget::customContextMenuRequested, menu,
                     [menu, &list](const QPoint& p) { menu->popup(list.mapToGlobal(p)); });
    return menu;
}

void CreateVariableGroupFrom(TKorbinetChildForm& screen, const std::vector<std::string>& names) {
    if (TfrmKorbForm* owner = screen.Owner()) CreateVariableGroupFrom(*owner, names);
}

std::optional<std::vector<std::string>> PickVariableGroup(TKorbinetChildForm& screen,
                                                          const std::vector<std::string>& allowed) {
    TfrmKorbForm* owner = screen.Owner();
    std::vector<std::string> members;
    if (!owner || !SelectVariableGroup(*owner, allowed, members)) return std::nullopt;
    return members;
}

TChartPage AddChartPage(TKorbinetChildForm& screen, QTabWidget& pages, const QString& caption) {
    TChartPage p;
    p.Page = new QWidget;
    auto* layout = new QVBoxLayout(p.Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    p.Bar = new TChartBar(p.Page);
    p.Bar->setFrameShape(QFrame::NoFrame);
    p.Chart = new kchart::ChartWidget(p.Page);
    p.Bar->setPanel(p.Chart);
    layout->addWidget(p.Bar);
    layout->addWidget(p.Chart, 1);
    pages.addTab(p.Page, caption);
    kchart::ChartWidget* chart = p.Chart;
    QObject::connect(chart, &kchart::ChartWidget::doubleClicked, &screen,
                     [&screen, chart](const kchart::ChartMouseEvent&) { screen.ChartDblClick(chart); });
    return p;
}

kchart::ChartWidget* ChartOfCurrentPage(const QTabWidget& pages) {
    QWidget* page = pages.currentWidget();
    return page ? page->findChild<kchart::ChartWidget*>() : nullptr;
}

void RegisterExplorationScreens() {
    RegisterScreenClass<TfrmExploreStats>(QStringLiteral("TfrmExploreStats"));
    RegisterScreenClass<TfrmMannKendall>(QStringLiteral("TfrmMannKendall"));
    RegisterScreenClass<TfrmCorrelogram>(QStringLiteral("TfrmCorrelogram"));
}

}  // namespace korb
