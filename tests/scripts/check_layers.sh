#!/usr/bin/env bash
# Every include between the folders of src/ points down a layer:
#   text <- platform <- line, console <- runtime <- call <- terminal <- ledger
#        <- standings, game, supervision <- door, tools
# A folder may include its own headers and those of the layers below it;
# layers on one step include neither each other. An include is written
# "folder/file.h" (or "file.h" for its own folder): a "../" path, an
# absolute one or the <folder/file.h> form would go round the rule, and is
# refused too. The build enforces the same rule (each layer is compiled
# from a view of src/ that holds only the folders it may use); this is the
# rule as a reader reads it.
set -euo pipefail
source="$1"
declare -A rank=([text]=0 [platform]=1 [line]=2 [console]=2 [runtime]=3 [call]=4 [terminal]=5
                 [ledger]=6 [standings]=7 [game]=7 [supervision]=7 [door]=8 [tools]=8)
fail=0
for folder in "${!rank[@]}"; do
    for file in "$source/src/$folder"/*.h "$source/src/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        shown="${file#"$source"/}"
        while IFS= read -r line; do
            spelled="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$line")"
            case "$spelled" in
                \"*/*\") ;;
                \"*\") continue ;;  # a header of its own folder
                \<*/*\>)
                    included="${spelled#<}"; included="${included%%/*}"
                    if [ -n "${rank[$included]+set}" ]; then
                        echo "$shown: a layer's header is included as \"$included/...\", not <...>: $line"
                        fail=1
                    fi
                    continue ;;
                *) continue ;;  # a system header, or a macro
            esac
            path="${spelled#\"}"; path="${path%\"}"
            if [[ "$path" == /* || "$path" == *..* || "$path" == ./* ]]; then
                echo "$shown: an include goes by a relative or absolute path: $line"
                fail=1
                continue
            fi
            included="${path%%/*}"
            [ "$included" = "$folder" ] && continue
            if [ -z "${rank[$included]+set}" ]; then
                echo "$shown: includes a folder that is no layer: $line"
                fail=1
            elif ((rank[$included] >= rank[$folder])); then
                echo "$shown: $folder may not include $included: $line"
                fail=1
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done
done
# Every folder of src/ is one of the layers.
for dir in "$source"/src/*/; do
    name="$(basename "$dir")"
    [ -n "${rank[$name]+set}" ] || { echo "src/$name is no layer of the check"; fail=1; }
done
exit $fail
