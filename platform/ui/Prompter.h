// The one seam through which the program asks the user anything or reaches outside itself:
// message boxes, input boxes, open and save dialogs, the beep, the modal run of any dialog,
// starting a helper program and opening a URL. The real prompter wraps Qt; tests install a
// ScriptedPrompter that answers from a script and records the exact texts.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/ui/HelperProgram.h"

class QDialog;
class QPrinter;
class QColor;
class QUrl;
class QFont;
class QWidget;

namespace korb {

enum class MsgKind { Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class ModalResult { None, Ok, Cancel, Yes, No };

struct FileDialogRequest {
    QString title;
    // Filters in the "Text (*.txt)|*.txt|All files (*.*)|*.*" form: description and pattern
    // pairs separated by '|'. filterIndex is 1-based, as dialogs report it.
    QString filter;
    int filterIndex = 1;
    QString initialDir;
    QString fileName;
    QString defaultExt;  // appended (with a dot) to a name typed without extension
};

struct FileDialogResult {
    bool accepted = false;
    QString fileName;
    int filterIndex = 1;  // the filter chosen, 1-based
};

// The print dialog: the page range offered and what the user chose.
struct PrintDialogRequest {
    int minPage = 1;
    int maxPage = 1;
};
struct PrintDialogResult {
    bool accepted = false;
    bool allPages = true;  // else fromPage..toPage
    int fromPage = 1;
    int toPage = 1;
    int copies = 1;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons,
                                const QString& caption) = 0;
    // Returns false when the user cancels; `value` holds the default on entry.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual FileDialogResult openFile(const FileDialogRequest& request) = 0;
    virtual FileDialogResult saveFile(const FileDialogRequest& request) = 0;
    virtual void beep() = 0;
    // The print dialog on `printer` (its choices stay in the printer); printer setup likewise.
    virtual PrintDialogResult printDialog(QPrinter& printer, const PrintDialogRequest& request);
    virtual bool printerSetup(QPrinter& printer);
    // The colour dialog opened on `color`; false when the user cancels (`color` unchanged).
    virtual bool chooseColor(QColor& color) = 0;
    // The font dialog opened on `font`; false when the user cancels (`font` unchanged).
    virtual bool chooseFont(QFont& font) = 0;
    // Runs `dialog` modally and returns its result (QDialog::Accepted or Rejected); the real
    // one calls exec().
    virtual int execDialog(QDialog& dialog);
    // Starts a helper program with an argument vector (never through a shell) and does not wait
    // for it; false when it could not start (HelperProgram.h). When it ends with a failing exit
    // status, `failed` (when given) gets that status on the GUI thread.
    virtual bool startProcess(const QString& program, const QStringList& arguments, HelperEnded failed = {});
    // Opens a web page or a local file in the desktop's viewer and does not wait for it; false
    // when no viewer could be started. When the viewer reports afterwards that it could not show
    // the page (xdg-open ends with a failing exit status), `failed` (when given) gets that status
    // on the GUI thread; the window goes on meanwhile.
    virtual bool openUrl(const QUrl& url, HelperEnded failed = {});

    // Conveniences over message(), with the application title as caption.
    void showError(const QString& text);
    void showWarning(const QString& text);
    void showInformation(const QString& text);
    ModalResult ask(const QString& text, MsgButtons buttons = MsgButtons::YesNo);
    // InputBox: the default text when the user cancels.
    QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
};

// The prompter in force. The program installs a QtPrompter at start-up; tests install their own.
Prompter& prompter();
// Installs `p` and returns the previous one (nullptr restores the Qt one).
std::shared_ptr<Prompter> setPrompter(std::shared_ptr<Prompter> p);

// The real one: QMessageBox, QInputDialog, QFileDialog, QApplication::beep.
class QtPrompter : public Prompter {
public:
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
};

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> {"Text (*.txt)", "All (*.*)"} with Qt name filters that
// carry the patterns; used by the Qt prompter and by tests.
struct DialogFilter {
    QString description;
    QStringList patterns;
};
QList<DialogFilter> parseDialogFilter(const QString& filter);

}  // namespace korb
