#!/usr/bin/env bash
# Sets up a fresh machine, builds with warnings as errors and runs every test. With --full
# (CI passes it) the tests also run under AddressSanitizer + UndefinedBehaviorSanitizer and
# the document loader is fuzzed for 60 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
full=0
[ "${1:-}" = "--full" ] && full=1
jobs=$(nproc)

scripts/install-deps.sh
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
  ninja -C build-asan velmora_tests
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" --timeout 900)

  echo "== fuzzing load + paragraphs + to_doc_xml for 60 s"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF >/dev/null
  ninja -C build-fuzz fuzz_load
  corpus=$(mktemp -d)
  cp samples/*.docx "$corpus"/
  if [ -d ../shared/data/real ]; then cp ../shared/data/real/*.docx "$corpus"/ 2>/dev/null || true; fi
  build-fuzz/fuzz_load -max_total_time=60 -rss_limit_mb=2048 -max_len=1048576 \
    -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
  rm -rf "$corpus"
fi
