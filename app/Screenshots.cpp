// A development aid, not part of the product: starts the program offscreen, opens a sample data
// file and writes one PNG per window into a folder (the main window, every registered screen,
// every dialog of the screenshot list) for people to look at.
//   korbinet_screenshots SAMPLE.kbf OUTDIR
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/Registrations.h"
#include "charts/ChkList.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"

using namespace korb;

namespace {

bool save(QWidget& w, const QString& dir, const QString& name) {
    PumpMessages();
    const QString path = dir + "/" + name + ".png";
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication();
    if (argc < 3) {
        std::fprintf(stderr, "usage: korbinet_screenshots SAMPLE.kbf OUTDIR\n");
        return 2;
    }
    // Nothing may wait for a user: every question gets its safe answer.
    auto prompts = std::make_shared<ScriptedPrompter>();
    setPrompter(prompts);
    // The baseline that phase 1 makes of the sample, for phase 2 to score the sample against.
    QTemporaryDir scratch;
    const QString baseline = scratch.filePath("sample.kpf");
    RegisterUnits();
    LoadStyles();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    TfrmMain main;
    main.resize(1280, 800);
    main.show();
    bool ok = save(main, out, "main_empty");
    main.OpenFile(QString::fromLocal8Bit(argv[1]), 4);
    TfrmKorbForm* w = main.ActiveDataWindow();
    if (!w) {
        std::fprintf(stderr, "screenshots: the sample file did not open\n");
        return 1;
    }
    w->SubWindow()->showMaximized();
    ok = save(main, out, "main") && ok;
    for (int i = 0; i < kScreenCount; ++i) {
        if (!IsScreenClassRegistered(kScreenTable[size_t(i)].ClassName)) continue;
        w->opnlMenuItemSelect(i);
        const QString name = QString("screen_%1_%2").arg(i, 2, 10, QChar('0')).arg(kScreenTable[size_t(i)].ClassName);
        ok = save(main, out, name) && ok;
        // Screens with a variable list and a Calculate button are shown once more with a result
        // on every variable of the sample.
        QWidget* screen = w->CurrentScreen();
        auto* all = screen ? screen->findChild<QAbstractButton*>("bbtnCheckAll") : nullptr;
        auto* calc = screen ? screen->findChild<QAbstractButton*>("btnCalc") : nullptr;
        if (all && calc) {
            // The correlogram needs a key variable: the first one offered.
            if (auto* key = screen->findChild<QComboBox*>("cmboxKeyVar"); key && key->currentIndex() < 0 && key->count())
                key->setCurrentIndex(0);
            all->click();
            calc->click();
            ok = save(main, out, name + "_result") && ok;
        }
        // Multiple regression: the first variable predicted from the others, its ordered
        // residuals.
        if (auto* fit = screen ? screen->findChild<QAbstractButton*>("btnRegCalc") : nullptr)
            if (auto* pages = screen->findChild<QTabWidget*>("pctrlRegress"); pages && all) {
                if (auto* predicted = screen->findChild<QComboBox*>("cmboxDependent"); predicted && predicted->count())
                    predicted->setCurrentIndex(0);
                all->click();
                fit->click();
                pages->setCurrentIndex(1);
                ok = save(main, out, name + "_ordered") && ok;
            }
        // Chart screens once more with a chart: the univariate chart of the sample's first
        // variable, the surface of its first two.
        if (screen) {
            auto* var = screen->findChild<QComboBox*>("cbxCUVariables");
            auto* horiz = screen->findChild<QComboBox*>("cmboxHoriz");
            auto* vert = screen->findChild<QComboBox*>("cmboxVert");
            QAbstractButton* build = nullptr;
            if (var && var->count() > 0) {
                var->setCurrentIndex(0);
                build = screen->findChild<QAbstractButton*>("btnCUCreate");
            } else if (horiz && vert && horiz->count() > 1 && vert->count() > 1) {
                horiz->setCurrentIndex(0);
                vert->setCurrentIndex(1);
                build = screen->findChild<QAbstractButton*>("btnBuild");
            }
            if (build) {
                build->click();
                ok = save(main, out, name + "_chart") && ok;
            }
        }
        // Principal components: the chart and the 3-D plot of the first two components.
        if (auto* execute = screen ? screen->findChild<QAbstractButton*>("btnExecute") : nullptr)
            if (auto* components = screen->findChild<TCheckList*>("clbPCAList")) {
                execute->click();
                for (int k = 0; k < std::min(2, components->count()); ++k) components->setChecked(k, true);
                for (const auto& [button, suffix] : {std::pair{"bbtnPCACreateGraph", "_chart"}, std::pair{"bbtnPCACreatePlot", "_plot"}})
                    if (auto* b = screen->findChild<QAbstractButton*>(button)) {
                        b->click();
                        ok = save(main, out, name + suffix) && ok;
                    }
            }
        // Exploratory statistics offers every variable at once: its covariance page after a run.
        if (auto* pages = screen ? screen->findChild<QTabWidget*>("pctrlExStats") : nullptr)
            if (auto* run = screen->findChild<QAbstractButton*>("btnCalculate")) {
                run->click();
                pages->setCurrentIndex(1);
                ok = save(main, out, name + "_result") && ok;
            }
        // Phase 1: the T² chart of the sample; then its baseline file.
        if (auto* build = screen ? screen->findChild<QAbstractButton*>("bbtnT2BuildChart") : nullptr) {
            build->click();
            ok = save(main, out, name + "_chart") && ok;
            if (auto* create = screen->findChild<QAbstractButton*>("bbtnT2CreateControl")) {
                prompts->answerFile(baseline);
                create->click();
            }
        }
        // Phase 2: the sample scored against that baseline.
        if (auto* file = screen ? screen->findChild<QLineEdit*>("afneBaseline") : nullptr; file && QFile::exists(baseline)) {
            file->setText(baseline);
            ok = save(main, out, name + "_chart") && ok;
        }
        // Charts and graphs: every variable by observation.
        if (auto* create = screen ? screen->findChild<QAbstractButton*>("sbtnCustomGraph") : nullptr) {
            if (auto* type = screen->findChild<QAbstractButton*>("rbtnChartType1")) type->click();
            if (all) all->click();
            create->click();
            ok = save(main, out, name + "_chart") && ok;
        }
        // Group comparison: the general statistics of every variable.
        if (auto* run = screen ? screen->findChild<QAbstractButton*>("btnExecute") : nullptr)
            if (auto* every = screen->findChild<QAbstractButton*>("bbtnVarSelectAll")) {
                every->click();
                run->click();
                ok = save(main, out, name + "_result") && ok;
            }
    }
    for (const TScreenshotDialog& d : ScreenshotDialogs()) {
        QWidget* dlg = d.make(main);
        if (!dlg) continue;
        dlg->show();
        ok = save(*dlg, out, d.name) && ok;
        delete dlg;
    }
    w->SetModified(false);
    main.close();
    return ok ? 0 : 1;
}
