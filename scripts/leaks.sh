#!/usr/bin/env bash
# Builds the tests with LeakSanitizer into build-lsan/ and runs those that
# drive the UNO runtime (the office tests among them); a leak of ours fails
# the run. The office runtime's own type caches are suppressed
# (tests/sanitizers/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-lsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVAR_TESTS=ON -DTELVAR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=leak -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=leak" >/dev/null
cmake --build build-lsan -j"$(nproc)"
cd build-lsan
# Slow unwinding: the office's libraries keep no frame pointers, and the
# suppressions match on the frames inside them.
LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizers/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0" \
QT_QPA_PLATFORM=offscreen ctest -L 'office|uno' --output-on-failure -j"$(nproc)"
