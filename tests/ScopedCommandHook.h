// A main-window command connected for the life of the guard; whatever was connected before (the
// program's own work, or nothing) is connected again however the scope ends.
#pragma once

#include <functional>
#include <utility>

#include <QString>

#include "shell/uMainFrm.h"

namespace korb::test {

class ScopedCommandHook {
public:
    ScopedCommandHook(QString actionName, std::function<void(TfrmMain&)> hook)
        : name_(std::move(actionName)), previous_(TfrmMain::SetCommandHook(name_, std::move(hook))) {}
    ~ScopedCommandHook() { TfrmMain::SetCommandHook(name_, std::move(previous_)); }
    ScopedCommandHook(const ScopedCommandHook&) = delete;
    ScopedCommandHook& operator=(const ScopedCommandHook&) = delete;

private:
    QString name_;
    std::function<void(TfrmMain&)> previous_;
};

}  // namespace korb::test
