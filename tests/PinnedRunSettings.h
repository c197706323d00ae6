// The run's number and date settings a test puts in force for the life of the guard, and the
// ones in force before it back however the scope ends.
#pragma once

#include "platform/rtl/FormatSettings.h"

namespace korb::test {

class PinnedRunSettings {
public:
    explicit PinnedRunSettings(const FormatSettings& fs) : before_(RunFormatSettings()) { SetRunFormatSettings(fs); }
    ~PinnedRunSettings() { SetRunFormatSettings(before_); }
    PinnedRunSettings(const PinnedRunSettings&) = delete;
    PinnedRunSettings& operator=(const PinnedRunSettings&) = delete;

private:
    FormatSettings before_;
};

}  // namespace korb::test
