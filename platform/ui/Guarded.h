// The one way a command reports its failure. Every slot the program connects runs through
// guardedSlot() (a user's command from a menu item, a button or a link, and every other handler
// of a signal alike; only Qt's own slots connect plainly), and code that runs a command outside a
// signal runs it through guarded(); tests/platform/seam/source_rules.py keeps the connects so.
// An exception the command raises is shown in an error box, as the application's default handler
// shows it (the exception's text, a full stop added when the text does not already end in one or
// in another character sorting at or below '.'), and goes no further. An exception must never
// unwind through Qt's signal and event code, which leaves that undefined; the application
// object's net (Application.h) is only the last resort.
#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/rtl/Errors.h"
#include "platform/ui/Prompter.h"

namespace korb {

QString defaultHandlerText(const QString& message);
// The exception's own text, as it stands: our exceptions carry Windows-1252, the library's UTF-8.
QString exceptionMessage(const std::exception& e);
// The text the default handler shows for `e`.
QString exceptionText(const std::exception& e);
void showException(const std::exception& e);

// Runs the command; on an exception shows the default handler's text. Returns whether the command
// completed.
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

// As guarded(command), for a command with its own words for a failure: the box shows what
// `describe(e)` returns. `describe` runs before the box shows, so it may also put back what the
// failed command left (a progress bar, a busy cursor, a page); an empty text shows no box (the
// failure was reported otherwise). An exception from `describe` itself is shown as the default
// handler shows the command's.
template <typename F, typename D>
    requires std::is_invocable_r_v<QString, D&, const std::exception&>
bool guarded(F&& command, D&& describe) {
    try {
        std::forward<F>(command)();
        return true;
    } catch (const std::exception& e) {
        QString text;
        try {
            text = describe(e);
        } catch (const std::exception&) {
            text = exceptionText(e);
        }
        if (!text.isEmpty()) prompter().showError(text);
        return false;
    }
}

// A `describe` for guarded(): the exception's own text between `before` and `after`.
inline auto messageBetween(QString before, QString after = {}) {
    return [before = std::move(before), after = std::move(after)](const std::exception& e) {
        return before + exceptionMessage(e) + after;
    };
}

// A slot for connect() that runs `command` through guarded(): a function object, or an object
// and one of its member functions. The command takes the signal's first arguments, as many as it
// has parameters (none, some or all), as a slot would.
template <typename F>
auto guardedSlot(F command) {
    return [command = std::move(command)](auto&&... args) mutable -> void
               requires std::invocable<F&, decltype(args)...>
    {
        guarded([&] { std::invoke(command, std::forward<decltype(args)>(args)...); });
    };
}
template <typename Object, typename Class, typename R, typename... Args>
    requires std::derived_from<Object, Class>
auto guardedSlot(Object* object, R (Class::*method)(Args...)) {
    return [object, method](Args... args) {
        guarded([&] { (object->*method)(std::forward<Args>(args)...); });
    };
}

}  // namespace korb
