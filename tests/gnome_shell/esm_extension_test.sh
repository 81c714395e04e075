#!/usr/bin/env bash
# Loads the GNOME Shell 45+ extension (an ES module) in gjs, outside the Shell: the Shell's
# own modules are replaced by stand-ins, which record what the extension connects. Checks that
# the module parses, exports its class by default, connects on enable, disconnects on disable
# and reports a window as WindowActivated's (iss). Skips (77) without gjs.
set -euo pipefail
source_dir=$1
gjs=${GJS:-/usr/bin/gjs}
[ -x "$gjs" ] || { echo "no gjs: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
extension="$source_dir/packaging/gnome-shell/45/tavrix-foreground@tavrix.github.io/extension.js"
# The two imports of the Shell's own modules, and nothing else, are pointed at the stand-ins.
sed -e "s|'gi://Shell'|'./shell-stub.js'|" \
    -e "s|'resource:///org/gnome/shell/extensions/extension.js'|'./extension-stub.js'|" "$extension" > "$work/extension.js"
[ "$(grep -c "stub.js'" "$work/extension.js")" = 2 ] || { echo "the extension's imports changed"; exit 1; }
cp "$here/shell-stub.js" "$here/extension-stub.js" "$here/esm_driver.js" "$work/"
"$gjs" -m "$work/esm_driver.js"
