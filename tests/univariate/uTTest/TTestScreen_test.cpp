// Screen 10 end to end, offscreen: a data window opens tests/data/univariate/screens/tests.kbf,
// the screen is selected from the data window and every test runs through the screen's own
// controls, in variables mode (Before and After), restricted to one group value, and in groups
// mode (Value by Lot), against R; then the check messages and the worklog page.
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "ScopedPrompter.h"
#include "charts/ChkList.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uDataDialogs.h"
#include "shell/uKorbFrm.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uScreenParts.h"
#include "univariate/uTTest.h"
#include "univariate/uTTest/ScreenExpected.h"

namespace korb {

// Every slot uses the single window and screen opened in initTestCase, and QtTest runs the slots
// in the order they are declared, so each slot starts from the controls, grouping and report the
// previous one left.
class TTestScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFrame> frame;
    std::shared_ptr<ScriptedPrompter> prompts;
    // Constructed in initTestCase, once prompts exists, so that the screen's messages and dialogs
    // go to the scripted prompter before the window opens.
    std::optional<test::ScopedPrompter> seam;
    // Holds the writable copy of tests.kbf for as long as the test object lives.
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmGroupTest* screen = nullptr;
    // R's expected values keyed "test.key", read once in initTestCase.
    std::map<std::string, double> r;

    // Looks a control up by object name among the screen's descendants; qFatal stops the run on an
    // unknown name instead of letting a null pointer fail later.
    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    // Sets the check state of every item, so names not listed are unchecked: a call replaces the
    // earlier selection, and an empty list clears it.
    static void tick(TCheckList* list, const QStringList& names) {
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, names.contains(list->item(i)->text()));
    }
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to make the screen refill its group values; findText gives -1 for an
    // unknown field, which leaves no current item.
    void groupBy(const QString& field) {
        auto* box = control<QComboBox>("cmboxGroups");
        box->setCurrentIndex(box->findText(field));
        emit box->activated(box->currentIndex());
    }
    // Runs one test on a selection; the report lines.
    const std::vector<std::string>& run(const char* radio, const QStringList& variables, const QString& field = "(none)",
                                        const QStringList& values = {}) {
        // The order matters: the grouping field is chosen before the group values are ticked,
        // because choosing it refills the values list. The returned reference belongs to the
        // screen and changes on the next run, so a caller that keeps a report copies it.
        control<QRadioButton>(radio)->click();
        tick(control<TCheckList>("clbVariables"), variables);
        groupBy(field);
        tick(control<TCheckList>("clbGroupValues"), values);
        control<QPushButton>("btnExecute")->click();
        return screen->ReportLines();
    }
    // Tolerance is relative above a magnitude of 1 and absolute below it: with tol 1e-4, R's 250
    // allows 0.025 and R's 0.03 allows 1e-4; a tol of 0 demands an exact degrees of freedom. A
    // mismatch logs the cell and R's value.
    bool near(const QString& cell, const char* key, double tol) {
        const double want = r.at(key);
        const bool ok = std::fabs(cell.toDouble() - want) <= tol * std::max(1.0, std::fabs(want));
        if (!ok) qWarning("%s: %s, R %.10g", key, qPrintable(cell), want);
        return ok;
    }
    // What the report viewer shows, blanks and line breaks made single spaces.
    QString shown() {
        // Checks against this text see what the viewer renders, so an escaped "&lt;" in the report
        // lines shows up here as "<".
        return control<HtmlViewer>("htmlResults")->document()->toPlainText().replace(QChar(0x00A0), ' ').simplified();
    }
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private slots:
    // The screen is registered before the file opens so that selecting scrGroupTest finds it; a
    // failed QVERIFY here skips every later slot.
    void initTestCase() {
        RegisterGroupTestScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        frame = std::make_unique<TestFrame>();
        window = OpenTestsFile(*frame, dir.path(), scrGroupTest);
        QVERIFY(window);
        screen = qobject_cast<TfrmGroupTest*>(window->CurrentScreen());
        QVERIFY(screen);
        r = ScreenExpected();
        QVERIFY(r.size() > 30);
    }

    // The grouping box lists "(none)" and one field; Lot's four values merge "A" into "a". The
    // paired tests disable both grouping controls, KS enables them again, and the slot ends on
    // "(none)", which empties the values list.
    void listsAndGroupingControls() {
        QCOMPARE(control<TCheckList>("clbVariables")->count(), 3);
        auto* box = control<QComboBox>("cmboxGroups");
        QCOMPARE(box->currentText(), QString("(none)"));
        QCOMPARE(box->count(), 2);
        groupBy("Lot");
        auto* values = control<TCheckList>("clbGroupValues");
        QStringList shown;
        for (int i = 0; i < values->count(); ++i) shown << values->item(i)->text();
        QCOMPARE(shown, (QStringList{"a", "b", "c&d", "e"}));  // "A" is the same value
        for (const char* paired : {"rbtnPairedT", "rbtnWilcoxon"}) {
            control<QRadioButton>(paired)->click();
            QVERIFY(!box->isEnabled());
            QVERIFY(!values->isEnabled());
        }
        control<QRadioButton>("rbtnKS")->click();
        QVERIFY(box->isEnabled() && values->isEnabled());
        control<QPushButton>("bbtnSelAllGroups")->click();
        QCOMPARE(values->checkedCount(), 4);
        control<QPushButton>("bbtnUnSelAllGroups")->click();
        QCOMPARE(values->checkedCount(), 0);
        groupBy("(none)");
        QCOMPARE(values->count(), 0);
    }

    // The group is created from the ticked Value with the name scripted as input, then its members
    // are rewritten in another order and with Lot, which is not in the variables list. Selecting
    // by group checks the listed members in list order and leaves Lot out. The dialog handler
    // accepts only the group selection dialog. The groups are cleared at the end so that later
    // slots see none.
    void variableGroupPopup() {
        auto* list = control<TCheckList>("clbVariables");
        auto* menu = control<QMenu>("pmenuVarGroups");
        auto action = [menu](const QString& text) {
            for (QAction* a : menu->actions())
                if (a->text() == text) return a;
            qFatal("no menu item");
        };
        tick(list, {"Value"});
        prompts->clear();
        prompts->answerInput("Pair");
        action("Create Variable Group")->trigger();
        QCOMPARE(window->VariableGroups().back().Name, std::string("Pair"));
        QCOMPARE(window->VariableGroups().back().Members, std::vector<std::string>{"Value"});
        window->VariableGroups().back().Members = {"After", "Before", "Lot"};
        prompts->onDialog<QDialog>([](QDialog& d) {
            return dynamic_cast<TfrmVarGroupSelect*>(&d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        action("Select Variables by Group")->trigger();  // the only group, chosen on show
        QCOMPARE(CheckedNames(*list), (std::vector<std::string>{"Before", "After"}));
        window->VariableGroups().clear();
    }

    // The t row has nine cells: the name, then t, df and p at 1, 2 and 4 for pooled variance and
    // at 5, 6 and 8 for Welch. The Kruskal-Wallis results are matched as formatted text, so they
    // must agree with R to the printed digits (three for H, four for p).
    void variablesModeMatchesR() {
        auto lines = run("rbtnGenStats", {"Before", "After"});
        QCOMPARE(RowCells(lines, ">Before<").value(1), QString("30"));
        QCOMPARE(RowCells(lines, ">After<").value(1), QString("29"));

        lines = run("rbtnT", {"Before", "After"});
        QStringList row = RowCells(lines, "Before x After");
        QCOMPARE(row.size(), 9);
        QVERIFY(near(row[1], "vars.t_pooled", 1e-9));
        QVERIFY(near(row[2], "vars.df_pooled", 0));
        QVERIFY(near(row[4], "vars.p_pooled", 1e-4));
        QVERIFY(near(row[5], "vars.t_welch", 1e-9));
        QVERIFY(near(row[6], "vars.df_welch", 0));
        QVERIFY(near(row[8], "vars.p_welch", 1e-4));

        lines = run("rbtnAnova", {"Before", "After"});
        row = RowCells(lines, "Between Groups");
        QVERIFY(near(row[4], "vars.anova_f", 1e-4));
        QVERIFY(near(row[5], "vars.anova_p", 1e-4));

        lines = run("rbtnKS", {"Before", "After"});
        row = RowCells(lines, "Before x After");
        QVERIFY(near(row[1], "vars.ks_d", 1e-4));
        QVERIFY(near(row[2], "vars.ks_p", 1e-5));

        lines = run("rbtnKruskal", {"Before", "After"});
        QVERIFY(has(lines, QString::asprintf("statistic is <b>%10.3f</b>", r["vars.kw_h"]).toStdString()));
        QVERIFY(has(lines, QString::asprintf("KW statistic is = %6.4f", r["vars.kw_p"]).toStdString()));
    }

    // The paired t row has ten cells, with p, t and df at 6, 7 and 8. The Wilcoxon run passes the
    // default "(none)" grouping.
    void pairedTestsMatchR() {
        groupBy("Lot");  // the paired tests leave the group values alone
        auto lines = run("rbtnPairedT", {"Before", "After"}, "Lot", {"a"});
        QStringList row = RowCells(lines, "Before x After");
        QCOMPARE(row.size(), 10);
        QVERIFY(near(row[6], "paired.p", 1e-4));
        QVERIFY(near(row[7], "paired.t", 1e-3));
        QVERIFY(near(row[8], "paired.df", 0));

        lines = run("rbtnWilcoxon", {"Before", "After"});
        row = RowCells(lines, "Before x After");
        QCOMPARE(row.size(), 5);
        QVERIFY(near(row[1], "paired.t_plus", 1e-9));
        QVERIFY(near(row[4], "paired.wilcoxon_p", 1e-4));
    }

    // The heading names the chosen value, and a value holding "&" appears escaped in it.
    void oneGroupValueRestrictsTheVariables() {
        const auto& lines = run("rbtnGenStats", {"Before", "After"}, "Lot", {"a"});
        QVERIFY(has(lines, "<h3>Group variable: Lot (Value: a)</h3>"));
        QCOMPARE(RowCells(lines, ">Before<").value(1), QString("8"));  // "a" and "A"
        QCOMPARE(RowCells(lines, ">After<").value(1), QString("7"));   // one blank
        QVERIFY(has(run("rbtnT", {"Before", "After"}, "Lot", {"c&d"}), "(Value: c&amp;d)"));
    }

    // Markers searched in the report lines use the escaped "c&amp;d", while shown() sees "c&d".
    // The Welch p is compared as "%.4f" text because the cell prints four decimals, and an ANOVA p
    // below 0.0001 is printed as "&lt; 0.0001" instead of a number.
    void groupsModeMatchesR() {
        const QStringList three{"a", "b", "c&d"};
        auto lines = run("rbtnGenStats", {"Value"}, "Lot", three);
        QCOMPARE(RowCells(lines, ">b<").value(1), QString("11"));  // one blank Value
        QVERIFY(has(lines, "<h2>Independent Variable: Value</h2>"));

        lines = run("rbtnT", {"Value"}, "Lot", three);
        QVERIFY(near(RowCells(lines, "a x b").value(1), "groups.t_ab", 1e-9));
        QVERIFY(near(RowCells(lines, "a x b").value(4), "groups.p_ab", 1e-4));
        QStringList row = RowCells(lines, "b x c&amp;d");
        QVERIFY(near(row[5], "groups.t_welch_bcd", 1e-9));
        QCOMPARE(row[8], QString::asprintf("%.4f", r["groups.p_welch_bcd"]));
        // The viewer shows the texts that look like markup as text.
        QVERIFY(shown().contains("(Sigma 1 <> Sigma 2) Separate Variance"));
        QVERIFY(shown().contains("b x c&d "));

        lines = run("rbtnAnova", {"Value"}, "Lot", three);
        QVERIFY(has(lines, "Value by Lot ANOVA"));
        row = RowCells(lines, "Between Groups");
        QVERIFY(near(row[4], "groups.anova_f", 1e-4));
        QCOMPARE(row[5], QString("&lt; 0.0001"));
        QVERIFY(shown().contains(" < 0.0001"));

        lines = run("rbtnKS", {"Value"}, "Lot", three);
        row = RowCells(lines, "a x b");
        QVERIFY(near(row[1], "groups.ks_d_ab", 1e-4));
        QVERIFY(near(row[2], "groups.ks_p_ab", 1e-5));

        lines = run("rbtnKruskal", {"Value"}, "Lot", three);
        QVERIFY(has(lines, "One way nonparametric analysis on Value by Lot"));
        QVERIFY(has(lines, QString::asprintf("statistic is <b>%10.3f</b>", r["groups.kw_h"]).toStdString()));
        QVERIFY(has(lines, QString::asprintf("KW statistic is = %6.4f", r["groups.kw_p"]).toStdString()));
        QVERIFY(shown().contains(QString::asprintf("KW statistic is = %6.4f", r["groups.kw_p"])));
        QVERIFY(shown().contains("a x c&d "));

        // The one-record group.
        lines = run("rbtnT", {"Value"}, "Lot", {"a", "e"});
        // A group with one record gets this message in place of a result row.
        QVERIFY(has(lines, "<p>Variable Value Group e has less than 2 observations.</p>"));
    }

    // Each faulty selection must raise exactly its one message and leave the report unchanged;
    // before is a copy, because run returns the screen's own lines. Clearing prompts on every case
    // keeps only that case's messages.
    void checkMessagesKeepTheReport() {
        const std::vector<std::string> before = run("rbtnGenStats", {"Value"}, "Lot", {"a", "b"});
        prompts->clear();
        struct Case {
            const char* radio;
            QStringList variables;
            QString field;
            QStringList values;
            QString message;
        };
        const Case cases[] = {
            {"rbtnKS", {"Value"}, "Lot", {}, "No values have been selected for the grouping variable."},
            {"rbtnGenStats", {"Value"}, "Lot", {}, "No values have been selected for the grouping variable."},
            {"rbtnT", {"Value"}, "(none)", {}, "At least 2 variable must be selected"},
            {"rbtnKruskal", {"Value"}, "Lot", {"a"}, "At least 2 variable must be selected"},
            {"rbtnAnova", {}, "Lot", {"a", "b"}, "At least one variable must be selected when a group variable is used."},
            {"rbtnPairedT", {"Value"}, "(none)", {}, "At least 2 variable must be selected"},
            {"rbtnWilcoxon", {}, "(none)", {}, "At least 2 variable must be selected"},
        };
        for (const Case& c : cases) {
            prompts->clear();
            run(c.radio, c.variables, c.field, c.values);
            QCOMPARE(prompts->messages(), QStringList{c.message});
            QCOMPARE(screen->ReportLines(), before);
        }
    }

    // The worklog size is read first so that the check does not depend on pages added earlier; the
    // new page copies the report lines and, for ANOVA, carries no chart stream.
    void worklogPage() {
        run("rbtnAnova", {"Value"}, "Lot", {"a", "b", "c&d"});
        const size_t pages = window->Worklog().size();
        QVERIFY(screen->CanAddToWorklog());
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        const TWorklog& page = window->Worklog().back();
        QCOMPARE(QString::fromStdString(page.Title), QString("Group Comparison"));
        QCOMPARE(page.HtmlLines, screen->ReportLines());
        QVERIFY(!page.ChartStream.has_value());
    }
};

}  // namespace korb

QTEST_MAIN(korb::TTestScreenTest)
#include "TTestScreen_test.moc"
