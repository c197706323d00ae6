// A label that reads as a link and acts as a button: a stop of the Tab order, framed while it
// has the focus, whose click, Space or Enter emits linkActivated.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace korb {

// A new label showing `text` as a link.
QLabel* NewLinkLabel(QWidget* parent, const char* objectName, const QString& text);

// Makes `label` (a link already, by its text or by its look) reachable and followed by keys.
void MakeKeyboardLink(QLabel& label);

}  // namespace korb
