#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan (the whole engine instrumented for
# coverage) in build-fuzz/ (or --build) and runs them one after the other.
#
# Usage: scripts/fuzz.sh [--time SECONDS] [--jobs N] [--merge] [--build DIR] [--cxxflags FLAGS] [TARGET...]
#   TARGET     codeproc, segments, settings, driver, frame, still, y4m, options, profile, webrequest or
#              secondchance; default: all
#   --time     seconds of fuzzing per target (default 60; 0 = no fuzzing, e.g. with --merge alone)
#   --jobs     fuzzing processes per target (libFuzzer -fork; default 1)
#   --merge    afterwards, minimise fuzz/corpus/<target>/ (-merge=1) over itself and the working corpus:
#              besides seeds/ and regressions/ it keeps a small set of inputs that reaches every edge the
#              two reach together
#   --build    build directory (default build-fuzz)
#   --cxxflags more compiler flags, e.g. "-fno-sanitize=nonnull-attribute" to fuzz past a known finding
#
# Each run reads the committed corpus fuzz/corpus/<target>/ -- with seeds/ (inputs made from real symbols
# by the fuzz_seeds program, or written by hand) and regressions/ (the inputs of past crashes) -- and keeps
# what it finds in the working corpus <build>/corpus/<target>/. Crashing inputs go to
# fuzz/artifacts/<target>/ (not committed); once fixed, copy them to fuzz/corpus/<target>/regressions/ so
# that the CTest replay keeps checking them.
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
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    codeproc|segments|settings|driver|frame|still|y4m|options|profile|webrequest|secondchance) targets+=("$1"); shift ;;
    *) echo "unknown target $1 (codeproc, segments, settings, driver, frame, still, y4m, options, profile, webrequest, secondchance)" >&2
       exit 2 ;;
  esac
done

scripts/install-deps.sh --fuzz

# The sanitizers go into CMAKE_CXX_FLAGS (not KODEON_SANITIZE, whose options come later on the command
# line) so that --cxxflags can switch single checks off.
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(codeproc segments settings driver frame still y4m options profile webrequest secondchance)
fi
# The web service's target needs the desktop build (Qt); the others only the engine and the tools.
desktop=OFF
for t in "${targets[@]}"; do
  if [[ "$t" == webrequest ]]; then desktop=ON; fi
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DKODEON_FUZZ=ON -DKODEON_SANITIZE=OFF \
  -DKODEON_TESTS=OFF -DKODEON_BENCH=OFF -DKODEON_TOOLS=ON -DKODEON_DESKTOP=$desktop >/dev/null
cmake --build "$build" -j 6 --target "${targets[@]/#/fuzz_}"

# Largest input worth trying, per target (see the input layouts in fuzz/*Input.h and the targets).
max_len() {
  case "$1" in
    codeproc|segments|options) echo 512 ;;
    settings|profile) echo 4096 ;;
    driver|frame) echo 8192 ;;
    still|y4m) echo 65536 ;;
    webrequest) echo 2048 ;;
    secondchance) echo 60000 ;;
    *) echo 4096 ;;
  esac
}

# The settings and profile targets write their file for every input: keep that in memory when possible.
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
  if [[ "$time" -gt 0 ]]; then
    echo "== fuzz_$t: ${time}s, $jobs process(es)"
    log="$build/fuzz_$t.log"
    rc=0
    "$fuzzer" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
    # The last progress line (the execution count; with --jobs the only statistics), the final statistics
    # and any failure.
    grep -E "^#[0-9]+" "$log" | tail -n 1 || true
    grep -E "stat::|^SUMMARY|ERROR: libFuzzer|fuzz check failed|runtime error|INFO: exiting" "$log" | tail -n 12 || true
    echo "   (full log: $log, exit status $rc)"
    if [[ $rc -ne 0 ]]; then
      status=1
    fi
  fi

  if [[ "$merge" -eq 1 ]]; then
    # The inputs in seeds/ and regressions/ are always kept. They start out in the merge's output, so
    # that it adds only what they do not reach, and are taken out of it again afterwards.
    merged=$(mktemp -d)
    kept=()
    for k in "fuzz/corpus/$t/seeds"/* "fuzz/corpus/$t/regressions"/*; do
      [[ -f "$k" ]] || continue
      name="kept-$(sha1sum "$k" | cut -d' ' -f1)"
      cp "$k" "$merged/$name"
      kept+=("$name" "$(sha1sum "$k" | cut -d' ' -f1)")
    done
    # Edges only (-use_counters=0): hit counts would keep many near-copies.
    if ! "$fuzzer" -merge=1 -use_counters=0 -max_len="$(max_len "$t")" "$merged" "fuzz/corpus/$t" "$work" \
      >"$build/merge_$t.log" 2>&1; then
      echo "merge failed, corpus left as it was (see $build/merge_$t.log)" >&2
      rm -rf "$merged"
      status=1
      continue
    fi
    for name in "${kept[@]}"; do
      rm -f "$merged/$name"
    done
    # Then a greedy cover over each input's own edges, which keeps fewer inputs than merge's
    # smallest-first order.
    if command -v python3 >/dev/null; then
      keep=$(python3 fuzz/min_cover.py "$fuzzer" "$merged" \
        $(find "fuzz/corpus/$t/seeds" "fuzz/corpus/$t/regressions" -type f 2>/dev/null))
      for f in "$merged"/*; do
        [[ -f "$f" ]] || continue
        grep -qxF "$(basename "$f")" <<<"$keep" || rm -f "$f"
      done
    fi
    find "fuzz/corpus/$t" -maxdepth 1 -type f -delete
    mv "$merged"/* "fuzz/corpus/$t/" 2>/dev/null || true
    rmdir "$merged"
    echo "== fuzz_$t: committed corpus now $(find "fuzz/corpus/$t" -type f | wc -l) inputs" \
      "($(find "fuzz/corpus/$t" -maxdepth 1 -type f | wc -l) besides seeds/ and regressions/)"
  fi
done
if ls fuzz/artifacts/*/crash-* fuzz/artifacts/*/leak-* fuzz/artifacts/*/timeout-* >/dev/null 2>&1; then
  echo "== inputs that failed are in fuzz/artifacts/"
fi
exit "$status"
