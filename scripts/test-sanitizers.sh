#!/usr/bin/env bash
# Builds tests with a sanitizer and runs them headless; run by hand before a release, not in CI.
#   scripts/test-sanitizers.sh          address and undefined-behaviour sanitizers, every test (about
#                                       three times slower than the plain test command)
#   scripts/test-sanitizers.sh thread   thread sanitizer, the video tests (where the worker threads are)
set -eu
cd "$(dirname "$0")/.."
mode="${1:-address}"
bash scripts/setup.sh
# ccache, where it is installed, keeps a second run of these heavy builds short.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# CTEST_PARALLEL_LEVEL limits the tests run at once on a shared machine.
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
case "$mode" in
  address)
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELL_TESTS=ON "${launcher[@]}" \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build build-sanitize
    export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900
    ;;
  thread)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELL_TESTS=ON -DVANTRELL_TEST_TIMEOUT=1800 "${launcher[@]}" \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
    cmake --build build-tsan --target video_engine_tests video_tests
    # A test with a report fails (the sanitizer's exit code); the suppressions cover only Qt's,
    # FFmpeg's and PulseAudio's insides, which are not built with the sanitizer (each is explained in
    # the file). The ffmpeg and ffprobe runs of the fixtures come from a helper forked before any
    # thread, so nothing is forked from the threaded test process.
    export QT_QPA_PLATFORM=offscreen \
      TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-suppressions.txt second_deadlock_stack=1 history_size=4"
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L '^video(_engine)?_tests$'
    ;;
  *)
    echo "usage: $0 [address|thread]" >&2
    exit 2
    ;;
esac
