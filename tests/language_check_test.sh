#!/usr/bin/env bash
# The language check on a copy of the skin: it passes as the skin is, and fails naming the
# key when a layout shows a text or tooltip key that no language file has.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/repo"
cp -r "$src/skin" "$tmp/repo/skin"
python3 "$src/scripts/check-language-keys" "$tmp/repo" >/dev/null

for attribute in textid tooltipid; do
  key="ui_probe_${attribute}_that_no_language_file_has"
  echo "<Window><Button name=\"probe\" $attribute=\"$key\"/></Window>" > "$tmp/repo/skin/probe.xml"
  if python3 "$src/scripts/check-language-keys" "$tmp/repo" >/dev/null 2>"$tmp/err"; then
    echo "the check passed a layout whose $attribute names a missing key"
    exit 1
  fi
  for file in lan_en.xml lan_cn.xml lan_sn.xml; do
    grep -q "$file: lacks '$key'" "$tmp/err" || { echo "$file not named for $key:"; cat "$tmp/err"; exit 1; }
  done
done
echo "the language check catches layout keys missing from the language files"
