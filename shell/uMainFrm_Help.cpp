// Help from the main window: the help pages, the web pages and the About box.
#include <QDir>
#include <QKeyEvent>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "platform/ui/Prompter.h"
#include "shell/uAbout.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Model.h"

namespace korb {

namespace {

// A help page is a file URL, shown by the desktop's viewer and never run. When no viewer starts,
// or the one that started says later that it could not show the page (xdg-open with no program
// behind it), the user is told which file holds the page, to open it by other means.
void openHelpPage(const std::string& page, const QString& folder) {
    if (page.empty()) {
        prompter().showError("The help pages of Korbinet were not found in " + folder + ".");
        return;
    }
    const QString file = QString::fromStdString(page);
    const QString where = QDir::toNativeSeparators(file);
    const bool started = prompter().openUrl(QUrl::fromLocalFile(file), [where](int status) {
        prompter().showError("No program could show the help page (xdg-open ended with status " +
                             QString::number(status) + "). It is the file " + where +
                             "; open it in a web browser.");
    });
    if (!started)
        prompter().showError("No program was found to show the help page. It is the file " + where +
                             "; open it in a web browser.");
}

// The help context a widget carries ("helpContext", or "HelpContext" as the wizards name it).
int helpContextOf(const QObject& o) {
    for (const char* name : {"helpContext", "HelpContext"}) {
        const QVariant v = o.property(name);
        if (v.isValid() && v.toInt() > 0) return v.toInt();
    }
    return 0;
}

}  // namespace

void TfrmMain::ShowHelpContext(int context) {
    emit helpRequested(context);
    openHelpPage(HelpPageFor(helpPath_.toStdString(), context), helpPath_);
}

void TfrmMain::ShowHelpKeywords() { openHelpPage(HelpKeywordPage(helpPath_.toStdString()), helpPath_); }

bool TfrmMain::dialogHelpKey(QObject* watched, QEvent* e) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // In this window F1 is Help > Topic, the screen's page.
    if (!widget || widget->window() == this) return false;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (const int context = helpContextOf(*w)) {
            ShowHelpContext(context);
            return true;
        }
        if (w->isWindow()) break;
    }
    return false;
}

void TfrmMain::openWebPage(const QString& url) {
    const bool started = prompter().openUrl(QUrl(url), [url](int status) {
        prompter().showError("No program could open the web page " + url + " (xdg-open ended with status " +
                             QString::number(status) + ").");
    });
    if (!started) prompter().showError("No program was found to open the web page " + url + ".");
}

void TfrmMain::showAbout() {
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    auto* box = new TfrmAbout(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    about_ = box;
    prompter().execDialog(*box);
}

}  // namespace korb
