// The ODBC dialogs and the main window's ODBC commands, offscreen, on the SQLite ODBC driver:
// the import dialog (table query, preview of 50, OK, favourites, query files), the favourites
// organizer, the historian dialog, and the commands reached from the main window's menus.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "ScopedPrompter.h"
#include "charts/ChkList.h"
#include "io/OdbcTestEnv.h"
#include "io/uBaseOdbc_Import.h"
#include "io/uHistorian.h"
#include "io/uImpODBC.h"
#include "io/uODBCFavs.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "ShotDir.h"

using namespace korb;
using korb::testing::OdbcBackends;
using korb::testing::execSql;

namespace {

QStringList favoriteLabels() {
    QStringList labels;
    for (int n = 1; RegistryKey(kOdbcFavoritesKey).subKeyNames().contains(QString("Fav%1").arg(n)); ++n)
        labels << RegistryKey(QString("%1\\Fav%2").arg(kOdbcFavoritesKey).arg(n)).readString("Label", "");
    return labels;
}

void writeFavorite(int n, const QString& label, const QString& dsn, const QString& sql) {
    RegistryKey key(QString("%1\\Fav%2").arg(kOdbcFavoritesKey).arg(n));
    key.writeString("Label", label);
    key.writeString("Data Source", dsn);
    key.writeString("Sql", sql);
    key.sync();
}

// A source (SQLite unless told) and its table "hist" chosen in the historian dialog, as a user picks them.
void chooseHistorianTable(TfrmODBCHistory& d, const QString& dsn = OdbcBackends::kSqlite) {
    auto* source = d.findChild<QComboBox*>("ccboxDataSource");
    source->setCurrentIndex(source->findData(dsn));
    d.ccboxDataSourceChange();
    auto* table = d.findChild<QComboBox*>("cmboxTable");
    table->setCurrentIndex(table->findText("hist"));
    d.cmboxTableChange();
}

// Runs `drive` on the next modal dialog once its event loop runs.
template <class D, class F>
void whenModal(F drive) {
    QTimer::singleShot(0, [drive] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        QVERIFY(d);
        drive(*d);
    });
}

}  // namespace

class TestImpODBC : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        for (const char* backend : {"sqlite", "pg"}) {
            const std::string dsn = OdbcBackends::get().dsn(backend);
            if (dsn.empty()) continue;
            const std::string dbl = dsn == OdbcBackends::kSqlite ? "double" : "double precision";
            TBasicODBC db;
            db.SetDataSource(dsn);
            execSql(db, "drop table if exists \"My Table\"");
            execSql(db, "create table \"My Table\" (A integer, B varchar(10), C " + dbl + ")");
            execSql(db, "with recursive n(k) as (select 1 union all select k + 1 from n where k < 80) "
                        "insert into \"My Table\" select k, 'row' || k, k / 2.0 from n");
            execSql(db, "drop table if exists hist");
            execSql(db, "create table hist (tag varchar(20), val " + dbl + ", stamp timestamp)");
            execSql(db, "insert into hist values ('A', 1, '2024-05-06 10:00:00'), "
                        "('B', 2, '2024-05-06 10:00:30'), ('A', 3, '2024-05-06 10:02:00')");
        }
        RegisterShellScreens();
        InstallODBCCommands();
    }
    void init() {
        script_ = std::make_shared<ScriptedPrompter>();
        seam_.emplace(script_);
        RegistryKey(kOdbcFavoritesKey).deleteKey();
    }
    void cleanup() {
        seam_.reset();
    }

    void tableQueryPreviewAndConfirm() {
        TfrmODBCImport d;
        d.show();
        auto* sources = d.findChild<QTreeWidget*>("lvDataSources");
        QVERIFY(!sources->findItems(OdbcBackends::kSqlite, Qt::MatchExactly).isEmpty());
        d.SelectDataSource(OdbcBackends::kSqlite);
        auto* tables = d.findChild<QListWidget*>("lbTableNames");
        QVERIFY(!tables->findItems("My Table", Qt::MatchExactly).isEmpty());
        d.SelectTable("My Table");
        auto* fields = d.findChild<TCheckList*>("clbFields");
        QCOMPARE(fields->count(), 3);
        QCOMPARE(fields->checkedCount(), 3);
        QCOMPARE(d.BuildTableQuery(), std::string("Select * from \"My Table\""));
        fields->setChecked(2, false);
        QCOMPARE(d.BuildTableQuery(), std::string("Select A, B from \"My Table\""));

        auto* addFavorite = d.findChild<QAction*>("actAddFavorite");
        QVERIFY(!addFavorite->isEnabled());
        QTest::mouseClick(d.findChild<QPushButton*>("bbtnViewData"), Qt::LeftButton);
        QCOMPARE(d.sdsOdbc().RecordCount(), 50);  // the preview's 50 of 80
        QCOMPARE(d.sdsOdbc().FieldCount(), 2);
        QVERIFY(addFavorite->isEnabled());

        // Add Favorite: the first free number, the statement of the last preview.
        writeFavorite(1, "Old", "x", "select 1");
        script_->answerInput("Half");
        addFavorite->trigger();
        QCOMPARE(favoriteLabels(), QStringList({"Old", "Half"}));
        QCOMPARE(RegistryKey(QString(kOdbcFavoritesKey) + "\\Fav2").readString("Sql", ""),
                 QString("Select A, B from \"My Table\""));
        script_->answerInput("   ");  // a blank label adds nothing
        addFavorite->trigger();
        QCOMPARE(favoriteLabels().size(), 2);

        QTest::mouseClick(d.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        TStatDataSet all;
        QCOMPARE(ImportODBCToDataSet(d.Odbc(), all).rows, int64_t(80));
        QCOMPARE(script_->messages().size(), 0);

        test::saveShot(d.grab(), "odbc_import.png");
    }

    void messagesOfTheImportDialog() {
        TfrmODBCImport d;
        d.show();
        d.Confirm();
        QCOMPARE(script_->messages().last(), QString("First select a data source."));
        d.SelectDataSource(OdbcBackends::kSqlite);
        d.ViewTableData();
        QCOMPARE(script_->messages().last(), QString("Select a table to query."));
        d.SelectTable("My Table");
        for (int i = 0; i < 3; ++i) d.findChild<TCheckList*>("clbFields")->setChecked(i, false);
        d.ViewTableData();
        QCOMPARE(script_->messages().last(),
                 QString("No fields are selected. Select at least 1 field to query."));
        d.findChild<QTabWidget*>("pgctrlQuery")->setCurrentIndex(1);
        d.ExecuteQuery();
        QCOMPARE(script_->messages().last(), QString("Please enter a SQL Query to execute."));
        d.Confirm();
        QCOMPARE(script_->messages().last(), QString("You must enter an SQL query."));
        d.findChild<QPlainTextEdit*>("memoSQLQuery")->setPlainText("select nope from nowhere");
        d.ExecuteQuery();
        QVERIFY(script_->messages().last().startsWith("Error occurred during query: [SQLite]"));
        d.Confirm();
        QVERIFY(script_->messages().last().startsWith("Error accessing data: [SQLite]"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void queryFilesSaveAndLoad() {
        QTemporaryDir dir;
        const QString path = dir.filePath("q.qry");
        TfrmODBCImport d;
        auto* memo = d.findChild<QPlainTextEdit*>("memoSQLQuery");
        memo->setPlainText(QString("select *\nfrom t where x = '%1'").arg(QChar(0xE4)));
        script_->answerFile(path);
        d.SaveSql();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("select *\r\nfrom t where x = '\xE4'\r\n"));
        memo->clear();
        script_->answerFile(path);
        d.LoadSql();
        QCOMPARE(memo->toPlainText(), QString("select *\nfrom t where x = '%1'\n").arg(QChar(0xE4)));
        script_->answerFile(dir.filePath("missing.qry"));
        d.LoadSql();
        QVERIFY(script_->messages().last().startsWith("Unable to load file (Error=Cannot open file"));
    }

    void organizerChecksAndRenumbersOnOk() {
        writeFavorite(1, "One", "a", "select 1");
        writeFavorite(2, "Two", "b", "select 2");
        writeFavorite(3, "Three", "c", "select 3");
        TfrmOdbcFavorites d;
        auto* list = d.findChild<QTreeWidget*>("lvQueries");
        QCOMPARE(list->topLevelItemCount(), 3);
        d.ItemClicked(list->topLevelItem(1));
        QCOMPARE(d.findChild<QLineEdit*>("ledDataSource")->text(), QString("b"));
        list->topLevelItem(1)->setSelected(true);
        d.Delete();
        QCOMPARE(d.findChild<QLineEdit*>("ledLabel")->text(), QString());
        // The checks, in their order.
        d.findChild<QLineEdit*>("ledDataSource")->setText("x");
        d.Add();
        QCOMPARE(script_->messages().last(), QString("You must enter a label for the favorite."));
        d.findChild<QLineEdit*>("ledLabel")->setText("Four");
        d.findChild<QLineEdit*>("ledDataSource")->clear();
        d.Add();
        QCOMPARE(script_->messages().last(),
                 QString("You must enter a Data Source name for the favorite."));
        d.findChild<QLineEdit*>("ledDataSource")->setText("x");
        d.Add();
        QCOMPARE(script_->messages().last(), QString("You must enter an SQL Statement for the favorite."));
        QCOMPARE(favoriteLabels(), QStringList({"One", "Two", "Three"}));  // nothing written yet
        d.accept();
        QCOMPARE(favoriteLabels(), QStringList({"One", "Three"}));
        QCOMPARE(RegistryKey(QString(kOdbcFavoritesKey) + "\\Fav2").readString("Sql", ""),
                 QString("select 3"));
    }

    void historianDialogPresetsTagsAndPreview() {
        TfrmODBCHistory d;
        chooseHistorianTable(d);
        QCOMPARE(d.findChild<QComboBox*>("cmboxValueVariable")->currentText(), QString("val"));
        QCOMPARE(d.findChild<QComboBox*>("cmboxDateVariable")->currentText(), QString("stamp"));
        auto* tag = d.findChild<QComboBox*>("cmboxTagVariable");
        tag->setCurrentIndex(tag->findText("tag"));
        d.cmboxTagVariableChange();
        QCOMPARE(d.findChild<QListWidget*>("lbTags")->count(), 2);

        // The extra filter's warning only when it is used and wrong.
        d.findChild<QCheckBox*>("cboxWhereFilter")->setChecked(true);
        d.findChild<QLineEdit*>("edWhereFilter")->setText("val >>> 1");
        d.cmboxTagVariableChange();
        QCOMPARE(script_->messages().last(),
                 QString("Error in Sql WHERE clause. Verify that you have entered valid SQL."));
        d.findChild<QLineEdit*>("edWhereFilter")->setText("val > 0");
        d.cmboxTagVariableChange();
        QCOMPARE(d.findChild<QListWidget*>("lbTags")->count(), 2);

        // Select Tags in the program's two-list dialog: B goes back to the unselected list.
        QString caption, sourceCaption, destCaption;
        QStringList offered;
        script_->onNextDialog<TdlgDualList>([&](TdlgDualList& dual) {
            dual.show();
            caption = dual.windowTitle();
            sourceCaption = dual.lblSource->text();
            destCaption = dual.lblDest->text();
            offered = dual.SelectedNames();
            const QList<QListWidgetItem*> b = dual.DstList->findItems("B", Qt::MatchExactly);
            if (b.size() == 1) dual.DstList->setCurrentItem(b.front());
            QTest::mouseClick(dual.ExcludeBtn, Qt::LeftButton);
            QTest::mouseClick(dual.OKBtn, Qt::LeftButton);
        });
        d.SelectTags();
        QCOMPARE(caption, QString("Tag Selection for Historian Import"));
        QCOMPARE(sourceCaption, QString(" Currently not selected:"));
        QCOMPARE(destCaption, QString(" Selected for Import:"));
        QCOMPARE(offered, QStringList({"A", "B"}));
        QCOMPARE(d.findChild<QListWidget*>("lbTags")->count(), 1);
        QCOMPARE(d.findChild<QListWidget*>("lbTags")->item(0)->text(), QString("A"));

        d.findChild<QSpinBox*>("edDateTolerence")->setValue(5);
        d.PreviewData();
        QCOMPARE(d.sdsHistory().RecordCount(), 1);
        QCOMPARE(d.findChild<QStatusBar*>("sbarMessage")->findChild<QLabel*>("lblMessage")->text(),
                 QString("Data was overwritten."));

        d.QuickDate(2);
        QVERIFY(d.findChild<QCheckBox*>("cboxDateFilter")->isChecked());
        QCOMPARE(d.findChild<QDateEdit*>("dtStartDate")->date(),
                 d.findChild<QDateEdit*>("dtEndDate")->date().addDays(-7));
        d.resize(900, 640);
        test::saveShot(d.grab(), "odbc_historian.png");
    }

    void mainWindowCommandsFromTheMenus_data() {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("pg") << "pg";
    }
    // A table, a free query, a favourite and a historian pivot, as a new user reaches them.
    void mainWindowCommandsFromTheMenus() {
        QFETCH(QString, backend);
        std::string reason;
        const QString dsn = QString::fromStdString(OdbcBackends::get().dsn(backend.toStdString(), &reason));
        if (dsn.isEmpty()) QSKIP(reason.c_str());
        TfrmMain m;
        m.show();
        QVERIFY(m.Action("actFileImportODBC")->isEnabled());
        const int before = m.DataWindows().size();

        // Import ODBC: a free query through the dialog, into a new window with the preview off.
        whenModal<TfrmODBCImport>([dsn](TfrmODBCImport& d) {
            d.SelectDataSource(dsn);
            d.findChild<QTabWidget*>("pgctrlQuery")->setCurrentIndex(1);
            d.findChild<QPlainTextEdit*>("memoSQLQuery")->setPlainText("select * from \"My Table\"");
            d.Confirm();
        });
        m.Action("actFileImportODBC")->trigger();
        QCOMPARE(m.DataWindows().size(), before + 1);
        TfrmKorbForm* w = m.DataWindows().last();
        QCOMPARE(w->sdsMain().RecordCount(), 80);
        QVERIFY(!w->DataPreview());
        // A table through the table page, with two of its three columns.
        whenModal<TfrmODBCImport>([dsn](TfrmODBCImport& d) {
            d.SelectDataSource(dsn);
            d.SelectTable("My Table");
            d.findChild<TCheckList*>("clbFields")->setChecked(2, false);
            d.Confirm();
        });
        m.Action("actFileImportODBC")->trigger();
        QCOMPARE(m.DataWindows().size(), before + 2);
        QCOMPARE(m.DataWindows().last()->sdsMain().DataStore()->GetFieldCount(), 2);
        QCOMPARE(m.DataWindows().last()->sdsMain().RecordCount(), 80);

        // A favourite from the menu, without the dialog; a broken one shows the error only.
        RegistryKey(kOdbcFavoritesKey).deleteKey();
        writeFavorite(1, "Eighty", dsn, "select A from \"My Table\"");
        writeFavorite(2, "Broken", "korb_no_such_source", "select 1");
        m.LoadODBCFavorites();
        m.findChild<QAction*>("dxlFileOdbcFavorites0")->trigger();
        QCOMPARE(m.DataWindows().size(), before + 3);
        QCOMPARE(m.DataWindows().last()->sdsMain().DataStore()->GetFieldCount(), 1);
        m.findChild<QAction*>("dxlFileOdbcFavorites1")->trigger();
        QCOMPARE(m.DataWindows().size(), before + 3);
        QVERIFY(script_->messages().last().startsWith(
            "Error accessing data: [unixODBC][Driver Manager]Data source name not found"));

        // Organize Favorites: OK rebuilds the menu from the list.
        whenModal<TfrmOdbcFavorites>([](TfrmOdbcFavorites& d) {
            auto* list = d.findChild<QTreeWidget*>("lvQueries");
            list->topLevelItem(1)->setSelected(true);
            d.Delete();
            d.accept();
        });
        m.Action("actFileOdbcOrganize")->trigger();
        QCOMPARE(m.FavoritesMenu()->actions().size(), 1);

        // Historian Import.
        whenModal<TfrmODBCHistory>([dsn](TfrmODBCHistory& d) {
            chooseHistorianTable(d, dsn);
            auto* tag = d.findChild<QComboBox*>("cmboxTagVariable");
            tag->setCurrentIndex(tag->findText("tag"));
            d.cmboxTagVariableChange();
            d.accept();
        });
        m.Action("actFileImportHistorian")->trigger();
        TfrmKorbForm* h = m.DataWindows().last();
        QCOMPARE(h->Title, QString("Imported from Historian"));
        QCOMPARE(h->sdsMain().RecordCount(), 2);
        QVERIFY(h->sdsMain().FindField("DateTime"));
        QVERIFY(h->sdsMain().FindField("A"));
    }

    void withoutTheDriverManager() {
        const OdbcLibrary missing("libodbc-not-there.so.9");
        {
            const test::RestoreOnExit odbc(TfrmMain::OdbcCheck());
            TfrmMain::OdbcCheck() = [&] { return missing.loaded(); };
            TfrmMain m;
            QVERIFY(!m.Action("actFileImportODBC")->isEnabled());
        }
        TfrmODBCImport d(nullptr, missing);
        d.show();
        QCOMPARE(d.findChild<QTreeWidget*>("lvDataSources")->topLevelItemCount(), 0);
        d.Confirm();
        QCOMPARE(script_->messages().last(), QString("First select a data source."));
    }

private:
    std::shared_ptr<ScriptedPrompter> script_;
    std::optional<test::ScopedPrompter> seam_;
};

QTEST_MAIN(TestImpODBC)
#include "test_uImpODBC.moc"
