#!/usr/bin/env bash
# End to end under Xvfb: one running copy per program folder. A second start
# on the folder of a running copy brings that copy forward and ends at once
# with status 0, without a window of its own, also while the running copy's
# designer is open (so no second copy can change the settings file under
# it); a copy on another --folder runs alongside; --version still answers;
# once the first copy has ended (its clipboard keeper still running) the
# folder starts normally again; and a second start beside a copy that is
# asking for its password asks for nothing. When run as root, all of it runs
# beside a squatter of uid 65534 that holds the name older builds listened
# on, with its queue full: no start may wait on it.
#
#   single_copy_e2e.sh SEALORA FIXTURE_INI INSTANCE_PROBE
set -euo pipefail

sealora=$(readlink -f "$1")
fixture=$(readlink -f "$2")
probe=$(readlink -f "$3")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"

other_pid=
squat_pid=
e2e_cleanup() {
    local pid
    for pid in "$other_pid" "$squat_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# count_windows PATTERN: how many visible windows have a matching title.
count_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# above A B: whether window A is stacked above window B. Without a window
# manager the program's windows are children of the root, which xwininfo
# lists from the top down.
above() {
    local order a b
    order=$(xwininfo -root -children | awk '$1 ~ /^0x/ {print NR, $1}')
    a=$(awk -v w="$(printf '0x%x' "$1")" '$2 == w {print $1}' <<<"$order")
    b=$(awk -v w="$(printf '0x%x' "$2")" '$2 == w {print $1}' <<<"$order")
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}

# second_start [ARGS...]: starts the program again from another folder; it
# must end by itself with status 0, within a few seconds.
second_start() {
    local status=0 started=$SECONDS
    (cd "$work/start" && exec timeout 15 "$sealora" "$@") >"$work/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "second start ended with status $status: $(cat "$work/second.log")"
    [ $((SECONDS - started)) -le 5 ] || fail "second start took $((SECONDS - started)) s"
    log "second start ended with status 0 after $((SECONDS - started)) s"
}

start_xvfb

mkdir -p "$run" "$work/start" "$work/other"
cp "$fixture" "$run/STAMP.INI"
# The copy on the other folder opens beside the first, not over it.
sed 's/^FPos_Left=.*/FPos_Left=500/' "$fixture" >"$work/other/STAMP.INI"

# --- A squatter of another user on the name older builds listened on --------
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    hash=$(printf '%s' "$(readlink -f "$run")" | sha256sum | cut -c1-32)
    name="io.github.sealora.Sealora-$(id -u)-$hash"
    setpriv --reuid=65534 --regid=65534 --clear-groups "$probe" --squat "$name" \
        >"$work/squat.log" 2>&1 &
    squat_pid=$!
    wait_for 10 grep -qx squatting "$work/squat.log" || fail "no squatter: $(cat "$work/squat.log")"
    log "a squatter of uid 65534 holds $name with its queue full"
fi

started=$SECONDS
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
log "first copy $app_pid, main window $main after $((SECONDS - started)) s"

# --- Another folder runs alongside ------------------------------------------------
(cd "$work/start" && exec "$sealora" --folder "$work/other") >"$work/other.log" 2>&1 &
other_pid=$!
wait_for 20 bash -c "[ \$(xdotool search --onlyvisible --name '^Sealora-' | wc -l) -eq 2 ]" ||
    fail "the copy on another folder did not show its window: $(cat "$work/other.log")"
other=$(xdotool search --onlyvisible --name '^Sealora-' | grep -vx "$main" | head -n 1)
kill -0 "$other_pid" || fail "the copy on another folder ended"
log "a copy on another folder runs alongside, window $other"

# --- A second start on the first folder ---------------------------------------
xdotool windowraise "$other"
wait_for 5 above "$other" "$main" || fail "could not raise the other folder's window"
second_start
[ "$(count_windows '^Sealora-')" -eq 2 ] || fail "$(count_windows '^Sealora-') main windows, not 2"
kill -0 "$app_pid" || fail "the first copy ended"
kill -0 "$other_pid" || fail "the copy on another folder ended"
wait_for 10 above "$main" "$other" || fail "the first copy's window did not come forward"
log "the first copy came forward; no window of the second start"

# --- --version is answered as before, also beside a running copy -----------------
version=$(cd "$work/start" && timeout 15 "$sealora" --version) || fail "--version failed"
[ -n "$version" ] || fail "--version printed nothing"
log "--version: $version"

# --- A second start while the designer is open --------------------------------
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y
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
cp "$run/STAMP.INI" "$work/while-open.ini"

xdotool windowraise "$other"
wait_for 5 above "$other" "$designer" || fail "could not raise the other folder's window"
# The same folder under another spelling: through a link.
ln -s "$run" "$work/link"
second_start --folder "$work/link/"
[ "$(count_windows '^角印書式設定$')" -eq 1 ] || fail "$(count_windows '^角印書式設定$') designers"
[ "$(count_windows '^Sealora-')" -eq 2 ] || fail "$(count_windows '^Sealora-') main windows, not 2"
wait_for 10 above "$designer" "$other" || fail "the open designer did not come forward"
cmp -s "$run/STAMP.INI" "$work/while-open.ini" || fail "STAMP.INI changed by the second start"
log "with the designer open, a second start (through a link) only brought the designer forward"

# ｷｬﾝｾﾙ (Button7 at 364,6 in the bottom bar, the bottom 30 pixels) puts back this opening's
# backup, which is the file as it was.
eval "$(xdotool getwindowgeometry --shell "$designer")"
click $((X + 364 + 30)) $((Y + HEIGHT - 30 + 6 + 10))
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^角印書式設定\$' | grep -q ." ||
    fail "the designer did not close after ｷｬﾝｾﾙ"
cmp -s "$run/STAMP.INI" "$work/while-open.ini" || fail "STAMP.INI changed by ｷｬﾝｾﾙ"
log "ｷｬﾝｾﾙ left STAMP.INI as it was"

kill "$other_pid"
wait "$other_pid" 2>/dev/null || true
other_pid=

# --- The first copy still works: stamp, then exit --------------------------------
eval "$(xdotool getwindowgeometry --shell "$main")"
click $((X + 16 + 21)) $((Y + HEIGHT - 39 + 7 + 11))
wait_for 20 has_window '^Sealo[^r]' || fail "guide dialog did not appear"
guide=$(window_named '^Sealo[^r]')
eval "$(xdotool getwindowgeometry --shell "$guide")"
click $((X + 188 + 38)) $((Y + 217 + 12))
wait_for 20 has_png || fail "no image/png on the clipboard after the stamp"
eval "$(xdotool getwindowgeometry --shell "$main")"
click $((X + 59 + 22)) $((Y + HEIGHT - 39 + 7 + 11))
wait_for 20 bash -c "! kill -0 $app_pid" || fail "the first copy did not end after 終了"
wait "$app_pid" || fail "the first copy exited with status $?"
app_pid=
log "the first copy stamped and ended"

# --- With only the clipboard keeper left, the folder starts normally -------------
wait_for 10 has_png || fail "the keeper does not serve the stamp"
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' ||
    fail "no window when starting after the first copy ended: $(cat "$work/app.log")"
kill -0 "$app_pid" || fail "the new copy ended"
log "a new start after exit opens its window beside the clipboard keeper"

# --- A second start while the running copy asks for its password ------------------
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
check_key=$(printf '起動時PAS確認' | iconv -f UTF-8 -t CP932)
LC_ALL=C sed -i "s/^$check_key=0/$check_key=1/" "$run/STAMP.INI"
(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora－' || fail "the password prompt did not appear"
second_start
[ "$(count_windows '^Sealora－')" -eq 1 ] || fail "$(count_windows '^Sealora－') password prompts"
[ "$(count_windows '^Sealora-')" -eq 0 ] || fail "a main window without the password"
kill -0 "$app_pid" || fail "the prompting copy ended"
log "a second start beside the password prompt asked for nothing and showed nothing"
if [ -n "$squat_pid" ]; then
    kill -0 "$squat_pid" || fail "the squatter ended early"
    log "all of it beside the squatter"
fi
log "PASS"
