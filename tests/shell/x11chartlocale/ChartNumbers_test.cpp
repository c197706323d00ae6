// What a German or French user meets on the univariate SPC screen, on a real X display with a
// window manager (the test runs under de_DE.UTF-8 and under fr_FR.UTF-8): the numbers a chart
// draws, in its subtitles and on its axes, are its own and read as the locale writes numbers; control limits that change with the
// subgroup size are steps; when subgroups of more than 25 values leave the range limits out, the
// status bar says why; the points of a moving-average chart beyond its limits are marked.
// With KORB_SHOT_DIR set, the screen is saved after each chart.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBox>
#include <QtTest>

#include <cmath>

#include "../newuser/NewUserFixture.h"
#include "DrawnTexts.h"
#include "MainWindowSession.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "charts/ChartPls.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/ui/LocaleSettings.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uUnivGrpCalc.h"
#include "Patience.h"

using namespace korb;

namespace {

// 47 records of V around 1149.2 in five lots of 3, 6, 30, 4 and 4 records; record 21 is far
// above the others.
void writeLotsKbf(const QString& path) {
    TKorbDocument doc;
    doc.FileVersion = 100;
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    st.AddField("V", "", ftFloat, 8, 3, "");
    st.AddField("Lot", "", ftString, 8, 0, "");
    const int sizes[] = {3, 6, 30, 4, 4};
    int r = 0;
    for (int lot = 0; lot < 5; ++lot)
        for (int i = 0; i < sizes[lot]; ++i, ++r) {
            const int32_t pos = st.AppendBlankRecord(r + 1);
            st.GetColumn(0)->SetFloat(pos, r == 20 ? 1190.5 : 1149.171 + 0.5 * std::sin(1.3 * r) + 0.1 * lot);
            st.GetColumn(1)->SetText(pos, "L" + std::to_string(lot + 1));
        }
    doc.SaveToFile(path.toStdString(), FileIdentityOf(path.toStdString()));
}

}  // namespace

class ChartNumbersTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    QWidget* screen = nullptr;

    TfrmMain& main() { return *session.main; }
    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(name);
        if (!c) qWarning("no %s", name);
        return c;
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // A combo box's item chosen with the mouse and the keyboard.
    bool chooseItem(QComboBox* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return box->view()->isVisible(); }, korb::test::kPatienceMs)) return false;
        const int at = box->findText(text);
        if (at < 0) return false;
        QTest::keyClick(box->view(), Qt::Key_Home);
        for (int i = 0; i < at; ++i) QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return !box->view()->isVisible(); }, korb::test::kPatienceMs) && box->currentText() == text;
    }
    void typeSize(int size) {
        auto* spin = control<QSpinBox>("spedCUSubSize");
        QTest::mouseDClick(spin, Qt::LeftButton);
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QString::number(size));
        QTest::keyClick(spin, Qt::Key_Tab);
    }
    // Create Chart clicked; the chart it drew.
    kchart::Chart* create() {
        auto* before = screen->findChild<kchart::ChartWidget*>();
        QTest::mouseClick(control<QPushButton>("btnCUCreate"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] {
                auto* now = screen->findChild<kchart::ChartWidget*>();
                return now && now != before && now->isVisible();
            }, korb::test::kPatienceMs))
            return nullptr;
        return &screen->findChild<kchart::ChartWidget*>()->chart();
    }
    QString status() { return main().findChild<QLabel*>("pnlStatusText")->text(); }
    // The texts the chart draws in its widget, as the user reads them.
    QStringList drawn(kchart::Chart& c) {
        const QSize size = screen->findChild<kchart::ChartWidget*>()->size();
        test::TextRecorder recorder(size);
        QPainter p(&recorder);
        kchart::render(p, c, QRect(QPoint(0, 0), size));
        p.end();
        c.invalidate();
        return recorder.texts;
    }
    static bool redPoint(const kchart::Series& s, int i) { return s.valueColor(i) == kUnivRed; }
    static const kchart::Series* seriesTitled(const kchart::Chart& c, const QString& title) {
        for (int i = 0; i < c.seriesCount(); ++i)
            if (c.series(i)->title == title) return c.series(i);
        return nullptr;
    }
    // Whether the locale groups digits by a space; a space of any width then groups them (the
    // program's texts are Windows-1252, which has the no-break space but not the narrow one).
    static bool groupsBySpace() { return QLocale::system().groupSeparator().trimmed().isEmpty(); }
    static QString withLocaleGroups(QString text) {
        if (groupsBySpace())
            for (QChar space : {QChar(0x00A0), QChar(0x202F), QChar(' ')}) text.replace(space, QLocale::system().groupSeparator());
        return text;
    }
    // A number as the user's locale writes it; NaN when it does not read so.
    static double readNumber(const QString& text) {
        bool ok = false;
        const double v = QLocale::system().toDouble(withLocaleGroups(text.trimmed()), &ok);
        return ok ? v : std::nan("");
    }
    // The number that follows `lead` in the drawn text that begins with it; NaN when none does.
    static double numberAfter(const QStringList& texts, const QString& lead) {
        for (const QString& t : texts)
            if (t.startsWith(lead)) return readNumber(t.mid(lead.size()));
        return std::nan("");
    }
    // The drawn texts that are a number alone (axis labels) and do not read as the user's locale
    // writes numbers, or that are a thousand or more and not grouped by its separator; also says
    // when there is no such label at all.
    static QString misreadNumbers(const QStringList& texts) {
        static const QRegularExpression numberAlone("^-?\\d[\\d\\s.,\\x{202F}\\x{00A0}]*$");
        const QLocale locale = QLocale::system();
        QStringList bad;
        int grouped = 0;
        for (const QString& t : texts) {
            if (!numberAlone.match(t).hasMatch()) continue;
            const double v = readNumber(t);
            if (std::isnan(v) || (std::abs(v) >= 1000 && !withLocaleGroups(t).contains(locale.groupSeparator()))) bad << t;
            else if (std::abs(v) >= 1000) ++grouped;
        }
        if (grouped == 0) bad << "no label of a thousand or more";
        return bad.join(" | ");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        UseSystemFormatSettings();  // as start-up does
        QCOMPARE(RunFormatSettings().decimalSeparator, ',');
    }
    void init() {
        QVERIFY(session.start({1200, 850}));
        const QString path = dir.filePath("lots.kbf");
        writeLotsKbf(path);
        TfrmKorbForm* w = session.openFromMenu(path);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w, korb::test::kPatienceMs));
        auto* general = main().SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        QVERIFY(general);
        test::clickRow(general, scrUnivariate);
        X11_TRY_COMPARE(w->CurrentScreenIndex(), int(scrUnivariate));
        screen = w->CurrentScreen();
        QVERIFY(chooseItem(control<QComboBox>("cbxCUVariables"), "V"));
    }
    void cleanup() { session.stop(); }

    // X-bar and R by lot: the subtitles' numbers and the axes' labels both use the decimal comma;
    // the limits step at the lots' borders; the third lot's 30 records leave its range limits
    // out, and the status bar says why.
    void shewhartChartByLot() {
        QVERIFY(control<QRadioButton>("rbtnXBarR")->isChecked());  // the chart type a new screen offers
        click(control<QRadioButton>("rbtnGroupVar"));
        QVERIFY(chooseItem(control<QComboBox>("cmboxUniGroupVar"), "Lot"));
        kchart::Chart* c = create();
        QVERIFY2(c, qPrintable(session.prompts->messages().join('|') + " / " + status()));
        test::shot(QString("xbar_r_by_lot_%1").arg(QLocale::system().name()));
        // What the chart draws: its subtitles' numbers are the chart's own, and they and the
        // axes' labels read as the user's locale writes numbers.
        const QStringList texts = drawn(*c);
        const kchart::Series* mean = seriesTitled(*c, "Overall Mean of Means");
        const kchart::Series* rangeMean = seriesTitled(*c, "Mean of Ranges");
        QVERIFY(mean && rangeMean && mean->count() > 0 && rangeMean->count() > 0);
        const QString said = texts.join(" | ");
        QVERIFY2(std::abs(numberAfter(texts, "Overall Mean = ") - mean->yValue(0)) < 0.005, qPrintable(said));
        QVERIFY2(std::abs(numberAfter(texts, "Overall Range Mean = ") - rangeMean->yValue(0)) < 0.0005, qPrintable(said));
        QVERIFY2(misreadNumbers(texts).isEmpty(), qPrintable(misreadNumbers(texts) + " in " + said));
        QCOMPARE(status(), QString(kRangeLimitsLeftOut));
        // The X-bar UCL: level across each lot, a step at each border.
        const kchart::Series* ucl = seriesTitled(*c, "X Bar UCL");
        QVERIFY(ucl);
        QCOMPARE(ucl->count(), 10);
        for (int lot = 0; lot < 5; ++lot) {
            QCOMPARE(ucl->xValue(2 * lot), lot + 0.5);
            QCOMPARE(ucl->xValue(2 * lot + 1), lot + 1.5);
            QCOMPARE(ucl->yValue(2 * lot), ucl->yValue(2 * lot + 1));
        }
        QVERIFY(ucl->yValue(1) != ucl->yValue(2));  // 3 records, then 6: the limit steps
    }

    // A moving-average chart: the windows holding the far record are red, on both panels, and
    // no window within its limits is.
    void movingAverageMarksItsPointsBeyondTheLimits() {
        click(control<QRadioButton>("rbtnMAMR"));
        typeSize(5);
        QCOMPARE(control<QSpinBox>("spedCUSubSize")->value(), 5);
        kchart::Chart* c = create();
        QVERIFY(c);
        test::shot(QString("ma_mr_%1").arg(QLocale::system().name()));
        auto* ma = dynamic_cast<TShewhartXBarSeries*>(c->series(0));
        auto* mr = dynamic_cast<TShewhartRSSeries*>(c->series(1));
        QVERIFY(ma && mr);
        int red = 0;
        for (int i = 0; i < ma->count(); ++i) {
            const bool out = ma->yValue(i) > ma->UCL || ma->yValue(i) < ma->LCL;
            QCOMPARE(redPoint(*ma, i), out);
            red += out;
            QCOMPARE(redPoint(*mr, i), mr->yValue(i) > mr->UpperLimit || mr->yValue(i) < mr->LowerLimit);
        }
        QVERIFY(red >= 3);
        // The limits the chart draws above its panels are its own, in the user's numbers.
        const QStringList texts = drawn(*c);
        const QString said = texts.join(" | ");
        const QRegularExpression info("^MA Info: Mean =(.+), LCL = (.+), UCL =(.+)$");
        QRegularExpressionMatch m;
        for (const QString& t : texts)
            if (const QRegularExpressionMatch found = info.match(t); found.hasMatch()) m = found;
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const double shown[3] = {readNumber(m.captured(1)), readNumber(m.captured(2)), readNumber(m.captured(3))};
        const double drawnFrom[3] = {ma->MeanValue, ma->LCL, ma->UCL};
        for (int i = 0; i < 3; ++i) QVERIFY2(std::abs(shown[i] - drawnFrom[i]) < 0.0005, qPrintable(m.captured(0)));
        QVERIFY2(misreadNumbers(texts).isEmpty(), qPrintable(misreadNumbers(texts) + " in " + said));
    }
};

QTEST_MAIN(ChartNumbersTest)
#include "ChartNumbers_test.moc"
