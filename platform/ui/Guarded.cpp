#include "platform/ui/Guarded.h"

#include "platform/ui/QtText.h"

#include <new>
#include <vector>

namespace korb {

namespace {

// Per thread: what the work running on it is doing, innermost last, and what a failure just
// unwound through.
thread_local std::vector<QString> t_doing;
thread_local QString t_failedDoing;

}  // namespace

Doing::Doing(QString what) : uncaught_(std::uncaught_exceptions()) { t_doing.push_back(std::move(what)); }

Doing::~Doing() {
    // Unwinding: the first scope to go (the innermost) names the failed work.
    if (std::uncaught_exceptions() > uncaught_ && t_failedDoing.isEmpty() && !t_doing.empty())
        t_failedDoing = t_doing.back();
    if (!t_doing.empty()) t_doing.pop_back();
}

void forgetFailedDoing() { t_failedDoing.clear(); }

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
        return notEnoughMemoryText(!t_failedDoing.isEmpty() ? t_failedDoing
                                   : !t_doing.empty()      ? t_doing.back()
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
