// The one way a command reports its failure. Every slot the program connects runs through
// guardedSlot() (a user's command from a menu item, a button or a link, and every other handler
// of a signal alike; only Qt's own slots connect plainly), and code that runs a command outside a
// signal runs it through guarded(): an event filter or handler, a call deferred by
// QTimer::singleShot or QMetaObject::invokeMethod. A command with its own words for a failure
// gives them to guarded(command, describe) rather than catching and showing it itself.
// tests/platform/seam/source_rules.py keeps all of these so.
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

// What the running command is doing, in words that follow "Not enough memory to " (open "FILE",
// import "FILE", compute ...): set for the scope of the work. When the work fails for want of
// memory (std::bad_alloc), the innermost scope the failure unwound names it in the guard's
// message; without one the message says "complete the command".
class Doing {
public:
    explicit Doing(QString what);
    ~Doing();
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;
    const QString& what() const { return what_; }

private:
    QString what_;
    const Doing* outer_;
    int uncaught_;
};
// The message for a failure for want of memory while doing `what` (empty: unknown).
QString notEnoughMemoryText(const QString& what);
// Forgets what a failure unwound earlier (a guard starts each command afresh).
void forgetFailedDoing();

QString defaultHandlerText(const QString& message);
// The exception's own text, as it stands: our exceptions carry Windows-1252, the library's UTF-8.
// A failure for want of memory is worded with what was being done (Doing).
QString exceptionMessage(const std::exception& e);
// The text the default handler shows for `e`.
QString exceptionText(const std::exception& e);
void showException(const std::exception& e);

// Runs the command; on an exception shows the default handler's text. Returns whether the command
// completed.
template <typename F>
bool guarded(F&& command) {
    forgetFailedDoing();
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
    forgetFailedDoing();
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
