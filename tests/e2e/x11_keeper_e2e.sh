#!/usr/bin/env bash
# The libxcb clipboard keeper under Xvfb, read with xclip: it serves a small
# PNG in one piece and a large one with INCR, byte for byte; it offers
# image/png first; a large paste that stops midway (a requestor stopped or
# killed) holds up no other paste and is given up after a few seconds; it
# ends when another program takes the clipboard, when the display goes away,
# and at once on input that is no PNG; it refuses to run without a display.
#
#   x11_keeper_e2e.sh KEEPER INCR_REQUESTOR
set -euo pipefail

keeper=$(readlink -f "$1")
requestor=$(readlink -f "$2")

keeper_pid=
requestor_pids=()
e2e_cleanup() {
    local pid
    for pid in "${requestor_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true
}

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# A small image, and one far larger than the largest X request.
convert -size 105x105 xc:none -fill red -draw 'rectangle 20,20 84,84' "$work/small.png"
# Noise does not compress: some 19 MB, beyond one request even with
# BIG-REQUESTS (16 MB), so only INCR can serve it.
convert -size 2500x2500 xc: +noise Random -depth 8 "$work/large.png"
log "small $(stat -c %s "$work/small.png") bytes, large $(stat -c %s "$work/large.png") bytes"

for image in small large; do
    "$keeper" <"$work/$image.png" 2>"$work/keeper.log" &
    keeper_pid=$!
    wait_for 10 has_png || fail "$image: the keeper did not take the clipboard"
    targets=$(xclip -selection clipboard -t TARGETS -o | tr '\n' ' ')
    [ "$targets" = "TARGETS TIMESTAMP image/png " ] || fail "$image: targets are $targets"
    for paste in 1 2; do
        timeout 20 xclip -selection clipboard -t image/png -o >"$work/pasted.png" ||
            fail "$image: paste $paste failed"
        cmp -s "$work/pasted.png" "$work/$image.png" || fail "$image: paste $paste differs"
    done
    # Types it does not have are refused, and it keeps serving.
    if xclip -selection clipboard -t image/bmp -o >/dev/null 2>&1; then
        fail "$image: served image/bmp"
    fi
    kill -0 "$keeper_pid" || fail "$image: the keeper ended after serving"
    log "$image: served twice byte for byte"

    printf 'taken' | xclip -selection clipboard -i -loops 1
    wait_for 10 bash -c "! kill -0 $keeper_pid" || fail "$image: keeper still running after losing the clipboard"
    status=0
    wait "$keeper_pid" || status=$?
    keeper_pid=
    [ "$status" -eq 0 ] || fail "$image: keeper ended with status $status"
    [ "$(xclip -selection clipboard -o)" = taken ] || fail "the other program's text is not on the clipboard"
    log "$image: keeper ended with 0 once another program took the clipboard"
done

# --- Large pastes that stop midway -------------------------------------------------
"$keeper" <"$work/large.png" 2>"$work/keeper.log" &
keeper_pid=$!
wait_for 10 has_png || fail "the keeper did not take the clipboard for the stopped pastes"
# One requestor stops after a piece for 8 seconds, another is killed after a
# piece: neither deletes the property any more.
"$requestor" 1 8000 >/dev/null 2>"$work/stopped.log" &
stopped_pid=$!
requestor_pids+=("$stopped_pid")
wait_for 10 grep -qx paused "$work/stopped.log" || fail "the first requestor did not get into the transfer"
"$requestor" 1 -1 >/dev/null 2>"$work/killed.log" &
killed_pid=$!
requestor_pids+=("$killed_pid")
wait_for 10 grep -qx paused "$work/killed.log" ||
    fail "the second requestor did not get into the transfer beside the first"
kill -KILL "$killed_pid"
wait "$killed_pid" 2>/dev/null || true
# Both transfers are still open: another paste comes whole, within the bound.
started=$SECONDS
timeout 10 xclip -selection clipboard -t image/png -o >"$work/pasted.png" ||
    fail "no paste while two large pastes were stopped midway"
cmp -s "$work/pasted.png" "$work/large.png" || fail "the paste beside the stopped ones differs"
log "a paste beside two stopped ones came whole in $((SECONDS - started)) s"
# The stopped requestor goes on after 8 seconds and gets nothing more: the
# keeper has given its transfer up (status 5).
status=0
wait "$stopped_pid" || status=$?
[ "$status" -eq 5 ] || fail "the requestor stopped for 8 s ended with $status, not 5 (given up)"
# One that pauses for a second only is served to the end.
status=0
timeout 20 "$requestor" 2 1000 >"$work/slow.png" 2>/dev/null || status=$?
[ "$status" -eq 0 ] || fail "the requestor that paused for 1 s ended with $status"
cmp -s "$work/slow.png" "$work/large.png" || fail "the paste that paused for 1 s differs"
timeout 10 xclip -selection clipboard -t image/png -o >"$work/pasted.png" ||
    fail "no paste after the stopped ones"
cmp -s "$work/pasted.png" "$work/large.png" || fail "the paste after the stopped ones differs"
kill -0 "$keeper_pid" || fail "the keeper ended after the stopped pastes"
log "a paste stopped for 8 s was given up, one paused for 1 s came whole, the keeper serves on"
printf 'taken' | xclip -selection clipboard -i -loops 1
wait_for 10 bash -c "! kill -0 $keeper_pid" || fail "keeper still running after the stopped pastes"
wait "$keeper_pid" || fail "keeper ended with status $? after the stopped pastes"
keeper_pid=

# Input that is no PNG (a cut-off stream, say) is refused at once.
status=0
printf 'not an image' | "$keeper" || status=$?
[ "$status" -eq 2 ] || fail "keeper took text: status $status"
status=0
"$keeper" </dev/null || status=$?
[ "$status" -eq 2 ] || fail "keeper took empty input: status $status"
status=0
DISPLAY= "$keeper" <"$work/small.png" || status=$?
[ "$status" -eq 2 ] || fail "keeper without a display: status $status"
log "input that is no PNG and a missing display end it with 2"

# The display goes away: the keeper goes with it.
"$keeper" <"$work/small.png" &
keeper_pid=$!
wait_for 10 has_png || fail "the keeper did not take the clipboard again"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
wait_for 10 bash -c "! kill -0 $keeper_pid" || fail "keeper still running without its display"
keeper_pid=
log "the keeper ended with its display"
log "PASS"
