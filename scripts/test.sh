#!/usr/bin/env bash
# Sets up a fresh machine, syntax-checks the sources for Windows (scripts/check-windows.sh),
# builds with warnings as errors and runs every test. With --full
# (CI passes it) the tests also run under AddressSanitizer + UndefinedBehaviorSanitizer, and
# the three fuzz targets run for a bounded time (VELMORA_FUZZ_SECONDS each, 30 by default):
# fuzz_load (any bytes as a package, read from memory) and fuzz_engines (fuzzed document,
# styles and comments parts through the engines) from seed corpora made at run time, the
# latter also from the checked-in fuzz/seeds/engines, both with the words of fuzz/seeds/engines.dict,
# and fuzz_profile (a fuzzed profile with a document through the checker and the fixer) from
# fuzz/seeds/profile with fuzz/seeds/profile.dict.
set -euo pipefail
cd "$(dirname "$0")/.."
full=0
[ "${1:-}" = "--full" ] && full=1
jobs=$(nproc)
fuzz_seconds=${VELMORA_FUZZ_SECONDS:-30}

scripts/install-deps.sh
# The Windows code is never built here; it is compiled for Windows, so that it cannot rot.
scripts/check-windows.sh
scripts/build.sh
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 -LE gui)
# The window tests need a display: one Xvfb for all of them, at the 96 dpi the window's sizes
# were designed for. (Run without a display, each test starts an Xvfb of its own.)
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp" \
   ctest --output-on-failure --timeout 300 -L gui)

if [ "$full" -eq 1 ]; then
  echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    -DVELMORA_BENCH=OFF -DVELMORA_WERROR=ON >/dev/null
  # The engines' tests; the window tests (their own executable, not built here) run above.
  ninja -C build-asan velmora_tests
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" --timeout 900 -LE gui -E '^velmora_gui_tests_NOT_BUILT$')

  echo "== fuzzing: fuzz_load, fuzz_engines and fuzz_profile, ${fuzz_seconds} s each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF >/dev/null
  ninja -C build-fuzz fuzz_load fuzz_engines fuzz_profile fuzz_make_seeds
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  build-fuzz/fuzz_make_seeds "$work/load" "$work/engines"
  mkdir -p "$work/findings" "$work/profile"
  # New inputs go to the first folder; the checked-in seeds are only read.
  declare -A extra=([load]="-dict=fuzz/seeds/engines.dict"
                    [engines]="-dict=fuzz/seeds/engines.dict fuzz/seeds/engines"
                    [profile]="-dict=fuzz/seeds/profile.dict fuzz/seeds/profile")
  for target in load engines profile; do
    echo "-- fuzz_$target"
    if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        build-fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
        -max_len=65536 -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/$target" ${extra[$target]} >"$work/$target.log" 2>&1; then
      tail -n 80 "$work/$target.log"
      for f in "$work"/findings/*; do
        [ -f "$f" ] && { echo "finding $(basename "$f") (base64):"; base64 -w0 "$f"; echo; }
      done
      exit 1
    fi
    tail -n 12 "$work/$target.log"
  done
fi
