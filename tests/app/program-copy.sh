# Sourced by the tests that run the real program: checks the tools they need and copies the
# program into a fresh work folder ($work, removed on exit), as an unpacked portable copy.
# Usage: source program-copy.sh TEST-NAME PATH-TO-PAPERLOOM TOOL...
test_name=$1
program=$2
shift 2
for tool in "$@"; do
  command -v "$tool" > /dev/null || { echo "$test_name needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/paperloom"
# What start-up looks for beside the program: without it a message would wait for an answer.
for beside in Languages libpaperloom_sane_dsm.so; do
  if [[ -e $(dirname "$program")/$beside ]]; then cp -r "$(dirname "$program")/$beside" "$work/"; fi
done
