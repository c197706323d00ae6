// The prompter a test installs: in force for the life of the guard, and the one in force before
// it back however the scope ends, so nothing a test scripts (answers, dialog handlers) reaches
// the next test. RestoreOnExit does the same for one of the program's own hooks.
#pragma once

#include <memory>
#include <utility>

#include "platform/ui/Prompter.h"
#include "platform/ui/ScriptedPrompter.h"

namespace korb::test {

class ScopedPrompter {
public:
    explicit ScopedPrompter(std::shared_ptr<ScriptedPrompter> script = std::make_shared<ScriptedPrompter>())
        : script_(std::move(script)), previous_(setPrompter(script_)) {}
    ~ScopedPrompter() { setPrompter(std::move(previous_)); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

    ScriptedPrompter* operator->() const { return script_.get(); }
    ScriptedPrompter& operator*() const { return *script_; }
    const std::shared_ptr<ScriptedPrompter>& get() const { return script_; }

private:
    std::shared_ptr<ScriptedPrompter> script_;
    std::shared_ptr<Prompter> previous_;
};

// Keeps a copy of `value` (a hook the program installs at start-up) and puts it back on exit.
template <class T>
class RestoreOnExit {
public:
    explicit RestoreOnExit(T& value) : value_(value), saved_(value) {}
    ~RestoreOnExit() { value_ = std::move(saved_); }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    T& value_;
    T saved_;
};

}  // namespace korb::test
