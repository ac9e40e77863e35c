#!/usr/bin/env bash
# The manual pages as installed: English and Japanese pages of both programs,
# found by man's own search (man -L ja), set by groff without a warning at the
# usual 80 columns, and each telling of the image switches, the image saving
# and an empty STAMP.INI at the first start.
#
#   man_pages_test.sh BUILD_DIR
set -euo pipefail

build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
export MANPATH="$work/usr/share/man" MANWIDTH=80 LC_ALL=C.UTF-8 HOME="$work"
unset MANOPT

for language in en ja; do
    for page in sealora sealora-render; do
        if [ "$language" = ja ]; then
            want="$MANPATH/ja/man1/$page.1.gz"
            found=$(man -L ja -w "$page") || fail "man -L ja finds no $page"
        else
            want="$MANPATH/man1/$page.1.gz"
            found=$(man -w "$page") || fail "man finds no $page"
        fi
        [ "$found" = "$want" ] || fail "man -L $language -w $page gives $found, not $want"
        man --warnings -E UTF-8 -l "$found" >"$work/text" 2>"$work/warnings" ||
            fail "man -l $found failed: $(cat "$work/warnings")"
        [ ! -s "$work/warnings" ] || fail "groff warns on $language $page: $(cat "$work/warnings")"
        text=$(tr -s ' \n' ' ' <"$work/text")
        for caption in 透過で押印 "高画質で押印（300dpi）" "画像として保存..."; do
            grep -qF -- "$caption" <<<"$text" || fail "$language $page does not name $caption"
        done
        whatis=$(lexgrog "$found") || fail "lexgrog reads no name line in $found"
        grep -qF "$page - " <<<"$whatis" || fail "$found: no whatis entry: $whatis"
    done
done

# The first start makes an empty STAMP.INI, which the pages say in so many
# words; the old wording of a file written with every default must not return.
en=$(tr -s ' \n' ' ' < <(man -l "$MANPATH/man1/sealora.1.gz"))
ja=$(tr -s ' \n' ' ' < <(man -l "$MANPATH/ja/man1/sealora.1.gz"))
grep -qF "the first start makes it as an empty file" <<<"$en" || fail "English page: no empty STAMP.INI"
grep -qF "空のファイル" <<<"$ja" || fail "Japanese page: no empty STAMP.INI"
if grep -qiE "with every setting at its default|written with (all|every) (the )?default" <<<"$en"; then
    fail "English page says the first start writes the defaults"
fi
# The program's pages tell of the usage window and of a PDF dropped on the
# main window.
for caption in 使い方 "PDFに押印..." sealora-pdf-worker; do
    grep -qF -- "$caption" <<<"$en" || fail "English page does not name $caption"
    grep -qF -- "$caption" <<<"$ja" || fail "Japanese page does not name $caption"
done
grep -qF "or a PDF dropped on the" <<<"$en" || fail "English page: no dropped PDF"
# groff breaks Japanese lines between any two characters.
grep -qF "PDFをメインウィンドウにドロップ" <<<"${ja// /}" || fail "Japanese page: no dropped PDF"
# Each Japanese page is Japanese: its section headings are.
for page in sealora sealora-render; do
    headings=$(man -l "$MANPATH/ja/man1/$page.1.gz" | grep -E '^[^ ]' | sed 1d | sed '$d')
    if grep -qE '^(NAME|SYNOPSIS|DESCRIPTION|OPTIONS|FILES|ENVIRONMENT|EXIT STATUS|SEE ALSO)$' \
        <<<"$headings"; then
        fail "Japanese $page has English headings: $headings"
    fi
done
# Every page tells of the seal ledger, and sealora-render's of its options.
for language in en ja; do
    for page in sealora sealora-render; do
        [ "$language" = ja ] && file="$MANPATH/ja/man1/$page.1.gz" || file="$MANPATH/man1/$page.1.gz"
        text=$(man -l "$file" | tr -d ' \n')
        grep -qF 押印記録 <<<"$text" || fail "$language $page does not name 押印記録"
        grep -qF ledger.jsonl <<<"$text" || fail "$language $page does not name the ledger's file"
    done
    grep -qF -- "--ledger--check" <<<"$text" || fail "$language sealora-render: no --ledger --check"
done
# sealora-render's pages tell how its language is chosen.
for file in "$MANPATH/man1/sealora-render.1.gz" "$MANPATH/ja/man1/sealora-render.1.gz"; do
    man -l "$file" | grep -q 'LC_ALL, LC_MESSAGES, LANG' || fail "$file: no language variables"
done
# The Japanese pages keep up with the English ones: every option and every
# settings section an English page names is named in its Japanese page too.
for page in sealora sealora-render; do
    en=$(man --no-hyphenation -l "$MANPATH/man1/$page.1.gz")
    # groff may break a Japanese line between any two characters.
    ja=$(man --no-hyphenation -l "$MANPATH/ja/man1/$page.1.gz" | tr -d ' \n')
    names=$(grep -oE -- '--[a-z][a-z-]+|\[[^] a-z][^] ]*\]' <<<"$en" | sort -u)
    [ -n "$names" ] || fail "English $page names no option"
    while read -r name; do
        grep -qF -- "$name" <<<"$ja" || fail "Japanese $page lacks $name, which the English page has"
    done <<<"$names"
done
# Both sealora pages tell of the seal kinds' menu items, the file dialogs'
# remembered folder and the program's own clipboard keeper.
for file in "$MANPATH/man1/sealora.1.gz" "$MANPATH/ja/man1/sealora.1.gz"; do
    text=$(man --no-hyphenation -l "$file" | tr -d ' \n')
    for name in 印の種類 丸印機能設定 日付印機能設定 最終ﾌｫﾙﾀﾞ sealora-clipboard-keeper \
        xclip wl-copy XWayland; do
        grep -qF -- "$name" <<<"$text" || fail "$file does not name $name"
    done
done
echo "man pages: English and Japanese found, set cleanly and complete"
