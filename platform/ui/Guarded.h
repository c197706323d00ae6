// Runs a command and shows any exception it raises as the application's default handler does: an
// error box with the exception's text, a full stop added when the text does not already end in
// one (or in another character sorting at or below '.'). Returns whether the command completed.
#pragma once

#include <QString>

#include <exception>
#include <utility>

#include "platform/rtl/Errors.h"
#include "platform/ui/Prompter.h"

namespace korb {

QString defaultHandlerText(const QString& message);
// The text the default handler shows for `e`.
QString exceptionText(const std::exception& e);
void showException(const std::exception& e);

template <typename F>
bool guarded(F&& command) {
    try {
        std::forward<F>(command)();
        return true;
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
}

}  // namespace korb
