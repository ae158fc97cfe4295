#!/usr/bin/env bash
# Builds kodeon-scan and reads the bundled samples with it, printing what each one holds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kodeon-scan >/dev/null

failed=0
for file in samples/*.png samples/*.y4m; do
  # A clip is read like a 30 frames/s camera feed: every frame scanned, repeats blocked for 10 frames.
  rc=0
  out=$(build/tools/kodeon-scan --speed 1 --delay 10 "$file") || rc=$?
  case $rc in
    0) printf '%s:\n%s\n' "$file" "$(sed 's/^/    /' <<<"$out")" ;;
    4) printf '%s:\n    (no symbol)\n' "$file" ;;
    *) printf '%s: error %d\n' "$file" "$rc"; failed=1 ;;
  esac
done
exit "$failed"
