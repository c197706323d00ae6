#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. the normal build (-O2, line tables) with all tests, GUI tests offscreen, benchmark smoke runs;
#   2. the Qt-free libraries and their tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. every fuzz target, built with clang and libFuzzer, replaying its saved inputs and then
#      fuzzing for KORB_FUZZ_SECONDS (default 12) seconds.
# KORB_TEST_STAGES picks stages (default "main asan fuzz"); extra arguments go to every ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps

JOBS=${KORB_JOBS:-$(nproc)}
STAGES=${KORB_TEST_STAGES:-main asan fuzz}
FUZZ_SECONDS=${KORB_FUZZ_SECONDS:-12}
export CTEST_OUTPUT_ON_FAILURE=1

for stage in $STAGES; do
  case $stage in
    main)
      cmake -S . -B build -G Ninja -DKORB_WITH_QT=ON -DKORB_DEBUG_FLAG=-g1 >/dev/null
      cmake --build build -j "$JOBS"
      ctest --test-dir build -j "$JOBS" --timeout 900 "$@"
      ;;
    asan)
      cmake -S . -B build-asan -G Ninja -DKORB_WITH_QT=OFF -DKORB_SANITIZE=ON -DKORB_BENCH=OFF -DKORB_DEBUG_FLAG=-g1 >/dev/null
      cmake --build build-asan -j "$JOBS"
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan -j "$JOBS" --timeout 900 -LE slow "$@"
      ;;
    fuzz)
      CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORB_WITH_QT=ON -DKORB_FUZZ=ON \
        -DKORB_TESTS=OFF -DKORB_BENCH=OFF -DKORB_FUZZ_SECONDS="$FUZZ_SECONDS" \
        -DKORB_DEBUG_FLAG=-g1 >/dev/null
      cmake --build build-fuzz -j "$JOBS" --target fuzz_all
      if ls fuzz/*.cpp >/dev/null 2>&1; then
        ctest --test-dir build-fuzz -j "$JOBS" "$@"
      fi
      ;;
    *) echo "test.sh: unknown stage $stage" >&2; exit 2 ;;
  esac
done
