#!/usr/bin/env bash
# Usage: files_test.sh SOURCE_ROOT METAINFO UDEV_RULE METAINFOGEN
# The package's files as the build writes them, checked with the tools Debian 12 checks them
# with: the desktop entry (desktop-file-validate), the AppStream metadata (appstreamcli,
# pedantic) with a modalias for every device of the udev rule, the manual pages (man's
# warnings, a date that parses), and the metadata generator's refusal of a broken template.
# Exits 77 (skipped) when the validators are not installed (scripts/setup installs them).
set -uo pipefail
src=$1 metainfo=$2 rule=$3 gen=$4
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
fail=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; fail=1; fi; }

check desktop-file-validate "$src/packaging/io.github.tavrix.Tavrix.desktop"
check appstreamcli validate --pedantic --no-net "$metainfo"
check "$src/tests/package/check_modaliases.sh" "$rule" "$metainfo"

# man prints nothing but the page when groff finds nothing to warn about.
man_clean() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
date_parses() {
  local when
  when=$(sed -n 's/^\.TH [^ ]* [0-9] "\{0,1\}\([0-9-]*\)"\{0,1\} .*/\1/p' "$1")
  [ -n "$when" ] && date -d "$when" +%F >/dev/null 2>&1
}
for page in tavrix.1 tavrixctl.1; do
  check man_clean "$src/packaging/$page"
  check date_parses "$src/packaging/$page"
done
# The sections a user looks for, and the commands and options the tools take.
has_all() {
  local page=$1
  shift
  for word in "$@"; do
    grep -qF -- "$word" "$page" || { echo "$page lacks $word"; return 1; }
  done
}
check has_all "$src/packaging/tavrix.1" '.SH ENVIRONMENT' '.SH FILES' '\-\-demo\-model' '\-\-exit\-when\-shown' \
  '\-\-script' '\-\-screenshot' '\-\-help'
check has_all "$src/packaging/tavrixctl.1" '.SH ENVIRONMENT' '.SH FILES' '.BI begin' '.BI action' '\-\-data\-size' \
  '\-\-verbose' '\-\-demo\-state' '\-\-demo\-model' '\-\-kind' '\-\-press' '\-\-layer'

# A template without its one placeholder line is refused, and no metadata is written.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '<component>\n  <provides>\n  </provides>\n</component>\n' > "$work/none.in"
printf '<component>\n  @MODALIASES@\n  @MODALIASES@\n</component>\n' > "$work/twice.in"
for template in none twice; do
  check test "$("$gen" "$work/$template.in" "$work/$template.xml" >/dev/null 2>&1; echo $?)" = 1
  check test ! -e "$work/$template.xml"
done

exit $fail
