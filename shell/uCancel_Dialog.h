// The processing dialog that long, cancellable work shows, and the one way such work lets events
// through while it runs.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace korb {

// "Processing": stays on top, centred, application-modal (while it shows, no other window takes
// input, so nothing can close or re-enter the running work). Cancel calls OnCancel, sets
// CancelRequested, reads "Cancelling..." and disables itself. The screen that shows it clears
// CancelRequested before it starts and closes the dialog when its work ends.
class TfrmProcessing : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProcessing(QWidget* parent = nullptr);
    std::function<void(TfrmProcessing* sender)> OnCancel;
    QPushButton* btnCancel() const { return btnCancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancelClicked();
    QPushButton* btnCancel_;
};

// Lets pending events run from inside a long loop. Input reaches only an application-modal
// window (the processing dialog's Cancel); without one, user input waits until the work ends.
void PumpMessages();

}  // namespace korb
