#!/usr/bin/env bash
# Installs a Tavrix package into a fresh Debian 12 root (debootstrap, minimal variant) with
# apt, as a user would, and runs the installed tavrixctl and tavrix there under a virtual X
# server. Needs root and Debian's mirror. The bootstrapped root is kept as a tarball in
# build/ so that later runs start from it in seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=$(realpath "$1")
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

echo "== package test: apt installs the package and what it depends on"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/tavrix.deb xvfb xauth >/dev/null

fail=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; fail=1; fi; }
for f in /usr/bin/tavrix /usr/bin/tavrixctl /usr/share/tavrix/skin/res.xml \
         /usr/lib/udev/rules.d/70-tavrix.rules /usr/share/applications/io.github.tavrix.Tavrix.desktop \
         /usr/share/metainfo/io.github.tavrix.Tavrix.metainfo.xml /usr/share/man/man1/tavrix.1.gz \
         /usr/share/man/man1/tavrixctl.1.gz /usr/share/bash-completion/completions/tavrixctl /usr/share/icons/hicolor/256x256/apps/io.github.tavrix.Tavrix.png \
         /usr/share/icons/hicolor/scalable/apps/io.github.tavrix.Tavrix.svg; do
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

exit $fail
