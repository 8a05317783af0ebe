#!/usr/bin/env bash
# Runs a test program on a virtual X display managed by openbox, a real window manager that
# draws frames and sets _NET_FRAME_EXTENTS, so that window placement is tried as users see it.
# Usage: under-openbox.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in xvfb-run openbox xprop xwininfo; do
  command -v "$tool" > /dev/null || { echo "this test needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/session.sh" << 'SESSION'
set -u
openbox --sm-disable > /dev/null 2>&1 &
wm=$!
# The window manager is ready once it announces itself and its work area on the root window.
for _ in $(seq 1 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' &&
     xprop -root _NET_WORKAREA 2> /dev/null | grep -q '='; then
    break
  fi
  sleep 0.05
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$wm" 2> /dev/null
wait "$wm" 2> /dev/null
exit "$status"
SESSION
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$@"
