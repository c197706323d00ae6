// The program's writers of user-named files, each saving over a file that has a second name:
// - a hard link: both names see the new content (the file is written in place, not replaced by
//   a new one that only the saved name would lead to), and it stays one file;
// - a symbolic link: the link stays a link to the same file, which holds the new content;
// and in both cases the file keeps its mode (0640 here, which no new file would get).
// The writers: Customize Chart's values export, the report viewer's Save HTML, a chart picture,
// the automation's activation file and the exploratory statistics' Save to File.
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "ScopedPrompter.h"
#include "charts/uGrpProp.h"
#include "charts/uGrpProp/ChartFixture.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/Renderer.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "shell/uOLE_App.h"
#include "univariate/uExpStat.h"
#include "univariate/uExplore/ExploreFixture.h"

using namespace korb;

namespace {

constexpr mode_t kMode = 0640;
const QByteArray kOld = "old content that no writer produces\n";

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

struct stat statOf(const QString& path, bool follow = true) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if ((follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0) st = {};
    return st;
}

// Saves through the writer to `path`; what the user would be told goes to the prompter.
using Writer = std::function<void(const QString& path)>;

}  // namespace

class UserFileLinksTest : public QObject {
    Q_OBJECT

    test::ScreenFixture<TfrmExploreStats> explore;  // has its own scripted prompter
    kchart::Chart chart;
    QTemporaryDir home;  // XDG_DATA_HOME of the automation's activation file

    Writer writer(const QString& name) {
        if (name == "chart values")
            return [this](const QString& path) {
                TfrmChartProperties dlg(nullptr, 0, &chart);
                setRadioIndex(dlg.rgrpExportWhat, 1);
                explore.prompts->answerFile(path);
                dlg.ExportToFile();
            };
        if (name == "report viewer")
            return [this](const QString& path) {
                HtmlViewer viewer;
                viewer.setLines(QStringList{"<html><body><p>Report</p></body></html>"});
                explore.prompts->answerFile(path);
                SaveHtmlSource(viewer, QStringLiteral("Save HTML"));
            };
        if (name == "chart picture")
            return [this](const QString& path) {
                guarded([&] { kchart::saveChartPicture(chart, path, kchart::PictureFormat::Png, QSize(200, 150)); });
            };
        if (name == "automation")
            return [](const QString&) { QVERIFY(RegisterServer(QStringLiteral("/usr/bin/korbinet"))); };
        if (name == "exploratory statistics")
            return [this](const QString& path) {
                explore.prompts->answerFile(path);
                explore.screen->menuHTMLSaveToFileClick();
            };
        qFatal("no writer %s", qPrintable(name));
    }
    // Where the writer saves in `dir`: the automation writes one file of its own.
    QString savedName(const QString& writer, const QString& dir, const QString& ext) {
        if (writer == "automation") return AutomationServiceFile();
        return dir + "/saved." + ext;
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        QVERIFY(explore.open("explore.kbf", scrExploreStats));
        explore.screen->SetListedVariables({"A", "B", "C", "D"});
        explore.control<QPushButton>("btnCalculate")->click();
        test::fillChartFromFixture(chart);
        kchart::layoutChart(chart, QRect(0, 0, 500, 400));
    }
    void cleanupTestCase() { explore.close(); }

    void savingOverALinkedFileKeepsItsLinksAndMode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("symbolic");
        for (const char* w : {"chart values", "report viewer", "chart picture", "automation", "exploratory statistics"}) {
            const QString ext = QString(w) == "chart values"    ? "csv"
                                : QString(w) == "chart picture" ? "png"
                                : QString(w) == "automation"    ? "service"
                                                                : "htm";
            QTest::addRow("%s, hard link", w) << QString(w) << ext << false;
            QTest::addRow("%s, symbolic link", w) << QString(w) << ext << true;
        }
    }
    void savingOverALinkedFileKeepsItsLinksAndMode() {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(bool, symbolic);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file saved over is reached by `saved`; `other` is its second name.
        const QString saved = savedName(name, dir.path(), ext);
        QVERIFY(QDir().mkpath(QFileInfo(saved).absolutePath()));
        QFile::remove(saved);
        const QString other = dir.filePath("other." + ext);
        const QString real = symbolic ? other : saved;
        {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(kOld), kOld.size());
        }
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), kMode), 0);
        if (symbolic)
            QCOMPARE(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(saved).constData()), 0);
        else
            QCOMPARE(::link(QFile::encodeName(saved).constData(), QFile::encodeName(other).constData()), 0);
        const struct stat before = statOf(other);

        explore.prompts->clear();
        writer(name)(saved);
        QVERIFY2(explore.prompts->messages().isEmpty(), qPrintable(explore.prompts->messages().join(" | ")));

        const QByteArray written = bytesOf(saved);
        QVERIFY(written != kOld);
        QVERIFY(!written.isEmpty());
        QCOMPARE(bytesOf(other), written);  // the second name sees the new content
        const struct stat after = statOf(other), through = statOf(saved);
        QCOMPARE(through.st_ino, after.st_ino);  // both names lead to one file
        QCOMPARE(after.st_mode & 07777, kMode);
        if (symbolic) {
            QVERIFY(S_ISLNK(statOf(saved, false).st_mode));
            QCOMPARE(QFile::symLinkTarget(saved), other);
        } else {
            QCOMPARE(after.st_ino, before.st_ino);  // written in place: still the one file
            QCOMPARE(after.st_nlink, nlink_t(2));
        }
        // Nothing left beside the file.
        const QStringList left = QDir(QFileInfo(saved).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), QFileInfo(saved).absolutePath() == dir.path() ? 2 : 1);
        if (name == "automation") QFile::remove(saved);
    }

    // A save that fails is told in the writer's own words.
    void aFailedSaveIsToldInTheWritersWords() {
        QTemporaryDir dir;
        const QString target = dir.filePath("no/such/folder/saved.htm");
        const struct {
            const char* writer;
            const char* words;
        } cases[] = {{"report viewer", "Unable to save file."},
                     {"exploratory statistics", "Unable to save the file (Error: Cannot create file \""},
                     {"chart values", "Unable to save file (Cannot create file \""},
                     {"chart picture", "Cannot create file \""}};
        for (const auto& c : cases) {
            explore.prompts->clear();
            writer(c.writer)(target);
            QCOMPARE(explore.prompts->messages().size(), 1);
            QVERIFY2(explore.prompts->messages().front().startsWith(c.words),
                     qPrintable(explore.prompts->messages().front()));
            QVERIFY(!QFile::exists(target));
        }
    }
};

QTEST_MAIN(UserFileLinksTest)
#include "UserFileLinks_test.moc"
