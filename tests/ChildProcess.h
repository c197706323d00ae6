// Runs part of a test in a forked child process, for what must not reach the test process
// itself: a lowered resource limit, a signal that ends the process.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace korb::test {

struct ChildOutcome {
    bool exited = false;     // ended by returning, not by a signal
    int signal = 0;          // the signal that ended it (SIGALRM: still running at its bound)
    std::string output;      // what the body returned, or "exception: " and its text
    long peakKB = 0;         // the child's peak resident size
};

// A child started now and waited for later, for work that runs beside the test's own or
// beside another child's. wait() gives what runInChild gives; a child never waited for is
// waited for by the destructor. `seconds` above 0 bounds the child's run: past it SIGALRM ends
// the child.
class RunningChild {
public:
    explicit RunningChild(const std::function<std::string()>& body, unsigned seconds = 0) {
        if (::pipe(pipeFds_) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFds_[0]);
            if (seconds > 0) ::alarm(seconds);
            std::string out;
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            }
            for (size_t done = 0; done < out.size();) {
                const ssize_t n = ::write(pipeFds_[1], out.data() + done, out.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds_[1]);
    }
    ~RunningChild() { wait(); }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    ChildOutcome wait() {
        if (pipeFds_[0] >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipeFds_[0], buffer, sizeof buffer)) > 0;)
                outcome_.output.append(buffer, size_t(n));
            ::close(pipeFds_[0]);
            pipeFds_[0] = -1;
        }
        int status = 0;
        rusage usage{};
        if (pid_ > 0 && ::wait4(pid_, &status, 0, &usage) == pid_) {
            outcome_.exited = WIFEXITED(status);
            outcome_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            outcome_.peakKB = usage.ru_maxrss;
        }
        pid_ = -1;
        return outcome_;
    }

private:
    int pipeFds_[2] = {-1, -1};
    pid_t pid_ = -1;
    ChildOutcome outcome_;
};

inline ChildOutcome runInChild(const std::function<std::string()>& body, unsigned seconds = 0) {
    return RunningChild(body, seconds).wait();
}

// Lowers the file-size limit of the calling process (a child's) to `bytes`.
inline void lowerFileSizeLimit(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace korb::test
