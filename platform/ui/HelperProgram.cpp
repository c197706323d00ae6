#include "platform/ui/HelperProgram.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <vector>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/Guarded.h"

extern char** environ;

namespace korb {

namespace {

int running = 0;

// Watches one helper until it ends, then reaps it and passes on how it ended. The application
// owns the watch: when the program ends first, the watch goes and the helper runs on.
class HelperWatch : public QObject {
public:
    HelperWatch(pid_t pid, HelperEnded ended)
        : QObject(QCoreApplication::instance()), pid_(pid), ended_(std::move(ended)) {
        ++running;
        // The process descriptor turns readable when the helper ends; a kernel without them
        // (before 5.3) is asked every so often instead.
        // (Through syscall(): the C library's pidfd_open() is declared without C linkage.)
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd_ >= 0) {
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, guardedSlot([this] { poll(); }));
        } else {
            timer_ = new QTimer(this);
            timer_->setInterval(250);
            connect(timer_, &QTimer::timeout, this, guardedSlot([this] { poll(); }));
            timer_->start();
        }
    }
    ~HelperWatch() override {
        if (fd_ >= 0) ::close(fd_);
        if (!heard_) --running;
    }

private:
    void poll() {
        if (heard_) return;
        int status = 0;
        const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == 0 || (reaped < 0 && errno == EINTR)) return;  // still running
        heard_ = true;
        --running;
        if (notifier_) notifier_->setEnabled(false);
        if (timer_) timer_->stop();
        deleteLater();
        // Reaped by someone else (ECHILD): how it ended cannot be told.
        if (reaped < 0 || !ended_) return;
        const HelperEnded ended = std::move(ended_);
        ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    pid_t pid_;
    HelperEnded ended_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
    bool heard_ = false;
};

// posix_spawn's attribute and file-action sets, released however the start goes.
struct SpawnSettings {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSettings() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        // Its own session (a terminal closing does not take the browser with it), the default
        // signal mask and dispositions, and no descriptor of ours past the standard three.
        sigset_t none, reset;
        sigemptyset(&none);
        sigemptyset(&reset);
        sigaddset(&reset, SIGPIPE);
        sigaddset(&reset, SIGCHLD);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &reset);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

bool startHelper(const QString& program, const QStringList& arguments, HelperEnded ended) {
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return false;
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString& a : arguments) words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    SpawnSettings settings;
    pid_t pid = 0;
    // The C library reports a program that could not be run (exec failed) here too.
    if (::posix_spawn(&pid, words[0].constData(), &settings.actions, &settings.attr, argv.data(), environ) != 0)
        return false;
    new HelperWatch(pid, std::move(ended));
    return true;
}

bool openUrlInViewer(const QUrl& url, HelperEnded ended) {
    const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
    if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return startHelper(xdgOpen, {target}, std::move(ended));
}

int runningHelpers() { return running; }

}  // namespace korb
