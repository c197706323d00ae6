// How long a test waits for something the window system does (a window shown and framed, a menu
// or dialog up, the focus moved). Tests wait for the thing itself, never for a stretch of time;
// this bound only ends a wait that would otherwise hang. It is generous because on a loaded
// machine (a parallel build, two cores) the X server and the window manager can take many
// seconds to answer; offscreen, what is waited for comes at once.
#pragma once

namespace korb::test {

constexpr int kPatienceMs = 60000;

}  // namespace korb::test
