#include "platform/ui/Guarded.h"

#include "platform/ui/QtText.h"

namespace korb {

QString defaultHandlerText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

QString exceptionText(const std::exception& e) {
    // Our own exceptions carry Windows-1252 text; anything else comes from the C++ library.
    const QString text = dynamic_cast<const Exception*>(&e) ? fromCp1252(e.what())
                                                            : QString::fromUtf8(e.what());
    return defaultHandlerText(text);
}

void showException(const std::exception& e) { prompter().showError(exceptionText(e)); }

}  // namespace korb
