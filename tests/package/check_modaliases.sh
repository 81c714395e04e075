#!/usr/bin/env bash
# Usage: check_modaliases.sh RULES METAINFO
# Software centres offer a package for a plugged-in device by the modaliases of its AppStream
# metadata: every vendor:product pair the udev rule opens must be there, in the upper-case hex
# of the kernel's USB modalias. Exits 1 naming each missing pair, or when the rule holds none.
set -euo pipefail
rule=$1 metainfo=$2
pairs=$(sed -n 's/.*ATTRS{idVendor}=="\([0-9a-fA-F]*\)".*ATTRS{idProduct}=="\([0-9a-fA-F]*\)".*/\1 \2/p' "$rule")
if [ -z "$pairs" ]; then
  echo "$rule: no device"
  exit 1
fi
missing=0
while read -r vendor product; do
  if ! grep -q "<modalias>usb:v${vendor^^}p${product^^}d\*</modalias>" "$metainfo"; then
    echo "$metainfo: no modalias for $vendor:$product"
    missing=1
  fi
done <<< "$pairs"
exit $missing
