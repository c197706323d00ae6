/*
 * Builds a small framed hint window with a tooltip-coloured palette and a rich-text label whose
 * link clicks go to the onAnchorClicked callback. Each window adds itself to a shared static list
 * when built and removes itself when destroyed, so HidePointHintForms can hide every live hint
 * whatever its parent. setHtml replaces the text and then resizes the label and the frame.
 */
#include "charts/uPointHint.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/ui/Guarded.h"

namespace korb {

namespace {
// The windows alive now, for HidePointHintForms (they are children of many windows).
std::vector<TfrmPointHint*>& liveHints() {
    // The function-local static is created on first use, so the list exists before the first hint
    // registers.
    static std::vector<TfrmPointHint*> list;
    return list;
}
}  // namespace

TfrmPointHint::TfrmPointHint(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frmPointHint"));
    setWindowTitle(caption());
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    pal.setColor(QPalette::Link, Qt::blue);
    setPalette(pal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);  // the border width
    layout->setSizeConstraint(QLayout::SetFixedSize);  // auto-sized to the text
    lblHintText_ = new QLabel(this);
    lblHintText_->setObjectName(QStringLiteral("lblHintText"));
    lblHintText_->setTextFormat(Qt::RichText);
    lblHintText_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lblHintText_->setOpenExternalLinks(false);
    layout->addWidget(lblHintText_);
    connect(lblHintText_, &QLabel::linkActivated, this, guardedSlot([this](const QString& anchor) {
        // Clicks while no callback is assigned do nothing.
        if (onAnchorClicked) onAnchorClicked(anchor);
    }));
    hide();
    liveHints().push_back(this);
}

// Removing the pointer here keeps HidePointHintForms from touching a destroyed window.
TfrmPointHint::~TfrmPointHint() { std::erase(liveHints(), this); }

QString TfrmPointHint::caption() { return QStringLiteral("Point Information"); }

void TfrmPointHint::setHtml(const QString& html) {
    lblHintText_->setText(html);
    // The label is resized first so that the frame's adjustSize picks up the label's new size.
    lblHintText_->adjustSize();
    adjustSize();
}

QString TfrmPointHint::html() const { return lblHintText_->text(); }

void HidePointHintForms() {
    for (TfrmPointHint* h : liveHints()) h->hide();
}

}  // namespace korb
