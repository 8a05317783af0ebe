#!/usr/bin/env bash
# The real program under Xvfb, killed with SIGKILL once two imported pictures are kept in its
# session, then started again with the restore question answered Restore
# (PAPERLOOM_RESTORE_ANSWER): the new run takes over both pictures, byte for byte, and their
# pages into its own session, and the old session folder is gone. A run that ends normally with that work
# unsaved keeps its folder for the next start.
# Usage: session-kill.sh PATH-TO-PAPERLOOM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/program-copy.sh" "session test" "$1" xvfb-run convert
convert -size 120x90 xc:red "$work/red.jpg"
convert -size 90x120 xc:blue "$work/blue.jpg"
export XDG_DATA_HOME=$work/data
sessions=$XDG_DATA_HOME/Paperloom/sessions

cat > "$work/run.sh" << 'RUN'
set -u
work=$1
sessions=$2
# First run: import on the command line, wait until the journal lists both pages, kill.
QT_QPA_PLATFORM=xcb "$work/paperloom" "$work/red.jpg" "$work/blue.jpg" > "$work/first.log" 2>&1 &
pid=$!
kept=no
for _ in $(seq 1 200); do
  if [[ -f $(echo "$sessions"/*/pictures/1.jpg) ]] && grep -qs '"Counts":\[2,' "$sessions"/*/journal-*.log; then
    kept=yes
    break
  fi
  sleep 0.05
done
kill -KILL "$pid"
wait "$pid" 2> /dev/null
echo "$kept" > "$work/kept.txt"
ls "$sessions" > "$work/before.txt"
cp -r "$sessions"/*/pictures "$work/killed-pictures"
# Second run: restore, then close normally after a while with the work still unsaved.
PAPERLOOM_RESTORE_ANSWER=Restore PAPERLOOM_CLOSE_AFTER_MS=2000 QT_QPA_PLATFORM=xcb \
  "$work/paperloom" > "$work/second.log" 2>&1
echo $? > "$work/second.status"
RUN

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/run.sh" "$work" "$sessions"
fail() {
  echo "session test: $*" >&2
  cat "$work/first.log" "$work/second.log" >&2
  exit 1
}
[[ $(cat "$work/kept.txt") == yes ]] || fail "the first run never kept both pictures"
[[ $(wc -l < "$work/before.txt") == 1 ]] || fail "expected one session folder after the kill"
[[ $(cat "$work/second.status") == 0 ]] || fail "the second run ended with $(cat "$work/second.status")"
old=$(cat "$work/before.txt")
[[ ! -e $sessions/$old ]] || fail "the restored session's folder $old is still there"
mapfile -t after < <(ls "$sessions")
[[ ${#after[@]} == 1 ]] || fail "expected the second run's folder, found: ${after[*]:-none}"
new=$sessions/${after[0]}
for n in 0 1; do
  cmp -s "$work/killed-pictures/$n.jpg" "$new/pictures/$n.jpg" ||
    fail "picture $n did not come back as the killed run kept it"
done
grep -qs '"State":"closed with unsaved work"' "$new"/slot-*.json ||
  fail "the normal close did not mark the unsaved work"
grep -qs '"Pages":\[{[^]]*"Alive":true[^]]*},{[^]]*"Alive":true' "$new"/slot-*.json ||
  fail "the restored pages are not in the new session"
[[ ! -e $new/lock ]] || fail "the lock stayed after a normal close"
echo "session test: killed run restored, pictures byte-identical, unsaved close kept"
