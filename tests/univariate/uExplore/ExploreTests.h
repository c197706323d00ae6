// The entry points of the screen tests in this folder; each returns the number of failures.
#pragma once

namespace korb::test {
int RunExpStatScreenTest(int argc, char** argv);
int RunTrendsScreenTest(int argc, char** argv);
int RunCorrelogramScreenTest(int argc, char** argv);
}  // namespace korb::test
