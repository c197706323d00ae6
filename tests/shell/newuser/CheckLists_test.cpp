// Every check list of the analysis screens tried as a user would, from the real main window on a
// data file opened from the File menu: the current row on the last entry, Select All, one click,
// Unselect All, keyboard moves and the current row set by the screen; then a regression run
// whose model holds every variable ticked.
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "NewUserFixture.h"
#include "ScopedPrompter.h"
#include "app/Registrations.h"
#include "charts/ChkList.h"
#include "multivariate/uMultReg.h"
#include "platform/rtl/SettingsStore.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"

using namespace korb;

namespace {

// One check list with its two buttons, on screen `screen`; `prepare` brings the list's entries.
struct ListCase {
    const char* caption;
    int screen;
    const char* list;
    const char* all;
    const char* none;
    std::function<void(QWidget& screen)> prepare;
};

void pickInCombo(QWidget& screen, const char* name, const QString& text) {
    auto* box = screen.findChild<QComboBox*>(name);
    QVERIFY(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int guard = 0; box->currentText() != text && guard < box->count(); ++guard) QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

void press(QWidget& screen, const char* button) {
    auto* b = screen.findChild<QPushButton*>(button);
    QVERIFY2(b, button);
    QVERIFY2(b->isVisible() && b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

QList<int> ticked(const TCheckList& list) {
    QList<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.isChecked(i)) rows << i;
    return rows;
}

// Every screen with a check list, and the list's Select All / Unselect All buttons.
const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases = {
        {"charts and graphs", scrGeneralGraphs, "lbCGVariables", "bbtnCheckAll", "bbtnUnCheckAll", {}},
        {"multiple regression", 4, "lbVariables", "bbtnCheckAll", "bbtnUnCheckAll",
         [](QWidget& s) { pickInCombo(s, "cmboxDependent", "V1"); }},
        {"principal components", 5, "clbPCAList", "bbtnCheckAll", "bbtnUnCheckAll",
         [](QWidget& s) { press(s, "btnExecute"); }},
        {"normality test", 8, "clbVar", "bbtnCheckAll", "bbtnUnCheckAll", {}},
        {"trends test", 9, "clbVar", "bbtnCheckAll", "bbtnUnCheckAll", {}},
        {"group comparison variables", 10, "clbVariables", "bbtnVarSelectAll", "bbtnVarUnselect", {}},
        {"group comparison values", 10, "clbGroupValues", "bbtnSelAllGroups", "bbtnUnSelAllGroups",
         [](QWidget& s) { pickInCombo(s, "cmboxGroups", "Line"); }},
        {"correlogram", 12, "clbVariables", "bbtnCheckAll", "bbtnUnCheckAll", {}},
    };
    return cases;
}

QList<int> allRows(int n) {
    QList<int> rows;
    for (int i = 0; i < n; ++i) rows << i;
    return rows;
}

}  // namespace

class CheckListsTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;
    TfrmKorbForm* window = nullptr;

    QWidget* showScreen(int index) {
        main->findChild<QAction*>(QString("dxlViewScreens%1").arg(index))->trigger();
        return window->CurrentScreen();
    }

private slots:
    void initTestCase() {
        RegisterUnits();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        // The variable selection of the components screen: every variable offered, chosen.
        prompts->onDialog<QDialog>([](QDialog& d) {
            if (auto* dual = dynamic_cast<TdlgDualList*>(&d)) {
                dual->SetLists({}, dual->UnselectedNames() + dual->SelectedNames());
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        const QString path = dir.filePath("variables.kbf");
        test::writeVariablesKbf(path);
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1200, 850);
        main->show();
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
    }
    void cleanupTestCase() {
        main.reset();
        seam.reset();
    }

    void ticksFollowOnlyClicksAndCommands_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(listCases().size()); ++i) QTest::newRow(listCases()[size_t(i)].caption) << i;
    }
    void ticksFollowOnlyClicksAndCommands() {
        QFETCH(int, index);
        const ListCase& c = listCases()[size_t(index)];

        QWidget* screen = showScreen(c.screen);
        QVERIFY(screen);
        if (c.prepare) c.prepare(*screen);
        if (QTest::currentTestFailed()) return;
        auto* list = screen->findChild<TCheckList*>(c.list);
        QVERIFY(list);
        const int n = list->count();
        QVERIFY2(n >= 2, c.list);

        press(*screen, c.none);
        QCOMPARE(ticked(*list), QList<int>{});
        // Keyboard moves put the current row on the last entry without ticking anything.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentRow(), n - 1);
        QCOMPARE(ticked(*list), QList<int>{});
        // Select All ticks every entry, the last one (the current row) too, and leaves the row.
        press(*screen, c.all);
        QCOMPARE(ticked(*list), allRows(n));
        QCOMPARE(list->currentRow(), n - 1);
        // One click toggles exactly that entry, off and on again.
        test::clickRow(list, 1);
        QList<int> rest = allRows(n);
        rest.removeAll(1);
        QCOMPARE(ticked(*list), rest);
        test::clickRow(list, 1);
        QCOMPARE(ticked(*list), allRows(n));
        // The space bar toggles the current entry; moving on keeps the ticks.
        QTest::keyClick(list, Qt::Key_Space);
        rest = allRows(n);
        rest.removeAll(1);
        QCOMPARE(ticked(*list), rest);
        QTest::keyClick(list, Qt::Key_PageDown);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(ticked(*list), rest);
        // Unselect All, then two clicks tick exactly two entries.
        press(*screen, c.none);
        QCOMPARE(ticked(*list), QList<int>{});
        test::clickRow(list, 0);
        test::clickRow(list, n - 1);
        QCOMPARE(ticked(*list), (QList<int>{0, n - 1}));
        // The screen setting or restoring the current row changes no tick either way.
        list->setCurrentRow(n - 1);
        list->setCurrentRow(0);
        list->setCurrentItem(list->item(1));
        QCOMPARE(ticked(*list), (QList<int>{0, n - 1}));
        // Focus leaving and coming back changes nothing.
        screen->findChild<QPushButton*>(c.all)->setFocus();
        list->setFocus();
        QCOMPARE(ticked(*list), (QList<int>{0, n - 1}));
    }

    void regressionModelHoldsEveryTickedVariable() {
        QWidget* screen = showScreen(4);
        auto* regress = qobject_cast<TfrmMultiRegress*>(screen);
        QVERIFY(regress);
        pickInCombo(*screen, "cmboxDependent", "V1");
        auto* list = screen->findChild<TCheckList*>("lbVariables");
        QCOMPARE(list->count(), 6);  // V2..V6 and Lot, an integer variable
        QTest::mouseClick(screen->findChild<QRadioButton*>("rbtnRegressStepwise"), Qt::LeftButton);
        QTest::mouseClick(screen->findChild<QRadioButton*>("rbtnRegressNone"), Qt::LeftButton);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        press(*screen, "bbtnCheckAll");
        prompts->clear();
        press(*screen, "btnRegCalc");
        QVERIFY(prompts->messages().isEmpty());
        const std::vector<std::string>& report = regress->ReportLines();
        QVERIFY(!report.empty());
        std::string text;
        for (const std::string& l : report) text += l + "\n";
        for (int i = 0; i < list->count(); ++i) {
            const std::string cell = ">" + list->item(i)->text().toStdString() + "<";
            QVERIFY2(text.find(cell) != std::string::npos, cell.c_str());
        }
    }
};

QTEST_MAIN(CheckListsTest)
#include "CheckLists_test.moc"
