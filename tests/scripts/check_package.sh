#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) and checks it as a sysop would:
# lintian finds no error, and no warning but those the developer's guide
# lists under "lintian's warnings" (overrides ignored, so an overridden one
# must be listed too, and so must every override the package ships);
# unpacked into a scratch root, its postinst makes the user rattlebone and
# /var/lib/rattlebone there (when run as root, which chown needs), and
# `systemd-analyze verify` passes the installed units without a word, and
# `systemd-analyze security --offline=true` rates the service OK or better.
# Everything is made in one scratch directory, TMPDIR included, and removed.
# Exit status 77 (skipped) without lintian, systemd-analyze, cpack or
# dpkg-deb.
set -euo pipefail
source "$(dirname "$0")/unit_rating.sh"
build="$1"
source="$2"
for tool in lintian systemd-analyze cpack dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: no $tool (apt-get install lintian systemd dpkg-dev cmake)"
        exit 77
    fi
done
scratch="$(mktemp -d /tmp/rattlebone-package-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
fail=0

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "cpack could not build the Debian package"
    exit 1
fi
deb="$(find "$scratch/packages" -maxdepth 1 -name 'rattlebone_*.deb' | head -n 1)"
[ -n "$deb" ] || { echo "cpack made no rattlebone_*.deb"; exit 1; }
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"

# The tags the developer's guide accepts: "- `tag`" lines under the heading
# "lintian's warnings".
accepted="$(awk '/^#+ /{on=($0 ~ /^#+ lintian.s warnings$/); next} on' "$source/docs/developer-guide.md" |
            sed -nE 's/^- `([a-z0-9.+-]+)`.*/\1/p')"
lintianStatus=0
lintian --no-cfg --no-override --fail-on none "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" ||
    lintianStatus=$?
if [ "$lintianStatus" -ne 0 ]; then
    cat "$scratch/lintian.log" "$scratch/lintian.err"
    echo "lintian ended with status $lintianStatus"
    fail=1
fi
while IFS= read -r line; do
    tag="$(sed -E 's/^[A-Z]: [^:]+: ([^ ]+).*/\1/' <<<"$line")"
    case "$line" in
        E:*) echo "lintian error: $line"; fail=1 ;;
        W:*) grep -qxF -- "$tag" <<<"$accepted" ||
                 { echo "lintian warning not in the developer's guide: $line"; fail=1; } ;;
    esac
done <"$scratch/lintian.log"
overrides="$root/usr/share/lintian/overrides/rattlebone"
if [ -f "$overrides" ]; then
    while read -r tag; do
        grep -qxF -- "$tag" <<<"$accepted" ||
            { echo "the package overrides $tag, which the developer's guide does not list"; fail=1; }
    done < <(sed -nE 's/^rattlebone: ([a-z0-9.+-]+).*/\1/p' "$overrides")
fi

# The postinst, as dpkg --root runs it, makes the user and the directory.
if [ ! -f "$scratch/control/postinst" ]; then
    echo "the package has no postinst"
    fail=1
elif [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$root/etc"
    if DPKG_ROOT="$root" sh "$scratch/control/postinst" configure >"$scratch/postinst.log" 2>&1; then
        home="$(awk -F: '$1 == "rattlebone" {print $6 ":" $7}' "$root/etc/passwd")"
        [ "$home" = "/var/lib/rattlebone:/usr/sbin/nologin" ] ||
            { echo "postinst: the user rattlebone is [$home], not /var/lib/rattlebone with no login"; fail=1; }
        uid="$(awk -F: '$1 == "rattlebone" {print $3}' "$root/etc/passwd")"
        made="$(stat -c '%u %a' "$root/var/lib/rattlebone" 2>/dev/null || true)"
        [ "$made" = "$uid 750" ] ||
            { echo "postinst: /var/lib/rattlebone is [$made], not the user's ($uid) with mode 750"; fail=1; }
    else
        cat "$scratch/postinst.log"
        echo "the postinst failed"
        fail=1
    fi
else
    echo "not root: the postinst's user and directory are not checked"
fi

# The units as installed. verify looks in the scratch root (the program
# ExecStart= names, the units they depend on, copied from this machine's
# systemd) and finds the manual page Documentation= names there.
units="$root/usr/lib/systemd/system"
service="$units/rattlebone-telnet@.service"
socket="$units/rattlebone-telnet.socket"
rloginService="$units/rattlebone-rlogin@.service"
for unit in "$service" "$socket" "$rloginService" "$units/rattlebone-rlogin.socket"; do
    [ -f "$unit" ] || { echo "the package lacks ${unit#"$root"}"; exit 1; }
done
mkdir -p "$root/lib/systemd/system"
for hostUnits in /usr/lib/systemd/system /lib/systemd/system; do
    [ -d "$hostUnits" ] && cp -an "$hostUnits/." "$root/lib/systemd/system/"
done
verifyStatus=0
MANPATH="$root/usr/share/man" systemd-analyze --root="$root" verify \
    /usr/lib/systemd/system/rattlebone-telnet.socket \
    /usr/lib/systemd/system/rattlebone-telnet@1.service \
    /usr/lib/systemd/system/rattlebone-rlogin.socket \
    /usr/lib/systemd/system/rattlebone-rlogin@1.service >"$scratch/verify.log" 2>&1 || verifyStatus=$?
if [ "$verifyStatus" -ne 0 ] || [ -s "$scratch/verify.log" ]; then
    cat "$scratch/verify.log"
    echo "systemd-analyze verify: status $verifyStatus, or not silent"
    fail=1
fi
for unit in "$service" "$rloginService"; do
    rateUnit "$unit" "$scratch/security.log" || fail=1
done
exit $fail
