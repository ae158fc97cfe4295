#!/usr/bin/env bash
# The Wayland compositor the Wayland desktop tests run against: one headless sway per test run (with
# XWayland when it is installed), started by CTest's setup fixture and stopped by its cleanup fixture.
# sway refuses to run as root, so it runs as nobody in a runtime folder of its own; the tests (as root)
# reach its socket by its absolute path, and XWayland lets root's clients in (xhost).
#
# Usage: sway-fixture.sh start STATE_DIR SEAT_KEYBOARD | stop STATE_DIR
#   start: starts sway and writes the socket's absolute path to STATE_DIR/wayland-display and, with
#          XWayland, its display name (":N") to STATE_DIR/x-display; STATE_DIR/client is a runtime folder
#          (XDG_RUNTIME_DIR) for the tests' own programs. SEAT_KEYBOARD is a program that keeps
#          a keyboard on the seat, as a real desktop has one (a headless seat has none, and a seat that
#          gains its first keyboard drops the first keys sent to it).
#   stop:  ends the compositor started into STATE_DIR.
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state directory}
mkdir -p "$state"
state=$(cd "$state" && pwd)

stop() {
  for f in keyboard.pid pid; do
    if [[ -f "$state/$f" ]]; then
      kill "$(cat "$state/$f")" 2>/dev/null || true
      rm -f "$state/$f"
    fi
  done
  rm -f "$state/wayland-display" "$state/x-display"
}

case "$cmd" in
  start)
    keyboard=${3:?seat keyboard program}
    stop
    if [[ $(id -u) -eq 0 ]]; then
      as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
      owner=65534:65534
    else
      as_compositor=()
      owner=$(id -u):$(id -g)
    fi
    # The compositor's user reaches its folder and config through the state folder.
    chmod a+x "$state"
    mkdir -p "$state/client"
    chmod 700 "$state/client"
    run="$state/run"
    rm -rf "$run"
    mkdir -m 700 "$run"
    chown "$owner" "$run"
    xwayland=disable
    if command -v Xwayland >/dev/null && command -v xhost >/dev/null; then
      xwayland=force
    fi
    cat >"$state/config" <<CONFIG
xwayland $xwayland
exec sh -c 'if [ -n "\$DISPLAY" ]; then xhost +si:localuser:root >/dev/null 2>&1; xhost +si:localuser:$(id -un) >/dev/null 2>&1; echo "\$DISPLAY" > "\$XDG_RUNTIME_DIR/x-display.new" && mv "\$XDG_RUNTIME_DIR/x-display.new" "\$XDG_RUNTIME_DIR/x-display"; fi; touch "\$XDG_RUNTIME_DIR/started"'
CONFIG
    chmod 644 "$state/config"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman XDG_RUNTIME_DIR="$run" HOME="$run" \
      setsid "${as_compositor[@]}" env -u DISPLAY -u WAYLAND_DISPLAY sway -c "$state/config" \
      >"$state/sway.log" 2>&1 </dev/null &
    echo $! >"$state/pid"
    socket=
    for _ in $(seq 1 100); do
      if [[ -f "$run/started" ]]; then
        socket=$(find "$run" -maxdepth 1 -name 'wayland-*' -type s | head -n 1)
        [[ -n "$socket" ]] && break
      fi
      kill -0 "$(cat "$state/pid")" 2>/dev/null || break
      sleep 0.1
    done
    if [[ -z "$socket" ]]; then
      echo "sway did not start:" >&2
      cat "$state/sway.log" >&2
      stop
      exit 1
    fi
    if [[ $xwayland == force ]]; then
      for _ in $(seq 1 50); do
        [[ -s "$run/x-display" ]] && break
        sleep 0.1
      done
      [[ -s "$run/x-display" ]] && cp "$run/x-display" "$state/x-display"
    fi
    WAYLAND_DISPLAY="$socket" setsid "$keyboard" >"$state/keyboard.log" 2>&1 </dev/null &
    echo $! >"$state/keyboard.pid"
    for _ in $(seq 1 50); do
      grep -q '^ready' "$state/keyboard.log" 2>/dev/null && break
      sleep 0.1
    done
    if ! grep -q '^ready' "$state/keyboard.log"; then
      echo "the seat keyboard did not start:" >&2
      cat "$state/keyboard.log" >&2
      stop
      exit 1
    fi
    echo "$socket" >"$state/wayland-display"
    echo "sway on $socket (pid $(cat "$state/pid")), XWayland on $(cat "$state/x-display" 2>/dev/null || echo none)"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start STATE_DIR SEAT_KEYBOARD | stop STATE_DIR" >&2
    exit 2
    ;;
esac
