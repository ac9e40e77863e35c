#!/usr/bin/env bash
# End to end under Xvfb on a full disk (no file of the program may grow past
# half the size of STAMP.INI, so the geometry cannot be stored): 終了 shows
# the error and then asks whether to quit without keeping the window's place;
# キャンセル keeps the window, OK ends the program with status 0, and
# STAMP.INI is left as it was, with nothing beside it.
#
#   exit_unwritable_e2e.sh SEALORA FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
fixture=$(readlink -f "$2")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

mkdir -p "$run" "$work/start"
cp "$fixture" "$run/STAMP.INI"
cp "$fixture" "$work/before.ini"
limit=$(($(stat -c %s "$run/STAMP.INI") / 2))

(cd "$work/start" && exec prlimit --fsize="$limit" "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')

gone() { ! xdotool search --onlyvisible --name "$1" | grep -q .; }
# exit_until_question: 終了, the error box's OK, and the question is up.
exit_until_question() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    click $((X + 59 + 22)) $((Y + HEIGHT - 39 + 7 + 11))
    wait_for 10 has_window '^Sealora$' || fail "no error box after 終了"
    xdotool key Return
    wait_for 10 gone '^Sealora$' || fail "the error box did not close"
    wait_for 10 has_window '^確認$' || fail "no question after the error"
}

exit_until_question
xdotool key Escape # キャンセル
wait_for 10 gone '^確認$' || fail "the question did not close after キャンセル"
sleep 0.5
kill -0 "$app_pid" || fail "the program ended after キャンセル"
has_window '^Sealora-' || fail "the main window went away after キャンセル"
log "キャンセル kept the window"

exit_until_question
xdotool key Return # OK, the default button
wait_for 20 bash -c "! kill -0 $app_pid" || fail "the program did not end after OK"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
cmp -s "$run/STAMP.INI" "$work/before.ini" || fail "STAMP.INI changed"
[ "$(ls -A "$run")" = STAMP.INI ] || fail "left beside STAMP.INI: $(ls -A "$run")"
log "OK ended the program with status 0; STAMP.INI as it was"
log "PASS"
