#!/usr/bin/env bash
# End to end under Xvfb: the designer opens from the "ﾂｰﾙ" menu of the real
# program, characters typed into its cells and a new grid size reach
# STAMP.INI when "OK" is pressed, and the next stamp's clipboard image is
# the seal with those characters.
#
#   designer_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI [SCREENSHOT_DIR]
#
# With SCREENSHOT_DIR the open designer is saved there as designer.png.
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")
shots=${4:-}

# $shots also receives a screenshot when the test fails.
# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"

ini_value() { # ini_value KEY: the value in STAMP.INI, as UTF-8
    iconv -f CP932 -t UTF-8 "$run/STAMP.INI" | tr -d '\r' | sed -n "s/^$1=//p"
}

start_xvfb

# --- The program, in a folder with the fixture ----------------------------------
mkdir -p "$run" "$work/start"
cp "$fixture" "$run/STAMP.INI"
cp "$fixture" "$work/before.ini"
"$render" "$work/before.ini" "$work/before.png" || fail "sealora-render failed"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
log "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"
main_x=$X main_y=$Y

# --- ﾂｰﾙ > 角印機能設定 ------------------------------------------------------------
# The menu bar holds "ﾌｧｲﾙ" and then "ﾂｰﾙ"; the designer is the first item of
# "ﾂｰﾙ", reached with the arrow key once the menu is open.
opened=
for x in 50 55 60 45 65; do
    click $((main_x + x)) $((main_y + 10))
    xdotool key Down Return
    if wait_for 5 has_window '^角印書式設定$'; then
        opened=yes
        break
    fi
    xdotool key Escape Escape
done
[ -n "$opened" ] || fail "the designer did not open from the ﾂｰﾙ menu"
[ -f "$run/TEMP.INI" ] || fail "TEMP.INI was not made when the designer opened"
designer=$(window_named '^角印書式設定$')
eval "$(xdotool getwindowgeometry --shell "$designer")"
log "designer $designer at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 523 ] && [ "$HEIGHT" -eq 346 ] || fail "designer is ${WIDTH}x$HEIGHT, not 523x346"
dx=$X dy=$Y bar=$((HEIGHT - 30))
sleep 0.5
[ -n "$shots" ] && import -window "$designer" "$shots/designer.png"

# --- Type into two cells and change the grid size ------------------------------------
# Cell 33 is Edit14 at 243,58 and cell 41 Edit32 at 217,12 (23 x 23 each);
# the grid-size box ComboBox1 is at 369,131.
type_into() { # type_into LEFT TOP TEXT
    click $((dx + $1 + 8)) $((dy + $2 + 11))
    xdotool key ctrl+a
    xdotool type --delay 100 "$3"
    sleep 0.3
}
type_into 243 58 '印'
type_into 217 12 '鑑'
type_into 369 131 '4'
[ -n "$shots" ] && import -window "$designer" "$shots/designer-typed.png"

# --- OK: Button6 at 299,4 in the bottom bar, the bottom 30 pixels ---------------
click $((dx + 299 + 29)) $((dy + bar + 4 + 10))
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^角印書式設定\$' | grep -q ." ||
    fail "the designer did not close after OK"
log "designer closed with OK"

[ "$(ini_value '行列')" = "4" ] || fail "grid size is '$(ini_value '行列')', not 4"
[ "$(ini_value 33)" = "印" ] || fail "cell 33 is '$(ini_value 33)'"
[ "$(ini_value 41)" = "鑑" ] || fail "cell 41 is '$(ini_value 41)'"
[ "$(ini_value 11)" = "株" ] || fail "cell 11 is '$(ini_value 11)'"
log "STAMP.INI holds 行列=4, 33=印, 41=鑑"

# --- The next stamp shows them ----------------------------------------------------
cp "$run/STAMP.INI" "$work/after.ini"
"$render" "$work/after.ini" "$work/expected.png" || fail "sealora-render failed"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
# The button bar is the bottom 39 pixels; 押印 at 16,7 (42 x 23).
click $((X + 16 + 21)) $((Y + HEIGHT - 39 + 7 + 11))
# The guide dialog first: its ＯＫ at 188,217 (76 x 25).
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear"
guide=$(window_named '^Sealo[^r]')
eval "$(xdotool getwindowgeometry --shell "$guide")"
click $((X + 188 + 38)) $((Y + 217 + 12))

wait_for 20 has_png || fail "no image/png on the clipboard after the stamp"
xclip -selection clipboard -t image/png -o >"$work/stamp.png"
[ -n "$shots" ] && cp "$work/stamp.png" "$shots/stamp.png"
same_image "$work/stamp.png" "$work/expected.png" || fail "stamp differs from the saved seal"
if same_image "$work/stamp.png" "$work/before.png" >/dev/null; then
    fail "stamp is the seal from before the designer"
fi
log "stamp is the seal with the new characters and grid size"
log "PASS"
