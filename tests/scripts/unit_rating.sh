# Sourced by the unit checks: rateUnit UNIT LOG rates the service file UNIT
# with `systemd-analyze security --offline=true` (its words into LOG) and
# fails, saying so, when the rating is worse than OK.
rateUnit() {
    local unit="$1" log="$2" rating
    systemd-analyze security --offline=true "$unit" >"$log" 2>&1 || true
    rating="$(sed -nE 's/.*Overall exposure level for [^:]+: ([0-9.]+ [A-Z]+).*/\1/p' "$log")"
    case "${rating#* }" in
        PERFECT | SAFE | OK) return 0 ;;
    esac
    cat "$log"
    echo "systemd-analyze security rates ${unit##*/} [$rating], worse than OK"
    return 1
}
