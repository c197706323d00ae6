// File commands of the main window: Open, New, the recent list, ODBC favourites and Send Mail.
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Parts.h"

namespace korb {

namespace {

// Pairs of description and pattern separated by '|', five filters in all. fileOpen hands this to
// the dialog together with the remembered filter index.
const char* const kOpenFilter =
    "Ascii files (*.txt)|*.txt|Excel 5, 95 or 97 files (*.xls)|*.xls|Lotus Wks or Wk1 files "
    "(*.wk?)|*.wk?|Korbinet Data files (*.kbf)|*.kbf|All files (*.*)|*.*";

// LoadODBCFavorites reads the favourites under this key as numbered subkeys Fav1, Fav2 and so on.
const char* const kFavoritesKey = "\\Software\\Brevandor Tech\\Korbinet\\ODBC\\Favorites";

}  // namespace

void TfrmMain::OpenFile(const QString& path, int filterIndex) {
    const QFileInfo fi(path);
    // An empty path, a missing file or a directory is refused before any loader runs, and the
    // action states are not refreshed in that case.
    if (path.isEmpty() || !fi.exists() || !fi.isFile()) {
        prompter().showError("Unable to open file.");
        return;
    }
    // The suffix is compared upper-cased with a leading dot, so 'Data.kbf' and 'data.KBF' both
    // give '.KBF'.
    const QString ext = "." + fi.suffix().toUpper();
    if (ext == ".KBF") {
        // Painting of the MDI area is held, and the busy state is shown, only for the length of
        // this block.
        mainfrm::PaintSuspender quiet(mdiArea_);
        BusyGuard busy;
        TfrmKorbForm::OpenFile(*this, path);  // adds the path to "Recent" when it loaded
    } else if (ext == ".XML") {
        // XML needs a hook set elsewhere; without one the file is refused like any file that
        // cannot be opened.
        if (OpenXmlHook()) {
            BusyGuard busy;
            OpenXmlHook()(*this, path);
        } else {
            prompter().showError("Unable to open file.");
        }
    } else if (ImportFileHook()) {
        // A file chosen under a filter that does not fit it is read by what it is: under the
        // data-file filter a text file would otherwise give an empty window without a word.
        ImportFileHook()(*this, path, OpenFilterForFile(path.toStdString(), filterIndex));
    } else {
        prompter().showError("Unable to open file.");
    }
    // Runs after every loader branch and after the refusals of unsupported files, so menus and
    // status icons follow whatever windows the load added.
    updateActions();
    updateStatusIcons();
}

TfrmKorbForm* TfrmMain::NewDataWindow() {
    // The count goes up before the window is built, and the action states are refreshed before
    // DataDesign runs on the new window.
    IncrementNewWindowCount();
    auto* w = new TfrmKorbForm(*this);
    updateActions();
    w->DataDesign();
    return w;
}

TfrmKorbForm* TfrmMain::OpenDataSet(TStatDataSet& dataSet) {
    BusyGuard busy;
    IncrementNewWindowCount();
    auto* w = new TfrmKorbForm(*this);
    // Unlike NewDataWindow, the new window gets the data set and no DataDesign call.
    w->AssignDataSet(dataSet);
    updateActions();
    return w;
}

void TfrmMain::ImportXMLText(const QString& text) {
    // Without an XML text hook, the text is dropped silently and nothing is refreshed.
    if (!ImportXmlTextHook()) return;
    BusyGuard busy;
    ImportXmlTextHook()(*this, text);
    updateActions();
}

void TfrmMain::fileOpen() {
    FileDialogRequest r;
    r.title = "Open";
    r.filter = kOpenFilter;
    r.filterIndex = lastFilterIndex_;
    const FileDialogResult res = prompter().openFile(r);
    if (!res.accepted) return;
    // The filter index is remembered only for an accepted dialog, so the next Open starts on the
    // filter used last.
    lastFilterIndex_ = res.filterIndex;
    OpenFile(res.fileName, res.filterIndex);
}

// ---- the recent list and the favourites ---------------------------------------------------

void TfrmMain::AddRecentFile(const QString& path) {
    recent_.Add(path.toStdString());
    rebuildRecentMenu();
}

void TfrmMain::rebuildRecentMenu() {
    // The menu is rebuilt from scratch each time, so item i always stands for entry i of the list
    // as it was then.
    mnuReopen_->clear();
    const auto& items = recent_.Items();
    for (int i = 0; i < int(items.size()); ++i) {
        // A path is shown as it is: an "&" in it marks no key.
        QAction* a = mnuReopen_->addAction(QString::fromStdString(items[size_t(i)]).replace('&', "&&"));
        a->setObjectName(QString("dxlReopen%1").arg(i));
        // The slot holds the index, not the path; ReopenClick checks it against the list as it
        // stands when clicked.
        connect(a, &QAction::triggered, this, guardedSlot([this, i] { ReopenClick(i); }));
    }
    mnuReopen_->setEnabled(!items.empty());
}

void TfrmMain::ReopenClick(int index) {
    if (index < 0 || index >= int(recent_.Items().size())) return;
    const QString path = QString::fromStdString(recent_.Items()[size_t(index)]);
    // A missing file is not opened. The user may drop it from the list, and either way nothing
    // more happens.
    if (!QFileInfo(path).isFile()) {
        if (prompter().message(MsgKind::Confirmation,
                               "The selected file cannot be found. Remove it from the list?",
                               MsgButtons::YesNo, "Korbinet") == ModalResult::Yes) {
            recent_.Remove(path.toStdString());
            rebuildRecentMenu();
        }
        return;
    }
    bool shown = false;
    // Every open window whose path is exactly this string is brought forward; a path spelled
    // differently counts as not open.
    for (TfrmKorbForm* w : DataWindows()) {
        if (w->FileName() != path) continue;  // exactly the same path
        if (QMdiSubWindow* s = w->SubWindow()) {
            if (s->isMinimized()) s->showNormal();
            mdiArea_->setActiveSubWindow(s);
            s->raise();
        }
        shown = true;
    }
    // A file that is already open is only recorded again in the list; otherwise it is loaded.
    if (shown) AddRecentFile(path);
    else OpenFile(path, 5);
}

void TfrmMain::LoadODBCFavorites() {
    mnuFavorites_->clear();
    // Reads Fav1, Fav2 and so on until the first number without a Label. With Fav1, Fav2 and Fav4
    // present, only the first two are listed.
    for (int n = 1;; ++n) {
        const std::string key = std::string(kFavoritesKey) + "\\Fav" + std::to_string(n);
        const auto label = store_->readString(key, "Label");
        if (!label) break;
        QAction* a = mnuFavorites_->addAction(fromCp1252(*label));
        // Menu names and hook indexes are zero-based: Fav1 becomes item 0 and calls the hook with
        // 0.
        a->setObjectName(QString("dxlFileOdbcFavorites%1").arg(n - 1));
        const int k = n - 1;
        connect(a, &QAction::triggered, this, guardedSlot([this, k] {
            guarded([&] {
                if (OpenFavoriteHook()) OpenFavoriteHook()(*this, k);
            });
            // updateActions runs after the hook part, whether or not a hook is set.
            updateActions();
        }));
    }
    // The menu stays disabled when no favourite was found.
    mnuFavorites_->setEnabled(!mnuFavorites_->isEmpty());
}

void TfrmMain::refusedToClose(TfrmKorbForm* window) {
    // The window that refused is brought forward before any message, so the user sees which one
    // kept the program open.
    if (QMdiSubWindow* s = window->SubWindow()) {
        if (s->isMinimized()) s->showNormal();
        mdiArea_->setActiveSubWindow(s);
        s->raise();
    }
    // A close that the user cancelled needs no warning.
    if (window->CloseCancelledByUser()) return;
    // The caption comes from the MDI subwindow when there is one, otherwise from the form itself.
    const QWidget* captioned = window->SubWindow() ? static_cast<QWidget*>(window->SubWindow()) : window;
    prompter().showWarning("Korbinet was not closed: the window '" + captioned->windowTitle() +
                           "' could not be closed.");
}

void TfrmMain::sendMail() {
    TfrmKorbForm* w = ActiveDataWindow();
    if (!w) return;
    // A modified window must be saved first; declining, or a failed save, ends the command without
    // mail.
    if (w->Modified()) {
        if (prompter().message(MsgKind::Confirmation,
                               "You must save the file before sending it. Do you want to do this now?",
                               MsgButtons::YesNo, "Korbinet") != ModalResult::Yes)
            return;
        if (!w->FileSaveAction()) return;
    }
    const QString path = w->FileName();
    // Without a file name there is nothing to attach.
    if (path.isEmpty()) return;
    // The desktop's mail program takes the file through xdg-email; when none starts, or the one
    // that started says it could not, the user is told which file to attach by hand.
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString where = QDir::toNativeSeparators(file);
    // The callback reports a mail program that started but ended with a failing status; a program
    // that never started is reported below.
    const bool started = prompter().startProcess("xdg-email", {"--attach", file}, [where](int status) {
        prompter().showError("No mail program could take the file (xdg-email ended with status " +
                             QString::number(status) + "). It is the file " + where + "; attach it to a mail by hand.");
    });
    if (!started)
        prompter().showError("No mail program was found to send the file. It is the file " + where +
                             "; attach it to a mail by hand.");
}

}  // namespace korb
