#!/usr/bin/env bash
# Configures and builds one or more of the project's builds under build/:
#   linux    32-bit Linux over the Win32 stand-in
#   windows  32-bit Windows with mingw-w64 (tests run under Wine)
#   asan     the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer
# --target=NAME (repeatable) builds only those targets; JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
targets=()
builds=()
for argument in "$@"; do
  case "$argument" in
    --target=*) targets+=(--target "${argument#--target=}") ;;
    *) builds+=("$argument") ;;
  esac
done
for build in "${builds[@]}"; do
  case "$build" in
    linux) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    windows) bash scripts/windows-libs.sh build/windows-libs
             args=(-DCMAKE_TOOLCHAIN_FILE=cmake/windows-i686.cmake -DCMAKE_BUILD_TYPE=Release
                   -DTABRIK_WINDOWS_LIBS="$PWD/build/windows-libs") ;;
    asan) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_BUILD_TYPE=Debug -DTABRIK_SANITIZE=ON) ;;
    *) echo "unknown build: $build" >&2; exit 2 ;;
  esac
  log="build/$build.log"
  mkdir -p build
  # Quiet when it works; the end of the log when it does not.
  if ! { cmake -S . -B "build/$build" "${args[@]}" && cmake --build "build/$build" -j "$jobs" "${targets[@]}"; } >"$log" 2>&1; then
    echo "the $build build failed; the end of $log:" >&2
    grep -E -B2 -A8 'error|Error' "$log" | tail -n 60 >&2
    exit 1
  fi
done
