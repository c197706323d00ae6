// The help pages as the build ships them beside the program (build/app/help):
// - every help context the program can ask for has a page of its own: the screens' contexts
//   from the screen table, and every context number the sources give a window, a wizard or a
//   control (read from the sources, so a new one without a page fails here);
// - every link and picture of every page resolves, and the contents page reaches every page;
// - the program finds the folder beside itself and in an installed layout;
// - from the real main window: F1 on each screen, Help > Contents and Keyword Search, and F1 and
//   the Help button in the filter and sort dialogs open the right page.
#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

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
#include "platform/rtl/SettingsStore.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Model.h"
#include "shell/uScreenRegistry.h"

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
            if (!QTest::qWaitForWindowExposed(&d)) qWarning("dialog not exposed");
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
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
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
