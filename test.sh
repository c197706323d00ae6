#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. the normal build (-O2, line tables) with all tests, GUI tests offscreen, benchmark smoke runs;
#   2. the Qt-free libraries and their tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. every fuzz target, built with clang and libFuzzer, replaying its saved inputs and then
#      fuzzing for KORB_FUZZ_SECONDS (default 12) seconds.
# Stages 2 and 3 share one clang build (build-san).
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
    asan|fuzz)
      # One clang build serves both: the Qt-free libraries and their tests, the fuzz targets and
      # the few Qt libraries these read through, all under AddressSanitizer and
      # UndefinedBehaviorSanitizer at -O1, instrumented for coverage-guided fuzzing.
      CXX=clang++ cmake -S . -B build-san -G Ninja -DKORB_WITH_QT=ON -DKORB_QT_LIBS_ONLY=ON \
        -DKORB_SANITIZE=ON -DKORB_FUZZ=ON -DKORB_BENCH=OFF -DKORB_FUZZ_SECONDS="$FUZZ_SECONDS" \
        -DKORB_OPT_FLAG=-O1 -DKORB_DEBUG_FLAG=-gline-tables-only >/dev/null
      cmake --build build-san -j "$JOBS"
      if [ "$stage" = asan ]; then
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
          ctest --test-dir build-san -j "$JOBS" --timeout 900 -LE "slow|fuzz" "$@"
      else
        ctest --test-dir build-san -j "$JOBS" -L fuzz "$@"
      fi
      ;;
    *) echo "test.sh: unknown stage $stage" >&2; exit 2 ;;
  esac
done
