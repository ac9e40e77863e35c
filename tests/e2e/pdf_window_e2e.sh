#!/usr/bin/env bash
# End to end under Xvfb: ﾌｧｲﾙ → "PDFに押印..." opens a PDF through the real
# file dialog, the seal is dragged with the mouse and nudged with a key, 保存
# writes <name>_押印.pdf, and the file is checked: qpdf finds no fault, the
# text is the original's, and the seal sits where sealora-render --onto puts
# it at the position the window remembered.
#
#   pdf_window_e2e.sh SEALORA SEALORA_RENDER FIXTURE_INI
set -euo pipefail

sealora=$(readlink -f "$1")
render=$(readlink -f "$2")
fixture=$(readlink -f "$3")

# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
start_xvfb

# --- An invoice of one A4 page, cross-references rebuilt by qpdf -----------------
mkdir -p "$run" "$work/start" "$work/docs"
cp "$fixture" "$run/STAMP.INI"
content='BT /F1 24 Tf 60 760 Td (INVOICE 2026-1216) Tj ET
BT /F1 11 Tf 360 700 Td (Sealora Trading Co., Ltd.) Tj ET
BT /F1 11 Tf 360 684 Td (1-2-3 Minato, Tokyo) Tj ET
60 500 475 120 re S'
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj\n4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n5 0 obj << /Length %d >> stream\n%s\nendstream endobj\ntrailer << /Root 1 0 R /Size 6 >>\n%%%%EOF\n' \
    "$(printf '%s' "$content" | wc -c)" "$content" >"$work/raw.pdf"
pdf="$work/docs/invoice.pdf"
qpdf "$work/raw.pdf" "$pdf" 2>/dev/null || [ $? -eq 3 ] || fail "qpdf could not write the invoice"
qpdf --check "$pdf" >/dev/null || fail "the invoice is not a sound PDF"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y

# --- ﾌｧｲﾙ → PDFに押印... (the fourth item), then the file dialog --------------------
xdotool windowfocus --sync "$main"
click $((main_x + 15)) $((main_y + 8))
xdotool key Down Down Down Down Return
wait_for 20 has_window '^押印するPDFを開く$' || fail "no open dialog titled 押印するPDFを開く"
sleep 0.5
xdotool type --delay 20 "$pdf"
xdotool key Return
wait_for 30 has_window '^PDFに押印 - invoice.pdf$' || fail "the PDF window did not open"
window=$(window_named '^PDFに押印 - invoice.pdf$')
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x=$X win_y=$Y
log "PDF window $window at $X,$Y size ${WIDTH}x$HEIGHT"

# red_box IMAGE: the box of the red ink, as W H X Y.
red_box() {
    convert "$1" -alpha off -fuzz 35% -fill black +opaque red -format '%@' info: 2>/dev/null |
        tr 'x+' '  '
    echo
}

# --- Drag the seal by its middle (it starts at the top right), then one nudge to the
# right ---------------------------------------------------------------------------------
import -window "$window" "$work/before.png"
read -r sw sh sx sy < <(red_box "$work/before.png")
[ "$sw" -gt 10 ] && [ "$sh" -gt 10 ] || fail "no seal in the window (box ${sw}x$sh)"
log "seal on screen at $sx,$sy size ${sw}x$sh"
grab_x=$((win_x + sx + sw / 2)) grab_y=$((win_y + sy + sh / 2))
xdotool mousemove "$grab_x" "$grab_y"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((grab_x - 14 * step)) $((grab_y + 20 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.3
xdotool key Right
sleep 0.3
import -window "$window" "$work/after.png"
read -r aw ah ax ay < <(red_box "$work/after.png")
[ $((sx - ax)) -ge 130 ] && [ $((ay - sy)) -ge 195 ] ||
    fail "the seal moved from $sx,$sy to $ax,$ay, not by the drag"
log "seal dragged to $ax,$ay"

# --- 保存: Tab from the page to 保存 (corner, across, down, pages, 保存), the default
# name ----------------------------------------------------------------------------------
xdotool key Tab Tab Tab Tab Tab space
wait_for 20 has_window '^押印したPDFを保存$' || fail "no save dialog titled 押印したPDFを保存"
sleep 0.5
xdotool key Return
output="$work/docs/invoice_押印.pdf"
wait_for 30 test -s "$output" || fail "no $output"
sleep 0.5
xdotool key Return

# --- The file -----------------------------------------------------------------------
qpdf --check "$output" >/dev/null || fail "qpdf --check fails on the stamped file"
[ "$(pdftotext "$output" -)" = "$(pdftotext "$pdf" -)" ] || fail "the text changed"
at=$(iconv -f CP932 -t UTF-8 <"$run/STAMP.INI" | tr -d '\r' | sed -n 's/^PDF押印位置=//p')
[ -n "$at" ] || fail "the position was not remembered"
log "remembered position $at mm"
"$render" --onto "$pdf" --at "$at" "$run/STAMP.INI" "$work/expected.pdf" ||
    fail "sealora-render --onto failed"
pdftoppm -r 100 -png -singlefile "$output" "$work/got"
pdftoppm -r 100 -png -singlefile "$work/expected.pdf" "$work/want"
read -r gw gh gx gy < <(red_box "$work/got.png")
read -r ww wh wx wy < <(red_box "$work/want.png")
[ "$gw" -gt 20 ] || fail "no seal on the stamped page"
within() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
within "$gx" "$wx" && within "$gy" "$wy" && within "$gw" "$ww" ||
    fail "seal at $gx,$gy ${gw}x$gh, sealora-render --onto at $wx,$wy ${ww}x$wh"
# From the right edge (a negative X), where the seal started.
x_mm=${at%%,*}
[ "${x_mm:0:1}" = - ] || fail "the position is not from the right edge ($at)"
x_mm=${x_mm#-}
[ "${x_mm%%.*}" -gt 30 ] || fail "the seal stayed near the corner ($at)"
log "seal at $gx,$gy ${gw}x$gh px (100 dpi), as sealora-render --onto puts it"

xdotool windowclose "$window" 2>/dev/null || true
log "PASS"
