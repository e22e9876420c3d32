#!/usr/bin/env bash
# Pictures of every page of the console at 1024x700 and 1920x1080, in English and in Simplified
# Chinese, drawn offscreen into docs/screenshots/ (and the README's main window picture).
#   scripts/screenshots.sh [build dir]      (default build/default; LumarcSoft must be built)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/default}
console="$bin/console/LumarcSoft"
out=docs/screenshots
if [ ! -x "$console" ]; then
    echo "screenshots: $console is not built." >&2
    exit 1
fi
mkdir -p "$out"

# file name | the page's tree item | 1 to show the Frames view docked under it | a dialog over it
pages=(
    "device-set|DeviceSet|0"
    "ultralight|Ultralight|0"
    "mifare-one|MIFARE One|0"
    "iso14443-4|ISO14443-4|0"
    "iso15693|ISO15693|0"
    "iso7816|ISO7816|0"
    "id-card|ID Card|0"
    "des|DES/3DES|0"
    "frames|DeviceSet|1"
    "restore-plan|MIFARE One|0|restore-plan"
)

# No saved window state or language may leak into the pictures.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT

for lang in en zh_CN; do
    for size in 1024x700 1920x1080; do
        for entry in "${pages[@]}"; do
            IFS='|' read -r name item frames dialog <<<"$entry"
            XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=offscreen \
                LUMARC_SCREENSHOT="$out/$name-$size-$lang.png" LUMARC_SCREENSHOT_SIZE="$size" \
                LUMARC_SCREENSHOT_PAGE="$item" LUMARC_SCREENSHOT_FRAMES="$frames" \
                LUMARC_SCREENSHOT_DIALOG="${dialog:-}" "$console" \
                --lang "$lang" 2>/dev/null
        done
    done
done
cp "$out/device-set-1024x700-en.png" "$out/main-window.png"
echo "screenshots: $(ls "$out" | wc -l) pictures in $out"
