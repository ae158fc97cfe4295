#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan (the whole engine instrumented for
# coverage) in build-fuzz/ and runs them one after the other.
#
# Usage: scripts/fuzz.sh [--time SECONDS] [--jobs N] [--merge] [--build DIR] [--cxxflags FLAGS] [TARGET...]
#   TARGET     codeproc, segments, settings or driver; default: every target that is built
#   --time     seconds of fuzzing per target (default 60)
#   --jobs     fuzzing processes per target (libFuzzer -fork; default 1)
#   --merge    afterwards, minimise fuzz/corpus/<target>/ (-merge=1) over itself and the working corpus
#   --build    build directory (default build-fuzz)
#   --cxxflags more compiler flags, e.g. "-fno-sanitize=nonnull-attribute" to fuzz past a known finding
#
# Each run reads the committed corpus fuzz/corpus/<target>/ (with its regressions/ subdirectory, the inputs
# of past crashes) and keeps what it finds in the working corpus <build>/corpus/<target>/. Crashing
# inputs go to fuzz/artifacts/<target>/ (not committed); once fixed, copy them to
# fuzz/corpus/<target>/regressions/ so that the CTest replay keeps checking them.
set -euo pipefail
cd "$(dirname "$0")/.."

time=60
jobs=1
build=build-fuzz
cxxflags=
merge=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) time="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    --build) build="$2"; shift 2 ;;
    --cxxflags) cxxflags="$2"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# The sanitizers go into CMAKE_CXX_FLAGS (not KODEON_SANITIZE, whose options come later on the command
# line) so that --cxxflags can switch single checks off.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DKODEON_FUZZ=ON -DKODEON_SANITIZE=OFF \
  -DKODEON_TESTS=OFF -DKODEON_BENCH=OFF -DKODEON_TOOLS=OFF >/dev/null
if [[ ${#targets[@]} -eq 0 ]]; then
  for t in codeproc segments settings driver; do
    if ninja -C "$build" -t targets all 2>/dev/null | grep -q "^fuzz_$t:"; then
      targets+=("$t")
    fi
  done
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Largest input worth trying, per target (see the input layouts in fuzz/*Input.h and the targets).
max_len() {
  case "$1" in
    codeproc|segments) echo 512 ;;
    settings) echo 4096 ;;
    driver) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# The settings target writes its file for every input: keep that in memory when possible.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  fuzzer="$build/fuzz/fuzz_$t"
  work="$build/corpus/$t"
  artifacts="fuzz/artifacts/$t"
  mkdir -p "$work" "$artifacts" "fuzz/corpus/$t"
  args=(-max_total_time="$time" -max_len="$(max_len "$t")" -timeout=25 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  if [[ -f "fuzz/dict/$t.dict" ]]; then
    args+=(-dict="fuzz/dict/$t.dict")
  fi
  if [[ "$jobs" -gt 1 ]]; then
    args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "== fuzz_$t: ${time}s, $jobs process(es)"
  log="$build/fuzz_$t.log"
  rc=0
  "$fuzzer" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  grep -E "^#[0-9]+.*(DONE|pulse)|stat::|^SUMMARY|ERROR: libFuzzer|fuzz check failed|INFO: exiting" "$log" | tail -n 12 || true
  echo "   (full log: $log, exit status $rc)"
  if [[ $rc -ne 0 ]]; then
    status=1
  fi

  if [[ "$merge" -eq 1 ]]; then
    merged=$(mktemp -d)
    "$fuzzer" -merge=1 -max_len="$(max_len "$t")" "$merged" "fuzz/corpus/$t" "$work" >"$build/merge_$t.log" 2>&1
    # The regressions stay where they are; drop their copies from the merged set.
    if [[ -d "fuzz/corpus/$t/regressions" ]]; then
      for r in "fuzz/corpus/$t/regressions"/*; do
        [[ -f "$r" ]] || continue
        rm -f "$merged/$(sha1sum "$r" | cut -d' ' -f1)"
      done
    fi
    find "fuzz/corpus/$t" -maxdepth 1 -type f -delete
    mv "$merged"/* "fuzz/corpus/$t/" 2>/dev/null || true
    rmdir "$merged"
    echo "== fuzz_$t: committed corpus now $(find "fuzz/corpus/$t" -maxdepth 1 -type f | wc -l) inputs"
  fi
done
if ls fuzz/artifacts/*/crash-* fuzz/artifacts/*/leak-* fuzz/artifacts/*/timeout-* >/dev/null 2>&1; then
  echo "== inputs that failed are in fuzz/artifacts/"
fi
exit "$status"
