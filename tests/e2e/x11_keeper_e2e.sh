#!/usr/bin/env bash
# The libxcb clipboard keeper under Xvfb, read with xclip: it serves a small
# PNG in one piece and a large one with INCR, byte for byte; it offers
# image/png first; it ends when another program takes the clipboard, when the
# display goes away, and at once on input that is no PNG; it refuses to run
# without a display.
#
#   x11_keeper_e2e.sh KEEPER
set -euo pipefail

keeper=$(readlink -f "$1")

keeper_pid=
e2e_cleanup() { [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null || true; }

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
