#!/usr/bin/env bash
# Pastes a real stamp into LibreOffice Writer and checks what the document
# holds: the program, with "透過で押印" and "高画質で押印（300dpi）" on, stamps
# under Xvfb; Writer (driven over UNO) pastes the clipboard and saves an ODT;
# the embedded picture must be the clipboard's PNG with its alpha, and its
# size in the document the 96-dpi seal's size in millimetres.
#
# LibreOffice is too heavy for CI, so this is run by hand:
#   apt-get install --no-install-recommends libreoffice-writer python3-uno
#   tools/lo_paste_check.sh [BUILD_DIR] [DISPLAY_NUMBER] [KEEP_FOLDER]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(readlink -f "${1:-$here/build}")
display_number=${2:-73}
keep=${3:-}
fixture="$here/tests/app/fixtures/seal.ini"
uno_python=/usr/bin/python3

for tool in soffice xdotool xclip identify Xvfb unzip; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
"$uno_python" -c 'import uno' 2>/dev/null || { echo "missing: python3-uno" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/; fi
    rm -rf "$work"
}
trap cleanup EXIT
log() { printf '[lo-check] %s\n' "$*"; }
fail() { printf '[lo-check] FAIL: %s\n' "$*" >&2; exit 1; }
wait_for() { # seconds, command...
    local until=$((SECONDS + $1)); shift
    until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.2; done
}

export LC_ALL=C.UTF-8 DISPLAY=":$display_number"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Neither program may read or write the user's own settings or profile.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 xdpyinfo >/dev/null 2>&1 || wait_for 10 xdotool getmouselocation >/dev/null 2>&1 ||
    fail "Xvfb did not start"

# The fixture seal with the guide off and both stamp options on.
mkdir "$work/run"
"$uno_python" - "$fixture" "$work/run/STAMP.INI" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
data = data.replace('ｶﾞｲﾄﾞMSG=1'.encode('cp932'), 'ｶﾞｲﾄﾞMSG=0'.encode('cp932'))
data = data.replace(b'[Par]\r\n', b'[Par]\r\n' + '透過押印=1\r\n押印解像度=300\r\n'.encode('cp932'))
open(sys.argv[2], 'wb').write(data)
PY

(cd "$work/run" && exec "$build/app/sealora" --folder "$work/run") >"$work/sealora.log" 2>&1 &
pids+=($!)
has_window() { xdotool search --name "$1" >/dev/null 2>&1; }
wait_for 20 has_window '^Sealora-' || fail "the main window did not appear"
main=$(xdotool search --name '^Sealora-' | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
bar_y=$((Y + HEIGHT - 39))
xdotool mousemove $((X + 16 + 21)) $((bar_y + 7 + 11)) click 1
has_png() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png; }
wait_for 20 has_png || fail "no image/png on the clipboard"
xclip -selection clipboard -t image/png -o >"$work/clipboard.png"
log "clipboard: $(identify -format '%wx%h %[channels] %x x %y %U' "$work/clipboard.png")"
identify -format '%wx%h' "$work/clipboard.png" | grep -qx 328x328 || fail "not the 300-dpi stamp"
identify -format '%[channels]' "$work/clipboard.png" | grep -q a || fail "the clipboard PNG has no alpha"

# Writer, listening for UNO, on the same display (so it pastes from the X clipboard).
port=$((20000 + display_number))
soffice --norestore --nologo --nodefault --nolockcheck \
    "-env:UserInstallation=file://$work/lo-profile" \
    "--accept=socket,host=127.0.0.1,port=$port;urp;" >"$work/soffice.log" 2>&1 &
pids+=($!)

"$uno_python" - "$port" "$work/pasted.odt" <<'PY' || fail "Writer did not paste and save"
import sys, time, uno
from com.sun.star.beans import PropertyValue
port, target = sys.argv[1], sys.argv[2]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(120):
    try:
        ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(0.5)
else:
    sys.exit("no connection to soffice")
smgr = ctx.ServiceManager
desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, ())
frame = doc.getCurrentController().getFrame()
dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
dispatcher.executeDispatch(frame, ".uno:Paste", "", 0, ())
time.sleep(1)
pictures = doc.getGraphicObjects()
print("[lo-check] pictures in the document:", pictures.getCount())
filter_name = PropertyValue()
filter_name.Name, filter_name.Value = "FilterName", "writer8"
doc.storeToURL(uno.systemPathToFileUrl(target), (filter_name,))
doc.close(True)
PY

mkdir "$work/odt"
(cd "$work/odt" && unzip -q "$work/pasted.odt")
picture=$(find "$work/odt/Pictures" -type f | head -1)
[ -n "$picture" ] || fail "the document holds no picture"
log "embedded: ${picture#"$work/odt/"} $(identify -format '%m %wx%h %[channels] %x x %y %U' "$picture")"
if cmp -s "$picture" "$work/clipboard.png"; then
    log "the embedded picture is the clipboard's PNG byte for byte"
else
    # Writer may store the PNG it received re-encoded: compare the pixels.
    diff_pixels=$(compare -metric AE "$picture" "$work/clipboard.png" null: 2>&1 || true)
    [ "$diff_pixels" = 0 ] || fail "the embedded picture differs from the clipboard's ($diff_pixels pixels)"
    log "the embedded picture has the clipboard PNG's pixels (re-encoded by Writer)"
fi
identify -format '%[channels]' "$picture" | grep -q a || fail "the embedded picture lost its alpha"

# The frame's size in the document: the 96-dpi seal is 105 px = 27.781 mm.
"$uno_python" - "$work/odt/content.xml" <<'PY' || fail "the picture's size in the document is wrong"
import re, sys
xml = open(sys.argv[1], encoding='utf-8').read()
frame = re.search(r'<draw:frame[^>]*>', xml).group(0)
def mm(attr):
    value, unit = re.search(attr + r'="([0-9.]+)(cm|mm|in|pt)"', frame).groups()
    return float(value) * {'cm': 10, 'mm': 1, 'in': 25.4, 'pt': 25.4 / 72}[unit]
w, h = mm('svg:width'), mm('svg:height')
expected = 105 * 25.4 / 96
print(f"[lo-check] frame {w:.3f} x {h:.3f} mm, the 96-dpi seal {expected:.3f} mm")
sys.exit(0 if abs(w - expected) < 0.05 and abs(h - expected) < 0.05 else 1)
PY
log "PASS"
