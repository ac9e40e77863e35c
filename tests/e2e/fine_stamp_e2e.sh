#!/usr/bin/env bash
# End to end under Xvfb with "透過で押印" and "高画質で押印（300dpi）" on in
# STAMP.INI: the clipboard's image/png is the transparent 300-dpi seal, with
# its alpha and a 300-dpi resolution (so a paste keeps the 96-dpi seal's
# printed size), equal to sealora-render's, and the clipboard keeper serves
# the same PNG after the program has ended.
#
#   fine_stamp_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")

keeper_pid=
e2e_cleanup() { [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true; }

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# The fixture with the two switches on and the guide off, written as the
# first keys of [Par] so that they are the ones read.
mkdir -p "$run" "$work/start"
extra=$(printf '透過押印=1\r\n押印解像度=300\r\nｶﾞｲﾄﾞMSG=0' | iconv -f UTF-8 -t CP932)
LC_ALL=C awk -v extra="$extra" '{ print } /^\[Par\]\r?$/ { printf "%s\r\n", extra }' \
    "$fixture" >"$run/STAMP.INI"
cp "$run/STAMP.INI" "$work/settings.ini"
"$render" --dpi 300 --transparent "$work/settings.ini" "$work/expected.png" ||
    fail "sealora-render failed"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
bar_y=$((Y + HEIGHT - 39))
xdotool mousemove $((X + 16 + 21)) $((bar_y + 7 + 11)) click 1
wait_for 20 has_png || fail "no image/png on the clipboard after the stamp"

check_png() { # check_png FILE WHEN
    local info size channels per_cm units
    info=$(identify -format '%wx%h %[channels] %x %U' "$1")
    log "$2: $info"
    read -r size channels per_cm units <<<"$info"
    [ "$size" = 328x328 ] && [ "$channels" = srgba ] && [ "$units" = PixelsPerCentimeter ] &&
        awk -v r="$per_cm" 'BEGIN { exit !(r * 2.54 > 299.5 && r * 2.54 < 300.5) }' ||
        fail "$2: not a 328x328 PNG with alpha at 300 dpi: $info"
    same_image "$1" "$work/expected.png" || fail "$2: differs from sealora-render's image"
}
xclip -selection clipboard -t image/png -o >"$work/stamp.png"
check_png "$work/stamp.png" "stamp"

xdotool mousemove $((X + 59 + 22)) $((bar_y + 7 + 11)) click 1
wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end after 終了"
app_pid=
find_keeper() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        # The program's own keeper, or xclip, which the program hands to
        # when it is installed.
        case "$(tr '\0' ' ' 2>/dev/null </proc/$pid/cmdline)" in
        "$sealora --keep-clipboard " | "$(command -v xclip) -quiet -selection clipboard -target image/png -in ") ;;
        *) continue ;;
        esac
        tr '\0' '\n' </proc/$pid/environ 2>/dev/null | grep -qx "DISPLAY=$display" || continue
        echo "$pid"
        return 0
    done
    return 1
}
wait_for 10 find_keeper || fail "no clipboard keeper is running after exit"
keeper_pid=$(find_keeper)
xclip -selection clipboard -t image/png -o >"$work/after.png" || fail "clipboard empty after exit"
check_png "$work/after.png" "after exit"
log "PASS"
