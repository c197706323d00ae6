#include "platform/ui/Guarded.h"

#include "platform/ui/QtText.h"

namespace korb {

QString defaultHandlerText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

QString exceptionMessage(const std::exception& e) {
    return dynamic_cast<const Exception*>(&e) ? fromCp1252(e.what()) : QString::fromUtf8(e.what());
}

QString exceptionText(const std::exception& e) { return defaultHandlerText(exceptionMessage(e)); }

void showException(const std::exception& e) { prompter().showError(exceptionText(e)); }

}  // namespace korb
