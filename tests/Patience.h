// How long a test waits for something the window system does (a window shown and framed, a menu
// or dialog up, the focus moved). Tests wait for the thing itself, never for a stretch of time;
// this bound only ends a wait that would otherwise hang. It is generous because on a loaded
// machine (a parallel build, two cores) the X server and the window manager can take many
// seconds to answer; offscreen, what is waited for comes at once.
#pragma once

namespace korb::test {

constexpr int kPatienceMs = 60000;

}  // namespace korb::test

// Qt Test's QTRY_ waits bounded by the patience, not by Qt's five seconds.
#define KORB_TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::korb::test::kPatienceMs)
#define KORB_TRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, ::korb::test::kPatienceMs)
