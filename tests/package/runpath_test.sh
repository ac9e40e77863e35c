#!/usr/bin/env bash
# No program or module of the build tree carries an RPATH or RUNPATH entry
# that is empty or relative: the loader reads those against the folder the
# program is started from, so a library planted there would be loaded first.
# An entry must be an absolute folder or one under $ORIGIN.
#
#   runpath_test.sh BUILD_DIR PROGRAM...   the PROGRAMs must be among those seen
set -euo pipefail

build=$(readlink -f "$1")
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; }

checked=()
while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    checked+=("$file")
    # "Library runpath: [a:b]" and "Library rpath: [a:b]".
    while IFS= read -r list; do
        [ -n "$list" ] || fail "$file: an empty $(readelf -d "$file" | grep -Eo 'R(UN)?PATH')"
        IFS=: read -r -a entries <<<"$list:"
        [ "${list: -1}" != : ] || fail "$file: its search path '$list' ends in an empty entry"
        for entry in "${entries[@]}"; do
            case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN/'*) ;;
            *) fail "$file: the search path '$list' has the entry '$entry'" ;;
            esac
        done
    done < <(readelf -d "$file" | sed -nE 's/.*\(R(UN)?PATH\).*\[(.*)\]$/\2/p')
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -path '*/_CPack_Packages' -prune -o \
    -type f \( -perm -u+x -o -name '*.so' \) -print0)

for program in "$@"; do
    printf '%s\n' "${checked[@]}" | grep -Fxq "$(readlink -f "$program")" ||
        fail "$program was not among the programs checked"
done
echo "${#checked[@]} programs and modules checked"
