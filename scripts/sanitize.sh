#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make sanitize: the whole suite but the VM and package tests under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan), then the threaded tests (label "threads") under ThreadSanitizer (build-tsan).
#   scripts/sanitize.sh [asan|tsan|all]      JOBS=n limits the parallel build and test jobs.
# Any report fails the run: every sanitizer halts on its first finding and the test fails with it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
what=${1:-all}
jobs=${JOBS:-$(nproc)}
supp=$root/scripts/sanitizers

case $what in
asan | tsan | all) ;;
*)
  echo "usage: $0 [asan|tsan|all]" >&2
  exit 2
  ;;
esac

# A test function may take longer than Qt Test's default five minutes under a sanitizer.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-1800000}

configure_and_build() { # <build dir> <sanitizers>
  cmake -S . -B "$1" -DORVANE_SANITIZE="$2" -DORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$1" -j "$jobs"
}

run_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite but the VM and package tests"
  configure_and_build build-asan address,undefined
  # OpenCV's gPhoto2 camera backend leaks inside libgphoto2's USB port driver when it probes for
  # cameras, and unloads that driver before the leak check, so the leak cannot be named in a
  # suppression; the probe only runs where a test opens the real camera 0. Leave that backend out.
  export OPENCV_VIDEOIO_PRIORITY_GPHOTO2=0
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:print_suppressions=0"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:print_suppressions=0"
  # The VM tests (label "vm") are left out: instrumented, their programs would run many times
  # slower under full emulation. What only they reach (the uinput device, the V4L2 listing of
  # real nodes) goes unsanitized.
  # The package tests (label "package") check the built .deb and a Debian root made from the
  # mirror; an instrumented binary adds nothing there.
  (cd build-asan && ctest --output-on-failure -j "$jobs" -LE 'vm|package')
}

run_tsan() {
  echo "== ThreadSanitizer: the threaded tests"
  configure_and_build build-tsan thread
  # Qt is not built with ThreadSanitizer: the library below tells it about the orderings Qt
  # creates between threads (see its header), and the run leaves out memory that uninstrumented
  # libraries (Qt, OpenCV and its thread pool, X, fontconfig) touch themselves.
  # shellcheck disable=SC2046
  g++ -std=c++17 -O1 -shared -fPIC "$supp/qt-tsan.cpp" $(pkg-config --cflags --libs Qt6Core) \
    -o build-tsan/libqt-tsan.so
  # The run must stay silent on Qt's own hand-overs and still catch a plain race.
  /usr/lib/qt6/libexec/moc "$supp/qt-tsan-check.cpp" -o build-tsan/qt-tsan-check.moc
  # shellcheck disable=SC2046
  g++ -std=c++17 -O1 -g -fPIC -fsanitize=thread -Ibuild-tsan "$supp/qt-tsan-check.cpp" \
    $(pkg-config --cflags --libs Qt6Core) -o build-tsan/qt-tsan-check
  # The test sessions fork and exec their bus, compositor and tray hosts from a process that
  # already runs threads; the child only sets itself up and execs, so it is let through.
  export TSAN_OPTIONS="die_after_fork=0:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp:print_suppressions=0"
  LD_PRELOAD="$root/build-tsan/libqt-tsan.so" build-tsan/qt-tsan-check ordered
  if LD_PRELOAD="$root/build-tsan/libqt-tsan.so" build-tsan/qt-tsan-check race 2>/dev/null; then
    echo "ThreadSanitizer reports no race in qt-tsan-check race: the pass would prove nothing" >&2
    exit 1
  fi
  (cd build-tsan && LD_PRELOAD="$root/build-tsan/libqt-tsan.so" ctest --output-on-failure -j "$jobs" -L threads)
}

start=$(date +%s)
[ "$what" = tsan ] || run_asan
[ "$what" = asan ] || run_tsan
echo "== sanitizers clean ($(($(date +%s) - start)) s)"
