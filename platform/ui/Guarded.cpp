#include "platform/ui/Guarded.h"

#include "platform/ui/QtText.h"

#include <algorithm>
#include <new>

namespace korb {

namespace {

// Per thread: the innermost scope, and the words of the scope a failure just unwound through.
// Kept trivially destructible: a thread-local object with a destructor registers it on first
// use, which the C library cannot do without memory and then ends the process.
thread_local const Doing* t_innermost = nullptr;
constexpr int kFailedCapacity = 1024;
thread_local char16_t t_failed[kFailedCapacity];
thread_local int t_failedLength = -1;  // none

QString failedDoing() {
    return t_failedLength < 0 ? QString() : QString::fromUtf16(t_failed, t_failedLength);
}

}  // namespace

Doing::Doing(QString what) : what_(std::move(what)), outer_(t_innermost), uncaught_(std::uncaught_exceptions()) {
    t_innermost = this;
}

Doing::~Doing() {
    // Unwinding: the first scope to go (the innermost) names the failed work. Copied without
    // allocating, as memory may be short just now.
    if (std::uncaught_exceptions() > uncaught_ && t_failedLength < 0) {
        t_failedLength = int(std::min<qsizetype>(what_.size(), kFailedCapacity));
        std::copy_n(reinterpret_cast<const char16_t*>(what_.utf16()), t_failedLength, t_failed);
    }
    t_innermost = outer_;
}

void forgetFailedDoing() { t_failedLength = -1; }

QString notEnoughMemoryText(const QString& what) {
    return "Not enough memory to " + (what.isEmpty() ? QStringLiteral("complete the command") : what);
}

QString defaultHandlerText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

QString exceptionMessage(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
        // Still inside a scope (a handler within the work), else what the failure unwound.
        return notEnoughMemoryText(t_failedLength >= 0 ? failedDoing()
                                   : t_innermost      ? t_innermost->what()
                                                      : QString());
    }
    return dynamic_cast<const Exception*>(&e) ? fromCp1252(e.what()) : QString::fromUtf8(e.what());
}

QString exceptionText(const std::exception& e) {
    // What follows "to" may end in a quote, which the default handler would leave without a stop.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return exceptionMessage(e) + '.';
    return defaultHandlerText(exceptionMessage(e));
}

void showException(const std::exception& e) { prompter().showError(exceptionText(e)); }

}  // namespace korb
