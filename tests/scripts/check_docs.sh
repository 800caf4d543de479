#!/usr/bin/env bash
# The documentation agrees with the program. The sysop's guide
# (docs/sysop-guide.md) and the manual page carry the same exit statuses as
# src/call/exit_status.h and the ledger tool's, the same failure codes as
# src/platform/door_failure.h (with what to do about each), every option of
# --help and the five drop-file kinds; the page's header carries the
# program's --version. The README stays the short front door, with the two
# commands first; every relative link in the README and under docs/ names a
# file (and a heading) that is there, and so does every path the page names
# under the installed documentation. The examples' recipes and sample
# configurations can be used as they are.
set -euo pipefail
source="$1"
binary="$2"
readme="$source/README.md"
guide="$source/docs/sysop-guide.md"
page="$(sed 's/\\-/-/g' "$source/man/rattlebone.1")"
fail=0
for file in "$readme" "$guide"; do
    [ -f "$file" ] || { echo "missing: ${file#"$source"/}"; exit 1; }
done

# The numbered rows of the guide's table under the heading $1 (any level),
# up to the next heading.
tableUnder() {
    awk -v heading="$1" '/^#+ /{t=$0; sub(/^#+ /, "", t); on=(t == heading); next} on' "$guide" |
        grep -oE '^\| [0-9]+ \|' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ' || true
}

code="$(grep -oE '= [0-9]+,' "$source/src/call/exit_status.h" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
inGuide="$(tableUnder "Exit statuses")"
# The page: the .B lines of the EXIT STATUS section.
inPage="$(awk '/^\.SH EXIT STATUS/{on=1;next} /^\.SH/{on=0} on' <<<"$page" |
          grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ' || true)"
[ -n "$code" ] || { echo "exit statuses: none found in src/call/exit_status.h"; fail=1; }
[ "$code" = "$inGuide" ] || { echo "exit statuses: code [$code], sysop's guide [$inGuide]"; fail=1; }
[ "$code" = "$inPage" ] || { echo "exit statuses: code [$code], manual page [$inPage]"; fail=1; }

# The failure codes: every code of src/platform/door_failure.h has a row in
# the guide's table and an entry in the page's list, each with what the
# sysop does about it.
codes="$(grep -oE 'inline constexpr int k[A-Za-z]+ = [0-9]+;' "$source/src/platform/door_failure.h" |
         grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
guideCodes="$(awk '/^\| Code \| Failure \| What the sysop does \|/{on=1;next} !/^\|/{on=0} on' "$guide" |
              grep -E '^\| [0-9]+ \| [^|]+ \| [^|]*[a-z][^|]* \|$' | grep -oE '^\| [0-9]+' |
              grep -oE '[0-9]+' | sort -n | tr '\n' ' ' || true)"
# In the page each entry is ".B code", then the failure, a colon and what to do.
pageCodes="$(awk '/^The codes, and what the sysop does/{on=1;next} /^\.(SH|PP)/{on=0} !on{next}
                  /^\.B [0-9]+$/{if (code != "" && told) print code; code=$2; told=0; next}
                  /:( [a-z]|$)/{told=1}
                  END{if (code != "" && told) print code}' <<<"$page" |
             sort -n | tr '\n' ' ')"
[ -n "$codes" ] || { echo "failure codes: none found in src/platform/door_failure.h"; fail=1; }
[ "$codes" = "$guideCodes" ] ||
    { echo "failure codes: code [$codes], sysop's guide's table with what to do [$guideCodes]"; fail=1; }
[ "$codes" = "$pageCodes" ] ||
    { echo "failure codes: code [$codes], manual page with what to do [$pageCodes]"; fail=1; }

# The ledger tool's statuses (src/tools/ledger_tool_status.h, formerly in
# src/door/): the guide's table under "Exit statuses of rattlebone ledger"
# and the page's section of that name.
statusHeader=""
for candidate in "$source/src/tools/ledger_tool_status.h" "$source/src/door/ledger_tool_status.h"; do
    if [ -f "$candidate" ]; then statusHeader="$candidate"; break; fi
done
if [ -z "$statusHeader" ]; then
    echo "ledger tool statuses: no src/tools/ledger_tool_status.h"
    fail=1
else
    code="$(grep -oE '= [0-9]+,' "$statusHeader" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
    inGuide="$(tableUnder "Exit statuses of rattlebone ledger")"
    inPage="$(awk '/^\.SS Exit statuses of rattlebone ledger/{on=1;next} /^\.S[HS]/{on=0} on' <<<"$page" |
              grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ' || true)"
    [ -n "$code" ] || { echo "ledger tool statuses: none found in ${statusHeader#"$source"/}"; fail=1; }
    [ "$code" = "$inGuide" ] || { echo "ledger tool statuses: code [$code], sysop's guide [$inGuide]"; fail=1; }
    [ "$code" = "$inPage" ] || { echo "ledger tool statuses: code [$code], manual page [$inPage]"; fail=1; }
fi

# Every option of --help, by its whole name: named in the guide and the
# page, with a row of its own in one of the guide's tables (the option in
# the row's first cell) and an entry of its own in the page (a .TP tag).
options="$("$binary" --help | grep -oE -- '--[a-z0-9]+(-[a-z0-9]+)*' | sort -u)"
[ -n "$options" ] || { echo "--help names no options"; fail=1; }
guideRows="$(grep -oE '^\| [^|]*\|' "$guide" || true)"
pageTags="$(awk 'tag{print; tag=0} /^\.TP/{tag=1}' <<<"$page")"
for option in $options; do
    whole="${option}([^a-z0-9-]|\$)"
    grep -qE -- "$whole" "$guide" || { echo "sysop's guide lacks $option"; fail=1; }
    grep -qE -- "$whole" <<<"$page" || { echo "manual page lacks $option"; fail=1; }
    grep -qE -- "$whole" <<<"$guideRows" || { echo "sysop's guide has no table row for $option"; fail=1; }
    grep -qE -- "$whole" <<<"$pageTags" || { echo "manual page has no entry (.TP) for $option"; fail=1; }
done
for kind in WILDCAT DOOR.SYS PCBOARD RBBS DOOR32; do
    grep -q -- "$kind" "$guide" || { echo "sysop's guide lacks the kind $kind"; fail=1; }
    grep -q -- "$kind" <<<"$page" || { echo "manual page lacks the kind $kind"; fail=1; }
done

# The README is the front door: the title, then the two commands, and at
# most 160 lines; the rest is in the guides.
lines="$(wc -l <"$readme")"
[ "$lines" -le 160 ] || { echo "README.md has $lines lines, more than 160"; fail=1; }
[ "$(sed -n 1p "$readme")" = "# Rattlebone" ] || { echo "README.md does not begin with its title"; fail=1; }
[ "$(sed -n 3p "$readme")" = '```sh' ] && sed -n 4p "$readme" | grep -q '^\./scripts/play-local ' &&
    sed -n 5p "$readme" | grep -q '^\./scripts/test-all ' ||
    { echo "README.md does not open with ./scripts/play-local and ./scripts/test-all"; fail=1; }

# Relative links. A markdown file's text outside its fenced code blocks and
# code spans.
prose() {
    awk '/^[[:space:]]*```/{fenced=!fenced; next} !fenced' "$1" | sed 's/`[^`]*`//g'
}
# A markdown file's headings as their anchors: lower case, ASCII
# punctuation but "-" and "_" dropped, blanks as "-", a repeated one with
# -1, -2, ...
anchors() {
    awk '/^[[:space:]]*```/{fenced=!fenced; next} !fenced && /^#+ /' "$1" |
        sed -E 's/^#+ +//; s/ +#* *$//' | tr 'A-Z' 'a-z' |
        tr -d '!"#$%&'"'"'()*+,./:;<=>?@[\\]^`{|}~' | tr ' ' '-' |
        awk '{n = seen[$0]++; print (n ? $0 "-" n : $0)}'
}
documents=("$readme" "$source"/docs/*.md "$source"/docs/boards/*.md)
links=0
for document in "${documents[@]}"; do
    [ -f "$document" ] || continue
    shown="${document#"$source"/}"
    while IFS= read -r target; do
        links=$((links + 1))
        target="${target%% *}"            # a title after the address
        case "$target" in
            *://* | mailto:*) continue ;;  # not relative
        esac
        path="${target%%#*}"
        anchor=""
        [[ "$target" == *"#"* ]] && anchor="${target#*#}"
        if [ -z "$path" ]; then
            file="$document"
        else
            file="$(dirname "$document")/$path"
            [ -e "$file" ] || { echo "$shown: the link $target names no file"; fail=1; continue; }
        fi
        if [ -n "$anchor" ] && [[ "$file" == *.md ]]; then
            anchors "$file" | grep -qxF -- "$anchor" ||
                { echo "$shown: the link $target names no heading of ${file#"$source"/}"; fail=1; }
        fi
    done < <(prose "$document" | grep -oE '\]\([^)]+\)' | sed -E 's/^\]\((.*)\)$/\1/' || true)
done
[ "$links" -gt 0 ] || { echo "README.md and docs/ hold no links"; fail=1; }
for guideFile in docs/sysop-guide.md docs/developer-guide.md docs/boards/README.md; do
    grep -qF "($guideFile" "$readme" || { echo "README.md does not link to $guideFile"; fail=1; }
done
# The installed documentation the page names (@RATTLEBONE_DOCDIR@/...) is
# in the source tree, which the install copies.
while IFS= read -r named; do
    [ -e "$source/$named" ] ||
        { echo "manual page names @RATTLEBONE_DOCDIR@/$named, which is not in the source"; fail=1; }
done < <(grep -oE '@RATTLEBONE_DOCDIR@/[A-Za-z0-9_./-]*[A-Za-z0-9_/]' <<<"$page" |
         sed 's|^@RATTLEBONE_DOCDIR@/||' | sort -u)

# The recipes: each command fits the board's field as the board counts it.
# SCFG keeps 100 characters of a door's command line as typed (%n is two);
# WWIV's chain editor takes 78 for the Filename. Every recipe says
# rattlebone must be on the BBS's PATH.
recipes="$source/examples/recipes"
commands=0
while IFS= read -r command; do
    commands=$((commands + 1))
    [ "${#command}" -le 100 ] ||
        { echo "synchronet.txt: ${#command} characters as typed: $command"; fail=1; }
done < <(sed -nE 's/^ *([A-Z]\. )?(\.\/rattlebone-door\.sh .*)$/\2/p' "$recipes/synchronet.txt")
[ "$commands" -ge 2 ] || { echo "synchronet.txt: $commands ./rattlebone-door.sh commands, not 2"; fail=1; }
chain="$(sed -nE 's/^ *B\) Filename +(.*)$/\1/p' "$recipes/wwiv.txt")"
[ -n "$chain" ] || { echo "wwiv.txt: no B) Filename"; fail=1; }
[ "${#chain}" -le 78 ] || { echo "wwiv.txt: the chain's Filename has ${#chain} characters: $chain"; fail=1; }
for recipe in "$recipes"/*.txt; do
    grep -q "PATH" "$recipe" || { echo "$(basename "$recipe") does not say rattlebone must be on the PATH"; fail=1; }
done
# The sample configurations have LF line ends, so that a one-line sed edit
# of them does what it says.
for sample in "$source"/examples/*.cfg; do
    ! grep -q $'\r' "$sample" || { echo "$(basename "$sample") has CR line ends"; fail=1; }
done
# The .TH line's fourth field, "Rattlebone 1.5", is what --version prints.
inHeader="$(sed -nE 's/^\.TH +[^ ]+ +[^ ]+ +"[^"]*" +"([^"]*)".*/\1/p' "$source/man/rattlebone.1")"
version="$("$binary" --version)"
[ "$inHeader" = "$version" ] ||
    { echo "manual page says [$inHeader], the program's --version [$version]"; fail=1; }
if command -v groff >/dev/null; then
    warnings="$(groff -man -Tutf8 -ww -z "$source/man/rattlebone.1" 2>&1)"
    [ -z "$warnings" ] || { echo "groff: $warnings"; fail=1; }
fi
exit $fail
