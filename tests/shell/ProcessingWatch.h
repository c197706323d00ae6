// Long work watched from outside as a user sees it: the processing dialog found while it shows,
// a widget asked to repaint meanwhile, and the dialog's Cancel clicked (or Escape pressed) once
// the test is ready for it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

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
    qint64 msAfterCancel = -1;  // from the click to the command's return; -1 without a click

    // Runs `start`, which returns when the command ends. Every 5 ms while the dialog shows:
    // once `painted` has repainted and `ready(dialog)` says so, Cancel is clicked (Escape
    // pressed) and the dialog must read "Cancelling...".
    void run(QWidget* painted, const std::function<void()>& start,
             const std::function<bool(TfrmProcessing*)>& ready, bool escape) {
        bool askedRepaint = false;
        QElapsedTimer sinceCancel;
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
            sinceCancel.start();
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
            QCOMPARE(dialog->btnCancel()->text(), QString("Cancelling..."));
            poll.stop();
        });
        poll.start();
        start();
        msAfterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        poll.stop();
        painted->removeEventFilter(&spy);
    }
};

}  // namespace korb::test
