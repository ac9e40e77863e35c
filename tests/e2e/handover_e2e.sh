#!/usr/bin/env bash
# End to end under Xvfb: the stamp outlives the program when no temporary
# file can hold it. The real program stamps and quits with a TMPDIR it may
# not write and, for root as well, no file larger than 2 kB (RLIMIT_FSIZE:
# STAMP.INI fits, the stamp's PNG does not), and each keeper it can hand to
# (xclip, its own libxcb keeper, its own executable) still serves the stamp
# afterwards, a stamp larger than a pipe holds as well; a keeper that ends or
# hangs, before reading the stamp or without taking the clipboard, is
# reported on standard error, and the program still ends normally.
#
#   handover_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")

keeper_pid=
e2e_cleanup() { [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true; }

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

mkdir -p "$run" "$work/start"
cp "$fixture" "$work/small.ini"
"$render" "$work/small.ini" "$work/small.png" || fail "sealora-render failed"
# A large seal at 300 dpi: a PNG larger than a pipe holds at once (64 kB),
# so the keeper must read while the program writes.
extra=$(printf '透過押印=1\r\n押印解像度=300' | iconv -f UTF-8 -t CP932)
LC_ALL=C awk -v extra="$extra" '{ print } /^\[Par\]\r?$/ { printf "%s\r\n", extra }' "$fixture" |
    sed 's/^KTX=100/KTX=700/; s/^KTY=100/KTY=700/; s/^FontSize=18/FontSize=120/' >"$work/large.ini"
"$render" --dpi 300 --transparent "$work/large.ini" "$work/large.png" || fail "sealora-render failed"
[ "$(stat -c %s "$work/large.png")" -gt 65536 ] || fail "the large stamp is $(stat -c %s "$work/large.png") bytes"

mkdir -p "$work/tmp"
chmod 0555 "$work/tmp"
export TMPDIR="$work/tmp"
file_limit=2048
prlimit=$(command -v prlimit)
# The stamp does not fit, whoever runs the test.
if prlimit --fsize=$file_limit sh -c 'head -c 4096 /dev/zero >"$(mktemp)"' 2>/dev/null; then
    fail "TMPDIR $TMPDIR takes a file of 4 kB"
fi

# Folders for the program's PATH: none with xclip in it, and ones whose
# xclip fails: it reads the image and ends, or hangs, without taking the
# clipboard; or it reads nothing and ends, or hangs. The program's PATH
# holds nothing else: the tools are named in full.
mkdir -p "$work/no-xclip"
for folder in ends hangs ends-unread hangs-unread; do
    mkdir -p "$work/$folder"
    printf '#!/bin/sh\necho $$ >"%s"\n' "$work/$folder.pid" >"$work/$folder/xclip"
    case $folder in *-unread) ;; *) echo "$(command -v cat) >/dev/null" >>"$work/$folder/xclip" ;; esac
    case $folder in
    ends*) echo 'exit 1' >>"$work/$folder/xclip" ;;
    hangs*) echo "exec $(command -v sleep) 60" >>"$work/$folder/xclip" ;;
    esac
    chmod +x "$work/$folder/xclip"
done
# The program alone in a folder: no sealora-clipboard-keeper beside it.
mkdir -p "$work/alone"
cp "$sealora" "$work/alone/sealora"

# stamp_and_quit PROGRAM PATH SEAL: starts PROGRAM with PATH on SEAL.ini,
# stamps, checks the clipboard, moves the window and presses 終了, which
# must store the new place; the program's standard error is in app.log.
runs=0
stamp_and_quit() {
    runs=$((runs + 1))
    cp "$work/$3.ini" "$run/STAMP.INI"
    (cd "$work/start" && PATH=$2 exec "$prlimit" --fsize=$file_limit "$1") >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
    local main
    main=$(window_named '^Sealora-')
    eval "$(xdotool getwindowgeometry --shell "$main")"
    local bar_y=$((Y + HEIGHT - 39))
    xdotool mousemove $((X + 16 + 21)) $((bar_y + 7 + 11)) click 1
    wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear"
    xdotool key Return # ＯＫ is the guide's default button
    wait_for 20 has_png || fail "no image/png on the clipboard after the stamp"
    local left=$((40 + runs * 7)) top=$((30 + runs * 5))
    xdotool windowmove "$main" "$left" "$top"
    wait_for 20 bash -c "xdotool getwindowgeometry --shell $main | grep -qx X=$left" ||
        fail "window did not move to $left,$top"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    bar_y=$((Y + HEIGHT - 39))
    xdotool mousemove $((X + 59 + 22)) $((bar_y + 7 + 11)) click 1
    wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end after 終了"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "program exited with status $status"
    # Files as small as STAMP.INI are still written.
    [ "$(tr -d '\r' <"$run/STAMP.INI" | sed -n 's/^FPos_Left=//p')" = "$left" ] ||
        fail "終了 did not store the window's place"
}

# keeper_of COMMAND_LINE: the process of this display whose arguments, each
# followed by a space, are COMMAND_LINE.
keeper_of() {
    local process
    for process in /proc/[0-9]*; do
        [ "$(tr '\0' ' ' 2>/dev/null <"$process/cmdline")" = "$1" ] || continue
        tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qx "DISPLAY=$display" || continue
        echo "${process#/proc/}"
        return 0
    done
    return 1
}

# --- Each keeper gets the stamp without a temporary file ------------------------
xclip_line="$(command -v xclip) -quiet -selection clipboard -target image/png -in "
cases=(
    "xclip|$sealora|$PATH|small|$xclip_line"
    "xclip, large stamp|$sealora|$PATH|large|$xclip_line"
    "own keeper|$sealora|$work/no-xclip|small|$(dirname "$sealora")/sealora-clipboard-keeper "
    "--keep-clipboard|$work/alone/sealora|$work/no-xclip|small|$work/alone/sealora --keep-clipboard "
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name program path seal line <<<"$entry"
    stamp_and_quit "$program" "$path" "$seal"
    [ ! -s "$work/app.log" ] || fail "$name: the program wrote to standard error: $(cat "$work/app.log")"
    keeper_pid=$(keeper_of "$line") || fail "$name: no keeper running after exit"
    timeout 10 xclip -selection clipboard -t image/png -o >"$work/after.png" ||
        fail "$name: clipboard empty after exit"
    same_image "$work/after.png" "$work/$seal.png" || fail "$name: image after exit differs"
    printf 'taken' | xclip -selection clipboard -i -loops 1
    wait_for 20 bash -c "! kill -0 $keeper_pid" || fail "$name: keeper still running after losing the clipboard"
    keeper_pid=
    log "$name: the stamp outlived the program with no temporary file"
done

# --- A keeper that fails is reported ---------------------------------------------
cases=(
    "ends|small|xclip がクリップボードを受け取らずに終わりました"
    "hangs|small|xclip が 3 秒のうちにクリップボードを受け取りません"
    "ends-unread|large|xclip が印影を読まずに終わりました"
    "hangs-unread|large|xclip が 3 秒のうちに印影を読みません"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r folder seal reason <<<"$entry"
    stamp_and_quit "$sealora" "$work/$folder" "$seal"
    expected="sealora: 終了後のクリップボードに印影を残せませんでした（$reason）"
    [ "$(cat "$work/app.log")" = "$expected" ] ||
        fail "$folder: standard error is '$(cat "$work/app.log")', not '$expected'"
    if has_png; then fail "$folder: the clipboard still offers the stamp"; fi
    # A keeper that never took the clipboard is not left running.
    keeper_pid=$(cat "$work/$folder.pid")
    wait_for 5 bash -c "! kill -0 $keeper_pid" || fail "$folder: the failed keeper is still running"
    keeper_pid=
    log "$folder: reported as '$reason'"
done
log "PASS"
