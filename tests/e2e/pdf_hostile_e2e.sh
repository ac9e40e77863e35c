#!/usr/bin/env bash
# End to end under Xvfb: the hostile PDFs (tests/pdf/hostile_pdfs.h), each
# opened in the PDF window through ﾌｧｲﾙ → "PDFに押印...". The ones qpdf refuses
# (metadata inflating to 1 GiB, a page tree that loops) give one message; the
# others open, and a page the worker cannot draw (content inflating to 2 GiB,
# a page tree 1,100 deep) gives the window's message while the window goes on
# answering: it is closed while the worker still runs. The program opens the
# next file after each, never grows, and STAMP.INI stays as it was.
#
#   pdf_hostile_e2e.sh SEALORA MAKE_HOSTILE_PDF FIXTURE_INI [SHOTS]
set -euo pipefail

sealora=$(readlink -f "$1")
make_pdf=$(readlink -f "$2")
fixture=$(readlink -f "$3")
shots=${4:-}

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

mkdir -p "$run" "$work/start" "$work/docs"
cp "$fixture" "$run/STAMP.INI"
kinds="metadata-bomb looping-tree content-bomb deep-tree tiny-page"
# Under the address sanitizer the worker has no memory limit (the sanitizer
# cannot have one), so the content bomb is no test of it there.
[ -n "${ASAN_OPTIONS:-}" ] && kinds=${kinds/content-bomb /}
for kind in $kinds; do
    "$make_pdf" "$kind" "$work/docs/$kind.pdf" || fail "could not make $kind.pdf"
done

# The settings without the folder the open dialog remembers.
settings() { iconv -f CP932 -t UTF-8 <"$run/STAMP.INI" | grep -v '^最終ﾌｫﾙﾀﾞ='; }
before=$(settings)

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y

# open_pdf PATH: ﾌｧｲﾙ → PDFに押印... (the fourth item), then the file dialog.
# The menu answering is the main window answering.
# A click that comes while the focus still moves back from the closed window
# may miss the menu: it is tried again.
open_pdf() {
    local try
    for try in 1 2 3; do
        xdotool windowfocus --sync "$main"
        click $((main_x + 15)) $((main_y + 8))
        xdotool key Down Down Down Down Return
        wait_for 5 has_window '^押印するPDFを開く$' && break
        xdotool key Escape
    done
    has_window '^押印するPDFを開く$' || fail "no open dialog for $1: the program stopped answering"
    sleep 0.5
    xdotool type --delay 10 "$1"
    xdotool key Return
}

# close_pdf WINDOW: its 閉じる button, at the window's bottom-right corner
# (xdotool's windowclose would destroy the window behind Qt's back).
close_pdf() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    click $((X + WIDTH - 50)) $((Y + HEIGHT - 22))
    wait_for 5 sh -c "! xdotool search --onlyvisible --name '^PDFに押印 - ' | grep -q ." ||
        fail "$2: the window did not close"
}

# The peak of the program's resident memory, in MiB.
peak_mib() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$app_pid/status"; }

worst_ms=0
for kind in $kinds; do
    started=$(date +%s%N)
    open_pdf "$work/docs/$kind.pdf"
    case $kind in
    metadata-bomb | looping-tree)
        wait_for 20 has_window '^Sealora$' || fail "$kind: no message"
        ms=$((($(date +%s%N) - started) / 1000000))
        [ -n "$shots" ] && import -window root "$shots/$kind.png"
        has_window '^PDFに押印 - ' && fail "$kind: a window opened for a refused file"
        xdotool key Return
        wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Sealora\$' | grep -q ." ||
            fail "$kind: the message did not close"
        ;;
    content-bomb | deep-tree)
        wait_for 20 has_window "^PDFに押印 - $kind.pdf\$" || fail "$kind: the window did not open"
        window=$(window_named "^PDFに押印 - $kind.pdf\$")
        if [ "$kind" = deep-tree ]; then
            # The worker spins in Qt PDF for seconds: the window answers all
            # the same, and closing it ends the worker.
            sleep 2
            [ -n "$shots" ] && import -window root "$shots/$kind-busy.png"
            ps --ppid "$app_pid" -o comm= | grep -q '^sealora-pdf-wor' ||
                fail "$kind: no worker drawing the page"
            close_pdf "$window" "$kind, while its worker ran,"
            wait_for 3 sh -c "! ps --ppid $app_pid -o comm= | grep -q '^sealora-pdf-wor'" ||
                fail "$kind: the worker outlived its window"
            ms=$((($(date +%s%N) - started) / 1000000))
            # Once more, left to the end: the window's message.
            started=$(date +%s%N)
            open_pdf "$work/docs/$kind.pdf"
            wait_for 20 has_window "^PDFに押印 - $kind.pdf\$" || fail "$kind: the window did not open again"
            window=$(window_named "^PDFに押印 - $kind.pdf\$")
        fi
        # The worker gives up within its bounds, and the window says so.
        wait_for 15 sh -c "! ps --ppid $app_pid -o comm= | grep -q '^sealora-pdf-wor'" ||
            fail "$kind: the worker was not ended"
        sleep 0.5
        ms=$((($(date +%s%N) - started) / 1000000))
        [ -n "$shots" ] && import -window root "$shots/$kind.png"
        close_pdf "$window" "$kind"
        ;;
    tiny-page)
        wait_for 20 has_window "^PDFに押印 - $kind.pdf\$" || fail "$kind: the window did not open"
        window=$(window_named "^PDFに押印 - $kind.pdf\$")
        sleep 1
        ms=$((($(date +%s%N) - started) / 1000000))
        [ -n "$shots" ] && import -window root "$shots/$kind.png"
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -lt 1000 ] && [ "$HEIGHT" -lt 1000 ] ||
            fail "$kind: a window of ${WIDTH}x$HEIGHT"
        close_pdf "$window" "$kind"
        ;;
    esac
    kill -0 "$app_pid" 2>/dev/null || fail "$kind: the program ended"
    [ "$(settings)" = "$before" ] || fail "$kind: STAMP.INI changed"
    log "$kind: ${ms} ms, program's peak memory $(peak_mib) MiB"
    [ "$ms" -gt "$worst_ms" ] && worst_ms=$ms
done

# The main window still answers: the menu opens once more.
open_pdf "$work/docs/tiny-page.pdf"
wait_for 20 has_window '^PDFに押印 - tiny-page.pdf$' || fail "the last window did not open"
peak=$(peak_mib)
[ "$peak" -lt 400 ] || fail "the program grew to $peak MiB"
log "worst ${worst_ms} ms, program's peak memory $peak MiB"
log "PASS"
