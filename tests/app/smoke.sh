#!/usr/bin/env bash
# Starts the real program under Xvfb from a folder of its own, finds its main window on the
# X display, lets it close as a user would (PAPERLOOM_CLOSE_AFTER_MS), and checks that the
# program ended normally and wrote "settings.ini" beside itself.
# Usage: smoke.sh PATH-TO-PAPERLOOM
set -euo pipefail
program=$1
for tool in xvfb-run xwininfo; do
  command -v "$tool" > /dev/null || { echo "smoke test needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/paperloom"
if [[ -d $(dirname "$program")/Languages ]]; then
  cp -r "$(dirname "$program")/Languages" "$work/Languages"
fi

# Runs inside the X session: start, find the program's top-level window titled "Paperloom"
# (its class names the program), wait for the end.
cat > "$work/session.sh" << 'SESSION'
set -u
work=$1
PAPERLOOM_CLOSE_AFTER_MS=4000 QT_QPA_PLATFORM=xcb "$work/paperloom" > "$work/program.log" 2>&1 &
pid=$!
found=no
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2> /dev/null | grep '"Paperloom": ("paperloom"' > "$work/window.txt"; then
    found=yes
    break
  fi
  sleep 0.1
done
wait "$pid"
status=$?
echo "$found" > "$work/found.txt"
exit "$status"
SESSION

if ! xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work"; then
  echo "the program did not end normally" >&2
  cat "$work/program.log" >&2
  exit 1
fi
if [[ $(cat "$work/found.txt") != yes ]]; then
  echo "no window titled Paperloom appeared" >&2
  exit 1
fi
echo "main window: $(cat "$work/window.txt")"
if ! grep -q ' 654x458+' "$work/window.txt"; then
  echo "the main window is not 654 x 458" >&2
  exit 1
fi
if [[ ! -f $work/settings.ini ]]; then
  echo "settings.ini was not written" >&2
  exit 1
fi
lines=$(grep -c $'\r$' "$work/settings.ini")
if [[ $lines -ne 14 ]]; then
  echo "settings.ini has $lines lines ended by CR LF, not 14" >&2
  exit 1
fi
echo "settings.ini written with 14 lines"
