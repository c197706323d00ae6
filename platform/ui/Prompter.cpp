#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpacerItem>
#include <QStyle>
#include <QUrl>
#include <QPointer>
#include <QWindow>
#include <algorithm>

#include "platform/ui/ScriptedPrompter.h"

namespace korb {

namespace {

std::shared_ptr<Prompter>& current() {
    static std::shared_ptr<Prompter> p = std::make_shared<QtPrompter>();
    return p;
}

// A window manager's title bar puts its buttons beside the title; a box only as wide as a short
// text leaves the title too little room and has it cut ("Ko...net"). The box is made wide
// enough for its title in a bold face beside five buttons of the bar's height.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont bold = box.font();
    bold.setBold(true);
    const int button = std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box), 24);
    const int room = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) * 5 / 4 + 5 * button + 24;
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The window a box or dialog speaks for, to open centred over: the modal dialog in front, else
// the active window, else the window that has the keyboard, else the program's visible main
// window. A box without one is placed by the window manager, at the screen's top left corner
// under some (a moment with no active window: a menu just closed, another program in front).
QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    const QWindow* focused = QGuiApplication::focusWindow();
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
        if (focused && w->windowHandle() == focused) return w;
        if (!main && w->inherits("QMainWindow")) main = w;
    }
    return main;
}

// Once a box or dialog that had the keyboard closes, the keyboard goes back to the window it was
// raised over. The window manager does that itself as a rule, but not when its focus and the
// toolkit's crossed while the box was up: the manager put the focus on the owner, the toolkit
// passed it on to the box (the owner being blocked), and the box closed before the manager acted
// on that. The manager then has its focus on the owner, the toolkit has no window active, and
// neither moves it again: keys typed next go nowhere. Asking for the owner's activation ends that.
class KeyboardReturn : public QObject {
public:
    KeyboardReturn(QDialog& dialog, QWidget* owner) : owner_(owner ? owner->window() : nullptr) {
        dialog.installEventFilter(this);
    }
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;
    ~KeyboardReturn() override {
        if (!held_ || !owner_ || !owner_->isVisible()) return;
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible()) return;  // a window has the keyboard already
        owner_->activateWindow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) held_ = true;
        return false;
    }

private:
    QPointer<QWidget> owner_;
    bool held_ = false;
};

// Runs `dialog` modally over its parent's window, else over the window it speaks for.
int runModal(QDialog& dialog) {
    KeyboardReturn back(dialog, dialog.parentWidget() ? dialog.parentWidget() : dialogParent());
    return dialog.exec();
}

QString appTitle() {
    const QString t = QApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Korbinet") : t;
}

}  // namespace

Prompter& prompter() { return *current(); }

std::shared_ptr<Prompter> setPrompter(std::shared_ptr<Prompter> p) {
    auto old = current();
    current() = p ? std::move(p) : std::make_shared<QtPrompter>();
    return old;
}

void Prompter::showError(const QString& text) {
    message(MsgKind::Error, text, MsgButtons::Ok, appTitle());
}
void Prompter::showWarning(const QString& text) {
    message(MsgKind::Warning, text, MsgButtons::Ok, appTitle());
}
void Prompter::showInformation(const QString& text) {
    message(MsgKind::Information, text, MsgButtons::Ok, appTitle());
}
ModalResult Prompter::ask(const QString& text, MsgButtons buttons) {
    return message(MsgKind::Confirmation, text, buttons, appTitle());
}
QString Prompter::inputBox(const QString& caption, const QString& prompt,
                           const QString& defaultValue) {
    QString v = defaultValue;
    return inputQuery(caption, prompt, v) ? v : defaultValue;
}

int Prompter::execDialog(QDialog& dialog) { return runModal(dialog); }

namespace {

// What a watched helper's end says to `failed`: only a failing status.
HelperEnded onFailure(HelperEnded failed) {
    if (!failed) return {};
    return [failed = std::move(failed)](int status) {
        if (status != 0) failed(status);
    };
}

}  // namespace

bool Prompter::startProcess(const QString& program, const QStringList& arguments, HelperEnded failed) {
    return startHelper(program, arguments, onFailure(std::move(failed)));
}

bool Prompter::openUrl(const QUrl& url, HelperEnded failed) {
    return openUrlInViewer(url, onFailure(std::move(failed)));
}

QList<DialogFilter> parseDialogFilter(const QString& filter) {
    QList<DialogFilter> out;
    const QStringList parts = filter.split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        DialogFilter f;
        f.description = parts[i];
        for (const QString& pat : parts[i + 1].split(';', Qt::SkipEmptyParts))
            f.patterns << pat.trimmed();
        out << f;
    }
    return out;
}

// ---- QtPrompter -------------------------------------------------------------------------------

ModalResult QtPrompter::message(MsgKind kind, const QString& text, MsgButtons buttons,
                                const QString& caption) {
    QMessageBox::Icon icon = kind == MsgKind::Error     ? QMessageBox::Critical
                             : kind == MsgKind::Warning ? QMessageBox::Warning
                             : kind == MsgKind::Information ? QMessageBox::Information
                                                            : QMessageBox::Question;
    QMessageBox::StandardButtons b = buttons == MsgButtons::Ok       ? QMessageBox::Ok
                                     : buttons == MsgButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                     : buttons == MsgButtons::YesNo    ? QMessageBox::Yes | QMessageBox::No
                                     : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(icon, caption, text, b, dialogParent());
    keepTitleWhole(box);
    switch (runModal(box)) {
        case QMessageBox::Ok: return ModalResult::Ok;
        case QMessageBox::Yes: return ModalResult::Yes;
        case QMessageBox::No: return ModalResult::No;
        case QMessageBox::Cancel: return ModalResult::Cancel;
        default: return buttons == MsgButtons::Ok ? ModalResult::Ok : ModalResult::Cancel;
    }
}

bool QtPrompter::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dlg(dialogParent());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    if (runModal(dlg) != QDialog::Accepted) return false;
    value = dlg.textValue();
    return true;
}

namespace {

FileDialogResult runFileDialog(const FileDialogRequest& r, QFileDialog::AcceptMode mode) {
    QFileDialog dlg(dialogParent(), r.title, r.initialDir);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    const QList<DialogFilter> filters = parseDialogFilter(r.filter);
    QStringList names;
    for (const DialogFilter& f : filters) {
        // Qt shows the patterns from the text in brackets; keep the description as written and
        // add the patterns only when the description does not already show them.
        const QString pats = f.patterns.join(' ');
        names << (f.description.contains('(') ? f.description : f.description + " (" + pats + ")");
    }
    if (!names.isEmpty()) {
        dlg.setNameFilters(names);
        const int idx = std::clamp(r.filterIndex, 1, int(names.size()));
        dlg.selectNameFilter(names[idx - 1]);
    }
    if (!r.defaultExt.isEmpty()) dlg.setDefaultSuffix(r.defaultExt);
    if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    FileDialogResult res;
    if (runModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return res;
    res.accepted = true;
    res.fileName = dlg.selectedFiles().first();
    res.filterIndex = int(names.indexOf(dlg.selectedNameFilter())) + 1;
    if (res.filterIndex < 1) res.filterIndex = 1;
    return res;
}

}  // namespace

FileDialogResult QtPrompter::openFile(const FileDialogRequest& request) {
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

FileDialogResult QtPrompter::saveFile(const FileDialogRequest& request) {
    return runFileDialog(request, QFileDialog::AcceptSave);
}

void QtPrompter::beep() { QApplication::beep(); }

bool QtPrompter::chooseColor(QColor& color) {
    QColorDialog dlg(color, dialogParent());
    if (runModal(dlg) != QDialog::Accepted || !dlg.selectedColor().isValid()) return false;
    color = dlg.selectedColor();
    return true;
}

bool QtPrompter::chooseFont(QFont& font) {
    QFontDialog dlg(font, dialogParent());
    if (runModal(dlg) != QDialog::Accepted) return false;
    font = dlg.selectedFont();
    return true;
}

// ---- ScriptedPrompter -------------------------------------------------------------------------

QStringList ScriptedPrompter::messages() const {
    QStringList out;
    for (const Request& r : requests_)
        if (r.kind == Kind::Message) out << r.text;
    return out;
}

bool ScriptedPrompter::next(Answer& a) {
    if (answers_.empty()) {
        ++unscripted_;
        return false;
    }
    a = answers_.front();
    answers_.pop_front();
    return true;
}

ModalResult ScriptedPrompter::message(MsgKind kind, const QString& text, MsgButtons buttons,
                                      const QString& caption) {
    Request r;
    r.kind = Kind::Message;
    r.msgKind = kind;
    r.buttons = buttons;
    r.caption = caption;
    r.text = text;
    requests_.push_back(r);
    Answer a;
    if (next(a)) return a.result;
    switch (buttons) {
        case MsgButtons::Ok: return ModalResult::Ok;
        case MsgButtons::YesNo: return ModalResult::No;
        default: return ModalResult::Cancel;
    }
}

bool ScriptedPrompter::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    Request r;
    r.kind = Kind::Input;
    r.caption = caption;
    r.text = prompt;
    requests_.push_back(r);
    Answer a;
    if (!next(a) || a.result != ModalResult::Ok) return false;
    value = a.text;
    return true;
}

FileDialogResult ScriptedPrompter::file(Kind kind, const FileDialogRequest& request) {
    Request r;
    r.kind = kind;
    r.text = request.title;
    r.file = request;
    requests_.push_back(r);
    Answer a;
    FileDialogResult res;
    if (!next(a) || a.result != ModalResult::Ok) return res;
    res.accepted = true;
    res.fileName = a.text;
    res.filterIndex = a.filterIndex;
    return res;
}

FileDialogResult ScriptedPrompter::openFile(const FileDialogRequest& request) {
    return file(Kind::Open, request);
}

FileDialogResult ScriptedPrompter::saveFile(const FileDialogRequest& request) {
    return file(Kind::Save, request);
}

void ScriptedPrompter::beep() {
    Request r;
    r.kind = Kind::Beep;
    requests_.push_back(r);
    ++beeps_;
}

bool ScriptedPrompter::chooseColor(QColor& color) {
    Request r;
    r.kind = Kind::Color;
    requests_.push_back(r);
    Answer a;
    if (!next(a) || a.result != ModalResult::Ok || !a.color.isValid()) return false;
    color = a.color;
    return true;
}

bool ScriptedPrompter::chooseFont(QFont& font) {
    Request r;
    r.kind = Kind::Font;
    requests_.push_back(r);
    Answer a;
    if (!next(a) || a.result != ModalResult::Ok) return false;
    font = a.font;
    return true;
}

namespace {
int classDepth(const QMetaObject* type) {
    int depth = 0;
    for (; type; type = type->superClass()) ++depth;
    return depth;
}
}  // namespace

int ScriptedPrompter::execDialog(QDialog& dialog) {
    dialogs_ << QString::fromLatin1(dialog.metaObject()->className());
    std::shared_ptr<DialogHandler> chosen;
    int chosenDepth = -1;
    for (const std::shared_ptr<DialogHandler>& handler : dialogHandlers_) {
        if (!dialog.metaObject()->inherits(handler->type)) continue;
        const int depth = classDepth(handler->type);
        if (depth >= chosenDepth) {  // the most derived type; the later one among equals
            chosen = handler;
            chosenDepth = depth;
        }
    }
    if (!chosen) return Prompter::execDialog(dialog);
    if (chosen->once) std::erase(dialogHandlers_, chosen);
    // Held while it runs: it may run further dialogs or add handlers.
    return chosen->run(dialog);
}

bool ScriptedPrompter::startProcess(const QString& program, const QStringList& arguments, HelperEnded failed) {
    processes_.push_back({program, arguments});
    return runHelpers_ ? Prompter::startProcess(program, arguments, std::move(failed)) : started_;
}

bool ScriptedPrompter::openUrl(const QUrl& url, HelperEnded failed) {
    urls_ << url;
    return runHelpers_ ? Prompter::openUrl(url, std::move(failed)) : started_;
}

// ---- print dialogs ----------------------------------------------------------------------------

PrintDialogResult Prompter::printDialog(QPrinter&, const PrintDialogRequest&) { return {}; }
bool Prompter::printerSetup(QPrinter&) { return false; }

PrintDialogResult QtPrompter::printDialog(QPrinter& printer, const PrintDialogRequest& request) {
    QPrintDialog dlg(&printer, dialogParent());
    dlg.setMinMax(request.minPage, std::max(request.minPage, request.maxPage));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    printer.setPrintRange(QPrinter::AllPages);
    PrintDialogResult res;
    if (runModal(dlg) != QDialog::Accepted) return res;
    res.accepted = true;
    res.allPages = printer.printRange() != QPrinter::PageRange;
    res.fromPage = res.allPages ? request.minPage : printer.fromPage();
    res.toPage = res.allPages ? request.maxPage : printer.toPage();
    res.copies = std::max(1, printer.copyCount());
    return res;
}

bool QtPrompter::printerSetup(QPrinter& printer) {
    QPageSetupDialog dlg(&printer, dialogParent());
    return runModal(dlg) == QDialog::Accepted;
}

PrintDialogResult ScriptedPrompter::printDialog(QPrinter&, const PrintDialogRequest& request) {
    Request r;
    r.kind = Kind::Print;
    r.text = QString("Print pages %1 to %2").arg(request.minPage).arg(request.maxPage);
    requests_.push_back(r);
    Answer a;
    PrintDialogResult res;
    if (!next(a) || a.result != ModalResult::Ok) return res;
    res.accepted = true;
    res.allPages = a.fromPage == 0 && a.toPage == 0;
    res.fromPage = res.allPages ? request.minPage : a.fromPage;
    res.toPage = res.allPages ? request.maxPage : a.toPage;
    res.copies = std::max(1, a.copies);
    return res;
}

bool ScriptedPrompter::printerSetup(QPrinter&) {
    Request r;
    r.kind = Kind::PrinterSetup;
    requests_.push_back(r);
    Answer a;
    return next(a) && a.result == ModalResult::Ok;
}

}  // namespace korb
