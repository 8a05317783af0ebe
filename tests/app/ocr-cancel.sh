#!/usr/bin/env bash
# The real program under Xvfb and openbox, with text recognition on: thirty-two scans of typed
# text are saved as a PDF over an existing file, typed into the real save dialog, and the
# export window's Cancel is clicked a second after it came up. The export window must come up,
# the click must bring the program's message, and the old file must stay as it was with
# nothing beside it. With SCREENSHOTS=FOLDER the screens are kept there as PNG pictures (the
# main window is painted behind the export window).
# Usage: ocr-cancel.sh PATH-TO-PAPERLOOM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/program-copy.sh" "OCR cancel test" "$1" \
  xvfb-run openbox xdotool convert import
printf '[Ocr]\nDetectOrientation=false\nEnabled=true\nLanguages=eng\n' > "$work/preferences.ini"
lines=()
for l in $(seq 0 45); do
  lines+=(-annotate "+200+$((250 + l * 68))" "Line $l: every page of this scan is read for its words.")
done
convert -size 2480x3508 xc:white -font DejaVu-Serif -pointsize 40 -fill black "${lines[@]}" \
  -density 300 -units PixelsPerInch -quality 90 "$work/scan.jpg"
echo "an earlier export" > "$work/kept.pdf"

cat > "$work/run.sh" << 'RUN'
set -u
work=$1
shots=$2
cd "$work"
openbox > /dev/null 2>&1 &
shoot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
# Waits up to 60 s for `count` visible windows of that exact name; prints the first.
wait_for() {
  local name=$1 count=$2 found
  for _ in $(seq 1 1200); do
    found=$(xdotool search --onlyvisible --name "^$name\$" 2> /dev/null || true)
    if (($(echo -n "$found" | grep -c '^') >= count)); then echo "$found" | head -1; return 0; fi
    sleep 0.05
  done
  return 1
}
XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=xcb ./paperloom $(for _ in $(seq 1 32); do echo scan.jpg; done) \
  > program.log 2>&1 &
pid=$!
main=$(wait_for Paperloom 1) || { echo "no main window" > result.txt; kill $pid; exit; }
# The pages are imported before the window takes keys.
for _ in $(seq 1 600); do
  (($(ls data/Paperloom/sessions/*/pictures 2> /dev/null | wc -l) >= 32)) && break
  sleep 0.1
done
sleep 1
xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true
xdotool key --window "$main" ctrl+s
sleep 1.5
xdotool type --delay 10 "$work/kept.pdf"
xdotool key Return
sleep 1
shoot confirm
xdotool key Return  # Yes: overwrite
progress=$(wait_for "Save to pdf" 1) || { echo "no export window" > result.txt; kill $pid; exit; }
sleep 1
shoot progress
eval "$(xdotool getwindowgeometry --shell "$progress")"
# The Cancel button sits at the window's right, below the bar.
start=$(date +%s%N)
xdotool mousemove $((X + WIDTH - 53)) $((Y + 49)) click 1
if wait_for Paperloom 2 > /dev/null; then
  echo "message $(( ($(date +%s%N) - start) / 1000000 )) ms after Cancel" > result.txt
else
  echo "no message after Cancel" > result.txt
fi
shoot cancelled
xdotool key Return
sleep 0.5
kill $pid 2> /dev/null
wait $pid 2> /dev/null
exit 0
RUN

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run.sh" "$work" "${SCREENSHOTS:-}"
fail() {
  echo "OCR cancel test: $*" >&2
  cat "$work/program.log" >&2
  exit 1
}
result=$(cat "$work/result.txt")
[[ $result == message* ]] || fail "$result"
[[ $(cat "$work/kept.pdf") == "an earlier export" ]] || fail "the old file was changed"
[[ $(ls -A "$work" | grep -c kept) == 1 ]] || fail "files were left beside the old one"
echo "OCR cancel test: the old file stays; $result"
