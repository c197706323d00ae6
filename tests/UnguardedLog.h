// What the application's last net wrote to the log while the guard lives: each exception that
// escaped a command's own guard and reached Application::notify. Other messages pass on to the
// handler that was there before, which is put back on exit.
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <cstring>

#include "platform/ui/Application.h"

namespace korb::test {

class UnguardedLog {
public:
    UnguardedLog() {
        current() = this;
        previous_ = qInstallMessageHandler(&UnguardedLog::handle);
    }
    ~UnguardedLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    UnguardedLog(const UnguardedLog&) = delete;
    UnguardedLog& operator=(const UnguardedLog&) = delete;

    // The texts caught by the net, without the prefix, oldest first.
    QStringList caught() const {
        QMutexLocker lock(&mutex_);
        return caught_;
    }

private:
    static UnguardedLog*& current() {
        static UnguardedLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        UnguardedLog* log = current();
        if (log && type == QtCriticalMsg && context.category &&
            std::strcmp(context.category, lcEvents().categoryName()) == 0 &&
            message.startsWith(QLatin1String(kUnguardedPrefix))) {
            QMutexLocker lock(&log->mutex_);
            log->caught_ << message.mid(int(std::strlen(kUnguardedPrefix)));
            return;
        }
        if (log && log->previous_) log->previous_(type, context, message);
    }

    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList caught_;
};

}  // namespace korb::test
