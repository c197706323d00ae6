#include "shell/uCancel_Dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/rtl/Stop.h"
#include "platform/ui/Guarded.h"
#include "shell/uCancel.h"
#include "shell/uFormMan.h"

namespace korb {

TfrmProcessing::TfrmProcessing(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    setObjectName("frmProcessing");
    setWindowTitle("Processing");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        "The operation that you are performing may take a while. If you cancel the current "
        "operation, click the button below. If not, then just wait and this box will close "
        "automatically when it is completed.", this);
    text->setObjectName("lblMessage");
    text->setWordWrap(true);
    layout->addWidget(text);
    btnCancel_ = new QPushButton("Cancel", this);
    btnCancel_->setObjectName("btnCancel");
    layout->addWidget(btnCancel_, 0, Qt::AlignHCenter);
    connect(btnCancel_, &QPushButton::clicked, this, guardedSlot(this, &TfrmProcessing::cancelClicked));
    resize(360, 140);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmProcessing::cancelClicked() {
    if (!btnCancel_->isEnabled()) return;
    if (OnCancel) OnCancel(this);
    btnCancel_->setText("Cancelling...");
    btnCancel_->setEnabled(false);
}

void TfrmProcessing::closeEvent(QCloseEvent* event) {
    // The title bar's close means Cancel; the screen closes the dialog itself when work ends.
    if (event->spontaneous()) {
        cancelClicked();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmProcessing::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancelClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

TProcessingRun::TProcessingRun(QWidget* parent, std::function<void(double)> progress, int delayMs)
    : parent_(parent), progress_(std::move(progress)), delayMs_(delayMs) {
    started_.start();
    lastPump_.start();
    if (const QString caption = ScreenCaptionOf(parent); !caption.isEmpty())
        doing_.emplace("compute " + caption);
}

QString ScreenCaptionOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const TKorbinetChildForm*>(w)) return w->windowTitle();
    return {};
}

TProcessingRun::~TProcessingRun() {
    dialog_.reset();
    if (progress_) progress_(0);
}

bool TProcessingRun::Step(double fraction) {
    if (!Cancelled() && lastPump_.elapsed() >= 40) {
        if (!dialog_ && started_.elapsed() >= delayMs_) showDialog();
        if (progress_) progress_(fraction);
        PumpMessages();
        lastPump_.restart();
    }
    return !Cancelled();
}

void TProcessingRun::showDialog() {
    dialog_ = std::make_unique<TfrmProcessing>(parent_ ? parent_->window() : nullptr);
    dialog_->OnCancel = [this](TfrmProcessing*) { stop_.request_stop(); };
    dialog_->show();
}

void TProcessingRun::ShowNow() {
    if (!dialog_) showDialog();
    PumpMessages();
    lastPump_.restart();
}

void TProcessingRun::StepOrStop(double fraction) {
    if (!Step(fraction)) ThrowWorkStopped();
}

void TProcessingRun::Pump() {
    if (lastPump_.elapsed() < 40) return;
    PumpMessages();
    lastPump_.restart();
}

void TWorkEstimate::FromSample(qint64 sampleMs, qint64 sample, qint64 rows) {
    ExpectedMs = std::max(1.0, double(std::max<qint64>(sampleMs, 1)) * double(rows) / double(std::max<qint64>(sample, 1)));
}

double TWorkEstimate::Fraction(qint64 elapsedMs) const {
    const double expected = ExpectedMs;
    return expected > 0 ? std::min(0.99, double(elapsedMs) / expected) : 0.0;
}

bool RunOnWorker(TProcessingRun& run, const std::function<void(std::stop_token)>& work,
                 const TWorkEstimate& estimate, double from, double to) {
    // The future of std::async waits for its thread when it goes, on every way out of here.
    std::future<void> done = std::async(std::launch::async, [&work, stop = run.StopToken()] { work(stop); });
    QElapsedTimer t;
    t.start();
    bool going = true;
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (going)
            going = run.Step(from + (to - from) * estimate.Fraction(t.elapsed()));
        else
            run.Pump();
    }
    if (!going || run.Cancelled()) {
        // Cancelled: what the work did, threw or left unfinished is dropped.
        try {
            done.get();
        } catch (...) {
        }
        return false;
    }
    done.get();
    return true;
}

void PumpMessages() {
    if (QApplication::activeModalWidget())
        QCoreApplication::processEvents();  // the modal window alone takes input
    else
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace korb
