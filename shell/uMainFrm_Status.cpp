// The main window's status bar: hint, progress, filter and sort pictures, date, time and text.
#include <QLabel>
#include <QLocale>
#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>

#include <functional>

#include "core/StatData.h"
#include "platform/ui/Guarded.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Parts.h"

namespace korb {

namespace {

// A status panel: its sunken frame, and its picture centred or its text cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFrame(&p);
        const QPixmap picture = pixmap();
        if (!picture.isNull()) {
            const QSize size = picture.deviceIndependentSize().toSize();
            QRect target(QPoint(), size);
            target.moveCenter(contentsRect().center());
            p.drawPixmap(target, picture);
            return;
        }
        const QRect r = contentsRect().adjusted(2, 0, -2, 0);
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The status bar's own pictures, 16 by 16 pixels, drawn once: a funnel while the active data set
// is filtered, a downward arrow beside ordered bars while it is sorted. Drawn here, not taken
// from the style, which may have no picture for a standard icon.
QPixmap statusPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

const QColor kPictureInk(40, 60, 110), kPictureFill(70, 120, 210);

const QPixmap& filterPicture() {
    static const QPixmap picture = statusPicture([](QPainter& p) {
        p.setPen(QPen(kPictureInk, 1));
        p.setBrush(kPictureFill);
        const QPointF funnel[] = {{1.5, 2.5}, {14.5, 2.5}, {9.5, 8.5}, {9.5, 14.5}, {6.5, 12.5}, {6.5, 8.5}};
        p.drawPolygon(funnel, 6);
    });
    return picture;
}

const QPixmap& sortPicture() {
    static const QPixmap picture = statusPicture([](QPainter& p) {
        p.fillRect(QRectF(2, 2, 3, 12), kPictureInk);  // the arrow's shaft and head
        p.setPen(Qt::NoPen);
        p.setBrush(kPictureInk);
        const QPointF head[] = {{0, 10}, {7, 10}, {3.5, 15}};
        p.drawPolygon(head, 3);
        p.setBrush(kPictureFill);  // bars from short to long
        for (int i = 0; i < 4; ++i) p.drawRect(QRectF(8, 2 + 3.5 * i, 2 + 2 * i, 2.5));
    });
    return picture;
}

}  // namespace

namespace mainfrm {

DataSetMarks dataSetMarks(TfrmKorbForm* window) {
    DataSetMarks marks;
    if (!window) return marks;
    try {
        marks.filtered = !window->sdsMain().GetFilterText().empty();
        marks.sorted = !window->sdsMain().IndexFieldNames().empty();
    } catch (const std::exception&) {
        // A data set that cannot tell (closed, or its filter does not parse) shows no marks.
    }
    return marks;
}

}  // namespace mainfrm

void TfrmMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("sbarApp");
    bar->setSizeGripEnabled(true);
    auto panel = [&](const char* name, int width, Qt::Alignment align, bool stretch) {
        auto* l = new ElidedLabel(bar);
        l->setObjectName(name);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (stretch) l->setMinimumWidth(width);
        else l->setFixedWidth(width);
        bar->addWidget(l, stretch ? 1 : 0);
        panels_ << l;
        return l;
    };
    panel("pnlHint", 275, Qt::AlignLeft, false);
    QLabel* progress = panel("pnlProgress", 70, Qt::AlignLeft, false);
    pbarStatus_ = new QProgressBar(progress);
    pbarStatus_->setObjectName("pbarStatus");
    pbarStatus_->setRange(0, 100);
    pbarStatus_->setTextVisible(false);
    pbarStatus_->setGeometry(2, 2, 66, 14);
    pbarStatus_->hide();
    panel("pnlFilter", 20, Qt::AlignCenter, false);
    panel("pnlSort", 20, Qt::AlignCenter, false);
    panel("pnlDateTime", 140, Qt::AlignCenter, false);
    panel("pnlStatusText", 200, Qt::AlignLeft, true);
}

QWidget* TfrmMain::StatusPanel(int index) const {
    return index >= 0 && index < panels_.size() ? panels_[index] : nullptr;
}

void TfrmMain::SetProgress(double fraction) {
    if (!progress_.Apply(fraction)) return;  // repaint only when the shown value changes
    pbarStatus_->setValue(progress_.position);
    pbarStatus_->setVisible(progress_.visible);
}

void TfrmMain::SetStatusText(const QString& text) {
    static_cast<QLabel*>(panels_[5])->setText(text);
    panels_[5]->repaint();
}

void TfrmMain::AppHint(const QString& hint) {
    auto* l = static_cast<QLabel*>(panels_[0]);
    if (l->text() != hint) l->setText(hint);
}

void TfrmMain::updateStatusIcons() {
    const mainfrm::DataSetMarks marks = mainfrm::dataSetMarks(ActiveDataWindow());
    auto show = [](QWidget* panel, bool on, const QPixmap& picture, const QString& tip) {
        auto* l = static_cast<QLabel*>(panel);
        if (on == !l->pixmap().isNull()) return;  // as shown already
        if (on) l->setPixmap(picture);
        else l->clear();
        l->setToolTip(on ? tip : QString());
    };
    show(panels_[2], marks.filtered, filterPicture(), "Filtered");
    show(panels_[3], marks.sorted, sortPicture(), "Sorted");
}

void TfrmMain::DataSetChanged(TfrmKorbForm* window) {
    // Filter, Remove Filter and Sort show in the status bar as they happen, whichever way they
    // were started; a window that is not the active one shows when it becomes so.
    if (QThread::currentThread() != thread()) {  // work on another thread: shown when it reports
        QMetaObject::invokeMethod(this, guardedSlot([this, w = QPointer<TfrmKorbForm>(window)] {
            if (w) DataSetChanged(w);
        }), Qt::QueuedConnection);
        return;
    }
    if (window == ActiveDataWindow()) updateStatusIcons();
}

void TfrmMain::updateDateTime() {
    // The locale's short date and its time with seconds, without a time-zone name.
    const QLocale loc = QLocale::system();
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(" t").remove("t");
    const QDateTime now = QDateTime::currentDateTime();
    auto* panel = static_cast<QLabel*>(panels_[4]);
    panel->setText(loc.toString(now.date(), QLocale::NarrowFormat) + " " +
                   loc.toString(now.time(), timeFormat.trimmed()));
    // 140 pixels is the panel's width, unless the locale's text in this font needs more.
    const int needed = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 8;
    if (needed > panel->width()) panel->setFixedWidth(needed);
}

}  // namespace korb
