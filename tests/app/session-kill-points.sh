#!/usr/bin/env bash
# The real program under Xvfb, driven with the mouse and keyboard (xdotool), killed with
# SIGKILL at several points of the same work and started again with the restore question
# answered Restore (PAPERLOOM_RESTORE_ANSWER); the restored project's export must equal,
# byte for byte, the export of a run that did the same work without being killed, the date
# texts of the document information masked (the two exports are made at different times).
# The image names are seeded with PAPERLOOM_IMAGE_NAME_SEED, the program's test hook for that.
#
# The work: three pictures on the command line (three pages), the red image dragged, the
# green one rotated from its context menu, the zoom stepped in, a fourth picture loaded
# through File -> load. Kill points: right after that import, in the middle of a second drag
# (pressed and moved, not released: the drag is lost, the rest is not), during an export over
# an existing PDF (which must stay whole), and during a scan series of the SANE test device
# (the worker made to hang on the fourth sheet, so that three are in; compared with a run
# whose hanging worker was given up after three sheets).
# Usage: session-kill-points.sh PATH-TO-PAPERLOOM
set -euo pipefail
program=$1
for tool in xvfb-run xdotool convert import qpdf pdfinfo cmp perl; do
  command -v "$tool" > /dev/null || { echo "session test needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The screen and the PDFs, kept for a look when the test fails.
shots=${TMPDIR:-/tmp}/paperloom-session-kill-points
cp "$program" "$work/paperloom"
# What start-up looks for beside the program, and the scanner bridge and its worker.
for beside in Languages libpaperloom_sane_dsm.so paperloom-sane-worker; do
  if [[ -e $(dirname "$program")/$beside ]]; then cp -r "$(dirname "$program")/$beside" "$work/"; fi
done
convert -size 2480x3508 xc:red "$work/red.jpg"
convert -size 2480x3508 'xc:#00c000' "$work/green.jpg"
# Noise makes the export of this page slow enough to be killed in the middle.
convert -size 3508x4960 xc: +noise Random -quality 92 "$work/noise.jpg"
convert -size 1200x1600 xc:blue "$work/blue.jpg"
mkdir "$work/sane"
echo test > "$work/sane/dll.conf"
printf 'resolution 50\ntest-picture "Color pattern"\nmode Color\nscan-source "Automatic Document Feeder"\n' \
  > "$work/sane/test.conf"

cat > "$work/session.sh" << 'SESSION'
set -euo pipefail
work=$1
shots=$2
export XDG_DATA_HOME=$work/data
sessions=$XDG_DATA_HOME/Paperloom/sessions
export QT_QPA_PLATFORM=xcb PAPERLOOM_IMAGE_NAME_SEED=4242
export SANE_CONFIG_DIR=$work/sane PAPERLOOM_SANE_SELECT=test:0
pid=

fail() {
  echo "session test: $*" >&2
  mkdir -p "$shots"
  import -window root "$shots/screen.png" 2> /dev/null || true
  cp "$work"/*.pdf "$shots/" 2> /dev/null || true
  echo "the screen and the PDFs: $shots" >&2
  for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  [[ -n $pid ]] && kill -KILL "$pid" 2> /dev/null
  exit 1
}

# Waits up to $2 seconds (default 30) until the command in $1 succeeds.
wait_until() {
  local limit=$((${2:-30} * 20))
  for ((i = 0; i < limit; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.05
  done
  fail "gave up waiting for: $1"
}

journal_has() {
  grep -qs -- "$1" "$sessions"/*/journal-*.log
}

records() {
  cat "$sessions"/*/journal-*.log 2> /dev/null | grep -c '^PaperloomChange ' || true
}

start() {  # start LOG [ENV=VALUE ...] -- [FILES ...]
  local log=$1
  shift
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  # Every run starts from the same settings: the zoom of the last run is not carried over.
  rm -f "$work/settings.ini" "$work/preferences.ini"
  env "${env[@]}" "$work/paperloom" "$@" > "$work/$log" 2>&1 &
  pid=$!
}

# The centre of the area of that colour on the screen, as "X Y".
centre_of() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -fuzz 15% -fill black +opaque "$1" -trim -format '%w %h %X %Y' info: |
    awk '{ printf "%d %d\n", $3 + $1 / 2, $4 + $2 / 2 }'
}

# Focuses the main window by clicking an empty part of the page area; Escape closes a menu
# that a stray key opened (the main window itself does nothing on Escape).
focus() {
  xdotool mousemove 500 300 click 1
  sleep 0.2
  xdotool key Escape
}

# Drags the area of colour $1 by ($2, $3) with the left button until the journal has a new
# record (three tries: a press that only closed a menu moves nothing).
drag() {
  local x y n
  for _ in 1 2 3; do
    focus
    read -r x y < <(centre_of "$1")
    n=$(records)
    xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.1
    xdotool mousemove $((x + $2 / 2)) $((y + $3 / 2))
    sleep 0.1
    xdotool mousemove $((x + $2)) $((y + $3)) mouseup 1
    for _ in $(seq 1 60); do
      if (($(records) > n)); then return 0; fi
      sleep 0.05
    done
  done
  fail "dragging the $1 image kept nothing"
}

# Presses the key $1 in the main window until the command in $2 succeeds (three tries).
key_until() {
  for _ in 1 2 3; do
    focus
    xdotool key "$1"
    for _ in $(seq 1 60); do
      if eval "$2"; then return 0; fi
      sleep 0.05
    done
  done
  fail "the key $1 did not lead to: $2"
}

# Types a file name into the file dialog that the key $1 opens (window title $2) and confirms
# it. A key pressed while the window has no focus yet (a dialog just closed) is pressed again.
file_dialog() {
  local opened=no
  for _ in 1 2 3; do
    focus
    xdotool key "$1"
    for _ in $(seq 1 60); do
      if xdotool search --onlyvisible --name "$2" > /dev/null 2>&1; then
        opened=yes
        break 2
      fi
      sleep 0.05
    done
  done
  [[ $opened == yes ]] || fail "the key $1 did not open the dialog \"$2\""
  # A dialog shown is not yet one that takes keys on a loaded machine (the sanitizer build):
  # the name is typed again over whatever the field holds until the dialog goes or another
  # window (a question about the file) comes up.
  local dialog shown
  dialog=$(xdotool search --onlyvisible --name "$2" | head -n 1)
  shown=$(xdotool search --onlyvisible --name '.*' | sort)
  for _ in 1 2 3 4 5; do
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$3"
    xdotool key Return
    for _ in $(seq 1 40); do
      xdotool search --onlyvisible --name "$2" | grep -qx "$dialog" || return 0
      [[ -n $(comm -13 <(echo "$shown") <(xdotool search --onlyvisible --name '.*' | sort)) ]] &&
        return 0
      sleep 0.05
    done
  done
}

edit() {
  wait_until "journal_has '\"Counts\":\[3,3,'"
  drag red 20 15
  local x y
  for _ in 1 2 3; do
    focus
    read -r x y < <(centre_of 'rgb(0,192,0)')
    xdotool mousemove "$x" "$y" click 3
    sleep 0.5
    xdotool key r  # "Rotate" in the image's context menu
    for _ in $(seq 1 60); do
      if journal_has '"Operation":"RotateImage"'; then break 2; fi
      sleep 0.05
    done
  done
  journal_has '"Operation":"RotateImage"' || fail "rotating the green image kept nothing"
  key_until ctrl+equal "journal_has '\"Zoom\":25'"
  file_dialog ctrl+o Open "$work/blue.jpg"
  wait_until "journal_has '\"Counts\":\[4,4,'"
}

# Starts a scan series with the scan button: one pass through the device's feeder.
scan_series() {
  xdotool mousemove 18 37 click 1
  sleep 1.5
  xdotool key Return  # "How many pages do you want to scan?" 1
}

# Saves to pdf as $1 and waits until it is written and the session marked saved.
export_pdf() {
  file_dialog ctrl+s 'Save As' "$1"
  wait_until "[[ -f '$1' ]] && journal_has '\"Saved\":true'" 60
}

quit() {
  key_until ctrl+q "! kill -0 $pid 2> /dev/null"
  wait "$pid" || fail "the program ended with $?"
  pid=
}

kill_it() {
  local children
  children=$(pgrep -P "$pid" || true)
  kill -KILL "$pid"
  wait "$pid" 2> /dev/null || true
  # A scanner worker that was made to hang does not end with the program.
  for child in $children; do kill -KILL "$child" 2> /dev/null || true; done
  pid=
  [[ $(ls "$sessions" | wc -l) == 1 ]] || fail "expected one session folder after the kill"
}

# The PDF with its creation and modification dates replaced by zeros of the same length.
masked() {
  perl -0777 -pe 's/\(D:\d{14}\)/(D:00000000000000)/g' "$1"
}

# Restores the killed session, exports it as $1, compares it with the reference $2, quits.
restore_and_compare() {
  local old
  old=$(ls "$sessions")
  start "restore-$(basename "$1" .pdf).log" PAPERLOOM_RESTORE_ANSWER=Restore --
  wait_until "[[ ! -e '$sessions/$old' ]] && journal_has '\"Operation\":\"Restore\"'"
  export_pdf "$1"
  quit
  qpdf --check "$1" > /dev/null || fail "qpdf does not accept $1"
  pdfinfo "$1" > /dev/null || fail "poppler does not read $1"
  cmp -s <(masked "$1") <(masked "$2") || fail "$(basename "$1") differs from the reference $(basename "$2")"
  [[ -z $(ls "$sessions") ]] || fail "a session is left after exporting the restored work"
  echo "session test: $(basename "$1") restored byte-identical"
}

# The references: the work done without a kill, and the same with three scanned sheets.
start reference.log -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
export_pdf "$work/reference.pdf"
quit
qpdf --check "$work/reference.pdf" > /dev/null || fail "qpdf does not accept the reference"
[[ $(pdfinfo "$work/reference.pdf" | awk '/^Pages:/ { print $2 }') == 4 ]] ||
  fail "the reference does not have four pages"
[[ -z $(ls "$sessions") ]] || fail "the exported reference left its session behind"

# The worker hangs on the fourth sheet and is given up after three seconds; the program
# reports that, and the three sheets scanned before stay.
start scan-reference.log PAPERLOOM_SANE_WORKER_FAULT=hang:4 PAPERLOOM_SANE_WORKER_TIMEOUT_MS=3000 \
  -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
focus
scan_series
wait_until "journal_has '\"Counts\":\[7,7,'" 120
wait_until "! pgrep -P $pid > /dev/null" 30
sleep 1
xdotool key Return  # the device's error
export_pdf "$work/scan-reference.pdf"
quit

# Right after the import.
start import.log -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
kill_it
restore_and_compare "$work/after-import.pdf" "$work/reference.pdf"

# In the middle of a drag.
start drag.log -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
read -r x y < <(centre_of red)
xdotool mousemove "$x" "$y" mousedown 1
sleep 0.1
xdotool mousemove $((x + 40)) $((y + 30))
sleep 0.5
kill_it
xdotool mouseup 1
restore_and_compare "$work/mid-drag.pdf" "$work/reference.pdf"

# During an export over an existing PDF.
cp "$work/reference.pdf" "$work/existing.pdf"
start export.log -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
file_dialog ctrl+s 'Save As' "$work/existing.pdf"
sleep 0.5
xdotool key Return  # "Do you want do overwrite": Yes
# The export writes its pages into a nameless file beside the target first: the program holds
# it open (a deleted file of the work folder) exactly while the export runs.
exporting=no
for _ in $(seq 1 5000); do
  if ls -l "/proc/$pid/fd" 2> /dev/null | grep -q -- "$work/.*(deleted)"; then
    exporting=yes
    break
  fi
  sleep 0.002
done
[[ $exporting == yes ]] || fail "never saw the export running"
kill_it
cmp -s "$work/existing.pdf" "$work/reference.pdf" || fail "the killed export damaged the existing PDF"
journal_has '"Saved":true' && fail "the killed export marked the session saved"
rm -f "$work"/~pdf*.tmp
restore_and_compare "$work/after-export.pdf" "$work/reference.pdf"

# During a scan series: the worker hangs on the fourth sheet, killed long before its default
# time limit.
start scan.log PAPERLOOM_SANE_WORKER_FAULT=hang:4 -- "$work/red.jpg" "$work/green.jpg" "$work/noise.jpg"
edit
focus
scan_series
wait_until "journal_has '\"Counts\":\[7,7,'" 120
sleep 1
kill_it
restore_and_compare "$work/mid-scan.pdf" "$work/scan-reference.pdf"
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$shots"
echo "session test: every kill point restored byte-identical"
