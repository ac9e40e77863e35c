#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12.
#   tools/dev.sh run   install what is missing, build, start the program here
#   tools/dev.sh test  install what is missing, build, run every test
# SEALORA_JOBS sets the number of parallel build and test jobs (default: the
# number of processors); SEALORA_BUILD_DIR the build folder (default: build).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SEALORA_BUILD_DIR:-$here/build}"
jobs="${SEALORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "SEALORA_JOBS must be a number of jobs, not '$jobs'" >&2
    exit 2
fi

# The README's Installing lists, in their order (tests/package/install_lists_test.sh
# keeps the two the same).
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev libgl-dev
    libfontconfig-dev libssl-dev libxcb1-dev libqpdf-dev libp11-kit-dev librsvg2-bin
    fonts-ipafont-gothic fonts-ipafont-mincho fonts-monapo qt6-translations-l10n
    util-linux libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev
    xvfb xauth xdotool xclip x11-utils imagemagick weston mutter xwayland
    wl-clipboard qt6-wayland dbus-daemon poppler-utils mupdf-tools qpdf libnss3-tools openssl softhsm2 faketime strace
    dpkg-dev file lintian desktop-file-utils appstream
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # Through env: sudo drops the caller's environment.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure_and_build [TARGET...]: every target when none is named.
configure_and_build() {
    local werror=OFF
    [ "${CI:-}" = true ] && werror=ON
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEALORA_WERROR=$werror
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$build" -j "$jobs" "${targets[@]}"
}

run_fuzzer() {
    # Both settings fuzz targets under libFuzzer + ASan + UBSan, sharing a
    # bounded time: the in-memory reader and writer (fast), then the file path
    # with the whole save (slow: a sync and a rename per input).
    local fuzz_build="$build-fuzz"
    local total="${SEALORA_FUZZ_SECONDS:-60}"
    CXX=clang++ CC=clang cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSEALORA_FUZZ=ON -DSEALORA_BUILD_TESTS=OFF -DSEALORA_BUILD_BENCHMARKS=OFF
    cmake --build "$fuzz_build" -j "$jobs" --target settings_memory_fuzz settings_fuzz
    local target status=0
    for target in settings_memory_fuzz settings_fuzz; do
        local corpus log="$fuzz_build/$target.log" run_status=0
        corpus=$(mktemp -d)
        cp "$here"/tests/fuzz/corpus/* "$corpus"/ 2>/dev/null || true
        "$fuzz_build/tests/fuzz/$target" -max_total_time=$((total / 2)) -max_len=4096 \
            -rss_limit_mb=4096 "$corpus" "$here/tests/fuzz/corpus" >"$log" 2>&1 || run_status=$?
        rm -rf "$corpus"
        if [ $run_status -ne 0 ]; then
            cat "$log"
            echo "$target found a failure (exit $run_status); see above" >&2
            status=$run_status
            continue
        fi
        echo "$target: $(grep -E '^Done [0-9]+ runs' "$log" || echo 'finished'), nothing found"
    done
    return $status
}

run_sanitized_suite() {
    # The whole suite once more under AddressSanitizer + UndefinedBehaviorSanitizer
    # (all but the package test, which packs the release build).
    # Leaks inside third-party libraries are listed in tests/sanitizers/lsan.supp.
    local san_build="$build-sanitize"
    cmake -S "$here" -B "$san_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSEALORA_SANITIZE=ON \
        -DSEALORA_BUILD_BENCHMARKS=OFF -DSEALORA_WERROR=OFF >/dev/null
    cmake --build "$san_build" -j "$jobs" >"$san_build.log" 2>&1 || {
        cat "$san_build.log"
        echo "sanitizer build failed" >&2
        return 1
    }
    local status=0
    ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1" \
        LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir "$san_build" --output-on-failure -j "$jobs" -LE package \
        >"$san_build/ctest.log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$san_build/ctest.log"
    else
        echo "sanitizers: $(grep -E 'tests passed' "$san_build/ctest.log")"
    fi
    return $status
}

case "${1:-}" in
run)
    install_missing
    # The program and what it opens while it runs: the PDF window's module
    # and the clipboard keeper.
    configure_and_build sealora sealora_pdfwindow sealora-clipboard-keeper
    exec "$build/app/sealora"
    ;;
test)
    install_missing
    configure_and_build
    status=0
    if [ -f "$here/tests/fuzz/CMakeLists.txt" ]; then
        run_fuzzer || status=$?
    fi
    run_sanitized_suite || status=$?
    # CTest's summary comes last.
    ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
    exit $status
    ;;
*)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
