// A prompter for tests on a real display: the file dialogs scripted (ScriptedPrompter's answers),
// every message shown in a real QMessageBox, and its text recorded. A watch answers each box as
// a user does, with a key pressed on it once it is on screen.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "platform/ui/Prompter.h"
#include "platform/ui/ScriptedPrompter.h"

namespace korb::test {

class RealBoxes : public ScriptedPrompter {
public:
    ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons, const QString& caption) override {
        shown_ << text;
        ScriptedPrompter::message(kind, text, buttons, caption);  // on the record as ever
        ++open_;
        const ModalResult r = QtPrompter().message(kind, text, buttons, caption);
        --open_;
        return r;
    }
    // The texts of the boxes shown so far.
    const QStringList& shown() const { return shown_; }
    void clearShown() { shown_.clear(); }
    int openBoxes() const { return open_; }

private:
    QStringList shown_;
    int open_ = 0;
};

// Presses `key` on every message box that comes up while it lives.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(Qt::Key key = Qt::Key_Return) : key_(key) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == last_) return;
            if (QApplication::focusWidget() == nullptr || !box->isAncestorOf(QApplication::focusWidget())) return;
            last_ = box;
            ++answered_;
            seen_ << box->text();
            QTest::keyClick(QApplication::focusWidget(), key_);
        });
        timer_.start();
    }
    void setKey(Qt::Key key) { key_ = key; }
    int answered() const { return answered_; }
    // The texts of the boxes as they stood on screen.
    const QStringList& seen() const { return seen_; }

private:
    QTimer timer_;
    Qt::Key key_;
    QPointer<QMessageBox> last_;
    int answered_ = 0;
    QStringList seen_;
};

}  // namespace korb::test
