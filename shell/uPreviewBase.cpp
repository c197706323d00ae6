#include "shell/uPreviewBase.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/ui/Guarded.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"

namespace korb {

const char* const kZoomChoices[11] = {"Fit To Page", "Fit To Width", "25%", "50%", "75%", "100%",
                                      "125%", "150%", "200%", "300%", "400%"};

double PreviewZoom(const QString& choice, QSize clientSize, double dpiX, double dpiY,
                   QSizeF pageInches) {
    const QString c = choice.isEmpty() ? QString(kZoomChoices[0]) : choice;
    if (c == kZoomChoices[0])
        return pageInches.height() > 0 ? (clientSize.height() - 20) / dpiY / pageInches.height() : 1;
    if (c == kZoomChoices[1])
        return pageInches.width() > 0 ? (clientSize.width() - 20) / dpiX / pageInches.width() : 1;
    QString digits = c;
    digits.remove('%');
    bool ok = false;
    const double percent = digits.trimmed().toDouble(&ok);
    return ok && percent > 0 ? percent / 100.0 : 1.0;
}

// The white page: paints through its dialog.
class TPreviewPagePanel : public QWidget {
public:
    TPreviewPagePanel(TfrmPreviewBase* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setObjectName("pnlPage");
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        owner_->paintCurrentPage(p, QRectF(rect()));
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    TfrmPreviewBase* owner_;
};

TfrmPreviewBase::TfrmPreviewBase(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Print Preview");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnPrint = new QPushButton("Print", this);
    btnPrint->setObjectName("btnPrint");
    btnSetup = new QPushButton("Setup", this);
    btnSetup->setObjectName("btnSetup");
    cmboxZoomLevel = new QComboBox(this);
    cmboxZoomLevel->setObjectName("cmboxZoomLevel");
    for (const char* z : kZoomChoices) cmboxZoomLevel->addItem(z);
    actPrevPage = new QAction("Previous Page", this);
    actPrevPage->setObjectName("actPrevPage");
    actNextPage = new QAction("Next Page", this);
    actNextPage->setObjectName("actNextPage");
    auto* prev = new QToolButton(this);
    prev->setObjectName("btnPrevPage");
    prev->setDefaultAction(actPrevPage);
    prev->setArrowType(Qt::LeftArrow);
    auto* next = new QToolButton(this);
    next->setObjectName("btnNextPage");
    next->setDefaultAction(actNextPage);
    next->setArrowType(Qt::RightArrow);
    edPageNum = new QLineEdit(this);
    edPageNum->setObjectName("edPageNum");
    edPageNum->setReadOnly(true);
    edPageNum->setFixedWidth(48);
    lblMaxPage = new QLabel(this);
    lblMaxPage->setObjectName("lblMaxPage");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    bar->addWidget(btnPrint);
    bar->addWidget(btnSetup);
    bar->addWidget(cmboxZoomLevel);
    bar->addWidget(prev);
    bar->addWidget(edPageNum);
    bar->addWidget(lblMaxPage);
    bar->addWidget(next);
    bar->addStretch();
    bar->addWidget(btnClose);
    layout->addLayout(bar);
    sboxPage = new QScrollArea(this);
    sboxPage->setObjectName("sboxPage");
    sboxPage->setBackgroundRole(QPalette::Dark);
    auto* canvas = new QWidget;
    canvas->setObjectName("pnlCanvas");
    pnlPage = new TPreviewPagePanel(this, canvas);
    sboxPage->setWidget(canvas);
    sboxPage->setWidgetResizable(false);
    sboxPage->viewport()->installEventFilter(this);
    layout->addWidget(sboxPage, 1);

    connect(cmboxZoomLevel, &QComboBox::currentIndexChanged, this, guardedSlot([this] { LayoutPage(); }));
    connect(actPrevPage, &QAction::triggered, this, guardedSlot([this] { GotoPage(currentPage() - 1); }));
    connect(actNextPage, &QAction::triggered, this, guardedSlot([this] { GotoPage(currentPage() + 1); }));
    connect(btnPrint, &QPushButton::clicked, this, guardedSlot([this] {
        printPages();
        accept();
    }));
    connect(btnSetup, &QPushButton::clicked, this, guardedSlot([this] {
        if (!prompter().printerSetup(appPrinter())) return;
        rebuildPages();
        pagesChanged();
    }));
    connect(btnClose, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    resize(820, 900);
}

void TfrmPreviewBase::pagesChanged() {
    GotoPage(std::clamp(currentPage(), 1, std::max(1, pageCount())));
    LayoutPage();
}

void TfrmPreviewBase::GotoPage(int page) {
    if (page < 1 || page > std::max(1, pageCount())) return;
    setCurrentPage(page);
    updatePageControls();
    pnlPage->update();
}

void TfrmPreviewBase::updatePageControls() {
    edPageNum->setText(QString::number(currentPage()));
    lblMaxPage->setText("of " + QString::number(pageCount()));
    actPrevPage->setEnabled(currentPage() > 1);
    actNextPage->setEnabled(currentPage() < pageCount());
}

void TfrmPreviewBase::LayoutPage() {
    const QSizeF inches = pageInches();
    const QSize client = sboxPage->viewport()->size();
    const double dpiX = logicalDpiX(), dpiY = logicalDpiY();
    const double zoom = PreviewZoom(cmboxZoomLevel->currentText(), client, dpiX, dpiY, inches);
    // Pixel sizes are truncated after clamping, so a huge zoom cannot overflow.
    const int h = int(std::clamp(dpiY * zoom * inches.height(), 1.0, 30000.0));
    const int w = int(std::clamp(dpiX * zoom * inches.width(), 1.0, 30000.0));
    QWidget* canvas = sboxPage->widget();
    const int canvasW = std::max(w + 20, client.width());
    canvas->resize(canvasW, std::max(h + 20, client.height()));
    // Centred when the scroll box is wider than the page, else at the left.
    const int x = w + 20 < client.width() ? (client.width() - w) / 2 : 10;
    pnlPage->setGeometry(x, 10, w, h);
    pnlPage->update();
}

void TfrmPreviewBase::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    guarded([this] { LayoutPage(); });
}

bool TfrmPreviewBase::eventFilter(QObject* watched, QEvent* event) {
    // The fit rules follow the scroll box's client area.
    if (watched == sboxPage->viewport() && event->type() == QEvent::Resize) guarded([this] { LayoutPage(); });
    return QDialog::eventFilter(watched, event);
}

}  // namespace korb
