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

# file name | the page's tree item
pages=(
    "device-set|DeviceSet"
    "ultralight|Ultralight"
    "mifare-one|MIFARE One"
    "iso14443-4|ISO14443-4"
    "iso15693|ISO15693"
    "iso7816|ISO7816"
    "id-card|ID Card"
    "des|DES/3DES"
)

# No saved window state or language may leak into the pictures.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT

for lang in en zh_CN; do
    for size in 1024x700 1920x1080; do
        for entry in "${pages[@]}"; do
            name=${entry%%|*}
            item=${entry#*|}
            XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=offscreen \
                LUMARC_SCREENSHOT="$out/$name-$size-$lang.png" LUMARC_SCREENSHOT_SIZE="$size" \
                LUMARC_SCREENSHOT_PAGE="$item" "$console" --lang "$lang" 2>/dev/null
        done
    done
done
# The Frames view, docked under the device page.
for lang in en zh_CN; do
    for size in 1024x700 1920x1080; do
        XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=offscreen \
            LUMARC_SCREENSHOT="$out/frames-$size-$lang.png" LUMARC_SCREENSHOT_SIZE="$size" \
            LUMARC_SCREENSHOT_PAGE=DeviceSet LUMARC_SCREENSHOT_FRAMES=1 "$console" --lang "$lang" \
            2>/dev/null
    done
done
cp "$out/device-set-1024x700-en.png" "$out/main-window.png"
echo "screenshots: $(ls "$out" | wc -l) pictures in $out"
