// Long work watched from outside as a user sees it: the processing dialog found while it shows,
// a widget asked to repaint meanwhile, and the dialog's Cancel clicked (or Escape pressed) once
// the test is ready for it. Whether the work then stopped is told by what it did, never by the
// time it took: it must have left by WorkStopped (at a stop point) after the click.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "platform/rtl/Stop.h"
#include "shell/uCancel_Dialog.h"

namespace korb::test {

// The processing dialog shown now, or nullptr.
inline TfrmProcessing* ShownProcessingDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TfrmProcessing*>(w); d && d->isVisible()) return d;
    return nullptr;
}

struct TProcessingWatch {
    bool dialogSeen = false;
    bool repainted = false;     // `painted` repainted while the dialog showed
    bool cancelled = false;     // Cancel clicked (Escape pressed)
    int64_t stopsAfterCancel = 0;  // WorkStopped thrown from the click to the command's return

    // Cancelled, and the work left at a stop point: work that ran on to its end throws none.
    bool stoppedAtAStopPoint() const { return cancelled && stopsAfterCancel > 0; }

    // Runs `start`, which returns when the command ends. Every 5 ms while the dialog shows:
    // once `painted` has repainted and `ready(dialog)` says so, Cancel is clicked (Escape
    // pressed) and the dialog must read "Cancelling...".
    void run(QWidget* painted, const std::function<void()>& start,
             const std::function<bool(TfrmProcessing*)>& ready, bool escape) {
        bool askedRepaint = false;
        int64_t stopsAtCancel = 0;
        struct PaintSpy : QObject {
            bool* asked;
            bool* painted;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint && *asked) *painted = true;
                return false;
            }
        } spy;
        spy.asked = &askedRepaint;
        spy.painted = &repainted;
        painted->installEventFilter(&spy);
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmProcessing* dialog = ShownProcessingDialog();
            if (!dialog) return;
            dialogSeen = true;
            if (!askedRepaint) {
                askedRepaint = true;
                painted->update();
                return;
            }
            if (!repainted || !dialog->btnCancel()->isEnabled() || !ready(dialog)) return;
            cancelled = true;
            stopsAtCancel = gWorkStopsThrown.load();
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
            QCOMPARE(dialog->btnCancel()->text(), QString("Cancelling..."));
            poll.stop();
        });
        poll.start();
        start();
        if (cancelled) stopsAfterCancel = gWorkStopsThrown.load() - stopsAtCancel;
        poll.stop();
        painted->removeEventFilter(&spy);
    }
};

}  // namespace korb::test
