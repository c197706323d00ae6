// The baseline viewer and the variable mapping dialog, offscreen, on a small baseline owned by a
// plain screen of a data window: grid texts, mean editing with OK, Cancel and Save File, the
// worklog page, and the one-to-one links with their drawing.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ScopedPrompter.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uVwHist.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "Patience.h"

namespace korb {

namespace {

class PlainScreen : public TKorbinetChildForm {
public:
    using TKorbinetChildForm::TKorbinetChildForm;
    void DataSetChanged() override {}
};

// a = 1..4, b = 2a (correlation 1), c alternating (correlation with a: -1/sqrt(5)).
TMvBaseline smallBaseline(const TStringList& names) {
    // Rows of a, b, c. Sample statistics follow from them: a has mean 2.5 and squared deviations
    // 2.25+0.25+0.25+2.25 = 5, so its variance is 5/3 = 1.6666667 and cov(a,b) = 10/3. For a and c
    // the deviation products sum to -1 and c's squared deviations to 1, so the correlation is
    // -1/sqrt(5·1) = -0.447214.
    const double rows[4][3] = {{1, 2, 1}, {2, 4, 0}, {3, 6, 1}, {4, 8, 0}};
    TZelMatrix data(4, 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) data.SetValue(r, c, rows[r][c]);
    TMvBaseline b;
    b.Compute(data, names);
    // Set after Compute; the viewer's "Original Alpha Level: 0.01" label is checked against this
    // value.
    b.Alpha = 0.01;
    return b;
}

// Types `text` into the Mean cell of variable `row` as the grid's editor would.
void typeMean(TfrmViewHist& v, int row, const QString& text) {
    QLineEdit editor;
    editor.setText(text);
    // The model index is (row, column), the reverse of cell(col, row). Grid row 0 holds the
    // headers, hence row + 1; column 1 is Mean.
    const QModelIndex index = v.sgrdStats->model()->index(row + 1, 1);
    // Going through the column's delegate runs the same validation as a real edit, so rejected
    // text like "abc" never reaches the cell.
    v.sgrdStats->itemDelegateForColumn(1)->setModelData(&editor, v.sgrdStats->model(), index);
}

}  // namespace

class BaselineDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFrame> frame;
    // Supplies scripted answers to dialogs and file prompts, and records the messages and requests
    // the code under test makes.
    std::shared_ptr<ScriptedPrompter> prompts;
    // Optional so it can be emplaced in initTestCase once prompts exists; it keeps the prompter
    // installed for the whole test case.
    std::optional<test::ScopedPrompter> seam;
    TfrmKorbForm* window = nullptr;
    PlainScreen* screen = nullptr;
    QTemporaryDir dir;

    // A picture of the window to look at (KORB_SHOT_DIR keeps them).
    void shot(QWidget& w, const char* name) {
        // Shots go to KORB_SHOT_DIR when it is set, otherwise into the temporary directory, which
        // QTemporaryDir deletes when the test object goes away.
        w.grab().save(QDir(qEnvironmentVariable("KORB_SHOT_DIR", dir.path())).filePath(name));
    }

private slots:
    void initTestCase() {
        prompts = std::make_shared<ScriptedPrompter>();
        // The prompter is installed before the frame and window exist, so anything they prompt for
        // is already scripted.
        seam.emplace(prompts);
        frame = std::make_unique<TestFrame>();
        window = new TfrmKorbForm(*frame);
        screen = new PlainScreen(window);
    }
    // Resets the prompter before each test, so counts such as messages().size() reflect only that
    // test's calls.
    void init() { prompts->clear(); }

    void viewerShowsTheBaseline() {
        TMvBaseline b = smallBaseline({"a", "b", "c"});
        TfrmViewHist v(screen, &b);
        QCOMPARE(v.windowTitle(), "History Parameter File Contents");
        QCOMPARE(v.lblObservations->text(), "Observation Used: 4");
        QCOMPARE(v.lblAlpha->text(), "Original Alpha Level: 0.01");
        // Columns are col, row. Row 2 is b, so its Minimum 2 and Maximum 8 sit in columns 2 and 3.
        // The correlation grid is expected symmetric: (3,1) and (1,3) both hold corr(a,c).
        const struct { StringGrid* grid; int col, row; const char* text; } cells[] = {
            {v.sgrdStats, 1, 0, "Mean"}, {v.sgrdStats, 3, 0, "Maximum"}, {v.sgrdStats, 0, 3, "c"},
            {v.sgrdStats, 1, 1, "2.5"}, {v.sgrdStats, 2, 2, "2"}, {v.sgrdStats, 3, 2, "8"},
            {v.sgrdVarCovar, 1, 1, "1.6666667"}, {v.sgrdVarCovar, 2, 1, "3.3333333"},
            {v.sgrdVarCovar, 2, 0, "b"}, {v.sgrdVarCovar, 0, 2, "b"},
            {v.sgrdCorrelation, 1, 1, "1"}, {v.sgrdCorrelation, 2, 1, "1"},
            {v.sgrdCorrelation, 3, 1, "-0.447214"}, {v.sgrdCorrelation, 1, 3, "-0.447214"},
        };
        for (const auto& c : cells) QCOMPARE(c.grid->cell(c.col, c.row), QString::fromLatin1(c.text));
        // Nothing has been edited yet, so Save File and Cancel start disabled.
        QVERIFY(!v.btnFileSave->isEnabled());
        QVERIFY(!v.btnCancel->isEnabled());
        // Only the Mean column of the statistics grid accepts edits; other columns and the other
        // grids do not.
        QVERIFY(v.sgrdStats->item(1, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(v.sgrdStats->item(1, 2)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(v.sgrdVarCovar->item(1, 1)->flags() & Qt::ItemIsEditable));
        v.resize(600, 320);
        shot(v, "viewer.png");
    }

    void meansAreEditedOnlyAsNumbers() {
        TMvBaseline b = smallBaseline({"a", "b", "c"});
        {
            TfrmViewHist v(screen, &b);
            // Non-numeric text is rejected: the cell keeps 2.5 and the dialog stays unmodified.
            typeMean(v, 0, "abc");
            QCOMPARE(v.sgrdStats->cell(1, 1), "2.5");
            QVERIFY(!v.Modified && !v.btnFileSave->isEnabled());
            typeMean(v, 0, "10.5");
            QCOMPARE(v.sgrdStats->cell(1, 1), "10.5");
            QVERIFY(v.Modified && v.btnFileSave->isEnabled() && v.btnCancel->isEnabled());
            // The baseline still reads 2.5 afterwards, so edits live in the dialog until OK.
            v.btnCancel->click();
        }
        QCOMPARE(b.GetMean(0), 2.5);

        // Save File writes the edited means; the open baseline keeps its own until OK.
        const QString path = dir.filePath("edited.kpf");
        // The lambda drives the dialog that ViewBaseline opens. Returning 0 makes the QVERIFY
        // below fail.
        prompts->onNextDialog<TfrmViewHist>([&](TfrmViewHist& v) {
            typeMean(v, 1, "-7");
            prompts->answerFile(path);
            v.btnFileSave->click();
            TMvBaseline saved;
            saved.LoadFromFile(path.toStdString());
            // The file must carry the edited mean of b and the unedited mean of a, while the open
            // baseline still holds b's original mean 5.
            if (saved.GetMean(1) != -7 || saved.GetMean(0) != 2.5 || b.GetMean(1) != 5) return 0;
            // A save into a missing folder fails; that produces the single error message checked
            // after the dialog closes.
            prompts->answerFile(dir.filePath("no/such/folder/x.kpf"));
            v.btnFileSave->click();
            v.btnOk->click();
            return v.result();
        });
        QVERIFY(ViewBaseline(screen, b));
        QCOMPARE(b.GetMean(1), -7.0);
        // c's mean 0.5 is untouched by OK, since only b was edited.
        QCOMPARE(b.GetMean(2), 0.5);
        QCOMPARE(prompts->messages().size(), 1);
        QVERIFY(prompts->messages()[0].startsWith("Error saving the file ("));
        QVERIFY(prompts->messages()[0].endsWith(")."));
        QCOMPARE(prompts->requests()[0].file.title, "Save Parameter File");
        QCOMPARE(prompts->requests()[0].file.filter, "Korbinet Parameter Files (*.kpf)|*.kpf");
    }

    void worklogPageHoldsTheThreeTablesEscaped() {
        // A name containing "<" shows whether the worklog HTML escapes names.
        TMvBaseline b = smallBaseline({"a<b", "b", "c"});
        TfrmViewHist v(screen, &b);
        const size_t before = window->Document().Worklog.size();
        v.bbtnWorklog->click();
        const auto& log = window->Document().Worklog;
        QCOMPARE(log.size(), before + 1);
        // The new page may sit at either end of the worklog, so it is picked by title.
        const TWorklog& page = log.front().Title == "Historical Parameter File" ? log.front() : log.back();
        QCOMPARE(page.Title, std::string("Historical Parameter File"));
        QVERIFY(!page.ChartStream && !page.PlotStream);
        std::string all;
        for (const std::string& line : page.HtmlLines) all += line;
        for (const char* part : {"General Statistics", "Variance / Covariance Matrix", "Correlation Matrix",
                                 "<th>a&lt;b</th>", "<td>-0.447214</td>"})
            QVERIFY2(all.find(part) != std::string::npos, part);
        // The raw name must never appear, only its escaped form.
        QVERIFY(all.find("a<b") == std::string::npos);
    }

    void linksAreOneToOne() {
        TMvBaseline b = smallBaseline({"A", "B", "C"});
        // "X" links to field "x" despite the case difference, "gone" matches no field, and "z"
        // links to index 2.
        b.MatchingNames = {"X", "gone", "z"};
        const TStringList fields{"x", "y", "z"};
        {
            TfrmHistMap m(screen, fields, &b);
            QCOMPARE(m.windowTitle(), "Map Historical File Variables");
            QCOMPARE(m.Items[0].DataIndex, 0);
            QCOMPARE(m.Items[1].DataIndex, -1);  // a name not among the fields shows unlinked
            QCOMPARE(m.Items[2].DataIndex, 2);
            m.lbHistVar->setCurrentRow(1);
            m.lbDataVar->setCurrentRow(0);
            // Linking is one-to-one: giving x to B takes it away from A.
            m.bbtnMapVariables->click();  // x moves from A to B
            QCOMPARE(m.Items[0].DataIndex, -1);
            QCOMPARE(m.Items[1].DataIndex, 0);
            m.lbHistVar->setCurrentRow(2);
            m.bbtnUnmapVariables->click();
            QCOMPARE(m.Items[2].DataIndex, -1);
            m.btnHelp->click();
            m.btnCancel->click();
        }
        // Cancel leaves the baseline's names untouched.
        QCOMPARE(b.MatchingNames, (TStringList{"X", "gone", "z"}));
        QCOMPARE(frame->helpContexts.back(), 550);

        prompts->onNextDialog<TfrmHistMap>([](TfrmHistMap& m) {
            m.lbHistVar->setCurrentRow(1);
            m.lbDataVar->setCurrentRow(1);
            // Links B to y. After OK the names are rewritten from the fields, so "X" comes back as
            // "x".
            m.bbtnMapVariables->click();
            m.btnOk->click();
            return m.result();
        });
        QVERIFY(MapBaselineVariables(screen, fields, b));
        QCOMPARE(b.MatchingNames, (TStringList{"x", "y", "z"}));
    }

    void linkLinesFollowTheLists() {
        TMvBaseline b = smallBaseline({"A", "B", "C"});
        TStringList fields;
        for (int i = 0; i < 60; ++i) fields.push_back("f" + std::to_string(i));
        // Sixty fields make the data list scroll: f59 lies below the visible rows and C stays
        // unlinked.
        b.MatchingNames = {"f0", "f59", ""};
        TfrmHistMap m(screen, fields, &b);
        m.resize(520, 300);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m, korb::test::kPatienceMs));
        auto black = [](const QImage& img, int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); };
        const QImage top = m.pbxLink->grab().toImage();
        const int w = top.width(), h = top.height();
        const QRect first = m.lbHistVar->visualItemRect(m.lbHistVar->item(0));
        // Converts the centre of A's row from list-viewport coordinates into link-box coordinates,
        // to find the height of A's line.
        const int y = m.pbxLink->mapFrom(&m, m.lbHistVar->viewport()->mapTo(&m, first.center())).y();
        QVERIFY(black(top, 4, y));          // the end square of A's link
        QVERIFY(black(top, w - 6, y));      // ... and of f0's
        QVERIFY(black(top, w / 2, h - 8));  // B's link ends below the box: the down arrow
        QVERIFY(!black(top, w / 2, 2));     // no up arrow (A's line runs lower)
        shot(m, "mapping.png");

        // After scrolling to the bottom, f0 lies above the visible rows, so A's link must now
        // point upward.
        m.lbDataVar->scrollToBottom();
        const QImage bottom = m.pbxLink->grab().toImage();
        QVERIFY(black(bottom, w / 2, 2));  // f0 is now above the box: the up arrow
        m.btnCancel->click();
    }
};

}  // namespace korb

QTEST_MAIN(korb::BaselineDialogsTest)
#include "BaselineDialogs_test.moc"
