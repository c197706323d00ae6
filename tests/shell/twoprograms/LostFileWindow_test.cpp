// What the user of a data window sees when its file is taken from it, offscreen in the real main
// window: a file replaced behind the window's back is not overwritten by Save, the user is told,
// the window turns read-only and Save As keeps the changes; Save As onto a file another window
// holds is refused and changes nothing. A save the disk did not confirm is said.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "SaveFaults.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm/MainFixture.h"
#include "Patience.h"

using namespace korb;

class LostFileWindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> prompts;
    std::unique_ptr<MemorySettingsStore> settings;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir dir;

    TfrmKorbForm* openFromMenu(const QString& path) {
        prompts->answerFile(path, 1);
        main->Action("actFileOpen")->trigger();
        return main->ActiveDataWindow();
    }
    QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The Save button of the File toolbar, clicked.
    void clickSave() {
        QAction* save = main->Action("actFileSave");
        for (QToolBar* bar : main->Toolbars())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(save))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        QFAIL("no Save button on a toolbar");
    }
    // A value typed into the first cell of the grid, as a user changes the data.
    void typeIntoFirstCell(TfrmKorbForm* w, const QString& text) {
        auto* grid = w->CurrentScreen()->findChild<TDataGrid*>();
        QVERIFY(grid);
        const QModelIndex at = grid->dataModel()->index(0, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
        QTest::keyClicks(grid, text.left(1));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid);
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(grid, Qt::Key_Down);
    }

private slots:
    void init() {
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        settings = std::make_unique<MemorySettingsStore>();
        main = std::make_unique<TfrmMain>(settings.get());
        main->resize(1000, 700);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }
    void cleanup() {
        for (TfrmKorbForm* w : main->DataWindows()) w->SetModified(false);  // no close question
        main.reset();
        setPrompter(nullptr);
    }

    void fileReplacedBehindTheWindowTurnsItReadOnly() {
        // In a folder with an accent, which the message gives as the user wrote it.
        QVERIFY(QDir(dir.path()).mkdir(QString::fromUtf8("Pr\u00fcfung")));
        const QString path = dir.filePath(QString::fromUtf8("Pr\u00fcfung/data.kbf"));
        test::writeSampleKbf(path);
        TfrmKorbForm* w = openFromMenu(path);
        QVERIFY(w && !w->ReadOnly());
        QCOMPARE(w->windowTitle(), QString("data.kbf"));
        typeIntoFirstCell(w, "42");
        QVERIFY(w->Modified());

        // Another program puts its own file in place of this one.
        const QString theirs = dir.filePath("theirs.kbf");
        test::writeSampleKbf(theirs, 2);
        QVERIFY(std::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()) == 0);
        const QByteArray there = bytesOf(path);

        prompts->clear();
        clickSave();
        QCOMPARE(prompts->messages().size(), qsizetype(1));
        QVERIFY2(prompts->messages()[0].startsWith("The file \"" + path + "\" was replaced or changed by another program"),
                 qPrintable(prompts->messages()[0]));
        QCOMPARE(w->windowTitle(), QString("data.kbf (READ-ONLY)"));
        QVERIFY(w->ReadOnly());
        QVERIFY(w->Modified());
        QCOMPARE(bytesOf(path), there);

        // Save again is refused as for any read-only file; Save As keeps the changes.
        prompts->clear();
        clickSave();
        QCOMPARE(prompts->messages(), QStringList{QString(kReadOnlySaveRefused) + "\n\"" + path + "\""});
        QCOMPARE(bytesOf(path), there);
        const QString kept = dir.filePath("kept.kbf");
        prompts->clear();
        prompts->answerFile(kept, 1);
        main->Action("actFileSaveAs")->trigger();
        QVERIFY(prompts->messages().isEmpty());
        QCOMPARE(w->windowTitle(), QString("kept.kbf"));
        QVERIFY(!w->ReadOnly());
        QVERIFY(!w->Modified());
        TKorbDocument back;
        back.LoadFromFile(kept.toStdString());
        QCOMPARE(back.DataSet.DataStore()->GetColumn(0)->GetFloat(0), 42.0);
    }

    void saveAsOntoAFileAnotherWindowHoldsIsRefused() {
        const QString held = dir.filePath("held.kbf"), other = dir.filePath("other.kbf");
        test::writeSampleKbf(held, 3);
        test::writeSampleKbf(other, 4);
        QVERIFY(openFromMenu(held));
        TfrmKorbForm* w = openFromMenu(other);
        QVERIFY(w && w->FileName() == other);
        typeIntoFirstCell(w, "7");
        const QByteArray before = bytesOf(held);
        prompts->clear();
        prompts->answerFile(held, 1);  // the dialog has asked whether to replace it
        main->Action("actFileSaveAs")->trigger();
        QCOMPARE(prompts->messages(), QStringList{fromCp1252(FileInUseMessage(held.toStdString()))});
        QCOMPARE(w->FileName(), other);
        QCOMPARE(w->windowTitle(), QString("other.kbf"));
        QVERIFY(w->Modified());
        QCOMPARE(bytesOf(held), before);
    }

    // A save that the system did not confirm on the disk (the folder could not be synced after
    // the rename) stands, and the user is told so.
    void aSaveTheDiskDidNotConfirmIsSaid() {
        const QString path = dir.filePath("unsynced.kbf");
        test::writeSampleKbf(path, 5);
        TfrmKorbForm* w = openFromMenu(path);
        QVERIFY(w);
        typeIntoFirstCell(w, "9");
        prompts->clear();
        {
            test::SaveFaults faults;
            faults.fail("fsync folder", EINVAL);
            clickSave();
        }
        QCOMPARE(prompts->messages(), QStringList{fromCp1252(NotConfirmedMessage(path.toStdString(), EINVAL))});
        QVERIFY(!w->Modified());
        QCOMPARE(w->windowTitle(), QString("unsynced.kbf"));
        TKorbDocument back;
        const QByteArray saved = bytesOf(path);
        back.LoadFromBytes({reinterpret_cast<const uint8_t*>(saved.constData()), size_t(saved.size())});
        QCOMPARE(back.DataSet.DataStore()->GetColumn(0)->GetFloat(0), 9.0);
    }
};

QTEST_MAIN(LostFileWindowTest)
#include "LostFileWindow_test.moc"
