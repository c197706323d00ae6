// Faults for the save's system calls, through the save fault hook of platform/rtl/Stream.h:
// the calls a save makes, a call made to fail with an error, or the process killed at a call.
#pragma once

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Stream.h"

namespace korb::test {

// The files of `folder` other than the two names of a save's scene, sorted: what a save left.
inline std::vector<std::string> FilesBesides(const std::filesystem::path& folder, const std::string& a,
                                             const std::string& b) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().string() != a && e.path().string() != b) v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

class SaveFaults {
public:
    SaveFaults() {
        reset();
        SetSaveFaultHook(&hook);
    }
    ~SaveFaults() {
        SetSaveFaultHook(nullptr);
        reset();
    }
    SaveFaults(const SaveFaults&) = delete;
    SaveFaults& operator=(const SaveFaults&) = delete;

    // Every call at `point` fails with `error` from now on.
    void fail(const std::string& point, int error) { failing()[point] = error; }
    // The process ends by SIGKILL at the first call at `point`, as in a crash.
    void killAt(const std::string& point) { killPoint() = point; }
    // Something done at the first call at `point`, before the call is made.
    void before(const std::string& point, void (*action)()) { actions()[point] = action; }
    // The points reached so far, in order, each once.
    static const std::vector<std::string>& seen() { return seenPoints(); }
    static void reset() {
        failing().clear();
        actions().clear();
        killPoint().clear();
        seenPoints().clear();
    }

private:
    static int hook(const char* point) {
        const std::string p = point;
        bool first = true;
        for (const std::string& s : seenPoints()) first = first && s != p;
        if (first) seenPoints().push_back(p);
        if (first && p == killPoint()) ::raise(SIGKILL);
        if (first)
            if (auto a = actions().find(p); a != actions().end()) a->second();
        const auto f = failing().find(p);
        return f == failing().end() ? 0 : f->second;
    }
    static std::map<std::string, int>& failing() {
        static std::map<std::string, int> m;
        return m;
    }
    static std::map<std::string, void (*)()>& actions() {
        static std::map<std::string, void (*)()> m;
        return m;
    }
    static std::string& killPoint() {
        static std::string s;
        return s;
    }
    static std::vector<std::string>& seenPoints() {
        static std::vector<std::string> v;
        return v;
    }
};

}  // namespace korb::test
