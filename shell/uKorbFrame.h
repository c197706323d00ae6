// What a data window needs of the main window, and nothing more: the main window implements this
// interface, and tests implement it over a bare QMdiArea. The data window never includes the main
// window's header.
#pragma once

#include <QColor>
#include <QString>

class QMdiArea;

namespace korb {

class TfrmKorbForm;

class IKorbFrame {
public:
    virtual ~IKorbFrame() = default;

    // The MDI area that holds the data windows; a new data window adds itself to it.
    virtual QMdiArea* MdiArea() = 0;

    // The progress bar: 0 hides it, a fraction up to 1 sets its position, more than 1 advances
    // it by a tenth, wrapping at the end (work of unknown length). May throw; the data window
    // then calls it again with 0.
    virtual void SetProgress(double fraction) = 0;
    // The last panel of the status bar.
    virtual void SetStatusText(const QString& text) = 0;

    // The window list (Window menu): one entry per data window, holding that window.
    virtual void AddWindowListEntry(TfrmKorbForm* window, const QString& caption) = 0;
    // Replaces the text of the entry that holds `window`; nothing when it has none.
    virtual void RenameWindowListEntry(TfrmKorbForm* window, const QString& caption) = 0;
    virtual void RemoveWindowListEntry(TfrmKorbForm* window) = 0;

    // The counter behind "Untitled" captions; the main window raises it before it creates a new,
    // ODBC, ODBC-favourite, historian or transposed-data window.
    virtual int NewWindowCount() const = 0;

    // Puts a path at the top of the recent-file list.
    virtual void AddRecentFile(const QString& path) = 0;

    // The application's caption colours (both ends of every caption strip's gradient) and the
    // caption-text colour.
    virtual QColor CaptionColor() const = 0;
    virtual QColor CaptionTextColor() const = 0;

    // The "Data Preview" command's state, read when a data window is created; later toggles reach
    // every window through TfrmKorbForm::SetDataPreview.
    virtual bool DataPreview() const = 0;

    // Shows the help topic of a context number (0: the contents).
    virtual void ShowHelpContext(int context) = 0;

    // A data window has shown another screen; what follows the active window's screen (side bar,
    // command enabling) is brought up to date.
    virtual void ScreenChanged(TfrmKorbForm* /*window*/) {}
    // A data window's data set may have changed its records, order, filter or structure (the
    // status bar's filter and sort pictures follow the active window's).
    virtual void DataSetChanged(TfrmKorbForm* /*window*/) {}
};

}  // namespace korb
