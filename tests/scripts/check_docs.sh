#!/usr/bin/env bash
# The README and the manual page agree with the program: the same exit
# statuses as src/call/exit_status.h and the ledger tool's, the same failure
# codes as src/platform/door_failure.h (with what to do about each), every
# option of --help, the five drop-file kinds, and (the page's header) the
# program's --version. The examples' recipes and sample configurations can
# be used as they are.
set -euo pipefail
source="$1"
binary="$2"
readme="$source/README.md"
page="$(sed 's/\\-/-/g' "$source/man/rattlebone.1")"
fail=0

code="$(grep -oE '= [0-9]+,' "$source/src/call/exit_status.h" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
# The README's table: the rows after "### Exit statuses" up to the next heading.
inReadme="$(awk '/^### Exit statuses/{on=1;next} /^#/{on=0} on' "$readme" |
            grep -oE '^\| [0-9]+ \|' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
# The page: the .B lines of the EXIT STATUS section.
inPage="$(awk '/^\.SH EXIT STATUS/{on=1;next} /^\.SH/{on=0} on' <<<"$page" |
          grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
[ "$code" = "$inReadme" ] || { echo "exit statuses: code [$code], README [$inReadme]"; fail=1; }
[ "$code" = "$inPage" ] || { echo "exit statuses: code [$code], manual page [$inPage]"; fail=1; }

# The failure codes: every code of src/platform/door_failure.h has a row in
# the README's table and an entry in the page's list, each with what the
# sysop does about it.
codes="$(grep -oE 'inline constexpr int k[A-Za-z]+ = [0-9]+;' "$source/src/platform/door_failure.h" |
         grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
readmeCodes="$(awk '/^\| Code \| Failure \| What the sysop does \|/{on=1;next} !/^\|/{on=0} on' "$readme" |
               grep -E '^\| [0-9]+ \| [^|]+ \| [^|]*[a-z][^|]* \|$' | grep -oE '^\| [0-9]+' |
               grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
# In the page each entry is ".B code", then the failure, a colon and what to do.
pageCodes="$(awk '/^The codes, and what the sysop does/{on=1;next} /^\.(SH|PP)/{on=0} !on{next}
                  /^\.B [0-9]+$/{if (code != "" && told) print code; code=$2; told=0; next}
                  /:( [a-z]|$)/{told=1}
                  END{if (code != "" && told) print code}' <<<"$page" |
             sort -n | tr '\n' ' ')"
[ "$codes" = "$readmeCodes" ] ||
    { echo "failure codes: code [$codes], README's table with what to do [$readmeCodes]"; fail=1; }
[ "$codes" = "$pageCodes" ] ||
    { echo "failure codes: code [$codes], manual page with what to do [$pageCodes]"; fail=1; }
# The ledger tool's statuses, src/tools/ledger_tool_status.h: the README's
# table under "### The ledger tool" and the page's "Exit statuses of
# rattlebone ledger".
code="$(grep -oE '= [0-9]+,' "$source/src/tools/ledger_tool_status.h" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
inReadme="$(awk '/^### The ledger tool/{on=1;next} /^#/{on=0} on' "$readme" |
            grep -oE '^\| [0-9]+ \|' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
inPage="$(awk '/^\.SS Exit statuses of rattlebone ledger/{on=1;next} /^\.S[HS]/{on=0} on' <<<"$page" |
          grep -oE '^\.B [0-9]+$' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
[ "$code" = "$inReadme" ] || { echo "ledger tool statuses: code [$code], README [$inReadme]"; fail=1; }
[ "$code" = "$inPage" ] || { echo "ledger tool statuses: code [$code], manual page [$inPage]"; fail=1; }

options="$("$binary" --help | grep -oE -- '--[a-z0-9]+' | sort -u)"
for option in $options; do
    grep -q -- "$option" "$readme" || { echo "README lacks $option"; fail=1; }
    grep -q -- "$option" <<<"$page" || { echo "manual page lacks $option"; fail=1; }
done
for kind in WILDCAT DOOR.SYS PCBOARD RBBS DOOR32; do
    grep -q -- "$kind" "$readme" || { echo "README lacks the kind $kind"; fail=1; }
    grep -q -- "$kind" <<<"$page" || { echo "manual page lacks the kind $kind"; fail=1; }
done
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
