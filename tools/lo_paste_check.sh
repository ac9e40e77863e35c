#!/usr/bin/env bash
# Pastes a real stamp into LibreOffice Writer and checks what the document
# holds: the program, with "透過で押印" and "高画質で押印（300dpi）" on, stamps
# under Xvfb; Writer (driven over UNO) pastes the clipboard and saves an ODT;
# the embedded picture must be the clipboard's PNG with its alpha, and its
# size in the document the 96-dpi seal's size in millimetres. For the round
# kinds the ring, measured in the embedded picture, must be whole, centred and
# as wide on the page as the seal's diameter, with nothing drawn outside it.
# A screenshot of Writer after the paste (writer.png) is taken on the way.
#
# LibreOffice is too heavy for CI, so this is run by hand:
#   apt-get install --no-install-recommends libreoffice-writer python3-uno
#   tools/lo_paste_check.sh [--kind square|round|date] [BUILD_DIR] [DISPLAY_NUMBER] [KEEP_FOLDER]
# Each kind stamps its own fixture; the 日付印's has a fixed date.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=square
if [ "${1:-}" = --kind ]; then
    kind=${2:-}
    shift 2 || true
fi
case "$kind" in
    square) fixture="$here/tests/app/fixtures/seal.ini" ;;
    round) fixture="$here/tests/app/fixtures/seal-round.ini" ;;
    date) fixture="$here/tests/app/fixtures/seal-date.ini" ;;
    *) echo "--kind is square, round or date" >&2; exit 2 ;;
esac
build=$(readlink -f "${1:-$here/build}")
display_number=${2:-73}
keep=${3:-}
uno_python=/usr/bin/python3

for tool in soffice xdotool xclip identify convert import Xvfb unzip; do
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

# The fixture seal with the guide off and both stamp options on. Printed: the
# seal's drawing box at 96 dpi in pixels (the 角印 fixture's is 105 x 105) and,
# for the round kinds, the diameter in millimetres (0 for the 角印).
mkdir "$work/run"
read -r box diameter < <("$uno_python" - "$fixture" "$work/run/STAMP.INI" "$kind" <<'PY'
import math, re, sys
data = open(sys.argv[1], 'rb').read()
data = data.replace('ｶﾞｲﾄﾞMSG=1'.encode('cp932'), 'ｶﾞｲﾄﾞMSG=0'.encode('cp932'))
data = data.replace(b'[Par]\r\n', b'[Par]\r\n' + '透過押印=1\r\n押印解像度=300\r\n'.encode('cp932'))
open(sys.argv[2], 'wb').write(data)
section = {'round': '丸印', 'date': '日付印'}.get(sys.argv[3])
if section is None:
    print(105, 0)
else:
    body = data.decode('cp932').split(f'[{section}]\r\n', 1)[1].split('\r\n[', 1)[0]
    mm = int(re.search(r'^直径=(\d+)', body, re.M).group(1))
    # The round kinds' box: the diameter's pixels rounded up, 4 pixels each side.
    print(math.ceil(mm * 96 / 25.4) + 8, mm)
PY
)
[ -n "${box:-}" ] || fail "the fixture could not be read"
pixels=$(((box * 300 + 48) / 96))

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
identify -format '%wx%h' "$work/clipboard.png" | grep -qx "${pixels}x${pixels}" ||
    fail "not the 300-dpi stamp (${pixels}x${pixels} expected)"
identify -format '%[channels]' "$work/clipboard.png" | grep -q a || fail "the clipboard PNG has no alpha"

# Writer, listening for UNO, on the same display (so it pastes from the X clipboard).
port=$((20000 + display_number))
soffice --norestore --nologo --nodefault --nolockcheck \
    "-env:UserInstallation=file://$work/lo-profile" \
    "--accept=socket,host=127.0.0.1,port=$port;urp;" >"$work/soffice.log" 2>&1 &
pids+=($!)

"$uno_python" - "$port" "$work/pasted.odt" "$work/writer.png" <<'PY' || fail "Writer did not paste and save"
import subprocess, sys, time, uno
from com.sun.star.beans import PropertyValue
port, target, shot = sys.argv[1], sys.argv[2], sys.argv[3]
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
controller = doc.getCurrentController()
frame = controller.getFrame()
frame.getContainerWindow().setPosSize(0, 0, 1280, 1024, 15)
# A tinted page and a line of text before the seal: in the screenshot a
# transparent stamp shows the tint round its ink, an opaque one a white square.
doc.StyleFamilies.getByName("PageStyles").getByName("Standard").BackColor = 0xFFF1C8
doc.Text.insertString(controller.getViewCursor(), "見本商事株式会社　経理部　受領 ", False)
dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
dispatcher.executeDispatch(frame, ".uno:Paste", "", 0, ())
time.sleep(1)
pictures = doc.getGraphicObjects()
print("[lo-check] pictures in the document:", pictures.getCount())
filter_name = PropertyValue()
filter_name.Name, filter_name.Value = "FilterName", "writer8"
doc.storeToURL(uno.systemPathToFileUrl(target), (filter_name,))
view = controller.getViewSettings()
view.ZoomType, view.ZoomValue = 3, 200  # by value, so that the seal is large on screen
time.sleep(2)
subprocess.run(["import", "-window", "root", shot], check=True)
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

# The frame's size in the document: the seal's 96-dpi box in millimetres
# (the 角印 fixture's 105 px are 27.781 mm). For the round kinds the ring, as
# the document prints it, is the seal's diameter wide.
convert "$picture" -depth 8 RGBA:"$work/picture.rgba"
"$uno_python" - "$work/odt/content.xml" "$box" "$diameter" "$pixels" "$work/picture.rgba" <<'PY' ||
import math, re, sys
xml = open(sys.argv[1], encoding='utf-8').read()
box, diameter, pixels = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
frame = re.search(r'<draw:frame[^>]*>', xml).group(0)
def mm(attr):
    value, unit = re.search(attr + r'="([0-9.]+)(cm|mm|in|pt)"', frame).groups()
    return float(value) * {'cm': 10, 'mm': 1, 'in': 25.4, 'pt': 25.4 / 72}[unit]
w, h = mm('svg:width'), mm('svg:height')
expected = box * 25.4 / 96
print(f"[lo-check] frame {w:.3f} x {h:.3f} mm, the 96-dpi seal {expected:.3f} mm")
if abs(w - expected) >= 0.05 or abs(h - expected) >= 0.05:
    sys.exit("the frame is not the seal's size")
if diameter == 0:
    sys.exit(0)

rgba = open(sys.argv[5], 'rb').read()
if len(rgba) != pixels * pixels * 4:
    sys.exit("the embedded picture is not the 300-dpi stamp")
def at(x, y):
    return rgba[(y * pixels + x) * 4:(y * pixels + x) * 4 + 4]
ink = [(x, y) for y in range(pixels) for x in range(pixels) if at(x, y)[3] > 127]
if not ink:
    sys.exit("nothing is drawn")
left, right = min(x for x, _ in ink), max(x for x, _ in ink) + 1
top, bottom = min(y for _, y in ink), max(y for _, y in ink) + 1
centre = box / 2 * 300 / 96
radius = diameter / 2 * 300 / 25.4
print(f"[lo-check] ink {right - left} x {bottom - top} px at ({left}, {top}) in {pixels} x {pixels};"
      f" the ring {2 * radius:.1f} px")
if min(left, top) < 1 or max(right, bottom) > pixels - 1:
    sys.exit("the seal touches the picture's edge")
if abs((right - left) - (bottom - top)) > 1:
    sys.exit("the ring is not round")
if abs((left + right) / 2 - centre) > 1 or abs((top + bottom) / 2 - centre) > 1:
    sys.exit("the ring is not centred")
# Every pixel outside the ring is clear; the ring itself runs all the way round.
for y in range(pixels):
    for x in range(pixels):
        if math.hypot(x + 0.5 - centre, y + 0.5 - centre) > radius + 1.5 and at(x, y)[3] != 0:
            sys.exit(f"drawn outside the ring at ({x}, {y})")
for step in range(720):
    angle = step * math.pi / 360
    x = int(centre + (radius - 1.5) * math.sin(angle))
    y = int(centre - (radius - 1.5) * math.cos(angle))
    if at(x, y)[3] <= 127:
        sys.exit(f"the ring has a gap at {step / 2} degrees")
# The fixtures' ink is clRed: the fully opaque pixels are pure red.
solid = [at(x, y) for x, y in ink if at(x, y)[3] == 255]
red = sum(1 for r, g, b, _ in solid if r >= 200 and g <= 40 and b <= 40)
if red < 0.95 * len(solid):
    sys.exit(f"only {red} of {len(solid)} opaque pixels are red")
printed = (right - left) * w / pixels
print(f"[lo-check] the ring prints {printed:.3f} mm across, the seal's diameter {diameter} mm")
if abs(printed - diameter) > 0.1:
    sys.exit("the printed ring is not the seal's diameter")
PY
    fail "the picture in the document is not the seal as stamped"
log "PASS"
