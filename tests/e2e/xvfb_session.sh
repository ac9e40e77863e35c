# shellcheck shell=bash
# Shared set-up of the end-to-end scripts, sourced by each of them:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
#   start_xvfb
#
# Sourcing sets the environment, makes the work folder $work, defines the
# helpers below and installs the cleanup trap; start_xvfb then gives the
# script a display of its own ($display, exported as DISPLAY).
#
# The script keeps the program's process id in $app_pid; cleanup ends it.
# Two optional hooks:
#   e2e_cleanup  a function cleanup calls after ending the program and before
#                stopping the display, for processes of the script's own;
#   shots        a folder: when set, fail saves the screen there as
#                failure.png.

export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

work=$(mktemp -d)
# The program keeps its settings in $XDG_CONFIG_HOME/sealora; each script
# puts its STAMP.INI into $run and starts the program from another folder.
export XDG_CONFIG_HOME="$work/config"
run="$XDG_CONFIG_HOME/sealora"
# In a sanitizer build every process of the run, the detached clipboard
# keeper included (whose standard error goes nowhere), writes its reports
# into the work folder, and cleanup fails the test when there are any.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$work/sanitizer"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:log_path=$work/sanitizer"
fi
xvfb_pid=
app_pid=
display=

log() { printf '[e2e] %s\n' "$*"; }
fail() {
    printf '[e2e] FAIL: %s\n' "$*" >&2
    [ -f "$work/app.log" ] && sed 's/^/[sealora] /' "$work/app.log" >&2
    if [ -n "${shots:-}" ] && [ -n "${DISPLAY:-}" ]; then
        import -window root "$shots/failure.png" 2>/dev/null || true
    fi
    exit 1
}

cleanup() {
    local status=$?
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
    if declare -F e2e_cleanup >/dev/null; then
        e2e_cleanup || true
    fi
    # Every client of the display (the clipboard keeper, xclip) ends with it.
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    if compgen -G "$work/sanitizer.*" >/dev/null; then
        printf '[e2e] FAIL: sanitizer reports\n' >&2
        cat "$work"/sanitizer.* >&2
        status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# start_xvfb: a display of our own. Xvfb picks a free display number itself
# and reports it on the descriptor, so parallel runs cannot race for the
# same number.
start_xvfb() {
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 15 grep -q '[0-9]' "$work/display" || fail "Xvfb did not report a display"
    display=":$(tr -dc '0-9' <"$work/display")"
    export DISPLAY=$display
    wait_for 15 xdotool getdisplaygeometry || fail "Xvfb did not start on $display"
    kill -0 "$xvfb_pid" || fail "Xvfb exited: $(cat "$work/xvfb.log")"
    log "Xvfb on $display"
}

# window_named PATTERN: the first visible window whose title matches.
window_named() { xdotool search --onlyvisible --name "$1" | head -n 1; }
# has_window PATTERN: whether a visible window's title matches.
has_window() { xdotool search --onlyvisible --name "$1" | grep -q .; }

click() { # click X Y
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

# has_png: whether the clipboard offers an image/png.
has_png() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx 'image/png'; }

same_image() { # same_image A B: whether the two images have equal pixels
    # AE: the number of differing pixels, on stderr.
    local ae
    ae=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    [ "$ae" = "0" ] || { log "differing pixels: $ae"; return 1; }
}
