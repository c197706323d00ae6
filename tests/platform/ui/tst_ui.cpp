/*
 * Exercises the UI platform layer: guarded commands and slots that catch what they raise and show
 * it through the prompter, the wording of failures for want of memory, the scripted prompter,
 * dialog filters, nested busy guards, settings stored under registry-style keys, colour
 * conversion, Windows-1252 text, and the application object's last net for exceptions from events.
 * Every test starts with a fresh scripted prompter installed in init, so its record of messages
 * and requests holds only what that test caused. main builds the program's own application object,
 * so events in these tests pass through the same net as in the program.
 */
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "platform/rtl/Errors.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "UnguardedLog.h"
#include "Patience.h"

using namespace korb;

namespace {

// A window whose commands raise: a button (mouse), a shortcut (keyboard), a timer; and a
// button that works, to show that events are still handled afterwards.
struct RaisingWindow {
    // Declared first so it exists before keyed is given it as parent; once the layout adopts the
    // buttons it owns all three and deletes them.
    QWidget window;
    QPushButton* convert = new QPushButton("Convert");
    QPushButton* count = new QPushButton("Count");
    QAction* keyed = new QAction("Keyed", &window);
    // Raised only by the working button, to show later events are still handled.
    int counted = 0;

    // Builds and shows the window; the test still waits for it to be active before sending input.
    RaisingWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(convert);
        layout->addWidget(count);
        // The text field read as a number, as a screen would.
        QObject::connect(convert, &QPushButton::clicked, [] { StrToFloat("abc", FormatSettings{}); });
        // Captures this, so the slot must not outlive the RaisingWindow.
        QObject::connect(count, &QPushButton::clicked, [this] { ++counted; });
        // The shortcut fires only because the action is added to the window that receives the key
        // press.
        keyed->setShortcut(QKeySequence("Ctrl+K"));
        window.addAction(keyed);
        // The text is UTF-8; the expected "Überlauf." shows it is decoded as such and given a full
        // stop.
        QObject::connect(keyed, &QAction::triggered, [] { throw std::runtime_error("Überlauf"); });
        window.show();
    }
};

}  // namespace

// Tests run in the order of the slots; each shares only the application object made in main.
class TestUi : public QObject {
    Q_OBJECT

private slots:
    // script is kept so each test can read what the installed prompter recorded.
    void init() {
        script = std::make_shared<ScriptedPrompter>();
        setPrompter(script);
    }
    // Clears the installed prompter after each test; the next init installs a new one.
    void cleanup() { setPrompter(nullptr); }

    // The rows trace the full stop rule: added after a letter or digit, as in "(5" becoming "(5.",
    // but not after '.', ')', a quote or '!', and never to empty text.
    void guardedShowsTheTextAsTheDefaultHandler_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a full stop is added") << "Not enough observations" << "Not enough observations.";
        QTest::newRow("an existing full stop is kept") << "Invalid file format." << "Invalid file format.";
        QTest::newRow("a closing bracket gets none") << "Error (x)" << "Error (x)";
        QTest::newRow("a digit gets one") << "List index out of bounds (5" << "List index out of bounds (5.";
        QTest::newRow("a closing quote gets none") << "Bad 'x'" << "Bad 'x'";
        QTest::newRow("an exclamation mark gets none") << "Stop!" << "Stop!";
        QTest::newRow("empty text stays empty") << "" << "";
    }
    // guarded returns false when the command raised; the default handler shows one error box with
    // the adjusted text.
    void guardedShowsTheTextAsTheDefaultHandler() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const bool completed = guarded([&] { throw Exception(message.toStdString()); });
        QVERIFY(!completed);
        QCOMPARE(script->messages(), QStringList{shown});
        QCOMPARE(script->requests().front().msgKind, MsgKind::Error);
    }

    // A failure for want of memory is worded with what was being done: the innermost scope the
    // failure left, the scope still around a handler, or the command as a whole; a scope the
    // command left normally, or an earlier command's, names nothing.
    void guardedWordsAFailureForWantOfMemory_data() {
        // shape picks one of the command bodies in the switch below; shown lists every message box
        // in order.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no scope") << 0 << QStringList{"Not enough memory to complete the command."};
        QTest::newRow("opening a file")
            << 1 << QStringList{"Not enough memory to open \"/d/a.kbf\"."};
        QTest::newRow("the innermost of two scopes")
            << 2 << QStringList{"Not enough memory to compute the exploratory statistics."};
        QTest::newRow("a scope already left names nothing")
            << 3 << QStringList{"Not enough memory to complete the command."};
        QTest::newRow("a command's own words around it")
            << 4 << QStringList{"Error loading the file (Not enough memory to import \"/d/b.txt\")."};
        QTest::newRow("a bad_alloc of a vector too long") << 5 << QStringList{"Not enough memory to import \"/d/b.txt\"."};
        // Two commands run: the first names its scope, the second has none and gets the generic
        // words, so no scope outlives its command.
        QTest::newRow("the scope of an earlier failed command is forgotten")
            << 6 << QStringList{"Not enough memory to open \"/d/a.kbf\".", "Not enough memory to complete the command."};
    }
    void guardedWordsAFailureForWantOfMemory() {
        QFETCH(int, shape);
        QFETCH(QStringList, shown);
        // Each case builds the Doing scopes differently before raising; a Doing names its task
        // only while it is still alive.
        switch (shape) {
            case 0: guarded([] { throw std::bad_alloc(); }); break;
            case 1: guarded([] {
                Doing doing("open \"/d/a.kbf\"");
                throw std::bad_alloc();
            }); break;
            case 2: guarded([] {
                // Both scopes are alive when it raises; the inner one's words are shown.
                Doing outer("open \"/d/a.kbf\"");
                Doing inner("compute the exploratory statistics");
                throw std::bad_alloc();
            }); break;
            // The scope here ends before the throw, so nothing is named.
            case 3: guarded([] {
                { Doing done("open \"/d/a.kbf\""); }
                throw std::bad_alloc();
            }); break;
            // The describe function receives the memory wording through exceptionMessage and wraps
            // it, giving the row's text.
            case 4: guarded([] {
                Doing doing("import \"/d/b.txt\"");
                throw std::bad_alloc();
            }, [](const std::exception& e) { return "Error loading the file (" + exceptionMessage(e) + ")."; }); break;
            case 5: guarded([] {
                Doing doing("import \"/d/b.txt\"");
                std::vector<double> huge;
                huge.reserve(huge.max_size() + 1);  // std::length_error, not bad_alloc: shown as such
            }); break;
            // Shape 6: the first command's scope must not leak into the second.
            default:
                guarded([] {
                    Doing doing("open \"/d/a.kbf\"");
                    throw std::bad_alloc();
                });
                guarded([] { throw std::bad_alloc(); });
                break;
        }
        // For shape 5 the first message is the length_error's own text, so only the second
        // command's message, from a true bad_alloc, is compared with shown.
        if (shape == 5) {
            // reserve beyond max_size raises length_error: not a want of memory, its own text.
            QCOMPARE(script->messages().size(), 1);
            QVERIFY(!script->messages().front().startsWith("Not enough memory"));
            guarded([] {
                Doing doing("import \"/d/b.txt\"");
                std::vector<char> huge;
                huge.resize(size_t(1) << 62);  // within max_size, beyond any memory
            });
            QCOMPARE(script->messages().mid(1), shown);
            return;
        }
        QCOMPARE(script->messages(), shown);
    }

    // A command that completes returns true and puts up no box at all.
    void guardedRunsTheCommand() {
        int runs = 0;
        QVERIFY(guarded([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(script->requests().empty());
    }

    // A command with its own words for a failure: the box shows them, once; what `describe` puts
    // back is done before the box shows; an empty text shows none; a `describe` that itself fails
    // falls back to the default handler's text of the command's exception.
    void guardedWithItsOwnWords_data() {
        // describe picks the handler: 0 wraps the message and records what was shown when it ran,
        // 1 uses messageBetween, 2 returns empty text, 3 raises.
        QTest::addColumn<int>("describe");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("the message wrapped in the command's words")
            << 0 << QStringList{"Error (Invalid file format) loading file."};
        // The std::runtime_error's what() is read as UTF-8, so "Ü" survives between the two given
        // strings.
        QTest::newRow("a library exception's UTF-8 text") << 1 << QStringList{"Unable to save file (Error=Überlauf)"};
        QTest::newRow("an empty text shows no box") << 2 << QStringList{};
        QTest::newRow("a describe that fails") << 3 << QStringList{"Invalid file format."};
    }
    void guardedWithItsOwnWords() {
        QFETCH(int, describe);
        QFETCH(QStringList, shown);
        bool putBack = false;
        // Starts non-empty, so an empty list afterwards proves describe read the messages before
        // any box was shown.
        QStringList seenWhenPutBack{"not yet"};
        // Row 1 raises a library exception; every other row raises the program's own Exception.
        const auto command = [&] {
            if (describe == 1) throw std::runtime_error("Überlauf");
            throw Exception("Invalid file format");
        };
        bool completed = true;
        switch (describe) {
            case 0:
                completed = guarded(command, [&](const std::exception& e) {
                    putBack = true;
                    seenWhenPutBack = script->messages();
                    return "Error (" + exceptionMessage(e) + ") loading file.";
                });
                break;
            case 1: completed = guarded(command, messageBetween("Unable to save file (Error=", ")")); break;
            case 2: completed = guarded(command, [](const std::exception&) { return QString(); }); break;
            default:
                // A describe that raises is not shown itself; the command's exception gets the
                // default text, with its full stop.
                completed = guarded(command, [](const std::exception&) -> QString { throw std::logic_error("x"); });
                break;
        }
        QVERIFY(!completed);
        QCOMPARE(script->messages(), shown);
        if (describe == 0) {
            QVERIFY(putBack);
            QCOMPARE(seenWhenPutBack, QStringList{});  // put back before the box showed
        }
        // A command that completes never calls describe, so "never" is not shown and the messages
        // are unchanged.
        QVERIFY(guarded([] {}, [](const std::exception&) { return QString("never"); }));
        QCOMPARE(script->messages(), shown);
    }

    // Slots made with guardedSlot take as many of the signal's arguments as they have parameters,
    // and what they raise stops in the slot: the application object's net catches nothing.
    void guardedSlotsStopTheirExceptions() {
        // Two buttons: one plain, connected to two slots, and one checkable whose clicked carries
        // a bool.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton("Raise");
        auto* checkable = new QPushButton("Checked");
        checkable->setCheckable(true);
        layout->addWidget(button);
        layout->addWidget(checkable);
        // runs counts calls to raise and take, whether or not they throw.
        struct Target : QObject {
            int runs = 0;
            void raise() {
                ++runs;
                throw Exception("Not enough observations");
            }
            void take(bool checked) {
                ++runs;
                if (checked) throw Exception("Checked");
            }
        } target;
        bool seenChecked = false;
        // raise takes no parameters, so the clicked(bool) argument is dropped.
        QObject::connect(button, &QPushButton::clicked, &target, guardedSlot(&target, &Target::raise));
        // take has one parameter and receives the checked state.
        QObject::connect(checkable, &QPushButton::clicked, &target, guardedSlot(&target, &Target::take));
        QObject::connect(checkable, &QPushButton::clicked, &target,
                         guardedSlot([&](bool checked) { seenChecked = checked; }));
        // A second slot on the same button still runs after the first raised, giving "second."
        // after the first message.
        QObject::connect(button, &QPushButton::clicked, &target, guardedSlot([] { throw std::runtime_error("second"); }));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, korb::test::kPatienceMs));
        // Made after the window is exposed, so it records only what the clicks below let through
        // to the application's net.
        const test::UnguardedLog net;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(script->messages(), (QStringList{"Not enough observations.", "second."}));
        // The first click checks the button, so take gets true and throws "Checked", and the
        // lambda sees true.
        QTest::mouseClick(checkable, Qt::LeftButton);
        QVERIFY(seenChecked);
        // One call from the plain button and one from the checkable one.
        QCOMPARE(target.runs, 2);
        QCOMPARE(script->messages().size(), 3);
        QCOMPARE(script->messages().back(), QString("Checked."));
        QCOMPARE(net.caught(), QStringList{});  // every one stopped at its guard
    }

    // Answers are queued per kind and used in order; anything unscripted falls back to a default
    // answer.
    void scriptedPrompterAnswersInOrderAndRecords() {
        script->answer(ModalResult::Yes);
        script->answerInput("12");
        // The chosen file and a filter index of 2 for the next file dialog.
        script->answerFile("/tmp/a.kbf", 2);
        QCOMPARE(prompter().ask("Do you want to save it?", MsgButtons::YesNoCancel), ModalResult::Yes);
        QCOMPARE(prompter().inputBox("Size", "Subgroup size:", "5"), QString("12"));
        FileDialogRequest req;
        req.title = "Open";
        req.filter = "Data (*.kbf)|*.kbf|All files (*.*)|*.*";
        const FileDialogResult res = prompter().openFile(req);
        QVERIFY(res.accepted);
        QCOMPARE(res.fileName, QString("/tmp/a.kbf"));
        QCOMPARE(res.filterIndex, 2);
        // Unscripted questions take the safe answer and are counted.
        QCOMPARE(prompter().ask("Again?", MsgButtons::YesNoCancel), ModalResult::Cancel);
        // With buttons YesNo the fallback is No, where YesNoCancel gave Cancel.
        QCOMPARE(prompter().ask("Again?", MsgButtons::YesNo), ModalResult::No);
        // An unscripted input box returns the default text it was given.
        QCOMPARE(prompter().inputBox("Size", "Subgroup size:", "5"), QString("5"));
        prompter().beep();
        // Two questions and one input box were unscripted; the beep is counted apart.
        QCOMPARE(script->unscripted(), 3);
        QCOMPARE(script->beeps(), 1);
        // Seven requests: ask, input, open file, two asks, input, beep; index 2 is the file
        // dialog.
        QCOMPARE(script->requests().size(), size_t(7));
        QCOMPARE(script->requests()[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(script->requests()[2].file.filter, req.filter);
    }

    // The filter alternates description and patterns separated by '|', so six fields give three
    // entries; patterns are split on ';'.
    void dialogFiltersParse() {
        const auto f = parseDialogFilter("Data files (*.kbf)|*.kbf|Text (*.txt;*.csv)|*.txt;*.csv|All files (*.*)|*.*");
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[1].description, QString("Text (*.txt;*.csv)"));
        QCOMPARE(f[1].patterns, (QStringList{"*.txt", "*.csv"}));
        QCOMPARE(f[2].patterns, QStringList{"*.*"});
        // A lone description with no pattern field gives no entries.
        QVERIFY(parseDialogFilter("dangling").isEmpty());
    }

    // depth counts live guards and the wait cursor shows while any is alive; release ends the busy
    // state before outer's scope closes.
    void busyGuardNests() {
        QVERIFY(!BusyGuard::isBusy());
        {
            BusyGuard outer;
            {
                BusyGuard inner;
                QCOMPARE(BusyGuard::depth(), 2);
                QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QVERIFY(BusyGuard::isBusy());
            outer.release();
            QVERIFY(!BusyGuard::isBusy());
        }
        // Destroying the already released guard leaves the state idle and the override cursor
        // gone.
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // groupFor drops the leading "Software" segment and the one after it, turns the rest into a
    // '/' path and ignores a trailing backslash, as "...\\Html\\" gives "Html".
    void registryKeysMapToGroupsAndKeepTypes() {
        QCOMPARE(RegistryKey::groupFor("\\Software\\Brevandor Tech\\Korbinet\\Chart"), QString("Korbinet/Chart"));
        QCOMPARE(RegistryKey::groupFor("\\Software\\Brevandor Tech\\Common\\Expr Builder"), QString("Common/Expr Builder"));
        QCOMPARE(RegistryKey::groupFor("\\Software\\Brevandor Tech\\Html\\"), QString("Html"));
        {
            RegistryKey key("\\Software\\Brevandor Tech\\Korbinet\\T2");
            // Deleting first keeps values left by an earlier run from hiding the default below.
            key.deleteKey();
            QCOMPARE(key.readInteger("Width", 640), 640);  // absent: the default stays
            key.writeInteger("Width", 800);
            key.writeBool("Maximized", true);
            key.writeFloat("Alpha", 0.0027);
            key.writeString("Title", "T\u00b2 chart");
            key.writeString("NotANumber", "abc");
            // The values are written out before the key is destroyed; a second key reads them
            // back.
            key.sync();
        }
        // The short group form names the same place as the full backslash path.
        RegistryKey again("Korbinet/T2");
        QCOMPARE(again.readInteger("Width", 0), 800);
        QCOMPARE(again.readBool("Maximized", false), true);
        QCOMPARE(again.readFloat("Alpha", 0), 0.0027);
        QCOMPARE(again.readString("Title", ""), QString("T\u00b2 chart"));
        // "abc" was written as a string, so reading it as an integer returns the default.
        QCOMPARE(again.readInteger("NotANumber", 7), 7);  // wrong type leaves the default
        QVERIFY(again.valueExists("Alpha"));
        // Booleans are stored as the integers 0 and 1.
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Brevandor Tech");
        // The stored boolean reads back as the text "1".
        QCOMPARE(raw.value("Korbinet/T2/Maximized").toString(), QString("1"));
        // The settings file must lie under the directory named by XDG_CONFIG_HOME.
        QVERIFY(raw.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        again.deleteKey();
        QVERIFY(!again.valueExists("Width"));
    }

    // QSettingsStore takes a full key path per call and writes where RegistryKey reads, as the PCA
    // value read through RegistryKey shows.
    void settingsStoreSharesTheRegistryFile() {
        {
            QSettingsStore store;
            store.writeFloat("\\Software\\Brevandor Tech\\Korbinet\\PCA", "Alpha", 0.02);
            // The string holds a Windows-1252 byte, 0xB0; it must come back as the same bytes.
            store.writeString("\\Software\\Brevandor Tech\\Korbinet\\Chart", "ChartTitleName",
                              "Temp \xB0" "C");
            store.writeInteger("\\Software\\Brevandor Tech\\Korbinet\\Chart", "ThumbnailSize", 150);
        }
        RegistryKey pca("Korbinet/PCA");
        QCOMPARE(pca.readFloat("Alpha", 0), 0.02);
        QSettingsStore again;
        QCOMPARE(again.readString("\\Software\\Brevandor Tech\\Korbinet\\Chart", "ChartTitleName"),
                 std::optional<std::string>("Temp \xB0" "C"));
        QCOMPARE(again.readInteger("\\Software\\Brevandor Tech\\Korbinet\\Chart", "ThumbnailSize"),
                 std::optional<int64_t>(150));
        // A name never written reads as an empty optional.
        QVERIFY(!again.readFloat("\\Software\\Brevandor Tech\\Korbinet\\PCA", "Missing"));
        // Both groups are removed so nothing is left in the settings file.
        pca.deleteKey();
        RegistryKey("Korbinet/Chart").deleteKey();
    }

    // Colours hold red in the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    void colorsConvert_data() {
        QTest::addColumn<int>("color");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red is the low byte") << int(clRed) << QColor(255, 0, 0);
        QTest::newRow("blue is the high byte") << int(clBlue) << QColor(0, 0, 255);
        QTest::newRow("mixed") << int(0x00336699) << QColor(0x99, 0x66, 0x33);
        QTest::newRow("cream") << int(clCream) << QColor(0xFF, 0xFB, 0xF0);
    }
    void colorsConvert() {
        QFETCH(int, color);
        QFETCH(QColor, expected);
        QCOMPARE(colorToQColor(color), expected);
        // The conversion back must give the same integer for every row.
        QCOMPARE(qColorToColor(expected), color);
    }

    // System colours resolve through the application palette; clNone becomes fully transparent,
    // and clDefault takes the fallback passed.
    void systemAndMarkerColorsResolve() {
        QCOMPARE(colorToQColor(clWindow), QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
        QCOMPARE(colorToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
        QVERIFY(colorToQColor(systemColor(COLOR_GRADIENTACTIVECAPTION)).isValid());
        QCOMPARE(colorToQColor(clNone).alpha(), 0);
        QCOMPARE(colorToQColor(clDefault, Qt::green), QColor(Qt::green));
        QCOMPARE(qColorToColor(QColor(Qt::transparent)), clNone);
        QVERIFY(isSystemColor(clBtnFace));
        QVERIFY(!isSystemColor(clWhite));
    }

    // Bytes 0x80, 0x93 and 0x94 come out as the euro sign and curly quotes; sigma has no byte, so
    // it turns into '?'.
    void cp1252TextRoundTrips() {
        const std::string bytes = "Temp \xB0" "C \x80 \x93q\x94 \xE9";
        const QString q = fromCp1252(bytes);
        QCOMPARE(q, QString::fromUtf8("Temp \u00b0C \u20ac \u201cq\u201d \u00e9"));
        QCOMPARE(toCp1252(q), bytes);
        QCOMPARE(toCp1252(QString::fromUtf8("\u03c3 = 1")), std::string("? = 1"));
    }

    // The program's application object (see main below) guards every event.
    void anExceptionFromAnEventIsShownAndTheProgramGoesOn_data() {
        // driver picks how the raising command starts: 0 a click, 1 a key press, 2 a timer.
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a click runs a slot that raises EConvertError")
            << 0 << "'abc' is not a valid floating point value.";
        QTest::newRow("a key press runs a shortcut that raises a library exception") << 1 << "Überlauf.";
        // The timer throws an int, not a std::exception, so only a general text can be shown.
        QTest::newRow("a timer raises an exception of no known kind") << 2 << "Unknown exception.";
    }
    // The window must be active for the Ctrl+K shortcut to reach its action.
    void anExceptionFromAnEventIsShownAndTheProgramGoesOn() {
        QFETCH(int, driver);
        QFETCH(QString, shown);
        RaisingWindow w;
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window, korb::test::kPatienceMs));
        // Made only once the window is active, so it sees just the failure this test causes.
        const test::UnguardedLog net;
        switch (driver) {
        case 0: QTest::mouseClick(w.convert, Qt::LeftButton); break;
        case 1: QTest::keyClick(&w.window, Qt::Key_K, Qt::ControlModifier); break;
        // The timer fires only once the event loop runs, after the switch.
        default: QTimer::singleShot(0, &w.window, [] { throw 42; }); break;
        }
        KORB_TRY_COMPARE(script->messages(), QStringList{shown});
        QCOMPARE(script->requests().front().msgKind, MsgKind::Error);
        QCOMPARE(net.caught().size(), 1);  // the last net, and it says so in the log
        // The log entry begins with the same text the box showed.
        QVERIFY2(net.caught().front().startsWith(shown), qPrintable(net.caught().front()));
        // The program goes on: the next events are handled as ever, the same command included.
        QTest::mouseClick(w.count, Qt::LeftButton);
        QTest::mouseClick(w.count, Qt::LeftButton);
        QCOMPARE(w.counted, 2);
        // Clicking the failing button again shows a second box: the same command runs and fails
        // again.
        if (driver == 0) {
            QTest::mouseClick(w.convert, Qt::LeftButton);
            QCOMPARE(script->messages().size(), 2);
        }
        QVERIFY(w.window.isVisible());
    }

private:
    std::shared_ptr<ScriptedPrompter> script;
};

// The program's own application object in place of the test framework's.
int main(int argc, char** argv) {
    // Events go through this object's net for exceptions, which the last test relies on.
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestUi test;
    // Command-line arguments reach qExec, so single tests can be picked to run.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui.moc"
