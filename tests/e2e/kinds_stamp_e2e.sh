#!/usr/bin/env bash
# End to end under Xvfb: each seal kind (丸印, 日付印, 角印) is chosen from
# "ﾂｰﾙ" > "印の種類" of the real program, stored in STAMP.INI, and stamped with
# 押印; the clipboard then holds exactly what sealora-render draws from that
# STAMP.INI (the 日付印 with today's date, the day before or after the press
# when the run crosses midnight). The two kind designers open from the same
# menu, and closing them with Esc leaves the file byte for byte as it was.
#
#   kinds_stamp_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI [SCREENSHOT_DIR]
#
# With SCREENSHOT_DIR the open designers are saved there as round.png and
# date.png, and the screen after each stamp as stamp-KIND.png.
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")
shots=${4:-}
[ -z "$shots" ] || shots=$(readlink -f "$shots")

# xclip holding the placeholder text, and the clipboard keeper the program
# hands its last stamp to, end with the display.
# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"

ini_value() { # ini_value KEY: the value in STAMP.INI, as UTF-8
    iconv -f CP932 -t UTF-8 "$run/STAMP.INI" | tr -d '\r' | sed -n "s/^$1=//p"
}

# Nothing of the run reaches the user's home.
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"

start_xvfb

# --- A settings file with both other kinds set up -----------------------------------
# Colours, faces and styles of their own, so that a stamp that ignored the
# kind's settings would differ from sealora-render's image.
mkdir -p "$run" "$work/start"
cp "$fixture" "$run/STAMP.INI"
{
    printf '[丸印]\r\n直径=16\r\nﾍﾟﾝｶﾗｰ=clGreen\r\n線種=1\r\nFont=IPAGothic\r\nFontStyle=1\r\n'
    printf 'FontColor=clBlue\r\n配置=1\r\n中央文字=佐藤\r\n外周文字=株式会社シーロラ\r\n'
    printf '[日付印]\r\nﾍﾟﾝｶﾗｰ=clBlue\r\nFont=IPAMincho\r\nFontStyle=2\r\nFontColor=clBlack\r\n'
    printf '上段文字=経理課\r\n下段文字=田中\r\n'
} | iconv -f UTF-8 -t CP932 >>"$run/STAMP.INI"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')

# tool_menu KEYS... CHECK...: opens "ﾂｰﾙ" (the second title of the menu bar),
# presses the keys and waits for CHECK; tries a few places on the title, as
# the title's width depends on the font.
tool_menu() {
    local keys=() x
    while [ "$1" != "--" ]; do
        keys+=("$1")
        shift
    done
    shift
    for x in 50 55 60 45 65; do
        eval "$(xdotool getwindowgeometry --shell "$main")"
        click $((X + x)) $((Y + 10))
        xdotool key "${keys[@]}"
        if wait_for 5 "$@"; then
            return 0
        fi
        xdotool key Escape Escape Escape
        sleep 0.3
    done
    return 1
}

kind_is() { [ "$(ini_value '印種類')" = "$1" ]; }

# Clears the clipboard with a text of our own, so the next image/png can only
# come from the next stamp.
take_clipboard() {
    printf 'none' | xclip -selection clipboard -i
    wait_for 10 bash -c "! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png" ||
        fail "could not clear the clipboard"
}

# stamp NAME: presses 押印, answers the guide and saves the clipboard's image
# as $work/NAME.png.
stamp() {
    take_clipboard
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The button bar is the bottom 39 pixels; 押印 at 16,7 (42 x 23).
    xdotool mousemove $((X + 16 + 21)) $((Y + HEIGHT - 39 + 7 + 11)) click 1
    wait_for 20 has_window '^Sealo[^r]' || fail "$1: guide dialog did not appear"
    xdotool key Return # ＯＫ is the guide's default button
    wait_for 20 has_png || fail "$1: no image/png on the clipboard after the stamp"
    xclip -selection clipboard -t image/png -o >"$work/$1.png"
    [ -n "$shots" ] && import -window root "$shots/stamp-$1.png"
    return 0
}

# --- Each kind: ﾂｰﾙ > 印の種類 > KIND, then 押印 ----------------------------------------
# "印の種類" is the sixth item of "ﾂｰﾙ"; its items are 角印, 丸印, 日付印.
for entry in "round 1" "date 2" "square 0"; do
    read -r name kind <<<"$entry"
    downs=()
    for _ in $(seq "$kind"); do downs+=(Down); done
    tool_menu Down Down Down Down Down Down Right "${downs[@]}" Return -- kind_is "$kind" ||
        fail "$name: 印の種類 did not store kind $kind (印種類='$(ini_value '印種類')')"
    log "$name: chosen from 印の種類, STAMP.INI holds 印種類=$kind"
    sleep 0.5

    cp "$run/STAMP.INI" "$work/$name.ini"
    before=$(date +%F)
    stamp "$name"
    after=$(date +%F)
    "$render" "$work/$name.ini" "$work/$name-expected.png" --date "$before" ||
        fail "$name: sealora-render failed"
    if same_image "$work/$name.png" "$work/$name-expected.png"; then
        log "$name: stamp equals sealora-render's image ($(identify -format '%wx%h' "$work/$name.png"))"
    elif [ "$after" != "$before" ]; then
        # Midnight passed during the press: the stamp shows the new day.
        "$render" "$work/$name.ini" "$work/$name-after.png" --date "$after" ||
            fail "$name: sealora-render failed"
        same_image "$work/$name.png" "$work/$name-after.png" ||
            fail "$name: stamp differs from sealora-render's image of $before and of $after"
        log "$name: stamp equals sealora-render's image of $after"
    else
        fail "$name: stamp differs from sealora-render's image"
    fi
done

# The three stamps are three different seals.
! same_image "$work/round.png" "$work/date.png" 2>/dev/null || fail "丸印 and 日付印 stamps are equal"
! same_image "$work/square.png" "$work/round.png" 2>/dev/null || fail "角印 and 丸印 stamps are equal"
# The 日付印's image depends on its date: another day draws another seal.
"$render" "$work/date.ini" "$work/date-other.png" --date 2001-02-03 || fail "sealora-render failed"
! same_image "$work/date.png" "$work/date-other.png" 2>/dev/null ||
    fail "the 日付印 of another day draws the same image"

# --- The two designers open from ﾂｰﾙ; Esc leaves the file as it was -------------------
# "丸印機能設定" and "日付印機能設定" are the seventh and eighth items.
cp "$run/STAMP.INI" "$work/before-designers.ini"
for entry in "round 7 丸印機能設定" "date 8 日付印機能設定"; do
    read -r name count title <<<"$entry"
    downs=()
    for _ in $(seq "$count"); do downs+=(Down); done
    tool_menu "${downs[@]}" Return -- has_window "^$title\$" || fail "$title did not open"
    designer=$(window_named "^$title\$")
    eval "$(xdotool getwindowgeometry --shell "$designer")"
    log "$title open at $X,$Y size ${WIDTH}x$HEIGHT"
    sleep 0.5
    [ -n "$shots" ] && import -window root "$shots/$name.png"
    xdotool key Escape
    wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$title\$' | grep -q ." ||
        fail "$title did not close on Esc"
    cmp -s "$run/STAMP.INI" "$work/before-designers.ini" || fail "closing $title changed STAMP.INI"
done
log "both designers closed without changing STAMP.INI"

# --- A colour picked in the 丸印 designer reaches the file and the stamp ---------------
# The keyboard walks 直径 and 線の太さ to the first 線色 item, 赤色 (the
# 丸印 is green, so その他 is selected); two Rights reach 青色, Space selects
# it, and Enter is OK.
tool_menu Down Down Down Down Down Down Down Return -- has_window '^丸印機能設定$' ||
    fail "丸印機能設定 did not open again"
sleep 0.5
xdotool key Tab Tab
sleep 0.2
xdotool key Right Right
sleep 0.2
xdotool key space
sleep 0.3
[ -n "$shots" ] && import -window root "$shots/round-blue.png"
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^丸印機能設定\$' | grep -q ." ||
    fail "丸印機能設定 did not close on Enter"
round_pen() { iconv -f CP932 -t UTF-8 "$run/STAMP.INI" | tr -d '\r' | sed -n '/^\[丸印\]/,/^\[/s/^ﾍﾟﾝｶﾗｰ=//p'; }
[ "$(round_pen)" = "clBlue" ] || fail "the 丸印's pen colour is '$(round_pen)', not clBlue"
tool_menu Down Down Down Down Down Down Right Down Return -- kind_is 1 || fail "丸印 not chosen again"
cp "$run/STAMP.INI" "$work/blue.ini"
stamp blue
"$render" "$work/blue.ini" "$work/blue-expected.png" || fail "sealora-render failed"
same_image "$work/blue.png" "$work/blue-expected.png" || fail "the blue 丸印's stamp differs from sealora-render's image"
! same_image "$work/blue.png" "$work/round.png" 2>/dev/null || fail "the blue 丸印 stamps as the green one"
log "青色 picked in 丸印機能設定 is stored (ﾍﾟﾝｶﾗｰ=clBlue) and stamped"
log "PASS"
