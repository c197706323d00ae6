/*
 * Turns a label into a link that keys can reach: NewLinkLabel escapes the text into an anchor to
 * "#" that the mouse can click, then MakeKeyboardLink gives the label the Tab focus, a focus frame
 * and a key filter that emits linkActivated("#") just as a click does.
 */
#include "platform/ui/LinkLabel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

namespace korb {

namespace {

// Space and Enter on a focused link follow it, as a click does.
class LinkKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        auto* label = static_cast<QLabel*>(watched);
        // Sends "#", the same href NewLinkLabel writes, so key and click look alike to receivers;
        // returning true keeps the key from the label.
        emit label->linkActivated(QStringLiteral("#"));
        return true;
    }
};

}  // namespace

void MakeKeyboardLink(QLabel& label) {
    label.setFocusPolicy(Qt::StrongFocus);
    // The transparent border takes the same pixel as the dotted one, so focusing does not shift
    // the layout; the existing sheet is kept.
    label.setStyleSheet(label.styleSheet() + QStringLiteral(" QLabel { border: 1px solid transparent; }"
                                                            " QLabel:focus { border: 1px dotted palette(link); }"));
    // Parented to the label, so the filter is deleted with it.
    label.installEventFilter(new LinkKeys(&label));
}

QLabel* NewLinkLabel(QWidget* parent, const char* objectName, const QString& text) {
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    MakeKeyboardLink(*l);
    return l;
}

}  // namespace korb
