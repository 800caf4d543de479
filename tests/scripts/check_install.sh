#!/usr/bin/env bash
# Installs the build into a fresh prefix, as the README says (stripped), and
# checks that the installed tree holds what the manual page says: the
# program without symbols or debug information, the page itself naming the
# examples' directory under that prefix, every example file the page names,
# and the version the build was made with. When cpack and dpkg-deb are
# there, the Debian package is checked the same way.
set -euo pipefail
build="$1"
source="$2"
projectVersion="$3"
prefix="$(mktemp -d -t rattlebone-install-XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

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

# A program with no symbol table and no debug sections.
stripped() {
    ! readelf -S --wide "$1" | grep -qE ' \.(symtab|debug_[a-z]+) '
}
stripped "$prefix/bin/rattlebone" || { echo "bin/rattlebone is not stripped"; fail=1; }

# The installed page is man/rattlebone.1 with the examples' directory of the
# prefix it was installed to, and names nothing else in its place.
docdir="$prefix/share/doc/rattlebone"
sed "s|@RATTLEBONE_DOCDIR@|$docdir|g" "$source/man/rattlebone.1" |
    cmp -s - "$prefix/share/man/man1/rattlebone.1" ||
    { echo "installed manual page differs from man/rattlebone.1 filled in for $prefix"; fail=1; }
grep -qF ".I $docdir/examples/" "$prefix/share/man/man1/rattlebone.1" ||
    { echo "the installed manual page does not name $docdir/examples/"; fail=1; }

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
# The guides the page points to.
for guide in README.md docs/sysop-guide.md docs/developer-guide.md docs/boards/README.md; do
    need "share/doc/rattlebone/$guide"
done
for script in examples/rattlebone-door.sh examples/recipes/telnet-socat.sh \
              examples/recipes/null-modem-socat.sh examples/recipes/rlogin-socat.sh; do
    [ -x "$prefix/share/doc/rattlebone/$script" ] || { echo "$script is not executable"; fail=1; }
done

version="$("$prefix/bin/rattlebone" --version)"
[ "$version" = "Rattlebone $projectVersion" ] ||
    { echo "installed program says [$version], the build's version is $projectVersion"; fail=1; }

# The Debian package: the program in /usr/games (its section is games) and
# not in /usr/bin, stripped, its page gzipped and naming /usr's examples.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    packages="$prefix/packages"
    if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$packages" >"$prefix/cpack.log" 2>&1; then
        deb="$(find "$packages" -maxdepth 1 -name 'rattlebone_*.deb' | head -n 1)"
        unpacked="$prefix/unpacked"
        dpkg-deb -x "$deb" "$unpacked"
        [ -x "$unpacked/usr/games/rattlebone" ] || { echo "the package lacks usr/games/rattlebone"; fail=1; }
        [ ! -e "$unpacked/usr/bin" ] || { echo "the package has usr/bin"; fail=1; }
        stripped "$unpacked/usr/games/rattlebone" || { echo "the packaged program is not stripped"; fail=1; }
        page="$unpacked/usr/share/man/man1/rattlebone.1.gz"
        [ -f "$page" ] && [ ! -e "${page%.gz}" ] || { echo "the packaged manual page is not gzipped"; fail=1; }
        sed "s|@RATTLEBONE_DOCDIR@|/usr/share/doc/rattlebone|g" "$source/man/rattlebone.1" |
            cmp -s - <(zcat -f "$page") ||
            { echo "the packaged manual page differs from man/rattlebone.1 filled in for /usr"; fail=1; }
        [ -f "$unpacked/usr/share/doc/rattlebone/examples/door.cfg" ] ||
            { echo "the package lacks the examples"; fail=1; }
    else
        cat "$prefix/cpack.log"
        echo "cpack could not build the Debian package"
        fail=1
    fi
fi
exit $fail
