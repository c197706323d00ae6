// A prompter for tests: answers each request from a queue of scripted answers and records every
// request with its exact texts. An unscripted request is answered with the "safe" choice (Cancel
// where offered, else No, else Ok) and counted, so a test can assert that nothing unexpected
// asked the user.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <deque>
#include <vector>

#include "platform/ui/Prompter.h"

namespace korb {

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, Input, Open, Save, Beep, Print, PrinterSetup, Color, Font };
    struct Request {
        Kind kind = Kind::Message;
        MsgKind msgKind = MsgKind::Information;
        MsgButtons buttons = MsgButtons::Ok;
        QString caption;
        QString text;  // message text, input prompt, or dialog title
        FileDialogRequest file;
    };
    struct Answer {
        ModalResult result = ModalResult::Ok;
        QString text;        // for input boxes and file dialogs
        int filterIndex = 1; // for file dialogs
        int fromPage = 0, toPage = 0, copies = 1;  // for print dialogs
        QColor color;  // for the colour dialog
        QFont font;    // for the font dialog
        Answer(ModalResult r = ModalResult::Ok, QString t = {}, int index = 1)
            : result(r), text(std::move(t)), filterIndex(index) {}
    };

    void answer(ModalResult r) { answers_.push_back({r, {}, 1}); }
    void answerInput(const QString& text) { answers_.push_back({ModalResult::Ok, text, 1}); }
    void answerFile(const QString& path, int filterIndex = 1) {
        answers_.push_back({ModalResult::Ok, path, filterIndex});
    }
    void answerCancel() { answers_.push_back({ModalResult::Cancel, {}, 1}); }
    // The colour or font the next colour or font dialog returns (answerCancel cancels it).
    void answerColor(const QColor& c) {
        Answer a;
        a.color = c;
        answers_.push_back(a);
    }
    void answerFont(const QFont& f) {
        Answer a;
        a.font = f;
        answers_.push_back(a);
    }
    // A print dialog accepted with pages from..to (0, 0: all pages) and a number of copies.
    void answerPrint(int fromPage = 0, int toPage = 0, int copies = 1) {
        Answer a{ModalResult::Ok, {}, 1};
        a.fromPage = fromPage;
        a.toPage = toPage;
        a.copies = copies;
        answers_.push_back(a);
    }

    const std::vector<Request>& requests() const { return requests_; }
    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    int unscripted() const { return unscripted_; }
    int beeps() const { return beeps_; }
    size_t pendingAnswers() const { return answers_.size(); }
    void clear() { requests_.clear(); answers_.clear(); unscripted_ = 0; beeps_ = 0; }

    ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons,
                        const QString& caption) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    void beep() override;
    PrintDialogResult printDialog(QPrinter& printer, const PrintDialogRequest& request) override;
    bool printerSetup(QPrinter& printer) override;
    bool chooseColor(QColor& color) override;
    bool chooseFont(QFont& font) override;

private:
    bool next(Answer& a);
    FileDialogResult file(Kind kind, const FileDialogRequest& request);

    std::deque<Answer> answers_;
    std::vector<Request> requests_;
    int unscripted_ = 0;
    int beeps_ = 0;
};

}  // namespace korb
