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

// `seconds` above 0 bounds the child's run: past it SIGALRM ends the child.
inline ChildOutcome runInChild(const std::function<std::string()>& body, unsigned seconds = 0) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (seconds > 0) ::alarm(seconds);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        outcome.exited = WIFEXITED(status);
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        outcome.peakKB = usage.ru_maxrss;
    }
    return outcome;
}

// Lowers the file-size limit of the calling process (a child's) to `bytes`.
inline void lowerFileSizeLimit(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace korb::test
