// The settings dialog and the small windows: validation with its messages and focus, the beep
// on leaving a non-numeric edit, defaults mode, the HTML styles put back by Cancel, the
// previews, the processing and warning dialogs, About, Copy Table and the popup chart's label.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ScopedPrompter.h"
#include "charts/ClrCmBox.h"
#include "platform/kchart/Axis.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/uAbout.h"
#include "shell/uActions.h"
#include "shell/uCancel.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uFormMan.h"
#include "shell/uGridPreview.h"
#include "shell/uHtmlPreview.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uPreviewBase.h"
#include "shell/uVwChart.h"
#include "shell/uWarnDlg.h"
#include "Patience.h"

using namespace korb;

namespace {

// A screen with nothing of its own, for the base's preview services.
class BareScreen : public TKorbinetChildForm {
public:
    BareScreen() : TKorbinetChildForm(nullptr) {}
    void DataSetChanged() override {}
};

}  // namespace

class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
    void init() {
        script_ = std::make_shared<ScriptedPrompter>();
        seam_.emplace(script_);
        ResetHtmlStyles(-1);
        ChartStyle().ResetDefaults();
    }
    void cleanup() { seam_.reset(); }

    void validationStopsAtTheFirstBadEditWithItsMessage_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString alpha = "The Alpha Level must have a value between 0 and 1.";
        QTest::newRow("correlation alpha 0.1 refused") << "edExStatsCorrAlpha" << "0.1"
            << "The Alpha Level for correlation must have a value between 0.1 and 0.01";
        QTest::newRow("correlation alpha 0.01 refused") << "edExStatsCorrAlpha" << "0.01"
            << "The Alpha Level for correlation must have a value between 0.1 and 0.01";
        QTest::newRow("tolerance 1") << "edExStatsCorrTol" << "1" << "Must be between 0 and 1";
        QTest::newRow("cusum alpha 0") << "edUniCumsumAlpha" << "0" << alpha;
        QTest::newRow("cusum beta 1") << "edUniCumsumBeta" << "1"
            << "The Beta Level must have a value between 0 and 1.";
        QTest::newRow("phase 1 alpha") << "edT2HAlpha" << "-0.5" << alpha;
        QTest::newRow("phase 2 alpha") << "edT2EAlpha" << "2" << alpha;
        QTest::newRow("add tolerance 0") << "edRegAddFTol" << "0"
            << "The tolerance value must be greater than 0.";
        QTest::newRow("remove tolerance") << "edRegDelFTol" << "-1"
            << "The tolerance value must be greater than 0.";
        QTest::newRow("pca alpha") << "edPCAAlpha" << "1" << alpha;
        QTest::newRow("trend possible") << "ledTrendPossible" << "0" << alpha;
        QTest::newRow("trend exists") << "ledTrendExists" << "1.5" << alpha;
    }
    void validationStopsAtTheFirstBadEditWithItsMessage() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MemorySettingsStore store;
        TAppOptions o(&store);
        TfrmOptions dlg;
        OptionsToDialog(o, dlg, store);
        auto* e = dlg.findChild<QLineEdit*>(edit);
        QVERIFY(e);
        e->setText(text);
        // A later edit that is also wrong is not reached.
        dlg.findChild<QLineEdit*>("ledTrendExists")->setText(edit == "ledTrendExists" ? text : "7");
        QVERIFY(!dlg.FormCloseQuery());
        QCOMPARE(script_->messages().first(), message);
        QCOMPARE(script_->requests().front().msgKind, MsgKind::Error);
        QCOMPARE(dlg.focusWidget(), e);
    }

    void acceptedSettingsReachTheOptionsAndTheRegistry() {
        MemorySettingsStore store;
        TAppOptions o(&store);
        script_->onDialog<TfrmOptions>([](TfrmOptions& d) {
            d.edUniEwmaLambda->setText("0.4");
            d.rbtnDataMeanMissing->setChecked(true);
            d.rbtnPCALimitLarge->setChecked(true);
            d.SetSeriesColor(1, 0x123456);
            d.accept();
            return d.result();
        });
        QVERIFY(EditOptions(o, nullptr, 4, store));
        QCOMPARE(o.WeightFactor, 0.4);
        QCOMPARE(o.MissingData, 1);
        QCOMPARE(o.LimitSize, 2);
        QCOMPARE(TAppOptions::SeriesColor(17), 0x123456);  // 17 modulo 16: the second colour
        // Without "Set as Default" the analysis defaults stay out of the registry; the styles
        // are written all the same.
        QVERIFY(!store.readFloat("\\Software\\Brevandor Tech\\Korbinet\\Univariate", "WeightFactor"));
        QCOMPARE(store.readInteger("\\Software\\Brevandor Tech\\Korbinet\\Chart", "ChartSeriesColor1"), 0x123456);
        QVERIFY(store.readString(kHtmlRegistryKey, "FontName0").has_value());
    }

    void startPageCaptionAndDefaultsMode() {
        MemorySettingsStore store;
        TAppOptions defaults(&store);
        defaults.IsDefault = true;
        script_->onDialog<TfrmOptions>([](TfrmOptions& d) {
            // Page 8 is the T-squared tab; default mode shows the four application-wide pieces.
            [&] {
                QCOMPARE(d.pgctrlOptions->currentWidget(), d.tsTSquare);
                QCOMPARE(d.windowTitle(), QString("Korbinet Application Defaults"));
                QVERIFY(d.cboxDefault->isChecked());
                QVERIFY(!d.cboxDefault->isEnabled());
                QVERIFY(!d.cboxChartWarn->isHidden());
                QVERIFY(!d.cboxConfirmFileOpt->isHidden());
                QVERIFY(!d.grpChartDefaults->isHidden());
                QVERIFY(d.pgctrlOptions->isTabVisible(d.pgctrlOptions->indexOf(d.tsHTML)));
            }();
            d.accept();
            return d.result();
        });
        QVERIFY(EditOptions(defaults, nullptr, 8, store));
        // Accepted in default mode: the options are the registry's defaults now.
        QCOMPARE(store.readFloat("\\Software\\Brevandor Tech\\Korbinet\\T2", "HistAlphaLev"), 0.001);

        TAppOptions file(&store);
        script_->onDialog<TfrmOptions>([](TfrmOptions& d) {
            [&] {
                QCOMPARE(d.pgctrlOptions->currentWidget(), d.tsData);  // page 7: no such tab
                QCOMPARE(d.windowTitle(), QString("Korbinet Settings"));
                QVERIFY(!d.cboxDefault->isChecked());
                QVERIFY(d.cboxDefault->isEnabled());
                QVERIFY(d.grpChartDefaults->isHidden());
                QVERIFY(!d.pgctrlOptions->isTabVisible(d.pgctrlOptions->indexOf(d.tsHTML)));
            }();
            return int(QDialog::Rejected);
        });
        QVERIFY(!EditOptions(file, nullptr, 7, store));
    }

    void leavingANonNumericEditBeepsAndKeepsTheFocus() {
        MemorySettingsStore store;
        TfrmOptions dlg;
        OptionsToDialog(TAppOptions(&store), dlg, store);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.pgctrlOptions->setCurrentWidget(dlg.tsUnivariate);
        dlg.edUniCumsumPercent->setFocus();
        KORB_TRY_COMPARE(QApplication::focusWidget(), dlg.edUniCumsumPercent);
        dlg.edUniCumsumPercent->setText("abc");
        dlg.edUniEwmaLambda->setFocus();
        QCOMPARE(script_->beeps(), 1);
        KORB_TRY_COMPARE(QApplication::focusWidget(), dlg.edUniCumsumPercent);
        // A number leaves quietly.
        dlg.edUniCumsumPercent->setText("30");
        dlg.edUniEwmaLambda->setFocus();
        KORB_TRY_COMPARE(QApplication::focusWidget(), dlg.edUniEwmaLambda);
        QCOMPARE(script_->beeps(), 1);
    }

    void htmlTabEditsStylesLiveAndCancelPutsThemBack() {
        QFont serif("Liberation Serif", 20);
        serif.setItalic(true);
        script_->answerFont(serif);
        script_->answerFont(serif);
        {
            TfrmOptions dlg;
            QCOMPARE(dlg.SelectedElement(), 0);
            QCOMPARE(dlg.lbElement->count(), 6);
            QCOMPARE(dlg.lbElement->item(4)->text(), QString("Table Header Cell"));
            dlg.lbElement->setCurrentRow(2);
            dlg.btnFontSelect->click();
            QCOMPARE(HtmlStyles()[2].FontName, std::string("Liberation Serif"));
            QCOMPARE(HtmlStyles()[2].FontSize, 20);
            QVERIFY(HtmlStyles()[2].Italic);
            QVERIFY(dlg.htmlPreview->documentSource().contains("h2    { font-family: Liberation Serif; font-size: 20pt"));
            dlg.btnDefaultSelected->click();
            QCOMPARE(HtmlStyles()[2], DefaultHtmlStyle(2));
            dlg.btnFontSelect->click();
            dlg.reject();
        }
        for (int n = 0; n < kHtmlElementCount; ++n) QCOMPARE(HtmlStyles()[size_t(n)], DefaultHtmlStyle(n));
    }

    void chartStyleResetDefaults() {
        MemorySettingsStore store;
        TfrmOptions dlg;
        ChartStyle().Palette[0] = 0x010101;
        OptionsToDialog(TAppOptions(&store), dlg, store);
        QCOMPARE(dlg.palette[0], 0x010101);
        // Double-clicking a colour cell asks the colour dialog for that palette entry.
        script_->answerColor(QColor(0x56, 0x34, 0x12));
        emit dlg.agrdChartSeriesColor->cellDoubleClicked(1, 2);
        QCOMPARE(dlg.palette[10], 0x123456);
        dlg.btnChartResetDefaults->click();
        QCOMPARE(dlg.palette, TChartStyle().Palette);
        QCOMPARE(dlg.ccmboxChartBackground->SelectedColor(), TChartStyle().BackgroundColor);
    }

    void htmlPreviewPagesAndEmptyDocument() {
        QTemporaryDir dir;
        appPrinter().setOutputFormat(QPrinter::PdfFormat);
        appPrinter().setOutputFileName(dir.filePath("p.pdf"));
        BareScreen screen;
        HtmlViewer empty;
        screen.PreviewHtml(&empty);
        QCOMPARE(script_->messages(), QStringList{"Document is empty."});
        QCOMPARE(script_->requests().front().msgKind, MsgKind::Warning);

        HtmlViewer report;
        QStringList lines{"<html><body>"};
        for (int i = 0; i < 300; ++i) lines << QString("<p>line %1</p>").arg(i);
        lines << "</body></html>";
        report.setLines(lines);
        TfrmHtmlPreview preview(report);
        QVERIFY(preview.PageCount() > 2);
        QCOMPARE(preview.CurrentPage(), 1);
        QCOMPARE(preview.cmboxZoomLevel->count(), 11);
        QCOMPARE(preview.cmboxZoomLevel->currentText(), QString("Fit To Page"));
        QVERIFY(!preview.actPrevPage->isEnabled());
        QVERIFY(preview.actNextPage->isEnabled());
        preview.actNextPage->trigger();
        QCOMPARE(preview.edPageNum->text(), QString("2"));
        preview.GotoPage(preview.PageCount());
        QVERIFY(!preview.actNextPage->isEnabled());
        preview.GotoPage(preview.PageCount() + 1);  // beyond the last: stays
        QCOMPARE(preview.CurrentPage(), preview.PageCount());
        QCOMPARE(preview.lblMaxPage->text(), QString("of %1").arg(preview.PageCount()));
    }

    void zoomFitRules() {
        const QSizeF letter(8.5, 11);
        QCOMPARE(PreviewZoom("Fit To Page", QSize(500, 1076), 96, 96, letter), 1.0);
        QCOMPARE(PreviewZoom("Fit To Width", QSize(836, 10), 96, 96, letter), 1.0);
        QCOMPARE(PreviewZoom("", QSize(500, 548), 96, 96, letter), 0.5);
        QCOMPARE(PreviewZoom("150%", QSize(1, 1), 96, 96, letter), 1.5);
    }

    void gridPreviewKeepsItsPageInTheGrid() {
        StringGrid grid;
        grid.setDimensions(3, 400);
        grid.setFixed(0, 1);
        TfrmGridPreview preview(grid);
        QVERIFY(preview.PageCount() > 1);
        preview.actNextPage->trigger();
        QCOMPARE(grid.previewPage, 2);
        QCOMPARE(grid.printMargin, 20);
    }

    void processingDialogCancelsOnce() {
        TfrmProcessing dlg;
        QCOMPARE(dlg.windowTitle(), QString("Processing"));
        QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        int calls = 0;
        dlg.OnCancel = [&](TfrmProcessing* sender) {
            QCOMPARE(sender, &dlg);
            ++calls;
        };
        dlg.btnCancel()->click();
        dlg.btnCancel()->click();
        QCOMPARE(calls, 1);
        QCOMPARE(dlg.btnCancel()->text(), QString("Cancelling..."));
        QVERIFY(!dlg.btnCancel()->isEnabled());
    }

    void warningDialogBoxFollowsShowAgain() {
        bool checkedAtStart = false;
        script_->onDialog<TfrmWarningDlg>([&](TfrmWarningDlg& d) {
            checkedAtStart = d.cboxDontShow->isChecked();
            [&] {
                QCOMPARE(d.windowTitle(), QString("Warning!"));
                QCOMPARE(d.lblWarning->text(), QString("Many charts %s"));
            }();
            d.cboxDontShow->setChecked(true);
            return int(QDialog::Accepted);
        });
        bool showAgain = false;
        QVERIFY(ShowWarningDlg("Many charts %s", showAgain));
        QVERIFY(checkedAtStart);
        QVERIFY(!showAgain);
        script_->onDialog<TfrmWarningDlg>([&](TfrmWarningDlg& d) {
            checkedAtStart = d.cboxDontShow->isChecked();
            return int(QDialog::Rejected);
        });
        showAgain = true;
        QVERIFY(!ShowWarningDlg("x", showAgain));
        QVERIFY(!checkedAtStart);
        QVERIFY(showAgain);
    }

    void aboutShowsVersionAndMemory() {
        QTemporaryDir dir;
        QFile f(dir.filePath("meminfo"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MemTotal:        4194304 kB\nMemAvailable:    1048576 kB\n");
        f.close();
        TfrmAbout::MemInfoPath() = f.fileName();
        QCoreApplication::setApplicationVersion("4.1.0");
        TfrmAbout about;
        about.show();
        QCOMPARE(about.windowTitle(), QString("About Korbinet"));
        QCOMPARE(about.lblProgramVer->text(), QString("Version 4.1.0"));
        QCOMPARE(about.memoSysInfo->toPlainText(),
                 QString("75% memory in use\n4096.00 MBytes of Total Physical Memory\n"
                         "1024.00 MBytes of Available Physical Memory"));
        TfrmAbout::MemInfoPath() = "/proc/meminfo";
    }

    void copyTableTakesTitlesAndSelection() {
        StringGrid g;
        g.setDimensions(3, 3);
        g.setFixed(1, 1);
        const char* cells[3][3] = {{"", "A", "B"}, {"r1", "1", "2"}, {"r2", "3", "4"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) g.setCell(c, r, cells[r][c]);
        g.setSelectionRect({1, 1, 2, 2});
        QVERIFY(TZelEditCopyTable::HandlesTarget(&g));
        QVERIFY(!TZelEditCopyTable::HandlesTarget(nullptr));
        TZelEditCopyTable::ExecuteTarget(&g);
        QCOMPARE(QApplication::clipboard()->text(), QString("\tA\tB\r\nr1\t1\t2\r\nr2\t3\t4"));
    }

    void popupPointLabelIsNeverAFormat() {
        QCOMPARE(PopupPointText("%s", "12.5"), QString("Observation 12.5"));
        QCOMPARE(PopupPointText("Lot %s (%d%n%x) %s", "1"), QString("Observation Lot 1 (%d%n%x) %s"));
        QCOMPARE(PopupPointText("7", "9"), QString("Observation 7"));
        TfrmPopupChart popup;
        QCOMPARE(popup.windowTitle(), QString("Chart Display Windows"));
        QVERIFY(popup.findChild<QWidget*>("cbView"));
        QVERIFY(popup.findChild<QWidget*>("spbtnClose"));
    }

    void chartStyleOnCharts() {
        ChartStyle().BackgroundColor = 0x00FF00;
        ChartStyle().TitleFont.Size = 14;
        ChartStyle().AxisLabelFont.Bold = true;
        kchart::Chart chart;
        ApplyChartDefaults(chart, false);
        QCOMPARE(chart.color, 0x00FF00);
        QVERIFY(chart.title.font.size != 14);  // fonts only when asked
        ApplyChartDefaults(chart, true);
        QCOMPARE(chart.title.font.size, 14);
        for (kchart::Axis* a : {&chart.leftAxis(), &chart.rightAxis(), &chart.bottomAxis(),
                                &chart.topAxis(), &chart.depthAxis()})
            QVERIFY(a->labelsFont.bold);
    }

    void chartDoubleClickShowsACopyUntilEsc() {
        BareScreen screen;
        kchart::ChartWidget chart;
        auto* series = chart.chart().add<kchart::LineSeries>();
        series->add(3.5, "Lot %s");
        series->add(4.5, "B");
        int copied = -1;
        QPointer<TfrmPopupChart> seen;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<TfrmPopupChart*>(QApplication::activeModalWidget());
            if (!seen) return;
            copied = seen->ctDisplay->chart().seriesCount();
            QTest::keyClick(seen, Qt::Key_Escape);
        });
        screen.ChartDblClick(&chart);
        QCOMPARE(copied, 1);
        KORB_TRY_VERIFY(seen.isNull());  // closing frees the window
        QVERIFY(chart.mouseCancelled());
        QCOMPARE(chart.chart().seriesCount(), 1);  // the screen's own chart is untouched
    }

private:
    std::shared_ptr<ScriptedPrompter> script_;
    std::optional<test::ScopedPrompter> seam_;
};

QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"
