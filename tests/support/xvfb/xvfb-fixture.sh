#!/usr/bin/env bash
# The X server the desktop tests run against: one Xvfb per test run, started by CTest's setup fixture
# and stopped by its cleanup fixture.
#
# Usage: xvfb-fixture.sh start STATE_DIR | stop STATE_DIR
#   start: starts Xvfb (no TCP listener, a free display number chosen by the server itself) and writes
#          the display name (":N") to STATE_DIR/display once the server accepts connections.
#   stop:  ends the server started into STATE_DIR.
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state directory}
mkdir -p "$state"

case "$cmd" in
  start)
    if [[ -f "$state/pid" ]] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
      kill "$(cat "$state/pid")" || true
    fi
    # A few tries: on a machine where other X servers start at the same moment, the server can lose its
    # display to another one and end.
    for try in 1 2 3 4 5; do
      rm -f "$state/display" "$state/pid" "$state/displayfd"
      # -displayfd: the server picks a free display and writes its number once it is ready.
      exec 3>"$state/displayfd"
      setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 \
        >"$state/xvfb.log" 2>&1 </dev/null &
      echo $! >"$state/pid"
      exec 3>&-
      number=
      for _ in $(seq 1 100); do
        if [[ -s "$state/displayfd" ]]; then
          number=$(tr -dc '0-9' <"$state/displayfd")
          [[ -n "$number" ]] && break
        fi
        kill -0 "$(cat "$state/pid")" 2>/dev/null || break
        sleep 0.1
      done
      # Still running a moment later: the display is ours.
      sleep 0.2
      if [[ -n "$number" ]] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
        echo ":$number" >"$state/display"
        echo "Xvfb on :$number (pid $(cat "$state/pid"), try $try)"
        exit 0
      fi
      kill "$(cat "$state/pid")" 2>/dev/null || true
    done
    echo "Xvfb did not start:" >&2
    cat "$state/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [[ -f "$state/pid" ]]; then
      kill "$(cat "$state/pid")" 2>/dev/null || true
      rm -f "$state/pid" "$state/display" "$state/displayfd"
    fi
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
