#!/usr/bin/env bash
# The README's screenshots, taken from the real program under Xvfb:
#   tools/screenshots.sh [--kinds] [OUT_DIR]     (default: docs/)
# Needs a build (tools/dev.sh run or test makes one), Xvfb, xdotool and
# ImageMagick. The program runs with a settings folder of its own, holding
# the 3 x 3 example seal; nothing of the user's settings is touched.
# With --kinds the program is then started again with the 丸印 and the
# 日付印 test fixtures: main-window-KIND.png and designer-KIND.png show each
# kind on the main window and its own designer.
set -euo pipefail

kinds=
if [ "${1:-}" = --kinds ]; then
    kinds=yes
    shift
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(readlink -f "${SEALORA_BUILD_DIR:-$here/build}")
out=$(mkdir -p "${1:-$here/docs}" && cd "${1:-$here/docs}" && pwd)
sealora="$build/app/sealora"
[ -x "$sealora" ] || { echo "no $sealora; build first (tools/dev.sh run)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
has_window() { xdotool search --onlyvisible --name "$1" | grep -q .; }
window_named() { xdotool search --onlyvisible --name "$1" | head -n 1; }

export LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$XDG_CONFIG_HOME/sealora" "$XDG_RUNTIME_DIR" "$work/start" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# The example seal; its file sizes the window around it.
cp "$here/dist/examples/kakuin-3x3.STP" "$XDG_CONFIG_HOME/sealora/STAMP.INI"

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 15 grep -q '[0-9]' "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"

(cd "$work/start" && exec "$sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || { cat "$work/app.log" >&2; exit 1; }
main=$(window_named '^Sealora-')
sleep 1
import -window "$main" "$out/main-window.png"
echo "wrote $out/main-window.png"

# ﾂｰﾙ > 角印機能設定: the second menu of the bar, its first item.
eval "$(xdotool getwindowgeometry --shell "$main")"
for x in 50 55 60 45 65; do
    xdotool mousemove $((X + x)) $((Y + 10)) click 1
    sleep 0.3
    xdotool key Down Return
    wait_for 5 has_window '^角印書式設定$' && break
    xdotool key Escape Escape
done
designer=$(window_named '^角印書式設定$')
[ -n "$designer" ] || { echo "the designer did not open" >&2; exit 1; }
sleep 1
import -window "$designer" "$out/designer.png"
echo "wrote $out/designer.png"

[ -n "$kinds" ] || exit 0

# ﾂｰﾙ holds 角印機能設定, ﾊﾟｽﾜｰﾄﾞ, ｶﾞｲﾄﾞ, 透過で押印, 高画質で押印, 印の種類 (a
# submenu, passed over), 丸印機能設定 and 日付印機能設定, in this order.
for kind in round date; do
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Sealora-' | grep -q ." ||
        { echo "the program did not close" >&2; exit 1; }
    cp "$here/tests/app/fixtures/seal-$kind.ini" "$XDG_CONFIG_HOME/sealora/STAMP.INI"
    (cd "$work/start" && exec "$sealora") >"$work/app-$kind.log" 2>&1 &
    app_pid=$!
    wait_for 20 has_window '^Sealora-' || { cat "$work/app-$kind.log" >&2; exit 1; }
    main=$(window_named '^Sealora-')
    sleep 1
    import -window "$main" "$out/main-window-$kind.png"
    echo "wrote $out/main-window-$kind.png"

    if [ "$kind" = round ]; then title=丸印機能設定 downs=7; else title=日付印機能設定 downs=8; fi
    eval "$(xdotool getwindowgeometry --shell "$main")"
    for x in 50 55 60 45 65; do
        xdotool mousemove $((X + x)) $((Y + 10)) click 1
        sleep 0.3
        for _ in $(seq "$downs"); do xdotool key Down; done
        xdotool key Return
        wait_for 5 has_window "^$title\$" && break
        xdotool key Escape Escape
    done
    designer=$(window_named "^$title\$")
    [ -n "$designer" ] || { echo "the $title designer did not open" >&2; exit 1; }
    sleep 1
    import -window "$designer" "$out/designer-$kind.png"
    echo "wrote $out/designer-$kind.png"
done
