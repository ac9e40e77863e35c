#!/usr/bin/env bash
# End to end under Xvfb: the README's "Your first seal in one minute",
# followed as written from a first start (no STAMP.INI yet). "ﾂｰﾙ" →
# "角印機能設定", 3 in "行・列", a click into each box and one character of
# 株式会社見本商事印 typed in the README's order (right column first, each
# column from the top), 角印大きさ and フォントサイズ as it says, "OK",
# then "押印" and the guide's ＯＫ. The boxes must hold exactly the typed
# characters (no full-width space left over from the first start), and the
# clipboard image must be the seal sealora-render draws from that
# STAMP.INI.
#
#   first_seal_e2e.sh SEALORA SEALORA_RENDER README [SCREENSHOT_DIR]
#
# The grid, the characters, the size and the font size are read from the
# README's section, so that the test follows the text as it stands.
#
# With SCREENSHOT_DIR the screen is saved there after the typing
# (first-seal-designer.png) and after the stamp (first-seal-main.png).
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
readme=$(readlink -f "$3")
shots=${4:-}

# $shots also receives a screenshot when the test fails.
# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"

# A home of the test's own: the program makes its folder in it.
export HOME="$work/home"
mkdir -p "$HOME"

ini_value() { # ini_value KEY: the value in STAMP.INI, as UTF-8
    iconv -f CP932 -t UTF-8 "$run/STAMP.INI" | tr -d '\r' | sed -n "s/^$1=//p"
}

# --- The steps as the README gives them ----------------------------------------------
# The section as one line, so that a wrapped sentence still matches.
steps=$(sed -n '/^## Your first seal in one minute/,/^Or start from an example/p' "$readme" |
    tr '\n' ' ' | tr -s ' ')
[ -n "$steps" ] || fail "the README has no first-seal section"
grid=$(printf '%s' "$steps" | sed -n 's/.*Pick \([1-6]\) in "行・列".*/\1/p')
seal_text=$(printf '%s' "$steps" | sed -n 's/.* so \([^ ]*\) goes .*/\1/p')
size=$(printf '%s' "$steps" | sed -n 's/.*"角印大きさ".* until it shows \([0-9]*\),.*/\1/p')
font_size=$(printf '%s' "$steps" | sed -n 's/.*"フォントサイズ" until it shows \([0-9]*\)\..*/\1/p')
log "README: grid $grid, characters $seal_text, size $size, font size $font_size"
[ "$grid" = "3" ] || fail "the README's grid is '$grid'; this test types a 3 x 3 seal"
[ "${#seal_text}" -eq 9 ] || fail "the README's seal text '$seal_text' is not 9 characters"
for part in "${seal_text:0:3} into the right column" "${seal_text:3:3} into the middle one" \
    "${seal_text:6:3} into the left one"; do
    printf '%s' "$steps" | grep -qF "$part" || fail "the README does not say '$part'"
done
if ! { [ -n "$size" ] && [ "$size" -ge 21 ] && [ "$size" -le 143 ]; }; then
    fail "the README's seal size '$size' is not one 角印大きさ reaches"
fi
if ! { [ -n "$font_size" ] && [ "$font_size" -gt 9 ] && [ "$font_size" -le 50 ]; }; then
    fail "the README's font size '$font_size' is not one above the first start's 9"
fi

start_xvfb

# --- 1. A first start: no settings at all ------------------------------------------
[ ! -e "$run" ] || fail "$run exists before the first start"
mkdir -p "$work/start"
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
log "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"
main_x=$X main_y=$Y

# --- 2. ﾂｰﾙ → 角印機能設定 -----------------------------------------------------------
# The menu bar holds "ﾌｧｲﾙ" and then "ﾂｰﾙ"; the designer is the first item of
# "ﾂｰﾙ".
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
designer=$(window_named '^角印書式設定$')
eval "$(xdotool getwindowgeometry --shell "$designer")"
log "designer $designer at $X,$Y size ${WIDTH}x$HEIGHT"
dx=$X dy=$Y bar=$((HEIGHT - 30))
sleep 0.5

# 行・列 (ComboBox1 at 369,131, 35 x 20): its list opened with the arrow,
# 3 picked.
click $((dx + 369 + 28)) $((dy + 131 + 10))
xdotool key "$grid" Return
sleep 0.3

# One click into each box, then its character; no selecting, no deleting:
# the box selects its text when it takes the focus. The columns' boxes are
# at x 296 (the right column, c = 1), 270 and 243; rows at y 12, 35, 58.
column_x=(0 296 270 243)
row_y=(0 12 35 58)
i=0
for c in 1 2 3; do
    for r in 1 2 3; do
        click $((dx + ${column_x[$c]} + 11)) $((dy + ${row_y[$r]} + 11))
        xdotool type --delay 100 "${seal_text:$i:1}"
        sleep 0.2
        i=$((i + 1))
    done
done

# 3. The number boxes take no typing: the mouse wheel over them steps them
# as their ▲ does. 角印大きさ (Edit1 at 13,189) from the first start's 10:
# the first step goes to the bound 20 and on to 21, so size - 20 notches.
# フォントサイズ (Edit9 at 341,102) from 9: font size - 9 notches.
wheel_up() { # wheel_up LEFT TOP NOTCHES
    xdotool mousemove $((dx + $1 + 10)) $((dy + $2 + 10))
    sleep 0.2
    xdotool click --repeat "$3" --delay 20 4
    sleep 0.3
}
wheel_up 13 189 $((size - 20))
wheel_up 341 102 $((font_size - 9))
sleep 0.5
[ -n "$shots" ] && import -window root "$shots/first-seal-designer.png"

# OK: Button6 at 299,4 in the bottom bar, the window's bottom 30 pixels.
click $((dx + 299 + 29)) $((dy + bar + 4 + 10))
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^角印書式設定\$' | grep -q ." ||
    fail "the designer did not close after OK"
log "designer closed with OK"

# --- STAMP.INI holds the grid and exactly the typed characters ----------------------
[ "$(ini_value '行列')" = "3" ] || fail "grid size is '$(ini_value '行列')', not 3"
i=0
for c in 1 2 3; do
    for r in 1 2 3; do
        want=${seal_text:$i:1}
        got=$(ini_value "$c$r")
        [ "$got" = "$want" ] || fail "cell $c$r holds '$got' ($(printf %s "$got" | od -An -tx1)), not '$want'"
        i=$((i + 1))
    done
done
if [ "$(ini_value KTX)" != "$size" ] || [ "$(ini_value KTY)" != "$size" ]; then
    fail "the seal reaches $(ini_value KTX) x $(ini_value KTY), not $size x $size"
fi
[ "$(ini_value FontSize)" = "$font_size" ] ||
    fail "font size is '$(ini_value FontSize)', not $font_size"
log "STAMP.INI holds 行列=3, $seal_text cell by cell, size $size and font size $font_size"

# --- 4. 押印, then the guide's ＯＫ ----------------------------------------------------
cp "$run/STAMP.INI" "$work/seal.ini"
"$render" "$work/seal.ini" "$work/expected.png" || fail "sealora-render failed"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
# The button bar is the bottom 39 pixels; 押印 at 16,7 (42 x 23).
click $((X + 16 + 21)) $((Y + HEIGHT - 39 + 7 + 11))
# A first start shows the guide: its ＯＫ at 188,217 (76 x 25).
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear"
guide=$(window_named '^Sealo[^r]')
eval "$(xdotool getwindowgeometry --shell "$guide")"
click $((X + 188 + 38)) $((Y + 217 + 12))

wait_for 20 has_png || fail "no image/png on the clipboard after the stamp"
xclip -selection clipboard -t image/png -o >"$work/stamp.png"
sleep 0.3
[ -n "$shots" ] && import -window root "$shots/first-seal-main.png"
[ -n "$shots" ] && cp "$work/stamp.png" "$shots/first-seal-stamp.png"
same_image "$work/stamp.png" "$work/expected.png" || fail "stamp differs from the saved seal"
log "the clipboard holds the seal of STAMP.INI"
log "PASS"
