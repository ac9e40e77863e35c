#!/usr/bin/env bash
# Memory of the clipboard keepers, side by side under Xvfb: xclip, the
# libxcb keeper sealora-clipboard-keeper and the program's own Qt keeper
# (sealora --keep-clipboard) each serve the same stamp PNG; after one paste
# each, VmRSS and VmHWM are read from /proc. Fails when the libxcb keeper's
# resident memory is more than 4 times xclip's.
#
#   bench/keeper_memory.sh BUILD_DIR [PNG]
#
# BUILD_DIR holds app/sealora and app/sealora-clipboard-keeper; without PNG
# the stamp of tests/app/fixtures/seal.ini is drawn with sealora-render.
set -euo pipefail

build=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"

pids=()
xvfb_pid=
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ $# -ge 2 ]; then
    cp "$2" "$work/stamp.png"
else
    "$build/cli/sealora-render" "$here/../tests/app/fixtures/seal.ini" "$work/stamp.png"
fi

Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do grep -q '[0-9]' "$work/display" && break; sleep 0.1; done
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"

owner_is_png() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png; }

status_kb() { # status_kb PID FIELD
    sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status"
}

measure() { # measure NAME COMMAND...: prints "NAME RSS HWM" in kB
    local name=$1 pid
    shift
    "$@" <"$work/stamp.png" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 100); do owner_is_png && break; sleep 0.1; done
    owner_is_png || { echo "$name did not take the clipboard" >&2; exit 1; }
    xclip -selection clipboard -t image/png -o | cmp -s - "$work/stamp.png" ||
        { echo "$name served another image" >&2; exit 1; }
    sleep 0.3
    echo "$name $(status_kb "$pid" VmRSS) $(status_kb "$pid" VmHWM)"
    # The next keeper takes the clipboard over, which ends this one.
}

printf 'stamp: %s bytes\n' "$(stat -c %s "$work/stamp.png")"
results=$(
    measure xclip xclip -quiet -selection clipboard -target image/png -in
    measure sealora-clipboard-keeper "$build/app/sealora-clipboard-keeper"
    measure "sealora --keep-clipboard" "$build/app/sealora" --keep-clipboard
)
printf '%-28s %10s %10s\n' keeper 'VmRSS kB' 'VmHWM kB'
while read -r line; do
    hwm=${line##* }
    rest=${line% *}
    rss=${rest##* }
    printf '%-28s %10s %10s\n' "${rest% *}" "$rss" "$hwm"
done <<<"$results"

xclip_rss=$(sed -n 's/^xclip \([0-9]*\) .*/\1/p' <<<"$results")
light_rss=$(sed -n 's/^sealora-clipboard-keeper \([0-9]*\) .*/\1/p' <<<"$results")
awk -v a="$light_rss" -v b="$xclip_rss" 'BEGIN { printf "sealora-clipboard-keeper / xclip: %.2f\n", a / b }'
[ "$light_rss" -le $((4 * xclip_rss)) ] || { echo "more than 4 times xclip's memory" >&2; exit 1; }
