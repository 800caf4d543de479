#!/usr/bin/env bash
# The league's systemd units in examples/systemd (send, toss and the poll of
# the hub, each a service and its timer), checked as the package's units
# are: `systemd-analyze verify` passes them without a word in a scratch root
# that holds what they name (the program built, binkd and both manual
# pages; stand-ins for binkd's), and `systemd-analyze security
# --offline=true` rates each service OK or better. Exit status 77 (skipped)
# without systemd-analyze.
# usage: check_league_units.sh SOURCE BINARY
set -euo pipefail
source "$(dirname "$0")/unit_rating.sh"
source="$1"
binary="$2"
if ! command -v systemd-analyze >/dev/null; then
    echo "skip: no systemd-analyze (apt-get install systemd)"
    exit 77
fi
scratch="$(mktemp -d -t rattlebone-league-units-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
units="$root/usr/lib/systemd/system"
mkdir -p "$units" "$root/usr/games" "$root/usr/sbin" "$root/usr/share/man/man1" \
         "$root/usr/share/man/man8" "$root/lib/systemd/system"
cp "$binary" "$root/usr/games/rattlebone"
printf '#!/bin/sh\nexit 0\n' >"$root/usr/sbin/binkd"
chmod 755 "$root/usr/sbin/binkd"
cp "$source/man/rattlebone.1" "$root/usr/share/man/man1/"
printf '.TH BINKD 8\n.SH NAME\nbinkd \\- a stand-in\n' >"$root/usr/share/man/man8/binkd.8"
for hostUnits in /usr/lib/systemd/system /lib/systemd/system; do
    [ -d "$hostUnits" ] && cp -an "$hostUnits/." "$root/lib/systemd/system/"
done
fail=0
named=()
for part in send toss poll; do
    for kind in service timer; do
        unit="rattlebone-league-$part.$kind"
        if [ ! -f "$source/examples/systemd/$unit" ]; then
            echo "examples/systemd lacks $unit"
            fail=1
            continue
        fi
        cp "$source/examples/systemd/$unit" "$units/"
        named+=("/usr/lib/systemd/system/$unit")
    done
done
[ "$fail" -eq 0 ] || exit 1
verifyStatus=0
MANPATH="$root/usr/share/man" systemd-analyze --root="$root" verify "${named[@]}" \
    >"$scratch/verify.log" 2>&1 || verifyStatus=$?
if [ "$verifyStatus" -ne 0 ] || [ -s "$scratch/verify.log" ]; then
    cat "$scratch/verify.log"
    echo "systemd-analyze verify: status $verifyStatus, or not silent"
    fail=1
fi
for part in send toss poll; do
    unit="$units/rattlebone-league-$part.service"
    rateUnit "$unit" "$scratch/security.log" || fail=1
done
exit $fail
