// Screen 12 end to end, offscreen, on tests/data/univariate/correlogram.kbf (the R case of
// scripts/oracles/explore_oracle.R): the offered names, the zero-intervals warning, every point
// against R's abs(cor()) of shifted vectors with the not-enough-data information, the point
// selection filling "Variable:" and "Lag Interval:", and Add Field making a field equal to the
// plotted lag in both decimal-separator settings, with the overwrite, rename and quote rules.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QDir>
#include <QtTest>

#include <cmath>

#include "ExploreFixture.h"
#include "ExploreTests.h"
#include "charts/ChkList.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/MarkerCheck.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "univariate/uCorrelogram.h"
#include "univariate/uUnivGrpCalc/UnivCsv.h"
#include "ShotDir.h"

namespace korb {

class CorrelogramScreenTest : public QObject {
    Q_OBJECT

    test::ScreenFixture<TfrmCorrelogram> f;

    void setup(const QString& key, int past, int future, const QStringList& ticked) {
        auto* box = f.control<QComboBox>("cmboxKeyVar");
        box->setCurrentIndex(box->findText(key));
        f.control<QSpinBox>("spedBeforeIntervals")->setValue(past);
        f.control<QSpinBox>("spedAfterIntervals")->setValue(future);
        auto* list = f.control<TCheckList>("clbVariables");
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, ticked.contains(list->item(i)->text()));
    }
    kchart::Series* seriesTitled(const QString& title) {
        kchart::Chart& c = f.screen->Chart()->chart();
        for (int i = 0; i < c.seriesCount(); ++i)
            if (c.series(i)->title == title) return c.series(i);
        return nullptr;
    }
    // Selects the point of `title` at X = x as a click would, and reports the selection.
    void selectPoint(const QString& title, double x) {
        kchart::Series* s = seriesTitled(title);
        TSelectNearestTool* tool = FindSelectNearestTool(f.screen->Chart()->chart());
        tool->ClearSelection();
        for (int i = 0; s && i < s->count(); ++i)
            if (s->xValue(i) == x) tool->AddSelection(s, i);
        f.screen->ChartToolSelect(*tool);
    }
    std::vector<double> column(const char* name) {
        TStatDataSet& ds = f.window->sdsMain();
        std::vector<double> out;
        TField& field = ds.FieldByName(name);
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(field.IsNull() ? 1.7e308 : field.AsFloat());
        return out;
    }
    // Lag_V holds V three records earlier; the first three are blank.
    void lagFieldIsTheShiftedVariable(const char* name) {
        const std::vector<double> v = column("V"), lag = column(name);
        QCOMPARE(lag.size(), v.size());
        for (size_t m = 0; m < v.size(); ++m) {
            const double expected = m < 3 ? 1.7e308 : v[m - 3];
            QVERIFY2(lag[m] == expected || std::fabs(lag[m] - expected) < 1e-12, qPrintable(QString::number(m)));
        }
        const TStatCol* col = f.window->sdsMain().DataStore()->FindColumn(name);
        QCOMPARE(int(col->FieldType), int(ftFloat));
        QCOMPARE(int(col->Decimals), 4);
        QCOMPARE(col->Expression(), std::string("Lag(\"V\", 3)"));
    }

private slots:
    void initTestCase() { QVERIFY(f.open("correlogram.kbf", scrCorrelogram)); }

    void offeredNames() {
        auto* key = f.control<QComboBox>("cmboxKeyVar");
        QStringList names;
        for (int i = 0; i < key->count(); ++i) names << key->itemText(i);
        QCOMPARE(names, (QStringList{"K", "V", "W", "E"}));  // never "#Lagged", no text field
        QCOMPARE(f.control<TCheckList>("clbVariables")->count(), 4);
        QCOMPARE(key->currentIndex(), -1);
    }

    void zeroIntervalsWarn() {
        f.prompts->clear();
        setup("K", 0, 0, {"V"});
        f.control<QPushButton>("btnCalc")->click();
        QCOMPARE(f.prompts->messages(),
                 QStringList{"The number of intervals before and after key variable cannot both be zero."});
        QVERIFY(!f.screen->CanPrint());
    }

    void pointsMatchR() {
        f.prompts->clear();
        setup("K", 6, 38, {"K", "V", "W", "E"});
        f.control<QPushButton>("btnCalc")->click();
        // E is blank throughout: no points, and the information once.
        QCOMPARE(f.prompts->messages(),
                 QStringList{"At least one calculation was not completed because there wasn't enough data."});
        kchart::Chart& c = f.screen->Chart()->chart();
        QCOMPARE(c.title.lines, (QStringList{"Correlogram", "Key Variable: K"}));
        QCOMPARE(c.seriesCount(), 4);
        QVERIFY(c.legend.visible);
        const test::UnivCsv r("explore/corr_points.csv");
        std::map<std::string, int> next;
        for (size_t i = 0; i < r.rows(); ++i) {
            if (r.blank(i, "r")) continue;
            const std::string var = r.text(i, "variable");
            kchart::Series* s = seriesTitled(QString::fromStdString(var));
            const int k = next[var]++;
            QVERIFY(k < s->count());
            QCOMPARE(s->xValue(k), -r.number(i, "lag"));
            QVERIFY2(std::fabs(s->yValue(k) - r.number(i, "r")) < 1e-9, var.c_str());
        }
        for (const char* v : {"K", "V", "W", "E"}) QCOMPARE(seriesTitled(v)->count(), next[v]);
        QCOMPARE(seriesTitled("E")->count(), 0);
        for (int i = 0; i < seriesTitled("K")->count(); ++i) QVERIFY(seriesTitled("K")->xValue(i) != 0);
        QVERIFY(f.screen->CanPrint());
        const QString hint = f.screen->CorrelogramToolGetText(seriesTitled("V"), "0.5");
        QCOMPARE(hint, QString("Variable: V<br>Value: 0.5"));
        f.screen->resize(1000, 700);
        test::saveShot(f.screen->grab(), "correlogram.png");
        // A few intervals on a wide chart: the bottom axis still labels whole intervals only.
        c.bottomAxis().setMinMax(-3, 3);
        kchart::renderToImage(c, QSize(1000, 500));
        const auto labels = kchart::axisLabels(c, c.bottomAxis());
        QVERIFY(labels.size() >= 5);
        for (const kchart::AxisLabel& l : labels) QCOMPARE(l.value, std::round(l.value));
        c.bottomAxis().setAutomatic(true);
        c.adjustAxisRanges();
    }

    void selectionFillsTheBoxes() {
        selectPoint("V", -3);
        QCOMPARE(f.control<QLineEdit>("edSelectedVar")->text(), QString("V"));
        QCOMPARE(f.control<QLineEdit>("edLagInterval")->text(), QString("3"));
        QVERIFY(f.control<QPushButton>("btnAddCalcField")->isEnabled());
        selectPoint("V", 1000);  // nothing selected
        QCOMPARE(f.control<QLineEdit>("edSelectedVar")->text(), QString());
        QVERIFY(!f.control<QPushButton>("btnAddCalcField")->isEnabled());
    }

    void addFieldInBothDecimalSeparators() {
        // First with '.', then, over the existing field ("No": overwrite), with ','.
        for (char sep : {'.', ','}) {
            f.prompts->clear();
            f.window->sdsMain().DataStore()->Settings.decimalSeparator = sep;
            if (sep == ',') f.prompts->answer(ModalResult::No);
            selectPoint("V", -3);
            f.control<QPushButton>("btnAddCalcField")->click();
            if (sep == ',') {
                QCOMPARE(f.prompts->requests().front().msgKind, MsgKind::Confirmation);
                QCOMPARE(f.prompts->requests().front().buttons, MsgButtons::YesNoCancel);
            }
            QCOMPARE(f.prompts->unscripted(), 0);
            lagFieldIsTheShiftedVariable("Lag_V");
            int count = 0;
            for (int32_t i = 0; i < f.window->sdsMain().DataStore()->GetFieldCount(); ++i)
                count += f.window->sdsMain().DataStore()->GetColumn(i)->Name == "Lag_V";
            QCOMPARE(count, 1);
        }
        f.window->sdsMain().DataStore()->Settings.decimalSeparator = '.';
        // The structural change reached the screen: the new field is offered.
        QCOMPARE(f.control<TCheckList>("clbVariables")->findItems("Lag_V", Qt::MatchExactly).size(), 1);
        QCOMPARE(f.control<TCheckList>("clbVariables")->checkedCount(), 4);  // ticks kept across the refresh
        QCOMPARE(f.control<QComboBox>("cmboxKeyVar")->currentText(), QString("K"));
    }

    void renameLoopAndRefusals() {
        f.prompts->clear();
        f.prompts->answer(ModalResult::Yes);
        f.prompts->answerInput("  ");        // empty after trimming: asked again
        f.prompts->answerInput("lag_v");     // exists: warned and asked again
        f.prompts->answer(ModalResult::Ok);  // the warning
        f.prompts->answerInput(" a  b ");    // becomes a_b
        selectPoint("V", -3);
        f.control<QPushButton>("btnAddCalcField")->click();
        QCOMPARE(f.prompts->messages(),
                 (QStringList{"Variable already exists. Do you want to change the name of the new calculated field? If you "
                              "select 'No', the previous field will be overwritten.",
                              "Field already exists, please enter a new name."}));
        QCOMPARE(f.prompts->unscripted(), 0);
        lagFieldIsTheShiftedVariable("a_b");

        // Cancel in the question and in the name box change nothing.
        const int32_t fields = f.window->sdsMain().DataStore()->GetFieldCount();
        f.prompts->clear();
        f.prompts->answerCancel();
        selectPoint("V", -3);
        f.control<QPushButton>("btnAddCalcField")->click();
        f.prompts->answer(ModalResult::Yes);
        f.prompts->answerCancel();
        selectPoint("V", -3);
        f.control<QPushButton>("btnAddCalcField")->click();
        QCOMPARE(f.window->sdsMain().DataStore()->GetFieldCount(), fields);

        // A name holding a double quote cannot stand in the expression: refused first.
        f.prompts->clear();
        f.control<QLineEdit>("edSelectedVar")->setText("Te\"mp");
        f.control<QLineEdit>("edLagInterval")->setText("2");
        f.screen->btnAddCalcFieldClick();
        QCOMPARE(f.prompts->messages(),
                 QStringList{"Field names containing a double quote cannot be used in a lag expression."});
        QCOMPARE(f.window->sdsMain().DataStore()->GetFieldCount(), fields);
    }

    void aFieldNamedLagIsRefused() {
        // A field named LAG hides the function: the expression would not compile.
        TStatDataSet& ds = f.window->sdsMain();
        ds.Close();
        QVERIFY(ds.AddField("LAG", "", ftFloat, 8, -1, ""));
        ds.Open();
        const int32_t fields = ds.DataStore()->GetFieldCount();
        f.prompts->clear();
        f.control<QLineEdit>("edSelectedVar")->setText("V");
        f.control<QLineEdit>("edLagInterval")->setText("3");
        f.screen->btnAddCalcFieldClick();
        QCOMPARE(f.prompts->messages(), QStringList{"The lag expression Lag(\"V\", 3) cannot be compiled."});
        QCOMPARE(ds.DataStore()->GetFieldCount(), fields);
    }

    // The points of the outermost lags sit at the ends of the bottom axis: at any size of the
    // chart their pointers are drawn whole and clear of the frame.
    void endMarkersDrawnWhole() {
        f.prompts->clear();
        setup("K", 10, 10, {"V"});
        QTest::mouseClick(f.control<QPushButton>("btnCalc"), Qt::LeftButton);
        kchart::Chart& c = f.screen->Chart()->chart();
        auto* v = dynamic_cast<kchart::CustomSeries*>(seriesTitled("V"));
        QVERIFY(v && v->count() == 21);
        QVERIFY(v->pointer.visible);
        for (const QSize size : {QSize(1000, 500), QSize(640, 360), QSize(420, 260), QSize(1280, 700)}) {
            const QImage img = kchart::renderToImage(c, size);
            for (int i : {0, 10, 20}) {
                const QPoint centre(kchart::roundToPixel(v->calcXPos(i)), kchart::roundToPixel(v->calcYPos(i)));
                const test::MarkerPixels m =
                    test::checkMarker(img, v->pointer, centre, v->valueColor(i), test::pixelsOf(img, Qt::black));
                QVERIFY2(m.missing == 0 && m.crowded == 0,
                         qPrintable(QStringLiteral("lag %1 at %2x%3: %4 pixels missing, %5 of the frame close by")
                                        .arg(-v->xValue(i)).arg(size.width()).arg(size.height()).arg(m.missing).arg(m.crowded)));
            }
        }
    }

    void cleanupTestCase() { f.close(); }
};

int test::RunCorrelogramScreenTest(int argc, char** argv) {
    CorrelogramScreenTest t;
    return QTest::qExec(&t, argc, argv);
}

}  // namespace korb

#include "CorrelogramScreen_test.moc"
