// The help pages as the build ships them beside the program (build/app/help):
// - every help context the program can ask for has a page of its own: the screens' contexts
//   from the screen table, and every context number the sources give a window, a wizard or a
//   control (read from the sources, so a new one without a page fails here);
// - every link and picture of every page resolves, and the contents page reaches every page;
// - the program finds the folder beside itself and in an installed layout;
// - every expression the pages give as an example works as written, and every one they give as
//   a mistake is refused, with the decimal point and with the decimal comma;
// - from the real main window: F1 on each screen, Help > Contents and Keyword Search, F1 and
//   the Help button in the filter and sort dialogs and F1 in the capability wizard open the
//   right page; without a program to show pages, Help names the page's file.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "tests/shell/newuser/NewUserFixture.h"
#include "ScopedPrompter.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "core/uParse.h"
#include "platform/rtl/SettingsStore.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Model.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;
namespace fs = std::filesystem;

namespace {

const fs::path kHelp = KORB_HELP_DIR;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every help context number the sources hand to a window or control: given as a property
// ("helpContext" / "HelpContext"), as a window's kHelpContext, or straight to ShowHelpContext;
// where a property is set from a variable, the numbers the calls around it pass.
std::map<int, std::string> contextsInSources() {
    static const std::regex literal("[hH]elpContext\"\\s*,\\s*(\\d+)");
    static const std::regex constant("kHelpContext\\s*=\\s*(\\d+)");
    static const std::regex direct("ShowHelpContext\\((\\d+)\\)");
    static const std::regex fromVariable("[hH]elpContext\"\\s*,\\s*(?!kHelpContext)[a-z_]\\w*\\s*\\)");
    static const std::regex passed(",\\s*(\\d{3,5})\\)");
    std::map<int, std::string> found;
    for (const char* folder : {"app", "charts", "core", "io", "multivariate", "platform", "shell", "univariate"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KORB_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = readAll(entry.path());
            const std::string where = entry.path().filename().string();
            auto collect = [&](const std::regex& re) {
                for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
                    found.emplace(std::stoi((*it)[1].str()), where);
            };
            collect(literal);
            collect(constant);
            collect(direct);
            if (std::regex_search(text, fromVariable)) collect(passed);
        }
    }
    return found;
}

// The expressions of the pages: <code class="expr"> holds one that works as written,
// <code class="wrong"> one shown as a mistake. Every <code> element of the pages is one of them.
struct HelpExpression {
    std::string page, text;
    bool works;
};
std::vector<HelpExpression> expressionsOfThePages() {
    static const std::regex code("<code([^>]*)>([^<]*)</code>");
    static const std::regex plainCode("<code[ >]");
    std::vector<HelpExpression> found;
    for (const auto& entry : fs::directory_iterator(kHelp)) {
        if (entry.path().extension() != ".html") continue;
        const std::string text = readAll(entry.path());
        const std::string page = entry.path().filename().string();
        size_t elements = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), plainCode), end; it != end; ++it) ++elements;
        size_t marked = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) {
            const std::string attributes = (*it)[1].str();
            if (attributes != " class=\"expr\"" && attributes != " class=\"wrong\"") continue;
            std::string expr = (*it)[2].str();
            for (const auto& [entity, ch] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&amp;", "&"}})
                for (size_t at; (at = expr.find(entity)) != std::string::npos;) expr.replace(at, std::strlen(entity), ch);
            found.push_back({page, expr, attributes == " class=\"expr\""});
            ++marked;
        }
        if (marked != elements) found.push_back({page, "<code> without class expr or wrong", false});
    }
    return found;
}

QUrl pageUrl(const std::string& stem) { return QUrl::fromLocalFile(QString::fromStdString((kHelp / (stem + ".html")).string())); }

}  // namespace

class HelpTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;

    // Runs `drive` on the next dialog the program shows, shown as a user sees it.
    void onNextDialogShown(std::function<void(QDialog&)> drive) {
        prompts->onNextDialog<QDialog>([drive](QDialog& d) {
            d.show();
            d.activateWindow();
            if (!QTest::qWaitForWindowExposed(&d, korb::test::kPatienceMs)) qWarning("dialog not exposed");
            drive(d);
            return int(QDialog::Rejected);
        });
    }

private slots:
    void everyContextHasItsOwnPage() {
        std::map<int, std::string> contexts = contextsInSources();
        // The scan reads each form the sources use; a scan that stopped reading one would pass
        // anything.
        for (int known : {500, 510, 520, 530, 540, 550, 560, 570, 590, 10200, 10251, 10351, 10354, 10400, 10406})
            QVERIFY2(contexts.count(known), qPrintable(QString("context %1 not read from the sources").arg(known)));
        for (const TScreenRow& row : kScreenTable) contexts.emplace(row.HelpContext, row.Caption);
        contexts.erase(0);  // no context: the contents, below
        for (const auto& [context, where] : contexts) {
            const fs::path own = kHelp / (std::to_string(context) + ".html");
            QVERIFY2(fs::is_regular_file(own), qPrintable(QString("no page for context %1 (%2)").arg(context).arg(QString::fromStdString(where))));
            QCOMPARE(HelpPageFor(kHelp.string(), context), own.string());
        }
        QCOMPARE(HelpPageFor(kHelp.string(), 0), (kHelp / "index.html").string());
        QCOMPARE(HelpKeywordPage(kHelp.string()), (kHelp / "keywords.html").string());
    }

    // Links and pictures lead to files of the folder (and anchors to ids of their page); no
    // page leaves the folder or goes to the network; every page is reached from the contents.
    void everyLinkResolvesAndTheContentsReachEveryPage() {
        static const std::regex ref("(href|src)=\"([^\"]*)\"");
        std::set<std::string> linkedFromContents;
        int pages = 0;
        for (const auto& entry : fs::directory_iterator(kHelp)) {
            if (entry.path().extension() != ".html") continue;
            ++pages;
            const std::string text = readAll(entry.path());
            const std::string name = entry.path().filename().string();
            QVERIFY2(text.find("<title>") != std::string::npos, name.c_str());
            for (std::sregex_iterator it(text.begin(), text.end(), ref), end; it != end; ++it) {
                const std::string target = (*it)[2].str();
                const std::string where = name + " -> " + target;
                QVERIFY2(!target.empty() && target.find(':') == std::string::npos && target.find("..") == std::string::npos,
                         where.c_str());
                const size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                const fs::path path = file.empty() ? entry.path() : kHelp / file;
                QVERIFY2(fs::is_regular_file(path), where.c_str());
                if (hash != std::string::npos)
                    QVERIFY2(readAll(path).find("id=\"" + target.substr(hash + 1) + "\"") != std::string::npos, where.c_str());
                if (name == "index.html") linkedFromContents.insert(file);
            }
        }
        QVERIFY(pages > 2);
        for (const auto& entry : fs::directory_iterator(kHelp)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".html" && name != "index.html")
                QVERIFY2(linkedFromContents.count(name), ("not on the contents page: " + name).c_str());
        }
    }

    // Each example works as written on a small data set with the variables the pages name: a
    // true/false one as a filter keeps some records and drops others, any other one as a
    // calculated variable has a value on the last record (every cell set there) and no
    // evaluation error anywhere. Each mistake is refused when compiled.
    void examplesWorkAsWritten() {
        const std::vector<HelpExpression> expressions = expressionsOfThePages();
        // A scan that stopped finding them would pass anything.
        const auto has = [&](const std::string& page, const std::string& text) {
            return std::any_of(expressions.begin(), expressions.end(),
                               [&](const HelpExpression& e) { return e.page == page && e.text == text; });
        };
        QVERIFY(has("500.html", "(Temp > 20) AND (Lot = \"A\")"));
        QVERIFY(has("500.html", "Temp > 20 AND Lot = \"A\""));
        QVERIFY(expressions.size() > 15);

        FormatSettings comma;
        comma.decimalSeparator = ',';
        comma.thousandSeparator = '.';
        comma.dateSeparator = '.';
        comma.shortDateFormat = "dd.MM.yyyy";
        for (const FormatSettings& settings : {FormatSettings{}, comma}) {
            TStatDSData store;
            store.Settings = FormatSettings{};
            store.AddField("Temp", "", ftFloat, 8, 2, "");
            store.AddField("Lot", "", ftString, 8, 0, "");
            store.AddField("Pressure", "", ftFloat, 8, 2, "");
            store.AddField("Sampled", "", ftDateTime, 8, 0, "");
            const char* rows[][4] = {
                {"15", "A", "101.5", "3/1/2024"},
                {"25", "A", "", "12/31/2023"},
                {"22", "B", "102", "6/15/2024"},
                {"8.5", "B", "100", "7/1/2024"},
            };
            for (const auto& row : rows) {
                const int32_t pos = store.AppendBlankRecord(store.GetRecordCount() + 1);
                for (int c = 0; c < 4; ++c)
                    if (*row[c]) store.GetColumn(c)->SetCellText(pos, row[c], store.Settings);
            }
            store.Settings = settings;
            const int32_t n = store.GetRecordCount();
            for (const HelpExpression& e : expressions) {
                const QString where = QString::fromStdString(e.page + ": " + e.text) +
                                      (settings.decimalSeparator == ',' ? " (decimal comma)" : "");
                TExprParse parser(store.Settings);
                store.InstallHostEvents(parser);
                const TExprType type = parser.Parse(e.text);
                if (!e.works) {
                    QVERIFY2(parser.Error(), qPrintable(where));
                    continue;
                }
                QVERIFY2(!parser.Error(), qPrintable(where + " " + QString::fromStdString(parser.ErrorMessage())));
                int kept = 0;
                Value last;
                for (int32_t pos = 0; pos < n; ++pos) {
                    store.CurrentRecord = pos;
                    Value v;
                    parser.Evaluate(v);
                    QVERIFY2(!parser.Error(), qPrintable(where));
                    if (type == TExprType::Boolean && !v.isBlank() && v.asBoolean()) ++kept;
                    last = v;
                }
                if (type == TExprType::Boolean)
                    QVERIFY2(kept > 0 && kept < n, qPrintable(where + QString(" keeps %1 of %2").arg(kept).arg(n)));
                else
                    QVERIFY2(!last.isBlank(), qPrintable(where));
            }
        }
    }

    // Beside the program (the build tree) first; else where an installed program keeps them.
    void theProgramFindsItsPages() {
        QTemporaryDir root;
        const fs::path bin = fs::path(root.path().toStdString()) / "bin";
        const fs::path installed = fs::path(root.path().toStdString()) / "share" / "korbinet" / "help";
        fs::create_directories(bin);
        QCOMPARE(DefaultHelpFolder(bin.string()), (bin / "help").string());  // nothing anywhere
        fs::create_directories(installed);
        std::ofstream(installed / "index.html") << "<title>x</title>";
        QCOMPARE(DefaultHelpFolder(bin.string()), installed.string());
        fs::create_directories(bin / "help");
        std::ofstream(bin / "help" / "index.html") << "<title>x</title>";
        QCOMPARE(DefaultHelpFolder(bin.string()), (bin / "help").string());
        // The build copies the pages beside the program.
        QCOMPARE(DefaultHelpFolder(kHelp.parent_path().string()), kHelp.string());
    }

    void initTestCase() {
        RegisterUnits();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        settings.writeString(kMainRegistryKey, "HelpFilePath", kHelp.string());
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1200, 850);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get(), korb::test::kPatienceMs));
    }
    void cleanupTestCase() {
        main.reset();
        seam.reset();
    }

    void contentsAndKeywordSearch() {
        prompts->clear();
        const qsizetype before = prompts->urls().size();
        main->Action("actHelpContents")->trigger();
        main->Action("actHelpKeyword")->trigger();
        QCOMPARE(prompts->urls().mid(before), (QList<QUrl>{pageUrl("index"), pageUrl("keywords")}));
        QVERIFY(prompts->messages().isEmpty());
        // F1 without a data window: the contents.
        QTest::keyClick(main.get(), Qt::Key_F1);
        QCOMPARE(prompts->urls().back(), pageUrl("index"));
    }

    void f1OnEveryScreen() {
        const QString path = dir.filePath("variables.kbf");
        test::writeVariablesKbf(path);
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        TfrmKorbForm* window = main->ActiveDataWindow();
        QVERIFY(window);
        for (int i = 0; i < kScreenCount; ++i) {
            main->findChild<QAction*>(QString("dxlViewScreens%1").arg(i))->trigger();
            QVERIFY(window->CurrentScreen());
            const qsizetype before = prompts->urls().size();
            QTest::keyClick(main.get(), Qt::Key_F1);
            QCOMPARE(prompts->urls().mid(before), QList<QUrl>{pageUrl(std::to_string(kScreenTable[size_t(i)].HelpContext))});
        }
        main->findChild<QAction*>("dxlViewScreens0")->trigger();
    }

    // The capability wizard, opened from Univariate SPC: on its first page F1 shows the wizard's
    // page, or the page of the control with the focus when it has one.
    void f1InTheCapabilityWizard() {
        TfrmKorbForm* window = main->ActiveDataWindow();
        QVERIFY(window);
        main->findChild<QAction*>("dxlViewScreens3")->trigger();
        QWidget* screen = window->CurrentScreen();
        QVERIFY(screen);
        auto* variable = screen->findChild<QComboBox*>("cbxCUVariables");
        QVERIFY(variable && variable->count() > 0);
        variable->setFocus();
        QTest::keyClick(variable, Qt::Key_Down);
        QVERIFY(variable->currentIndex() >= 0);
        const qsizetype before = prompts->urls().size();
        bool ran = false;
        onNextDialogShown([&](QDialog& d) {
            ran = true;
            QCOMPARE(d.windowTitle(), QString("Capability Analysis"));
            for (const char* name : {"btnNext1", "cboxUseParams"}) {
                auto* w = d.findChild<QWidget*>(name);
                QVERIFY2(w && w->isVisible(), name);
                w->setFocus();
                QTest::keyClick(w, Qt::Key_F1);
            }
        });
        QTest::mouseClick(screen->findChild<QPushButton*>("btnCPWizard"), Qt::LeftButton);
        QVERIFY(ran);
        QCOMPARE(prompts->urls().mid(before), (QList<QUrl>{pageUrl("530"), pageUrl("10400")}));
        main->findChild<QAction*>("dxlViewScreens0")->trigger();
    }

    // With no program to show the pages, Help says so and names the file of the page.
    void helpWithoutAViewerNamesTheFile() {
        prompts->clear();
        prompts->setStartResult(false);
        main->Action("actHelpContents")->trigger();
        main->Action("actHelpKeyword")->trigger();
        prompts->setStartResult(true);
        const QStringList said = prompts->messages();
        QCOMPARE(said.size(), 2);
        const QString index = QDir::toNativeSeparators(QString::fromStdString((kHelp / "index.html").string()));
        const QString keywords = QDir::toNativeSeparators(QString::fromStdString((kHelp / "keywords.html").string()));
        QVERIFY2(said[0].contains("No program was found to show the help page") && said[0].contains(index), qPrintable(said[0]));
        QVERIFY2(said[1].contains(keywords), qPrintable(said[1]));
    }

    // In a dialog F1 shows the page of the control with the focus, or of the dialog; the Help
    // button the dialog's page.
    void f1AndHelpInTheDataDialogs() {
        QVERIFY(main->ActiveDataWindow());
        struct Case {
            const char* command;
            const char* focus;     // the control F1 is pressed in
            const char* f1Page;
            const char* helpPage;
        };
        const Case cases[] = {
            {"actDataFilter", "edFilter", "500", "500"},
            {"actDataSort", "lbFields", "10200", "570"},
            {"actDataSort", "rgrpOrder", "10201", "570"},  // a radio button of the group
        };
        for (const Case& c : cases) {
            const qsizetype before = prompts->urls().size();
            bool ran = false;
            onNextDialogShown([&](QDialog& d) {
                ran = true;
                auto* focus = d.findChild<QWidget*>(c.focus);
                QVERIFY2(focus, c.focus);
                if (auto* radio = focus->findChild<QRadioButton*>()) focus = radio;
                focus->setFocus();
                QTest::keyClick(focus, Qt::Key_F1);
                auto* help = d.findChild<QPushButton*>("btnHelp");
                QVERIFY(help);
                QTest::mouseClick(help, Qt::LeftButton);
            });
            main->Action(c.command)->trigger();
            QVERIFY(ran);
            QCOMPARE(prompts->urls().mid(before), (QList<QUrl>{pageUrl(c.f1Page), pageUrl(c.helpPage)}));
        }
    }
};

QTEST_MAIN(HelpTest)
#include "Help_test.moc"
