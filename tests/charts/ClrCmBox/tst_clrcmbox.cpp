/*
 * Checks TColorComboBox: its table of named colours, with system colours inserted when asked and
 * Custom last, and how setDefaultColor picks an entry without emitting changed. An activated entry
 * sets the default and emits changed once. Picking Custom asks the installed prompter for a
 * colour. A ScriptedPrompter replaces the prompter for each test, queues an answer or a cancel,
 * and records each request, so a test can see whether a dialog was asked for.
 */
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "charts/ClrCmBox.h"
#include "platform/ui/ScriptedPrompter.h"
#include "Patience.h"

using namespace korb;

class TestClrCmBox : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> script;

private slots:
    // Runs before each test, so requests() starts empty every time. cleanup uninstalls the script
    // so it does not outlive the test.
    void init() {
        script = std::make_shared<ScriptedPrompter>();
        setPrompter(script);
    }
    void cleanup() { setPrompter(nullptr); }

    void entriesAreNamedAsTabled() {
        TColorComboBox box;
        // There are sixteen colours, with Custom at index 16. With system colours on, 25 more
        // entries come before Custom, which makes 42 entries and moves Custom to index 41.
        QCOMPARE(box.count(), 17);
        QCOMPARE(box.itemText(0), QString("Black"));
        QCOMPARE(box.itemText(9), QString("Red"));
        QCOMPARE(box.entryColor(9), rgbToColor(255, 0, 0));
        QCOMPARE(box.entryColor(4), rgbToColor(0, 0, 128));
        QCOMPARE(box.itemText(16), QString("Custom"));
        box.setIncludeSysColors(true);
        QCOMPARE(box.count(), 42);
        QCOMPARE(box.itemText(16), QString("ScrollBar"));
        QCOMPARE(box.itemText(31), QString("Button Face"));
        QCOMPARE(box.entryColor(31), clBtnFace);  // kept as the system-colour code
        QCOMPARE(box.itemText(40), QString("Info Background"));
        QCOMPARE(box.itemText(41), QString("Custom"));
    }

    void selectionFollowsTheDefaultColour_data() {
        QTest::addColumn<bool>("sysColors");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("selectedColor");
        QTest::newRow("red") << false << clRed << "Red" << clRed;
        QTest::newRow("RGB(1,2,3) as Custom") << false << rgbToColor(1, 2, 3) << "Custom" << rgbToColor(1, 2, 3);
        // Set explicitly, black selects the first matching entry, Black, even though Custom also
        // shows black when the box is loaded.
        QTest::newRow("black is the first match") << false << clBlack << "Black" << clBlack;
        QTest::newRow("button face with system colours") << true << clBtnFace << "Button Face" << clBtnFace;
        // Without system colours no entry matches clBtnFace, so Custom is chosen and still reports
        // that colour.
        QTest::newRow("button face without them") << false << clBtnFace << "Custom" << clBtnFace;
    }
    void selectionFollowsTheDefaultColour() {
        QFETCH(bool, sysColors);
        QFETCH(int, color);
        QFETCH(QString, selected);
        QFETCH(int, selectedColor);
        TColorComboBox box;
        QSignalSpy spy(&box, &TColorComboBox::changed);
        box.setIncludeSysColors(sysColors);
        box.setDefaultColor(color);
        QCOMPARE(box.currentText(), selected);
        QCOMPARE(box.SelectedColor(), selectedColor);
        QCOMPARE(box.DefaultColor(), color);
        QCOMPARE(spy.count(), 0);  // a programmatic change is no pick
    }

    void loadingSelectsTheLastMatch() {
        // As loaded, with the default black: the last black entry is "Custom", showing black.
        TColorComboBox box;
        QCOMPARE(box.currentText(), QString("Custom"));
        QCOMPARE(box.SelectedColor(), clBlack);
        // Turning system colours on rebuilds and selects the default again; with none matching
        // the default becomes the custom colour.
        box.setDefaultColor(clBtnFace);
        QCOMPARE(box.currentText(), QString("Custom"));
        box.setIncludeSysColors(true);
        QCOMPARE(box.currentText(), QString("Button Face"));
        box.setDefaultColor(rgbToColor(9, 9, 9));
        box.setIncludeSysColors(false);
        QCOMPARE(box.currentText(), QString("Custom"));
        QCOMPARE(box.customColor(), rgbToColor(9, 9, 9));
    }

    void pickingAnEntryChangesTheDefault() {
        TColorComboBox box;
        box.setDefaultColor(clRed);
        QSignalSpy spy(&box, &TColorComboBox::changed);
        // setCurrentIndex alone is a programmatic change, so activated is emitted by hand to stand
        // for a user pick of index 12, which is expected to be Blue.
        box.setCurrentIndex(12);
        emit box.activated(12);
        QCOMPARE(box.DefaultColor(), clBlue);
        QCOMPARE(spy.count(), 1);
        // Picking an ordinary entry asks for no dialog.
        QVERIFY(script->requests().empty());
    }

    void customOpensTheColourDialog() {
        TColorComboBox box;
        box.setDefaultColor(clRed);
        QSignalSpy spy(&box, &TColorComboBox::changed);
        // The answer is queued before Custom at index 16 is activated, and it becomes both the
        // selected colour and the default.
        script->answerColor(QColor(10, 20, 30));
        box.setCurrentIndex(16);
        emit box.activated(16);
        QCOMPARE(script->requests().size(), size_t(1));
        QCOMPARE(script->requests()[0].kind, ScriptedPrompter::Kind::Color);
        QCOMPARE(box.SelectedColor(), rgbToColor(10, 20, 30));
        QCOMPARE(box.DefaultColor(), rgbToColor(10, 20, 30));
        QCOMPARE(spy.count(), 1);
    }

    void cancellingTheDialogRestoresTheSelection() {
        TColorComboBox box;
        box.setDefaultColor(clRed);
        QSignalSpy spy(&box, &TColorComboBox::changed);
        // Cancelling puts the selection back on the previous default, Red.
        script->answerCancel();
        box.setCurrentIndex(16);
        emit box.activated(16);
        QCOMPARE(box.currentText(), QString("Red"));
        QCOMPARE(box.SelectedColor(), clRed);
        QCOMPARE(spy.count(), 1);  // OnChange fires after the dialog either way
    }

    void userPickGoesThroughTheList() {
        TColorComboBox box;
        box.setDefaultColor(clRed);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box, korb::test::kPatienceMs));
        // The spy starts after setDefaultColor, so only the key press is counted. Qt's combo box
        // turns that key press into an activation.
        QSignalSpy spy(&box, &TColorComboBox::changed);
        QTest::keyClick(&box, Qt::Key_Down);  // the next entry: Lime
        QCOMPARE(spy.count(), 1);
        QCOMPARE(box.SelectedColor(), clLime);
    }

    void swatchShowsTheEntryColour() {
        TColorComboBox box;
        box.resize(150, 22);
        box.setDefaultColor(rgbToColor(1, 2, 3));
        QImage img(150, 20, QImage::Format_RGB32);
        QPainter p(&img);
        // The last entry is Custom, which shows the custom colour rgb(1,2,3) set through
        // setDefaultColor.
        box.drawEntry(p, QRect(0, 0, 150, 20), box.count() - 1, false);
        p.end();
        QCOMPARE(img.pixelColor(10, 10), QColor(1, 2, 3));  // inside the swatch: 3..28, 3..16
        // Column 1 lies outside the swatch edge, so it shows the widget's Base colour.
        QCOMPARE(img.pixelColor(1, 10).rgb(), box.palette().color(QPalette::Base).rgb());
        QCOMPARE(img.pixelColor(2, 10), QColor(128, 128, 128));  // the sunken edge
    }
};

QTEST_MAIN(TestClrCmBox)
#include "tst_clrcmbox.moc"
