#!/usr/bin/env bash
# End to end under Xvfb: the real program stamps, the clipboard serves the
# same image sealora-render draws, the exit button stores the geometry, and
# the image outlives the program until another program takes the clipboard.
#
#   stamp_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")

keeper_pid=
# The clipboard keeper outlives the program; cleanup ends it too.
e2e_cleanup() { [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true; }

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# --- Start the program in a folder with the fixture -------------------------------
mkdir -p "$run" "$work/start"
cp "$fixture" "$run/STAMP.INI"
cp "$fixture" "$work/fixture.ini"
"$render" "$work/fixture.ini" "$work/expected.png" || fail "sealora-render failed"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!

wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
log "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"
main_x=$X main_y=$Y main_w=$WIDTH main_h=$HEIGHT

# The button bar is the bottom 39 pixels; 押印 at 16,7 (42 x 23), 終了 at 59,7.
bar_y=$((main_y + main_h - 39))
xdotool mousemove $((main_x + 16 + 21)) $((bar_y + 7 + 11)) click 1

# --- The guide dialog: press ＯＫ ------------------------------------------------
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear"
guide=$(window_named '^Sealo[^r]')
eval "$(xdotool getwindowgeometry --shell "$guide")"
log "guide $guide at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 437 ] && [ "$HEIGHT" -eq 266 ] || fail "guide is ${WIDTH}x$HEIGHT, not 437x266"
# The guide says the impression is on the clipboard: another program can
# paste it while the guide is still open.
has_png || fail "no image/png on the clipboard while the guide is open"
xclip -selection clipboard -t image/png -o >"$work/stamp.png"
has_window '^Sealo[^r]' || fail "the guide closed before its ＯＫ"
xdotool mousemove $((X + 188 + 38)) $((Y + 217 + 12)) click 1
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^Sealo[^r]' >/dev/null" || fail "guide did not close"

identify "$work/stamp.png" | grep -q ' 105x105 ' || fail "stamp is $(identify "$work/stamp.png")"
same_image "$work/stamp.png" "$work/expected.png" || fail "stamp differs from sealora-render's image"
log "stamp equals sealora-render's image"

# --- Exit stores the geometry ------------------------------------------------------
# Move and resize the window away from the geometry in the fixture first, so
# only the exit can have stored what the file holds afterwards.
new_x=$((main_x + 137)) new_y=$((main_y + 83)) new_w=$((main_w + 41)) new_h=$((main_h + 29))
xdotool windowmove "$main" "$new_x" "$new_y"
xdotool windowsize "$main" "$new_w" "$new_h"
at_new_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    [ "$X" -eq "$new_x" ] && [ "$Y" -eq "$new_y" ] &&
        [ "$WIDTH" -eq "$new_w" ] && [ "$HEIGHT" -eq "$new_h" ]
}
wait_for 20 at_new_geometry ||
    fail "window is at $X,$Y size ${WIDTH}x$HEIGHT, not $new_x,$new_y size ${new_w}x$new_h"
log "main window moved to $new_x,$new_y size ${new_w}x$new_h"
main_x=$new_x main_y=$new_y main_w=$new_w main_h=$new_h
bar_y=$((main_y + main_h - 39))

xdotool mousemove $((main_x + 59 + 22)) $((bar_y + 7 + 11)) click 1
wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end after 終了"
wait "$app_pid" || fail "program exited with status $?"
app_pid=

[ -z "$(ls -A "$work/start")" ] || fail "files written into the start folder: $(ls -A "$work/start")"
ini_value() { tr -d '\r' <"$run/STAMP.INI" | sed -n "s/^$1=//p"; }
for pair in "FPos_Left $main_x" "FPos_Top $main_y" "FPos_Width $main_w" "FPos_Height $main_h"; do
    set -- $pair
    [ "$(ini_value "$1")" = "$2" ] || fail "$1 is '$(ini_value "$1")', expected $2"
done
log "exit stored FPos_Left/Top/Width/Height = $main_x,$main_y,$main_w,$main_h"

# --- The stamp outlives the program --------------------------------------------------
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
keeper_pid=$(find_keeper) || fail "no clipboard keeper is running after exit"
log "keeper $keeper_pid serves the clipboard"
xclip -selection clipboard -t image/png -o >"$work/after.png" || fail "clipboard empty after exit"
same_image "$work/after.png" "$work/expected.png" || fail "image after exit differs"
log "after exit the clipboard still holds the same image"

# Another program takes the clipboard: the keeper ends.
printf 'taken' | xclip -selection clipboard -i -loops 1
wait_for 20 bash -c "! kill -0 $keeper_pid" || fail "keeper $keeper_pid still running after losing the clipboard"
keeper_pid=
[ "$(xclip -selection clipboard -o)" = "taken" ] || fail "the other program's text is not on the clipboard"
log "keeper ended once another program took the clipboard"

# --- Nothing stays behind when another program already holds the stamp ------------
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear the second time"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
bar_y=$((Y + HEIGHT - 39))
xdotool mousemove $((X + 16 + 21)) $((bar_y + 7 + 11)) click 1
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear the second time"
guide=$(window_named '^Sealo[^r]')
eval "$(xdotool getwindowgeometry --shell "$guide")"
xdotool mousemove $((X + 188 + 38)) $((Y + 217 + 12)) click 1
wait_for 20 has_png || fail "no image/png on the clipboard after the second stamp"
# A clipboard manager takes the contents over, as xclip does here.
printf 'managed' | xclip -selection clipboard -i -loops 1
wait_for 20 bash -c "! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png" ||
    fail "xclip did not take the clipboard"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 59 + 22)) $((Y + HEIGHT - 39 + 7 + 11)) click 1
wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end the second time"
app_pid=
if keeper_pid=$(find_keeper); then
    fail "a keeper ($keeper_pid) was started although another program held the clipboard"
fi
keeper_pid=
[ "$(xclip -selection clipboard -o)" = "managed" ] || fail "the manager's contents were lost"
log "no keeper when another program already held the clipboard"

# --- SIGTERM (a session ending, kill) takes the path of 終了 ---------------------------
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear the third time"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 16 + 21)) $((Y + HEIGHT - 39 + 7 + 11)) click 1
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear the third time"
xdotool key Return # ＯＫ is the guide's default button
wait_for 20 has_png || fail "no image/png on the clipboard after the third stamp"
term_x=$((X + 23)) term_y=$((Y + 19))
xdotool windowmove "$main" "$term_x" "$term_y"
moved() { eval "$(xdotool getwindowgeometry --shell "$main")"; [ "$X" -eq "$term_x" ] && [ "$Y" -eq "$term_y" ]; }
wait_for 20 moved || fail "window did not move to $term_x,$term_y"
kill -TERM "$app_pid"
wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end on SIGTERM"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "program ended with status $status on SIGTERM"
[ "$(ini_value FPos_Left)" = "$term_x" ] && [ "$(ini_value FPos_Top)" = "$term_y" ] ||
    fail "SIGTERM stored FPos_Left/Top $(ini_value FPos_Left),$(ini_value FPos_Top), not $term_x,$term_y"
keeper_pid=$(find_keeper) || fail "no clipboard keeper after SIGTERM"
xclip -selection clipboard -t image/png -o >"$work/term.png" || fail "clipboard empty after SIGTERM"
same_image "$work/term.png" "$work/expected.png" || fail "image after SIGTERM differs"
log "SIGTERM stored the geometry and handed the stamp to the keeper"
log "PASS"
