#!/usr/bin/env bash
# End to end under Xvfb: ﾌｧｲﾙ → "印の切り替え..." lists the seals saved in
# the documents folder's 印影, and one click on one puts it in force: the
# real program's STAMP.INI becomes that file and the window fits its seal.
# The default folder adds no key to the settings.
#
#   seal_list_e2e.sh SEALORA FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
fixture=$(readlink -f "$2")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# A home of the test's own: the list lives in its documents folder.
export HOME="$work/home"
list="$HOME/Documents/印影"
mkdir -p "$run" "$work/start" "$list"
cp "$fixture" "$run/STAMP.INI"
cp "$fixture" "$list/1 社印.STP"
# The second seal is smaller: KTX and KTY 60 instead of 100.
sed -e 's/^KTX=100/KTX=60/' -e 's/^KTY=100/KTY=60/' "$fixture" >"$list/2 認印.STP"
grep -q '^KTX=60' "$list/2 認印.STP" || fail "the fixture has no KTX=100 to change"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!

wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y main_h=$HEIGHT

# ﾌｧｲﾙ, then its fifth item, 印の切り替え...
click $((main_x + 15)) $((main_y + 8))
xdotool key Down Down Down Down Down Return
wait_for 20 has_window '^印の切り替え$' || fail "the seal list did not open"
dialog=$(window_named '^印の切り替え$')
eval "$(xdotool getwindowgeometry --shell "$dialog")"
log "seal list $dialog at $X,$Y size ${WIDTH}x$HEIGHT"

# The pictures sit in a grid of 104-pixel cells below two lines of text;
# the second seal's picture is in the second cell.
click $((X + 12 + 104 + 52)) $((Y + 48 + 32))
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^印の切り替え\$' >/dev/null" ||
    fail "the list did not close after the click"
ini_value() { tr -d '\r' <"$run/STAMP.INI" | sed -n "s/^$1=//p"; }
wait_for 10 bash -c "tr -d '\r' <'$run/STAMP.INI' | grep -qx 'KTX=60'" ||
    fail "STAMP.INI holds KTX=$(ini_value KTX), not the clicked seal's 60"
log "the clicked seal is in force"

# The window fits the smaller seal.
shrunk() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    [ "$HEIGHT" -lt "$main_h" ]
}
wait_for 10 shrunk || fail "window kept its height $HEIGHT after the switch"

# The list's default folder is no key of the settings file.
if tr -d '\r' <"$run/STAMP.INI" | iconv -f CP932 -t UTF-8 | grep -q '^印影ﾌｫﾙﾀﾞ='; then
    fail "the default list folder was written into STAMP.INI"
fi
log "seal list switched with one click"
