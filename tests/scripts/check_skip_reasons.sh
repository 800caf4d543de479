#!/usr/bin/env bash
# Runs a small ctest project of skipping tests, each kind of skip the suite
# has (a GoogleTest skip, a script's exit status 77 with a "skip:" line, with
# only a last line, with no output at all) beside a test that passes, and
# checks that skip_reasons.py gives every skipped test its reason and the
# passing one none.
# usage: check_skip_reasons.sh SOURCE CMAKE CTEST
set -euo pipefail
source="$1"
cmake="$2"
ctest="$3"
work="$(mktemp -d -t rattlebone-skips-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# name | the test's shell command | how it skips | the reason shown
cases=(
    "gtest|echo '[ RUN      ] A.B'; echo 'a_test.cpp:12: Skipped'; echo 'needs root'; echo '[  SKIPPED ] A.B (0 ms)'|regex|needs root"
    "given|echo 'SKIP: no chromium'; echo 'the page was not rendered'; exit 77|77|no chromium"
    "lower|echo 'skip: no network namespace <&>'; exit 77|77|no network namespace <&>"
    "last|echo checking; echo 'no browser here'; exit 77|77|no browser here"
    "silent|exit 77|77|(the test gives no reason)"
    "passes|echo 'skip: not really'|none|"
)

lists="$work/CMakeLists.txt"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(skips NONE)\nenable_testing()\n' >"$lists"
expected=""
for entry in "${cases[@]}"; do
    IFS='|' read -r name command kind reason <<<"$entry"
    printf '%s\n' "$command" >"$work/$name.sh"
    printf 'add_test(NAME %s COMMAND sh %s)\n' "$name" "$work/$name.sh" >>"$lists"
    case "$kind" in
        77) printf 'set_tests_properties(%s PROPERTIES SKIP_RETURN_CODE 77)\n' "$name" >>"$lists" ;;
        regex) printf 'set_tests_properties(%s PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")\n' \
                   "$name" >>"$lists" ;;
    esac
    [ "$kind" = none ] || expected+="test-all: skipped in the check build: $name: $reason"$'\n'
done

"$cmake" -S "$work" -B "$work/build" >/dev/null
(cd "$work/build" && "$ctest" --output-junit "$work/results.xml" >/dev/null)
got="$(python3 "$source/tests/scripts/skip_reasons.py" check "$work/results.xml")"
if [ "$got"$'\n' != "$expected" ]; then
    echo "skip_reasons.py gave:"
    echo "$got"
    echo "and should give:"
    printf '%s' "$expected"
    exit 1
fi
echo "every skip's reason shown"
