// A prompter for tests: answers each request from a queue of scripted answers and records every
// request with its exact texts. An unscripted request is answered with the "safe" choice (Cancel
// where offered, else No, else Ok) and counted, so a test can assert that nothing unexpected
// asked the user. Modal dialogs go to the handlers a test gives for their type; helper programs
// and URLs are recorded, and started or opened only when a test asks for it (setRunHelpers, with
// stand-ins of its own on PATH).
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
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

    // Modal dialogs of type T (or derived from it) are run by `handler` instead of exec(): it
    // takes T& and returns the result, or returns nothing (the dialog's result() is then
    // returned). Of the handlers that take a dialog, the one for the most derived type runs (a
    // handler for one dialog beats one for every QDialog), the one given last among equals; a
    // dialog no handler takes runs for real (exec()), so a test can still drive it with timers.
    template <class T, class F>
    void onDialog(F handler) {
        addDialogHandler<T>(std::move(handler), false);
    }
    // The same for the next dialog of type T only; after it, that type runs as before.
    template <class T, class F>
    void onNextDialog(F handler) {
        addDialogHandler<T>(std::move(handler), true);
    }
    // Every dialog run so far, by class name, in order.
    const QStringList& dialogs() const { return dialogs_; }
    struct Process {
        QString program;
        QStringList arguments;
    };
    // Helper programs asked for and URLs asked to open, in order; `started` is what both answer.
    const std::vector<Process>& processes() const { return processes_; }
    const QList<QUrl>& urls() const { return urls_; }
    void setStartResult(bool started) { started_ = started; }
    // Helper programs and URLs are started and opened for real (as the Qt prompter does),
    // still recorded; the start result is then theirs.
    void setRunHelpers(bool run) { runHelpers_ = run; }

    const std::vector<Request>& requests() const { return requests_; }
    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    int unscripted() const { return unscripted_; }
    int beeps() const { return beeps_; }
    size_t pendingAnswers() const { return answers_.size(); }
    // Forgets the requests and answers; dialog handlers and the programs and URLs recorded stay.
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
    int execDialog(QDialog& dialog) override;
    bool startProcess(const QString& program, const QStringList& arguments, HelperEnded failed = {}) override;
    bool openUrl(const QUrl& url, HelperEnded failed = {}) override;

private:
    struct DialogHandler {
        const QMetaObject* type = nullptr;  // the dialogs it takes: this class and those derived
        std::function<int(QDialog&)> run;
        bool once = false;
    };
    template <class T, class F>
    void addDialogHandler(F handler, bool once) {
        auto run = [h = std::move(handler)](QDialog& d) mutable -> int {
            T& dialog = *qobject_cast<T*>(&d);
            if constexpr (std::is_void_v<std::invoke_result_t<F&, T&>>) {
                h(dialog);
                return dialog.result();
            } else {
                return int(h(dialog));
            }
        };
        dialogHandlers_.push_back(
            std::make_shared<DialogHandler>(DialogHandler{&T::staticMetaObject, std::move(run), once}));
    }
    bool next(Answer& a);
    FileDialogResult file(Kind kind, const FileDialogRequest& request);

    std::deque<Answer> answers_;
    std::vector<Request> requests_;
    int unscripted_ = 0;
    int beeps_ = 0;
    std::vector<std::shared_ptr<DialogHandler>> dialogHandlers_;
    QStringList dialogs_;
    std::vector<Process> processes_;
    QList<QUrl> urls_;
    bool started_ = true;
    bool runHelpers_ = false;
};

}  // namespace korb
