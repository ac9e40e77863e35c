#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build,
# unpacked with dpkg-deb -x into a temporary root (nothing is installed), its
# files checked, its two programs run from there, and the Debian tools'
# verdicts on it.
#
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$(readlink -f "$1")
version=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

source "$here/../e2e/xvfb_session.sh"

app_id=io.github.sealora.Sealora
deb="$work/out/sealora_${version}_amd64.deb"
root="$work/root"

# --- Build the package -------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"
log "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for wanted in fonts-ipafont-gothic fonts-ipafont-mincho fonts-monapo qt6-translations-l10n libqt6widgets6 libssl3 libqt6svg6 libqt6pdf6 libqpdf29; do
    grep -Eq "(^|, )$wanted( |,|$)" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

# --- Its files ---------------------------------------------------------------------
dpkg-deb -x "$deb" "$root"
expected=(
    usr/bin/sealora
    usr/bin/sealora-render
    usr/libexec/sealora/libsealora_onto.so
    usr/libexec/sealora/libsealora_pdfwindow.so
    usr/libexec/sealora/sealora-clipboard-keeper
    usr/libexec/sealora/sealora-pdf-worker
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/man/man1/sealora.1.gz
    usr/share/man/man1/sealora-render.1.gz
    usr/share/man/ja/man1/sealora.1.gz
    usr/share/man/ja/man1/sealora-render.1.gz
    usr/share/doc/sealora/copyright
    usr/share/doc/sealora/changelog.gz
    usr/share/sealora/examples/kakuin-3x3.STP
    usr/share/sealora/examples/double-2x2.STP
)
for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
(cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list above"
for size in 16 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
    [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done
[ -x "$root/usr/bin/sealora" ] && [ -x "$root/usr/bin/sealora-render" ] || fail "programs not executable"
# Every library is found in the system's folders: no program or module of
# the package carries a search path of its own.
for file in usr/bin/sealora usr/bin/sealora-render usr/libexec/sealora/sealora-clipboard-keeper \
    usr/libexec/sealora/libsealora_onto.so usr/libexec/sealora/libsealora_pdfwindow.so; do
    dynamic=$(readelf -d "$root/$file") || fail "readelf cannot read $file"
    ! grep -E '\(R(UN)?PATH\)' <<<"$dynamic" || fail "$file has a search path"
done
grep -q 'The Sealora developers' "$root/usr/share/doc/sealora/copyright" || fail "copyright lacks the holder"
log "file list, icon sizes and programs as expected"

# --- The unpacked programs ---------------------------------------------------------
mkdir -p "$work/settings" "$work/elsewhere" "$work/start" "$work/home"
[ "$("$root/usr/bin/sealora" --version)" = "sealora $version" ] || fail "sealora --version"

render_version=$("$root/usr/bin/sealora-render" --version) || fail "sealora-render --version failed"
[ "$render_version" = "sealora-render $version" ] ||
    fail "sealora-render --version printed '$render_version'"

# The example as a user would use it: copied somewhere, drawn from a third
# folder, and the copy left exactly as it was.
cp "$root/usr/share/sealora/examples/kakuin-3x3.STP" "$work/settings/社印.STP"
cp "$work/settings/社印.STP" "$work/before.STP"
(cd "$work/elsewhere" && "$root/usr/bin/sealora-render" ../settings/社印.STP seal.png) ||
    fail "sealora-render could not draw the example"
cmp -s "$work/settings/社印.STP" "$work/before.STP" || fail "sealora-render changed the settings file"
# The frame runs from 2 to 110, and the image is the box around it.
[ "$(identify -format '%wx%h' "$work/elsewhere/seal.png")" = "116x116" ] ||
    fail "the seal image is $(identify -format '%wx%h' "$work/elsewhere/seal.png"), not 116x116"
red=$(convert "$work/elsewhere/seal.png" -fx 'r>0.8 && g<0.3 && b<0.3' -format '%[fx:mean*w*h]' info:)
[ "${red%.*}" -gt 500 ] || fail "the seal image holds only $red red pixels"
log "sealora-render drew the example from another folder"

# --onto finds its module in libexec/sealora; nothing else the program draws
# needs qpdf, so the program itself does not link it.
! readelf -d "$root/usr/bin/sealora-render" | grep -q 'NEEDED.*libqpdf' ||
    fail "sealora-render links libqpdf"
# The seal's own PDF is a page just the seal's size: the seal goes in its corner.
(cd "$work/elsewhere" && "$root/usr/bin/sealora-render" ../settings/社印.STP seal.pdf &&
    "$root/usr/bin/sealora-render" --onto seal.pdf --at 0,0 ../settings/社印.STP stamped.pdf) ||
    fail "sealora-render --onto failed"
qpdf --check "$work/elsewhere/stamped.pdf" >/dev/null || fail "the stamped PDF fails qpdf --check"
[ "$(pdfinfo "$work/elsewhere/stamped.pdf" | grep -c '^Pages: *1$')" = 1 ] ||
    fail "the stamped PDF is not one page"
! cmp -s "$work/elsewhere/seal.pdf" "$work/elsewhere/stamped.pdf" || fail "--onto left the PDF as it was"
log "sealora-render --onto stamped with the installed module"

# The PDF window reads a file only in its worker, beside its library where
# the library looks for it; the library itself links neither Qt PDF nor qpdf.
! readelf -d "$root/usr/libexec/sealora/libsealora_pdfwindow.so" |
    grep -Eq 'NEEDED.*(libQt6Pdf|libqpdf)' || fail "the PDF window's library links Qt PDF or qpdf"
[ "$(printf '%s\n' "$work/elsewhere/stamped.pdf" |
    "$root/usr/libexec/sealora/sealora-pdf-worker" outline | head -n 1)" = ok ] ||
    fail "the installed PDF worker could not read the stamped PDF"
log "the PDF window's worker reads a PDF"

# --- A start from the menu: settings go to ~/.config/sealora -----------------------
start_xvfb
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
(cd "$work/start" && exec "$root/usr/bin/sealora") >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 has_window '^Sealora-' || fail "main window did not appear"
main=$(window_named '^Sealora-')
stamp_ini="$XDG_CONFIG_HOME/sealora/STAMP.INI"
[ -f "$stamp_ini" ] || fail "$stamp_ini was not created"
# Qt may set the icon property just after the window maps; a loaded machine
# shows the gap.
wait_for 10 bash -c "xprop -id $main _NET_WM_ICON | grep -q 'Icon (64 x 64)'" ||
    fail "the window has no 64 x 64 icon"

# 終了 in the button bar (59,7, 44 x 23, in the bottom 39 pixels) stores the
# window position in STAMP.INI and ends the program.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 59 + 22)) $((Y + HEIGHT - 39 + 7 + 11)) click 1
wait_for 20 bash -c "! kill -0 $app_pid" || fail "program did not end after 終了"
wait "$app_pid" || fail "program exited with status $?"
app_pid=
tr -d '\r' <"$stamp_ini" | grep -q '^FPos_Width=' || fail "the exit did not store the window size"
[ -z "$(ls -A "$work/start")" ] || fail "files written into the start folder: $(ls -A "$work/start")"
[ "$(ls -A "$XDG_CONFIG_HOME/sealora")" = "STAMP.INI" ] ||
    fail "the settings folder holds $(ls -A "$XDG_CONFIG_HOME/sealora")"
log "menu start: $(cd "$HOME" && find . -type f | sort | tr '\n' ' ')"

# --- The Debian and freedesktop.org checkers --------------------------------------
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"
lintian --fail-on error,warning "$deb" 2>&1 |
    tee "$work/lintian.log" || fail "lintian"
log "desktop-file-validate, appstreamcli and lintian pass"
