#!/usr/bin/env bash
# Builds Kodeon and reads the bundled samples with kodeon-scan, printing what each one holds. With a display
# it then starts the desktop program on the bundled clip samples/demo.webm as its camera: each code in the
# clip opens in the browser pane within seconds; the program runs until its window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(kodeon-scan)
if [[ -n "${DISPLAY:-}" ]]; then
  targets+=(kodeon)
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}" >/dev/null

failed=0
for file in samples/*.png samples/*.y4m; do
  # A clip is read like a 30 frames/s camera feed: every frame scanned, repeats blocked for 10 frames, and
  # a code held in view printed once.
  rc=0
  out=$(build/tools/kodeon-scan --speed 1 --delay 10 "$file") || rc=$?
  case $rc in
    0) printf '%s:\n%s\n' "$file" "$(sed 's/^/    /' <<<"$out")" ;;
    4) printf '%s:\n    (no symbol)\n' "$file" ;;
    *) printf '%s: error %d\n' "$file" "$rc"; failed=1 ;;
  esac
done
[[ $failed -eq 0 ]] || exit "$failed"

if [[ -n "${DISPLAY:-}" ]]; then
  # The browser engine refuses to run as root inside its sandbox; only then is the sandbox turned off.
  if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
  fi
  echo "Starting kodeon on samples/demo.webm (close its window to end)"
  build/app/kodeon --source "filesrc location=\"$(pwd)/samples/demo.webm\" ! decodebin ! identity sync=true"
fi
