// The user's locale as the run time's settings, over a table of locales (C, en_US, de_DE, fr_FR),
// in a process whose own locale is de_DE.UTF-8 (set by ctest), so that nothing here passes
// because the process writes as C does.
// What each locale writes comes from the C library (tests/data/rtl/locale_texts.tsv, frozen by
// scripts/oracles/locale_texts.sh), not from Qt or the program: the program must read every such
// text, write dates, times, numbers and names as the locale does (de_DE, fr_FR), and keep the
// US settings of the C and en_US locales exactly. Then the import's three steps (type
// detection, validation, fill) on a Tab-delimited file as each locale writes it.
#include <QFile>
#include <QLocale>
#include <QTest>

#include <cmath>

#include "core/StatData.h"
#include "io/uExport_Writer.h"
#include "io/uImportGrid.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/LocaleSettings.h"
#include "platform/ui/QtText.h"

using namespace korb;

namespace {

struct LocaleTexts {
    QString locale, decimal, thousands, date, time, grouped, plain, month, weekday;
};

QList<LocaleTexts> oracle() {
    QList<LocaleTexts> rows;
    QFile f(KORB_TEST_DATA "/rtl/locale_texts.tsv");
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList c = QString::fromUtf8(line).split('\t');
        if (c.size() == 9) rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    }
    return rows;
}

// The blanks locales put between digit groups (no-break, narrow no-break) as one plain blank.
QString plainBlanks(QString s) {
    for (QChar& c : s)
        if (c == QChar(0x00A0) || c == QChar(0x202F)) c = QChar(' ');
    return s;
}

QString shown(const std::string& cp1252) { return plainBlanks(fromCp1252(cp1252)); }
std::string cp(const QString& s) { return toCp1252(s); }

// The day the oracle's texts write: Friday 1 March 2024, 13:02:03.
const TDateTime kDay = EncodeDate(2024, 3, 1);
const TDateTime kMoment = kDay + EncodeTime(13, 2, 3, 0);

FormatSettings settingsOf(const LocaleTexts& t) {
    return FormatSettingsFromLocale(QLocale(t.locale.section('.', 0, 0)));
}

// The fields in which two settings differ, by name.
QStringList differences(const FormatSettings& a, const FormatSettings& b) {
    QStringList d;
    if (a.decimalSeparator != b.decimalSeparator) d << "decimalSeparator";
    if (a.thousandSeparator != b.thousandSeparator) d << "thousandSeparator";
    if (a.dateSeparator != b.dateSeparator) d << "dateSeparator";
    if (a.timeSeparator != b.timeSeparator) d << "timeSeparator";
    if (a.shortDateFormat != b.shortDateFormat) d << "shortDateFormat " + QString::fromStdString(a.shortDateFormat);
    if (a.longDateFormat != b.longDateFormat) d << "longDateFormat " + QString::fromStdString(a.longDateFormat);
    if (a.shortTimeFormat != b.shortTimeFormat) d << "shortTimeFormat " + QString::fromStdString(a.shortTimeFormat);
    if (a.longTimeFormat != b.longTimeFormat) d << "longTimeFormat " + QString::fromStdString(a.longTimeFormat);
    if (a.timeAMString != b.timeAMString || a.timePMString != b.timePMString) d << "AM/PM";
    if (a.shortMonthNames != b.shortMonthNames || a.longMonthNames != b.longMonthNames) d << "month names";
    if (a.shortDayNames != b.shortDayNames || a.longDayNames != b.longDayNames) d << "day names";
    if (a.currencyString != b.currencyString || a.currencyFormat != b.currencyFormat ||
        a.negCurrFormat != b.negCurrFormat || a.currencyDecimals != b.currencyDecimals)
        d << "currency";
    if (a.listSeparator != b.listSeparator) d << "listSeparator";
    if (a.twoDigitYearCenturyWindow != b.twoDigitYearCenturyWindow) d << "year window";
    return d;
}

}  // namespace

class LocaleSettingsTest : public QObject {
    Q_OBJECT

    static void localeRows() {
        QTest::addColumn<int>("row");
        const QList<LocaleTexts> rows = oracle();
        for (int i = 0; i < rows.size(); ++i) QTest::newRow(qPrintable(rows[i].locale)) << i;
    }

private slots:
    void initTestCase() { QCOMPARE(oracle().size(), 4); }

    // The settings of each locale: the US ones whole for C and en_US; for the others, what the
    // locale writes, as the C library writes it.
    void settingsWriteAsTheLocale_data() { localeRows(); }
    void settingsWriteAsTheLocale() {
        QFETCH(int, row);
        const LocaleTexts t = oracle()[row];
        const FormatSettings fs = settingsOf(t);
        if (t.locale.startsWith("C.") || t.locale.startsWith("en_US")) {
            const QStringList d = differences(fs, FormatSettings::english());
            QVERIFY2(d.isEmpty(), qPrintable(d.join(", ")));
            return;
        }
        QCOMPARE(shown(std::string(1, fs.decimalSeparator)), t.decimal);
        QCOMPARE(shown(std::string(1, fs.thousandSeparator)), plainBlanks(t.thousands));
        QCOMPARE(fromCp1252(DateToStr(kMoment, fs)), t.date);
        QCOMPARE(fromCp1252(TimeToStr(kMoment, fs)), t.time);
        QCOMPARE(fromCp1252(DateTimeToStr(kMoment, fs)), t.date + " " + t.time);
        QCOMPARE(fromCp1252(DateTimeToStr(kDay, fs)), t.date);  // midnight: the date alone
        QCOMPARE(shown(FormatFloat("#,##0.00", 1234567.891, fs)), plainBlanks(t.grouped));
        QCOMPARE(fromCp1252(FloatToStr(-148.39, fs)), t.plain);
        QCOMPARE(fromCp1252(FormatDateTime("mmmm", kDay, fs)), t.month);
        QCOMPARE(fromCp1252(FormatDateTime("dddd", kDay, fs)), t.weekday);
        QCOMPARE(fs.listSeparator, ';');  // the comma separates decimals
    }

    // Every locale reads what it writes (the C library's texts), what the program writes with
    // its settings, and ISO dates.
    void settingsReadTheLocalesTexts_data() { localeRows(); }
    void settingsReadTheLocalesTexts() {
        QFETCH(int, row);
        const LocaleTexts t = oracle()[row];
        const FormatSettings fs = settingsOf(t);
        QCOMPARE(TryStrToDateTime(cp(t.date + " " + t.time), fs), std::optional<double>(kMoment));
        QCOMPARE(TryStrToDate(cp(t.date), fs), std::optional<double>(kDay));
        QCOMPARE(TryStrToFloat(cp(t.plain), fs), std::optional<double>(-148.39));
        QCOMPARE(TryStrToDateTime(DateTimeToStr(kMoment, fs), fs), std::optional<double>(kMoment));
        const TDateTime evening = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
        QCOMPARE(TryStrToDateTime(DateTimeToStr(evening, fs), fs), std::optional<double>(evening));
        QCOMPARE(TryStrToDateTime("2024-03-01 13:02:03", fs), std::optional<double>(kMoment));
        QCOMPARE(TryStrToDateTime("2024-03-01T13:02:03", fs), std::optional<double>(kMoment));
        QCOMPARE(TryStrToDate("2024-03-01", fs), std::optional<double>(kDay));
        QCOMPARE(StrToFloat(FloatToStr(-0.000123456789, fs), fs), -0.000123456789);
    }

    // Qt patterns in the run time's format language.
    void patterns_data() {
        QTest::addColumn<QString>("qt");
        QTest::addColumn<bool>("fourDigitYear");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German short date") << "dd.MM.yy" << true << "dd.MM.yyyy";
        QTest::newRow("two-digit year kept") << "dd.MM.yy" << false << "dd.MM.yy";
        QTest::newRow("US time") << "h:mm:ss AP" << false << "h:mm:ss AMPM";
        QTest::newRow("time zone dropped") << "HH:mm:ss t" << false << "hh:mm:ss";
        QTest::newRow("minutes apart from hours") << "mm:ss" << false << "nn:ss";
        QTest::newRow("quoted text") << "d 'de' MMMM 'de' yyyy" << false << "d \"de\" MMMM \"de\" yyyy";
        QTest::newRow("quote in quotes") << "H 'h''' mm" << false << "h \"h'\" mm";
        QTest::newRow("narrow no-break blank") << QString("h:mm") + QChar(0x202F) + "AP" << false << "h:mm AMPM";
    }
    void patterns() {
        QFETCH(QString, qt);
        QFETCH(bool, fourDigitYear);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(DateTimePatternFromQt(qt, fourDigitYear)), expected);
    }

    // The import's three steps on a Tab-delimited file as the locale writes it: the dates (a
    // date and time, a date alone, an ISO date) and the numbers are detected, pass the
    // validation and come in whole, into a data set whose own settings are the US ones.
    void importDetectValidateFill_data() { localeRows(); }
    void importDetectValidateFill() {
        QFETCH(int, row);
        const LocaleTexts t = oracle()[row];
        TImportGrid g;
        g.Settings = settingsOf(t);
        g.Comma = false;  // Tab-delimited: the comma may be the decimal separator
        const QString text = "When\tValue\tDay\tIso\n" + t.date + " " + t.time + "\t" + t.plain + "\t" + t.date +
                             "\t2024-03-01\n\t\t\t\n" + t.date + "\t12\t" + t.date + "\t2024-03-01 13:02:03\n";
        g.LoadText(cp(text));
        QVERIFY(g.UseTitles());
        QStringList types;
        for (int c = 1; c < g.ColCount(); ++c) types << QString::fromStdString(g.Cell(c, 1));
        QCOMPARE(types, QStringList({"Date", "Float", "Date", "Date"}));
        const std::optional<TImportError> e = g.Validate();
        QVERIFY2(!e, e ? qPrintable(QString::fromStdString(e->Message)) : "");

        TStatDataSet ds;
        QCOMPARE(ds.DataStore()->Settings.decimalSeparator, '.');
        ImportGridToDataSet(g, ds);
        QCOMPARE(ds.RecordCount(), 3);
        ds.First();
        QCOMPARE(ds.Field(0).AsDateTime(), kMoment);
        QCOMPARE(ds.Field(1).AsFloat(), -148.39);
        QCOMPARE(ds.Field(2).AsDateTime(), kDay);
        QCOMPARE(ds.Field(3).AsDateTime(), kDay);
        ds.Next();
        for (int f = 0; f < 4; ++f) QVERIFY(ds.Field(f).IsNull());
        ds.Next();
        QCOMPARE(ds.Field(0).AsDateTime(), kDay);
        QCOMPARE(ds.Field(1).AsFloat(), 12.0);
        QCOMPARE(ds.Field(3).AsDateTime(), kMoment);
    }

    // The program's own text export read back by the import in the same locale, as the user
    // does it: the boxes the preview starts with, nothing renamed or retyped. Tab- and
    // comma-delimited (the list separator where the comma separates decimals), quoted or not;
    // every record, number, date, Boolean and text equal, nulls null.
    void exportImportRoundTrip_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<bool>("quotes");
        const QList<LocaleTexts> rows = oracle();
        for (int i = 0; i < rows.size(); ++i) {
            const QString l = rows[i].locale.section('.', 0, 0);
            QTest::newRow(qPrintable(l + " comma, quotes")) << i << true << true;
            QTest::newRow(qPrintable(l + " tab, quotes")) << i << false << true;
            QTest::newRow(qPrintable(l + " tab, no quotes")) << i << false << false;
        }
    }
    void exportImportRoundTrip() {
        QFETCH(int, row);
        QFETCH(bool, comma);
        QFETCH(bool, quotes);
        // The run's settings of the locale, put back however the case ends.
        struct Pinned {
            FormatSettings before = RunFormatSettings();
            ~Pinned() { SetRunFormatSettings(before); }
        } pinned;
        SetRunFormatSettings(settingsOf(oracle()[row]));
        struct Record {
            std::string lot;
            Value count, weight, when;
            bool ok;
        };
        const std::vector<Record> records = {
            {"A; 1,5 \"x\"", Value(int32_t(3)), Value(1234.5), Value::date(kMoment), true},
            {"caf\xE9", Value(), Value(-0.000123456789), Value::date(kDay), false},
            {"", Value(int32_t(70000)), Value(), Value(), true},
            {"L4", Value(int32_t(-5)), Value(1e20), Value::date(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0)), false},
            {"L5", Value(int32_t(12)), Value(148.39), Value::date(EncodeDate(2024, 1, 5)), true},
        };
        TStatDataSet source;
        source.AddField("Lot", "", ftString, 16, -1, "");
        source.AddField("Count", "", ftInteger, 0, -1, "");
        source.AddField("Weight", "", ftFloat, 0, -1, "");
        source.AddField("Made", "", ftDateTime, 0, -1, "");
        source.AddField("Passed", "", ftBoolean, 0, -1, "");
        source.SetShowRecordNumber(true);
        source.Open();
        for (const Record& r : records) {
            source.Append();
            source.FieldByName("Lot").SetAsString(r.lot);
            source.FieldByName("Count").SetValue(r.count);
            source.FieldByName("Weight").SetValue(r.weight);
            source.FieldByName("Made").SetValue(r.when);
            source.FieldByName("Passed").SetAsBoolean(r.ok);
            source.Post();
        }
        TExportOptions options;
        options.Target = TExportTarget::Text;
        options.Comma = comma;
        options.Quotes = quotes;
        TExportWriter writer(source, {"RecNo", "Lot", "Count", "Weight", "Made", "Passed"}, {}, options);
        const std::string text(writer.Text().view());
        if (comma && RunFormatSettings().decimalSeparator == ',')
            QVERIFY2(text.rfind("\"RecNo\";\"Lot\";", 0) == 0, text.c_str());
        if (!quotes) {
            // Without quotes a text holding the separator would be cut: leave it out.
            source.First();
            source.Edit();
            source.FieldByName("Lot").SetAsString("A 1");
            source.Post();
        }
        const std::string written = quotes ? text : std::string(TExportWriter(source, {"RecNo", "Lot", "Count", "Weight", "Made", "Passed"}, {}, options).Text().view());

        TImportGrid g;  // the boxes the preview starts with in this locale, and from the first lines
        g.GuessDelimiters = true;
        g.LoadText(written);
        QVERIFY(g.UseTitles());
        QStringList titles, types;
        for (int c = 1; c < g.ColCount(); ++c) {
            titles << QString::fromStdString(g.Cell(c, 0));
            types << QString::fromStdString(g.Cell(c, 1));
        }
        QCOMPARE(titles, QStringList({"Lot", "Count", "Weight", "Made", "Passed"}));
        QCOMPARE(types, QStringList({"Character", "Integer", "Float", "Date", "Boolean"}));
        const std::optional<TImportError> e = g.Validate();
        QVERIFY2(!e, e ? qPrintable(QString::fromStdString(e->Message)) : "");
        TStatDataSet back;  // a new window's data set, with its record numbers
        back.SetShowRecordNumber(true);
        ImportGridToDataSet(g, back, TImportNames::TitlesOrVars);
        QCOMPARE(back.RecordCount(), source.RecordCount());
        source.First();
        back.First();
        for (int r = 0; r < source.RecordCount(); ++r, source.Next(), back.Next()) {
            const QString at = QString("record %1").arg(r + 1);
            QVERIFY2(back.FieldByName("RecNo").AsInteger() == r + 1, qPrintable(at));
            QVERIFY2(back.FieldByName("Lot").AsString() == source.FieldByName("Lot").AsString(), qPrintable(at));
            for (const char* name : {"Count", "Weight", "Made", "Passed"}) {
                const Value a = source.FieldByName(name).AsValue(), b = back.FieldByName(name).AsValue();
                QVERIFY2(a == b, qPrintable(at + " " + name + ": " + QString::fromStdString(source.FieldByName(name).AsString()) +
                                            " became " + QString::fromStdString(back.FieldByName(name).AsString())));
            }
        }
    }

    // Start-up: the run's settings come from the system locale (LC_ALL, de_DE.UTF-8 under ctest,
    // so that they differ from the US settings the run starts from).
    void startUpTakesTheSystemLocale() {
        QVERIFY2(QLocale::system().decimalPoint() == ",",
                 "run this test where the locale writes a decimal comma (ctest sets LC_ALL=de_DE.UTF-8)");
        const FormatSettings before = RunFormatSettings();
        QCOMPARE(before.decimalSeparator, '.');
        UseSystemFormatSettings();
        QCOMPARE(RunFormatSettings().decimalSeparator, ',');
        QVERIFY(!differences(RunFormatSettings(), before).isEmpty());
        QVERIFY(differences(RunFormatSettings(), FormatSettingsFromLocale(QLocale::system())).isEmpty());
        TStatDataSet ds;  // a new data set and a new import take them
        TImportGrid g;
        QVERIFY(differences(ds.DataStore()->Settings, RunFormatSettings()).isEmpty());
        QVERIFY(differences(g.Settings, RunFormatSettings()).isEmpty());
        SetRunFormatSettings(before);
    }
};

QTEST_MAIN(LocaleSettingsTest)
#include "LocaleSettings_test.moc"
