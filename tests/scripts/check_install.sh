#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the installed tree
# holds what the manual page says: the program, the page itself and every
# example file the page names, and the version the build was made with.
set -euo pipefail
build="$1"
source="$2"
projectVersion="$3"
prefix="$(mktemp -d /tmp/rattlebone-install-XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
    if [ ! -e "$prefix/$1" ]; then
        echo "missing from the installed tree: $1"
        fail=1
    fi
}
need bin/rattlebone
need share/man/man1/rattlebone.1
[ -x "$prefix/bin/rattlebone" ] || { echo "bin/rattlebone is not executable"; fail=1; }
cmp -s "$source/man/rattlebone.1" "$prefix/share/man/man1/rattlebone.1" ||
    { echo "installed manual page differs from man/rattlebone.1"; fail=1; }

# Every examples/... path the page names, roff's \- read as -.
names="$(sed 's/\\-/-/g' "$source/man/rattlebone.1" | grep -o 'examples/[A-Za-z0-9_./@-]*[A-Za-z0-9_]' | sort -u)"
[ -n "$names" ] || { echo "the manual page names no example files"; fail=1; }
for name in $names; do
    need "share/doc/rattlebone/$name"
done
# ...and the page names every example installed.
while IFS= read -r file; do
    rel="examples/${file#"$prefix/share/doc/rattlebone/examples/"}"
    grep -qx "$rel" <<<"$names" || { echo "installed but not in the manual page: $rel"; fail=1; }
done < <(find "$prefix/share/doc/rattlebone/examples" -type f)
for script in examples/rattlebone-door.sh examples/recipes/telnet-socat.sh \
              examples/recipes/null-modem-socat.sh; do
    [ -x "$prefix/share/doc/rattlebone/$script" ] || { echo "$script is not executable"; fail=1; }
done

version="$("$prefix/bin/rattlebone" --version)"
[ "$version" = "Rattlebone $projectVersion" ] ||
    { echo "installed program says [$version], the build's version is $projectVersion"; fail=1; }
exit $fail
