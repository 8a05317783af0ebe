#!/usr/bin/env bash
# Tries the README's commands and CI the way a new user would, on a pristine Debian 12: makes a
# minimal root with debootstrap in a temporary folder, clones this repository's HEAD into it,
# and there, as root, runs scripts/run.sh (until the program's window is up, offscreen),
# scripts/test.sh and .ci/run. Prints their output and, at the end, the summaries.
#
#   scripts/fresh-check.sh [MIRROR]      default http://deb.debian.org/debian
#
# Needs root and the network, and takes a while (about 10 GB of disk in TMPDIR). Commit first:
# only committed work is cloned. Not part of .ci/run.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mirror=${1:-http://deb.debian.org/debian}
security_mirror=${mirror%/debian}/debian-security

if [[ $(id -u) -ne 0 ]]; then
  echo "Run as root: it makes a root file system and mounts /proc, /dev and /sys in it." >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends debootstrap
fi
if [[ -n $(git -C "$top" status --porcelain --untracked-files=no) ]]; then
  echo "Note: uncommitted changes are not part of the check." >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/paperloom-fresh.XXXXXX")
root=$work/root
mounted=()

# The processes still running inside the fresh root (after an interruption).
processes_inside() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && echo "${proc#/proc/}"
  done
}

cleanup() {
  local status=$? point pids
  set +e
  pids=$(processes_inside)
  if [[ -n $pids ]]; then
    kill $pids 2>/dev/null
    sleep 2
    pids=$(processes_inside)
    [[ -z $pids ]] || kill -KILL $pids 2>/dev/null
    sleep 1
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do
    point=${mounted[$i]}
    umount -R "$point" 2>/dev/null || umount -R -l "$point"
  done
  # Never delete through a mount that is still there (the host's /dev).
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "Still mounted below $root; left in place." >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "==== debootstrap --variant=minbase bookworm ($mirror)"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# TLS through this network as the host trusts it (an egress proxy's own authority, say): the
# host's local certificate authorities, which ca-certificates adds once the set-up installs it.
if [[ -d /usr/local/share/ca-certificates ]]; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi

commit=$(git -C "$top" rev-parse HEAD)
echo "==== clone of $(git -C "$top" log -1 --format='%h %s' "$commit")"
git clone --quiet --no-local --no-checkout "$top" "$root/src/paperloom"
git -C "$root/src/paperloom" checkout --quiet --detach "$commit"

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
for fs in dev sys; do
  mount --rbind "/$fs" "$root/$fs" && mounted+=("$root/$fs")
  mount --make-rslave "$root/$fs"
done

# What runs inside: a login-like root shell with nothing of the host's environment.
cat >"$root/src/check.sh" <<'EOF'
#!/usr/bin/env bash
set -uo pipefail
cd /src/paperloom
results=()
# step NAME LOG COMMAND...: runs and times one step, its output also going to LOG.
step() {
  local name=$1 log=$2 start=$SECONDS code
  shift 2
  echo
  echo "==== $name"
  "$@" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  results+=("$(printf '%-34s exit %3d  %4d s' "$name" "$code" $((SECONDS - start)))")
  return "$code"
}
# The first window appears: run.sh execs the program, which must still be up 10 s later.
first_window() {
  QT_QPA_PLATFORM=offscreen scripts/run.sh &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [[ $(readlink "/proc/$pid/exe") == */build/app/paperloom ]]; then
      echo "The program started $((SECONDS - start_run)) s after scripts/run.sh began."
      sleep 10
      kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "It ended by itself."; return 1; }
      kill "$pid"
      wait "$pid" 2>/dev/null
      return 0
    fi
    sleep 0.5
  done
  wait "$pid"
  echo "scripts/run.sh ended without starting the program."
  return 1
}
start_run=$SECONDS
status=0
step "scripts/run.sh (first window)" /src/run.log first_window || status=1
step "scripts/test.sh" /src/test.log scripts/test.sh || status=1
step ".ci/run" /src/ci.log .ci/run || status=1
echo
echo "==== Results"
printf '%s\n' "${results[@]}"
exit "$status"
EOF
chmod +x "$root/src/check.sh"

echo "==== in the fresh root"
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
  /src/check.sh || status=$?

echo
echo "==== scripts/test.sh, summary"
grep -E '^[0-9]+% tests passed|^SANE backend tests:|^The following tests|^\s+[0-9]+ - ' \
  "$root/src/test.log" || true
echo
echo "==== .ci/run, summaries"
sed -n '/^==== ctest summary ====/,$p' "$root/src/ci.log" || true
echo
if ((status == 0)); then
  echo "Fresh Debian 12: everything passed."
else
  echo "Fresh Debian 12: FAILED (exit $status)."
fi
exit "$status"
