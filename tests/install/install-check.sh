#!/usr/bin/env bash
# Installs the build tree into a temporary DESTDIR and uses it as an installed copy would be
# used: the batch tool's help, version and a conversion of two pictures, the scanner bridge
# found in the private library folder, the desktop program started under Xvfb with files on
# its command line (it must write only into the user's data folder, never into the prefix),
# the man page against --help, and the desktop entry and AppStream metadata validated.
# Usage: install-check.sh BUILD-DIR FIXTURES-DIR APP-ID
set -euo pipefail
build=$1
fixtures=$2
app_id=$3
for tool in xvfb-run desktop-file-validate appstreamcli; do
  command -v "$tool" > /dev/null || { echo "the install check needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" --prefix /usr > "$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
prefix=$work/root/usr
for file in bin/paperloom bin/paperloom-cli share/paperloom/Languages/English.txt \
            share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/256x256/apps/$app_id.png \
            share/man/man1/paperloom-cli.1.gz; do
  [[ -e $prefix/$file ]] || fail "$file is not installed"
done
bridge=$(find "$prefix/lib" -path '*/paperloom/libpaperloom_sane_dsm.so')
[[ -n $bridge ]] || fail "the scanner bridge is not in lib/.../paperloom/"
echo "installed: $(cd "$prefix" && find . -type f | wc -l) files, bridge at ${bridge#"$prefix"/}"

# Nothing may be written into the prefix from here on.
manifest() { (cd "$work/root" && find . -printf '%p %s %T@\n' | sort); }
manifest > "$work/before.txt"

home=$work/home
mkdir -p "$home"
export HOME=$home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cli=$prefix/bin/paperloom-cli

"$cli" --help > "$work/help.txt" || fail "paperloom-cli --help failed"
"$cli" --version | grep -q '^paperloom-cli [0-9]' || fail "paperloom-cli --version"
(cd "$work" && "$cli" -q "$fixtures/pdf/report-page.jpg" "$fixtures/pdf/report-page.jpg" -o two.pdf) ||
  fail "the installed batch tool could not convert two pictures"
pages=$(pdfinfo "$work/two.pdf" | sed -n 's/^Pages: *//p')
[[ $pages == 2 ]] || fail "the conversion has $pages pages, not 2"
echo "paperloom-cli converted two pictures into a PDF of $pages pages"

# The bridge is loaded from the private folder: it lists the SANE test device.
mkdir -p "$work/sane"
echo test > "$work/sane/dll.conf"
SANE_CONFIG_DIR=$work/sane "$cli" --list-sources > "$work/sources.txt" 2>&1 ||
  { cat "$work/sources.txt" >&2; fail "--list-sources through the installed bridge"; }
grep -q 'test:0' "$work/sources.txt" || { cat "$work/sources.txt" >&2; fail "no test device listed"; }
echo "the installed bridge lists: $(tr '\n' ' ' < "$work/sources.txt")"

# Every long option of --help is described in the man page.
zcat "$prefix/share/man/man1/paperloom-cli.1.gz" > "$work/man.txt"
for option in $(grep -oE -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u); do
  grep -qF -- "$(sed 's/-/\\-/g' <<< "$option")" "$work/man.txt" ||
    fail "the man page does not describe $option"
done

# The desktop program from the prefix, with two files to import at start-up.
data=$home/.local/share/Paperloom
PAPERLOOM_CLOSE_AFTER_MS=3000 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$prefix/bin/paperloom" "$fixtures/pdf/report-page.jpg" "$fixtures/pdf/report-page.jpg" \
  > "$work/program.log" 2>&1 || { cat "$work/program.log" >&2; fail "the installed program did not end normally"; }
[[ -f $data/settings.ini ]] || fail "settings.ini is not in the user's data folder"
[[ -f $data/temp.jpg ]] || fail "the files on the command line were not imported"
echo "the installed program wrote $(cd "$data" && ls | tr '\n' ' ')into the user's data folder"

manifest > "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" > "$work/changed.txt" ||
  { cat "$work/changed.txt" >&2; fail "something was written into the prefix"; }

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "metadata"
echo "desktop entry and metadata are valid"
