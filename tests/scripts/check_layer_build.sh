#!/usr/bin/env bash
# The build itself refuses an include that reaches up or sideways: a source
# planted in a layer, compiled exactly as the layer's own sources are (the
# command from compile_commands.json), fails for each spelling of an
# include of a layer it may not use, and compiles with an include of a
# layer below it (so that the failures are the layers' and not the
# command's).
set -euo pipefail
build="$(cd "$1" && pwd)"
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands"; exit 1; }
fail=0

# The compile command of some source of `layer`, with its source and object
# replaced by the planted file.
commandFor() {
    python3 - "$commands" "$1" "$2" <<'PY'
import json, shlex, sys
entries, layer, planted = sys.argv[1], sys.argv[2], sys.argv[3]
for entry in json.load(open(entries)):
    if f"/layers/{layer}/{layer}/" in entry["file"]:
        words = shlex.split(entry["command"])
        out = words.index("-o")
        words[out + 1] = "/dev/null"
        words[words.index("-c") + 1] = planted
        print(entry["directory"])
        print(shlex.join(words))
        break
PY
}

# layer | the include | whether it must compile
cases=(
    'terminal|#include "call/call_context.h"|yes'
    'terminal|#include "game/craps_game.h"|no'
    'terminal|#include <game/craps_game.h>|no'
    'terminal|#include "../game/craps_game.h"|no'
    'platform|#include "runtime/runtime_services.h"|no'
    'platform|#include "../ledger/player_record.h"|no'
    'line|#include "console/console_model.h"|no'
    'line|#include "../console/console_model.h"|no'
    'game|#include "standings/score_bulletin.h"|no'
    'game|#include "../supervision/time_keeper.h"|no'
    'game|#include "ledger/player_ledger.h"|yes'
    'door|#include "tools/ledger_tool.h"|no'
    'tools|#include <door/door_call.h>|no'
    'tools|#include "../door/door_call.h"|no'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r layer include compiles <<<"$entry"
    planted="$build/layers/$layer/$layer/planted_include_check.cpp"
    printf '%s\nint plantedIncludeCheck() { return 0; }\n' "$include" >"$planted"
    mapfile -t run < <(commandFor "$layer" "$planted")
    if ((${#run[@]} < 2)); then
        echo "$layer: no compile command found"
        fail=1
    elif (cd "${run[0]}" && eval "${run[1]}") >"$build/planted_include_check.log" 2>&1; then
        [ "$compiles" = yes ] || { echo "$layer: compiled with $include"; fail=1; }
    else
        if [ "$compiles" = yes ]; then
            echo "$layer: did not compile with $include:"; cat "$build/planted_include_check.log"
            fail=1
        elif ! grep -q "No such file or directory" "$build/planted_include_check.log"; then
            echo "$layer: $include failed for another reason than a header not found:"
            cat "$build/planted_include_check.log"
            fail=1
        fi
    fi
    rm -f "$planted" "$build/planted_include_check.log"
done
exit $fail
