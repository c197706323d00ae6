// The prompter as the one seam of modal dialogs, helper programs and URLs: which handler runs a
// dialog, what a scripted prompter records, and that the guard a test installs it with puts the
// previous one back, so nothing one test scripts reaches the next.
#include <QDialog>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <optional>
#include <stdexcept>

#include "ScopedPrompter.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/ScriptedPrompter.h"

using namespace korb;

namespace {

const char* const kNoProgram = "/nonexistent/korb-helper";

class PickDialog : public QDialog {
    Q_OBJECT
};

class PickColumnsDialog : public PickDialog {
    Q_OBJECT
};

// Runs `dialog` through the prompter in force; a dialog that really comes up is closed with
// `closeWith` as soon as the event loop runs.
int runClosing(QDialog& dialog, int closeWith) {
    QTimer::singleShot(0, &dialog, [&dialog, closeWith] { dialog.done(closeWith); });
    return prompter().execDialog(dialog);
}

}  // namespace

class SeamTest : public QObject {
    Q_OBJECT

    std::optional<test::ScopedPrompter> seam_;

private slots:
    void init() { seam_.emplace(); }
    void cleanup() { seam_.reset(); }

    void theMostDerivedHandlerRunsADialog_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("plain");    // what a PickDialog gets
        QTest::addColumn<int>("columns");  // what a PickColumnsDialog gets
        QTest::addColumn<int>("other");    // what another QDialog gets
        // Handlers: Q = every QDialog answers 10, P = PickDialog 20, C = PickColumnsDialog 30,
        // q = a second one for every QDialog answering 11.
        QTest::newRow("general first") << "QPC" << 20 << 30 << 10;
        QTest::newRow("specific first") << "CPQ" << 20 << 30 << 10;
        QTest::newRow("later of equals") << "QPq" << 20 << 20 << 11;
        QTest::newRow("only the general") << "Q" << 10 << 10 << 10;
    }
    void theMostDerivedHandlerRunsADialog() {
        QFETCH(QString, order);
        for (QChar c : order) {
            if (c == 'Q') (*seam_)->onDialog<QDialog>([](QDialog&) { return 10; });
            if (c == 'q') (*seam_)->onDialog<QDialog>([](QDialog&) { return 11; });
            if (c == 'P') (*seam_)->onDialog<PickDialog>([](PickDialog&) { return 20; });
            if (c == 'C') (*seam_)->onDialog<PickColumnsDialog>([](PickColumnsDialog&) { return 30; });
        }
        PickDialog plain;
        PickColumnsDialog columns;
        QDialog other;
        QTEST(prompter().execDialog(plain), "plain");
        QTEST(prompter().execDialog(columns), "columns");
        QTEST(prompter().execDialog(other), "other");
        QCOMPARE((*seam_)->dialogs(), (QStringList{"PickDialog", "PickColumnsDialog", "QDialog"}));
    }

    void aHandlerForTheNextDialogRunsOnce() {
        int seen = 0;
        (*seam_)->onNextDialog<PickDialog>([&](PickDialog& d) {
            ++seen;
            d.done(QDialog::Accepted);  // no result returned: the dialog's own is the answer
        });
        PickDialog first, second;
        QCOMPARE(prompter().execDialog(first), int(QDialog::Accepted));
        // The second comes up for real and is closed by the user.
        QCOMPARE(runClosing(second, QDialog::Rejected), int(QDialog::Rejected));
        QCOMPARE(seen, 1);
    }

    void programsAndUrlsAreRecordedNotStarted() {
        // Recorded, never run: even a program that is not there "starts".
        QVERIFY(prompter().startProcess(kNoProgram, {"--attach", "/tmp/a b.kbf"}));
        QVERIFY(prompter().openUrl(QUrl("https://example.invalid/")));
        (*seam_)->setStartResult(false);
        QVERIFY(!prompter().openUrl(QUrl::fromLocalFile("/tmp/help/3.html")));
        QCOMPARE((*seam_)->processes().size(), size_t(1));
        QCOMPARE((*seam_)->processes()[0].program, QString(kNoProgram));
        QCOMPARE((*seam_)->processes()[0].arguments, (QStringList{"--attach", "/tmp/a b.kbf"}));
        QCOMPARE((*seam_)->urls(), (QList<QUrl>{QUrl("https://example.invalid/"),
                                                QUrl::fromLocalFile("/tmp/help/3.html")}));
    }

    void theGuardPutsThePreviousPrompterBack() {
        Prompter* const outer = &prompter();
        {
            test::ScopedPrompter inner;
            QCOMPARE(&prompter(), static_cast<Prompter*>(inner.get().get()));
            {
                test::ScopedPrompter innermost;
                QVERIFY(&prompter() != static_cast<Prompter*>(inner.get().get()));
            }
            QCOMPARE(&prompter(), static_cast<Prompter*>(inner.get().get()));
        }
        QCOMPARE(&prompter(), outer);
        // Left by an exception as a failed check leaves it.
        try {
            test::ScopedPrompter thrown;
            throw std::runtime_error("check failed");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(&prompter(), outer);
    }

    // The next two run in this order: what the first scripts stays with it.
    void aTestScriptsEveryDialogAway() {
        (*seam_)->onDialog<QDialog>([](QDialog&) { return int(QDialog::Rejected); });
        (*seam_)->setStartResult(false);
        QDialog d;
        QCOMPARE(prompter().execDialog(d), int(QDialog::Rejected));
    }
    void theNextTestStartsFromAFreshPrompter() {
        auto* script = dynamic_cast<ScriptedPrompter*>(&prompter());
        QVERIFY(script);
        QVERIFY(script->dialogs().isEmpty());
        QDialog d;
        QCOMPARE(runClosing(d, QDialog::Accepted), int(QDialog::Accepted));
        QVERIFY(prompter().startProcess(kNoProgram, {}));
    }

    // Outside any test's guard the real prompter runs a dialog modally.
    void theRealPrompterRunsTheDialog() {
        seam_.reset();
        QVERIFY(!dynamic_cast<ScriptedPrompter*>(&prompter()));
        PickDialog d;
        QCOMPARE(runClosing(d, QDialog::Accepted), int(QDialog::Accepted));
        QVERIFY(d.isHidden());
    }
};

QTEST_MAIN(SeamTest)
#include "tst_seam.moc"
