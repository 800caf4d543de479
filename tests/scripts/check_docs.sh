#!/usr/bin/env bash
# The README and the manual page agree with the program: the same exit
# statuses as src/call/exit_status.h and the ledger tool's, every option of --help, the five
# drop-file kinds, and (the page's header) the program's --version.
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

# The ledger tool's statuses, src/door/ledger_tool_status.h: the README's
# table under "### The ledger tool" and the page's "Exit statuses of
# rattlebone ledger".
code="$(grep -oE '= [0-9]+,' "$source/src/door/ledger_tool_status.h" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')"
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
