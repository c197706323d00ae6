#include "univariate/uScreenParts.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/ChkList.h"
#include "charts/VisTools.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "core/StatData.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uKorbFrame.h"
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
    menu->addAction(QStringLiteral("Select Variables by Group"), &screen, guardedSlot(std::move(selectByGroup)));
    QAction* create = menu->addAction(QStringLiteral("Create Variable Group"), &screen, guardedSlot(std::move(createGroup)));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    menu->addSeparator();
    if (TfrmKorbForm* owner = screen.Owner())
        if (auto* main = dynamic_cast<TfrmMain*>(&owner->Frame()))
            if (QAction* groups = main->Action(QStringLiteral("actDataVarGroups"))) menu->addAction(groups);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&list, &QWidget::customContextMenuRequested, menu,
                     guardedSlot([menu, &list](const QPoint& p) { menu->popup(list.mapToGlobal(p)); }));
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

QMenu* MakeCheckListGroupMenu(TKorbinetChildForm& screen, TCheckList& list, const QString& name) {
    QMenu* menu = MakeVariableGroupMenu(
        screen, list,
        [&screen, &list] {
            std::vector<std::string> allowed;
            for (int i = 0; i < list.count(); ++i) allowed.push_back(toCp1252(list.item(i)->text()));
            if (const auto members = PickVariableGroup(screen, allowed)) SetCheckedNames(list, *members);
        },
        [&screen, &list] { CreateVariableGroupFrom(screen, CheckedNames(list)); });
    menu->setObjectName(name);
    return menu;
}

// ---------------------------------------------------------------- panels

TScreenFrame::TScreenFrame(QWidget& screen, QWidget* topParent, int margin) : screen_(&screen) {
    Top = new QWidget(topParent);
    Top->setObjectName(QStringLiteral("pnlTop"));
    Row = new QHBoxLayout(Top);
    Row->setContentsMargins(margin, margin, margin, margin);
}

TScreenFrame TScreenFrame::Split(QWidget& screen, const char* splitterName, int margin) {
    auto* root = new QVBoxLayout(&screen);
    root->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, &screen);
    if (splitterName) splitter->setObjectName(QString::fromLatin1(splitterName));
    root->addWidget(splitter);
    TScreenFrame f(screen, splitter, margin);
    f.root_ = root;
    f.Splitter = splitter;
    return f;
}

TScreenFrame TScreenFrame::FixedTop(QWidget& screen, int height, int margin) {
    auto* root = new QVBoxLayout(&screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    TScreenFrame f(screen, &screen, margin);
    f.root_ = root;
    f.Top->setFixedHeight(height);
    return f;
}

QSplitter* TScreenFrame::SplitTop(const char* name) {
    auto* s = new QSplitter(Qt::Horizontal, Top);
    s->setObjectName(QString::fromLatin1(name));
    Row->addWidget(s);
    return s;
}

QWidget* TScreenFrame::ResultsParent() const { return Splitter ? static_cast<QWidget*>(Splitter) : screen_; }

void TScreenFrame::SetResults(QWidget* results, int topStretch, int resultsStretch) {
    if (Splitter) {
        Splitter->addWidget(results);
        Splitter->setStretchFactor(0, topStretch);
        Splitter->setStretchFactor(1, resultsStretch);
    } else {
        root_->addWidget(Top);
        root_->addWidget(results, 1);
    }
}

TGridPanel::TGridPanel(QWidget* parent, const char* name, int columns) : columns_(columns) {
    Panel = new QWidget(parent);
    if (name) Panel->setObjectName(QString::fromLatin1(name));
    Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(0, 0, 0, 0);
}

TGridPanel TGridPanel::Nested(QWidget* owner, QGridLayout* grid, int columns) {
    TGridPanel p;
    p.Panel = owner;
    p.Grid = grid;
    p.columns_ = columns;
    return p;
}

QLabel* TGridPanel::Label(const QString& text, const char* name) {
    auto* l = new QLabel(text, Panel);
    if (name) l->setObjectName(QString::fromLatin1(name));
    across(l);
    return l;
}

void TGridPanel::across(QWidget* w) { Grid->addWidget(w, row_++, 0, 1, columns_); }

void TGridPanel::Cells(std::initializer_list<QWidget*> cells) {
    int column = 0;
    for (QWidget* w : cells) {
        if (w) Grid->addWidget(w, row_, column);
        ++column;
    }
    ++row_;
}

void TGridPanel::Stretch() { Grid->setRowStretch(row_, 1); }

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

TSelectButtons MakeSelectButtons(QWidget* parent, TCheckList* list, const char* allName, const char* noneName) {
    TSelectButtons b;
    b.All = MakeButton(parent, QStringLiteral("All"), allName);
    b.All->setToolTip(QStringLiteral("Select All"));
    b.None = MakeButton(parent, QStringLiteral("None"), noneName);
    b.None->setToolTip(QStringLiteral("Unselect All"));
    QObject::connect(b.All, &QPushButton::clicked, list, guardedSlot([list] { list->SetAllChecked(true); }));
    QObject::connect(b.None, &QPushButton::clicked, list, guardedSlot([list] { list->SetAllChecked(false); }));
    return b;
}

TGradient* MakeCaptionStrip(QWidget* parent, const char* name, const QString& caption, int height) {
    auto* g = new TGradient(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setCaption(caption);
    g->setAlignment(Qt::AlignLeft);
    g->setFixedHeight(height);
    return g;
}

void PaintCaptionStrips(TKorbinetChildForm& screen, std::initializer_list<TGradient*> strips) {
    TfrmKorbForm* owner = screen.Owner();
    if (!owner) return;
    const TColor caption = qColorToColor(owner->Frame().CaptionColor());
    for (TGradient* g : strips) {
        g->setColorStart(caption);
        g->setColorEnd(caption);
        QPalette p = g->palette();
        p.setColor(QPalette::WindowText, owner->Frame().CaptionTextColor());
        g->setPalette(p);
    }
}

HtmlViewer* AddReportPanel(QWidget* parent, QWidget*& panel, const char* name) {
    panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new HtmlViewer(panel);
    viewer->setObjectName(QStringLiteral("htmlResults"));
    viewer->setFont(QFont(QStringLiteral("Arial"), 10));
    layout->addWidget(viewer);
    return viewer;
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
                     guardedSlot([&screen, chart](const kchart::ChartMouseEvent&) { screen.ChartDblClick(chart); }));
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
