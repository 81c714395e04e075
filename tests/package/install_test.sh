#!/usr/bin/env bash
# Checks a Tavrix package as Debian would (lintian: no error, no warning; the desktop entry
# and the AppStream metadata with their validators; the hardening of its binaries), then
# installs it into a fresh Debian 12 root (debootstrap, minimal variant) with apt, as a user
# would, without recommended packages, and runs the installed tavrixctl and tavrix there
# under a virtual X server, in English and in Chinese. Needs root and Debian's mirror. The
# bootstrapped root is kept as a tarball in build/ so that later runs start from it in seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=$(realpath "$1")
fail=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; fail=1; fi; }

echo "== package test: lintian"
# Errors and warnings fail. An override would ship in the package, in
# /usr/share/lintian/overrides/tavrix, with its reason written beside it; none is needed.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
check test "$(echo "$lintian_out" | grep -c '^[EW]: ')" = 0

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
echo "== package test: desktop entry, AppStream metadata"
check desktop-file-validate "$unpacked/usr/share/applications/io.github.tavrix.Tavrix.desktop"
check appstreamcli validate --pedantic --no-net "$unpacked/usr/share/metainfo/io.github.tavrix.Tavrix.metainfo.xml"
check tests/package/check_modaliases.sh "$unpacked/usr/lib/udev/rules.d/70-tavrix.rules" \
  "$unpacked/usr/share/metainfo/io.github.tavrix.Tavrix.metainfo.xml"
echo "== package test: hardening of the binaries"
hardened() {
  # Read whole first: grep -q ending a pipe early would fail it under pipefail.
  local header segments dynamic symbols
  header=$(readelf -hW "$1") && segments=$(readelf -lW "$1") && dynamic=$(readelf -dW "$1") &&
    symbols=$(readelf --dyn-syms -W "$1") || return 1
  grep -q 'Type: *DYN' <<< "$header" &&              # position-independent
    grep -q GNU_RELRO <<< "$segments" &&             # read-only relocations
    grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<< "$dynamic" && # bound at once
    grep -q '__stack_chk_fail' <<< "$symbols" &&      # the stack protector
    grep -q '__[a-z]*_chk@' <<< "$symbols"            # fortified C library calls
}
for elf in "$unpacked/usr/bin/tavrix" "$unpacked/usr/bin/tavrixctl"; do
  check hardened "$elf"
done
root=$(realpath -m build/package-root)
base=build/package-root-bookworm.tar
mirror=${TAVRIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ ! -f "$base" ]; then
  echo "== package test: bootstrapping a Debian 12 root (once)"
  rm -rf "$root.new"
  debootstrap --variant=minbase bookworm "$root.new" "$mirror" >/dev/null
  tar -C "$root.new" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$root.new"
fi

cleanup() {
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$unpacked"
}
trap cleanup EXIT
cleanup
rm -rf "$root" && mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/tavrix.deb"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== package test: apt installs the package and what it depends on, no recommends"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/tavrix.deb >/dev/null
# What the test itself uses: the virtual X server, and fontconfig's tools to ask which fonts
# the package brought (neither brings a font).
in_root apt-get install -y -qq --no-install-recommends xvfb xauth fontconfig >/dev/null

for f in /usr/bin/tavrix /usr/bin/tavrixctl /usr/share/tavrix/skin/res.xml \
         /usr/lib/udev/rules.d/70-tavrix.rules /usr/share/applications/io.github.tavrix.Tavrix.desktop \
         /usr/share/metainfo/io.github.tavrix.Tavrix.metainfo.xml /usr/share/man/man1/tavrix.1.gz \
         /usr/share/man/man1/tavrixctl.1.gz /usr/share/bash-completion/completions/tavrixctl /usr/share/icons/hicolor/256x256/apps/io.github.tavrix.Tavrix.png \
         /usr/share/icons/hicolor/scalable/apps/io.github.tavrix.Tavrix.svg \
         /usr/share/doc/tavrix/copyright /usr/share/doc/tavrix/changelog.gz; do
  check test -s "$root$f"
done

echo "== package test: the installed tavrixctl"
out=$(in_root env TAVRIX_DATA_DIR=/tmp/data tavrixctl --demo info ms)
echo "$out" | tail -n 1
check test "$(echo "$out" | tail -n 1)" = "result 1"

echo "== package test: the installed tavrix under a virtual X server"
# The screenshot is written once the window has been shown for a moment; the script then ends
# the program.
printf 'wait 3000\nquit\n' > "$root/tmp/quit.script"
mkdir -p "$root/tmp/run" && chmod 700 "$root/tmp/run"
in_root env TAVRIX_DATA_DIR=/tmp/data XDG_RUNTIME_DIR=/tmp/run TAVRIX_TRAY=off \
  xvfb-run -a -s "-screen 0 1280x800x24" timeout 60 tavrix --demo --screenshot /tmp/shot.png --script /tmp/quit.script \
  || { echo "FAILED: tavrix ended with status $?"; fail=1; }
check test -s "$root/tmp/shot.png"
check python3 -c "import sys; d=open(sys.argv[1],'rb').read(24); sys.exit(0 if d[:8]==b'\x89PNG\r\n\x1a\n' and int.from_bytes(d[16:20],'big')>=800 else 1)" "$root/tmp/shot.png"

echo "== package test: the Chinese interface, as an installer presets it"
# A font with simplified Chinese glyphs must have come with the package's dependencies, or
# the texts below would be empty boxes.
zh_fonts=$(in_root fc-list :lang=zh-cn family)
echo "fonts for zh-cn: ${zh_fonts:-none}"
check test -n "$zh_fonts"
mkdir -p "$root/etc/xdg/tavrix"
echo 2020 > "$root/etc/xdg/tavrix/language"
printf 'wait 3000\nprint ms_tab\nscreenshot /tmp/shot-zh.png\nquit\n' > "$root/tmp/zh.script"
rm -rf "$root/tmp/data-zh" "$root/tmp/run" && mkdir -p "$root/tmp/run" && chmod 700 "$root/tmp/run"
zh_out=$(in_root env TAVRIX_DATA_DIR=/tmp/data-zh XDG_RUNTIME_DIR=/tmp/run TAVRIX_TRAY=off \
  xvfb-run -a -s "-screen 0 1280x800x24" timeout 60 tavrix --demo --script /tmp/zh.script) \
  || { echo "FAILED: tavrix in Chinese ended with status $?"; fail=1; }
echo "$zh_out" | grep '^ms_tab' || true
check test "$(echo "$zh_out" | grep '^ms_tab' | cut -f2)" = "text=鼠标"
check scripts/check-screenshot "$root/tmp/shot-zh.png"
rm -f "$root/etc/xdg/tavrix/language"
mkdir -p build/package
cp "$root/tmp/shot-zh.png" build/package/installed-zh.png 2>/dev/null || true

exit $fail
