// Help from the main window: the help pages, the web pages and the About box.
#include <QUrl>

#include "platform/ui/Prompter.h"
#include "shell/uAbout.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Model.h"

namespace korb {

void TfrmMain::ShowHelpContext(int context) {
    emit helpRequested(context);
    const std::string page = HelpPageFor(helpPath_.toStdString(), context);
    if (page.empty()) {
        prompter().showError("The help pages of Korbinet were not found in " + helpPath_ + ".");
        return;
    }
    // A file URL: shown by the desktop's viewer, never run.
    prompter().openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

void TfrmMain::openWebPage(const QString& url) { prompter().openUrl(QUrl(url)); }

void TfrmMain::showAbout() {
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    auto* box = new TfrmAbout(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    about_ = box;
    box->exec();
}

}  // namespace korb
