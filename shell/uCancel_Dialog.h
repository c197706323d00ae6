// The processing dialog that long, cancellable work shows, and the one way such work lets events
// through while it runs.
#pragma once

#include <QDialog>

#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "platform/ui/Guarded.h"

class QLabel;
class QPushButton;

namespace korb {

// "Processing": stays on top, centred, application-modal (while it shows, no other window takes
// input, so nothing can close or re-enter the running work). Cancel calls OnCancel (the run's
// stop request), reads "Cancelling..." and disables itself. The run that shows it closes the
// dialog when its work ends.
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

// Long work behind the processing dialog, on the GUI thread or on a worker. The dialog shows once
// the work has run for `delayMs` (short work never flashes it; 0 shows it at the first Step). Its
// Cancel requests the run's stop: Step then says to stop, and work that holds StopToken() leaves
// at its next StopPoint, on whichever thread it runs. Step lets events run at most every 40 ms
// (the window repaints, Cancel is heard), reports the fraction done and says whether to go on.
// The destructor closes the dialog. Each run has its own stop: a new run never inherits the stop
// of one before it. A run for a screen names its work "compute <the screen's caption>" for the
// time it lasts (Doing), so a failure for want of memory says what was being computed.
class TProcessingRun {
public:
    explicit TProcessingRun(QWidget* parent, std::function<void(double)> progress = {}, int delayMs = 150);
    ~TProcessingRun();
    TProcessingRun(const TProcessingRun&) = delete;
    TProcessingRun& operator=(const TProcessingRun&) = delete;

    // Shows the dialog at once and lets pending events run, for work that shows it from its start.
    void ShowNow();
    // False once Cancel was pressed.
    bool Step(double fraction);
    // Step, then StopPoint: leaves by WorkStopped once Cancel was pressed.
    void StepOrStop(double fraction);
    bool Cancelled() const { return stop_.stop_requested(); }
    // What Cancel does, for a window that is closed while the run works.
    void RequestStop() { stop_.request_stop(); }
    // Stop is requested here when Cancel is pressed.
    std::stop_token StopToken() const { return stop_.get_token(); }
    // Lets events run at most every 40 ms without asking whether to go on: the dialog keeps
    // repainting while cancelled work comes to its stop.
    void Pump();

private:
    void showDialog();
    QPointer<QWidget> parent_;
    std::function<void(double)> progress_;
    int delayMs_;
    QElapsedTimer started_, lastPump_;
    std::stop_source stop_;
    std::unique_ptr<TfrmProcessing> dialog_;
    std::optional<Doing> doing_;
};

// The caption of the screen `w` is on or inside (its window title, set when the data window
// creates it); empty outside a screen.
QString ScreenCaptionOf(const QWidget* w);

// How far work on a worker thread has come, as the worker estimates it: it times its kernel on
// a sample of the rows first and stores the milliseconds the whole is expected to take.
struct TWorkEstimate {
    std::atomic<double> ExpectedMs{0};
    // The rows of the sample: a thirty-second of them, none below 2,048 (short work needs no
    // estimate).
    static int32_t SampleRows(int32_t rows) { return rows / 32 >= 2048 ? rows / 32 : 0; }
    // Stores sampleMs * rows / sample.
    void FromSample(qint64 sampleMs, qint64 sample, qint64 rows);
    // elapsed / expected, at most 0.99; 0 while nothing is expected yet.
    double Fraction(qint64 elapsedMs) const;
};

// Runs work(run.StopToken()) on a worker thread while `run` keeps the window repainting and
// Cancel heard; the progress shown runs from `from` to `to` as `estimate` has it. Returns only
// once the worker has ended, so the work may use the caller's locals. True when the work ended
// (its exception, if any, is rethrown here); false once Cancel was pressed: the dialog then reads
// "Cancelling..." until the work has left at its next StopPoint (its WorkStopped is caught
// here), and whatever the work held is freed before this returns.
bool RunOnWorker(TProcessingRun& run, const std::function<void(std::stop_token)>& work,
                 const TWorkEstimate& estimate, double from, double to);

// Lets pending events run from inside a long loop. Input reaches only an application-modal
// window (the processing dialog's Cancel); without one, user input waits until the work ends.
void PumpMessages();

}  // namespace korb
