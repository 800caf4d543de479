#!/usr/bin/env bash
# Every include between the folders of src/ points down a layer:
#   platform <- call <- terminal <- game, supervision <- door
# A folder may include its own headers and those of the layers below it;
# game and supervision stand side by side and include neither each other.
set -euo pipefail
source="$1"
declare -A rank=([platform]=0 [call]=1 [terminal]=2 [game]=3 [supervision]=3 [door]=4)
fail=0
for folder in "${!rank[@]}"; do
    for file in "$source/src/$folder"/*.h "$source/src/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS= read -r line; do
            included="$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"$line")"
            [ "$included" = "$folder" ] && continue
            if [ -z "${rank[$included]+set}" ]; then
                echo "${file#"$source"/}: includes a folder that is no layer: $line"
                fail=1
            elif ((rank[$included] >= rank[$folder])); then
                echo "${file#"$source"/}: $folder may not include $included: $line"
                fail=1
            fi
        done < <(grep -E '^#include "[a-z_]+/' "$file" || true)
    done
done
# Every folder of src/ is one of the layers.
for dir in "$source"/src/*/; do
    name="$(basename "$dir")"
    [ -n "${rank[$name]+set}" ] || { echo "src/$name is no layer of the check"; fail=1; }
done
exit $fail
