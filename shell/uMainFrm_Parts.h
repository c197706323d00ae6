// What the main window's source files share among themselves; no other unit includes it.
#pragma once

class QWidget;

namespace korb {

class TfrmKorbForm;

namespace mainfrm {

// The focused control and the clipboard, as the edit commands and their enabling see them.
bool clipboardHasText();
bool isEditControl(QWidget* w);
bool editHasSelection(QWidget* w);
bool editIsReadOnly(QWidget* w);
void cutFocused();
void pasteFocused();

// Whether the data set of `window` is filtered and sorted (neither without a window or when its
// data set cannot tell).
struct DataSetMarks {
    bool filtered = false;
    bool sorted = false;
};
DataSetMarks dataSetMarks(TfrmKorbForm* window);

// Window painting suspended for the life of the guard, restored however it ends.
class PaintSuspender {
public:
    explicit PaintSuspender(QWidget* w);
    ~PaintSuspender();
    PaintSuspender(const PaintSuspender&) = delete;
    PaintSuspender& operator=(const PaintSuspender&) = delete;

private:
    QWidget* w_;
};

}  // namespace mainfrm

}  // namespace korb
