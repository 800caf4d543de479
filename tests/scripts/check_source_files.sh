#!/usr/bin/env bash
# The table of source files (src/platform/source_files.cpp) that gives a
# failure's place in door.ERR as file number x 1000 + line:
#   - every .cpp and .h under src/ is in it once, src/main.cpp as "main.cpp";
#   - no entry names a file that is not there;
#   - no number is given twice, retired numbers included, and the numbers
#     run from 1 with no gap, so that a new file takes the next one;
#   - no source file is longer than 999 lines (a longer one would reach into
#     the next file's thousand);
# and scripts/where reads the numbers back as the table gives them.
set -euo pipefail
source="$1"
table="$source/src/platform/source_files.cpp"
fail=0

# The table's lines: "{N, "folder/file"}," entries and "// N retired: name"
# comments, between "kFiles[] = {" and "};".
block="$(sed -n '/kFiles\[\] = {/,/^};/p' "$table" | sed '1d;$d')"
[ -n "$block" ] || { echo "$table: no table kFiles found"; exit 1; }
declare -A fileOf=() given=()
numbers=()
while IFS= read -r line; do
    if [[ "$line" =~ ^[[:space:]]*\{([0-9]+),[[:space:]]\"([^\"]+)\"\},$ ]]; then
        number="${BASH_REMATCH[1]}"; name="${BASH_REMATCH[2]}"
        if [ -n "${fileOf[$name]+set}" ]; then
            echo "$name is in the table twice (${fileOf[$name]} and $number)"; fail=1
        fi
        fileOf[$name]="$number"
    elif [[ "$line" =~ ^[[:space:]]*//\ ([0-9]+)\ retired:\ [^[:space:]]+$ ]]; then
        number="${BASH_REMATCH[1]}"
    elif [[ "$line" =~ ^[[:space:]]*// ]]; then
        continue
    else
        echo "a line of the table that is no entry: $line"; fail=1
        continue
    fi
    if [ -n "${given[$number]+set}" ]; then
        echo "number $number is given twice"; fail=1
    fi
    given[$number]=1
    numbers+=("$number")
done <<<"$block"
for ((n = 1; n <= ${#numbers[@]}; n++)); do
    if [ -z "${given[$n]+set}" ]; then
        echo "number $n is missing: the numbers run from 1 without gaps"; fail=1
    fi
done

# Every file under src/ is in the table, directly in a folder of src/ (or in
# src/ itself), and short enough.
declare -A present=()
while IFS= read -r path; do
    name="${path#src/}"
    present[$name]=1
    # A call site is known by its folder and file alone.
    [[ "$name" != */*/* ]] || { echo "$path is deeper than a folder of src/"; fail=1; }
    [ -n "${fileOf[$name]+set}" ] || { echo "$path has no number in $table"; fail=1; }
    lines="$(wc -l <"$source/$path")"
    if ((lines > 999)); then
        echo "$path has $lines lines: a place number allows 999"; fail=1
    fi
done < <(cd "$source" && find src \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
for name in "${!fileOf[@]}"; do
    if [ -z "${present[$name]+set}" ]; then
        echo "the table names $name, which is not under src/"; fail=1
    fi
done

# scripts/where: a number back to its place, the bare line outside the table,
# and a number that names no file refused.
where="$source/scripts/where"
expect() {
    local got
    got="$("$where" "$1" 2>/dev/null)" || got="(failed)"
    [ "$got" = "$2" ] || { echo "scripts/where $1 printed \"$got\", not \"$2\""; fail=1; }
}
last="$(printf '%s\n' "${fileOf[@]}" | sort -n | tail -1)"
for name in "${!fileOf[@]}"; do
    if [ "${fileOf[$name]}" = "$last" ]; then lastName="$name"; fi
done
highest="$(printf '%s\n' "${numbers[@]}" | sort -n | tail -1)"
expect "$((${fileOf[main.cpp]} * 1000 + 7))" "src/main.cpp:7"
expect "$((last * 1000 + 999))" "src/$lastName:999"
expect 84 "line 84 of a file outside src/"
expect "$(((highest + 1) * 1000 + 1))" "(failed)"
expect "12x" "(failed)"
exit $fail
