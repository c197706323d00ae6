// The shell's own windows in the screenshot list.
#pragma once

namespace korb {

void RegisterShellScreenshotDialogs();

}  // namespace korb
