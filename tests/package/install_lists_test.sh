#!/usr/bin/env bash
# The packages tools/dev.sh installs are exactly those the README's
# Installing section lists (the backquoted names of its "- " lines), so that
# the README's build on a fresh Debian 12 lacks nothing the script has.
#
#   install_lists_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# The words between "packages=(" and the ")" that closes it.
script=$(sed -n '/^packages=($/,/^)$/p' "$source_dir/tools/dev.sh" | sed '1d;$d' | sed 's/#.*//' |
    tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
# The "- " lines of "## Installing" before its first code block, joined
# where a list runs over a line, and the backquoted words in them.
readme=$(awk '/^## Installing$/ {on = 1; next} on && /^(## |```)/ {exit}
    on && /^- / {item = 1; printf "\n%s", $0; next} on && item && /^  / {printf " %s", $0; next}
    {item = 0}' "$source_dir/README.md" |
    grep -o '`[^`]*`' | tr -d '`' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

[ "$(wc -l <<<"$script")" -ge 20 ] || fail "tools/dev.sh lists only: $script"
[ "$(wc -l <<<"$readme")" -ge 20 ] || fail "the README's Installing section lists only: $readme"
for name in qt6-pdf-dev xauth file; do
    grep -Fxq "$name" <<<"$script" || fail "tools/dev.sh does not install $name"
done
if [ "$script" != "$readme" ]; then
    echo "only in tools/dev.sh: $(comm -23 <(echo "$script") <(echo "$readme") | tr '\n' ' ')" >&2
    echo "only in the README: $(comm -13 <(echo "$script") <(echo "$readme") | tr '\n' ' ')" >&2
    fail "tools/dev.sh and the README's Installing section list different packages"
fi
echo "$(wc -l <<<"$script") packages in both lists"
